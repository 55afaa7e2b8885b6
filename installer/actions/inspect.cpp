/*
 * Runs the two source validations in turn and hands back either the filled context or the first
 * error, which the inspect action turns into a result with a Korean success text.
 */
#include "installer/actions/inspect.h"

#include "installer/actions/run_action.h"

namespace d2r {

namespace {

constexpr const char* kInspectSuccessText =
    "검사 성공\r\n- EXE 옆 data/ 구조 정상\r\n- ESC variant 정상\r\n- runtime vanilla 3종 정상\r\n"
    "- 재시작 버튼 기본 배열: 정배열\r\n- source session fingerprint 저장 완료";

}  // namespace

Result<std::shared_ptr<SourceContext>> inspectSource(const std::string& installerDir) {
    auto ctx = std::make_shared<SourceContext>(newSourceContext(installerDir));
    Status st = ValidateSource(*ctx);
    // Runs only once the first check has passed, so the error returned is the earliest one.
    if (st.isOk()) st = ValidateSourceWindows(*ctx);
    if (!st.isOk()) return st.error();
    return ctx;
}

std::string inspectSuccessText(const SourceContext& src) {
    std::string text = kInspectSuccessText;
    if (src.Controller) {
        text += "\r\n- 컨트롤러 레이아웃 정상 (HUD, ESC variant, runtime vanilla 3종";
        // With two layouts this adds ", 전용 레이아웃 2개"; with none the bracket closes without a count.
        if (!src.ControllerLayouts.empty())
            text += ", 전용 레이아웃 " + std::to_string(src.ControllerLayouts.size()) + "개";
        text += ")";
    }
    return text;
}

workResult performInspect(const std::string& installerDir) {
    // Null because an inspection has no target session, unlike an install.
    return runAction(Action::Inspect, installerDir, nullptr, [&](ActionRun&) {
        workResult r;
        auto inspected = inspectSource(installerDir);
        if (!inspected.isOk()) {
            r.err = inspected.status();
            return r;
        }
        r.source = std::move(inspected).value();
        // Reads through r.source, since inspected has just been moved from.
        r.msg = inspectSuccessText(*r.source);
        return r;
    });
}

}  // namespace d2r

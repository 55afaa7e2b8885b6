// Drives a running installer window for the screenshot script:
//   ui_driver inspect [target]   wait for the window, optionally type the
//                                target, press 검사 and wait for the result
//   ui_driver close              close the window and wait until it is gone
// Exit code 0 on success.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/wide.h"
#include "tests/ui_automation.h"

using namespace uiauto;

namespace {

constexpr int kTargetEdit = 101;
constexpr int kInspect = 104;
constexpr int kStatus = 113;

int inspect(const std::string& target) {
    HWND main = waitMainWindow(0);
    if (!main) {
        std::fprintf(stderr, "ui_driver: no installer window\n");
        return 2;
    }
    // The first backup list refresh at start-up ends before anything is pressed.
    waitFor([&] { return isEnabled(main, 111); });
    if (!target.empty()) typeText(GetDlgItem(main, kTargetEdit), target);
    if (!pressButton(main, kInspect)) return 2;
    HWND status = GetDlgItem(main, kStatus);
    bool done = waitFor([&] {
        return isEnabled(main, kInspect) && textOf(status) != "설치 원본을 검사하고 있습니다...";
    });
    std::string text = textOf(status);
    std::fprintf(stdout, "%s\n", text.c_str());
    return done && text.rfind("검사 성공", 0) == 0 ? 0 : 1;
}

int close() {
    HWND main = findMainWindow(0);
    if (!main) return 0;
    PostMessageW(main, WM_CLOSE, 0, 0);
    return waitFor([&] { return !IsWindow(main); }) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::string cmd = argc > 1 ? d2r::narrow(argv[1]) : "";
    if (cmd == "inspect") return inspect(argc > 2 ? d2r::narrow(argv[2]) : "");
    if (cmd == "close") return close();
    std::fprintf(stderr, "usage: ui_driver inspect [target] | close\n");
    return 2;
}

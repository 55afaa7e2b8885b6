// The restart as administrator: whether this process already holds an
// administrator's full rights (its token is elevated), and a new copy of the
// running executable started through the "runas" verb with the same
// command-line words, the user's refusal of the consent prompt told apart
// from a start that failed.
#include "ui/elevation.h"

#include <shellapi.h>

#include "platform/fs.h"
#include "platform/system_info.h"
#include "platform/wide.h"
#include "platform/win_error.h"
#include "ui/command_line.h"
#include "ui/test_seams.h"

namespace d2r::ui {

namespace {

// Wine runs every program with an administrator's rights and starts "runas"
// without asking anybody, so neither a standard user nor a refused consent
// prompt happens there; the tests reach both through this seam. With
// D2R_TEST_RUNAS set (and D2R_TEST_SEAMS=1, see ui/test_seams.h), this process
// counts as a standard user's; its value "cancel" stands for the refused
// prompt, "fail" for a start that fails, and anything else lets the real
// "runas" start go ahead.
std::wstring runAsSeam() {
#if D2R_TEST_SEAMS
    return testSeam(L"D2R_TEST_RUNAS").value_or(std::wstring());
#else
    return std::wstring();
#endif
}

}  // namespace

bool runningElevated() {
    if (!runAsSeam().empty()) return false;
    return processElevated();
}

RestartResult restartElevated(HWND owner, const std::vector<std::string>& args) {
    auto exe = fs::executablePath();
    if (!exe.isOk()) return {RestartOutcome::Failed, exe.error()};
    std::string line;
    for (const auto& a : args) {
        if (!line.empty()) line += ' ';
        line += cli::quoteArgument(a);
    }
    auto params = wide(line);
    if (!params) return {RestartOutcome::Failed, makeError("runas: invalid argument")};
    const std::wstring seam = runAsSeam();
    if (seam == L"cancel") return {RestartOutcome::Cancelled, {}};
    if (seam == L"fail") return {RestartOutcome::Failed, sysError("runas", exe.value(), ERROR_ACCESS_DENIED)};

    auto file = wide(exe.value());
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC;
    info.hwnd = owner;
    info.lpVerb = L"runas";
    info.lpFile = wptr(file);
    info.lpParameters = params->c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) return {RestartOutcome::Started, {}};
    const DWORD err = GetLastError();
    if (err == ERROR_CANCELLED) return {RestartOutcome::Cancelled, {}};
    return {RestartOutcome::Failed, sysError("runas", exe.value(), err)};
}

}  // namespace d2r::ui

// The entry point: the command line when there are arguments, else the window,
// each under the program-wide lock.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "base/paths.h"
#include "platform/crash_exit.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "ui/app.h"
#include "ui/cli_main.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/test_seams.h"
#include "ui/write_hold_seam.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace d2r;
    using namespace d2r::ui;

    // Before any thread starts: a crash on any of them must end the process
    // with a failure, never with success after an empty list.
    endProcessOnUnhandledException();
    runCrashSeam();
    installWriteHoldSeam();
    installResolveFaultSeam();
    auto exe = fs::executablePath();
    if (!exe.isOk()) return 1;
    // The folder with its root separator: at a drive root it is "C:\", not
    // the drive-relative "C:" that would follow the working folder.
    const std::string installerDir = paths::dirName(exe.value());
    std::optional<WindowStart> start;
    if (hasCommandLineArguments()) {
        WindowStart s;
        if (auto code = runCommandLine(installerDir, s)) return *code;
        start = std::move(s);
    }

    auto instanceLock = AcquireNamedMutex(kInstanceLockName);
    if (!instanceLock.isOk()) {
        msgbox(nullptr, instanceLock.error().text, "중복 실행", MB_OK | MB_ICONERROR);
        return 0;
    }
    MainWindow window(installerDir, std::move(instanceLock).value());
    return window.run(start);
}

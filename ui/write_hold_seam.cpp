#include "ui/write_hold_seam.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/fs.h"
#include "platform/wide.h"

namespace d2r::ui {

void installWriteHoldSeam() {
    wchar_t buf[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableW(L"D2R_TEST_HOLD_WRITE", buf, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const std::string dir = narrow(std::wstring_view(buf, n));
    auto fired = std::make_shared<std::atomic<bool>>(false);
    fs::setFaultHook([dir, fired](fs::Op op, const std::string&) {
        // Once only; the marker's own write passes through here too.
        if (op != fs::Op::Write || fired->exchange(true)) return Status::ok();
        (void)fs::writeFile(dir + "\\held", "", fs::CreateMode::Overwrite, false);
        while (!fs::exists(dir + "\\go")) Sleep(20);
        return Status::ok();
    });
}

}  // namespace d2r::ui

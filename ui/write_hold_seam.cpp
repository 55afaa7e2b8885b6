/*
 * Registers a hook with the file layer that parks the first thread to write, polling for a second
 * marker file every 20 ms, while operations other than that first write get a default Status at
 * once.
 */
#include "ui/write_hold_seam.h"

#if D2R_TEST_SEAMS

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/fs.h"
#include "platform/wide.h"
#include "ui/test_seams.h"

namespace d2r::ui {

void installWriteHoldSeam() {
    auto folder = testSeam(L"D2R_TEST_HOLD_WRITE");
    if (!folder || folder->empty()) return;
    const std::string dir = narrow(*folder);
    // Shared because the hook outlives this call and an atomic cannot be copied into it; exchange
    // lets just one of several threads writing at once see false.
    auto fired = std::make_shared<std::atomic<bool>>(false);
    fs::setFaultHook([dir, fired](fs::Op op, const std::string&) {
        // Once only; the marker's own write passes through here too.
        if (op != fs::Op::Write || fired->exchange(true)) return Status();
        (void)fs::writeFile(dir + "\\held", "", fs::CreateMode::Overwrite, false);
        while (!fs::exists(dir + "\\go")) Sleep(20);
        return Status();
    });
}

}  // namespace d2r::ui

#endif  // D2R_TEST_SEAMS

#include "platform/fs_probe.h"

#include <windows.h>

#include <atomic>

#include "platform/fs.h"
#include "platform/scoped_win.h"
#include "platform/wide.h"
#include "platform/win_error.h"

namespace d2r::fs {

namespace {

FaultHook& probeHook() {
    static FaultHook hook;
    return hook;
}

}  // namespace

void setProbeFaultHook(FaultHook hook) { probeHook() = std::move(hook); }

Status probeWritable(const std::string& dir) {
    // Unique within the machine: two installers probing one folder never meet.
    static std::atomic<unsigned> counter{0};
    const std::string path = dir + (dir.empty() || dir.back() == '\\' ? "" : "\\") + ".data_installer_probe_" +
                             std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount64()) + "_" +
                             std::to_string(counter++);
    if (auto& hook = probeHook()) {
        if (auto s = hook(Op::Probe, path); s.failed()) return s;
    }
    auto w = widePath(path);
    if (!w) return sysError("create", path, ERROR_INVALID_NAME);
    // The right to delete is asked too: a write of the target replaces files.
    ScopedHandle h(CreateFileW(w->c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!h.valid()) return sysError("create", path, GetLastError());
    return Status();
}

}  // namespace d2r::fs

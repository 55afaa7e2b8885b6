#include "platform/restart_manager.h"

#include <windows.h>

#include <restartmanager.h>

#include "base/paths.h"
#include "platform/scoped_win.h"
#include "platform/wide.h"
#include "platform/win_error.h"

namespace d2r {

namespace {

// One Restart Manager session, ended on every way out. A session only
// registers files and lists their users here; RmShutdown is never called.
class RmSession {
public:
    RmSession() {
        WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
        code_ = RmStartSession(&handle_, 0, key);
    }
    ~RmSession() {
        if (code_ == ERROR_SUCCESS) RmEndSession(handle_);
    }
    RmSession(const RmSession&) = delete;
    RmSession& operator=(const RmSession&) = delete;
    DWORD code() const { return code_; }
    DWORD handle() const { return handle_; }

private:
    DWORD handle_ = 0;
    DWORD code_ = ERROR_INVALID_HANDLE;
};

// The executable's file name of the process the list names, checked against
// its start time so that a process id taken over by a newer process is not
// misnamed. "" when the process cannot be asked (another user's, protected).
std::string exeNameOf(const RM_UNIQUE_PROCESS& p) {
    ScopedHandle h(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, p.dwProcessId));
    if (!h.valid()) return "";
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(h.get(), &created, &exited, &kernel, &user)) return "";
    if (CompareFileTime(&created, &p.ProcessStartTime) != 0) return "";
    std::wstring buf(32768, L'\0');
    DWORD n = static_cast<DWORD>(buf.size());
    if (!QueryFullProcessImageNameW(h.get(), 0, buf.data(), &n)) return "";
    buf.resize(n);
    return paths::baseName(narrow(buf));
}

}  // namespace

Result<std::vector<FileHolder>> programsHolding(const std::string& path) {
    auto w = widePath(path);
    if (!w) return sysError("RmRegisterResources", path, ERROR_INVALID_NAME);
    RmSession session;
    if (session.code() != ERROR_SUCCESS) return sysError("RmStartSession", path, session.code());
    LPCWSTR files[] = {w->c_str()};
    if (DWORD rc = RmRegisterResources(session.handle(), 1, files, 0, nullptr, 0, nullptr); rc != ERROR_SUCCESS)
        return sysError("RmRegisterResources", path, rc);

    // The list can grow between the call that sizes it and the one that
    // fills it: asked again a few times with the larger size.
    std::vector<RM_PROCESS_INFO> infos;
    UINT count = 0;
    DWORD rc = ERROR_MORE_DATA;
    for (int tries = 0; tries < 5 && rc == ERROR_MORE_DATA; ++tries) {
        UINT needed = 0;
        count = static_cast<UINT>(infos.size());
        DWORD reasons = 0;
        rc = RmGetList(session.handle(), &needed, &count, infos.empty() ? nullptr : infos.data(), &reasons);
        if (rc == ERROR_MORE_DATA) infos.resize(needed + 1);
    }
    if (rc != ERROR_SUCCESS) return sysError("RmGetList", path, rc);

    std::vector<FileHolder> out;
    for (UINT i = 0; i < count && i < infos.size(); ++i) {
        const RM_PROCESS_INFO& info = infos[i];
        bool seen = false;
        for (const auto& h : out) seen = seen || h.pid == info.Process.dwProcessId;
        if (seen) continue;
        out.push_back(FileHolder{narrow(info.strAppName), exeNameOf(info.Process), info.Process.dwProcessId});
    }
    return out;
}

}  // namespace d2r

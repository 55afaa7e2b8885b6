// Target guards on the Windows kernel: named mutexes, free space, reparse points.
#include <windows.h>

#include "base/paths.h"
#include "base/text.h"
#include "platform/case_fold.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/hash.h"
#include "platform/scoped_win.h"
#include "platform/wide.h"
#include "platform/win_error.h"

namespace d2r {

void NamedMutex::Release::operator()(void* h) const {
    // Exclusion rests on the name's existence; closing the last handle frees
    // it, so the release result does not matter.
    ReleaseMutex(h);
    CloseHandle(h);
}

Result<NamedMutex> AcquireNamedMutex(const std::string& name) {
    auto w = wide(name);
    if (!w) return sysError("CreateMutex", name, ERROR_INVALID_NAME);
    ScopedHandle h(CreateMutexW(nullptr, TRUE, w->c_str()));
    if (!h.valid()) return sysError("CreateMutex", name, GetLastError());
    // Someone else made the name: this handle was given no ownership.
    if (GetLastError() == ERROR_ALREADY_EXISTS) return makeError("다른 설치 작업이 이미 실행 중입니다", ErrorKind::Busy);
    return NamedMutex(h.release());
}

std::string targetMutexName(const std::string& dataRoot) {
    std::string h = hashBytes(lowerUnicode(paths::clean(dataRoot)));
    return "Global\\D2R_DataTarget_" + h.substr(0, 24);
}

Result<uint64_t> freeBytes(const std::string& path) {
    std::string cur = path;
    while (!fs::stat(cur).isOk()) {
        std::string parent = paths::dirName(cur);
        if (parent == cur) return makeError("existing ancestor not found");
        cur = parent;
    }
    ULARGE_INTEGER avail{};
    auto w = widePath(cur);
    if (!w) return sysError("GetDiskFreeSpaceEx", cur, ERROR_INVALID_NAME);
    if (!GetDiskFreeSpaceExW(w->c_str(), &avail, nullptr, nullptr))
        return sysError("GetDiskFreeSpaceEx", cur, GetLastError());
    return static_cast<uint64_t>(avail.QuadPart);
}

bool hasReparse(const std::string& path) {
    auto w = widePath(path);
    if (!w) return true;
    DWORD attr = GetFileAttributesW(w->c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return false;
    return (attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

Status ensureNoReparseExisting(const std::string& path) {
    auto abs = fs::fullPath(path);
    if (!abs.isOk()) return Status();
    const std::string& p = abs.value();
    std::string start = paths::volumeName(p) + "\\";
    std::string rest = p;
    if (rest.compare(0, start.size(), start) == 0) rest = rest.substr(start.size());
    std::string cur = start;
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t next = rest.find('\\', pos);
        if (next == std::string::npos) next = rest.size();
        std::string elem = rest.substr(pos, next - pos);
        pos = next + 1;
        if (elem.empty()) {
            if (next == rest.size()) break;
            continue;
        }
        cur += (cur.back() == '\\' ? "" : "\\") + elem;
        // Nothing below an element that does not exist yet can be a link.
        auto st = fs::stat(cur);
        if (!st.isOk() && st.error().notFound()) return Status();
        // The status already holds the element's own attributes.
        // The code tells callers the refusal's kind (Error::reparsePoint()).
        if (st.isOk() ? st.value().isReparse : hasReparse(cur))
            return Error{"junction/symlink/reparse 경로는 사용할 수 없습니다: " + printable(cur),
                         kReparsePointEncountered, ErrorKind::Refused};
        if (next == rest.size()) break;
    }
    return Status();
}

}  // namespace d2r

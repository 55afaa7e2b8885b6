#include "platform/fs_replace.h"

#include <windows.h>

#include "platform/fs.h"
#include "platform/scoped_win.h"
#include "platform/wide.h"
#include "platform/win_error.h"

namespace d2r::fs {

Status canReplace(const std::string& path) {
    auto w = widePath(path);
    if (!w) return sysError("open", path, ERROR_INVALID_NAME);
    // The access a replacing rename and a removal need. Sharing everything
    // ourselves means only another holder's refusal can make this fail.
    ScopedHandle h(CreateFileW(w->c_str(), DELETE | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return sysError("open", path, GetLastError());
    return Status();
}

}  // namespace d2r::fs

#include "installer/files/safe_join.h"

#include "base/paths.h"
#include "base/text.h"
#include "platform/fs.h"

namespace d2r {

Result<std::string> safeJoin(const std::string& root, const std::string& relative) {
    auto checked = paths::checkRelative(relative);
    if (!checked.isOk()) return checked.error();

    auto absRoot = fs::fullPath(root);
    if (!absRoot.isOk()) return absRoot.error();
    std::string cleanRoot = paths::clean(absRoot.value());

    // The relative part never restarts at the drive root: "\x" lands at root\x.
    auto joined = fs::fullPath(paths::clean(cleanRoot + "\\" + checked.value()));
    if (!joined.isOk()) return joined.error();

    // The system's full-path resolution can still change the path (trailing
    // dots and blanks, device names), so the escape test runs on its answer.
    auto r = paths::rel(cleanRoot, joined.value());
    if (!r.isOk()) return r.error();
    if (paths::escapesUp(r.value())) return makeError("path escapes root: " + printable(relative));
    // A name the system resolves to the root itself (" ", "x\..") names no file.
    if (r.value() == ".") return makeError("empty relative path");
    return joined.value();
}

Result<std::string> readUnder(const std::string& root, const std::string& relative) {
    auto joined = safeJoin(root, relative);
    if (!joined.isOk()) return joined.error();
    return fs::readFile(joined.value());
}

}  // namespace d2r

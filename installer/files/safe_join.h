// The single gate from a relative path (a fixed list's, a manifest entry's, a
// state key's) to an absolute path under a root. The text rules are
// paths::checkRelative; the system's full-path call makes the rest.
#pragma once

#include <string>

#include "base/result.h"

namespace d2r {

// The absolute, cleaned path of relative under root, or a refusal ("absolute
// path blocked: %s", "empty relative path", "path traversal blocked: %s",
// "path escapes root: %s") or the full-path call's own failure.
Result<std::string> safeJoin(const std::string& root, const std::string& relative);

// The whole file at a relative path under root (joined through safeJoin).
Result<std::string> readUnder(const std::string& root, const std::string& relative);

}  // namespace d2r

// Windows path rules on text alone: no disk, no system calls. Shared by every
// step that cleans a path (safeJoin's text rules, the state key, the lock
// name, manifests).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace d2r::paths {

// Leading volume: "C:" for drive paths, "\\server\share" for UNC paths
// (either slash), "" otherwise.
std::string volumeName(std::string_view path);

// Lexical cleaning: slashes become backslashes, runs of separators become one,
// "." elements go, ".." removes the element before it where there is one (and
// is dropped right after a root), a trailing separator goes except at a volume
// root. An empty result becomes ".".
std::string clean(std::string_view path);

// The absolute-path test of safeJoin: drive letter, colon and separator, or two
// leading separators.
bool isAbsolute(std::string_view path);

// Relative path from base to target, elements compared with ASCII letter case
// ignored. Fails when the two have different volumes or only one is rooted.
Result<std::string> rel(std::string_view base, std::string_view target);

// ".." or starting with "..\".
bool escapesUp(std::string_view cleanedRel);

// Last element and the folder before it, on the cleaned path.
std::string baseName(std::string_view path);
std::string dirName(std::string_view path);

// Joins with one backslash and cleans.
std::string join(std::string_view a, std::string_view b);

// Whether a name taken from a folder listing stands for exactly one entry of
// that folder once joined: not empty; no separator of either slash; not "."
// or ".."; no colon (a drive, or a stream of another entry); none of the
// characters Windows keeps out of names; no trailing dot or space (Windows
// drops them, so the name would open another entry); and no device name
// (CON, NUL, COM1 and the like, with or without an extension), which opens a
// device wherever it stands. A Unix folder seen through Wine may be named
// anything, "..\..\x" included.
bool isPlainName(std::string_view name);

// The text-only part of safeJoin: the cleaned relative path or the refusal
// ("absolute path blocked: %s", "empty relative path", "path traversal
// blocked: %s"). A path that names the root itself ("\") counts as empty, and
// a drive-relative climb ("C:..\x") as traversal. The rest needs the system's
// full-path call.
Result<std::string> checkRelative(std::string_view relative);

}  // namespace d2r::paths

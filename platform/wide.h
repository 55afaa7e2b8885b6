// UTF-8 inside, UTF-16 only at the Win32 boundary.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace d2r {

// A new UTF-16 copy of a UTF-8 text for a system call. A text holding a NUL
// character has no such form: nullopt, which callers pass on as a null pointer.
// Invalid UTF-8 becomes U+FFFD.
std::optional<std::wstring> wide(std::string_view utf8);

// wide for a path that goes to a file function: an absolute path too long for
// the plain Win32 form (MAX_PATH) gets the \\?\ form (\\?\UNC\ for a share),
// normalised first as Win32 would have normalised it, because the prefix
// turns that off. Shorter, relative and already prefixed paths pass as wide
// gives them. Only the system sees the prefix: stored and shown paths keep
// their plain spelling.
std::optional<std::wstring> widePath(std::string_view utf8);

// Pointer for a W function: the copy's data, or nullptr when there is none.
inline const wchar_t* wptr(const std::optional<std::wstring>& w) { return w ? w->c_str() : nullptr; }

// UTF-16 from the system back to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

}  // namespace d2r

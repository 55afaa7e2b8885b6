// System failures as error values. Windows-only; included by platform/*.cpp.
#pragma once

#include <windows.h>

#include <string>

#include "base/result.h"

namespace d2r {

// ERROR_REPARSE_POINT_ENCOUNTERED, which older SDK headers lack: a link,
// junction or other reparse point where none may be (Error::reparsePoint()).
inline constexpr DWORD kReparsePointEncountered = 4395;

// The system's own text for a Win32 error code, without the trailing line break.
std::string systemMessage(DWORD code);

// "<op> <path>: <system message>" carrying the code.
Error sysError(const char* op, const std::string& path, DWORD code);

}  // namespace d2r

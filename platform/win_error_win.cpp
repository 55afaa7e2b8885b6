/*
 * Turns Win32 error codes into readable text and Error values, falling back to the bare number
 * when the system has no message for a code.
 */
#include "platform/win_error.h"

#include <cstdio>

#include "base/text.h"
#include "platform/wide.h"

namespace d2r {

std::string systemMessage(DWORD code) {
    wchar_t* buf = nullptr;
    // The system allocates the buffer, which LocalFree must release. Inserts are ignored because
    // no arguments are passed for them.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text;
    if (n && buf) {
        text = narrow(std::wstring_view(buf, n));
        // Full stops go too: "Access is denied." with its line break becomes "Access is denied",
        // which fits inside a longer message.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
            text.pop_back();
    }
    if (buf) LocalFree(buf);
    if (text.empty()) {
        char tmp[48];
        std::snprintf(tmp, sizeof tmp, "Win32 error %lu", static_cast<unsigned long>(code));
        text = tmp;
    }
    return text;
}

Error sysError(const char* op, const std::string& path, DWORD code) {
    std::string text = op;
    // Without a path the text is just "op: message".
    if (!path.empty()) {
        text += ' ';
        text += printable(path);
    }
    text += ": " + systemMessage(code);
    return Error{text, code, ErrorKind::System};
}

}  // namespace d2r

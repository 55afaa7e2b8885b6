#include "ui/console.h"

#include "base/text.h"
#include "platform/wide.h"

namespace d2r::ui {

namespace {

bool usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN; }

bool isConsole(HANDLE h) {
    DWORD mode = 0;
    return h && GetConsoleMode(h, &mode) != 0;
}

// A standard handle as it came from the parent, or our own console handle
// when there was none.
HANDLE pick(HANDLE inherited, bool attached, const wchar_t* consoleName, std::optional<ScopedHandle>& own) {
    if (usable(inherited)) return inherited;
    if (!attached) return nullptr;
    own.emplace(CreateFileW(consoleName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
    return own->valid() ? own->get() : nullptr;
}

// Bytes typed into a pipe or file: UTF-8 as we write it, else the console's
// or the system's code page (a Korean cmd.exe pipes CP949).
std::string decodeTyped(std::string bytes) {
    // A file saved by Notepad starts with a byte-order mark.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    if (bytes.empty()) return bytes;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n > 0) return bytes;
    UINT cp = GetConsoleCP();
    if (cp == 0 || cp == CP_UTF8) cp = CP_ACP;
    n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return bytes;
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
    return narrow(w);
}

}  // namespace

OutStream::OutStream(HANDLE h) : h_(h), console_(isConsole(h)) {}

void OutStream::write(const std::string& text) const {
    if (!h_) return;
    const std::string bytes = withCrLf(text);
    if (console_) {
        auto w = wide(bytes);
        if (!w) return;
        const wchar_t* p = w->data();
        size_t left = w->size();
        while (left > 0) {
            DWORD done = 0;
            if (!WriteConsoleW(h_, p, static_cast<DWORD>(left), &done, nullptr) || done == 0) return;
            p += done;
            left -= done;
        }
        return;
    }
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        DWORD done = 0;
        if (!WriteFile(h_, p, static_cast<DWORD>(left), &done, nullptr) || done == 0) return;
        p += done;
        left -= done;
    }
}

Console::Console() {
    // The handles a parent gave us win over its console: "> log.txt" and
    // pipes receive the output even though a console is there too.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0 || GetConsoleWindow() != nullptr;
    out_ = OutStream(pick(out, attached, L"CONOUT$", ownOut_));
    HANDLE errHandle = pick(err, attached, L"CONOUT$", ownErr_);
    err_ = OutStream(errHandle);
    hasErr_ = errHandle != nullptr;
    in_ = pick(in, attached, L"CONIN$", ownIn_);
    inConsole_ = isConsole(in_);
}

std::optional<std::string> Console::readLine() {
    if (!in_) return std::nullopt;
    if (inConsole_) {
        std::wstring line;
        for (;;) {
            wchar_t buf[256];
            DWORD got = 0;
            if (!ReadConsoleW(in_, buf, 256, &got, nullptr) || got == 0) {
                if (line.empty()) return std::nullopt;
                break;
            }
            line.append(buf, got);
            if (line.find(L'\n') != std::wstring::npos) break;
        }
        line = line.substr(0, line.find(L'\n'));
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        return narrow(line);
    }
    // One byte at a time: nothing after the line is taken from the input.
    std::string bytes;
    bool any = false;
    for (;;) {
        char c = 0;
        DWORD got = 0;
        if (!ReadFile(in_, &c, 1, &got, nullptr) || got == 0) break;
        any = true;
        if (c == '\n') break;
        bytes += c;
    }
    if (!any) return std::nullopt;
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    return decodeTyped(bytes);
}

}  // namespace d2r::ui

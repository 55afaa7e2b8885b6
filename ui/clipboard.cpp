/*
 * Puts text on the Windows clipboard as UTF-16. The text is converted and copied into global
 * memory before the clipboard is opened, so a failure up to there leaves the old content alone.
 * Two scope guards close the clipboard and free the memory on every return path, until a
 * successful hand-over passes the memory on.
 */
#include "ui/clipboard.h"

#include <cstring>

#include "platform/wide.h"
#include "platform/win_error.h"

namespace d2r::ui {

namespace {

// The clipboard, open while the object lives.
class OpenedClipboard {
public:
    explicit OpenedClipboard(HWND owner) {
        // Another program may hold it for a moment (a clipboard manager).
        for (int i = 0; i < 10 && !open_; ++i) {
            // Ten failed tries with 20 ms after each give up after roughly 200 ms, during which
            // the calling thread is blocked.
            open_ = OpenClipboard(owner) != FALSE;
            if (!open_) Sleep(20);
        }
    }
    ~OpenedClipboard() {
        if (open_) CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    bool open() const { return open_; }

private:
    bool open_ = false;
};

// Memory for the clipboard, freed unless the clipboard took it.
class GlobalText {
public:
    // SetClipboardData requires memory allocated as moveable, which is why it must be locked to
    // get a pointer.
    explicit GlobalText(size_t bytes) : h_(GlobalAlloc(GMEM_MOVEABLE, bytes)) {}
    ~GlobalText() {
        if (h_) GlobalFree(h_);
    }
    GlobalText(const GlobalText&) = delete;
    GlobalText& operator=(const GlobalText&) = delete;
    HGLOBAL get() const { return h_; }
    void release() { h_ = nullptr; }

private:
    HGLOBAL h_;
};

Error clipboardError(DWORD code) {
    return Error{"클립보드에 복사하지 못했습니다: " + systemMessage(code), code, ErrorKind::System};
}

}  // namespace

Status copyToClipboard(HWND owner, const std::string& text) {
    auto w = wide(text);
    if (!w) return clipboardError(ERROR_INVALID_DATA);
    // CF_UNICODETEXT ends at a null, so one more unit is counted: "ab" takes 6 bytes.
    const size_t bytes = (w->size() + 1) * sizeof(wchar_t);
    GlobalText mem(bytes);
    if (!mem.get()) return clipboardError(GetLastError());
    void* p = GlobalLock(mem.get());
    if (!p) return clipboardError(GetLastError());
    std::memcpy(p, w->c_str(), bytes);
    GlobalUnlock(mem.get());
    OpenedClipboard clip(owner);
    if (!clip.open()) return clipboardError(GetLastError());
    // Emptying also makes owner the clipboard's owner; a failure after this leaves the clipboard
    // empty.
    if (!EmptyClipboard()) return clipboardError(GetLastError());
    if (!SetClipboardData(CF_UNICODETEXT, mem.get())) return clipboardError(GetLastError());
    mem.release();  // the clipboard owns it now
    return Status();
}

}  // namespace d2r::ui

/*
 * Wraps window messages and text calls so that callers pass and receive UTF-8 while Windows gets
 * UTF-16.
 */
#include "ui/controls.h"

#include "platform/wide.h"

namespace d2r::ui {

LRESULT send(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return SendMessageW(h, msg, wp, lp); }
void show(HWND h, bool on) { ShowWindow(h, on ? SW_SHOW : SW_HIDE); }
void setText(HWND h, const std::string& text) { SetWindowTextW(h, wptr(wide(text))); }

std::string getText(HWND h) {
    int n = GetWindowTextLengthW(h);
    if (n < 0) n = 0;
    // One extra character for the terminator. The reported length may exceed the real text, so the
    // result is cut at the first null.
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(h, buf.data(), n + 1);
    return narrow(std::wstring_view(buf.c_str()));
}

bool checked(HWND h) { return send(h, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void setChecked(HWND h, bool on) { send(h, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

int msgbox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
    auto t = wide(text);
    auto c = wide(caption);
    return MessageBoxW(owner, wptr(t), wptr(c), flags);
}

}  // namespace d2r::ui

// The control and message box calls in UTF-8, for the window thread (and the
// command line's message boxes).
#pragma once

#include <windows.h>

#include <string>

namespace d2r::ui {

LRESULT send(HWND h, UINT msg, WPARAM wp, LPARAM lp);
void show(HWND h, bool on);
void setText(HWND h, const std::string& text);
std::string getText(HWND h);
bool checked(HWND h);
void setChecked(HWND h, bool on);
int msgbox(HWND owner, const std::string& text, const std::string& caption, UINT flags);

}  // namespace d2r::ui

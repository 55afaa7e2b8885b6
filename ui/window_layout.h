// The window's controls as data: the place and size of each at 96 DPI, in
// creation order (which is also the Tab order), and the one function that
// places them at any DPI.
#pragma once

#include <windows.h>

#include <span>
#include <vector>

#include "ui/window_controls.h"

namespace d2r::ui {

inline constexpr DWORD kMainWindowStyle = WS_OVERLAPPEDWINDOW;

struct ControlSpec {
    const wchar_t* cls;
    const char* text;  // at creation
    DWORD style;
    int x, y, width, height;  // client pixels at 96 DPI; a list's height includes its drop-down
    int id;                   // 0 for plain labels
    HWND WindowControls::*handle;  // where the window keeps it; null for labels it does not remember
};

std::span<const ControlSpec> controlTable();

// Outer size of the window at dpi: 770 x 570 at 96 DPI, and the client area
// of that size scaled by dpi/96 elsewhere.
SIZE windowSizeForDpi(UINT dpi);

// Moves every control of the table (controls, made from the table in its
// order) to its place at dpi.
void placeControls(const std::vector<HWND>& controls, UINT dpi);

}  // namespace d2r::ui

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

// The first-install box says what it does; messages that send the player to
// it name it so.
inline constexpr const char* kNoModFolderLabel = "새 모드 폴더 만들기 (첫 설치)";

// How a control follows a window larger than its minimum: the status box
// takes all the room the window gains; what stands right of it or below it
// keeps its distance to that edge; the rest stays where it is.
enum Anchor : unsigned {
    kStays = 0,
    kFollowsRight = 1,   // moves with the right edge
    kFollowsBottom = 2,  // moves with the bottom edge
    kGrowsWide = 4,
    kGrowsTall = 8,
};

struct ControlSpec {
    const wchar_t* cls;
    const char* text;  // at creation
    DWORD style;
    int x, y, width, height;  // client pixels at 96 DPI; a list's height includes its drop-down
    int id;                   // 0 for plain labels
    HWND WindowControls::*handle;  // where the window keeps it; null for labels it does not remember
    unsigned anchor = kStays;
};

std::span<const ControlSpec> controlTable();

// Outer size of the window at dpi: 770 x 570 at 96 DPI, and the client area
// of that size scaled by dpi/96 elsewhere.
SIZE windowSizeForDpi(UINT dpi);

// The client area of a window of windowSizeForDpi(dpi): the layout's own
// size, at which every control stands exactly where the table says.
SIZE minimumClientForDpi(UINT dpi);

// A control's rectangle (x, y, width, height in a RECT's members left, top,
// right, bottom as x + width, y + height) at dpi in a client area of size
// client; a client smaller than the minimum counts as the minimum.
RECT controlRect(const ControlSpec& c, UINT dpi, SIZE client);

// Moves every control of the table (controls, made from the table in its
// order) to its place at dpi in a client area of size client.
void placeControls(const std::vector<HWND>& controls, UINT dpi, SIZE client);

}  // namespace d2r::ui

// Screen scaling for a per-monitor aware window. The functions that take a DPI
// came with Windows 10 1607; they are looked up at run time and each has a
// fallback built from the older system-wide calls.
#pragma once

#include <windows.h>

namespace d2r::ui {

inline constexpr UINT kBaseDpi = USER_DEFAULT_SCREEN_DPI;  // 96: the layout's own pixels

// A length of the 96-DPI layout at dpi, rounded the one way everything is.
inline int scaleForDpi(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), kBaseDpi); }

// The DPI of the system (what a window gets before it lands on a monitor).
UINT systemDpi();
// The DPI of the monitor the window is on.
UINT windowDpi(HWND hwnd);
// The outer rectangle of a window whose client area is clientWidth x clientHeight at dpi.
RECT outerRectForClient(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi);
// GetSystemMetrics at dpi.
int systemMetricForDpi(int index, UINT dpi);
// The system's UI font for message and dialog text, sized for dpi.
LOGFONTW messageFontForDpi(UINT dpi);

}  // namespace d2r::ui

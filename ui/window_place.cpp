/*
 * Carries the window's rectangle and maximised state from one run to the next as a line of text.
 * Saving converts to screen coordinates and a 96-DPI size; loading checks the numbers' range but
 * not the monitors. The size must therefore be scaled to the current DPI and the place tried with
 * placeOnSomeMonitor before it is used.
 */
#include "ui/window_place.h"

#include <cstdio>

#include "base/paths.h"
#include "platform/scoped_win.h"
#include "platform/wide.h"
#include "ui/dpi.h"

namespace d2r::ui {

namespace {

// One line of plain numbers: "x y width96 height96 maximised".
constexpr const char* kFileName = "window_place.txt";

std::string placePath(const std::string& installerDir) { return paths::join(installerDir, kFileName); }

}  // namespace

std::optional<WindowPlace> loadWindowPlace(const std::string& installerDir) {
    ScopedHandle f(CreateFileW(wptr(widePath(placePath(installerDir))), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.valid()) return std::nullopt;
    char buf[128] = {};
    DWORD got = 0;
    // Reads at most 127 bytes, which leaves room for the null that sscanf needs.
    if (!ReadFile(f.get(), buf, sizeof(buf) - 1, &got, nullptr)) return std::nullopt;
    buf[got] = 0;
    long x = 0, y = 0, w = 0, h = 0;
    int maximized = 0;
    if (std::sscanf(buf, "%ld %ld %ld %ld %d", &x, &y, &w, &h, &maximized) != 5) return std::nullopt;
    // Beyond any screen: a damaged file, not a place.
    constexpr long kFar = 1L << 20;
    // Negative corners are valid, as a monitor left of or above the primary one has them; a size
    // must be positive.
    if (x < -kFar || x > kFar || y < -kFar || y > kFar || w <= 0 || h <= 0 || w > kFar || h > kFar)
        return std::nullopt;
    WindowPlace p;
    p.topLeft = POINT{x, y};
    p.size96 = SIZE{w, h};
    p.maximized = maximized != 0;
    return p;
}

void saveWindowPlace(const std::string& installerDir, HWND window, UINT dpi) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof(wp);
    if (!GetWindowPlacement(window, &wp)) return;
    RECT r = wp.rcNormalPosition;  // work-area coordinates
    // A minimised window remembers in its flags whether it comes back maximised.
    const bool maximized = wp.showCmd == SW_SHOWMAXIMIZED ||
                           (wp.showCmd == SW_SHOWMINIMIZED && (wp.flags & WPF_RESTORETOMAXIMIZED));
    if (!IsZoomed(window) && !IsIconic(window)) {
        GetWindowRect(window, &r);  // screen coordinates already
    } else if (HMONITOR m = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST)) {
        MONITORINFO mi{};
        mi.cbSize = sizeof(mi);
        // Work-area coordinates start below a taskbar docked at the top: with one 40 pixels high,
        // a top of 100 becomes 140 on the screen.
        if (GetMonitorInfoW(m, &mi)) OffsetRect(&r, mi.rcWork.left - mi.rcMonitor.left, mi.rcWork.top - mi.rcMonitor.top);
    }
    char line[128];
    // Only the size is scaled: a width of 1155 at 144 DPI is stored as 770, while the corner stays
    // in screen pixels.
    const int n = std::snprintf(line, sizeof(line), "%ld %ld %d %d %d\r\n", static_cast<long>(r.left),
                                static_cast<long>(r.top), MulDiv(r.right - r.left, kBaseDpi, static_cast<int>(dpi)),
                                MulDiv(r.bottom - r.top, kBaseDpi, static_cast<int>(dpi)), maximized ? 1 : 0);
    if (n <= 0) return;
    ScopedHandle f(CreateFileW(wptr(widePath(placePath(installerDir))), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.valid()) return;
    DWORD written = 0;
    WriteFile(f.get(), line, static_cast<DWORD>(n), &written, nullptr);
}

// The size is in pixels at dpi, not the stored 96-DPI size, or the tested middle would be off.
bool placeOnSomeMonitor(POINT topLeft, SIZE size, UINT dpi) {
    const POINT title{topLeft.x + size.cx / 2, topLeft.y + systemMetricForDpi(SM_CYCAPTION, dpi) / 2 +
                                                   systemMetricForDpi(SM_CYFRAME, dpi)};
    return MonitorFromPoint(title, MONITOR_DEFAULTTONULL) != nullptr;
}

}  // namespace d2r::ui

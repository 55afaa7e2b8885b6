// Run-time lookups of the per-DPI functions, with fallbacks that scale the
// system-DPI answers.
#include "ui/dpi.h"

namespace d2r::ui {

namespace {

using GetDpiForSystemFn = UINT(WINAPI*)();
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
using SystemParametersInfoForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);

// A pointer stays null when the running Windows does not export that function. Callers take this
// as the sign to use their fallback, so each must be tested before a call.
struct User32 {
    GetDpiForSystemFn getDpiForSystem = nullptr;
    GetDpiForWindowFn getDpiForWindow = nullptr;
    AdjustWindowRectExForDpiFn adjustWindowRectExForDpi = nullptr;
    GetSystemMetricsForDpiFn getSystemMetricsForDpi = nullptr;
    SystemParametersInfoForDpiFn systemParametersInfoForDpi = nullptr;
};

// Fn must match the export's real signature and calling convention; the cast cannot check it.
template <class Fn>
Fn lookup(HMODULE m, const char* name) {
    return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

// user32 stays loaded for the life of the process (the window needs it), so
// the looked-up addresses stay valid.
const User32& user32() {
    // Filled once, on first use; later calls only read it, so the lookups are not repeated.
    static const User32 fns = [] {
        HMODULE m = GetModuleHandleW(L"user32.dll");
        User32 f;
        f.getDpiForSystem = lookup<GetDpiForSystemFn>(m, "GetDpiForSystem");
        f.getDpiForWindow = lookup<GetDpiForWindowFn>(m, "GetDpiForWindow");
        f.adjustWindowRectExForDpi = lookup<AdjustWindowRectExForDpiFn>(m, "AdjustWindowRectExForDpi");
        f.getSystemMetricsForDpi = lookup<GetSystemMetricsForDpiFn>(m, "GetSystemMetricsForDpi");
        f.systemParametersInfoForDpi = lookup<SystemParametersInfoForDpiFn>(m, "SystemParametersInfoForDpi");
        return f;
    }();
    return fns;
}

UINT screenDcDpi() {
    HDC dc = GetDC(nullptr);
    // No device context and a zero answer are treated alike: both end in kBaseDpi, so systemDpi
    // never passes a zero divisor to fromSystemDpi from here.
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
    if (dc) ReleaseDC(nullptr, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

// Rescales a length the system gave at its own DPI.
int fromSystemDpi(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), static_cast<int>(systemDpi())); }

}  // namespace

UINT systemDpi() {
    if (auto f = user32().getDpiForSystem) return f();
    return screenDcDpi();
}

UINT windowDpi(HWND hwnd) {
    if (auto f = user32().getDpiForWindow) {
        // The function returns 0 for an invalid window; the system DPI then stands in.
        if (UINT dpi = f(hwnd)) return dpi;
    }
    return systemDpi();
}

RECT outerRectForClient(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi) {
    RECT r{0, 0, clientWidth, clientHeight};
    if (auto f = user32().adjustWindowRectExForDpi) {
        if (f(&r, style, FALSE, exStyle, dpi)) return r;
        // Starts again from the plain client size, so nothing a failed call left in r is carried
        // on.
        r = RECT{0, 0, clientWidth, clientHeight};
    }
    // Without the per-DPI call the frame is the system-DPI frame, scaled.
    RECT frame{0, 0, 0, 0};
    // Growing an empty rectangle yields the bare frame, with left and top usually negative.
    // Example: at system DPI 96 and dpi 144, a left of -8 becomes -12, and a right of 8 on a 400
    // wide client becomes 412, so the outer width is 424.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    r.left = fromSystemDpi(frame.left, dpi);
    r.top = fromSystemDpi(frame.top, dpi);
    r.right = clientWidth + fromSystemDpi(frame.right, dpi);
    r.bottom = clientHeight + fromSystemDpi(frame.bottom, dpi);
    return r;
}

// The fallback scales linearly, so it suits metrics that are lengths, not counts or flags.
int systemMetricForDpi(int index, UINT dpi) {
    if (auto f = user32().getSystemMetricsForDpi) return f(index, dpi);
    return fromSystemDpi(GetSystemMetrics(index), dpi);
}

LOGFONTW messageFontForDpi(UINT dpi) {
    NONCLIENTMETRICSW ncm{};
    // Windows uses cbSize to tell which layout of the structure it was given, so it must be set
    // before either call.
    ncm.cbSize = sizeof(ncm);
    if (auto f = user32().systemParametersInfoForDpi) {
        if (f(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0, dpi)) return ncm.lfMessageFont;
    }
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) {
        // Only this path scales: the per-DPI call above already answers for dpi. The height's sign
        // survives the scaling.
        ncm.lfMessageFont.lfHeight = fromSystemDpi(ncm.lfMessageFont.lfHeight, dpi);
        return ncm.lfMessageFont;
    }
    // No metrics at all: 9 points of the shell's dialog face.
    LOGFONTW lf{};
    // A point is 1/72 inch, so 96 DPI gives -12 and 144 gives -18. The minus sign asks for
    // character height rather than cell height.
    lf.lfHeight = -MulDiv(9, static_cast<int>(dpi), 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    wcscpy_s(lf.lfFaceName, L"MS Shell Dlg 2");
    return lf;
}

}  // namespace d2r::ui

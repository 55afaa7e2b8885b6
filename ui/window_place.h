// Where the window stood when it was last closed: its outer rectangle on the
// screen (the size in 96-DPI pixels, so that it means the same on a monitor
// of another scaling) and whether it was maximised. Kept per installer
// folder, beside the executable, as everything else of the installer's own.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace d2r::ui {

struct WindowPlace {
    POINT topLeft{};      // screen pixels
    SIZE size96{};        // outer size at 96 DPI
    bool maximized = false;
};

// The saved place, or none when there is none or it cannot be read.
std::optional<WindowPlace> loadWindowPlace(const std::string& installerDir);
// Saves where window stands now (its restored place when it is maximised or
// minimised), its size taken at dpi. A failure is ignored: the next start
// then takes the first place.
void saveWindowPlace(const std::string& installerDir, HWND window, UINT dpi);

// Whether a window of outer size at topLeft can be grabbed by its title bar:
// the middle of the title bar lies on a monitor that is attached now.
bool placeOnSomeMonitor(POINT topLeft, SIZE size, UINT dpi);

}  // namespace d2r::ui

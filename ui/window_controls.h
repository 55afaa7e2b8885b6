// The handles of the window's child controls that the window code names. Kept
// apart from the window class so that the control table can say where each
// control goes without knowing the window.
#pragma once

#include <windows.h>

namespace d2r::ui {

struct WindowControls {
    HWND targetEdit = nullptr;
    HWND browseButton = nullptr;
    HWND noModFolderCheck = nullptr;
    HWND inspectButton = nullptr;
    HWND installButton = nullptr;
    HWND escCheck = nullptr;
    HWND exitButtonCheck = nullptr;
    HWND restartButtonsCheck = nullptr;
    HWND restartOrderLabel = nullptr;
    HWND restartOrderCombo = nullptr;
    HWND backupCombo = nullptr;
    HWND refreshBackupsButton = nullptr;
    HWND restoreButton = nullptr;
    HWND statusEdit = nullptr;
    HWND importButton = nullptr;
    HWND installStatusButton = nullptr;
    HWND uninstallButton = nullptr;
    HWND reportButton = nullptr;
    HWND cleanBackupsButton = nullptr;
    HWND copyLaunchButton = nullptr;
    HWND shortcutButton = nullptr;
};

}  // namespace d2r::ui

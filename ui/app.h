// The window's state and the control operations. Everything here belongs to
// the window thread; the workers reach only the hub.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "installer/contract.h"
#include "installer/install.h"
#include "installer/source.h"
#include "installer/target.h"
#include "platform/guards.h"
#include "platform/hash.h"
#include "platform/scoped_win.h"
#include "ui/control_ids.h"
#include "ui/worker_hub.h"

namespace d2r::ui {

// Held for the program's whole life, window or command line: one copy works at a time.
// Spelled after the installer family (InGameTamberlin), not the product: every installer of the family shares it.
inline constexpr const char* kInstanceLockName = "Global\\InGameTamberlin_DataInstaller_v1";

struct WindowState {
    HWND mainWindow = nullptr;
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
    HWND copyLaunchButton = nullptr;
    HWND shortcutButton = nullptr;
    // Every control of the layout table, labels included, in table order.
    std::vector<HWND> tableControls;
    // The DPI the controls are laid out for, and what goes with it.
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    ScopedFont font;
    ScopedIcon bigIcon;
    ScopedIcon smallIcon;
    // The control that had the focus when the window was last deactivated.
    HWND savedFocus = nullptr;

    std::string installerDir;  // fixed after start-up; workers read it
    // The program-wide lock, held for the window's life; let go only for the
    // moment a restart as administrator takes over.
    NamedMutex instanceLock;
    bool busy = false;
    bool sourceReady = false;
    SourceContext inspectedSource;
    std::string inspectedFingerprint;
    std::vector<std::string> backupPaths;
    // The installed mod the last install, restore or status reported on: what
    // the launch buttons copy and link to. Forgotten when 대상 폴더 changes.
    std::string launchModName;
    std::string launchGameDir;
    bool exitChoiceSaved = false;
    bool savedExitChoice = false;
    HCURSOR arrowCursor = nullptr;

    // What the workers are handed instead of the window.
    WorkerHub hub;
};

extern WindowState win;

// Control operations (window thread only).
LRESULT send(HWND h, UINT msg, WPARAM wp, LPARAM lp);
void enable(HWND h, bool on);
void show(HWND h, bool on);
void setText(HWND h, const std::string& text);
std::string getText(HWND h);
bool checked(HWND h);
void setChecked(HWND h, bool on);
int msgbox(HWND owner, const std::string& text, const std::string& caption, UINT flags);

void setBusy(bool on);
void updateOptionDependencies();

}  // namespace d2r::ui

// The window's control IDs: the window code and the window tests, which find
// the controls of the running executable by them, share this one list.
#pragma once

namespace d2r::ui {

enum ControlId : int {
    idTargetEdit = 101,
    idBrowse = 102,
    idNoModFolder = 103,
    idInspect = 104,
    idInstall = 105,
    idEsc = 106,
    idExitButton = 107,
    idRestartButtons = 108,
    idRestartOrder = 109,
    idBackupCombo = 110,
    idRefreshBackups = 111,
    idRestore = 112,
    idStatus = 113,
    idImport = 114,
    idInstallStatus = 115,
    idUninstall = 116,
    idReport = 121,
    idCleanBackups = 122,
    idCopyLaunch = 117,
    idMakeShortcut = 118,
};

}  // namespace d2r::ui

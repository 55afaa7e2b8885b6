// The background work of the window: each action runs on a worker thread of
// its own and hands its result back to the window thread by a posted message.
#pragma once

#include <string>
#include <vector>

#include "installer/actions.h"
#include "installer/contract.h"

namespace d2r::ui {

// Background operations.
void startInspect();
void startInstall();
void startRefreshBackups();
void startRestore();
void startImport();
void startInstallStatus();
void startUninstall();
void startReport();
Options currentOptions();
void finishWork();
void finishInstallConfirmation();
void finishBackupRefresh();
void applyBackupList(const std::vector<std::string>& paths);

}  // namespace d2r::ui

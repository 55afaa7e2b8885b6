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

// Worker side.
void postResult(workResult r);
void postBackupResult(workResult r);
bool requestInstallConfirmation(const std::string& question);
// The same question with its caption, and the plan's list for the status box.
bool requestConfirmation(const std::string& question, const std::string& caption, const std::string& preview);

// Window teardown: answers a waiting question no and refuses later ones.
void answerPendingConfirmNo();
// Window teardown: a running refresh gives up.
void abandonRefresh();

}  // namespace d2r::ui

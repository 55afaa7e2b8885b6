// Starting the installer again as administrator, for a target the current
// user may not write (the game's default place under Program Files).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/result.h"

namespace d2r::ui {

// Whether this process already runs with an administrator's full rights: then
// a restart would meet the same refusal.
bool runningElevated();

enum class RestartOutcome { Started, Cancelled, Failed };

struct RestartResult {
    RestartOutcome outcome = RestartOutcome::Failed;
    Error error;  // Failed: why
};

// Starts the running executable with args through the "runas" verb (the
// system asks the user's consent). Returns once the new copy started, or the
// user declined, or the start failed.
RestartResult restartElevated(HWND owner, const std::vector<std::string>& args);

}  // namespace d2r::ui

// A restore leaves the installer state and the two pause layouts in agreement
// about ESC instant leave: what it does to them besides the backup's entries.
#pragma once

#include <optional>
#include <string>

#include "installer/plan/plan.h"
#include "installer/places/target.h"
#include "installer/store/backup.h"

namespace d2r {

// The writes and deletions of the pause layouts that the chosen backup does
// not hold. When the current state has ESC active and the backup's state does
// not, each goes back to the current state's baseline, with the checks of
// turning the option off; when the backup's state has ESC active, each must
// already hold what that state says was written. current is absent when the
// state file is damaged: then a pause layout the backup does not hold must
// not carry the ESC change. A refusal says which newer backup to restore first.
Result<Plan> planPauseAgreement(const std::string& installerDir, const std::string& chosenFolder,
                                const std::string& dataRoot, TargetModeKind targetMode,
                                const BackupManifest& chosen, const std::optional<InstallerState>& current);

}  // namespace d2r

// Creating a verified backup of the files an install or a restore will change.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/places/target.h"
#include "installer/store/backup.h"
#include "installer/store/state.h"

namespace d2r {

struct BackupResult {
    std::string folder;  // set whenever the folder was created, also on failure
    BackupManifest manifest;
    Status status;
};

// stateBefore is absent when the target's state file could not be read; the
// manifest then records no installer state.
BackupResult CreateBackup(const std::string& installerDir, const std::string& dataRoot, TargetModeKind targetMode,
                          const std::string& kind, const std::vector<std::string>& rels,
                          const std::optional<InstallerState>& stateBefore);

std::string encodeManifest(const BackupManifest& m);

}  // namespace d2r

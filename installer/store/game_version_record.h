// The game's version at a target's last successful install or restore, kept in
// a small file of its own beside the target's state file (state.json's form
// stays as it is): installer_state\<key>\game_version.json.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace d2r {

std::string gameVersionRecordPath(const std::string& installerDir, const std::string& dataRoot);

// The recorded version; nullopt when the target has none (installed before the
// record existed, or the version could not be read then). A record that is
// damaged is a failure saying so.
Result<std::optional<std::string>> loadGameVersionRecord(const std::string& installerDir, const std::string& dataRoot);

// Records version for dataRoot, through the state files' own save; an empty
// version (the game's could not be read) removes the record instead, so that
// no older version stands for this install.
Status saveGameVersionRecord(const std::string& installerDir, const std::string& dataRoot, const std::string& version);

}  // namespace d2r

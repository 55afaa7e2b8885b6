// What 대상 폴더 offers before the player types anything: the mod folders of
// the game found on this computer, and the target used last.
#pragma once

#include <string>
#include <vector>

namespace d2r::ui {

struct ModFolderChoice {
    std::string name;  // the mod folder's own name
    std::string path;  // the mod folder, as the target resolution takes it
};

// The game's installation folder (the one that holds D2R.exe): the registry
// or the default places, or with the test seams on D2R_TEST_GAME_DIR
// instead, so a test can stand in a game folder of its own. "" when none.
std::string gameInstallFolder();

// The folders in gameDir\mods that resolve as an existing target, in name
// order (letter case ignored). None when there is no such folder.
std::vector<ModFolderChoice> modFolderChoices(const std::string& gameDir);

// How the drop-down shows a choice: its name, then its path.
std::string choiceLabel(const ModFolderChoice& c);

// The target used last by this copy of the installer, for this user: kept in
// the user's local AppData, one file per installer folder. "" when none.
std::string loadLastTarget(const std::string& installerDir);
// Remembers folder; a failure is ignored (the next start only lacks it).
void saveLastTarget(const std::string& installerDir, const std::string& folder);

}  // namespace d2r::ui

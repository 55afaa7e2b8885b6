// Where the folder dialog opens when the target box names no folder: the
// game's installation folder (its "mods" subfolder when there is one).
#pragma once

#include <string>

namespace d2r {

// The installation folder from the registry or the default locations, with
// "mods" preferred; "" when nothing was found. Never fails, never writes.
std::string detectD2RStartDir();

// The installation folder itself (the one that holds D2R.exe), found the same
// way; "" when nothing was found.
std::string detectD2RInstallDir();

// True when the folder holds an entry "D2R.exe" that exists and is not a folder.
bool validD2RRoot(const std::string& dir);

// The folder's "mods" subfolder when that is a folder, else the folder itself.
std::string preferMods(const std::string& dir);

}  // namespace d2r

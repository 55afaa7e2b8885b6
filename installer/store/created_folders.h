// Which folders below a target's data root its installs made, kept in a small
// file of its own beside the target's state file
// (installer_state\<key>\created_folders.json): a JSON list of paths relative
// to the data root ("hd/global/ui/panel"), ascending. A removal takes only
// these once they are empty; any other folder is the player's.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace d2r {

// The folders above the data root that a first install makes, as the record
// names them: the data root itself, its .mpq folder and the mod folder. Only a
// root of a first install's shape records them; nothing is ever joined from them.
inline constexpr const char* kRecordedDataRoot = ".";
inline constexpr const char* kRecordedArchiveFolder = "..";
inline constexpr const char* kRecordedModFolder = "../..";

std::string createdFoldersPath(const std::string& installerDir, const std::string& dataRoot);

// The recorded folders of dataRoot, or typedRoot's record when dataRoot's key
// holds none (as LoadState looks). A missing, unreadable or damaged record
// gives none: no folder is then known to be ours, so every empty one stays.
std::vector<std::string> loadCreatedFolders(const std::string& installerDir, const std::string& dataRoot,
                                            const std::string& typedRoot = {});

// The record's bytes for folders: sorted, two-space indent, one line feed at
// the end.
std::string encodeCreatedFolders(std::vector<std::string> folders);

// Records folders for dataRoot through the state files' own save, unless the
// file already holds exactly those bytes, or there is none and nothing to
// record. A damaged record is thus replaced. A failed save leaves no record
// behind (saveStateSideFile), which counts as none.
Status saveCreatedFolders(const std::string& installerDir, const std::string& dataRoot,
                          const std::vector<std::string>& folders);

}  // namespace d2r

// From the user's folder text to the target data root.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace d2r {

// The mode of a target. Resolution gives only Mod; a backup records the mode
// it was made for by its text and is matched by what that text stands for.
enum class TargetModeKind { Mod };

// The mode's text as backups record it: "mod".
const char* targetModeText(TargetModeKind mode);
// The mode a recorded text stands for (by canonicalTargetMode), or nothing
// for a text outside the vocabulary.
std::optional<TargetModeKind> parseTargetMode(const std::string& text);

struct TargetResolution {
    std::string DataRoot;  // in its long, on-disk spelling
    TargetModeKind TargetMode = TargetModeKind::Mod;
    bool FirstInstall = false;
    // The data root spelled as the user typed it: where installer states made
    // before roots took their on-disk spelling are kept.
    std::string TypedDataRoot;
};

Result<TargetResolution> ResolveTarget(const std::string& text, bool firstInstall);
// The folder to name instead of a target reached through a link (a Games
// folder moved by a junction, a Downloads folder that CrossOver or Proton
// links): where the folder the user named really is, or, when the link lies
// below it, where the data root really is if that resolves as a target too;
// plain form, every link resolved. Nothing when no link on the way leads
// elsewhere, or only to a folder that is no target.
std::optional<std::string> realTargetPath(const std::string& text, const std::string& dataRoot);
// Refuses a data root reached through a link, as ensureNoReparseExisting
// does, and names the real path (realTargetPath), where the installer works.
Status ensureNoLinkToTarget(const std::string& text, const std::string& dataRoot);
// Refuses a target that is the source's data folder itself, under any spelling.
Status ensureNotSameSourceTarget(const std::string& sourceDataDir, const std::string& dataRoot);
// The one answer to "the same target": whether two spellings of a data root
// name one folder, the way Windows compares paths (letter case ignored, short
// names and prefixes resolved), for a root that may not exist yet. States,
// backups and the import's records of a target are matched by it.
bool sameDataRoot(const std::string& a, const std::string& b);
// The one answer to "the same folder" for folders that exist: equal texts, or
// one file identity behind two texts (\\?\ forms, 8.3 names, links). The
// source refused as a target and the import refused from its own folder.
bool sameFolder(const std::string& a, const std::string& b);
std::string canonicalTargetMode(const std::string& mode);

}  // namespace d2r

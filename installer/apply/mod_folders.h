// A mod folder beyond the files of its data folder: the modinfo.json a first
// install writes beside "data" (the game looks for it there), and the folders
// a removal takes away once nothing is left in them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/places/source.h"
#include "installer/plan/plan.h"
#include "installer/store/backup.h"

namespace d2r {

// What a first install writes as <parent>\Velmora\Velmora.mpq\modinfo.json:
// "name" "Velmora" and "savepath" "Velmora/", in the JSON writer's form.
std::string firstInstallModInfo();

// The modinfo.json beside a data root: <.mpq folder>\modinfo.json.
std::string modInfoPathOf(const std::string& dataRoot);

// Whether a data root has the shape a first install gives it:
// ...\Velmora\Velmora.mpq\data (letter case ignored).
bool hasFirstInstallShape(const std::string& dataRoot);

// Writes data as the modinfo.json of dataRoot, atomically, where no file of
// that name exists; one that does (or appears meanwhile) is kept and refused.
Status writeModInfo(const std::string& dataRoot, const std::string& data);
// The modinfo.json of dataRoot holds exactly data.
Status verifyModInfo(const std::string& dataRoot, const std::string& data);

// The backup taken before this installer first changed dataRoot: the oldest
// of its backups that validates. It alone knows which files were there
// before any install; none when no backup of the target is left.
std::optional<BackupManifest> firstBackupOf(const std::string& installerDir, const std::string& dataRoot);

// For the removal from a folder of a first install's shape: a shared layout
// the plan would write with no more in it than the game's own copy (the
// source's vanilla file, as parsed JSON) is deleted instead, but only where
// the backup before the first change records the file as absent: then this
// installer made it from that copy, and without it the game reads the same
// layout. A file that was there before (a player's own, however alike) is
// written back.
Status deleteGameCopies(Plan& plan, const SourceContext& src, const std::optional<BackupManifest>& firstBackup);

// The folders below dataRoot that installs made, after plan: those recorded
// in made that are still there, and those the plan's writes will make now;
// for a root of a first install's shape, also the data root and the folders
// above it that the plan makes (kRecordedDataRoot and the others). Ascending,
// as their record keeps them.
std::vector<std::string> foldersMadeBy(const std::string& dataRoot, const Plan& plan,
                                       const std::vector<std::string>& made);

// Of the recorded folders made, those a removal may take: each must hold, at
// some depth, a file of owned (the files this mod wrote there), so that a
// record naming any other folder takes nothing. The first install's folders
// above the data root stay in.
std::vector<std::string> foldersAboveOwnedFiles(const std::vector<std::string>& made,
                                                const std::vector<std::string>& owned);

// After the mod's files were taken out of dataRoot: every folder they lived
// in, up to the data root, is removed while it is empty; with ours given,
// only those of them an install made (a folder the player had stays). For a root of a
// first install's shape the data root follows while it is empty (with ours
// given, only when ours names it), then its modinfo.json, but only while the
// data root is gone and the file holds exactly what a first install writes,
// then Velmora.mpq and Velmora while they are empty (with ours, where named). A modinfo.json left there gets one line in keptNotice (when
// given) saying that it stays and why. Fails only when that modinfo.json could
// not be removed.
Status removeEmptyModFolders(const std::string& dataRoot, std::string* keptNotice = nullptr,
                             const std::vector<std::string>* ours = nullptr);

// Whether a removal from dataRoot may take the first install's modinfo.json
// (it holds exactly what the install wrote, and, with ours given, ours names
// the data root as made by an install): its path then, else "".
std::string removableModInfo(const std::string& dataRoot, const std::vector<std::string>* ours = nullptr);

}  // namespace d2r

// A mod folder beyond the files of its data folder: the modinfo.json a first
// install writes beside "data" (the game looks for it there), and the folders
// a removal takes away once nothing is left in them.
#pragma once

#include <string>

#include "base/result.h"
#include "installer/places/source.h"
#include "installer/plan/plan.h"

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

// For the removal from a folder of a first install's shape: a shared layout
// the plan would write with no more in it than the game's own copy (the
// source's vanilla file, as parsed JSON) is deleted instead. The first install
// made it from that copy, and without it the game reads the same layout.
Status deleteGameCopies(Plan& plan, const SourceContext& src);

// After the mod's files were taken out of dataRoot: every folder they lived
// in, up to the data root, is removed while it is empty. For a root of a
// first install's shape the data root follows while it is empty, then its
// modinfo.json, but only while the data root is gone and the file holds
// exactly what a first install writes, then Velmora.mpq and Velmora while
// they are empty. Fails only when that modinfo.json could not be removed.
Status removeEmptyModFolders(const std::string& dataRoot);

}  // namespace d2r

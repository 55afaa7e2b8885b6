// Shared layouts given back as they were before this installer first changed
// them: where taking out what is ours leaves exactly the original's content,
// the original's own bytes are written, so another mod's comments and form
// come back with its content.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "installer/plan/plan.h"

namespace d2r {

// The bytes each of rels had before this installer first changed it in
// dataRoot: the copy in the oldest valid backup of dataRoot whose manifest
// names the file (its pinned original), checked against the manifest's hash.
// A file recorded there as absent, or named by no valid backup, has none.
std::map<std::string, std::string> pinnedOriginals(const std::string& installerDir, const std::string& dataRoot,
                                                   const std::vector<std::string>& rels);

// The shared layouts of plan's writes that could take their original's bytes:
// those the plan does not record as owned (an owned file's record must be the
// hash of exactly what is written).
std::vector<std::string> originalCandidates(const Plan& plan, const std::vector<std::string>& sharedRels);

// Each write to one of originals' files whose content equals that original as
// parsed JSON (numbers by value) takes the original's bytes instead. Any
// other write stays as planned: taken apart member by member.
void writeBackOriginals(Plan& plan, const std::map<std::string, std::string>& originals);

}  // namespace d2r

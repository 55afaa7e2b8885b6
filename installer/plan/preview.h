// What a plan does to each file it writes or deletes, told before anything is
// written: the dry run prints it, the window shows it beside the question.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "installer/places/source.h"
#include "installer/plan/plan.h"

namespace d2r {

enum class FileChange { New, Changed, Removed, Same };

struct PlannedFile {
    std::string rel;
    FileChange change = FileChange::Same;
    // What changes inside a shared file: HUD entries, the pause layouts' ESC members.
    std::vector<std::string> inside;
    bool operator==(const PlannedFile&) const = default;
};

// Every write, then every deletion, of the plan, in plan order, compared with
// what the target holds now. Reads only.
Result<std::vector<PlannedFile>> describePlan(const std::string& dataRoot, const Plan& plan, const SourceContext& src);

// One line per file ("[새 파일] rel", "[변경] rel", "[삭제] rel", "[같은 내용] rel"),
// each shared file's inner changes indented below it.
std::string previewText(const std::vector<PlannedFile>& files);
// The files whose content the plan changes: a write of the same bytes does not count.
size_t changingFiles(const std::vector<PlannedFile>& files);

// The word of the list for a change.
const char* fileChangeLabel(FileChange c);

}  // namespace d2r

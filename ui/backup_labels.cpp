#include "ui/backup_labels.h"

#include "base/paths.h"
#include "platform/clock.h"

namespace d2r::ui {

namespace {

// "YYYY-MM-DD_HHMMSS.mmm_Kind", the local time the folder was named at, as
// "YYYY-MM-DD HH:MM:SS"; for a manifest whose time does not read.
std::string timeOfName(const std::string& name) {
    if (name.size() < 17 || name[10] != '_') return name;
    return name.substr(0, 10) + " " + name.substr(11, 2) + ":" + name.substr(13, 2) + ":" + name.substr(15, 2);
}

}  // namespace

std::string modFolderOf(const std::string& dataRoot) { return paths::dirName(paths::dirName(dataRoot)); }

std::string backupLabel(const std::string& path, const BackupSummary& s) {
    std::string when = localTimeText(s.createdAt);
    if (when.empty()) when = timeOfName(paths::baseName(path));
    std::string label = when + "  " + paths::baseName(modFolderOf(s.dataRoot)) + "  " + s.before + " 전";
    if (s.original) label += "  [" + std::string(kOriginalMark) + "]";
    return label;
}

}  // namespace d2r::ui

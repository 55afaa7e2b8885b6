// Where the parts of a backup lie. Backups outlive the installer version that
// made them, so this form is read back by every later listing and restore.
#pragma once

#include <string>
#include <string_view>

#include "base/paths.h"
#include "base/text.h"

namespace d2r {

inline constexpr const char* kBackupIncompleteMarker = "BACKUP_INCOMPLETE.txt";
inline constexpr const char* kBackupIncompleteText = "Backup in progress. Do not restore this folder.\n";
inline constexpr const char* kBackupCompleteMarker = "BACKUP_COMPLETE.txt";
inline constexpr const char* kBackupCompleteText = "Verified complete backup.\n";

// The folder of all backups in the installer folder.
inline std::string backupsDir(const std::string& installerDir) { return paths::join(installerDir, "backups"); }

// A backup folder's name: its local creation time ("YYYY-MM-DD_HHMMSS.mmm",
// see timestampName) and then its kind. The time comes first and in fixed
// width so that the names sort by time: ListBackups gets its newest-first
// order by sorting the names backwards, and a restore finds the backups made
// after the chosen one by comparing names.
inline std::string backupFolderName(const std::string& timestamp, const std::string& kind) {
    return timestamp + "_" + kind;
}

// The copies of the backed-up files, under their relative paths.
inline std::string backupFilesDir(const std::string& folder) { return paths::join(folder, "files"); }
inline std::string backupManifestPath(const std::string& folder) { return paths::join(folder, "manifest.json"); }
inline std::string completeMarkerPath(const std::string& folder) { return paths::join(folder, kBackupCompleteMarker); }
inline std::string incompleteMarkerPath(const std::string& folder) {
    return paths::join(folder, kBackupIncompleteMarker);
}

// A backup on its way out is first renamed to "<name>.deleting" (or
// ".deleting2", ...), then removed: a removal cut short leaves only such a
// folder, which no listing shows and the next cleanup finishes.
inline constexpr std::string_view kDeletingSuffix = ".deleting";

inline bool isDeletingName(std::string_view name) { return endsWithNumbered(name, kDeletingSuffix); }

// A backup on its way in from an older installer folder is copied into
// "<name>.importing" (or ".importing2", ...) and only then moved to its name:
// whatever such a folder holds is the import's, never listed or cleaned.
inline constexpr std::string_view kImportingSuffix = ".importing";

inline bool isImportingName(std::string_view name) { return endsWithNumbered(name, kImportingSuffix); }

// Whether a folder in "backups" may be taken for a backup at all: one plain
// path element (a Unix folder named "..\x" under Wine would join to
// somewhere else), and no folder on its way in or out.
inline bool isListableBackupName(std::string_view name) {
    return paths::isPlainName(name) && !isDeletingName(name) && !isImportingName(name);
}

}  // namespace d2r

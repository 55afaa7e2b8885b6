// Bringing over the records of an older installer folder: a player who
// unpacks a newer release into a new folder keeps the installer states (the
// only record of the pause layouts' originals) and the verified backups.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "installer/actions.h"

namespace d2r {

struct ImportItem {
    enum Kind { State, Backup } kind;
    enum Outcome {
        Imported,
        AlreadyHere,  // this folder has a state for the key, or the backup
        Invalid,      // does not load or validate in the older folder
        Failed,       // valid, but could not be copied here
    } outcome;
    std::string name;      // the state's key folder, or the backup's folder name
    std::string dataRoot;  // a state's target
    std::string why;       // AlreadyHere, Invalid, Failed
};

struct ImportReport {
    std::vector<ImportItem> items;  // states first, then backups, each in name order
    bool anyFailed() const;
};

// Copies into installerDir every state of olderDir that loads as LoadState
// would and whose key has no state here yet (under that target's lock), and
// every verified backup that this folder does not hold yet, whole under its
// own name and verified again here. A damaged state or an invalid backup is
// reported and skipped; it never stops the rest. olderDir is only read.
// Fails before copying anything when olderDir is no folder, is this folder,
// or holds no records at all.
Result<ImportReport> ImportInstallerRecords(const std::string& installerDir, const std::string& olderDir);

// The report, one line per state and backup, for the status box and the console.
std::string importReportText(const std::string& olderDir, const ImportReport& report);

// Brings over the installer states and verified backups of the older
// installer folder named by olderText (see ImportInstallerRecords); msg, or
// err when something valid could not be copied, is the report.
workResult performImport(const std::string& installerDir, const std::string& olderText);

}  // namespace d2r

// Bringing over the records of an older installer folder: a player who
// unpacks a newer release into a new folder keeps the installer states (the
// only record of the pause layouts' originals) and the verified backups.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "installer/actions/actions.h"

namespace d2r {

struct ImportItem {
    enum Kind { State, Backup } kind;
    enum Outcome {
        Imported,
        AlreadyHere,  // this folder has a state for the target, or the same backup
        Invalid,      // read, and does not load or validate; or a name that is no single entry
        Unread,       // could not be read (held open, access denied): nothing is known against it
        Failed,       // valid, but could not be copied here
    } outcome;
    std::string name;        // the state's key folder, or the backup's folder name
    std::string dataRoot;    // a state's target
    std::string why;         // AlreadyHere, Invalid, Unread, Failed
    std::string importedAs;  // a backup brought over under another name than its own
};

struct ImportReport {
    std::vector<ImportItem> items;  // states first, then backups, each in name order
    // Something valid, or not known to be invalid, stayed behind.
    bool anyFailed() const;
    bool anyUnread() const;
};

// Copies into installerDir every state of olderDir that loads as LoadState
// would and whose target (resolved, and compared as the target's lock
// compares roots) has no state here yet, under that target's lock; and every
// verified backup that this folder does not hold yet (compared by manifest),
// only the manifest and the copies it names, verified again here. A backup
// whose name this folder already uses for another comes over under a free
// name. Names listed in olderDir are used only when each is one plain entry.
// A damaged state or an invalid backup is reported and skipped; it never
// stops the rest. olderDir is only read.
// Fails before copying anything when olderDir is no folder, is this folder
// (under any spelling, a link or a short name included), or holds no
// records at all.
Result<ImportReport> importInstallerRecords(const std::string& installerDir, const std::string& olderDir);

// The report, one line per state and backup, for the status box and the console.
std::string importReportText(const std::string& olderDir, const ImportReport& report);

// Brings over the installer states and verified backups of the older
// installer folder named by olderText (see importInstallerRecords); msg, or
// err when something valid or unread stayed behind, is the report.
// The records of an older installer folder, brought into this one.
struct ImportRequest {
    std::string installerDir;
    std::string olderInstaller;  // as the player named it
};

workResult performImport(const ImportRequest& request);

}  // namespace d2r

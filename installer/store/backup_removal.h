// Taking a backup folder off the disk as itself: nothing it links to, and no
// read-only file that the installer did not write made writable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace d2r {

// What a removal takes, found by looking only, in the order it goes.
struct BackupRemoval {
    struct File {
        std::string rel;  // below the folder, backslashes
        int64_t size = 0;
        bool readOnly = false;
    };
    std::vector<File> files;           // the manifest last, so a removal cut short still names its copies
    std::vector<std::string> folders;  // below the folder, deepest first; links to folders among them
};

// Whether rel (below the folder, backslashes) is a file the installer wrote
// there: a copy the manifest names, the manifest or a marker.
using OwnFile = std::function<bool(const std::string& rel)>;

// The installer's own files of a backup whose manifest names copies.
OwnFile ownBackupFiles(const std::vector<std::string>& copies);

// Looks at everything below folder. Refused, naming the item: a name that is
// not one plain path element, a file whose handle lies elsewhere (Wine shows
// a Unix link to a file as a plain file, and removing it there removes the
// file it leads to), a read-only file that is not own. A link to a folder is
// taken as itself. Changes nothing.
Result<BackupRemoval> checkBackupRemoval(const std::string& folder, const OwnFile& own);

struct RemovalOutcome {
    Status status;
    int64_t freed = 0;      // the sizes of the files that went
    size_t filesGone = 0;   // how many went before a failure
};

// Takes the read-only attribute off the own files that carry it, then
// removes the files, the folders and folder itself, stopping at the first
// failure.
RemovalOutcome removeCheckedBackup(const std::string& folder, const BackupRemoval& what);

}  // namespace d2r

// Whether a file that belongs to one of this mod's features alone (a
// dedicated layout or sprite) is this mod's. Another mod may use the same
// names, so the plan overwrites or removes only what this answers as ours, and
// the status report names each file by the same answer.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/contract.h"

namespace d2r {

enum class Ownership {
    Absent,
    Ours,     // a layout with this mod's signature; a sprite as this installer wrote it
    Edited,   // a sprite this installer wrote, without the hash it recorded
    Foreign,  // a layout with another "name" or none; a sprite with no record that is not the source's
};

struct FoundFile {
    Ownership kind = Ownership::Absent;
    std::string content;  // as read, when present
    // A sprite: the content is the source's, whatever the record says.
    bool sourceCopy = false;
};

// Layout ownership by top-level "name".
Result<bool> jsonSignature(std::string_view content, const std::string& want);

// A dedicated layout of the target, by its signature alone: layouts are
// never judged by hash. A read failure other than absence, or content that
// does not parse, is an error.
Result<FoundFile> findDedicatedLayout(const std::string& dataRoot, const LayoutFile& f);

// Whether a layout with this mod's signature is also as this installer wrote
// it: the recorded hash, the source's bytes or, for the quick-restart HUD,
// the source in either restart order.
bool layoutAsWritten(const std::string& rel, const std::string& content, const std::string& recordedHash,
                     const std::string& source);

// A dedicated sprite of the target as found: Absent, or present with its
// content (kind Ours until spriteOwnership judges it). A read failure other
// than absence is an error.
Result<FoundFile> findDedicatedSprite(const std::string& dataRoot, const std::string& rel);

// A present sprite judged against the hash recorded for it (empty when none)
// and the source's bytes: with a record, Ours when it still has that hash and
// Edited when not; without one, Ours when it is the source's and Foreign when
// not.
void spriteOwnership(FoundFile& found, const std::string& recordedHash, const std::string& source);

}  // namespace d2r

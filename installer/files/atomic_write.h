// The one write sequence behind every target file: a temporary file beside
// it, flushed and verified, swapped in, verified again.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace d2r {

// Temporary file, flush, verify, swap, verify. Never leaves half-written content.
Status atomicWrite(const std::string& absPath, const std::string& data);
// The same with the hash of data already known (a plan's): T is checked
// against data byte for byte, and P, once swapped in, is hashed from the disk
// against dataHash; data itself is never hashed here.
Status atomicWrite(const std::string& absPath, const std::string& data, const std::string& dataHash);
// The same sequence with T streamed from another file in chunks: a file of any
// size is never held whole in memory.
Status atomicCopy(const std::string& absPath, const std::string& from);
// The same sequence for a file that must not exist yet: a file found at the
// path, also one that appeared while T was written, is refused and kept.
Status atomicCreate(const std::string& absPath, const std::string& data);

// Where a write of absPath keeps its temporary file, and where the file it
// replaces waits until the swap is verified.
std::string tmpPathOf(const std::string& absPath);
std::string oldPathOf(const std::string& absPath);
// The refusals when one of them is already there.
Error tmpResidue(const std::string& tmp);
Error oldResidue(const std::string& old);

// True when the file on disk reads back as exactly the given hash.
bool diskHashIs(const std::string& path, const std::string& want);
// True when the file on disk holds exactly these bytes (compared, not hashed).
bool diskBytesAre(const std::string& path, const std::string& want);

// Once rels were written: an old copy that a write could not remove (something
// held it past the write's retries) is removed now; if it still cannot be, the
// failure names it and says why. Only old copies of rels are touched.
Status clearOldFiles(const std::string& dataRoot, const std::vector<std::string>& rels);

}  // namespace d2r

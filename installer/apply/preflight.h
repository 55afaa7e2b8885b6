// The checks before anything changes: snapshots of the files a step affects,
// and every refusal that must come while the target is still untouched (a
// link on the way, a file that cannot be replaced, the leftover of an
// interrupted run, a folder that takes no file, too little free space).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/plan/plan.h"
#include "installer/store/backup.h"

namespace d2r {

struct FileSnap {
    bool Existed = false;
    int64_t Size = 0;
    std::string SHA256;
    bool operator==(const FileSnap&) const = default;
};
using SnapshotMap = std::map<std::string, FileSnap>;

// The last-write time of each existing file of a snapshot, taken before it
// was hashed.
using SnapshotStamps = std::map<std::string, int64_t>;
// With stamps, each file's stamp is kept. With an earlier snapshot and its
// stamps, a file whose size and last-write time are both unchanged since
// keeps its earlier hash unread: the install's backup hashes every file once
// more and must match the snapshot answered before anything is written, so
// no change, not even one with its time put back, gets past that.
Result<SnapshotMap> Snapshot(const std::string& dataRoot, const std::vector<std::string>& rels,
                             SnapshotStamps* stamps = nullptr, const SnapshotMap* earlier = nullptr,
                             const SnapshotStamps* earlierStamps = nullptr);
bool SameSnapshot(const SnapshotMap& a, const SnapshotMap& b);

inline constexpr const char* kChangedSinceCheck = "대상 파일이 검사 후 변경되었습니다. 다시 설치를 시도하세요";

// The snapshot of the affected files now, provided nothing changed since
// checked was taken (kChangedSinceCheck otherwise).
Result<SnapshotMap> ensureUnchangedSince(const SnapshotMap& checked, const std::string& dataRoot,
                                         const std::vector<std::string>& affected,
                                         const SnapshotStamps* checkedStamps = nullptr);

// Refuses when a folder on the way to any of rels under dataRoot is a
// junction or link.
Status ensureNoReparseUnder(const std::string& dataRoot, const std::vector<std::string>& rels);

// Refuses before any change when an existing file among rels could not be
// replaced or removed now: it is read-only, it is a link or has other names
// (a write would land elsewhere, or take the other name's content along),
// another program holds it open without sharing, or the user may not change it.
Status ensureReplaceable(const std::string& dataRoot, const std::vector<std::string>& rels);

// Refuses before any change when a temporary or old file of an earlier write
// stands beside one of rels: the trace of an interrupted run, which the write
// of that file would trip over halfway. Says what it is and what to do.
Status ensureNoLeftovers(const std::string& dataRoot, const std::vector<std::string>& rels);

// Refuses before any change when the data root (before it exists, its
// nearest existing folder) takes no new file, naming the folder; for lack of
// permission with ErrorKind::NoWritePermission.
Status ensureWritableRoot(const std::string& dataRoot);
// Every refusal that must come before the first write of plan, while
// nothing has changed yet: a folder the player may not write, a file the plan
// changes that cannot be replaced now (read-only, a link, held open by
// another program), or the leftover of an interrupted run beside one. Files
// the plan leaves alone may be held by anybody.
Status ensurePlanWritable(const std::string& dataRoot, const Plan& plan);

// Whether the file at abs already is what a backup's entry records: the same
// bytes, or absent as recorded.
bool entryInPlace(const std::string& abs, const ManifestEntry& e);

// The paths a restore of a backup touches: its entries, then the pause
// layouts it puts back itself (extra). changing holds those it really writes
// or deletes: the entries whose file is not in place yet, then extra's.
struct RestorePaths {
    std::vector<std::string> touched;
    std::vector<std::string> changing;
};
// Every check that can refuse a restore, before anything changes: no path may
// lead through a junction or link, no existing file may be held open by
// another program, and no file to change may have the leftover of an
// interrupted run beside it (either would stop the restore halfway).
Result<RestorePaths> restorePreflight(const std::string& dataRoot, const BackupManifest& m, const Plan& extra);

// Free space on the installer folder's volume and on the target's volume.
Status checkDiskSpace(const std::string& installerDir, const std::string& dataRoot, const Plan& plan);

// Test seam: where checkDiskSpace learns the free bytes of a volume. An empty
// function puts freeBytes back.
using FreeBytesSource = std::function<Result<uint64_t>(const std::string& path)>;
void setFreeBytesSource(FreeBytesSource source);

}  // namespace d2r

/*
 * Decides whether a plan or a restore may start, before a target file is changed. Snapshots record
 * what the affected files hold, and comparing a later one shows whether anything moved since the
 * player's check. ensurePlanWritable and restorePreflight chain the path checks, which refuse
 * links, read-only or open files and leftovers of a stopped run; the first refusal ends the chain.
 * Free space is judged separately, through a replaceable source that is the only state shared
 * here.
 */
#include "installer/apply/preflight.h"

#include "base/paths.h"
#include "base/text.h"
#include "installer/apply/apply.h"
#include "installer/files/atomic_write.h"
#include "installer/files/file_holders.h"
#include "installer/files/safe_join.h"
#include "platform/case_fold.h"
#include "platform/fs.h"
#include "platform/fs_probe.h"
#include "platform/fs_replace.h"
#include "platform/guards.h"
#include "platform/hash.h"
#include "platform/identity.h"

namespace d2r {

namespace {

// 16 MiB on top of the computed need, so even a plan of a few small files asks for that much.
constexpr uint64_t kSpaceMargin = 16ull * 1024 * 1024;

constexpr const char* kLeftoverHint = "중단된 이전 설치나 복구가 남긴 파일입니다. 파일을 확인하고 지운 뒤 다시 시도하세요";
// An old copy without its file: the run stopped between its two renames, and
// this copy is all that is left of the file's content.
constexpr const char* kOldIsTheFileHint =
    "중단된 이전 설치나 복구가 남긴 파일이며, 원래 파일이 없으므로 이 파일이 원래 내용입니다. 이름 끝의 "
    ".data_installer_old를 지워 원래 이름으로 되돌린 뒤 다시 시도하세요";

// Returned by reference so that setFreeBytesSource can replace the one instance. It is built on
// first use and has no lock around later changes, so set it before checks run on other threads.
FreeBytesSource& freeBytesSource() {
    static FreeBytesSource source;
    return source;
}

// An empty source means the platform's own query.
Result<uint64_t> volumeFreeBytes(const std::string& path) {
    const auto& source = freeBytesSource();
    return source ? source(path) : freeBytes(path);
}

}  // namespace

// Maps each path to its existence, size and hash. A file is hashed unless both earlier and
// earlierStamps are given and vouch for it; one without the other has no effect.
Result<SnapshotMap> Snapshot(const std::string& dataRoot, const std::vector<std::string>& rels,
                             SnapshotStamps* stamps, const SnapshotMap* earlier, const SnapshotStamps* earlierStamps) {
    SnapshotMap snap;
    for (const auto& rel : rels) {
        if (snap.count(rel)) continue;
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk()) return abs.error();
        auto st = fs::stat(abs.value());
        if (!st.isOk()) {
            if (!st.error().notFound()) return st.error();
            // Absence is recorded rather than skipped, so a file that appears later makes the
            // snapshots differ.
            snap[rel] = FileSnap{};
            continue;
        }
        if (st.value().isDir) return makeError("파일 위치에 폴더가 있습니다: " + rel);
        // The stamp is read before the content is hashed: if a write lands in between, the
        // recorded time is already out of date and the next comparison hashes again.
        if (stamps) (*stamps)[rel] = st.value().lastWrite;
        if (earlier && earlierStamps) {
            auto was = earlier->find(rel);
            auto stamp = earlierStamps->find(rel);
            // The old hash is reused only when size and write time both match. A file of 500 bytes
            // with the same time is taken over; 501 bytes or a new time is hashed. A link is
            // always hashed, as its own size and time need not be those of the content behind it.
            if (was != earlier->end() && stamp != earlierStamps->end() && was->second.Existed &&
                was->second.Size == st.value().size && stamp->second == st.value().lastWrite && !st.value().isReparse) {
                snap[rel] = was->second;
                continue;
            }
        }
        auto h = hashFile(abs.value());
        if (!h.isOk()) return h.error();
        snap[rel] = FileSnap{true, h.value().size, h.value().sha256};
    }
    return snap;
}

// With equal sizes, finding each key of a in b is enough: {x, y} against {x, z} fails at y, so b
// needs no loop of its own.
bool SameSnapshot(const SnapshotMap& a, const SnapshotMap& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [rel, snap] : a) {
        auto it = b.find(rel);
        if (it == b.end() || !(it->second == snap)) return false;
    }
    return true;
}

// The checked snapshot must cover exactly the affected paths, since a differing count already
// reads as a change. The fresh snapshot is returned on success. Without checkedStamps each
// existing file is hashed again.
Result<SnapshotMap> ensureUnchangedSince(const SnapshotMap& checked, const std::string& dataRoot,
                                         const std::vector<std::string>& affected,
                                         const SnapshotStamps* checkedStamps) {
    const Error changed = makeError(kChangedSinceCheck);
    // Links come first, so nothing is hashed through a folder that was swapped for one. Such a
    // swap is reported as a change since the check, while a failure to read keeps its own error.
    if (ensureNoReparseExisting(dataRoot).failed() || ensureNoReparseUnder(dataRoot, affected).failed()) return changed;
    auto now = Snapshot(dataRoot, affected, nullptr, checkedStamps ? &checked : nullptr, checkedStamps);
    if (!now.isOk()) return now.error();
    if (!SameSnapshot(checked, now.value())) return changed;
    return now;
}

namespace {

// A file of the target is itself, here: not a link to a file elsewhere and
// not one of several names of one content. Wine shows a Unix link to a file
// as a plain file, but the handle's final path still tells where it leads.
// rootFinalPath is empty when the volume gives no final paths.
Status ensurePlainFile(const std::string& rootFinalPath, const std::string& rel, const std::string& abs) {
    auto info = fileLinkInfo(abs);
    if (!info.isOk()) return info.error();
    bool inTarget = false;
    // The handle's final path must equal the root's final path plus rel, letter case aside. Using
    // the root's final path on both sides keeps a root reached under another spelling from being
    // refused.
    if (!rootFinalPath.empty() && !info.value().finalPath.empty()) {
        auto expected = safeJoin(rootFinalPath, rel);
        inTarget = expected.isOk() && equalFoldUnicode(info.value().finalPath, expected.value());
    } else {
        // Some RAM disks and virtual-machine shares give no final path: the
        // folder the file's handle names must then be its folder here.
        auto lies = fileLiesIn(abs, paths::dirName(abs));
        if (!lies.isOk())
            return Error{"파일의 실제 위치를 확인할 수 없어 바꿀 수 없습니다: " + printable(abs) + " (" +
                             lies.error().text + ")",
                         lies.error().sysCode};
        inTarget = lies.value();
    }
    if (info.value().reparse || !inTarget)
        return makeError("junction/symlink/reparse 경로는 사용할 수 없습니다: " + printable(abs));
    // A count of 1 is the file's own name. Replacing a file that has a second name would split
    // them, leaving the other name with the old content.
    if (info.value().links > 1)
        return makeError("다른 이름(하드 링크)이 함께 연결된 파일이라 바꿀 수 없습니다: " + printable(abs));
    return Status();
}

}  // namespace

// Looks at the folders above each file, not at the file itself; ensurePlainFile judges that one.
Status ensureNoReparseUnder(const std::string& dataRoot, const std::vector<std::string>& rels) {
    for (const auto& rel : rels) {
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk()) return abs.error();
        if (auto st = ensureNoReparseExisting(paths::dirName(abs.value())); st.failed()) return st;
    }
    return Status();
}

// Absent files pass, as there is nothing to replace. For the others the checks run from the
// attribute, through the links, to opening the file, so the message names the most specific cause.
Status ensureReplaceable(const std::string& dataRoot, const std::vector<std::string>& rels) {
    std::string rootFinalPath;  // where the data root really is, asked once ("" when the volume will not say)
    bool rootAsked = false;
    for (const auto& rel : rels) {
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk()) return abs.error();
        auto st = fs::stat(abs.value());
        if (!st.isOk()) {
            if (st.error().notFound()) continue;
            return st.error();
        }
        if (st.value().isDir) continue;  // the snapshot and the backup name that case
        // Checked on the attribute: running as an administrator (or as root
        // under Wine) opens a read-only file for writing all the same, and
        // only its removal fails, after the swap.
        if (st.value().readOnly)
            return makeError("읽기 전용 파일이라 바꿀 수 없습니다: " + printable(abs.value()) +
                             ". 파일 속성에서 읽기 전용을 해제한 뒤 다시 시도하세요");
        // Asked only once an existing file turns up: before a first install the root may not
        // exist, and asking for its path would then fail.
        if (!rootAsked) {
            auto root = fileLinkInfo(dataRoot);
            if (!root.isOk()) return root.error();
            rootFinalPath = root.value().finalPath;
            rootAsked = true;
        }
        if (auto plain = ensurePlainFile(rootFinalPath, rel, abs.value()); plain.failed()) return plain;
        // A permission refusal gets advice about administrator rights; other failures are reported
        // as a file in use, with what withHolders adds about it.
        if (auto open = fs::canReplace(abs.value()); open.failed()) {
            if (open.error().accessDenied())
                return Error{"이 파일을 바꿀 권한이 없습니다: " + printable(abs.value()) +
                                 ". 게임이 Program Files 아래에 있다면 설치기를 관리자 권한으로 실행하세요",
                             open.error().sysCode};
            return withHolders(Error{"다른 프로그램이 사용 중이라 바꿀 수 없는 파일이 있습니다: " + printable(rel) +
                                         " (" + open.text() + ")",
                                     open.error().sysCode},
                               abs.value());
        }
    }
    return Status();
}

// Stops at a temporary or old copy instead of removing it, because an old copy may be the last one
// of the file's content.
Status ensureNoLeftovers(const std::string& dataRoot, const std::vector<std::string>& rels) {
    for (const auto& rel : rels) {
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk()) return abs.error();
        const std::string tmp = tmpPathOf(abs.value());
        const std::string old = oldPathOf(abs.value());
        if (fs::exists(tmp)) {
            Error e = tmpResidue(tmp);
            e.text += std::string("\r\n") + kLeftoverHint;
            return e;
        }
        if (fs::exists(old)) {
            Error e = oldResidue(old);
            // With both the file and its old copy present, the copy is a plain leftover; with the
            // file missing, the hint tells the player to rename the copy back, not to delete it.
            e.text += std::string("\r\n") + (fs::exists(abs.value()) ? kLeftoverHint : kOldIsTheFileHint);
            return e;
        }
    }
    return Status();
}

Status ensureWritableRoot(const std::string& dataRoot) {
    std::string dir = dataRoot;
    // Climbs to the nearest existing folder, since the root may still have to be made. If only
    // C:\Mods exists of C:\Mods\A\data, C:\Mods is probed.
    for (;;) {
        auto st = fs::stat(dir);
        if (st.isOk() && st.value().isDir) break;
        std::string parent = paths::dirName(dir);
        // dirName gives the top of a path back unchanged, which ends the climb.
        if (parent == dir) return makeError("대상 폴더의 상위 폴더를 찾을 수 없습니다: " + printable(dataRoot));
        dir = parent;
    }
    auto probe = fs::probeWritable(dir);
    if (probe.ok()) return Status();
    // The one refusal that a start as administrator mends: its kind says so.
    if (probe.error().accessDenied())
        return Error{"대상 폴더에 쓸 권한이 없습니다: " + printable(dir) +
                         ". 게임이 Program Files 아래에 있다면 설치기를 관리자 권한으로 실행하세요",
                     probe.error().sysCode, ErrorKind::NoWritePermission};
    return Error{"대상 폴더에 파일을 만들 수 없습니다: " + printable(dir) + " (" + probe.text() + ")",
                 probe.error().sysCode};
}

// The root goes first, so a missing write permission surfaces with its own error kind before a
// single file is blamed.
Status ensurePlanWritable(const std::string& dataRoot, const Plan& plan) {
    const std::vector<std::string> changing = changedPaths(plan);
    if (auto st = ensureWritableRoot(dataRoot); st.failed()) return st;
    if (auto st = ensureReplaceable(dataRoot, changing); st.failed()) return st;
    return ensureNoLeftovers(dataRoot, changing);
}

// A file that cannot be read counts as not in place, so the restore treats it as one to change.
bool entryInPlace(const std::string& abs, const ManifestEntry& e) {
    if (e.Existed) {
        auto h = hashFile(abs);
        return h.isOk() && h.value().sha256 == e.SHA256 && h.value().size == e.Size;
    }
    auto st = fs::stat(abs);
    return !st.isOk() && st.error().notFound();
}

// touched holds every manifest entry plus the extra plan's paths; changing holds only the entries
// that differ from the backup, plus the same extras. With 5 entries, 3 of them in place, and 1
// extra path, touched has 6 and changing has 3. A path named by both sources appears twice.
Result<RestorePaths> restorePreflight(const std::string& dataRoot, const BackupManifest& m, const Plan& extra) {
    const std::vector<std::string> extraPaths = changedPaths(extra);
    RestorePaths found;
    for (const auto& e : m.Entries) found.touched.push_back(e.Path);
    found.touched.insert(found.touched.end(), extraPaths.begin(), extraPaths.end());
    // Runs before the steps that open and hash files, so those do not read through a linked
    // folder.
    if (auto st = ensureNoReparseUnder(dataRoot, found.touched); st.failed()) return st.error();
    if (auto st = ensureReplaceable(dataRoot, found.touched); st.failed()) return st.error();
    for (const auto& e : m.Entries) {
        auto abs = safeJoin(dataRoot, e.Path);
        if (!abs.isOk()) return abs.error();
        if (!entryInPlace(abs.value(), e)) found.changing.push_back(e.Path);
    }
    found.changing.insert(found.changing.end(), extraPaths.begin(), extraPaths.end());
    // Only changing paths are searched: a leftover beside a file that already matches the backup
    // does not block the restore.
    if (auto st = ensureNoLeftovers(dataRoot, found.changing); st.failed()) return st.error();
    return found;
}

// Existing files of 2 MiB and writes of 3 MiB give 3 * 5 + 16 = 31 MiB. Both volumes must have the
// whole amount, whether or not they are the same one.
Status checkDiskSpace(const std::string& installerDir, const std::string& dataRoot, const Plan& plan) {
    uint64_t existing = 0;
    for (const auto& rel : plan.Affected) {
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk()) continue;
        auto st = fs::stat(abs.value());
        // Absent files add nothing to the sum.
        if (st.isOk()) existing += static_cast<uint64_t>(st.value().size);
    }
    uint64_t written = 0;
    for (const auto& w : plan.Writes) written += w.Data.size();
    // Room for the backup copies, the temporary files and the old files at once.
    const uint64_t need = 3 * (existing + written) + kSpaceMargin;

    auto backupFree = volumeFreeBytes(installerDir);
    if (!backupFree.isOk()) return backupFree.error();
    auto targetFree = volumeFreeBytes(dataRoot);
    if (!targetFree.isOk()) return targetFree.error();
    if (backupFree.value() < need) return makeError("백업 볼륨의 여유공간이 부족합니다");
    if (targetFree.value() < need) return makeError("대상 볼륨의 여유공간이 부족합니다");
    return Status();
}

// Passing an empty source brings the platform's query back.
void setFreeBytesSource(FreeBytesSource source) { freeBytesSource() = std::move(source); }

}  // namespace d2r

#include "installer/execute.h"

#include <chrono>
#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "installer/safe_join.h"
#include "platform/case_fold.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/hash.h"
#include "platform/identity.h"

namespace d2r {

namespace {

constexpr const char* kTmpSuffix = ".data_installer_tmp";
constexpr const char* kOldSuffix = ".data_installer_old";
constexpr uint64_t kSpaceMargin = 16ull * 1024 * 1024;

constexpr const char* kLeftoverHint = "중단된 이전 설치나 복구가 남긴 파일입니다. 파일을 확인하고 지운 뒤 다시 시도하세요";
// An old copy without its file: the run stopped between its two renames, and
// this copy is all that is left of the file's content.
constexpr const char* kOldIsTheFileHint =
    "중단된 이전 설치나 복구가 남긴 파일이며, 원래 파일이 없으므로 이 파일이 원래 내용입니다. 이름 끝의 "
    ".data_installer_old를 지워 원래 이름으로 되돌린 뒤 다시 시도하세요";

Error tmpResidue(const std::string& tmp) { return makeError("잔여 tmp 파일이 있습니다: " + printable(tmp)); }
Error oldResidue(const std::string& old) { return makeError("잔여 old 파일이 있습니다: " + printable(old)); }

FreeBytesSource& freeBytesSource() {
    static FreeBytesSource source;
    return source;
}

Result<uint64_t> volumeFreeBytes(const std::string& path) {
    const auto& source = freeBytesSource();
    return source ? source(path) : freeBytes(path);
}

// The temporary file this write created: removed on every way out that did not
// move it into place, so a failed write leaves no residue of its own that
// would block the roll-back's write of the same file.
struct OwnTmpFile {
    std::string path;
    OwnTmpFile() = default;
    OwnTmpFile(const OwnTmpFile&) = delete;
    OwnTmpFile& operator=(const OwnTmpFile&) = delete;
    ~OwnTmpFile() {
        if (path.empty()) return;
        try {
            (void)fs::removeFile(path);
        } catch (...) {
            // Already unwinding from a fault; the T stays as residue.
        }
    }
};

// Virus scanners and indexers open a file that was just renamed for a
// moment; a removal that fails is tried again for about a second.
Status removeWithRetry(const std::string& path) {
    constexpr int kTries = 10;
    Status st;
    for (int i = 0; i < kTries; ++i) {
        st = fs::removeFile(path);
        if (!st || st.error().notFound()) return Status::ok();
        if (i + 1 < kTries) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return st;
}

// True when the file on disk reads back as exactly the given hash.
bool diskHashIs(const std::string& path, const std::string& want) {
    auto h = hashFile(path);
    return h.isOk() && h.value().sha256 == want;
}

}  // namespace

Result<SnapshotMap> Snapshot(const std::string& dataRoot, const std::vector<std::string>& rels) {
    SnapshotMap snap;
    for (const auto& rel : rels) {
        if (snap.count(rel)) continue;
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk()) return abs.error();
        auto st = fs::stat(abs.value());
        if (!st.isOk()) {
            if (!st.error().notFound()) return st.error();
            snap[rel] = FileSnap{};
            continue;
        }
        if (st.value().isDir) return makeError("파일 위치에 폴더가 있습니다: " + rel);
        auto h = hashFile(abs.value());
        if (!h.isOk()) return h.error();
        snap[rel] = FileSnap{true, h.value().size, h.value().sha256};
    }
    return snap;
}

bool SameSnapshot(const SnapshotMap& a, const SnapshotMap& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [rel, snap] : a) {
        auto it = b.find(rel);
        if (it == b.end() || !(it->second == snap)) return false;
    }
    return true;
}

namespace {

// P moved aside to O: put back on every way out that did not commit, so that a
// fault between the two renames never leaves the target without its file.
struct MovedAside {
    const std::string& path;
    const std::string& old;
    bool active = false;
    ~MovedAside() {
        if (!active) return;
        try {
            (void)fs::rename(old, path, false);
        } catch (...) {
            // Already unwinding from a fault; O stays as residue and names the file.
        }
    }
};

// What filling T gives: the hash of the content meant for it, and the hash of
// what T holds, read back from it once flushed (empty when it could not be).
struct FilledTmp {
    std::string want;
    std::string onDisk;
};

std::string diskHash(ReadBackHash& disk) {
    auto h = disk.result();
    return h.isOk() ? h.value().sha256 : std::string();
}

// The one write sequence behind every target file: T filled by fill (which
// creates it exclusively), checked, swapped in, checked again.
Status atomicWriteWith(const std::string& absPath, const std::function<Result<FilledTmp>(const std::string&)>& fill) {
    const std::string tmp = absPath + kTmpSuffix;
    const std::string old = absPath + kOldSuffix;

    // Checked at every write, not only before the install: a folder swapped
    // for a link since then must not carry this write out of the target.
    if (auto st = ensureNoReparseExisting(paths::dirName(absPath))) return st;
    if (auto st = fs::createDirs(paths::dirName(absPath))) return st;
    // Residue is the trace of another writer or of an interrupted run: never
    // touch it, stop before anything changes.
    if (fs::exists(tmp)) return tmpResidue(tmp);
    if (fs::exists(old)) return oldResidue(old);

    // Created exclusively, so a writer racing us for the same file loses here.
    OwnTmpFile own;
    own.path = tmp;  // also when a fault interrupts the write itself
    auto filled = fill(tmp);
    if (!filled.isOk()) {
        // A T that was there first belongs to somebody else and stays.
        if (filled.error().alreadyExists() || !fs::exists(tmp)) own.path.clear();
        return filled.error();
    }
    const std::string& want = filled.value().want;
    if (filled.value().onDisk != want) return makeError("tmp hash verify failed");

    bool existed = false;
    if (auto st = fs::stat(absPath); st.isOk()) {
        existed = true;
    } else if (!st.error().notFound()) {
        return st.error();
    }

    MovedAside aside{absPath, old};
    if (existed) {
        if (auto st = fs::rename(absPath, old, false)) return st;
    }
    aside.active = existed;
    if (auto st = fs::rename(tmp, absPath, true)) return st;
    aside.active = false;
    own.path.clear();  // T is P now
    if (!diskHashIs(absPath, want)) {
        (void)fs::removeFile(absPath);
        if (existed) (void)fs::rename(old, absPath, false);
        return makeError("final hash verify failed");
    }
    // The write is done and verified; an old copy that stays is reported by
    // clearOldFiles once every write is through.
    if (existed) (void)removeWithRetry(old);
    return Status::ok();
}

}  // namespace

// T is checked through the handle that wrote it, after the flush: the same
// bytes a second open would read, without the open.
Status atomicWrite(const std::string& absPath, const std::string& data) {
    return atomicWriteWith(absPath, [&](const std::string& tmp) -> Result<FilledTmp> {
        ReadBackHash disk;
        if (auto st = fs::writeFile(tmp, data, fs::CreateMode::CreateNew, true, disk.back())) return st.error();
        return FilledTmp{hashBytes(data), diskHash(disk)};
    });
}

Status atomicCopy(const std::string& absPath, const std::string& from) {
    return atomicWriteWith(absPath, [&](const std::string& tmp) -> Result<FilledTmp> {
        // Hashed as it streams: T is then checked against the bytes actually read.
        Sha256 h;
        ReadBackHash disk;
        if (auto st = fs::copyFile(from, tmp, fs::CreateMode::CreateNew, true,
                                   [&](std::string_view chunk) { h.update(chunk); }, disk.back()))
            return st.error();
        return FilledTmp{h.hexDigest(), diskHash(disk)};
    });
}

Status ApplyPlan(const std::string& dataRoot, const Plan& plan) {
    for (const auto& w : plan.Writes) {
        auto abs = safeJoin(dataRoot, w.Rel);
        if (!abs.isOk()) return abs.error();
        if (auto st = atomicWrite(abs.value(), w.Data)) return st;
    }
    for (const auto& d : plan.Deletes) {
        auto abs = safeJoin(dataRoot, d.Rel);
        if (!abs.isOk()) return abs.error();
        if (auto st = ensureNoReparseExisting(paths::dirName(abs.value()))) return st;
        if (auto st = fs::removeFile(abs.value()); st && !st.error().notFound()) return st;
    }
    return Status::ok();
}

Status VerifyPlan(const std::string& dataRoot, const Plan& plan) {
    for (const auto& w : plan.Writes) {
        auto abs = safeJoin(dataRoot, w.Rel);
        if (!abs.isOk()) return abs.error();
        if (!diskHashIs(abs.value(), hashBytes(w.Data))) return makeError("최종 검증 실패: " + w.Rel);
    }
    for (const auto& d : plan.Deletes) {
        auto abs = safeJoin(dataRoot, d.Rel);
        if (!abs.isOk()) return abs.error();
        auto st = fs::stat(abs.value());
        if (st.isOk() || !st.error().notFound()) return makeError("삭제 검증 실패: " + d.Rel);
    }
    return Status::ok();
}

std::vector<std::string> changedPaths(const Plan& plan) {
    std::vector<std::string> rels;
    for (const auto& w : plan.Writes) rels.push_back(w.Rel);
    for (const auto& d : plan.Deletes) rels.push_back(d.Rel);
    return rels;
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
    if (info.value().links > 1)
        return makeError("다른 이름(하드 링크)이 함께 연결된 파일이라 바꿀 수 없습니다: " + printable(abs));
    return Status::ok();
}

}  // namespace

Status ensureNoReparseUnder(const std::string& dataRoot, const std::vector<std::string>& rels) {
    for (const auto& rel : rels) {
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk()) return abs.error();
        if (auto st = ensureNoReparseExisting(paths::dirName(abs.value()))) return st;
    }
    return Status::ok();
}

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
        if (!rootAsked) {
            auto root = fileLinkInfo(dataRoot);
            if (!root.isOk()) return root.error();
            rootFinalPath = root.value().finalPath;
            rootAsked = true;
        }
        if (auto plain = ensurePlainFile(rootFinalPath, rel, abs.value())) return plain;
        if (auto open = fs::canReplace(abs.value())) {
            if (open.error().accessDenied())
                return Error{"이 파일을 바꿀 권한이 없습니다: " + printable(abs.value()) +
                                 ". 게임이 Program Files 아래에 있다면 설치기를 관리자 권한으로 실행하세요",
                             open.error().sysCode};
            return Error{"다른 프로그램이 사용 중이라 바꿀 수 없는 파일이 있습니다: " + printable(rel) + " (" +
                             open.text() + ")",
                         open.error().sysCode};
        }
    }
    return Status::ok();
}

Status ensureNoLeftovers(const std::string& dataRoot, const std::vector<std::string>& rels) {
    for (const auto& rel : rels) {
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk()) return abs.error();
        const std::string tmp = abs.value() + kTmpSuffix;
        const std::string old = abs.value() + kOldSuffix;
        if (fs::exists(tmp)) {
            Error e = tmpResidue(tmp);
            e.text += std::string("\r\n") + kLeftoverHint;
            return e;
        }
        if (fs::exists(old)) {
            Error e = oldResidue(old);
            e.text += std::string("\r\n") + (fs::exists(abs.value()) ? kLeftoverHint : kOldIsTheFileHint);
            return e;
        }
    }
    return Status::ok();
}

Status ensureWritableRoot(const std::string& dataRoot) {
    std::string dir = dataRoot;
    for (;;) {
        auto st = fs::stat(dir);
        if (st.isOk() && st.value().isDir) break;
        std::string parent = paths::dirName(dir);
        if (parent == dir) return makeError("대상 폴더의 상위 폴더를 찾을 수 없습니다: " + printable(dataRoot));
        dir = parent;
    }
    auto probe = fs::probeWritable(dir);
    if (!probe) return Status::ok();
    if (probe.error().accessDenied())
        return Error{"대상 폴더에 쓸 권한이 없습니다: " + printable(dir) +
                         ". 게임이 Program Files 아래에 있다면 설치기를 관리자 권한으로 실행하세요",
                     probe.error().sysCode};
    return Error{"대상 폴더에 파일을 만들 수 없습니다: " + printable(dir) + " (" + probe.text() + ")",
                 probe.error().sysCode};
}

bool isNoWritePermission(const Error& e) {
    return e.accessDenied() && e.text.rfind("대상 폴더에 쓸 권한이 없습니다: ", 0) == 0;
}

Status clearOldFiles(const std::string& dataRoot, const std::vector<std::string>& rels) {
    std::string stuck;
    unsigned long code = 0;
    for (const auto& rel : rels) {
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk()) continue;
        const std::string old = abs.value() + kOldSuffix;
        if (!fs::exists(old)) continue;
        if (auto st = removeWithRetry(old)) {
            stuck += (stuck.empty() ? "" : ", ") + printable(old) + " (" + st.text() + ")";
            code = st.error().sysCode;
        }
    }
    if (stuck.empty()) return Status::ok();
    return Error{"이전 파일을 지우지 못했습니다: " + stuck +
                     ". 이 파일을 직접 지우세요. 남아 있으면 이 파일의 다음 설치와 복구가 멈춥니다",
                 code};
}

Status checkDiskSpace(const std::string& installerDir, const std::string& dataRoot, const Plan& plan) {
    uint64_t existing = 0;
    for (const auto& rel : plan.Affected) {
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk()) continue;
        auto st = fs::stat(abs.value());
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
    return Status::ok();
}

void setFreeBytesSource(FreeBytesSource source) { freeBytesSource() = std::move(source); }

}  // namespace d2r

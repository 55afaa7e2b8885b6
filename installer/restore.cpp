#include "installer/backup.h"
#include "installer/execute.h"
#include "installer/paths.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/hash.h"

namespace d2r {

namespace {

std::vector<std::string> entryPaths(const BackupManifest& m) {
    std::vector<std::string> rels;
    for (const auto& e : m.Entries) rels.push_back(e.Path);
    return rels;
}

// Every check that can refuse a restore, before anything changes: no entry may
// lead through a junction or link, and no existing file may be held open by
// another program (it would stop the restore halfway).
Status preflight(const std::string& dataRoot, const BackupManifest& m) {
    for (const auto& e : m.Entries) {
        auto abs = safeJoin(dataRoot, e.Path);
        if (!abs.isOk()) return abs.error();
        if (auto st = ensureNoReparseExisting(paths::dirName(abs.value()))) return st;
    }
    return ensureReplaceable(dataRoot, entryPaths(m));
}

Status restoreEntry(const std::string& backupFolder, const std::string& dataRoot, const ManifestEntry& e) {
    auto abs = safeJoin(dataRoot, e.Path);
    if (!abs.isOk()) return abs.error();
    // Checked per entry too: a roll-back has no preflight, and a write must
    // never follow a link out of the target.
    if (auto st = ensureNoReparseExisting(paths::dirName(abs.value()))) return st;
    if (e.Existed) {
        auto copy = safeJoin(paths::join(backupFolder, "files"), e.Path);
        if (!copy.isOk()) return copy.error();
        auto data = fs::readFile(copy.value());
        if (!data.isOk()) return data.error();
        return atomicWrite(abs.value(), data.value());
    }
    if (auto st = fs::removeFile(abs.value()); st && !st.error().notFound()) return st;
    return Status::ok();
}

Status verifyEntry(const std::string& dataRoot, const ManifestEntry& e) {
    auto abs = safeJoin(dataRoot, e.Path);
    if (!abs.isOk()) return abs.error();
    if (e.Existed) {
        auto h = hashFile(abs.value());
        if (!h.isOk() || h.value().sha256 != e.SHA256 || h.value().size != e.Size)
            return makeError("복구 검증 실패: " + e.Path);
        return Status::ok();
    }
    auto st = fs::stat(abs.value());
    if (st.isOk() || !st.error().notFound()) return makeError("원래 없던 파일 제거 실패: " + e.Path);
    return Status::ok();
}

// Puts every entry back even when one of them fails, so that a single stuck
// file never leaves the others half way; the first failure is the answer.
Status restoreValidated(const std::string& exeDir, const std::string& backupFolder, const std::string& dataRoot,
                        const BackupManifest& m) {
    Status first;
    for (const auto& e : m.Entries) {
        auto st = restoreEntry(backupFolder, dataRoot, e);
        if (st && first.isOk()) first = st;
    }
    if (first) return first;
    for (const auto& e : m.Entries) {
        if (auto st = verifyEntry(dataRoot, e)) return st;
    }
    if (m.InstallerStateBefore) {
        // Saved under the current spelling of the root, where the next
        // install looks, whatever spelling the backup was made under.
        InstallerState state = *m.InstallerStateBefore;
        state.DataRoot = dataRoot;
        if (auto st = SaveState(exeDir, state)) return makeError("설치기 상태 복구 실패: " + st.text());
    }
    return Status::ok();
}

}  // namespace

Status RestoreBackup(const std::string& exeDir, const std::string& backupFolder, const std::string& dataRoot,
                     const std::string& targetMode) {
    auto m = validateManifest(backupFolder, dataRoot, targetMode);
    if (!m.isOk()) return m.error();
    if (auto st = preflight(dataRoot, m.value())) return st;
    return restoreValidated(exeDir, backupFolder, dataRoot, m.value());
}

Status rollbackToBackup(const std::string& exeDir, const std::string& backupFolder, const std::string& dataRoot,
                        const std::string& targetMode) {
    auto m = validateManifest(backupFolder, dataRoot, targetMode);
    if (!m.isOk()) return m.error();
    return restoreValidated(exeDir, backupFolder, dataRoot, m.value());
}

Status SafeRestoreWithBeforeBackup(const std::string& exeDir, const std::string& backupFolder,
                                   const std::string& dataRoot, const std::string& targetMode,
                                   const std::string& typedRoot, std::string* notice) {
    auto m = validateManifest(backupFolder, dataRoot, targetMode);
    if (!m.isOk()) return m.error();
    auto state = LoadState(exeDir, dataRoot, typedRoot);
    if (!state.isOk()) return state.error();
    // Refused here, a held file or a folder the player may not write costs
    // no "BeforeRestore" backup.
    if (auto st = ensureWritableRoot(dataRoot)) return st;
    if (auto st = preflight(dataRoot, m.value())) return st;

    auto before = CreateBackup(exeDir, dataRoot, targetMode, kBackupBeforeRestore, entryPaths(m.value()), state.value());
    if (before.status) return makeError("복구 전 백업 실패: " + before.status.text());

    auto restored = RestoreBackup(exeDir, backupFolder, dataRoot, targetMode);
    if (restored.isOk()) {
        if (auto st = clearOldFiles(dataRoot, entryPaths(m.value())); st && notice) *notice = st.text();
        return Status::ok();
    }
    (void)rollbackToBackup(exeDir, before.folder, dataRoot, targetMode);
    return makeError("복구 실패(복구 전 상태로 재롤백 시도): " + restored.text());
}

}  // namespace d2r

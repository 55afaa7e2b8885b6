#include <exception>
#include <optional>
#include <stdexcept>

#include "base/paths.h"
#include "installer/backup.h"
#include "installer/backup_layout.h"
#include "installer/execute.h"
#include "installer/failure_log.h"
#include "installer/restore_pause.h"
#include "installer/safe_join.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/hash.h"

namespace d2r {

namespace {

constexpr const char* kPhaseBeforeRestore = "restore backup";
constexpr const char* kPhaseRestore = "restore";
constexpr const char* kHalfRestored = "복구된";

// Every path the restore writes or deletes: the backup's entries, then the
// pause layouts it puts back itself.
std::vector<std::string> writtenPaths(const BackupManifest& m, const Plan& extra) {
    std::vector<std::string> rels;
    for (const auto& e : m.Entries) rels.push_back(e.Path);
    for (const auto& w : extra.Writes) rels.push_back(w.Rel);
    for (const auto& d : extra.Deletes) rels.push_back(d.Rel);
    return rels;
}

// The file at abs already is what the entry records: the same bytes, or
// absent as recorded.
bool inPlace(const std::string& abs, const ManifestEntry& e) {
    if (e.Existed) {
        auto h = hashFile(abs);
        return h.isOk() && h.value().sha256 == e.SHA256 && h.value().size == e.Size;
    }
    auto st = fs::stat(abs);
    return !st.isOk() && st.error().notFound();
}

// The paths the restore really writes or deletes: the entries whose file is
// not in place yet, then the pause layouts it puts back itself.
Result<std::vector<std::string>> pathsToChange(const std::string& dataRoot, const BackupManifest& m,
                                               const Plan& extra) {
    std::vector<std::string> rels;
    for (const auto& e : m.Entries) {
        auto abs = safeJoin(dataRoot, e.Path);
        if (!abs.isOk()) return abs.error();
        if (!inPlace(abs.value(), e)) rels.push_back(e.Path);
    }
    for (const auto& rel : changedPaths(extra)) rels.push_back(rel);
    return rels;
}

// Every check that can refuse a restore, before anything changes: no entry may
// lead through a junction or link, no existing file may be held open by
// another program, and no file to change may have the leftover of an
// interrupted run beside it (either would stop the restore halfway). Gives
// the paths to change.
Result<std::vector<std::string>> preflight(const std::string& dataRoot, const BackupManifest& m, const Plan& extra) {
    const std::vector<std::string> rels = writtenPaths(m, extra);
    if (auto st = ensureNoReparseUnder(dataRoot, rels)) return st.error();
    if (auto st = ensureReplaceable(dataRoot, rels)) return st.error();
    auto changing = pathsToChange(dataRoot, m, extra);
    if (!changing.isOk()) return changing.error();
    if (auto st = ensureNoLeftovers(dataRoot, changing.value())) return st.error();
    return changing;
}

Status restoreEntry(const std::string& backupFolder, const std::string& dataRoot, const ManifestEntry& e) {
    auto abs = safeJoin(dataRoot, e.Path);
    if (!abs.isOk()) return abs.error();
    // Checked per entry too: a roll-back has no preflight, and a write must
    // never follow a link out of the target.
    if (auto st = ensureNoReparseExisting(paths::dirName(abs.value()))) return st;
    // A file the failed run never reached is left alone: a leftover beside it
    // then cannot turn a clean roll-back into a failed one.
    if (inPlace(abs.value(), e)) return Status::ok();
    if (e.Existed) {
        auto copy = safeJoin(backupFilesDir(backupFolder), e.Path);
        if (!copy.isOk()) return copy.error();
        return atomicCopy(abs.value(), copy.value());
    }
    if (auto st = fs::removeFile(abs.value()); st && !st.error().notFound()) return st;
    return Status::ok();
}

Status verifyEntry(const std::string& dataRoot, const ManifestEntry& e) {
    auto abs = safeJoin(dataRoot, e.Path);
    if (!abs.isOk()) return abs.error();
    if (inPlace(abs.value(), e)) return Status::ok();
    return makeError((e.Existed ? "복구 검증 실패: " : "원래 없던 파일 제거 실패: ") + e.Path);
}

// Puts every entry back even when one of them fails, so that a single stuck
// file never leaves the others half way; the first failure is the answer.
Status restoreValidated(const std::string& installerDir, const std::string& backupFolder, const std::string& dataRoot,
                        const BackupManifest& m, const Plan& extra = {}) {
    Status first;
    for (const auto& e : m.Entries) {
        auto st = restoreEntry(backupFolder, dataRoot, e);
        if (st && first.isOk()) first = st;
    }
    if (auto st = ApplyPlan(dataRoot, extra); st && first.isOk()) first = st;
    if (first) return first;
    for (const auto& e : m.Entries) {
        if (auto st = verifyEntry(dataRoot, e)) return st;
    }
    if (auto st = VerifyPlan(dataRoot, extra)) return st;
    if (m.InstallerStateBefore) {
        // Saved under the current spelling of the root, where the next
        // install looks, whatever spelling the backup was made under.
        InstallerState state = *m.InstallerStateBefore;
        state.DataRoot = dataRoot;
        if (auto st = SaveState(installerDir, state)) return makeError("설치기 상태 복구 실패: " + st.text());
    }
    return Status::ok();
}

Status restoreWith(const std::string& installerDir, const std::string& backupFolder, const std::string& dataRoot,
                   const std::string& targetMode, const Plan& extra) {
    auto m = validateManifest(backupFolder, dataRoot, targetMode);
    if (!m.isOk()) return m.error();
    if (auto checked = preflight(dataRoot, m.value(), extra); !checked.isOk()) return checked.error();
    return restoreValidated(installerDir, backupFolder, dataRoot, m.value(), extra);
}

// The log is a courtesy: a fault while writing it must not hide the outcome.
// Gives the log's path, or "" when there is none.
std::string logFailure(const std::string& installerDir, const FailureRecord& record) {
    try {
        return writeFailureLog(installerDir, record);
    } catch (...) {
        return "";
    }
}

}  // namespace

Status RestoreBackup(const std::string& installerDir, const std::string& backupFolder, const std::string& dataRoot,
                     const std::string& targetMode) {
    return restoreWith(installerDir, backupFolder, dataRoot, targetMode, Plan{});
}

Status rollbackToBackup(const std::string& installerDir, const std::string& backupFolder, const std::string& dataRoot,
                        const std::string& targetMode) {
    auto m = validateManifest(backupFolder, dataRoot, targetMode);
    if (!m.isOk()) return m.error();
    return restoreValidated(installerDir, backupFolder, dataRoot, m.value());
}

std::string rollbackResultText(const std::string& installerDir, const std::string& backupFolder,
                               const std::string& dataRoot, const std::string& targetMode) {
    try {
        auto st = rollbackToBackup(installerDir, backupFolder, dataRoot, targetMode);
        return st.isOk() ? kRollbackOk : st.text();
    } catch (const std::exception& e) {
        return std::string("panic: ") + e.what();
    } catch (...) {
        return "panic: unknown exception";
    }
}

Status SafeRestoreWithBeforeBackup(const std::string& installerDir, const std::string& backupFolder,
                                   const std::string& dataRoot, const std::string& targetMode,
                                   const std::string& targetText, const std::string& typedRoot,
                                   std::string* notice) {
    auto m = validateManifest(backupFolder, dataRoot, targetMode);
    if (!m.isOk()) return m.error();
    // A damaged state file is no dead end: the chosen backup's state replaces
    // it, and the "BeforeRestore" backup records none.
    std::optional<InstallerState> state;
    if (auto loaded = LoadState(installerDir, dataRoot, typedRoot); loaded.isOk()) {
        state = std::move(loaded).value();
    } else if (!isDamagedState(loaded.error())) {
        return loaded.error();
    }
    auto extra = planPauseAgreement(installerDir, backupFolder, dataRoot, targetMode, m.value(), state);
    if (!extra.isOk()) return extra.error();
    const std::vector<std::string> rels = writtenPaths(m.value(), extra.value());
    // Refused here, a held file, a leftover or a folder the player may not
    // write costs no "BeforeRestore" backup.
    if (auto st = ensureWritableRoot(dataRoot)) return st;
    auto changing = preflight(dataRoot, m.value(), extra.value());
    if (!changing.isOk()) return changing.error();

    FailureRecord record;
    record.phase = kPhaseBeforeRestore;
    record.targetText = targetText.empty() ? dataRoot : targetText;
    record.resolvedDataRoot = dataRoot;
    auto before = CreateBackup(installerDir, dataRoot, targetMode, kBackupBeforeRestore, rels, state);
    record.backupFolder = before.folder;
    if (before.status) {
        Error err = makeError("복구 전 백업 실패: " + before.status.text());
        record.failure = err.text;
        logFailure(installerDir, record);
        return err;
    }

    // From here the target changes: any way out that is not a success goes
    // back to the "BeforeRestore" backup and leaves a failure log.
    record.phase = kPhaseRestore;
    record.rollbackAttempted = true;
    // A fault is rolled back and logged here, then travels on to the caller,
    // which reports it as a panic with its call stack; a roll-back that failed
    // too travels with it, told as after a returned failure.
    auto rollBackAfterFault = [&](const std::string& what) {
        record.failure = "panic: " + what;
        record.rollbackResult = rollbackResultText(installerDir, before.folder, dataRoot, targetMode);
        const std::string logPath = logFailure(installerDir, record);
        if (record.rollbackResult != kRollbackOk)
            throw std::runtime_error(
                withFailedRollback(makeError(what), record.rollbackResult, logPath, before.folder, kHalfRestored).text);
    };
    Status restored;
    try {
        restored = restoreWith(installerDir, backupFolder, dataRoot, targetMode, extra.value());
    } catch (const std::exception& e) {
        rollBackAfterFault(e.what());
        throw;
    } catch (...) {
        rollBackAfterFault("unknown exception");
        throw;
    }
    if (restored.isOk()) {
        // Only beside the files it changed: an old copy beside another file is
        // somebody else's leftover.
        if (auto st = clearOldFiles(dataRoot, changing.value()); st && notice) *notice = st.text();
        return Status::ok();
    }
    Error err = makeError("복구 실패(복구 전 상태로 재롤백 시도): " + restored.text());
    record.failure = err.text;
    record.rollbackResult = rollbackResultText(installerDir, before.folder, dataRoot, targetMode);
    const std::string logPath = logFailure(installerDir, record);
    if (record.rollbackResult != kRollbackOk)
        return withFailedRollback(err, record.rollbackResult, logPath, before.folder, kHalfRestored);
    return err;
}

}  // namespace d2r

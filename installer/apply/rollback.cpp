#include "installer/apply/rollback.h"

#include "base/paths.h"
#include "installer/apply/apply.h"
#include "installer/apply/preflight.h"
#include "installer/files/atomic_write.h"
#include "installer/files/safe_join.h"
#include "installer/store/backup_layout.h"
#include "installer/store/backup_validate.h"
#include "installer/store/state.h"
#include "platform/fs.h"
#include "platform/guards.h"

namespace d2r {

namespace {

Status restoreEntry(const std::string& backupFolder, const std::string& dataRoot, const ManifestEntry& e) {
    auto abs = safeJoin(dataRoot, e.Path);
    if (!abs.isOk()) return abs.error();
    // Checked per entry too: a roll-back has no preflight, and a write must
    // never follow a link out of the target.
    if (auto st = ensureNoReparseExisting(paths::dirName(abs.value())); st.failed()) return st;
    // A file the failed run never reached is left alone: a leftover beside it
    // then cannot turn a clean roll-back into a failed one.
    if (entryInPlace(abs.value(), e)) return Status();
    if (e.Existed) {
        auto copy = safeJoin(backupFilesDir(backupFolder), e.Path);
        if (!copy.isOk()) return copy.error();
        return atomicCopy(abs.value(), copy.value());
    }
    if (auto st = fs::removeFile(abs.value()); st.failed() && !st.error().notFound()) return st;
    return Status();
}

Status verifyEntry(const std::string& dataRoot, const ManifestEntry& e) {
    auto abs = safeJoin(dataRoot, e.Path);
    if (!abs.isOk()) return abs.error();
    if (entryInPlace(abs.value(), e)) return Status();
    return makeError((e.Existed ? "복구 검증 실패: " : "원래 없던 파일 제거 실패: ") + e.Path);
}

}  // namespace

Status restoreValidated(const std::string& installerDir, const std::string& backupFolder, const std::string& dataRoot,
                        const BackupManifest& m, const Plan& extra) {
    Status first;
    for (const auto& e : m.Entries) {
        auto st = restoreEntry(backupFolder, dataRoot, e);
        if (st.failed() && first.isOk()) first = st;
    }
    if (auto st = ApplyPlan(dataRoot, extra); st.failed() && first.isOk()) first = st;
    if (first.failed()) return first;
    for (const auto& e : m.Entries) {
        if (auto st = verifyEntry(dataRoot, e); st.failed()) return st;
    }
    if (auto st = VerifyPlan(dataRoot, extra); st.failed()) return st;
    if (m.InstallerStateBefore) {
        // Saved under the current spelling of the root, where the next
        // install looks, whatever spelling the backup was made under.
        InstallerState state = *m.InstallerStateBefore;
        state.DataRoot = dataRoot;
        if (auto st = SaveState(installerDir, state); st.failed()) return makeError("설치기 상태 복구 실패: " + st.text());
    }
    return Status();
}

Status rollbackToBackup(const std::string& installerDir, const std::string& backupFolder, const std::string& dataRoot,
                        TargetModeKind targetMode) {
    auto m = validateManifest(backupFolder, dataRoot, targetMode);
    if (!m.isOk()) return m.error();
    return restoreValidated(installerDir, backupFolder, dataRoot, m.value());
}

}  // namespace d2r

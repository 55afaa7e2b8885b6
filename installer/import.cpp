/*
 * Brings the state files and backups of another installer folder into this one, one record at a
 * time. ImportInstallerRecords settles the two folders, lists the candidates by folder name and
 * hands each to importState or importBackup, which return an ImportItem and do not stop the run
 * when one fails. Both prove a record good in the older folder before anything is written here,
 * and a destination that already exists is left as it is. performImport wraps the run for the
 * caller and turns the report into one message. Throughout, a Status tests true when it holds a
 * failure, so "if (auto st = ...)" is the error branch.
 */
#include "installer/import.h"

#include <algorithm>

#include "base/paths.h"
#include "base/text.h"
#include "installer/actions.h"
#include "installer/backup.h"
#include "installer/backup_layout.h"
#include "installer/backup_validate.h"
#include "installer/install.h"
#include "installer/jsonc.h"
#include "installer/state.h"
#include "platform/case_fold.h"
#include "platform/fs.h"
#include "platform/guards.h"

namespace d2r {

namespace {

// importState builds the older file's path from these two names, while the destination and the key
// check go through statePath; both must describe the same layout.
constexpr const char* kStateFolder = "installer_state";
constexpr const char* kStateFile = "state.json";

// The folder names below dir that are folders, in name order; none when dir
// does not exist.
Result<std::vector<std::string>> subfolders(const std::string& dir) {
    auto listed = fs::listDir(dir);
    if (!listed.isOk()) {
        // An older folder may hold only state files or only backups, so a missing folder counts as
        // empty. Any other listing failure ends the import.
        if (listed.error().notFound()) return std::vector<std::string>{};
        return listed.error();
    }
    std::vector<std::string> names;
    for (const auto& e : listed.value())
        if (e.isDir) names.push_back(e.name);
    // Sorting makes the order of work, and so of the report's lines, independent of the order the
    // listing gives.
    std::sort(names.begin(), names.end());
    return names;
}

// The data root a state file names, read as LoadState reads it, and checked
// by LoadState itself: only a state that this folder's install would load
// is worth bringing over. The file must also sit under its own key, where
// LoadState looks for it.
Result<std::string> loadableStateRoot(const std::string& olderDir, const std::string& key, const std::string& bytes) {
    // LoadState needs the data root to find its file, and here only the key is known. The bytes
    // are therefore decoded first, just to learn the root.
    auto parsed = parseJSONStrict(bytes);
    if (!parsed.isOk()) return damagedState(parsed.error().text);
    auto decoded = decodeState(parsed.value());
    if (!decoded.isOk()) return damagedState(decoded.error().text);
    const std::string root = decoded.value().DataRoot;
    // The root is turned back into a path by statePath, and the folder holding that file must be
    // named exactly as the key. Without this, LoadState below could read and approve a different
    // file from the one these bytes came from.
    if (root.empty() || paths::baseName(paths::dirName(statePath(olderDir, root))) != key)
        return makeError("설치기 상태 파일 대상/계열 불일치");
    auto loaded = LoadState(olderDir, root);
    if (!loaded.isOk()) return loaded.error();
    return root;
}

// Written as SaveState writes: beside, flushed, then renamed into place.
Status writeStateFile(const std::string& path, const std::string& bytes) {
    if (auto st = fs::createDirs(paths::dirName(path))) return st;
    const std::string tmp = path + ".tmp";
    if (auto st = fs::writeFile(tmp, bytes, fs::CreateMode::Overwrite, true)) return st;
    return fs::rename(tmp, path, false);
}

// The outcome starts as Invalid, so a return before the lock blames the older record; from the
// lock on, each return sets its own outcome.
ImportItem importState(const std::string& installerDir, const std::string& olderDir, const std::string& key) {
    ImportItem item{ImportItem::State, ImportItem::Invalid, key, "", ""};
    const std::string file = paths::join(paths::join(paths::join(olderDir, kStateFolder), key), kStateFile);
    auto bytes = fs::readFile(file);
    if (!bytes.isOk()) {
        item.why = bytes.error().text;
        return item;
    }
    auto root = loadableStateRoot(olderDir, key, bytes.value());
    if (!root.isOk()) {
        item.why = root.error().text;
        return item;
    }
    item.dataRoot = root.value();
    // State files are written only under their target's lock.
    auto lock = AcquireNamedMutex(targetMutexName(item.dataRoot));
    if (!lock.isOk()) {
        item.outcome = ImportItem::Failed;
        item.why = lock.error().text;
        return item;
    }
    // The existence test and the write both come after the lock is taken, so another holder of the
    // same lock cannot create the file between them.
    const std::string dest = statePath(installerDir, item.dataRoot);
    if (fs::exists(dest)) {
        item.outcome = ImportItem::AlreadyHere;
        item.why = "이 설치기에 이 대상의 상태 파일이 이미 있습니다";
        return item;
    }
    // The bytes go over exactly as read, not encoded again from the decoded state.
    if (auto st = writeStateFile(dest, bytes.value())) {
        item.outcome = ImportItem::Failed;
        item.why = st.text();
        return item;
    }
    item.outcome = ImportItem::Imported;
    return item;
}

// A backup is copied whole, not only what a restore reads from it: nothing
// anywhere in it may be a link, or the copy would bring in what it points at.
Status checkNoReparseBelow(const std::string& folder) {
    auto listed = fs::listDir(folder);
    if (!listed.isOk()) return listed.error();
    for (const auto& e : listed.value()) {
        const std::string path = paths::join(folder, e.name);
        // Tested before isDir, so a folder that is itself a link is refused and not walked into.
        if (e.isReparse) return reparseInBackup(path);
        if (e.isDir) {
            if (auto st = checkNoReparseBelow(path)) return st;
        }
    }
    return Status::ok();
}

// skipName applies to the top level only: the recursive call passes "", which matches no entry, so
// a deeper file of that name is still copied. The folder to must already exist.
Status copyTreeExcept(const std::string& from, const std::string& to, const std::string& skipName) {
    auto listed = fs::listDir(from);
    if (!listed.isOk()) return listed.error();
    for (const auto& e : listed.value()) {
        if (e.name == skipName) continue;
        const std::string src = paths::join(from, e.name), dst = paths::join(to, e.name);
        // Checked before the copy began; a link made since is refused all the same.
        if (e.isReparse) return reparseInBackup(src);
        if (e.isDir) {
            if (auto st = fs::createDirExclusive(dst)) return st;
            if (auto st = copyTreeExcept(src, dst, "")) return st;
        } else if (auto st = fs::copyFile(src, dst, fs::CreateMode::CreateNew, true, nullptr)) {
            return st;
        }
    }
    return Status::ok();
}

// A folder of our own to copy into, beside where the backup will stand; an
// earlier import cut short may have left one.
Result<std::string> freshFolder(const std::string& dest) {
    // For a dest ending in "B" the names tried are "B.importing", "B.importing2" and so on up to
    // "B.importing100". A leftover folder is passed over, neither reused nor removed, so old files
    // cannot mix with the new copy.
    for (int n = 1; n <= 100; ++n) {
        const std::string tmp = dest + ".importing" + (n == 1 ? std::string() : std::to_string(n));
        auto st = fs::createDirExclusive(tmp);
        if (st.isOk()) return tmp;
        // Only a name already taken moves on to the next number; any other failure would repeat,
        // so it is returned at once.
        if (fs::exists(tmp)) continue;
        return st.error();
    }
    return makeError("가져오기 임시 폴더를 만들 수 없습니다: " + printable(dest));
}

// Copied under a name that no listing accepts (it has no completion marker),
// verified as a backup's content, moved to its own name, and only then marked
// complete: a copy cut short anywhere is never listed or restored.
Status copyBackup(const std::string& from, const std::string& dest) {
    auto tmp = freshFolder(dest);
    if (!tmp.isOk()) return tmp.error();
    if (auto st = copyTreeExcept(from, tmp.value(), kBackupCompleteMarker)) return st;
    // The content check runs while the marker is still absent; the full validateManifest has to
    // wait until the marker is in place at the end.
    if (auto m = validateManifestContent(tmp.value(), "", ""); !m.isOk()) return m.error();
    if (auto st = fs::rename(tmp.value(), dest, false)) return st;
    if (auto st = fs::copyFile(completeMarkerPath(from), completeMarkerPath(dest), fs::CreateMode::CreateNew, true,
                               nullptr)) {
        return st;
    }
    if (auto m = validateManifest(dest, "", ""); !m.isOk()) return m.error();
    return Status::ok();
}

ImportItem importBackup(const std::string& installerDir, const std::string& olderDir, const std::string& name) {
    ImportItem item{ImportItem::Backup, ImportItem::Invalid, name, "", ""};
    const std::string from = paths::join(backupsDir(olderDir), name);
    // The manifest is validated first, and the walk for links runs only on a backup that passed.
    // The first failure becomes the reason shown.
    Status checked = validateManifest(from, "", "").status();
    if (checked.isOk()) checked = checkNoReparseBelow(from);
    if (checked) {
        item.why = checked.text();
        return item;
    }
    const std::string dest = paths::join(backupsDir(installerDir), name);
    if (fs::exists(dest)) {
        // An existing folder is never overwritten or completed. If it validates, the item is
        // skipped as already here; if not, for example after a copy that stopped between the
        // rename and the marker, it is reported as Failed and stays until someone deals with it.
        auto here = validateManifest(dest, "", "");
        item.outcome = here.isOk() ? ImportItem::AlreadyHere : ImportItem::Failed;
        item.why = here.isOk() ? "이 설치기에 같은 백업이 이미 있습니다"
                               : "이 설치기에 같은 이름의 검증되지 않은 폴더가 있습니다: " + here.error().text;
        return item;
    }
    if (auto st = fs::createDirs(backupsDir(installerDir)); !st.isOk()) {
        item.outcome = ImportItem::Failed;
        item.why = st.text();
        return item;
    }
    if (auto st = copyBackup(from, dest)) {
        item.outcome = ImportItem::Failed;
        item.why = st.text();
        return item;
    }
    item.outcome = ImportItem::Imported;
    return item;
}

std::string itemLine(const ImportItem& i) {
    std::string what = i.kind == ImportItem::State ? "상태 파일 " + printable(i.name) : "백업 " + printable(i.name);
    if (!i.dataRoot.empty()) what += " (대상 " + printable(i.dataRoot) + ")";
    switch (i.outcome) {
        case ImportItem::Imported: return "가져옴: " + what;
        case ImportItem::AlreadyHere: return "건너뜀: " + what + ": " + i.why;
        case ImportItem::Invalid: return "검증 실패로 건너뜀: " + what + ": " + i.why;
        // Failed leaves the switch for the return below, which also gives the function a result
        // after the switch.
        case ImportItem::Failed: break;
    }
    return "가져오지 못함: " + what + ": " + i.why;
}

}  // namespace

// Only Failed counts. Records skipped as Invalid or AlreadyHere leave the import a success, though
// their lines still appear in the report.
bool ImportReport::anyFailed() const {
    return std::any_of(items.begin(), items.end(), [](const ImportItem& i) { return i.outcome == ImportItem::Failed; });
}

Result<ImportReport> ImportInstallerRecords(const std::string& installerDir, const std::string& olderDir) {
    if (!fs::isDir(olderDir)) return makeError("가져올 이전 설치기 폴더가 존재하지 않습니다: " + printable(olderDir));
    auto older = fs::fullPath(olderDir);
    auto here = fs::fullPath(installerDir);
    if (!older.isOk()) return older.error();
    if (!here.isOk()) return here.error();
    // Full, cleaned paths are compared without regard to case, so another spelling of this same
    // folder is recognised too.
    if (equalFoldUnicode(paths::clean(older.value()), paths::clean(here.value())))
        return makeError("가져올 폴더가 이 설치기 폴더와 같습니다: " + printable(olderDir));
    auto keys = subfolders(paths::join(older.value(), kStateFolder));
    if (!keys.isOk()) return keys.error();
    auto backups = subfolders(backupsDir(older.value()));
    if (!backups.isOk()) return backups.error();
    if (keys.value().empty() && backups.value().empty())
        return makeError("선택한 폴더에 가져올 설치기 기록(installer_state, backups)이 없습니다: " +
                         printable(olderDir));

    ImportReport report;
    for (const auto& key : keys.value()) report.items.push_back(importState(installerDir, older.value(), key));
    for (const auto& name : backups.value()) report.items.push_back(importBackup(installerDir, older.value(), name));
    return report;
}

// The counts cover imported items only, while the lines below them cover every item. One imported
// state file and one backup already here give counts of 1 and 0, followed by two lines.
std::string importReportText(const std::string& olderDir, const ImportReport& report) {
    size_t states = 0, backups = 0;
    for (const auto& i : report.items) {
        if (i.outcome != ImportItem::Imported) continue;
        (i.kind == ImportItem::State ? states : backups)++;
    }
    std::string text = "가져온 폴더: " + printable(olderDir) + "\r\n상태 파일 " + std::to_string(states) + "개, 백업 " +
                       std::to_string(backups) + "개를 가져왔습니다.";
    for (const auto& i : report.items) text += "\r\n" + itemLine(i);
    return text;
}

workResult performImport(const std::string& installerDir, const std::string& olderText) {
    return guarded(kKindImport, [&] {
        workResult r;
        r.kind = kKindImport;
        const std::string olderDir(trimPathText(olderText));
        auto report = ImportInstallerRecords(installerDir, olderDir);
        if (!report.isOk()) {
            r.err = report.error();
            return r;
        }
        const std::string text = importReportText(olderDir, report.value());
        // A partial failure is returned as an error carrying the whole report, because the records
        // that did come over stay in place and the user needs to see which they were.
        if (report.value().anyFailed()) {
            r.err = makeError("이전 설치기의 기록을 일부 가져오지 못했습니다.\r\n" + text);
        } else {
            r.msg = "이전 설치기 기록 가져오기가 완료되었습니다.\r\n" + text;
        }
        return r;
    });
}

}  // namespace d2r

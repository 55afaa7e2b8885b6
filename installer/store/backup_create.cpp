#include "installer/store/backup_create.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/paths.h"
#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/json_members.h"
#include "installer/json/jsonc.h"
#include "installer/store/backup.h"
#include "installer/store/backup_layout.h"
#include "installer/store/backup_validate.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/hash.h"

namespace d2r {

namespace {

constexpr int kNameAttempts = 5;

// A fresh folder that nobody else has written to: a backup never shares its
// folder, even with one made in the same millisecond.
Result<std::string> makeBackupFolder(const std::string& allBackups, const std::string& kind) {
    Error last;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::string folder = paths::join(allBackups, backupFolderName(timestampName(), kind));
        auto st = fs::createDirExclusive(folder);
        if (st.ok()) return folder;
        last = st.error();
        if (!last.alreadyExists()) break;
    }
    return last;
}

std::vector<std::string> distinctSorted(std::vector<std::string> rels) {
    std::sort(rels.begin(), rels.end());
    rels.erase(std::unique(rels.begin(), rels.end()), rels.end());
    return rels;
}

// Copies one existing target file into the backup and proves the copy.
Result<ManifestEntry> copyIntoBackup(const std::string& filesDir, const std::string& rel, const std::string& abs) {
    auto h = hashFile(abs);
    if (!h.isOk()) return h.error();
    auto copy = safeJoin(filesDir, rel);
    if (!copy.isOk()) return copy.error();
    if (auto st = fs::createDirs(paths::dirName(copy.value())); st.failed()) return st.error();
    // Streamed, never whole in memory. Flushed: an install overwrites the target
    // with write-through right after, so the copy must be on the disk before it
    // can be the way back. Read back through the handle that wrote it.
    ReadBackHash disk;
    if (auto st = fs::copyFile(abs, copy.value(), fs::CreateMode::Overwrite, true, nullptr, disk.back()); st.failed())
        return st.error();
    // The hash was taken before the read, so a file that changed while it was
    // copied fails here instead of giving a backup of a mixed state.
    auto ch = disk.result();
    if (!ch.isOk() || ch.value().sha256 != h.value().sha256 || ch.value().size != h.value().size)
        return makeError("backup hash verify failed: " + rel);
    return ManifestEntry{rel, true, h.value().size, h.value().sha256};
}

}  // namespace

std::string encodeManifest(const BackupManifest& m) {
    JSONWriter w(2);
    w.beginObject();
    w.key("version");
    w.integer(m.Version);
    w.key("installerFamilyId");
    w.string(m.InstallerFamilyID);
    w.key("app");
    w.string(m.App);
    w.key("appVersion");
    w.string(m.AppVersion);
    w.key("modName");
    w.string(m.ModName);
    w.key("modVersion");
    w.string(m.ModVersion);
    w.key("kind");
    w.string(m.Kind);
    w.key("createdAt");
    w.string(m.CreatedAt);
    w.key("dataRoot");
    w.string(m.DataRoot);
    w.key("targetMode");
    w.string(m.TargetMode);
    w.key("neverDeleteAutomatically");
    w.boolean(m.NeverDeleteAutomatically);
    if (m.InstallerStateBefore) {
        w.key("installerStateBefore");
        writeState(w, *m.InstallerStateBefore);
    }
    w.key("entries");
    if (m.Entries.empty()) {
        w.null();
    } else {
        w.beginArray();
        for (const auto& e : m.Entries) {
            w.beginObject();
            w.key("path");
            w.string(e.Path);
            w.key("existed");
            w.boolean(e.Existed);
            writeOptional(w, "size", e.Size);
            writeOptional(w, "sha256", e.SHA256);
            w.endObject();
        }
        w.endArray();
    }
    w.endObject();
    return w.finish();
}

BackupResult CreateBackup(const std::string& installerDir, const std::string& dataRoot, TargetModeKind targetMode,
                          const std::string& kind, const std::vector<std::string>& rels,
                          const std::optional<InstallerState>& stateBefore) {
    BackupResult r;
    const std::string allBackups = backupsDir(installerDir);
    if (auto st = fs::createDirs(allBackups); st.failed()) {
        r.status = st;
        return r;
    }
    auto folder = makeBackupFolder(allBackups, kind);
    if (!folder.isOk()) {
        r.status = folder.error();
        return r;
    }
    r.folder = folder.value();

    // Only a marker; the backup is untrusted without BACKUP_COMPLETE.txt anyway.
    (void)fs::writeFile(incompleteMarkerPath(r.folder), kBackupIncompleteText, fs::CreateMode::Overwrite, false);

    BackupManifest& m = r.manifest;
    m.Version = kFormatVersion;
    m.InstallerFamilyID = kInstallerFamilyID;
    m.App = kAppName;
    m.AppVersion = kAppVersion;
    m.ModName = kModName;
    m.ModVersion = kModVersion;
    m.Kind = kind;
    m.CreatedAt = rfc3339Now();
    m.DataRoot = paths::clean(dataRoot);
    m.TargetMode = targetModeText(targetMode);
    m.NeverDeleteAutomatically = true;
    m.InstallerStateBefore = stateBefore;

    const std::string filesDir = backupFilesDir(r.folder);
    for (const auto& rel : distinctSorted(rels)) {
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk()) {
            r.status = abs.error();
            return r;
        }
        auto st = fs::stat(abs.value());
        if (!st.isOk()) {
            if (!st.error().notFound()) {
                r.status = st.error();
                return r;
            }
            m.Entries.push_back(ManifestEntry{rel, false, 0, ""});
            continue;
        }
        if (st.value().isDir) {
            r.status = makeError("backup 대상이 폴더입니다: " + rel);
            return r;
        }
        auto entry = copyIntoBackup(filesDir, rel, abs.value());
        if (!entry.isOk()) {
            r.status = entry.error();
            return r;
        }
        m.Entries.push_back(std::move(entry).value());
    }

    if (auto st = fs::writeFile(backupManifestPath(r.folder), encodeManifest(m), fs::CreateMode::Overwrite, true); st.failed()) {
        r.status = st;
        return r;
    }
    // Read back as every later reader will read it: a backup that could never
    // be listed or restored must not become the way back of an install.
    // The copies were hashed from the disk as they were written; the entries
    // read back must name exactly those hashes.
    if (auto checked = validateManifestContent(r.folder, dataRoot, targetMode, nullptr, &m.Entries); !checked.isOk()) {
        r.status = makeError("백업 검증 실패: " + checked.error().text);
        return r;
    }
    if (auto st = fs::writeFile(completeMarkerPath(r.folder), kBackupCompleteText, fs::CreateMode::Overwrite, true); st.failed()) {
        r.status = st;
        return r;
    }
    (void)fs::removeFile(incompleteMarkerPath(r.folder));
    return r;
}

}  // namespace d2r

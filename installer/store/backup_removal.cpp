/*
 * Deletes a backup folder in two passes. checkBackupRemoval walks the tree and returns a plan, and
 * removeCheckedBackup carries that plan out in its order. One refusal anywhere in the walk yields
 * an error and no plan, so a folder that is only partly acceptable loses nothing. The second pass
 * works from the recorded paths and read-only flags without looking again, so it should follow the
 * check closely.
 */
#include "installer/store/backup_removal.h"

#include <algorithm>
#include <set>

#include "base/paths.h"
#include "base/text.h"
#include "installer/store/backup_layout.h"
#include "platform/case_fold.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/identity.h"

namespace d2r {

namespace {

std::string below(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "\\" + name; }

// Compares the whole relative path, so only top-level files match: a copy at "files\manifest.json"
// counts as an ordinary copy.
bool isMarkerOrManifest(const std::string& rel) {
    const std::string n = lowerUnicode(rel);
    return n == "manifest.json" || n == lowerUnicode(kBackupCompleteMarker) || n == lowerUnicode(kBackupIncompleteMarker);
}

// Whether the file's own handle (a final link not followed) is at its place
// in the folder: a link that leads elsewhere is not.
Result<bool> fileIsHere(const std::string& folderFinal, const std::string& path, const std::string& rel) {
    auto info = fileLinkInfo(path);
    if (!info.isOk()) return info.error();
    if (!folderFinal.empty() && !info.value().finalPath.empty())
        return equalFoldUnicode(info.value().finalPath, paths::join(folderFinal, rel));
    // Some volumes give no final path: the folder the handle names must be
    // the file's folder here.
    return fileLiesIn(path, paths::dirName(path));
}

// Appends to out depth first. A folder is recorded after its contents, so "files\a" comes before
// "files" and each is empty when its turn comes.
Status walk(const std::string& folder, const std::string& folderFinal, const std::string& rel, const OwnFile& own,
            BackupRemoval& out) {
    const std::string here = rel.empty() ? folder : paths::join(folder, rel);
    auto listed = fs::listDir(here);
    if (!listed.isOk()) return listed.error();
    for (const auto& e : listed.value()) {
        const std::string r = below(rel, e.name);
        if (!paths::isPlainName(e.name))
            return makeError("이름이 경로의 한 단계가 아닌 항목이 있습니다: " + printable(r));
        const std::string path = paths::join(folder, r);
        if (e.isDir) {
            // A link to a folder is recorded but not entered, which keeps its destination's files
            // out of the plan.
            if (!e.isReparse) {
                if (auto st = walk(folder, folderFinal, r, own, out); st.failed()) return st;
            }
            out.folders.push_back(r);
            continue;
        }
        auto isHere = fileIsHere(folderFinal, path, r);
        if (!isHere.isOk()) return isHere.error();
        if (!isHere.value())
            return makeError("다른 곳의 파일로 이어지는 링크가 있습니다 (지우면 그 파일이 지워집니다): " + printable(r));
        auto st = fs::stat(path);
        if (!st.isOk()) return st.error();
        if (st.value().readOnly && !own(r))
            return makeError("설치기가 만들지 않은 읽기 전용 파일이 있습니다: " + printable(r));
        out.files.push_back({r, st.value().size, st.value().readOnly});
    }
    return Status();
}

}  // namespace

OwnFile ownBackupFiles(const std::vector<std::string>& copies) {
    std::set<std::string> named;
    for (std::string p : copies) {
        // The keys must have the form walk builds: "Data/A.txt" is stored as "files\data\a.txt".
        std::replace(p.begin(), p.end(), '/', '\\');
        named.insert(lowerUnicode(paths::join("files", p)));
    }
    return [named = std::move(named)](const std::string& rel) {
        return isMarkerOrManifest(rel) || named.count(lowerUnicode(rel)) > 0;
    };
}

Result<BackupRemoval> checkBackupRemoval(const std::string& folder, const OwnFile& own) {
    // walk tests only what lies below the folder, so the folder itself is tested here.
    if (hasReparse(folder)) return makeError("백업 폴더가 링크입니다: " + printable(folder));
    auto info = fileLinkInfo(folder);
    if (!info.isOk()) return info.error();
    BackupRemoval out;
    if (auto st = walk(folder, info.value().finalPath, "", own, out); st.failed()) return st.error();
    // The markers, then the manifest, after every copy.
    auto rank = [](const std::string& rel) {
        // The manifest also satisfies isMarkerOrManifest, so its own test has to come first.
        // "manifest.json", "BACKUP_COMPLETE.txt", "files\a.txt" rank 2, 1, 0 and end up reversed.
        const std::string n = lowerUnicode(rel);
        return n == "manifest.json" ? 2 : isMarkerOrManifest(rel) ? 1 : 0;
    };
    std::stable_sort(out.files.begin(), out.files.end(),
                     [&](const BackupRemoval::File& a, const BackupRemoval::File& b) { return rank(a.rel) < rank(b.rel); });
    return out;
}

RemovalOutcome removeCheckedBackup(const std::string& folder, const BackupRemoval& what) {
    RemovalOutcome out;
    // A separate loop before any deletion: if an attribute cannot be cleared, every file is still
    // there.
    for (const auto& f : what.files) {
        if (!f.readOnly) continue;
        if (auto st = fs::clearReadOnly(paths::join(folder, f.rel)); st.failed()) {
            out.status = st;
            return out;
        }
    }
    for (const auto& f : what.files) {
        if (auto st = fs::removeFile(paths::join(folder, f.rel)); st.failed()) {
            out.status = st;
            return out;
        }
        // Counted only after a successful removal, so the totals hold for a run that stops midway.
        out.freed += f.size;
        ++out.filesGone;
    }
    for (const auto& d : what.folders) {
        if (auto st = fs::removeDir(paths::join(folder, d)); st.failed()) {
            out.status = st;
            return out;
        }
    }
    out.status = fs::removeDir(folder);
    return out;
}

}  // namespace d2r

#include "installer/apply/mod_folders.h"

#include <algorithm>
#include <set>

#include "base/paths.h"
#include "base/text.h"
#include "installer/contract.h"
#include "installer/files/atomic_write.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/store/backup_layout.h"
#include "installer/store/created_folders.h"
#include "installer/store/backup_validate.h"
#include "platform/case_fold.h"
#include "platform/fs.h"
#include "platform/hash.h"

namespace d2r {

namespace {


// Every folder that holds a file of the mod, and each folder above it up to
// the data root, deepest first: a folder comes before its parent.
std::vector<std::string> modFolders() {
    std::set<std::string> rels;
    for (const auto& file : allManagedPaths()) {
        for (std::string dir = file; dir.find('/') != std::string::npos;) {
            dir.erase(dir.rfind('/'));
            rels.insert(dir);
        }
    }
    std::vector<std::string> out(rels.begin(), rels.end());
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
    });
    return out;
}

// Removes a folder while it is empty (the system refuses one that holds
// anything); a link in its place is left alone, never taken for the folder.
void removeIfEmptyFolder(const std::string& path) {
    auto st = fs::stat(path);
    if (st.isOk() && st.value().isDir && !st.value().isReparse) (void)fs::removeDir(path);
}

bool gone(const std::string& path) {
    auto st = fs::stat(path);
    return !st.isOk() && st.error().notFound();
}

// Why a modinfo.json is not the one a first install wrote, as a player would
// name it; "" when it holds exactly those bytes. Read within a bound: a link
// to a device must not make a removal read forever.
std::string modInfoDifference(const std::string& path) {
    auto head = fs::readHead(path, kModInfoMaxBytes);
    if (!head.isOk()) {
        if (head.error().sharingViolation()) return "다른 프로그램이 열고 있습니다";
        return "읽지 못했습니다: " + head.error().text;
    }
    if (head.value().kind == fs::FileKind::Folder) return "파일이 아니라 폴더입니다";
    if (head.value().kind != fs::FileKind::File) return "보통 파일이 아닙니다";
    if (head.value().truncated) return "1 MiB가 넘는 다른 파일입니다";
    const std::string ours = firstInstallModInfo();
    if (head.value().bytes == ours) return "";
    auto theirs = parseJSONC(head.value().bytes);
    const JSONValue mine = parseJSONC(ours).value();
    if (!theirs.isOk()) return "내용이 바뀌었습니다";
    if (sameJSONValue(theirs.value(), mine)) return "내용은 같고 형식만 바뀌었습니다";
    // Our two members as written, and more beside them.
    const JSONObject* t = theirs.value().asObject();
    bool keepsOurs = t != nullptr;
    for (const auto& [key, value] : *mine.asObject()) {
        if (!keepsOurs) break;
        auto it = t->find(key);
        keepsOurs = it != t->end() && sameJSONValue(it->second, value);
    }
    return keepsOurs ? "다른 항목이 더해졌습니다" : "내용이 바뀌었습니다";
}

}  // namespace

std::string firstInstallModInfo() {
    JSONObject info{{"name", kFirstInstallFolder}, {"savepath", std::string(kFirstInstallFolder) + "/"}};
    // Two strings always encode.
    return marshalJSON(JSONValue(std::move(info))).value();
}

std::string modInfoPathOf(const std::string& dataRoot) { return paths::join(paths::dirName(dataRoot), kModInfoName); }

bool hasFirstInstallShape(const std::string& dataRoot) {
    const std::string mpq = paths::dirName(dataRoot);
    return equalFoldUnicode(paths::baseName(dataRoot), "data") &&
           equalFoldUnicode(paths::baseName(mpq), kFirstInstallArchive) &&
           equalFoldUnicode(paths::baseName(paths::dirName(mpq)), kFirstInstallFolder);
}

Status writeModInfo(const std::string& dataRoot, const std::string& data) {
    return atomicCreate(modInfoPathOf(dataRoot), data);
}

Status verifyModInfo(const std::string& dataRoot, const std::string& data) {
    if (diskHashIs(modInfoPathOf(dataRoot), hashBytes(data))) return Status();
    return makeError("최종 검증 실패: " + printable(modInfoPathOf(dataRoot)));
}

std::optional<BackupManifest> firstBackupOf(const std::string& installerDir, const std::string& dataRoot) {
    auto names = fs::listSubfolders(backupsDir(installerDir));
    if (!names.isOk()) return std::nullopt;
    // The names begin with their time in fixed width: oldest first by bytes.
    std::vector<std::string> sorted = names.value();
    std::sort(sorted.begin(), sorted.end());
    for (const auto& name : sorted) {
        auto m = validateManifest(paths::join(backupsDir(installerDir), name), dataRoot, TargetModeKind::Mod);
        if (m.isOk()) return m.value();
    }
    return std::nullopt;
}

Status deleteGameCopies(Plan& plan, const SourceContext& src, const std::optional<BackupManifest>& firstBackup) {
    std::vector<std::string> copies = vanillaFiles();
    copies.insert(copies.end(), controllerVanillaFiles().begin(), controllerVanillaFiles().end());
    auto absentAtFirst = [&](const std::string& rel) {
        if (!firstBackup) return false;
        for (const auto& e : firstBackup->Entries)
            if (e.Path == rel) return !e.Existed;
        return false;
    };
    std::vector<WriteOp> writes;
    for (auto& w : plan.Writes) {
        if (std::find(copies.begin(), copies.end(), w.Rel) != copies.end() && absentAtFirst(w.Rel)) {
            auto vanilla = readUnder(src.VanillaDir, w.Rel);
            if (!vanilla.isOk()) return vanilla.error();
            auto game = parseJSONC(vanilla.value());
            auto planned = parseJSONC(w.Data);
            if (game.isOk() && planned.isOk() && sameJSONValue(game.value(), planned.value())) {
                plan.Deletes.push_back(DeleteOp{w.Rel});
                continue;
            }
        }
        writes.push_back(std::move(w));
    }
    plan.Writes = std::move(writes);
    return Status();
}

namespace {

// Where a recorded folder lies: below the data root, or one of the first
// install's folders above it. Empty when the record's text names none.
std::string recordedFolderPath(const std::string& dataRoot, const std::string& rel) {
    if (rel == kRecordedDataRoot) return dataRoot;
    if (rel == kRecordedArchiveFolder) return paths::dirName(dataRoot);
    if (rel == kRecordedModFolder) return paths::dirName(paths::dirName(dataRoot));
    auto abs = safeJoin(dataRoot, rel);
    return abs.isOk() ? abs.value() : std::string();
}

bool named(const std::vector<std::string>* ours, const std::string& rel) {
    return !ours || std::find(ours->begin(), ours->end(), rel) != ours->end();
}

}  // namespace

std::vector<std::string> foldersMadeBy(const std::string& dataRoot, const Plan& plan,
                                       const std::vector<std::string>& made) {
    std::set<std::string> out;
    auto absent = [&](const std::string& rel) {
        const std::string abs = recordedFolderPath(dataRoot, rel);
        return !abs.empty() && gone(abs);
    };
    for (const auto& rel : made)
        if (!absent(rel)) out.insert(rel);
    for (const auto& w : plan.Writes) {
        for (std::string dir = w.Rel; dir.find('/') != std::string::npos;) {
            dir.erase(dir.rfind('/'));
            if (absent(dir)) out.insert(dir);
        }
    }
    // A first install makes its data root and the folders above it: recorded
    // as such, so that a removal takes them and never a data folder of that
    // shape that the player made.
    if (hasFirstInstallShape(dataRoot) && !plan.Writes.empty()) {
        for (const char* rel : {kRecordedDataRoot, kRecordedArchiveFolder, kRecordedModFolder})
            if (absent(rel)) out.insert(rel);
    }
    return {out.begin(), out.end()};
}

std::vector<std::string> foldersAboveOwnedFiles(const std::vector<std::string>& made,
                                                const std::vector<std::string>& owned) {
    std::vector<std::string> out;
    for (const auto& rel : made) {
        const bool above = rel == kRecordedDataRoot || rel == kRecordedArchiveFolder || rel == kRecordedModFolder ||
                           std::any_of(owned.begin(), owned.end(),
                                       [&](const std::string& file) { return file.rfind(rel + "/", 0) == 0; });
        if (above) out.push_back(rel);
    }
    return out;
}

Status removeEmptyModFolders(const std::string& dataRoot, std::string* keptNotice,
                             const std::vector<std::string>* ours) {
    // A folder that still holds anything is refused by the system itself, so
    // no listing can race a file that arrives meanwhile.
    for (const auto& rel : modFolders()) {
        if (!named(ours, rel)) continue;
        auto abs = safeJoin(dataRoot, rel);
        if (abs.isOk()) removeIfEmptyFolder(abs.value());
    }
    // A data folder of that shape the player made, and what lies beside it,
    // is the player's: only the one a first install made follows.
    if (!hasFirstInstallShape(dataRoot) || !named(ours, kRecordedDataRoot)) return Status();
    removeIfEmptyFolder(dataRoot);
    // modinfo.json makes the folder a mod for the game: it stays while
    // anything of a mod is left, and when the player changed it.
    const std::string info = modInfoPathOf(dataRoot);
    auto keep = [&](const std::string& why) {
        if (keptNotice) *keptNotice = "modinfo.json은 남겨 두었습니다 (" + why + "): " + info;
    };
    if (!gone(dataRoot)) {
        if (fs::exists(info)) keep("data 폴더에 다른 파일이 남아 있어 게임이 이 모드를 계속 읽습니다");
        return Status();
    }
    if (auto st = fs::stat(info); st.isOk()) {
        if (const std::string why = modInfoDifference(info); !why.empty()) {
            keep(why);
        } else if (st.value().readOnly) {
            keep("읽기 전용입니다");
        } else if (auto removed = fs::removeFile(info); removed.failed() && !removed.error().notFound()) {
            if (!removed.error().sharingViolation()) return removed;
            keep("다른 프로그램이 열고 있습니다");
        }
    }
    const std::string mpq = paths::dirName(dataRoot);
    if (named(ours, kRecordedArchiveFolder)) removeIfEmptyFolder(mpq);
    if (named(ours, kRecordedModFolder)) removeIfEmptyFolder(paths::dirName(mpq));
    return Status();
}

std::string removableModInfo(const std::string& dataRoot, const std::vector<std::string>* ours) {
    if (!hasFirstInstallShape(dataRoot) || !named(ours, kRecordedDataRoot)) return "";
    const std::string info = modInfoPathOf(dataRoot);
    return fs::exists(info) && modInfoDifference(info).empty() ? info : "";
}

}  // namespace d2r

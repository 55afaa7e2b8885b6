#include "installer/apply/mod_folders.h"

#include <algorithm>
#include <set>

#include "base/paths.h"
#include "base/text.h"
#include "installer/contract.h"
#include "installer/files/atomic_write.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "platform/case_fold.h"
#include "platform/fs.h"
#include "platform/hash.h"

namespace d2r {

namespace {

constexpr const char* kModInfo = "modinfo.json";

// Every folder that holds a file of the mod, and each folder above it up to
// the data root, deepest first: a folder comes before its parent.
std::vector<std::string> modFolders() {
    std::set<std::string> rels;
    for (const auto& file : managedPaths()) {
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

}  // namespace

std::string firstInstallModInfo() {
    JSONObject info{{"name", kFirstInstallFolder}, {"savepath", std::string(kFirstInstallFolder) + "/"}};
    // Two strings always encode.
    return marshalJSON(JSONValue(std::move(info))).value();
}

std::string modInfoPathOf(const std::string& dataRoot) { return paths::join(paths::dirName(dataRoot), kModInfo); }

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
    if (diskHashIs(modInfoPathOf(dataRoot), hashBytes(data))) return Status::ok();
    return makeError("최종 검증 실패: " + printable(modInfoPathOf(dataRoot)));
}

Status deleteGameCopies(Plan& plan, const SourceContext& src) {
    const auto& copies = vanillaFiles();
    std::vector<WriteOp> writes;
    for (auto& w : plan.Writes) {
        if (std::find(copies.begin(), copies.end(), w.Rel) != copies.end()) {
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
    return Status::ok();
}

Status removeEmptyModFolders(const std::string& dataRoot) {
    // A folder that still holds anything is refused by the system itself, so
    // no listing can race a file that arrives meanwhile.
    for (const auto& rel : modFolders()) {
        auto abs = safeJoin(dataRoot, rel);
        if (abs.isOk()) removeIfEmptyFolder(abs.value());
    }
    if (!hasFirstInstallShape(dataRoot)) return Status::ok();
    removeIfEmptyFolder(dataRoot);
    // modinfo.json makes the folder a mod for the game: it stays while
    // anything of a mod is left, and when the player changed it.
    if (!gone(dataRoot)) return Status::ok();
    const std::string info = modInfoPathOf(dataRoot);
    if (diskHashIs(info, hashBytes(firstInstallModInfo()))) {
        if (auto st = fs::removeFile(info); st && !st.error().notFound()) return st;
    }
    const std::string mpq = paths::dirName(dataRoot);
    removeIfEmptyFolder(mpq);
    removeIfEmptyFolder(paths::dirName(mpq));
    return Status::ok();
}

}  // namespace d2r

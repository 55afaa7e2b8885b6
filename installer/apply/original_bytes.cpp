#include "installer/apply/original_bytes.h"

#include <algorithm>
#include <set>

#include "base/paths.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/store/backup_layout.h"
#include "installer/store/backup_validate.h"
#include "platform/fs.h"
#include "platform/hash.h"

namespace d2r {

std::map<std::string, std::string> pinnedOriginals(const std::string& installerDir, const std::string& dataRoot,
                                                   const std::vector<std::string>& rels) {
    std::map<std::string, std::string> out;
    std::set<std::string> wanted(rels.begin(), rels.end());
    if (wanted.empty()) return out;
    auto names = fs::listSubfolders(backupsDir(installerDir));
    if (!names.isOk()) return out;
    // The names begin with their time in fixed width: oldest first by bytes.
    // A name that is no backup's (not one plain element, a cleanup's or an
    // import's folder) is never joined.
    std::vector<std::string> sorted;
    for (const auto& name : names.value())
        if (isListableBackupName(name)) sorted.push_back(name);
    std::sort(sorted.begin(), sorted.end());
    for (const auto& name : sorted) {
        const std::string folder = paths::join(backupsDir(installerDir), name);
        auto m = validateManifest(folder, dataRoot, TargetModeKind::Mod);
        if (!m.isOk()) continue;
        for (const auto& e : m.value().Entries) {
            if (!wanted.count(e.Path)) continue;
            // The first backup that names the file decides, whatever it says.
            wanted.erase(e.Path);
            if (!e.Existed) continue;
            auto bytes = readUnder(backupFilesDir(folder), e.Path);
            if (bytes.isOk() && hashBytes(bytes.value()) == e.SHA256) out[e.Path] = std::move(bytes).value();
        }
        if (wanted.empty()) break;
    }
    return out;
}

std::vector<std::string> originalCandidates(const Plan& plan, const std::vector<std::string>& sharedRels) {
    std::vector<std::string> out;
    for (const auto& w : plan.Writes) {
        if (std::find(sharedRels.begin(), sharedRels.end(), w.Rel) == sharedRels.end()) continue;
        if (plan.NewState.EscOwnedHash.count(w.Rel) || plan.NewState.LastOwnedHashes.count(w.Rel)) continue;
        out.push_back(w.Rel);
    }
    return out;
}

void writeBackOriginals(Plan& plan, const std::map<std::string, std::string>& originals) {
    for (auto& w : plan.Writes) {
        auto it = originals.find(w.Rel);
        if (it == originals.end() || it->second == w.Data) continue;
        auto original = parseJSONC(it->second);
        auto planned = parseJSONC(w.Data);
        if (original.isOk() && planned.isOk() && sameJSONValue(original.value(), planned.value())) {
            w.Data = it->second;
            // The writer and the verification take the plan's hash.
            w.SHA256 = hashBytes(w.Data);
        }
    }
}

}  // namespace d2r

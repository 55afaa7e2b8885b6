#include "installer/plan/restore_pause.h"

#include <algorithm>
#include <vector>

#include "base/paths.h"
#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/layouts/esc_members.h"
#include "installer/places/source.h"
#include "installer/plan/patchers.h"
#include "installer/store/backup_validate.h"
#include "platform/hash.h"

namespace d2r {

namespace {

// The pause layouts a state speaks for: the mouse ones always, the
// controller ones where it holds a record of them.
std::vector<std::string> pauseLayoutsOf(const InstallerState& st) {
    std::vector<std::string> out = pauseLayoutFiles();
    for (const auto& rel : controllerPauseLayoutFiles())
        if (st.EscBaseline.count(rel) || st.EscOwnedHash.count(rel)) out.push_back(rel);
    return out;
}

const ManifestEntry* entryFor(const BackupManifest& m, const std::string& rel) {
    auto it = std::find_if(m.Entries.begin(), m.Entries.end(), [&](const ManifestEntry& e) { return e.Path == rel; });
    return it == m.Entries.end() ? nullptr : &*it;
}

// Restoring this backup by itself brings both pause layouts and its recorded
// state into agreement: it holds both, as its state says they were.
bool settlesPauseLayouts(const BackupManifest& m) {
    if (!m.InstallerStateBefore) return false;
    const InstallerState& st = *m.InstallerStateBefore;
    for (const auto& rel : pauseLayoutsOf(st)) {
        const ManifestEntry* e = entryFor(m, rel);
        if (!e) return false;
        if (st.EscActive && (!e->Existed || e->SHA256 != ownedHash(st, rel))) return false;
    }
    return true;
}

// The newest verified backup made after the chosen one that settles the pause
// layouts, or "" when there is none.
std::string backupToRestoreFirst(const std::string& installerDir, const std::string& chosenFolder,
                                 const std::string& dataRoot, TargetModeKind targetMode) {
    auto listed = ListBackups(installerDir, dataRoot, targetMode);
    if (!listed.isOk()) return "";
    const std::string chosenName = paths::baseName(chosenFolder);
    for (const auto& folder : listed.value()) {  // newest first
        if (paths::baseName(folder) <= chosenName) break;
        auto m = validateManifest(folder, dataRoot, targetMode);
        if (m.isOk() && settlesPauseLayouts(m.value())) return folder;
    }
    return "";
}

Error refusal(const Error& why, const std::string& installerDir, const std::string& chosenFolder,
              const std::string& dataRoot, TargetModeKind targetMode) {
    std::string text = "선택한 백업으로 복구하면 설치기 상태와 일시정지 레이아웃이 어긋나 복구하지 않았습니다: " + why.text;
    const std::string first = backupToRestoreFirst(installerDir, chosenFolder, dataRoot, targetMode);
    if (!first.empty()) {
        text += "\n먼저 더 최근 백업 " + paths::baseName(first) + "을 복구한 뒤 이 백업을 다시 복구하세요";
    } else {
        text += "\n일시정지 레이아웃을 담은 더 최근 백업이 없습니다. 이 파일을 바꾼 모드나 프로그램의 변경을 되돌린 뒤 "
                "다시 시도하세요";
    }
    return makeError(text);
}

// Whether the target's pause layout rel still holds any member of this mod's
// ESC change; false when the layout or the installer's ESC variant cannot be
// read as JSON.
bool targetCarriesEscChange(const std::string& installerDir, const std::string& dataRoot, const std::string& rel) {
    auto layout = readUnder(dataRoot, rel);
    auto variant = readUnder(newSourceContext(installerDir).VariantEscDir, rel);
    if (!layout.isOk() || !variant.isOk()) return false;
    auto parsedLayout = parseJSONC(layout.value());
    auto parsedVariant = parseJSONC(variant.value());
    return parsedLayout.isOk() && parsedVariant.isOk() &&
           judgeEscMembers(parsedLayout.value(), parsedVariant.value()).any();
}

}  // namespace

Result<Plan> planPauseAgreement(const std::string& installerDir, const std::string& chosenFolder,
                                const std::string& dataRoot, TargetModeKind targetMode,
                                const BackupManifest& chosen, const std::optional<InstallerState>& current) {
    Plan extra;
    // Without a recorded state the state file stays as it is, and so do the
    // pause layouts the backup does not hold: nothing can come apart.
    if (!chosen.InstallerStateBefore) return extra;
    const InstallerState& recorded = *chosen.InstallerStateBefore;
    std::vector<std::string> uncovered;
    std::vector<std::string> spoken = pauseLayoutsOf(recorded);
    if (current)
        for (const auto& rel : pauseLayoutsOf(*current))
            if (std::find(spoken.begin(), spoken.end(), rel) == spoken.end()) spoken.push_back(rel);
    for (const auto& rel : spoken)
        if (!entryFor(chosen, rel)) uncovered.push_back(rel);
    if (uncovered.empty()) return extra;

    if (recorded.EscActive) {
        for (const auto& rel : uncovered) {
            auto abs = safeJoin(dataRoot, rel);
            if (!abs.isOk()) return abs.error();
            auto h = hashFile(abs.value());
            if (!h.isOk() || h.value().sha256 != ownedHash(recorded, rel))
                return refusal(makeError(rel + "가 선택한 백업의 ESC 즉시 리방 기록과 다릅니다"), installerDir, chosenFolder,
                               dataRoot, targetMode);
        }
        return extra;
    }
    // No current state to tell whether ESC is on: a pause layout that carries
    // its change must not end up beside a state that says it is off, with
    // the originals recorded only in a newer backup.
    if (!current) {
        for (const auto& rel : uncovered)
            if (targetCarriesEscChange(installerDir, dataRoot, rel))
                return refusal(makeError("설치기 상태 파일이 손상되었고 " + rel + "에 ESC 즉시 리방 변경이 남아 있습니다"),
                               installerDir, chosenFolder, dataRoot, targetMode);
        return extra;
    }
    // ESC goes from active to off: its edits leave with it, as when the option
    // is turned off, or the state would forget the only record of the originals.
    if (current->EscActive) {
        if (auto st = planPauseRestorations(extra, dataRoot, *current, uncovered); st.failed())
            return refusal(st.error(), installerDir, chosenFolder, dataRoot, targetMode);
    }
    return extra;
}

}  // namespace d2r

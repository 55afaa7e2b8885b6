#include "installer/actions/status.h"

#include <optional>
#include <tuple>
#include <vector>

#include "installer/actions/actions.h"
#include "installer/actions/inspect.h"
#include "installer/actions/run_action.h"
#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/layouts/esc_members.h"
#include "installer/layouts/restart_order.h"
#include "installer/places/game_check.h"
#include "installer/places/game_version.h"
#include "installer/plan/file_ownership.h"
#include "installer/plan/patchers.h"
#include "installer/store/backup_cleanup_plan.h"
#include "installer/store/backup_retention.h"
#include "installer/store/backup_space.h"
#include "installer/store/backup_validate.h"
#include "installer/store/game_version_record.h"

namespace d2r {

namespace {

// One dedicated file as found, recognised as a plan recognises it: Ours when
// it is this mod's as written, Edited when it is this mod's by its signature
// but not what was written, Foreign when another content stands under its name.
struct Found {
    std::string rel;
    Ownership kind = Ownership::Absent;
};

// A layout file: ours by its signature; as written when it is the source's
// bytes, the recorded ones, or (the restart HUD) the source in either order.
// One that cannot be read or parsed is not this mod's as far as anyone can tell.
Result<Found> findLayout(const std::string& dataRoot, const LayoutFile& f, const InstallerState& st,
                         const SourceContext& src) {
    Found found{f.rel};
    auto target = findDedicatedLayout(dataRoot, f);
    if (!target.isOk() || target.value().kind == Ownership::Foreign) {
        found.kind = Ownership::Foreign;
        return found;
    }
    if (target.value().kind == Ownership::Absent) return found;
    auto source = readUnder(src.DataDir, f.rel);
    if (!source.isOk()) return source.error();
    found.kind = layoutAsWritten(f.rel, target.value().content, lastOwnedHash(st, f.rel), source.value())
                     ? Ownership::Ours
                     : Ownership::Edited;
    return found;
}

// A sprite: ours when it has the recorded hash or the source's bytes.
Result<Found> findSprite(const std::string& dataRoot, const std::string& rel, const InstallerState& st,
                         const SourceContext& src) {
    Found found{rel};
    auto target = findDedicatedSprite(dataRoot, rel);
    if (!target.isOk()) {
        found.kind = Ownership::Foreign;
        return found;
    }
    if (target.value().kind == Ownership::Absent) return found;
    auto source = readUnder(src.DataDir, rel);
    if (!source.isOk()) return source.error();
    spriteOwnership(target.value(), lastOwnedHash(st, rel), source.value());
    const bool ours = target.value().kind == Ownership::Ours || target.value().sourceCopy;
    found.kind = ours ? Ownership::Ours : Ownership::Foreign;
    return found;
}

struct FeatureFiles {
    const char* label;
    std::vector<Found> files;

    bool anyOurs() const {
        for (const auto& f : files)
            if (f.kind == Ownership::Ours || f.kind == Ownership::Edited) return true;
        return false;
    }
    std::vector<std::string> named(Ownership kind) const {
        std::vector<std::string> out;
        for (const auto& f : files)
            if (f.kind == kind) out.push_back(f.rel);
        return out;
    }
    // Files that are not this mod's as written, by name.
    std::vector<std::string> faults() const {
        std::vector<std::string> out;
        for (const auto& f : files)
            if (f.kind != Ownership::Ours) out.push_back(f.rel);
        return out;
    }
};

Result<FeatureFiles> findFeature(const char* label, const std::string& dataRoot, const std::vector<LayoutFile>& layouts,
                                 const std::vector<std::string>& sprites, const InstallerState& st,
                                 const SourceContext& src) {
    FeatureFiles out{label, {}};
    for (const auto& l : layouts) {
        auto f = findLayout(dataRoot, l, st, src);
        if (!f.isOk()) return f.error();
        out.files.push_back(f.value());
    }
    for (const auto& s : sprites) {
        auto f = findSprite(dataRoot, s, st, src);
        if (!f.isOk()) return f.error();
        out.files.push_back(f.value());
    }
    return out;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// What of a feature's files the target holds, after its label.
std::string featureDetail(const FeatureFiles& f) {
    size_t present = 0;
    for (const auto& file : f.files)
        if (file.kind != Ownership::Absent) ++present;
    std::string line = std::to_string(f.files.size()) + "개 중 " + std::to_string(present) + "개 있음";
    if (present == 0) return line;
    const auto edited = f.named(Ownership::Edited), foreign = f.named(Ownership::Foreign),
               absent = f.named(Ownership::Absent);
    if (edited.empty() && foreign.empty()) line += ", 있는 파일은 모두 이 모드의 파일";
    if (!absent.empty()) line += "; 없음: " + joined(absent);
    if (!edited.empty()) line += "; 이 모드의 파일이지만 다른 사람이 바꿈: " + joined(edited);
    if (!foreign.empty()) line += "; 이 모드의 파일이 아님(다른 모드나 사용자가 바꿈): " + joined(foreign);
    return line;
}

constexpr const char* kFixForeign =
    "이 모드의 파일이 아닌 파일은 [설치]가 덮어쓰지 않으니 직접 옮긴 뒤 [설치]하거나, [제거]로 이 모드를 빼세요";
constexpr const char* kFixImport =
    "ESC를 적용한 설치기 폴더의 기록을 가져오세요 (창: [이전 설치기 기록 가져오기], 명령줄: import <이전 설치기 폴더>)";

// A feature's files as one marked line: a problem when the feature is on and
// a file is missing or not as written, a look when it is off and another
// file stands under one of its names.
CheckLine featureLine(const FeatureFiles& f, bool required) {
    CheckLine line{Standing::Fine, f.label, featureDetail(f), ""};
    if (required && !f.faults().empty()) {
        line.standing = Standing::Problem;
        line.fix = !f.named(Ownership::Foreign).empty() ? kFixForeign
                                                        : "[설치]를 다시 실행하면 없거나 바뀐 파일을 되돌립니다";
    } else if (!required && !f.named(Ownership::Foreign).empty()) {
        line.standing = Standing::Look;
    }
    return line;
}

// One of the HUD panel's two entries as found: absent, what this source
// writes for it (by parsed value, numbers by value), or another content
// under its name (another mod's or the player's edit, which may not work).
enum class HudEntry { Absent, Ours, Changed };

struct HudEntries {
    HudEntry exit = HudEntry::Absent, restart = HudEntry::Absent;
    bool unreadable = false;
};

// Every entry of that name must be what the plan would write: a second copy
// that differs is as much in the way as a changed first one.
HudEntry judgeHudEntry(const JSONArray& children, const char* name, const JSONValue& written) {
    HudEntry found = HudEntry::Absent;
    for (const auto& child : children) {
        const std::string* n = stringMember(child.asObject(), "name");
        if (!n || *n != name) continue;
        if (!sameJSONValue(child, written)) return HudEntry::Changed;
        found = HudEntry::Ours;
    }
    return found;
}

// A panel that is absent or does not parse has neither entry.
Result<HudEntries> findHudEntries(const std::string& dataRoot, const SourceContext& src, const std::string& hud) {
    HudEntries h;
    auto text = readUnder(dataRoot, hud);
    if (!text.isOk()) return h;
    auto doc = parseJSONC(text.value());
    if (!doc.isOk() || !doc.value().asObject()) {
        h.unreadable = true;
        return h;
    }
    const JSONValue* children = member(doc.value().asObject(), "children");
    if (!children || !children->asArray()) return h;
    auto source = sourceHudChildren(src, hud);
    if (!source.isOk()) return source.error();
    for (auto [name, slot] : {std::pair<const char*, HudEntry*>{kHudExitEntry, &h.exit}, {kHudRestartEntry, &h.restart}}) {
        auto written = hudEntryToWrite(source.value(), name);
        if (!written.isOk()) return written.error();
        *slot = judgeHudEntry(*children->asArray(), name, *written.value());
    }
    return h;
}

const char* hudEntryText(HudEntry e) {
    switch (e) {
        case HudEntry::Absent: return "없음";
        case HudEntry::Ours: return "있음";
        case HudEntry::Changed: return "있지만 이 모드가 쓰는 내용과 다름(다른 모드나 사용자가 바꿈)";
    }
    return "";
}

// The order the target's restart HUD has, when its positions tell it.
std::optional<RestartOrderKind> targetOrder(const std::string& dataRoot) {
    auto text = readUnder(dataRoot, rel::kQuickRestartHud);
    if (!text.isOk()) return std::nullopt;
    auto doc = parseJSONC(text.value());
    if (!doc.isOk() || !doc.value().asObject()) return std::nullopt;
    for (RestartOrderKind order : {RestartOrderKind::NormalToHell, RestartOrderKind::HellToNormal})
        if (applyRestartOrderCopyCheck(doc.value().asObject(), order).ok()) return order;
    return std::nullopt;
}

CheckLine orderLine(const std::optional<RestartOrderKind>& order, const FeatureFiles& restart, bool restartOn) {
    const char* label = "재시작 버튼 배열";
    if (order) return {Standing::Fine, label, restartOrderLabel(*order), ""};
    for (const auto& f : restart.files)
        if (f.rel == rel::kQuickRestartHud && f.kind == Ownership::Absent)
            return restartOn ? CheckLine{Standing::Problem, label, "파일 없음",
                                         "[설치]를 다시 실행하면 재시작 버튼 파일과 배열을 되돌립니다"}
                             : CheckLine{Standing::Fine, label, "파일 없음", ""};
    return {Standing::Look, label, "알 수 없음", ""};
}

struct PauseFound {
    std::string rel;
    bool present = false;
    EscMembers members;     // judged only when present and parsed
    bool carries = false;   // every member ours
    bool part = false;      // some of them ours (or ours with more added), not all
    bool recorded = false;  // this folder's state has its baseline

    // " (fields 그대로, children 바뀜)": how each member stands, for a file ours in part.
    std::string memberWords() const {
        std::string out;
        for (const auto& m : members.members) {
            const char* word = m.state == EscMemberState::Ours    ? "그대로"
                               : m.state == EscMemberState::Mixed ? "다른 내용이 섞임"
                                                                  : "바뀜";
            out += (out.empty() ? " (" : ", ") + m.key + " " + word;
        }
        return out.empty() ? out : out + ")";
    }
};

Result<std::vector<PauseFound>> findPause(const std::string& dataRoot, const InstallerState& st,
                                          const SourceContext& src) {
    std::vector<PauseFound> out;
    for (const auto& rel : pauseLayoutFilesOf(src)) {
        PauseFound p;
        p.rel = rel;
        p.recorded = st.EscActive && st.EscBaseline.count(rel) > 0;
        auto text = readUnder(dataRoot, rel);
        if (text.isOk()) {
            p.present = true;
            auto doc = parseJSONC(text.value());
            auto variantText = readUnder(src.VariantEscDir, rel);
            if (!variantText.isOk()) return variantText.error();
            auto variant = parseJSONC(variantText.value());
            if (!variant.isOk()) return variant.error();
            if (doc.isOk() && doc.value().asObject()) {
                p.members = judgeEscMembers(doc.value(), variant.value());
                p.carries = p.members.whole();
                p.part = !p.carries && p.members.any();
            }
        }
        out.push_back(p);
    }
    return out;
}

// The game's version now against the one recorded at the last install or
// restore: a game updated since may no longer match the shared layouts the
// mod wrote. Advice: it never changes the health.
CheckLine gameVersionLine(const std::string& installerDir, const std::string& dataRoot, const GameCheck& game) {
    const char* label = "게임 버전 기록";
    auto recorded = loadGameVersionRecord(installerDir, dataRoot);
    if (!recorded.isOk()) return {Standing::Look, label, "읽지 못했습니다 (" + recorded.error().text + ")", ""};
    if (!recorded.value())
        return {Standing::Fine, label,
                "없습니다 (이 기록이 생기기 전에 설치했거나 그때 게임 버전을 읽지 못했습니다. 다음 설치나 복구 때 "
                "남깁니다)",
                ""};
    const std::string was = shownVersion(*recorded.value());
    // Unknown now is no comparison: neither fine nor changed.
    if (game.gameVersion.empty())
        return {Standing::Look, label,
                "설치할 때 " + was +
                    (foundGameDir(game).empty() ? " (게임 폴더를 찾지 못해 지금 게임 버전과 비교할 수 없습니다)"
                                                : " (지금 게임 버전을 읽지 못해 비교할 수 없습니다)"),
                ""};
    if (game.gameVersion == *recorded.value()) return {Standing::Fine, label, "설치할 때와 같습니다 (" + was + ")", ""};
    const std::string change = " (" + was + " → " + shownVersion(game.gameVersion) + ")";
    const auto order = compareVersions(game.gameVersion, *recorded.value());
    const std::string what = !order        ? "설치한 뒤 게임 버전이 바뀌었습니다"
                             : *order < 0  ? "설치한 뒤 게임이 이전 버전으로 바뀌었습니다"
                             : *order == 0 ? "설치할 때와 같은 버전입니다"
                                           : "설치한 뒤 게임이 업데이트되었습니다";
    if (order && *order == 0) return {Standing::Fine, label, what + change, ""};
    const std::string nowGame = order && *order > 0 ? "새 게임" : "지금 게임";
    return {Standing::Look, label, what + change,
            "이 모드가 쓴 공유 레이아웃이 " + nowGame +
                "과 맞지 않을 수 있습니다. 게임에 문제가 보이면 [제거]로 모드를 빼거나 모드의 최신 릴리스를 설치하세요"};
}

// How many backups this target has and the room they take, as their
// manifests say: counting proves nothing that needs a copy read (a restore
// verifies its backup in full). Where a cleanup with its default would take
// any, how many and how much, and where to ask for it. known: a listing the
// caller already has.
CheckLine backupsLine(const std::string& installerDir, const std::string& dataRoot, ShownIn shownIn,
                      const Result<std::vector<VerifiedBackup>>* known) {
    auto listed = known ? backupsOfTarget(*known, dataRoot)
                        : listVerifiedBackups(installerDir, dataRoot, std::nullopt, nullptr, CopyProof::ManifestOnly);
    if (!listed.isOk()) return {Standing::Look, "백업", "목록을 읽지 못했습니다 (" + listed.error().text + ")", ""};
    std::string detail = "이 대상의 " + manifestsSummary(listed.value());
    const BackupCleanupPlan p = planBackupCleanupOf(std::move(listed).value(), kBackupsKeptByDefault);
    if (!p.plan.remove.empty())
        detail += " (정리하면 " + std::to_string(p.plan.remove.size()) + "개, " + sizeText(p.plan.freed) +
                  "를 비울 수 있습니다: " +
                  (shownIn == ShownIn::CommandLine ? "VelmoraInstaller.exe clean-backups" : "[오래된 백업 정리]") + ")";
    return {Standing::Fine, "백업", detail, ""};
}

// Every part of the mod as the target holds it, and which features that
// shows to be on.
struct FoundParts {
    HudEntries hud;
    std::optional<HudEntries> controllerHud;  // only where the source carries the controller family
    FeatureFiles exitFiles{}, restartFiles{}, createFile{};
    std::vector<PauseFound> pause;
    std::optional<RestartOrderKind> order;
    bool escTrace = false;   // the state's flag, or a pause layout holding any of the change
    bool allCarry = true;    // every pause layout holds the whole change
    bool exitOn = false, restartOn = false, createOn = false;
};

Result<FoundParts> findParts(const std::string& dataRoot, const InstallerState& st, const SourceContext& src) {
    FoundParts f;
    auto hud = findHudEntries(dataRoot, src, rel::kHudPanel);
    if (!hud.isOk()) return hud.error();
    f.hud = hud.value();
    if (src.Controller) {
        auto controller = findHudEntries(dataRoot, src, controllerTwin(rel::kHudPanel));
        if (!controller.isOk()) return controller.error();
        f.controllerHud = controller.value();
    }
    auto exitFiles = findFeature("종료버튼 파일", dataRoot, withControllerTwins(src, exitLayoutFiles()),
                                 exitSpriteFiles(), st, src);
    if (!exitFiles.isOk()) return exitFiles.error();
    f.exitFiles = exitFiles.value();
    auto restartFiles = findFeature("재시작버튼 파일", dataRoot, withControllerTwins(src, restartLayoutFiles()),
                                    restartSpriteFiles(), st, src);
    if (!restartFiles.isOk()) return restartFiles.error();
    f.restartFiles = restartFiles.value();
    auto createFile = findFeature("빠른 게임 생성 파일", dataRoot,
                                  withControllerTwins(src, {{rel::kQuickCreateGame, kQuickCreateGameSignature}}), {},
                                  st, src);
    if (!createFile.isOk()) return createFile.error();
    f.createFile = createFile.value();
    auto pause = findPause(dataRoot, st, src);
    if (!pause.isOk()) return pause.error();
    f.pause = pause.value();
    f.order = targetOrder(dataRoot);

    bool anyCarries = false;
    for (const auto& p : f.pause) {
        anyCarries = anyCarries || p.carries || p.part;
        f.allCarry = f.allCarry && p.carries;
    }
    f.escTrace = st.EscActive || anyCarries;
    const bool controllerExit = f.controllerHud && f.controllerHud->exit != HudEntry::Absent;
    const bool controllerRestart = f.controllerHud && f.controllerHud->restart != HudEntry::Absent;
    f.exitOn = f.hud.exit != HudEntry::Absent || controllerExit || f.exitFiles.anyOurs() || f.escTrace;
    f.restartOn = f.hud.restart != HudEntry::Absent || controllerRestart || f.restartFiles.anyOurs();
    f.createOn = f.createFile.anyOurs();
    return f;
}

// What an intact install of the options found would hold, and is not there.
struct Gaps {
    std::vector<std::string> missing;
    std::vector<std::string> mixed;  // "<file>의 \"children\"": members neither an install nor a removal can split
    bool foreignInWay = false, unrecorded = false, hudChanged = false;
};

Gaps gapsOf(const FoundParts& f) {
    Gaps g;
    auto require = [&](bool on, const char* hudName, HudEntry entry, const FeatureFiles& files) {
        if (!on) return;
        if (hudName && entry == HudEntry::Absent) g.missing.push_back(std::string("HUD 항목 ") + hudName);
        if (hudName && entry == HudEntry::Changed) {
            g.missing.push_back(std::string("HUD 항목 ") + hudName + " (내용이 바뀜)");
            g.hudChanged = true;
        }
        for (const auto& rel : files.faults()) g.missing.push_back(rel);
        if (!files.named(Ownership::Foreign).empty()) g.foreignInWay = true;
    };
    require(f.exitOn, kHudExitEntry, f.hud.exit, f.exitFiles);
    require(f.restartOn, kHudRestartEntry, f.hud.restart, f.restartFiles);
    if (f.controllerHud) {
        // The controller panel's entries, named apart from the mouse ones.
        using Wanted = std::tuple<bool, const char*, HudEntry>;
        for (auto [on, name, entry] : {Wanted{f.exitOn, kHudExitEntry, f.controllerHud->exit},
                                       Wanted{f.restartOn, kHudRestartEntry, f.controllerHud->restart}}) {
            if (!on || entry == HudEntry::Ours) continue;
            g.missing.push_back(std::string("컨트롤러 HUD 항목 ") + name +
                                (entry == HudEntry::Changed ? " (내용이 바뀜)" : ""));
            if (entry == HudEntry::Changed) g.hudChanged = true;
        }
    }
    require(f.restartOn || f.escTrace || f.createOn, nullptr, HudEntry::Ours, f.createFile);
    if (f.escTrace) {
        for (const auto& p : f.pause) {
            if (p.part) g.missing.push_back(p.rel + " (ESC 변경 일부 바뀜)");
            else if (!p.carries) g.missing.push_back(p.rel + " (ESC 변경 없음)");
            if ((p.carries || p.part) && !p.recorded) g.unrecorded = true;
            if (auto keys = p.members.keys(EscMemberState::Mixed); !keys.empty())
                g.mixed.push_back(p.rel + "의 " + quotedKeys(keys));
        }
        if (g.unrecorded) g.missing.push_back("ESC 적용 기록 (이 설치기 폴더에 없음)");
    }
    return g;
}

// The summary of a partial install: the parts by name and the next step.
std::string partialSummary(Gaps g) {
    if (g.missing.empty()) g.missing.push_back(rel::kQuickCreateGame + std::string(" (이 파일만 남아 있음)"));
    std::string next = g.unrecorded ? kFixImport : "[설치]를 다시 실행하면 없는 부분을 되돌립니다";
    // An install or removal would refuse such a file: no advice to run one.
    if (!g.mixed.empty())
        next = (g.unrecorded ? next + ". " : std::string()) + joined(g.mixed) +
               "에 이 모드의 ESC 값과 다른 내용이 섞여 있어 [설치]도 [제거]도 그 파일을 바꾸지 않습니다. 더해진 "
               "내용이나 이 모드의 값을 직접 정리한 뒤 다시 실행하세요";
    else if (g.hudChanged)
        next += ". 내용이 바뀐 HUD 항목은 [설치]가 이 모드의 항목으로 바꿔 넣습니다";
    if (g.foreignInWay) next += std::string(". ") + kFixForeign;
    return std::string(kSummaryPartial) + ": " + joined(g.missing) + ". " + next;
}

// Each part on its own line, marked by what it needs of the player.
// The ESC change file by file, with the record: what the report shows
// below the status's one sentence.
std::string escDetailsOf(const InstallerState& st, const FoundParts& f) {
    std::string out = std::string("상태 기록 ") + (st.EscActive ? "ON" : "OFF");
    bool recordsAll = true;
    for (const auto& p : f.pause) {
        out += "; " + p.rel + " " +
               (!p.present  ? "파일 없음"
                : p.carries ? "ESC 변경 있음"
                : p.part    ? "ESC 변경 일부 바뀜" + p.memberWords()
                            : "ESC 변경 없음");
        recordsAll = recordsAll && p.recorded;
    }
    return out + "; 이 설치기 폴더의 적용 기록 " + (recordsAll ? "있음" : "없음");
}

std::vector<CheckLine> partLines(const InstallerState& st, const FoundParts& f, const Gaps& g) {
    std::vector<CheckLine> parts;
    auto entriesText = [](const HudEntries& h) {
        return std::string("종료(") + kHudExitEntry + ") " + hudEntryText(h.exit) + ", 재시작(" + kHudRestartEntry +
               ") " + hudEntryText(h.restart) + (h.unreadable ? " (HUD 파일을 JSON으로 읽을 수 없습니다)" : "");
    };
    auto lacking = [&](const HudEntries& h) {
        return (f.exitOn && h.exit != HudEntry::Ours) || (f.restartOn && h.restart != HudEntry::Ours);
    };
    CheckLine hudLine{Standing::Fine, "HUD 항목", entriesText(f.hud), ""};
    if (f.controllerHud) hudLine.detail += "; 컨트롤러 HUD: " + entriesText(*f.controllerHud);
    const bool controllerUnreadable = f.controllerHud && f.controllerHud->unreadable;
    if (lacking(f.hud) || (f.controllerHud && lacking(*f.controllerHud))) {
        hudLine.standing = Standing::Problem;
        hudLine.fix = g.hudChanged ? "[설치]를 다시 실행하면 내용이 바뀌거나 없는 HUD 항목을 이 모드의 항목으로 넣습니다"
                                   : "[설치]를 다시 실행하면 없는 HUD 항목을 넣습니다";
    } else if (f.hud.unreadable || controllerUnreadable) {
        // Not this mod's to mend, but the game reads that file too.
        hudLine.standing = Standing::Look;
        hudLine.fix = std::string(f.hud.unreadable ? rel::kHudPanel : controllerTwin(rel::kHudPanel)) +
                      " 파일을 준 모드를 다시 설치하거나 JSON 오류를 고치세요";
    }
    parts.push_back(hudLine);
    parts.push_back(featureLine(f.exitFiles, f.exitOn));
    parts.push_back(featureLine(f.restartFiles, f.restartOn));
    CheckLine create = featureLine(f.createFile, f.restartOn || f.escTrace || f.createOn);
    if (f.createOn && !f.exitOn && !f.restartOn && !f.escTrace) {
        create.standing = Standing::Problem;
        create.fix = "[설치]를 다시 실행하거나, [제거]로 남은 파일을 지우세요";
    }
    parts.push_back(create);
    parts.push_back(orderLine(f.order, f.restartFiles, f.restartOn));

    CheckLine esc{Standing::Fine, "ESC 즉시 리방", "", ""};
    bool recordsAll = true, escFault = false;
    std::vector<std::string> astray;  // the pause layouts that do not hold the change whole
    for (const auto& p : f.pause) {
        const std::string words = !p.present  ? "파일 없음"
                                  : p.carries ? "ESC 변경 있음"
                                  : p.part    ? "ESC 변경 일부 바뀜" + p.memberWords()
                                              : "ESC 변경 없음";
        if (!p.carries) astray.push_back(p.rel + " " + words);
        recordsAll = recordsAll && p.recorded;
        escFault = escFault || !p.carries;
    }
    // One plain sentence; the file by file account is the report's.
    // The controller family's pause layouts count with the mouse ones.
    const std::string layouts = f.pause.size() == 2 ? std::string("두 일시정지 레이아웃")
                                                    : "일시정지 레이아웃 " + std::to_string(f.pause.size()) +
                                                          "개(컨트롤러 레이아웃 포함)";
    if (!f.escTrace) {
        esc.detail = "꺼져 있음 (" + layouts + "에 이 모드의 변경 없음)";
    } else if (!escFault && recordsAll) {
        esc.detail = "켜져 있음 (" + layouts + " 모두 이 모드의 변경이 있음)";
    } else {
        if (!recordsAll) astray.push_back("이 설치기 폴더에 적용 기록 없음");
        esc.detail = "켜져 있지만 온전하지 않음 (" + joined(astray) + ")";
    }
    if (f.escTrace && (escFault || g.unrecorded || !g.mixed.empty())) {
        esc.standing = Standing::Problem;
        esc.fix = !g.mixed.empty() ? joined(g.mixed) + "에 섞인 다른 내용이나 이 모드의 값을 직접 정리한 뒤 다시 실행하세요"
                  : g.unrecorded   ? kFixImport
                                   : "[설치]를 ESC로 즉시 리방을 켜고 다시 실행하면 ESC 변경을 다시 적용합니다";
    }
    parts.push_back(esc);
    return parts;
}

}  // namespace

Result<InstallStatus> describeInstall(const std::string& dataRoot, const InstallerState& st,
                                      const SourceContext& src) {
    auto found = findParts(dataRoot, st, src);
    if (!found.isOk()) return found.error();
    const FoundParts& f = found.value();
    const Gaps gaps = gapsOf(f);

    InstallStatus out;
    if (!f.exitOn && !f.restartOn && !f.createOn && !f.escTrace) {
        out.health = InstallHealth::NotInstalled;
        out.summary = kSummaryNotInstalled;
    } else if (gaps.missing.empty() && (f.exitOn || f.restartOn)) {
        out.health = InstallHealth::Intact;
        std::string options = std::string("인게임 종료버튼 ") + (f.exitOn ? "ON" : "OFF") + ", 인게임 재시작버튼 " +
                              (f.restartOn ? "ON" : "OFF");
        if (f.restartOn && f.order) options += " (" + restartOrderLabel(*f.order) + ")";
        options += std::string(", ESC 즉시 리방 ") + (f.escTrace && f.allCarry ? "ON" : "OFF");
        out.summary = std::string(kSummaryIntact) + ": " + options;
    } else {
        out.health = InstallHealth::Partial;
        out.summary = partialSummary(gaps);
    }
    out.parts = partLines(st, f, gaps);
    out.escDetails = escDetailsOf(st, f);
    return out;
}

std::string statusReport(const InstallStatus& status, const std::string& dataRoot, const GameCheck& game) {
    std::vector<CheckLine> all = status.parts;
    all.insert(all.end(), game.lines.begin(), game.lines.end());
    std::string out = status.summary + "\r\n" + standingCount(all) + "\r\n대상: " + dataRoot;
    for (const auto& l : status.parts) out += "\r\n" + markedLine(l);
    return out + gameCheckText(game);
}

StatusOutcome performStatus(StatusRequest request) {
    const std::string& installerDir = request.installerDir;
    StatusOutcome out;
    out.result = runAction(Action::Status, installerDir, &request.target, [&](ActionRun&) {
        // The road holds the target's lock: an install is never seen half done.
        auto inspected = inspectSource(installerDir);
        if (!inspected.isOk()) return failedResult(Action::Status, inspected.error());
        const SourceContext& src = *inspected.value();
        workResult res;
        res.dataRoot = request.target.dataRoot();
        auto state = LoadState(installerDir, res.dataRoot, request.target.target().TypedDataRoot);
        if (!state.isOk()) {
            res.err = state.error();
            return res;
        }
        auto status = describeInstall(res.dataRoot, state.value(), src);
        if (!status.isOk()) {
            res.err = status.error();
            return res;
        }
        out.health = status.value().health;
        // How to start the game with this mod and whether it will load it:
        // advice below the report, which never changes the health.
        out.game = checkGameLoad(res.dataRoot);
        InstallStatus shown = std::move(status).value();
        out.escDetails = shown.escDetails;
        if (out.health != InstallHealth::NotInstalled)
            shown.parts.push_back(gameVersionLine(installerDir, res.dataRoot, out.game));
        shown.parts.push_back(backupsLine(installerDir, res.dataRoot, request.shownIn, request.backups));
        res.msg = statusReport(shown, res.dataRoot, out.game);
        res.modName = out.game.modName;
        res.gameDir = out.game.gameDir;
        return res;
    });
    return out;
}

}  // namespace d2r

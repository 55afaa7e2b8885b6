#include "installer/actions/status.h"

#include "installer/actions/run_action.h"

#include <optional>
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
#include "installer/plan/file_ownership.h"
#include "installer/plan/patchers.h"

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
Result<HudEntries> findHudEntries(const std::string& dataRoot, const SourceContext& src) {
    HudEntries h;
    auto text = readUnder(dataRoot, rel::kHudPanel);
    if (!text.isOk()) return h;
    auto doc = parseJSONC(text.value());
    if (!doc.isOk() || !doc.value().asObject()) {
        h.unreadable = true;
        return h;
    }
    const JSONValue* children = member(doc.value().asObject(), "children");
    if (!children || !children->asArray()) return h;
    auto source = sourceHudChildren(src);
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
std::optional<std::string> targetOrder(const std::string& dataRoot) {
    auto text = readUnder(dataRoot, rel::kQuickRestartHud);
    if (!text.isOk()) return std::nullopt;
    auto doc = parseJSONC(text.value());
    if (!doc.isOk() || !doc.value().asObject()) return std::nullopt;
    for (const char* order : {kOrderNormalToHell, kOrderHellToNormal})
        if (!applyRestartOrderCopyCheck(doc.value().asObject(), order)) return std::string(order);
    return std::nullopt;
}

CheckLine orderLine(const std::optional<std::string>& order, const FeatureFiles& restart, bool restartOn) {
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
    for (const auto& rel : pauseLayoutFiles()) {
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

}  // namespace

Result<InstallStatus> describeInstall(const std::string& dataRoot, const InstallerState& st,
                                      const SourceContext& src) {
    auto hudFound = findHudEntries(dataRoot, src);
    if (!hudFound.isOk()) return hudFound.error();
    const HudEntries& hud = hudFound.value();
    auto exitFiles = findFeature("종료버튼 파일", dataRoot, exitLayoutFiles(), exitSpriteFiles(), st, src);
    if (!exitFiles.isOk()) return exitFiles.error();
    auto restartFiles = findFeature("재시작버튼 파일", dataRoot, restartLayoutFiles(), restartSpriteFiles(), st, src);
    if (!restartFiles.isOk()) return restartFiles.error();
    auto createFile = findFeature("빠른 게임 생성 파일", dataRoot, {{rel::kQuickCreateGame, kQuickCreateGameSignature}},
                                  {}, st, src);
    if (!createFile.isOk()) return createFile.error();
    auto pause = findPause(dataRoot, st, src);
    if (!pause.isOk()) return pause.error();
    const auto order = targetOrder(dataRoot);

    bool anyCarries = false, allCarry = true;
    for (const auto& p : pause.value()) {
        anyCarries = anyCarries || p.carries || p.part;
        allCarry = allCarry && p.carries;
    }
    const bool escTrace = st.EscActive || anyCarries;
    const bool exitOn = hud.exit != HudEntry::Absent || exitFiles.value().anyOurs() || escTrace;
    const bool restartOn = hud.restart != HudEntry::Absent || restartFiles.value().anyOurs();
    const bool createOn = createFile.value().anyOurs();

    // What an intact install of the options found would hold, and is not there.
    std::vector<std::string> missing;
    bool foreignInWay = false, unrecorded = false, hudChanged = false;
    std::vector<std::string> mixed;  // "<file>의 \"children\"": members neither an install nor a removal can split
    auto require = [&](bool on, const char* hudName, HudEntry entry, const FeatureFiles& files) {
        if (!on) return;
        if (hudName && entry == HudEntry::Absent) missing.push_back(std::string("HUD 항목 ") + hudName);
        if (hudName && entry == HudEntry::Changed) {
            missing.push_back(std::string("HUD 항목 ") + hudName + " (내용이 바뀜)");
            hudChanged = true;
        }
        for (const auto& rel : files.faults()) missing.push_back(rel);
        if (!files.named(Ownership::Foreign).empty()) foreignInWay = true;
    };
    require(exitOn, kHudExitEntry, hud.exit, exitFiles.value());
    require(restartOn, kHudRestartEntry, hud.restart, restartFiles.value());
    require(restartOn || escTrace || createOn, nullptr, HudEntry::Ours, createFile.value());
    if (escTrace) {
        for (const auto& p : pause.value()) {
            if (p.part) missing.push_back(p.rel + " (ESC 변경 일부 바뀜)");
            else if (!p.carries) missing.push_back(p.rel + " (ESC 변경 없음)");
            if ((p.carries || p.part) && !p.recorded) unrecorded = true;
            if (auto keys = p.members.keys(EscMemberState::Mixed); !keys.empty())
                mixed.push_back(p.rel + "의 " + quotedKeys(keys));
        }
        if (unrecorded) missing.push_back("ESC 적용 기록 (이 설치기 폴더에 없음)");
    }

    InstallStatus out;
    if (!exitOn && !restartOn && !createOn && !escTrace) {
        out.health = InstallHealth::NotInstalled;
        out.summary = kSummaryNotInstalled;
    } else if (missing.empty() && (exitOn || restartOn)) {
        out.health = InstallHealth::Intact;
        std::string options = std::string("인게임 종료버튼 ") + (exitOn ? "ON" : "OFF") + ", 인게임 재시작버튼 " +
                              (restartOn ? "ON" : "OFF");
        if (restartOn && order) options += " (" + restartOrderLabel(*order) + ")";
        options += std::string(", ESC 즉시 리방 ") + (escTrace && allCarry ? "ON" : "OFF");
        out.summary = std::string(kSummaryIntact) + ": " + options;
    } else {
        out.health = InstallHealth::Partial;
        if (missing.empty()) missing.push_back(rel::kQuickCreateGame + std::string(" (이 파일만 남아 있음)"));
        std::string next = unrecorded ? kFixImport : "[설치]를 다시 실행하면 없는 부분을 되돌립니다";
        // An install or removal would refuse such a file: no advice to run one.
        if (!mixed.empty())
            next = (unrecorded ? next + ". " : std::string()) + joined(mixed) +
                   "에 이 모드의 ESC 값과 다른 내용이 섞여 있어 [설치]도 [제거]도 그 파일을 바꾸지 않습니다. 더해진 "
                   "내용이나 이 모드의 값을 직접 정리한 뒤 다시 실행하세요";
        else if (hudChanged)
            next += ". 내용이 바뀐 HUD 항목은 [설치]가 이 모드의 항목으로 바꿔 넣습니다";
        if (foreignInWay) next += std::string(". ") + kFixForeign;
        out.summary = std::string(kSummaryPartial) + ": " + joined(missing) + ". " + next;
    }

    // Each part on its own line, marked by what it needs of the player.
    CheckLine hudLine{Standing::Fine, "HUD 항목",
                      std::string("종료(") + kHudExitEntry + ") " + hudEntryText(hud.exit) + ", 재시작(" +
                          kHudRestartEntry + ") " + hudEntryText(hud.restart) +
                          (hud.unreadable ? " (HUD 파일을 JSON으로 읽을 수 없습니다)" : ""),
                      ""};
    if ((exitOn && hud.exit != HudEntry::Ours) || (restartOn && hud.restart != HudEntry::Ours)) {
        hudLine.standing = Standing::Problem;
        hudLine.fix = hudChanged ? "[설치]를 다시 실행하면 내용이 바뀌거나 없는 HUD 항목을 이 모드의 항목으로 넣습니다"
                                 : "[설치]를 다시 실행하면 없는 HUD 항목을 넣습니다";
    } else if (hud.unreadable) {
        // Not this mod's to mend, but the game reads that file too.
        hudLine.standing = Standing::Look;
        hudLine.fix = std::string(rel::kHudPanel) + " 파일을 준 모드를 다시 설치하거나 JSON 오류를 고치세요";
    }
    out.parts.push_back(hudLine);
    out.parts.push_back(featureLine(exitFiles.value(), exitOn));
    out.parts.push_back(featureLine(restartFiles.value(), restartOn));
    CheckLine create = featureLine(createFile.value(), restartOn || escTrace || createOn);
    if (createOn && !exitOn && !restartOn && !escTrace) {
        create.standing = Standing::Problem;
        create.fix = "[설치]를 다시 실행하거나, [제거]로 남은 파일을 지우세요";
    }
    out.parts.push_back(create);
    out.parts.push_back(orderLine(order, restartFiles.value(), restartOn));

    CheckLine esc{Standing::Fine, "ESC 즉시 리방", std::string("상태 기록 ") + (st.EscActive ? "ON" : "OFF"), ""};
    bool recordsAll = true, escFault = false;
    for (const auto& p : pause.value()) {
        esc.detail += "; " + p.rel + " " +
                      (!p.present  ? "파일 없음"
                       : p.carries ? "ESC 변경 있음"
                       : p.part    ? "ESC 변경 일부 바뀜" + p.memberWords()
                                   : "ESC 변경 없음");
        recordsAll = recordsAll && p.recorded;
        escFault = escFault || !p.carries;
    }
    esc.detail += std::string("; 이 설치기 폴더의 적용 기록 ") + (recordsAll ? "있음" : "없음");
    if (escTrace && (escFault || unrecorded || !mixed.empty())) {
        esc.standing = Standing::Problem;
        esc.fix = !mixed.empty()
                      ? joined(mixed) + "에 섞인 다른 내용이나 이 모드의 값을 직접 정리한 뒤 다시 실행하세요"
                  : unrecorded ? kFixImport
                               : "[설치]를 ESC로 즉시 리방을 켜고 다시 실행하면 ESC 변경을 다시 적용합니다";
    }
    out.parts.push_back(esc);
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
    out.result = runAction(Action::Status, installerDir, &request.target, [&](ActionRun& run) {
        workResult res = performInspect(installerDir);
        res.msg.clear();
        if (res.err) return res;
        const SourceContext src = *res.source;
        res.source.reset();
        res.dataRoot = request.target.dataRoot();
        // Held only while reading, so an install is never seen half done.
        if (auto st = run.lockTarget()) return failedResult(Action::Status, st.error());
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
        res.msg = statusReport(status.value(), res.dataRoot, out.game);
        res.modName = out.game.modName;
        res.gameDir = out.game.gameDir;
        return res;
    });
    return out;
}

}  // namespace d2r

// ESC instant leave: the two pause layouts take "fields" and "children" from
// the ESC variant. They are shared files, so the state remembers what they
// held before the first activation and what was written since. A file that
// still holds exactly what was written takes the plain path; one that
// somebody changed since is judged member by member, so that a base mod's
// update or another mod's edit is kept instead of ending in a refusal, and a
// member of ours is never left behind or recorded as an original.
#include "installer/plan/pause_patch.h"

#include <string>
#include <vector>

#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "platform/hash.h"

namespace d2r {

namespace {

// A layout as an object; a top-level null fails like a parse error.
Result<JSONValue> parseLayout(const std::string& text, const std::string& rel) {
    auto parsed = parseJSONC(text);
    if (!parsed.isOk()) return makeError("pause JSON 파싱 실패 " + rel + ": " + parsed.error().text);
    if (!parsed.value().asObject())
        return makeError("pause JSON 파싱 실패 " + rel + ": top-level value is null, not an object");
    return parsed;
}

// The variant's document; its read and parse errors pass unchanged.
Result<JSONValue> readVariant(const SourceContext& src, const std::string& rel) {
    auto text = readUnder(src.VariantEscDir, rel);
    if (!text.isOk()) return text.error();
    return parseJSONC(text.value());
}

std::string unrecordedChangeText(const std::vector<std::string>& rels) {
    std::string named;
    for (const auto& rel : rels) named += (named.empty() ? "" : ", ") + rel;
    return "ESC 즉시 리방이 이미 이 대상에 적용되어 있습니다: " + named +
           "\r\n이 설치기 폴더에는 적용 전 원래 내용의 기록이 없습니다. 다른 위치의 설치기 사본이 적용했거나, 상태 "
           "파일이 없어진 이전 설치가 남긴 것입니다. 원래 내용을 짐작해 되돌리지 않으므로 이 대상에 설치하지 "
           "않았습니다.\r\n적용한 설치기 폴더에서 ESC 즉시 리방을 끄거나, 그 폴더의 기록을 이 설치기로 가져온 뒤 "
           "다시 시도하세요 (창: [이전 설치기 기록 가져오기], 명령줄: import <이전 설치기 폴더>).";
}

// A layout that carries the change while this folder's state has no record
// of it: another copy of the installer applied it, or the state is gone.
// Every plan would need the missing original (turning on would record this
// mod's own output as the original, turning off would leave it in place),
// and a guess would lose the real one for good.
Status refuseUnrecordedChange(const std::string& dataRoot, const SourceContext& src,
                              const std::vector<std::string>& files) {
    std::vector<std::string> carrying;
    for (const auto& rel : files) {
        // A target file that cannot be read or parsed is skipped here: it
        // proves no change of ours, and turning the option on reports it where
        // it reads it. The variant must be readable; its error ends the plan.
        // One member of ours is enough: it would end up in the baseline.
        auto text = readUnder(dataRoot, rel);
        if (!text.isOk()) continue;
        auto doc = parseJSONC(text.value());
        if (!doc.isOk() || !doc.value().asObject()) continue;
        auto variant = readVariant(src, rel);
        if (!variant.isOk()) return variant.error();
        if (judgeEscMembers(doc.value(), variant.value()).any()) carrying.push_back(rel);
    }
    if (carrying.empty()) return Status();
    return makeError(unrecordedChangeText(carrying));
}

// The base document with the variant's two members (an absent one becomes
// null), written and owned. recordBaseline: this is a first activation on
// the base, which becomes the baseline (its bytes, or "absent" when the base
// is the vanilla copy because the target has no such file).
Status applyVariant(Plan& plan, const std::string& rel, const std::string& baseText, bool fromTarget,
                    const JSONValue& variant, bool recordBaseline) {
    if (recordBaseline) plan.NewState.EscBaseline[rel] = baselineFromBytes(fromTarget, baseText);
    auto doc = parseLayout(baseText, rel);
    if (!doc.isOk()) return doc.error();
    JSONValue out = std::move(doc).value();
    for (const auto& key : escMemberKeys()) (*out.asObject())[key] = escMemberOf(variant, key);
    auto text = marshalLayout(out, baseText.size());
    if (!text.isOk()) return makeError(rel + ": " + text.error().text);
    std::string hash = hashBytes(text.value());
    plan.NewState.EscOwnedHash[rel] = hash;
    plan.Writes.push_back(WriteOp{rel, std::move(text).value(), std::move(hash)});
    return Status();
}

// A pause layout of a target where ESC is active, as found.
struct Examined {
    enum Kind {
        Owned,     // exactly what was written: the plain path
        Absent,    // deleted since: nothing of ours is left in it
        Carries,   // changed since, every member the variant sets still ours
        Part,      // changed since, some of those members still ours, the others somebody else's
        Replaced,  // changed since, none of ours left
    } kind = Owned;
    std::string bytes;
    JSONValue doc;                  // Carries, Part, Replaced
    JSONValue variant;              // Carries, Part, Replaced
    std::vector<std::string> ours;  // Carries, Part: the members that still hold our value
    std::vector<std::string> theirs;  // Part: the members somebody else changed
};

// Our whole value with somebody else's content added into it: neither
// putting the original back nor keeping the member would be right, so the
// whole action stops before anything changes.
Error mixedRefusal(const std::string& rel, const std::vector<std::string>& keys) {
    return makeError(rel + "의 ESC 항목 " + quotedKeys(keys) +
                     "에 이 모드가 ESC 즉시 리방으로 넣은 값과 다른 모드나 프로그램이 더한 내용이 섞여 있습니다. "
                     "어느 쪽도 잃지 않고 나눌 수 없어 아무것도 바꾸지 않았습니다.\r\n그 항목에서 더해진 내용이나 이 "
                     "모드의 값을 직접 정리하거나, 바뀌기 전의 백업을 복구한 뒤 다시 시도하세요.");
}

// A file that is unreadable fails with unreadable, a changed one that does
// not parse with changed: it no longer proves what it holds. An absent one
// holds nothing of ours.
Result<Examined> examine(const std::string& dataRoot, const std::string& rel, const InstallerState& st,
                         const SourceContext& src, const std::string& unreadable, const std::string& changed) {
    Examined e;
    auto bytes = readUnder(dataRoot, rel);
    if (!bytes.isOk()) {
        if (!bytes.error().notFound()) return makeError(unreadable);
        e.kind = Examined::Absent;
        return e;
    }
    e.bytes = std::move(bytes).value();
    if (hashBytes(e.bytes) == ownedHash(st, rel)) return e;
    auto doc = parseJSONC(e.bytes);
    if (!doc.isOk() || !doc.value().asObject()) return makeError(changed);
    e.doc = std::move(doc).value();
    auto variant = readVariant(src, rel);
    if (!variant.isOk()) return variant.error();
    e.variant = std::move(variant).value();
    const EscMembers judged = judgeEscMembers(e.doc, e.variant);
    if (auto mixed = judged.keys(EscMemberState::Mixed); !mixed.empty()) return mixedRefusal(rel, mixed);
    e.ours = judged.keys(EscMemberState::Ours);
    e.theirs = judged.keys(EscMemberState::Theirs);
    e.kind = judged.whole() ? Examined::Carries : judged.any() ? Examined::Part : Examined::Replaced;
    return e;
}

// The original's "fields" and "children": from the baseline, or, for a file
// that did not exist before the first activation, from the vanilla copy,
// which stands in for it wherever a file somebody changed is kept.
struct Original {
    bool existed = false;
    std::string bytes;  // the baseline's, when it existed
    JSONValue doc;
};

Result<Original> originalOf(const InstallerState& st, const std::string& rel, const SourceContext& src) {
    auto it = st.EscBaseline.find(rel);
    if (it == st.EscBaseline.end()) return makeError("ESC baseline state 누락: " + rel);
    Original o;
    o.existed = it->second.Existed;
    Result<std::string> text = o.existed ? it->second.Bytes() : readUnder(src.VanillaDir, rel);
    if (!text.isOk()) return text.error();
    auto doc = parseLayout(text.value(), rel);
    if (!doc.isOk()) return doc.error();
    if (o.existed) o.bytes = std::move(text).value();
    o.doc = std::move(doc).value();
    return o;
}

// The changed file with the original's members back where they still hold
// our value (a member the original lacked is left out again) and every other
// member kept. When that is the original itself, its exact bytes, comments
// and form included.
Result<std::string> withOriginalMembers(const Examined& e, const Original& o) {
    JSONValue merged = e.doc;
    JSONObject& obj = *merged.asObject();
    for (const auto& key : e.ours) {
        if (const JSONValue* m = member(o.doc.asObject(), key)) {
            obj[key] = *m;
        } else {
            obj.erase(key);
        }
    }
    if (o.existed && sameJSONValue(merged, o.doc)) return o.bytes;
    return marshalLayout(merged, e.bytes.size() + o.bytes.size());
}

// A reinstall over a changed file: its baseline becomes the file as it is,
// with the original's members back where ours still stand, so that it holds
// nothing of ours and turning ESC off later keeps everybody else's change.
// A baseline that is missing or does not parse fails the plan. Gives the
// original, which tells whether the file existed before ESC came on.
Result<Original> rebaseOnto(Plan& plan, const std::string& rel, const Examined& e, const SourceContext& src) {
    auto original = originalOf(plan.NewState, rel, src);
    if (!original.isOk()) return original.error();
    auto baseline = withOriginalMembers(e, original.value());
    if (!baseline.isOk()) return makeError(rel + ": " + baseline.error().text);
    plan.NewState.EscBaseline[rel] = baselineFromBytes(true, baseline.value());
    return original;
}

// Reinstall over a changed file that still carries the change: no write.
// What the file holds now is recorded as owned.
Status keepCarried(Plan& plan, const std::string& rel, const Examined& e, const SourceContext& src) {
    auto original = rebaseOnto(plan, rel, e, src);
    if (!original.isOk()) return original.error();
    plan.NewState.EscOwnedHash[rel] = hashBytes(e.bytes);
    std::string notice = rel + "가 ESC 적용 후 바뀌었지만 ESC 변경은 그대로 있어 다시 쓰지 않았습니다. 바뀐 내용은 "
                               "ESC를 끌 때에도 유지됩니다";
    if (!original.value().existed)
        notice += " (원래 없던 파일이지만, ESC를 끄면 지우지 않고 ESC 항목만 기본(vanilla) 내용으로 되돌립니다)";
    plan.Notices.push_back(notice);
    return Status();
}

std::string plainKeys(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
}

// Reinstall over a file where only some members still hold our value: the
// change is written again over the new baseline.
Status reapplyOverPart(Plan& plan, const std::string& rel, const Examined& e, const SourceContext& src) {
    if (auto original = rebaseOnto(plan, rel, e, src); !original.isOk()) return original.error();
    if (auto s = applyVariant(plan, rel, e.bytes, true, e.variant, false); !s.isOk()) return s;
    plan.Notices.push_back(rel + "가 ESC 적용 후 일부 바뀌어 있어(다른 곳에서 바뀐 ESC 항목: " + plainKeys(e.theirs) +
                           ") ESC를 다시 적용했습니다. 바뀐 항목은 ESC를 끌 때 되돌아갈 내용으로 기록했습니다");
    return Status();
}

// Turning off over a changed file that still holds some or all of the
// change: only the members that still hold our value go back.
Status restoreOurMembers(Plan& plan, const std::string& rel, const Examined& e, const SourceContext& src) {
    auto original = originalOf(plan.NewState, rel, src);
    if (!original.isOk()) return original.error();
    auto text = withOriginalMembers(e, original.value());
    if (!text.isOk()) return makeError(rel + ": " + text.error().text);
    plan.Writes.push_back(WriteOp{rel, std::move(text).value()});
    const bool existed = original.value().existed;
    if (e.kind == Examined::Carries) {
        plan.Notices.push_back(
            existed ? rel + "가 ESC 적용 후 바뀌어 있어 ESC 항목(fields, children)만 원래대로 되돌리고 다른 변경은 그대로 "
                            "두었습니다"
                    : rel + "가 ESC 적용 후 바뀌어 있어 ESC 항목(fields, children)만 기본(vanilla) 내용으로 되돌리고 다른 "
                            "변경은 그대로 두었습니다. 원래 없던 파일이지만 그 변경을 지키려고 지우지 않았습니다");
        return Status();
    }
    std::string notice = rel + "가 ESC 적용 후 일부 바뀌어 있어 아직 이 모드의 값인 ESC 항목(" + plainKeys(e.ours) + ")만 " +
                         (existed ? "원래대로" : "기본(vanilla) 내용으로") + " 되돌리고, 다른 곳에서 바뀐 ESC 항목(" +
                         plainKeys(e.theirs) + ")도 다른 변경도 그대로 두었습니다";
    if (!existed) notice += ". 원래 없던 파일이지만 그 변경을 지키려고 지우지 않았습니다";
    plan.Notices.push_back(notice);
    return Status();
}

// Reinstall over a file deleted since: a first activation on the vanilla
// copy, as if the file had never been there.
Status reapplyOverAbsent(Plan& plan, const std::string& rel, const SourceContext& src) {
    auto vanilla = readUnder(src.VanillaDir, rel);
    if (!vanilla.isOk()) return vanilla.error();
    auto variant = readVariant(src, rel);
    if (!variant.isOk()) return variant.error();
    if (auto s = applyVariant(plan, rel, vanilla.value(), false, variant.value(), true); !s.isOk()) return s;
    plan.Notices.push_back(rel + "가 ESC 적용 후 지워져 있어 기본(vanilla) 내용에 ESC를 새로 적용했습니다. ESC를 끄면 이 "
                                 "파일을 다시 지웁니다");
    return Status();
}

// The plain way back of one file: its baseline's bytes, or its deletion.
Status planRestoration(Plan& plan, const InstallerState& st, const std::string& rel) {
    auto it = st.EscBaseline.find(rel);
    if (it == st.EscBaseline.end()) return makeError("ESC baseline state 누락: " + rel);
    auto bytes = it->second.Bytes();
    if (!bytes.isOk()) return bytes.error();
    if (it->second.Existed) {
        plan.Writes.push_back(WriteOp{rel, std::move(bytes).value()});
    } else {
        plan.Deletes.push_back(DeleteOp{rel});
    }
    return Status();
}

// First activation of each file: its current content, or the vanilla copy
// where the target has none, becomes its baseline.
Status activate(Plan& plan, const std::string& dataRoot, const SourceContext& src,
                const std::vector<std::string>& files) {
    for (const auto& rel : files) {
        auto base = readTargetOrBaseline(dataRoot, rel, src);
        if (!base.isOk()) return base.error();
        auto variant = readVariant(src, rel);
        if (!variant.isOk()) return variant.error();
        if (auto s = applyVariant(plan, rel, base.value().content, base.value().fromTarget, variant.value(), true);
            !s.isOk()) {
            return s;
        }
    }
    return Status();
}

// The pause layouts of src that ESC, active in st, already covers, and the
// controller ones it does not yet: ESC came on from a source without the
// controller family, so they have no record and take a first activation.
struct ActiveFiles {
    std::vector<std::string> covered, fresh;
};
ActiveFiles splitActive(const InstallerState& st, const SourceContext& src) {
    ActiveFiles out;
    for (const auto& rel : pauseLayoutFilesOf(src)) {
        const bool fresh = isControllerPath(rel) && !st.EscBaseline.count(rel) && !st.EscOwnedHash.count(rel);
        (fresh ? out.fresh : out.covered).push_back(rel);
    }
    return out;
}

// Option on, already active.
Status reinstall(Plan& plan, const std::string& dataRoot, const SourceContext& src) {
    InstallerState& st = plan.NewState;
    const ActiveFiles active = splitActive(st, src);
    if (auto s = refuseUnrecordedChange(dataRoot, src, active.fresh); !s.isOk()) return s;
    const auto& files = active.covered;
    // Both files are judged before anything is planned, so a refusal names
    // the first file in order that cannot be reinstalled.
    std::vector<Examined> found;
    for (const auto& rel : files) {
        auto e = examine(dataRoot, rel, st, src, "ESC 즉시 리방 소유 파일 누락/변경: " + rel,
                         "ESC 즉시 리방 적용 후 " + rel + "가 외부에서 변경되었습니다. 안전한 재설치를 위해 중단합니다");
        if (!e.isOk()) return e.error();
        found.push_back(std::move(e).value());
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& rel = files[i];
        const Examined& e = found[i];
        Status s;
        switch (e.kind) {
            case Examined::Owned: {
                // The baseline of the first activation stays, so turning the
                // option off restores the file as it was before it.
                auto variant = readVariant(src, rel);
                s = variant.isOk() ? applyVariant(plan, rel, e.bytes, true, variant.value(), false) : variant.status();
                break;
            }
            case Examined::Absent: s = reapplyOverAbsent(plan, rel, src); break;
            case Examined::Carries: s = keepCarried(plan, rel, e, src); break;
            case Examined::Part: s = reapplyOverPart(plan, rel, e, src); break;
            case Examined::Replaced:
                // The old baseline describes a file that no longer exists: this
                // is a first activation on the file as it is now.
                s = applyVariant(plan, rel, e.bytes, true, e.variant, true);
                plan.Notices.push_back(rel + "가 ESC 적용 후 다른 내용으로 바뀌어 있어 지금 파일에 ESC를 새로 "
                                             "적용했습니다. ESC를 끄면 지금 파일로 되돌아갑니다");
                break;
        }
        if (!s.isOk()) return s;
    }
    if (auto s = activate(plan, dataRoot, src, active.fresh); !s.isOk()) return s;
    st.EscActive = true;
    return Status();
}

// Option off, active. Each file is examined completely before the next. A
// controller layout ESC never covered holds nothing of ours to take back.
Status deactivate(Plan& plan, const std::string& dataRoot, const SourceContext& src) {
    InstallerState& st = plan.NewState;
    const ActiveFiles active = splitActive(st, src);
    if (auto s = refuseUnrecordedChange(dataRoot, src, active.fresh); !s.isOk()) return s;
    for (const auto& rel : active.covered) {
        auto e = examine(dataRoot, rel, st, src, "ESC 즉시 리방 파일을 안전하게 되돌릴 수 없습니다: " + rel,
                         rel + "가 ESC 적용 후 변경되어 자동 OFF 복구를 중단합니다");
        if (!e.isOk()) return e.error();
        Status s;
        switch (e.value().kind) {
            case Examined::Owned: s = planRestoration(plan, st, rel); break;
            case Examined::Absent:
                // Nothing of ours is left in a file that is gone; its record
                // goes with the rest below.
                plan.Notices.push_back(rel + "가 ESC 적용 후 지워져 있어 되돌릴 ESC 변경이 없으므로 그대로 두었습니다");
                break;
            case Examined::Carries:
            case Examined::Part: s = restoreOurMembers(plan, rel, e.value(), src); break;
            case Examined::Replaced:
                // Nothing of ours is left to undo; the baseline goes with the
                // rest of the record below.
                plan.Notices.push_back(rel + "가 ESC 적용 후 다른 내용으로 바뀌어 ESC 변경이 남아 있지 않으므로 "
                                             "그대로 두었습니다");
                break;
        }
        if (!s.isOk()) return s;
    }
    st.EscActive = false;
    st.EscBaseline = {};
    st.EscOwnedHash = {};
    return Status();
}

}  // namespace

Result<TargetOrBaseline> readTargetOrBaseline(const std::string& dataRoot, const std::string& rel,
                                              const SourceContext& src) {
    auto target = readUnder(dataRoot, rel);
    if (target.isOk()) return TargetOrBaseline{std::move(target).value(), true};
    if (!target.error().notFound()) return target.error();
    auto vanilla = readUnder(src.VanillaDir, rel);
    if (!vanilla.isOk()) return vanilla.error();
    return TargetOrBaseline{std::move(vanilla).value(), false};
}

Status planPauseRestorations(Plan& plan, const std::string& dataRoot, const InstallerState& st,
                             const std::vector<std::string>& rels) {
    for (const auto& rel : rels) {
        auto abs = safeJoin(dataRoot, rel);
        auto h = abs.isOk() ? hashFile(abs.value()) : abs.error();
        if (!h.isOk()) return makeError("ESC 즉시 리방 파일을 안전하게 되돌릴 수 없습니다: " + rel);
        if (h.value().sha256 != ownedHash(st, rel)) {
            return makeError(rel + "가 ESC 적용 후 변경되어 자동 OFF 복구를 중단합니다");
        }
        if (auto s = planRestoration(plan, st, rel); !s.isOk()) return s;
    }
    return Status();
}

Status buildPausePatches(Plan& plan, const std::string& dataRoot, const Options& eff, const SourceContext& src) {
    InstallerState& st = plan.NewState;
    if (st.EscActive) return eff.EscInstant ? reinstall(plan, dataRoot, src) : deactivate(plan, dataRoot, src);

    const std::vector<std::string> files = pauseLayoutFilesOf(src);
    if (auto s = refuseUnrecordedChange(dataRoot, src, files); !s.isOk()) return s;
    if (!eff.EscInstant) return Status();
    if (auto s = activate(plan, dataRoot, src, files); !s.isOk()) return s;
    st.EscActive = true;
    return Status();
}

}  // namespace d2r

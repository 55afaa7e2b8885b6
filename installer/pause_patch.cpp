// ESC instant leave: the two pause layouts take "fields" and "children" from
// the ESC variant. They are shared files, so the state remembers what they
// held before the first activation and what was written since.
#include <string>

#include "base/paths.h"
#include "installer/contract.h"
#include "installer/jsonc.h"
#include "installer/patchers.h"
#include "platform/fs.h"
#include "platform/hash.h"

namespace d2r {

namespace {


// SHA-256 of the target file, or nothing when it cannot be hashed.
Result<std::string> targetHash(const std::string& dataRoot, const std::string& rel) {
    auto joined = safeJoin(dataRoot, rel);
    if (!joined.isOk()) return joined.error();
    auto h = hashFile(joined.value());
    if (!h.isOk()) return h.error();
    return h.value().sha256;
}

std::string ownedHash(const InstallerState& st, const std::string& rel) {
    auto it = st.EscOwnedHash.find(rel);
    return it == st.EscOwnedHash.end() ? std::string() : it->second;
}

std::string escAlreadyAppliedText(const std::string& rel) {
    return "ESC 즉시 리방이 이미 이 대상에 적용되어 있습니다: " + rel +
           "\r\n다른 위치의 설치기 사본이 적용했거나, 상태 파일이 없어진 이전 설치가 남긴 것입니다. 이 설치기는 "
           "이 파일을 원래 상태로 기록할 수 없습니다.\r\n적용한 설치기에서 ESC 즉시 리방을 끄거나, ESC 적용 전 "
           "백업을 복구한 뒤 다시 설치하세요.";
}

// Cases "on": the target (or vanilla) document with the variant's two members.
Status patchOne(Plan& plan, const std::string& dataRoot, const std::string& rel, const SourceContext& src,
                bool recordBaseline) {
    auto base = readTargetOrBaseline(dataRoot, rel, src);
    if (!base.isOk()) return base.error();

    // The baseline is the very text the patch starts from: the target's bytes,
    // or "absent" when the base came from the vanilla copy because the target
    // had no such file. A second read could see a different file.
    if (recordBaseline)
        plan.NewState.EscBaseline[rel] = baselineFromBytes(base.value().fromTarget, base.value().content);

    auto parsed = parseJSONC(base.value().content);
    if (!parsed.isOk()) return makeError("pause JSON 파싱 실패 " + rel + ": " + parsed.error().text);
    JSONValue doc = std::move(parsed).value();

    auto variantText = readUnder(src.VariantEscDir, rel);
    if (!variantText.isOk()) return variantText.error();
    auto variant = parseJSONC(variantText.value());
    if (!variant.isOk()) return variant.error();
    const JSONObject* v = variant.value().asObject();

    JSONObject* obj = doc.asObject();
    if (!obj) return makeError("pause JSON 파싱 실패 " + rel + ": top-level value is null, not an object");
    const JSONValue before = recordBaseline ? doc : JSONValue();
    const JSONValue* fields = member(v, "fields");
    const JSONValue* children = member(v, "children");
    (*obj)["fields"] = fields ? *fields : JSONValue();
    (*obj)["children"] = children ? *children : JSONValue();
    // A first activation over a layout that already carries the change would
    // record this mod's own output as the original, and turning ESC off would
    // then leave it in place. It was put there by another copy of the
    // installer (another state) or by an install whose state is gone.
    if (recordBaseline && base.value().fromTarget && doc == before) return makeError(escAlreadyAppliedText(rel));

    auto text = marshalJSON(doc);
    if (!text.isOk()) return text.error();
    plan.NewState.EscOwnedHash[rel] = hashBytes(text.value());
    plan.Writes.push_back(WriteOp{rel, std::move(text).value()});
    return Status::ok();
}

}  // namespace

bool carriesEscChange(const JSONValue& layout, const JSONValue& variant) {
    const JSONObject* obj = layout.asObject();
    if (!obj) return false;
    const JSONObject* v = variant.asObject();
    const JSONValue none;
    for (const char* key : {"fields", "children"}) {
        const JSONValue* mine = member(obj, key);
        const JSONValue* theirs = member(v, key);
        if (!(*(mine ? mine : &none) == *(theirs ? theirs : &none))) return false;
    }
    return true;
}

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
        auto h = targetHash(dataRoot, rel);
        if (!h.isOk()) return makeError("ESC 즉시 리방 파일을 안전하게 되돌릴 수 없습니다: " + rel);
        if (h.value() != ownedHash(st, rel)) {
            return makeError(rel + "가 ESC 적용 후 변경되어 자동 OFF 복구를 중단합니다");
        }
        auto it = st.EscBaseline.find(rel);
        if (it == st.EscBaseline.end()) return makeError("ESC baseline state 누락: " + rel);
        auto bytes = it->second.Bytes();
        if (!bytes.isOk()) return bytes.error();
        if (it->second.Existed) {
            plan.Writes.push_back(WriteOp{rel, std::move(bytes).value()});
        } else {
            plan.Deletes.push_back(DeleteOp{rel});
        }
    }
    return Status::ok();
}

Status buildPausePatches(Plan& plan, const std::string& dataRoot, const Options& eff, const SourceContext& src) {
    InstallerState& st = plan.NewState;
    const auto& files = pauseLayoutFiles();

    if (eff.EscInstant) {
        const bool active = st.EscActive;
        if (active) {
            // A reinstall may only overwrite what this installer wrote itself.
            for (const auto& rel : files) {
                auto h = targetHash(dataRoot, rel);
                if (!h.isOk()) return makeError("ESC 즉시 리방 소유 파일 누락/변경: " + rel);
                if (h.value() != ownedHash(st, rel)) {
                    return makeError("ESC 즉시 리방 적용 후 " + rel +
                                     "가 외부에서 변경되었습니다. 안전한 재설치를 위해 중단합니다");
                }
            }
        }
        // The baselines of the first activation are kept across reinstalls, so
        // turning the option off restores the files as they were before it.
        for (const auto& rel : files) {
            if (auto s = patchOne(plan, dataRoot, rel, src, !active); !s.isOk()) return s;
        }
        st.EscActive = true;
        return Status::ok();
    }

    if (!st.EscActive) return Status::ok();

    if (auto s = planPauseRestorations(plan, dataRoot, st, files); !s.isOk()) return s;
    st.EscActive = false;
    st.EscBaseline = {};
    st.EscOwnedHash = {};
    return Status::ok();
}

}  // namespace d2r

/*
 * Compares a plan held in memory with the files the target holds now and turns the result into
 * text for the player. describePlan reads each planned path under the data root, sorts the change
 * into new, changed, removed or same, and for HUD panels and pause layouts also parses the old and
 * new text to say what changes inside. The pause comparison needs the ESC variant from the source
 * context as its yardstick. previewText then renders the finished list without touching the disk,
 * so it is only as fresh as the describePlan call that made it.
 */
#include "installer/plan/preview.h"

#include <algorithm>
#include <optional>

#include "base/paths.h"
#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/layouts/esc_members.h"
#include "installer/plan/patchers.h"
#include "platform/hash.h"

namespace d2r {

namespace {

constexpr const char* kHudEntries[] = {kHudRestartEntry, kHudExitEntry};
constexpr const char* kEscMembersText = "ESC 항목(fields, children)";

// The managed HUD entries a HUD panel text holds; none when it does not parse.
std::vector<std::string> hudEntriesIn(const std::optional<std::string>& text) {
    std::vector<std::string> found;
    if (!text) return found;
    auto doc = parseJSONC(*text);
    if (!doc.isOk() || !doc.value().asObject()) return found;
    const JSONValue* children = member(doc.value().asObject(), "children");
    if (!children || !children->asArray()) return found;
    // The names drive the outer loop, so the result follows the order of kHudEntries, not that of
    // the file, and a name that occurs twice among the children is reported once.
    for (const char* name : kHudEntries) {
        for (const auto& child : *children->asArray()) {
            const JSONValue* n = child.asObject() ? member(child.asObject(), "name") : nullptr;
            if (n && n->asString() && *n->asString() == name) {
                found.push_back(name);
                break;
            }
        }
    }
    return found;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// Compares names only: an entry that was merely moved or edited is neither added nor removed and
// falls to the last line. A before text that does not parse counts as holding no entries, so those
// in the after text show as added.
std::vector<std::string> hudChanges(const std::optional<std::string>& before, const std::optional<std::string>& after) {
    const auto was = hudEntriesIn(before), will = hudEntriesIn(after);
    std::vector<std::string> added, removed;
    for (const auto& n : will)
        if (std::find(was.begin(), was.end(), n) == was.end()) added.push_back(n);
    for (const auto& n : was)
        if (std::find(will.begin(), will.end(), n) == will.end()) removed.push_back(n);
    std::vector<std::string> out;
    if (!added.empty()) out.push_back("HUD 항목 추가: " + joined(added));
    if (!removed.empty()) out.push_back("HUD 항목 제거: " + joined(removed));
    if (out.empty() && before && after && *before != *after)
        out.push_back("HUD 항목은 그대로, 다른 항목은 유지한 채 출력 형식으로 다시 씀");
    return out;
}

// How much of the change a pause layout text holds; nothing when it does not parse.
EscMembers escMembersIn(const std::optional<std::string>& text, const JSONValue& variant) {
    if (!text) return {};
    auto doc = parseJSONC(*text);
    if (!doc.isOk() || !doc.value().asObject()) return {};
    return judgeEscMembers(doc.value(), variant);
}

// An unreadable or unparsable variant is an error, since nothing can be judged without it, while a
// missing or unparsable layout merely counts as holding none of the change.
Result<std::vector<std::string>> pauseChanges(const std::string& rel, const std::optional<std::string>& before,
                                              const std::optional<std::string>& after, const SourceContext& src) {
    auto variantText = readUnder(src.VariantEscDir, rel);
    if (!variantText.isOk()) return variantText.error();
    auto variant = parseJSONC(variantText.value());
    if (!variant.isOk()) return variant.error();
    const EscMembers was = escMembersIn(before, variant.value()), will = escMembersIn(after, variant.value());
    // A file that holds the change only in part is set again when it ends
    // whole, and put back when nothing of ours is left in it.
    const bool wasWhole = !was.members.empty() && was.whole(), willWhole = !will.members.empty() && will.whole();
    // Going from nothing or a part to only a part matches no case below and yields no line.
    std::vector<std::string> out;
    if (!wasWhole && willWhole) out.push_back(std::string(kEscMembersText) + " 설정");
    if (was.any() && !will.any() && !wasWhole) {
        // Only the members that still held our value go back.
        out.push_back("ESC 항목(" + joined(was.keys(EscMemberState::Ours)) + ")만 원래대로 되돌림");
    } else if (was.any() && !will.any()) {
        // No after text means the plan deletes the file, so the wording tells a deletion from a
        // rewrite with the old values.
        out.push_back(after ? std::string(kEscMembersText) + " 원래대로 되돌림"
                            : std::string(kEscMembersText) + " 되돌림: ESC 적용 전에 없던 파일이라 삭제");
    }
    // Said even when other bytes of the layout change, since it speaks of the ESC members alone.
    if (wasWhole && willWhole) out.push_back(std::string(kEscMembersText) + " 유지");
    return out;
}

}  // namespace

const char* fileChangeLabel(FileChange c) {
    switch (c) {
        case FileChange::New: return "새 파일";
        case FileChange::Changed: return "변경";
        case FileChange::Removed: return "삭제";
        case FileChange::Same: return "같은 내용";
    }
    return "";
}

Result<std::vector<PlannedFile>> describePlan(const std::string& dataRoot, const Plan& plan,
                                              const SourceContext& src) {
    std::vector<PlannedFile> out;
    auto describe = [&](const std::string& rel, const std::optional<std::string>& after) -> Status {
        auto read = readUnder(dataRoot, rel);
        // Only a missing file may pass, as it makes a write new; another read error must stop the
        // preview, or an existing file would be listed as new.
        if (!read.isOk() && !read.error().notFound()) return read.error();
        std::optional<std::string> before;
        if (read.isOk()) before = std::move(read).value();
        PlannedFile f;
        f.rel = rel;
        if (!after) {
            f.change = FileChange::Removed;
        } else if (!before) {
            f.change = FileChange::New;
        } else {
            f.change = *before == *after ? FileChange::Same : FileChange::Changed;
        }
        if (isHudPanel(rel)) {
            f.inside = hudChanges(before, after);
        } else if (isPauseLayout(rel)) {
            auto inside = pauseChanges(rel, before, after, src);
            if (!inside.isOk()) return inside.error();
            f.inside = std::move(inside).value();
        }
        out.push_back(std::move(f));
        return Status();
    };
    for (const auto& w : plan.Writes)
        if (auto st = describe(w.Rel, w.Data); st.failed()) return st.error();
    for (const auto& d : plan.Deletes)
        if (auto st = describe(d.Rel, std::nullopt); st.failed()) return st.error();
    // Beside the data folder, so named from the .mpq folder; never anything but new.
    if (!plan.ModInfo.empty()) {
        // A data root ending in "x.mpq/data" gives "x.mpq/modinfo.json".
        out.push_back(PlannedFile{paths::baseName(paths::dirName(dataRoot)) + "/modinfo.json", FileChange::New,
                                  {"게임이 모드를 불러올 때 읽는 파일 (data 폴더 밖)"}});
    }
    return out;
}

// New and removed files count too, so one new, one changed and one same file give 2.
size_t changingFiles(const std::vector<PlannedFile>& files) {
    size_t n = 0;
    for (const auto& f : files)
        if (f.change != FileChange::Same) ++n;
    return n;
}

std::string previewText(const std::vector<PlannedFile>& files) {
    if (files.empty()) return "쓰거나 지울 파일이 없습니다.";
    const size_t changing = changingFiles(files);
    std::string out = "쓰거나 지울 파일 " + std::to_string(files.size()) + "개 (내용이 바뀌는 파일 " +
                      std::to_string(changing) + "개):";
    for (const auto& f : files) {
        // Each line break comes before its line, so the text ends without one.
        out += "\r\n[" + std::string(fileChangeLabel(f.change)) + "] " + f.rel;
        for (const auto& line : f.inside) out += "\r\n    - " + line;
    }
    return out;
}

}  // namespace d2r

// The shared HUD panel: only the two entries of this mod are added or removed;
// every other member of the target's file stays as it was.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "installer/contract.h"
#include "installer/jsonc.h"
#include "installer/paths.h"
#include "installer/plan.h"
#include "platform/fs.h"

namespace d2r {

namespace {

const char* kRestartEntry = "OpenQuickRestartHud";
const char* kExitEntry = "OpenQuickExitHud";

bool isManagedEntry(const JSONValue& v) {
    const std::string* name = stringMember(v.asObject(), "name");
    return name && (*name == kRestartEntry || *name == kExitEntry);
}

// Decodes one UTF-8 sequence at i; an invalid byte counts as a one-byte
// non-space character.
uint32_t decodeAt(std::string_view s, size_t i, size_t& len) {
    auto b = static_cast<unsigned char>(s[i]);
    len = 1;
    if (b < 0x80) return b;
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) return 0xFFFD;
    uint32_t cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (c & 0x3F);
    }
    len = static_cast<size_t>(extra) + 1;
    return cp;
}

bool isUnicodeSpace(uint32_t cp) {
    switch (cp) {
        case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

// Trims white space, Unicode white space included, from both ends.
std::string_view trimSpace(std::string_view s) {
    size_t start = 0;
    while (start < s.size()) {
        size_t len = 1;
        if (!isUnicodeSpace(decodeAt(s, start, len))) break;
        start += len;
    }
    size_t end = s.size();
    while (end > start) {
        // Step back to the first byte of the last sequence.
        size_t lead = end - 1;
        while (lead > start && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80 && end - lead < 4) --lead;
        size_t len = 1;
        uint32_t cp = decodeAt(s, lead, len);
        if (lead + len != end || !isUnicodeSpace(cp)) break;
        end = lead;
    }
    return s.substr(start, end - start);
}

Result<std::string> readUnder(const std::string& root, const std::string& rel) {
    auto joined = safeJoin(root, rel);
    if (!joined.isOk()) return joined.error();
    return fs::readFile(joined.value());
}

const JSONValue* firstNamed(const JSONArray& children, const std::string& name) {
    for (const auto& c : children) {
        const std::string* n = stringMember(c.asObject(), "name");
        if (n && *n == name) return &c;
    }
    return nullptr;
}

}  // namespace

std::string stripMust(std::string_view text) {
    auto r = stripJSONC(text);
    return r.isOk() ? std::move(r).value() : std::string();
}

Status buildHudPatch(Plan& plan, const std::string& dataRoot, const Options& eff, const SourceContext& src) {
    const std::string relPath = rel::kHudPanel;
    const bool wanted = eff.ExitButton || eff.RestartButtons;

    auto target = readUnder(dataRoot, relPath);
    std::string base;
    bool targetExisted = true;
    if (target.isOk()) {
        base = std::move(target).value();
    } else {
        if (!target.error().notFound()) return target.error();
        if (!wanted) return Status::ok();
        // A target without a HUD panel gets the game's own one with our entries.
        auto vanilla = readUnder(src.VanillaDir, relPath);
        if (!vanilla.isOk()) return vanilla.error();
        base = std::move(vanilla).value();
        targetExisted = false;
    }

    auto parsed = parseJSONC(base);
    if (!parsed.isOk()) return makeError("target hud JSON 파싱 실패: " + parsed.error().text);
    JSONValue doc = std::move(parsed).value();

    JSONArray children;
    bool removed = false;
    const JSONValue* oldChildren = member(doc.asObject(), "children");
    if (const JSONArray* old = oldChildren ? oldChildren->asArray() : nullptr) {
        children.reserve(old->size() + 2);
        for (const auto& c : *old) {
            if (isManagedEntry(c)) {
                removed = true;
                continue;
            }
            children.push_back(c);
        }
    }

    // The entries are taken from the source's own copy, even when none is
    // wanted, so that a broken source is noticed on every install.
    auto srcText = readUnder(src.DataDir, relPath);
    if (!srcText.isOk()) return srcText.error();
    auto srcDoc = parseJSONC(srcText.value());
    if (!srcDoc.isOk()) return srcDoc.error();
    const JSONValue* srcChildrenVal = member(srcDoc.value().asObject(), "children");
    static const JSONArray kNone;
    const JSONArray& srcChildren = srcChildrenVal && srcChildrenVal->asArray() ? *srcChildrenVal->asArray() : kNone;

    for (auto [on, name] : {std::pair<bool, const char*>{eff.RestartButtons, kRestartEntry},
                            std::pair<bool, const char*>{eff.ExitButton, kExitEntry}}) {
        if (!on) continue;
        const JSONValue* entry = firstNamed(srcChildren, name);
        if (!entry) return makeError(std::string("source hud timer missing: ") + name);
        children.push_back(*entry);
    }

    JSONObject* obj = doc.asObject();
    if (!obj) return makeError("target hud JSON 파싱 실패: top-level value is null, not an object");
    (*obj)["children"] = JSONValue(std::move(children));
    auto text = marshalJSON(doc);
    if (!text.isOk()) return text.error();

    if (targetExisted) {
        // A file that holds none of our entries is never reformatted.
        if (!removed && !wanted) return Status::ok();
        const std::string before = stripMust(base);
        const std::string after = stripMust(text.value());
        if (trimSpace(before) == trimSpace(after)) return Status::ok();
    }
    plan.Writes.push_back(WriteOp{relPath, std::move(text).value()});
    return Status::ok();
}

}  // namespace d2r

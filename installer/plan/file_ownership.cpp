/*
 * Reads a dedicated file from the target and grades who owns it. Both finders start from one
 * reader that marks a present file Ours provisionally. For a layout, the signature check then
 * settles the kind within the same call. A sprite keeps the provisional kind until the caller
 * passes it to spriteOwnership with the recorded hash and the source's bytes.
 */
#include "installer/plan/file_ownership.h"

#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/layouts/restart_order.h"
#include "platform/hash.h"

namespace d2r {

namespace {

// The target's content, or Absent; a read failure other than absence is an error.
Result<FoundFile> readFound(const std::string& dataRoot, const std::string& rel) {
    auto target = readUnder(dataRoot, rel);
    if (!target.isOk()) {
        if (target.error().notFound()) return FoundFile{};
        return target.error();
    }
    return FoundFile{Ownership::Ours, std::move(target).value(), false};
}

}  // namespace

Result<bool> jsonSignature(std::string_view content, const std::string& want) {
    auto parsed = parseJSONC(content);
    if (!parsed.isOk()) return parsed.error();
    // Without a string "name" the answer is false rather than an error, so the layout becomes
    // Foreign.
    const std::string* name = stringMember(parsed.value().asObject(), "name");
    return name != nullptr && *name == want;
}

Result<FoundFile> findDedicatedLayout(const std::string& dataRoot, const LayoutFile& f) {
    auto found = readFound(dataRoot, f.rel);
    if (!found.isOk() || found.value().kind == Ownership::Absent) return found;
    auto sig = jsonSignature(found.value().content, f.signature);
    if (!sig.isOk()) return sig.error();
    if (!sig.value()) found.value().kind = Ownership::Foreign;
    return found;
}

bool layoutAsWritten(const std::string& rel, const std::string& content, const std::string& recordedHash,
                     const std::string& source) {
    if (hashBytes(content) == recordedHash || content == source) return true;
    if (!isQuickRestartHud(rel)) return false;
    // The restart HUD is written in the chosen order: either order of the
    // source is as written.
    auto doc = parseJSONC(content);
    for (RestartOrderKind order : {RestartOrderKind::NormalToHell, RestartOrderKind::HellToNormal}) {
        // Parsed afresh on each pass because applyRestartOrder edits the object in place; the
        // second order must start from the untouched source.
        auto want = parseJSONC(source);
        if (!doc.isOk() || !want.isOk() || !want.value().asObject()) return false;
        if (applyRestartOrder(*want.value().asObject(), order).failed()) return false;
        if (sameJSONValue(doc.value(), want.value())) return true;
    }
    return false;
}

Result<FoundFile> findDedicatedSprite(const std::string& dataRoot, const std::string& rel) {
    return readFound(dataRoot, rel);
}

void spriteOwnership(FoundFile& found, const std::string& recordedHash, const std::string& source) {
    if (found.kind == Ownership::Absent) return;
    found.sourceCopy = found.content == source;
    // A record outranks the source comparison: a sprite equal to the source but not to its
    // recorded hash is Edited with sourceCopy true, so planSprite refuses to overwrite it yet
    // still deletes it when the feature is off.
    if (!recordedHash.empty()) {
        found.kind = hashBytes(found.content) == recordedHash ? Ownership::Ours : Ownership::Edited;
    } else {
        found.kind = found.sourceCopy ? Ownership::Ours : Ownership::Foreign;
    }
}

}  // namespace d2r

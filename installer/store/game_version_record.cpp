/*
 * Keeps one version string per data root as a small JSON object, in the folder that also holds the
 * root's state file. Reading and saving both go through the side-file functions of state.cpp,
 * which bound the size and replace the file by rename. Saving an empty version deletes the record,
 * and loading tells a missing record from a damaged one.
 */
#include "installer/store/game_version_record.h"

#include "base/text.h"
#include "installer/json/json_members.h"
#include "installer/json/jsonc.h"
#include "installer/store/state.h"
#include "platform/fs.h"

namespace d2r {

namespace {

constexpr const char* kRecordName = "game_version.json";
constexpr const char* kVersionKey = "gameVersion";

}  // namespace

std::string gameVersionRecordPath(const std::string& installerDir, const std::string& dataRoot) {
    return stateSidePath(installerDir, dataRoot, kRecordName);
}

Result<std::optional<std::string>> loadGameVersionRecord(const std::string& installerDir,
                                                         const std::string& dataRoot) {
    auto bytes = readStateSideFile(gameVersionRecordPath(installerDir, dataRoot));
    if (!bytes.isOk()) return bytes.error();
    // A missing file is a success without a value; a folder in its place, a file too large or a
    // failed read has already returned as an error above.
    if (!bytes.value()) return std::optional<std::string>();
    auto parsed = parseJSONStrict(*bytes.value());
    if (!parsed.isOk()) return makeError("게임 버전 기록 손상: " + parsed.error().text);
    const JSONObject* o = parsed.value().asObject();
    std::string version;
    if (!o) return makeError("게임 버전 기록 손상: JSON 객체가 아닙니다");
    if (auto st = readString(o, kVersionKey, version); st.failed()) return makeError("게임 버전 기록 손상: " + st.text());
    // An empty string on record means the same as no record, matching the save, which does not
    // write one.
    if (version.empty()) return std::optional<std::string>();
    return std::optional<std::string>(printable(version));
}

Status saveGameVersionRecord(const std::string& installerDir, const std::string& dataRoot, const std::string& version) {
    const std::string path = gameVersionRecordPath(installerDir, dataRoot);
    if (version.empty()) {
        // No record is the common case (no game found): nothing to do then,
        // nor where something that is no record of ours stands in its place.
        if (auto st = fs::stat(path); !st.isOk() || st.value().isDir) return Status();
        auto st = fs::removeFile(path);
        // The file may vanish between the stat and the removal; it is gone then, which is what was
        // wanted, so not found counts as success.
        return st.failed() && st.error().notFound() ? Status() : st;
    }
    // If this save fails, saveStateSideFile also removes the older record, so an earlier version
    // does not pass for the present one.
    JSONWriter w(2);
    w.beginObject();
    w.key(kVersionKey);
    w.string(version);
    w.endObject();
    return saveStateSideFile(path, w.finish());
}

}  // namespace d2r

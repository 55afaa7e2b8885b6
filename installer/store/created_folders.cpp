#include "installer/store/created_folders.h"

#include <algorithm>
#include <optional>

#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/store/state.h"
#include "platform/fs.h"

namespace d2r {

namespace {

constexpr const char* kRecordName = "created_folders.json";

// The folders a record's bytes name, or nothing when they are not a list of
// sound relative folder paths under dataRoot.
std::optional<std::vector<std::string>> decodeCreatedFolders(const std::string& bytes, const std::string& dataRoot) {
    auto parsed = parseJSONStrict(bytes);
    if (!parsed.isOk()) return std::nullopt;
    const JSONArray* list = parsed.value().asArray();
    if (!list) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : *list) {
        const std::string* rel = item.asString();
        if (!rel || rel->find('\\') != std::string::npos || !safeJoin(dataRoot, *rel).isOk()) return std::nullopt;
        out.push_back(*rel);
    }
    return out;
}

// The record's bytes at path; nothing when it is missing, unreadable, too
// large or no file.
std::optional<std::string> recordBytes(const std::string& path) {
    auto bytes = readStateSideFile(path);
    return bytes.isOk() ? std::move(bytes).value() : std::nullopt;
}

}  // namespace

std::string createdFoldersPath(const std::string& installerDir, const std::string& dataRoot) {
    return stateSidePath(installerDir, dataRoot, kRecordName);
}

std::vector<std::string> loadCreatedFolders(const std::string& installerDir, const std::string& dataRoot,
                                            const std::string& typedRoot) {
    std::string path = createdFoldersPath(installerDir, dataRoot);
    if (!typedRoot.empty() && !fs::exists(path)) path = createdFoldersPath(installerDir, typedRoot);
    auto bytes = recordBytes(path);
    if (!bytes) return {};
    return decodeCreatedFolders(*bytes, dataRoot).value_or(std::vector<std::string>{});
}

std::string encodeCreatedFolders(std::vector<std::string> folders) {
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    JSONWriter w(2);
    w.beginArray();
    for (const auto& rel : folders) w.string(rel);
    w.endArray();
    return w.finish();
}

Status saveCreatedFolders(const std::string& installerDir, const std::string& dataRoot,
                          const std::vector<std::string>& folders) {
    const std::string path = createdFoldersPath(installerDir, dataRoot);
    const std::string bytes = encodeCreatedFolders(folders);
    auto was = recordBytes(path);
    if (was ? *was == bytes : folders.empty() && !fs::exists(path)) return Status::ok();
    return saveStateFolderFile(path, bytes);
}

}  // namespace d2r

#include "installer/store/created_folders.h"

#include <algorithm>
#include <optional>

#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/store/state.h"
#include "platform/case_fold.h"
#include "platform/fs.h"

namespace d2r {

namespace {

constexpr const char* kRecordName = "created_folders.json";

// A recorded folder in the form the removal compares: forward slashes, lower
// case, no empty or "." steps, as every relative path of the mod is spelled,
// so that a record written by hand or by another copy in another spelling
// still names the folder. Nothing when it is no sound folder under dataRoot.
std::optional<std::string> canonicalFolder(const std::string& text, const std::string& dataRoot) {
    std::string rel = lowerUnicode(text);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    if (rel == kRecordedDataRoot || rel == kRecordedArchiveFolder || rel == kRecordedModFolder) return rel;
    // A drive or a stream is never a folder of ours, and the text as written
    // must already stay under the data root.
    if (rel.find(':') != std::string::npos || !safeJoin(dataRoot, rel).isOk()) return std::nullopt;
    std::string out;
    for (size_t start = 0; start <= rel.size();) {
        size_t end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        const std::string step = rel.substr(start, end - start);
        start = end + 1;
        if (step.empty() || step == ".") continue;
        if (step == "..") return std::nullopt;
        out += (out.empty() ? "" : "/") + step;
    }
    if (out.empty() || !safeJoin(dataRoot, out).isOk()) return std::nullopt;
    return out;
}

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
        auto folder = rel ? canonicalFolder(*rel, dataRoot) : std::nullopt;
        if (!folder) return std::nullopt;
        out.push_back(*folder);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The record's bytes at path; nothing when it is missing, unreadable, too
// large or no file.
std::optional<std::string> recordBytes(const std::string& path) {
    auto bytes = readStateSideFile(path);
    return bytes.isOk() ? std::move(bytes).value() : std::nullopt;
}

bool isFileAt(const std::string& path) {
    auto st = fs::stat(path);
    return st.isOk() && !st.value().isDir;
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
    // Nothing to record where no record can be read (none, or something that
    // is no file of ours in its place) needs no save: it already counts as none.
    if (was ? *was == bytes : folders.empty() && !isFileAt(path)) return Status();
    return saveStateSideFile(path, bytes);
}

}  // namespace d2r

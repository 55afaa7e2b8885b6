/*
 * Stores what the installer knows about each data root as JSON, one folder per root, and proves it
 * on the way back in. A root is hashed into a key that names its folder, where state.json and the
 * smaller side records lie together. Loading runs from bytes through strict JSON and decoding to
 * the checks of family, root and baseline in stateFromBytes; decoding alone proves only the shape.
 * Saving writes a temporary file, flushes it and renames it into place. State files and side
 * records share that path but differ on failure: SaveState leaves the old file, while a side
 * record is removed.
 */
#include "installer/store/state.h"

#include "base/paths.h"
#include "base/text.h"
#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/base64.h"
#include "installer/json/json_members.h"
#include "installer/json/jsonc.h"
#include "installer/places/target.h"
#include "platform/fs.h"
#include "platform/hash.h"

namespace d2r {

// A file that did not exist gives an empty string as a success, just like an empty file, so a
// caller that must tell them apart looks at Existed. Otherwise the decoded bytes must match the
// recorded hash before they are handed out.
Result<std::string> BaselineEntry::Bytes() const {
    if (!Existed) return std::string();
    auto decoded = base64Decode(DataBase64);
    if (!decoded.isOk()) return decoded.error();
    if (hashBytes(decoded.value()) != SHA256) return makeError("ESC baseline state hash 불일치");
    return decoded.value();
}

// The hash is taken over the raw content, not over its base64 text, because Bytes() compares it
// after decoding. With existed false the content is ignored.
BaselineEntry baselineFromBytes(bool existed, const std::string& content) {
    if (!existed) return BaselineEntry{};
    return BaselineEntry{true, base64Encode(content), hashBytes(content)};
}

// Sets the family and root that stateFromBytes later demands; a state saved without them would be
// refused at the next load.
InstallerState newState(const std::string& dataRoot) {
    InstallerState s;
    s.Version = kFormatVersion;
    s.InstallerFamilyID = kInstallerFamilyID;
    s.DataRoot = dataRoot;
    return s;
}

// An empty string means that no hash is on record for rel. The lookup does not add an entry.
std::string ownedHash(const InstallerState& state, const std::string& rel) {
    auto it = state.EscOwnedHash.find(rel);
    return it == state.EscOwnedHash.end() ? std::string() : it->second;
}

std::string lastOwnedHash(const InstallerState& state, const std::string& rel) {
    auto it = state.LastOwnedHashes.find(rel);
    return it == state.LastOwnedHashes.end() ? std::string() : it->second;
}

// The key is the first 16 characters of the hash and the root cannot be read back from it, so the
// root is also stored in the state and compared on loading. Changing how the key is made would
// leave existing state folders unfound.
std::string stateKey(const std::string& dataRoot) {
    // The cleaned text as written: no case folding.
    return hashBytes(paths::clean(dataRoot)).substr(0, 16);
}

std::string statesDir(const std::string& installerDir) { return paths::join(installerDir, "installer_state"); }

std::string stateFileOfKey(const std::string& installerDir, const std::string& key) {
    return paths::join(paths::join(statesDir(installerDir), key), "state.json");
}

std::string statePath(const std::string& installerDir, const std::string& dataRoot) {
    return stateFileOfKey(installerDir, stateKey(dataRoot));
}

// Derived from statePath, so a side record shares the folder and key of its root's state.json.
std::string stateSidePath(const std::string& installerDir, const std::string& dataRoot, const std::string& name) {
    return paths::join(paths::dirName(statePath(installerDir, dataRoot)), name);
}

// Only a missing file gives an empty optional; a folder, something that is no disk file, an
// oversized file or a failed read is an error. Callers can thus treat "none" and "unusable"
// differently.
Result<std::optional<std::string>> readStateSideFile(const std::string& path) {
    // Each side record is a line or a short list; a larger file is not ours.
    constexpr size_t kSideRecordMaxBytes = 1u << 20;
    auto head = fs::readHead(path, kSideRecordMaxBytes);
    if (!head.isOk()) {
        if (head.error().notFound()) return std::optional<std::string>();
        return head.error();
    }
    switch (head.value().kind) {
        case fs::FileKind::Folder: return makeError(printable(path) + ": 파일이 아니라 폴더입니다");
        case fs::FileKind::Other: return makeError(printable(path) + ": 디스크의 파일이 아닙니다");
        case fs::FileKind::File: break;
    }
    // The read stops at the limit of 1 << 20 = 1048576 bytes, so a truncated result holds only the
    // start of the file and must not be used.
    if (head.value().truncated) return makeError(printable(path) + ": 1 MiB보다 큽니다");
    return std::optional<std::string>(std::move(head.value().bytes));
}

namespace {

// An empty map leaves its key out altogether; decodeState takes a missing key as an empty map, so
// nothing is lost.
void writeStringMap(JSONWriter& w, const char* key, const std::map<std::string, std::string>& m) {
    if (m.empty()) return;
    w.key(key);
    w.beginObject();
    for (const auto& [k, v] : m) {
        w.key(k);
        w.string(v);
    }
    w.endObject();
}

// Null counts as an empty map. Errors name the full path of the value, such as
// "escOwnedHash.<key>", and entries read before an error stay in out, so a caller drops the result
// on failure.
Status decodeStringMap(const JSONValue& v, const std::string& where, std::map<std::string, std::string>& out) {
    if (v.isNull()) return Status();
    const JSONObject* o = v.asObject();
    if (!o) return jsonTypeError(where, "object");
    for (const auto& [k, val] : *o) {
        std::string s;
        if (auto st = decodeString(val, where + "." + printable(k), s); st.failed()) return st;
        out[k] = s;
    }
    return Status();
}

// Null gives a default entry. Whether the base64 text and the hash agree is not looked at here;
// findBaselineDefect does that once the data root is known.
Result<BaselineEntry> decodeBaseline(const JSONValue& v, const std::string& where) {
    BaselineEntry e;
    if (v.isNull()) return e;
    const JSONObject* o = v.asObject();
    if (!o) return jsonTypeError(where, "object");
    const std::string prefix = where + ".";
    if (auto st = readBool(o, "existed", e.Existed, prefix); st.failed()) return st.error();
    if (auto st = readString(o, "dataBase64", e.DataBase64, prefix); st.failed()) return st.error();
    if (auto st = readString(o, "sha256", e.SHA256, prefix); st.failed()) return st.error();
    return e;
}

}  // namespace

// Writes into the caller's writer, so the same object can stand alone, as in encodeState, or as a
// value inside a larger document.
void writeState(JSONWriter& w, const InstallerState& s) {
    w.beginObject();
    w.key("version");
    w.integer(s.Version);
    w.key("installerFamilyId");
    w.string(s.InstallerFamilyID);
    w.key("dataRoot");
    w.string(s.DataRoot);
    w.key("escActive");
    w.boolean(s.EscActive);
    if (!s.EscBaseline.empty()) {
        w.key("escBaseline");
        w.beginObject();
        for (const auto& [k, e] : s.EscBaseline) {
            w.key(k);
            w.beginObject();
            w.key("existed");
            w.boolean(e.Existed);
            writeOptional(w, "dataBase64", e.DataBase64);
            writeOptional(w, "sha256", e.SHA256);
            w.endObject();
        }
        w.endObject();
    }
    writeStringMap(w, "escOwnedHash", s.EscOwnedHash);
    writeStringMap(w, "lastOwnedHashes", s.LastOwnedHashes);
    w.endObject();
}

std::string encodeState(const InstallerState& s) {
    JSONWriter w(2);
    writeState(w, s);
    return w.finish();
}

// Checks types only, and null gives a default state. Family, root and baseline contents are left
// to stateFromBytes, so a state that comes straight from here is not yet proven to belong to a
// target.
Result<InstallerState> decodeState(const JSONValue& v) {
    InstallerState s;
    if (v.isNull()) return s;
    const JSONObject* o = v.asObject();
    if (!o) return jsonTypeError("InstallerState", "object");
    if (auto st = readInt(o, "version", s.Version); st.failed()) return st.error();
    if (auto st = readString(o, "installerFamilyId", s.InstallerFamilyID); st.failed()) return st.error();
    if (auto st = readString(o, "dataRoot", s.DataRoot); st.failed()) return st.error();
    if (auto st = readBool(o, "escActive", s.EscActive); st.failed()) return st.error();
    if (auto m = member(o, "escBaseline"); m && !m->isNull()) {
        const JSONObject* b = m->asObject();
        if (!b) return jsonTypeError("escBaseline", "object");
        for (const auto& [k, val] : *b) {
            auto e = decodeBaseline(val, "escBaseline." + printable(k));
            if (!e.isOk()) return e.error();
            s.EscBaseline[k] = e.value();
        }
    }
    if (auto m = member(o, "escOwnedHash"))
        if (auto st = decodeStringMap(*m, "escOwnedHash", s.EscOwnedHash); st.failed()) return st.error();
    if (auto m = member(o, "lastOwnedHashes"))
        if (auto st = decodeStringMap(*m, "lastOwnedHashes", s.LastOwnedHashes); st.failed()) return st.error();
    return s;
}

// Reports the first defect met. badKey tells a path that does not stay under root from content
// that does not decode or match its hash; stateFromBytes words its message by it.
std::optional<BaselineDefect> findBaselineDefect(const InstallerState& s, const std::string& root) {
    for (const auto& [rel, entry] : s.EscBaseline) {
        // The key is checked before Existed is looked at, because an entry for a file that was
        // absent still names a path.
        if (auto abs = safeJoin(root, rel); !abs.isOk()) return BaselineDefect{printable(rel), true, abs.error()};
        if (!entry.Existed) continue;
        if (auto bytes = entry.Bytes(); !bytes.isOk()) return BaselineDefect{printable(rel), false, bytes.error()};
    }
    return std::nullopt;
}

Result<InstallerState> LoadState(const std::string& installerDir, const std::string& dataRoot,
                                 const std::string& typedRoot) {
    auto data = fs::readFile(statePath(installerDir, dataRoot));
    // Only "not found" leads to the typed spelling's key. Any other failure on the first file is
    // returned, so a state that exists but cannot be read is not passed over for another one.
    if (!data.isOk() && data.error().notFound() && !typedRoot.empty())
        data = fs::readFile(statePath(installerDir, typedRoot));
    if (!data.isOk()) {
        // Neither place has a file: the target starts with a fresh state, which exists in memory
        // only until SaveState writes it.
        if (data.error().notFound()) return newState(dataRoot);
        return data.error();
    }
    // A state found under typedRoot is still checked against dataRoot.
    return stateFromBytes(data.value(), dataRoot);
}

Result<InstallerState> decodeStateBytes(const std::string& bytes) {
    auto parsed = parseJSONStrict(bytes);
    if (!parsed.isOk()) return parsed.error();
    return decodeState(parsed.value());
}

// Looks in the same two places as LoadState, but for existence only: a damaged state file counts
// as present.
bool hasStateFile(const std::string& installerDir, const std::string& dataRoot, const std::string& typedRoot) {
    return fs::exists(statePath(installerDir, dataRoot)) ||
           (!typedRoot.empty() && fs::exists(statePath(installerDir, typedRoot)));
}

// The one way from raw bytes to a usable state. Bad JSON, wrong types and baseline defects come
// back as DamagedState; a state of another family or root is an ordinary error, since the file
// itself may be whole.
Result<InstallerState> stateFromBytes(const std::string& bytes, const std::string& dataRoot) {
    auto decoded = decodeStateBytes(bytes);
    if (!decoded.isOk()) return damagedState(decoded.error().text);
    InstallerState s = std::move(decoded).value();
    if (s.InstallerFamilyID != kInstallerFamilyID || !sameDataRoot(s.DataRoot, dataRoot))
        return makeError("설치기 상태 파일 대상/계열 불일치");
    if (auto d = findBaselineDefect(s, paths::clean(dataRoot))) {
        if (d->badKey) return damagedState(d->error.text);
        return damagedState("ESC baseline " + d->key + ": " + d->error.text);
    }
    // sameDataRoot may have accepted another spelling. SaveState derives its key from this field,
    // so taking the caller's spelling makes the next save land where LoadState looks first.
    s.DataRoot = dataRoot;
    return s;
}

// The place follows from state.DataRoot alone, so the field must hold the root that later loads
// will ask for.
Status SaveState(const std::string& installerDir, const InstallerState& state) {
    return saveStateFolderFile(statePath(installerDir, state.DataRoot), encodeState(state));
}

Status saveStateFolderFile(const std::string& path, const std::string& bytes) {
    if (auto st = fs::createDirs(paths::dirName(path)); st.failed()) return st;
    return saveStateBytes(path, bytes, true);
}

// After a failed save the temporary file and the old record are both removed, as far as that
// succeeds: a missing record reads as "none", whereas an old one would pass for current. The first
// error is returned whatever the removals do.
Status saveStateSideFile(const std::string& path, const std::string& bytes) {
    Status st = saveStateFolderFile(path, bytes);
    if (st.ok()) return st;
    (void)fs::removeFile(stateTempPath(path));
    // The stat keeps the removal to files; a folder standing at this path is left alone.
    if (auto was = fs::stat(path); was.isOk() && !was.value().isDir) (void)fs::removeFile(path);
    return st;
}

// A fixed name, so that saveStateSideFile can find and remove what a failed save left behind.
std::string stateTempPath(const std::string& path) { return path + ".tmp"; }

// The file at path changes only in the last step, so a failed write or check leaves it as it was.
// The temporary file is not removed here; a caller that wants it gone finds it through
// stateTempPath.
Status saveStateBytes(const std::string& path, const std::string& bytes, bool replace, fs::ReadBack* readBack,
                      const std::function<Status()>& checkWritten) {
    const std::string tmp = stateTempPath(path);
    // Flushed before the rename: a power loss must never leave an empty state
    // file in place of the old one (it would block every later install).
    if (auto st = fs::writeFile(tmp, bytes, fs::CreateMode::Overwrite, true, readBack); st.failed()) return st;
    // Runs while the new bytes lie only in the temporary file, the last moment at which the caller
    // can still refuse them.
    if (checkWritten) {
        if (auto st = checkWritten(); st.failed()) return st;
    }
    return fs::rename(tmp, path, replace);
}

// The kind sets damage apart from other failures, so callers need not read the message text to
// recognise it.
Error damagedState(const std::string& why) {
    return makeError("설치기 상태 파일 손상: " + why, ErrorKind::DamagedState);
}

}  // namespace d2r

// The per-target installer state file under the installer folder.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/result.h"

namespace d2r {

namespace fs {
struct ReadBack;
}

struct BaselineEntry {
    bool Existed = false;
    std::string DataBase64;
    std::string SHA256;

    // The saved bytes, checked against SHA256 ("ESC baseline state hash 불일치").
    Result<std::string> Bytes() const;
    bool operator==(const BaselineEntry&) const = default;
};

BaselineEntry baselineFromBytes(bool existed, const std::string& content);

struct InstallerState {
    int64_t Version = 0;
    std::string InstallerFamilyID;
    std::string DataRoot;
    bool EscActive = false;
    std::map<std::string, BaselineEntry> EscBaseline;
    std::map<std::string, std::string> EscOwnedHash;
    std::map<std::string, std::string> LastOwnedHashes;

    bool operator==(const InstallerState&) const = default;
};

InstallerState newState(const std::string& dataRoot);

// The hash this installer recorded for the pause layout rel when it wrote it;
// empty when it holds none.
std::string ownedHash(const InstallerState& state, const std::string& rel);
// The hash this installer recorded for the dedicated file rel when it last
// wrote it; empty when it holds none.
std::string lastOwnedHash(const InstallerState& state, const std::string& rel);

// Where state files live: installer folder\installer_state\<key>\state.json,
// the key being 16 hex of SHA-256 of the cleaned root as written.
std::string stateKey(const std::string& dataRoot);
// installer folder\installer_state
std::string statesDir(const std::string& installerDir);
// The state file of the key folder key under installerDir.
std::string stateFileOfKey(const std::string& installerDir, const std::string& key);
std::string statePath(const std::string& installerDir, const std::string& dataRoot);
// A record of dataRoot's kept in a file of its own named name beside its
// state file, so that state.json keeps its form.
std::string stateSidePath(const std::string& installerDir, const std::string& dataRoot, const std::string& name);
// A side record's bytes, read within a bound no record of ours comes near:
// nothing when the file is missing; an error when it cannot be read, is a
// folder or no file on a disk, or is larger than the bound.
Result<std::optional<std::string>> readStateSideFile(const std::string& path);

// The state of dataRoot. When its key holds none, a state kept under the key
// of typedRoot (the root as the user typed it) is taken instead; either way
// the state comes back with dataRoot as its root, so it is saved under
// dataRoot's key from then on.
Result<InstallerState> LoadState(const std::string& installerDir, const std::string& dataRoot,
                                 const std::string& typedRoot = {});
Status SaveState(const std::string& installerDir, const InstallerState& state);
// A file of the state folder saved as the state is: its folder made when
// missing, then saveStateBytes over whatever file was there.
Status saveStateFolderFile(const std::string& path, const std::string& bytes);
// A side record saved as saveStateFolderFile saves it; a save that fails
// leaves no copy beside it and takes away the record it was to replace (never
// a folder in its place), so the record then counts as absent rather than
// standing for what it no longer says. The failure is returned.
Status saveStateSideFile(const std::string& path, const std::string& bytes);
// The raw save under every state file: the bytes written beside path as
// stateTempPath(path) and flushed, then moved onto path (over a file already
// there only with replace), so a power loss never leaves an empty or half
// state in its place. The folder must exist. readBack, when given, reads the
// written copy back through its own handle, and checkWritten may then refuse
// the move; on a failure the copy beside is left as it is.
Status saveStateBytes(const std::string& path, const std::string& bytes, bool replace,
                      fs::ReadBack* readBack = nullptr, const std::function<Status()>& checkWritten = {});
std::string stateTempPath(const std::string& path);
// What LoadState makes of a state file's bytes once it has read them: the
// record, checked against dataRoot, or why it is damaged or another's.
Result<InstallerState> stateFromBytes(const std::string& bytes, const std::string& dataRoot);
// A state file's bytes as a record, whoever's it is; the error is the
// parser's or the decoder's own text, without the Korean wrapper.
Result<InstallerState> decodeStateBytes(const std::string& bytes);
// Whether a state file of dataRoot is there, where LoadState looks for one:
// under its key, else under typedRoot's.
bool hasStateFile(const std::string& installerDir, const std::string& dataRoot, const std::string& typedRoot = {});

// The state record in its file form (two-space indent, one line feed at the end).
std::string encodeState(const InstallerState& state);
// Writes the record into an open JSONWriter (used inside backup manifests).
class JSONWriter;
void writeState(JSONWriter& w, const InstallerState& state);
// A damaged ESC baseline of a state: a key that names no file under the
// root (error: the path refusal), or saved bytes that do not decode to their
// recorded hash (error: the decoder's or the hash message). A state with one
// would make a backup that never validates, so a loaded state and a backup's
// embedded state are both held to it.
struct BaselineDefect {
    std::string key;  // printable form
    bool badKey = false;
    Error error;
};
std::optional<BaselineDefect> findBaselineDefect(const InstallerState& state, const std::string& root);

// Decodes a parsed state object; wrong member types are errors (their text is
// the decoder's message, without the Korean wrapper).
struct JSONValue;
Result<InstallerState> decodeState(const JSONValue& v);

// A state file that exists but does not read as a state: "설치기 상태 파일
// 손상: " and why, of kind DamagedState. Restoring a verified backup writes a
// sound one in its place.
Error damagedState(const std::string& why);

}  // namespace d2r

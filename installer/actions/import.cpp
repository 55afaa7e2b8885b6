#include "installer/actions/import.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <variant>

#include "base/paths.h"
#include "base/text.h"
#include "installer/actions/actions.h"
#include "installer/actions/run_action.h"
#include "installer/files/safe_join.h"
#include "installer/places/target.h"
#include "installer/places/target_session.h"
#include "installer/store/backup.h"
#include "installer/store/backup_layout.h"
#include "installer/store/backup_validate.h"
#include "installer/store/created_folders.h"
#include "installer/store/game_version_record.h"
#include "installer/store/state.h"
#include "platform/case_fold.h"
#include "platform/fs.h"
#include "platform/hash.h"
#include "platform/identity.h"

namespace d2r {

namespace {

// A different backup under a name this folder already uses comes over as
// "<name>_가져옴" (or "_가져옴2" and on).
constexpr std::string_view kRenamedSuffix = "_가져옴";

const char* const kNotOneEntry =
    "폴더 이름이 경로의 한 단계가 아니어서(구분자, 드라이브, 장치 이름, . 또는 .., 끝의 점이나 공백) 열지 않았습니다";

// The entries of dir; none when dir does not exist.
Result<std::vector<fs::DirEntry>> entriesOf(const std::string& dir) {
    auto listed = fs::listDir(dir);
    if (!listed.isOk() && listed.error().notFound()) return std::vector<fs::DirEntry>{};
    return listed;
}

bool allDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}


// A read that failed on something that is there goes on the report as
// unread; anything else that failed to read is the record's own fault.
ImportItem::Outcome outcomeOfFailedRead(const Error& e, const std::string& path) {
    return unreadFailure(e) && !fs::isDir(path) ? ImportItem::Unread : ImportItem::Invalid;
}

// ---- states ----

// A target as the install finds it: cleaned, and in its on-disk spelling
// where it exists.
std::string resolvedRoot(const std::string& root) {
    const std::string cleaned = paths::clean(root);
    return paths::isAbsolute(cleaned) ? longPathSpelling(cleaned) : cleaned;
}

// The data root a state file's bytes name, if they decode as a state that
// names one.
std::optional<std::string> rootNamedBy(const std::string& bytes) {
    auto decoded = decodeStateBytes(bytes);
    if (!decoded.isOk() || decoded.value().DataRoot.empty()) return std::nullopt;
    return decoded.value().DataRoot;
}

// A state of the older folder, read once and found loadable.
struct OlderState {
    std::string key;
    std::string bytes;     // exactly what was read and checked; exactly what is written
    std::string root;      // as the file names it
    std::string resolved;  // the target it stands for
    std::string olderDir;  // the installer folder it was read from
};

// Reads the state under key once and checks those bytes as LoadState would
// check them; the file must also sit under its own key, where LoadState
// looks for it. On failure, the report's item.
std::variant<OlderState, ImportItem> readOlderState(const std::string& olderDir, const std::string& key) {
    ImportItem item{ImportItem::State, ImportItem::Invalid, key, "", "", ""};
    if (!paths::isPlainName(key)) {
        item.why = kNotOneEntry;
        return item;
    }
    const std::string file = stateFileOfKey(olderDir, key);
    auto bytes = fs::readFile(file);
    if (!bytes.isOk()) {
        item.outcome = outcomeOfFailedRead(bytes.error(), file);
        item.why = fs::isDir(file) ? "state.json이 파일이 아니라 폴더입니다" : bytes.error().text;
        return item;
    }
    auto root = rootNamedBy(bytes.value());
    if (!root) {
        // Named as LoadState names it.
        auto loaded = stateFromBytes(bytes.value(), "");
        item.why = loaded.isOk() ? "설치기 상태 파일 대상/계열 불일치" : loaded.error().text;
        return item;
    }
    if (stateKey(*root) != key) {
        item.why = "설치기 상태 파일 대상/계열 불일치";
        return item;
    }
    item.dataRoot = *root;
    if (auto loaded = stateFromBytes(bytes.value(), *root); !loaded.isOk()) {
        item.why = loaded.error().text;
        return item;
    }
    return OlderState{key, std::move(bytes).value(), *root, resolvedRoot(*root), olderDir};
}

// A state of this folder for the target: the file, and the root it names.
struct HereState {
    std::string file;
    std::string root;  // empty when the file does not decode
};

// Looks through every state this folder holds, whatever its key: an older
// install saved under the typed spelling, and LoadState falls back to it.
Result<std::optional<HereState>> stateHereFor(const std::string& installerDir, const std::string& resolved) {
    const std::string ownKeyFile = statePath(installerDir, resolved);
    auto keys = entriesOf(statesDir(installerDir));
    if (!keys.isOk()) return keys.error();
    for (const auto& e : keys.value()) {
        if (!e.isDir || !paths::isPlainName(e.name)) continue;
        const std::string file = stateFileOfKey(installerDir, e.name);
        auto bytes = fs::readFile(file);
        if (!bytes.isOk()) {
            if (bytes.error().notFound() || fs::isDir(file)) continue;
            return makeError("이 설치기의 상태 파일을 읽지 못해 같은 대상의 기록인지 알 수 없습니다: " +
                             bytes.error().text);
        }
        auto root = rootNamedBy(bytes.value());
        // A damaged state counts where LoadState would read it.
        if (!root && equalFoldUnicode(file, ownKeyFile)) return std::optional<HereState>(HereState{file, ""});
        if (root && sameDataRoot(*root, resolved)) return std::optional<HereState>(HereState{file, *root});
    }
    return std::optional<HereState>();
}

// What this import is making: removed again (a file, a folder with
// everything in it, or an empty folder) unless the import keeps it, on every
// way out, a thrown fault included.
class Partial {
public:
    enum Kind { File, Tree, EmptyFolder };
    Partial(std::string path, Kind kind) : path_(std::move(path)), kind_(kind) {}
    ~Partial() {
        if (path_.empty()) return;
        if (kind_ == File) (void)fs::removeFile(path_);
        if (kind_ == Tree) (void)fs::removeTree(path_);
        if (kind_ == EmptyFolder) (void)fs::removeDir(path_);  // fails, as it should, when anything is in it
    }
    Partial(const Partial&) = delete;
    Partial& operator=(const Partial&) = delete;
    void movedTo(std::string path) { path_ = std::move(path); }
    void keep() { path_.clear(); }

private:
    std::string path_;
    Kind kind_;
};

// Saved as every state file is saved, never over one, and read back through
// the writing handle: the bytes on disk are the bytes that were checked. A
// failure leaves nothing behind.
Status writeStateFile(const std::string& path, const std::string& bytes) {
    const std::string folder = paths::dirName(path);
    if (auto st = fs::createDirs(folder); st.failed()) return st;
    Partial madeFolder(folder, Partial::EmptyFolder);
    const std::string tmp = stateTempPath(path);
    Partial written(tmp, Partial::File);
    ReadBackHash back;
    auto readBackSame = [&]() -> Status {
        auto onDisk = back.result();
        if (!onDisk.isOk() || onDisk.value().sha256 != hashBytes(bytes))
            return makeError("가져온 상태 파일을 다시 읽은 내용이 다릅니다: " + tmp);
        return Status();
    };
    if (auto st = saveStateBytes(path, bytes, false, back.back(), readBackSame); st.failed()) return st;
    written.keep();
    madeFolder.keep();
    return Status();
}

// The records kept beside an imported state come with it, so that a removal
// still takes the folders the install made and status still knows the game
// it was made for; they are saved before the state, so that a state here
// never lacks them. One that does not read there stays behind, as for a
// target installed before it existed: the safe side. Each file this makes
// goes into made, removed again unless the state comes over too.
Status carrySideRecords(const std::string& installerDir, const OlderState& s, std::deque<Partial>& made) {
    auto guarded = [&](const std::string& path, const std::function<Status()>& save) -> Status {
        made.emplace_back(stateTempPath(path), Partial::File);  // what a save cut short leaves beside it
        if (!fs::exists(path)) made.emplace_back(path, Partial::File);
        return save();
    };
    // The older key is the root's own (readOlderState holds it to that).
    const auto folders = loadCreatedFolders(s.olderDir, s.root);
    if (!folders.empty()) {
        if (auto st = guarded(createdFoldersPath(installerDir, s.resolved),
                              [&] { return saveCreatedFolders(installerDir, s.resolved, folders); }); st.failed())
            return st;
    }
    auto version = loadGameVersionRecord(s.olderDir, s.root);
    if (version.isOk() && version.value()) {
        if (auto st = guarded(gameVersionRecordPath(installerDir, s.resolved),
                              [&] { return saveGameVersionRecord(installerDir, s.resolved, *version.value()); }); st.failed())
            return st;
    }
    return Status();
}

ImportItem placeState(const std::string& installerDir, const OlderState& s) {
    ImportItem item{ImportItem::State, ImportItem::Failed, s.key, s.root, "", ""};
    // State files are written only under their target's lock: the one an
    // install of the resolved root takes.
    TargetSession target(s.root, TargetResolution{s.resolved, TargetModeKind::Mod, false, ""});
    if (auto st = target.lock(); st.failed()) {
        item.why = st.text();
        return item;
    }
    auto here = stateHereFor(installerDir, s.resolved);
    if (!here.isOk()) {
        item.why = here.error().text;
        return item;
    }
    if (here.value()) {
        item.outcome = ImportItem::AlreadyHere;
        item.why = "이 설치기에 이 대상의 상태 파일이 이미 있습니다";
        const HereState& h = *here.value();
        if (!h.root.empty() && paths::clean(h.root) != paths::clean(s.root))
            item.why += " (다른 표기: " + printable(h.root) + ")";
        return item;
    }
    // Under the key the install reads first, its records beside it first.
    const std::string file = statePath(installerDir, s.resolved);
    const std::string keyFolder = paths::dirName(file);
    Partial madeKeyFolder(fs::exists(keyFolder) ? "" : keyFolder, Partial::EmptyFolder);
    std::deque<Partial> sideRecords;
    if (auto st = carrySideRecords(installerDir, s, sideRecords); st.failed()) {
        item.why = "함께 있던 기록을 옮기지 못했습니다: " + st.text();
        return item;
    }
    if (auto st = writeStateFile(file, s.bytes); st.failed()) {
        item.why = st.text();
        return item;
    }
    for (auto& record : sideRecords) record.keep();
    madeKeyFolder.keep();
    item.outcome = ImportItem::Imported;
    return item;
}

std::vector<ImportItem> importStates(const std::string& installerDir, const std::string& olderDir,
                                     const std::vector<std::string>& keys) {
    std::vector<ImportItem> items;
    std::vector<OlderState> loadable;
    for (const auto& key : keys) {
        auto read = readOlderState(olderDir, key);
        if (auto* item = std::get_if<ImportItem>(&read)) {
            items.push_back(std::move(*item));
        } else {
            loadable.push_back(std::move(std::get<OlderState>(read)));
        }
    }
    // Where the older folder holds two states of one target, the one its
    // LoadState reads first (under the resolved root's key) is the one that
    // counts; the other then finds it here.
    std::stable_partition(loadable.begin(), loadable.end(),
                          [](const OlderState& s) { return s.key == stateKey(s.resolved); });
    for (const auto& s : loadable) items.push_back(placeState(installerDir, s));
    std::sort(items.begin(), items.end(), [](const ImportItem& a, const ImportItem& b) { return a.name < b.name; });
    return items;
}

// ---- backups ----

// A backup is copied only as its manifest names it, but a link anywhere in
// it says that it is not the folder a backup made: refused whole.
Status checkNoReparseBelow(const std::string& folder) {
    auto listed = fs::listDir(folder);
    if (!listed.isOk()) return listed.error();
    for (const auto& e : listed.value()) {
        if (!paths::isPlainName(e.name))
            return makeError("backup 폴더에 이름이 경로의 한 단계가 아닌 항목이 있습니다: " + printable(e.name));
        const std::string path = paths::join(folder, e.name);
        if (e.isReparse) return reparseInBackup(path);
        if (e.isDir) {
            if (auto st = checkNoReparseBelow(path); st.failed()) return st;
        }
    }
    return Status();
}


// A folder of our own to copy into, beside where the backup will stand.
Result<std::string> freshFolder(const std::string& dest) {
    for (int n = 1; n <= 100; ++n) {
        const std::string tmp = numberedName(dest, kImportingSuffix, n);
        auto st = fs::createDirExclusive(tmp);
        if (st.isOk()) return tmp;
        if (fs::exists(tmp)) continue;
        return st.error();
    }
    return makeError("가져오기 임시 폴더를 만들 수 없습니다: " + printable(dest));
}

// The manifest and the copies it names, nothing else. Each copy is hashed
// as it streams: that one read proves it is what the manifest says, so no
// byte is read or hashed twice. sourceFault tells a copy of the older
// installer's that is bad or cannot be read from a failure on this side.
Status copyNamedFiles(const std::string& from, const BackupManifest& m, const std::string& to, bool& sourceFault) {
    if (auto st = fs::copyFile(backupManifestPath(from), backupManifestPath(to), fs::CreateMode::CreateNew, true,
                               nullptr); st.failed()) {
        return st;
    }
    for (const auto& e : m.Entries) {
        if (!e.Existed) continue;
        auto src = safeJoin(backupFilesDir(from), e.Path);
        if (!src.isOk()) return src.error();
        auto dst = safeJoin(backupFilesDir(to), e.Path);
        if (!dst.isOk()) return dst.error();
        if (auto st = fs::createDirs(paths::dirName(dst.value())); st.failed()) return st;
        Sha256 h;
        int64_t size = 0;
        auto copied = fs::copyFile(src.value(), dst.value(), fs::CreateMode::CreateNew, true, [&](std::string_view chunk) {
            h.update(chunk);
            size += static_cast<int64_t>(chunk.size());
        });
        if (copied.failed()) {
            // Whose failure: a copy that does not open is the older backup's.
            auto readable = fs::readHead(src.value(), 0);
            if (readable.isOk() && readable.value().kind == fs::FileKind::File) return copied;
            sourceFault = true;
            if (!readable.isOk() && unreadFailure(readable.error())) return readable.error();
            return makeError("backup 파일 검증 실패: " + printable(e.Path));
        }
        if (h.hexDigest() != e.SHA256 || size != e.Size) {
            sourceFault = true;
            return makeError("backup 파일 검증 실패: " + printable(e.Path));
        }
    }
    return Status();
}

// Copied under a name that no listing accepts, checked as a backup's content
// and as the very backup that was validated, moved to its own name, and only
// then marked complete: a copy cut short anywhere is removed, and never
// listed or restored.
Status copyBackup(const std::string& from, const BackupManifest& validated, const std::string& dest,
                  bool& sourceFault) {
    auto tmp = freshFolder(dest);
    if (!tmp.isOk()) return tmp.error();
    Partial partial(tmp.value(), Partial::Tree);
    if (auto st = copyNamedFiles(from, validated, tmp.value(), sourceFault); st.failed()) return st;
    // The copies were hashed as they were copied, against these entries.
    auto copied = validateManifestContent(tmp.value(), "", std::nullopt, nullptr, &validated.Entries);
    if (!copied.isOk()) return copied.error();
    if (!(copied.value() == validated)) return makeError("가져오는 동안 이전 설치기의 백업이 바뀌었습니다");
    if (auto st = fs::rename(tmp.value(), dest, false); st.failed()) return st;
    partial.movedTo(dest);
    if (auto st = fs::writeFile(completeMarkerPath(dest), kBackupCompleteText, fs::CreateMode::CreateNew, true); st.failed())
        return st;
    if (auto m = validateListedBackup(dest, "", std::nullopt, CopyProof::ManifestOnly, nullptr, nullptr); !m.isOk())
        return m.error();
    partial.keep();
    return Status();
}

// The backups folder of this installer and every name in it.
struct HereBackups {
    std::string dir;
    std::vector<std::string> names;

    bool taken(const std::string& name) const {
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return equalFoldUnicode(n, name); });
    }
    // name itself, or name as an earlier import renamed it.
    bool sameOrRenamed(const std::string& here, const std::string& name) const {
        if (equalFoldUnicode(here, name)) return true;
        if (here.size() <= name.size() || !equalFoldUnicode(here.substr(0, name.size()), name)) return false;
        const std::string_view rest = std::string_view(here).substr(name.size());
        return rest.substr(0, kRenamedSuffix.size()) == kRenamedSuffix && allDigits(rest.substr(kRenamedSuffix.size()));
    }
    // The backup here that is the same as m, by manifest (which holds every
    // copy's hash): a repeat import compares manifests and reads no copy.
    // One that cannot be read now leaves the question open: a failure.
    Result<std::optional<std::string>> holding(const std::string& name, const BackupManifest& m) const {
        for (const auto& here : names) {
            if (!paths::isPlainName(here) || !sameOrRenamed(here, name)) continue;
            auto mine = validateListedBackup(paths::join(dir, here), "", std::nullopt, CopyProof::ManifestOnly, nullptr,
                                             nullptr);
            if (!mine.isOk() && unreadFailure(mine.error()))
                return makeError("이 설치기의 백업 " + printable(here) + "을(를) 읽지 못해 같은 백업인지 알 수 없습니다: " +
                                 mine.error().text);
            if (mine.isOk() && mine.value() == m) return std::optional<std::string>(here);
        }
        return std::optional<std::string>();
    }
    std::string freeName(const std::string& name) const {
        for (int n = 1; n <= 100; ++n) {
            const std::string candidate = numberedName(name, kRenamedSuffix, n);
            if (!taken(candidate) && !fs::exists(paths::join(dir, candidate))) return candidate;
        }
        return "";
    }
};

ImportItem importBackup(HereBackups& here, const std::string& olderDir, const std::string& name) {
    ImportItem item{ImportItem::Backup, ImportItem::Invalid, name, "", "", ""};
    if (!paths::isPlainName(name)) {
        item.why = kNotOneEntry;
        return item;
    }
    if (isImportingName(name)) {
        item.why = "가져오는 동안 쓰는 임시 폴더의 이름입니다";
        return item;
    }
    const std::string from = paths::join(backupsDir(olderDir), name);
    // Everything but the copies' hashes, which the copy proves as it reads them.
    auto validated = validateListedBackup(from, "", std::nullopt, CopyProof::ManifestOnly, nullptr, nullptr);
    Status checked = validated.status();
    if (checked.isOk()) checked = checkNoReparseBelow(from);
    if (checked.failed()) {
        item.outcome = unreadFailure(checked.error()) ? ImportItem::Unread : ImportItem::Invalid;
        item.why = checked.text();
        return item;
    }
    auto same = here.holding(name, validated.value());
    if (!same.isOk()) {
        item.outcome = ImportItem::Failed;
        item.why = same.error().text;
        return item;
    }
    if (same.value()) {
        item.outcome = ImportItem::AlreadyHere;
        item.why = "이 설치기에 같은 백업이 이미 있습니다";
        if (*same.value() != name) item.why += ": " + printable(*same.value());
        return item;
    }
    std::string destName = name;
    if (here.taken(name) || fs::exists(paths::join(here.dir, name))) {
        destName = here.freeName(name);
        if (destName.empty()) {
            item.outcome = ImportItem::Failed;
            item.why = "이 설치기에 이름이 같은 다른 백업이 있고, 대신 쓸 이름도 모두 쓰이고 있습니다";
            return item;
        }
    }
    Status st = fs::createDirs(here.dir);
    bool sourceFault = false;
    if (st.isOk()) st = copyBackup(from, validated.value(), paths::join(here.dir, destName), sourceFault);
    if (st.failed()) {
        item.outcome = !sourceFault                   ? ImportItem::Failed
                       : unreadFailure(st.error()) ? ImportItem::Unread
                                                   : ImportItem::Invalid;
        item.why = st.text();
        return item;
    }
    here.names.push_back(destName);
    item.outcome = ImportItem::Imported;
    if (destName != name) item.importedAs = destName;
    return item;
}

// What an earlier import cut short left behind: folders of the import's own
// temporary naming that never got a completion marker.
void removeStaleImports(const std::string& backupsHere) {
    auto listed = fs::listDir(backupsHere);
    if (!listed.isOk()) return;
    for (const auto& e : listed.value()) {
        if (!e.isDir || e.isReparse || !paths::isPlainName(e.name) || !isImportingName(e.name)) continue;
        const std::string folder = paths::join(backupsHere, e.name);
        if (fs::exists(completeMarkerPath(folder))) continue;
        (void)fs::removeTree(folder);
    }
}

// ---- the whole import ----

std::string itemLine(const ImportItem& i) {
    std::string what = i.kind == ImportItem::State ? "상태 파일 " + printable(i.name) : "백업 " + printable(i.name);
    if (!i.dataRoot.empty()) what += " (대상 " + printable(i.dataRoot) + ")";
    switch (i.outcome) {
        case ImportItem::Imported:
            if (!i.importedAs.empty())
                return "가져옴: " + what + ": 이 설치기에 이름이 같은 다른 백업이 있어 " + printable(i.importedAs) +
                       "(이)라는 이름으로 가져왔습니다";
            return "가져옴: " + what;
        case ImportItem::AlreadyHere: return "건너뜀: " + what + ": " + i.why;
        case ImportItem::Invalid: return "검증 실패로 건너뜀: " + what + ": " + i.why;
        case ImportItem::Unread: return "읽지 못함: " + what + ": " + i.why;
        case ImportItem::Failed: break;
    }
    return "가져오지 못함: " + what + ": " + i.why;
}

}  // namespace

bool ImportReport::anyFailed() const {
    return std::any_of(items.begin(), items.end(), [](const ImportItem& i) {
        return i.outcome == ImportItem::Failed || i.outcome == ImportItem::Unread;
    });
}

bool ImportReport::anyUnread() const {
    return std::any_of(items.begin(), items.end(), [](const ImportItem& i) { return i.outcome == ImportItem::Unread; });
}

Result<ImportReport> importInstallerRecords(const std::string& installerDir, const std::string& olderDir) {
    if (!fs::isDir(olderDir)) return makeError("가져올 이전 설치기 폴더가 존재하지 않습니다: " + printable(olderDir));
    auto older = fs::fullPath(olderDir);
    auto here = fs::fullPath(installerDir);
    if (!older.isOk()) return older.error();
    if (!here.isOk()) return here.error();
    if (sameFolder(older.value(), here.value()))
        return makeError("가져올 폴더가 이 설치기 폴더와 같습니다: " + printable(olderDir));
    auto keys = fs::listSubfolders(statesDir(older.value()));
    if (!keys.isOk()) return keys.error();
    auto backups = fs::listSubfolders(backupsDir(older.value()));
    if (!backups.isOk()) return backups.error();
    if (keys.value().empty() && backups.value().empty())
        return makeError("선택한 폴더에 가져올 설치기 기록(installer_state, backups)이 없습니다: " +
                         printable(olderDir));

    HereBackups hereBackups{backupsDir(installerDir), {}};
    removeStaleImports(hereBackups.dir);
    auto hereNames = entriesOf(hereBackups.dir);
    if (!hereNames.isOk()) return hereNames.error();
    for (const auto& e : hereNames.value()) hereBackups.names.push_back(e.name);

    ImportReport report;
    report.items = importStates(installerDir, older.value(), keys.value());
    for (const auto& name : backups.value()) report.items.push_back(importBackup(hereBackups, older.value(), name));
    return report;
}

std::string importReportText(const std::string& olderDir, const ImportReport& report) {
    size_t states = 0, backups = 0;
    for (const auto& i : report.items) {
        if (i.outcome != ImportItem::Imported) continue;
        (i.kind == ImportItem::State ? states : backups)++;
    }
    std::string text = "가져온 폴더: " + printable(olderDir) + "\r\n상태 파일 " + std::to_string(states) + "개, 백업 " +
                       std::to_string(backups) + "개를 가져왔습니다.";
    for (const auto& i : report.items) text += "\r\n" + itemLine(i);
    return text;
}

workResult performImport(const ImportRequest& request) {
    return runAction(Action::Import, request.installerDir, nullptr, [&](ActionRun&) {
        workResult r;
        const std::string olderDir(trimPathText(request.olderInstaller));
        auto report = importInstallerRecords(request.installerDir, olderDir);
        if (!report.isOk()) {
            r.err = report.error();
            return r;
        }
        std::string text = importReportText(olderDir, report.value());
        if (report.value().anyUnread())
            text += "\r\n읽지 못한 기록은 가져오지 않았습니다. 그 파일을 열고 있는 프로그램을 닫거나 권한을 확인한 뒤 "
                    "다시 가져오세요. 그때까지 이전 설치기 폴더를 지우지 마세요.";
        if (report.value().anyFailed()) {
            r.err = makeError("이전 설치기의 기록을 일부 가져오지 못했습니다.\r\n" + text);
        } else {
            r.msg = "이전 설치기 기록 가져오기가 완료되었습니다.\r\n" + text;
        }
        return r;
    });
}

}  // namespace d2r

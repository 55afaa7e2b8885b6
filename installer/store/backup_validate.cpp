#include "installer/store/backup_validate.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/json_members.h"
#include "installer/places/target.h"
#include "installer/store/backup.h"
#include "installer/store/backup_layout.h"
#include "installer/store/backup_verdicts.h"
#include "platform/case_fold.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/hash.h"

namespace d2r {

namespace {

// The manifest's decoding errors say which record they are about.
const std::string kManifestPrefix = "manifest ";

Error typeError(const std::string& where, const char* want) { return jsonTypeError(kManifestPrefix + where, want); }

Result<ManifestEntry> decodeEntry(const JSONValue& v) {
    ManifestEntry e;
    if (v.isNull()) return e;
    const JSONObject* o = v.asObject();
    if (!o) return typeError("entries", "object");
    if (auto st = readString(o, "path", e.Path, kManifestPrefix); st.failed()) return st.error();
    if (auto st = readBool(o, "existed", e.Existed, kManifestPrefix); st.failed()) return st.error();
    if (auto st = readInt(o, "size", e.Size, kManifestPrefix); st.failed()) return st.error();
    if (auto st = readString(o, "sha256", e.SHA256, kManifestPrefix); st.failed()) return st.error();
    return e;
}

Result<BackupManifest> decodeManifest(const JSONValue& v) {
    BackupManifest m;
    if (v.isNull()) return m;
    const JSONObject* o = v.asObject();
    if (!o) return typeError("", "object");
    if (auto st = readInt(o, "version", m.Version, kManifestPrefix); st.failed()) return st.error();
    if (auto st = readString(o, "installerFamilyId", m.InstallerFamilyID, kManifestPrefix); st.failed()) return st.error();
    if (auto st = readString(o, "app", m.App, kManifestPrefix); st.failed()) return st.error();
    if (auto st = readString(o, "appVersion", m.AppVersion, kManifestPrefix); st.failed()) return st.error();
    if (auto st = readString(o, "modName", m.ModName, kManifestPrefix); st.failed()) return st.error();
    if (auto st = readString(o, "modVersion", m.ModVersion, kManifestPrefix); st.failed()) return st.error();
    if (auto st = readString(o, "kind", m.Kind, kManifestPrefix); st.failed()) return st.error();
    if (auto st = readString(o, "createdAt", m.CreatedAt, kManifestPrefix); st.failed()) return st.error();
    if (auto st = readString(o, "dataRoot", m.DataRoot, kManifestPrefix); st.failed()) return st.error();
    if (auto st = readString(o, "targetMode", m.TargetMode, kManifestPrefix); st.failed()) return st.error();
    if (auto st = readBool(o, "neverDeleteAutomatically", m.NeverDeleteAutomatically, kManifestPrefix); st.failed())
        return st.error();
    if (const JSONValue* s = member(o, "installerStateBefore"); s && !s->isNull()) {
        auto state = decodeState(*s);
        if (!state.isOk()) return state.error();
        m.InstallerStateBefore = std::move(state).value();
    }
    if (const JSONValue* list = member(o, "entries"); list && !list->isNull()) {
        const JSONArray* a = list->asArray();
        if (!a) return typeError("entries", "array");
        for (const auto& item : *a) {
            auto e = decodeEntry(item);
            if (!e.isOk()) return e.error();
            m.Entries.push_back(std::move(e).value());
        }
    }
    return m;
}

Status checkEmbeddedState(const InstallerState& s, const std::string& root) {
    if (s.InstallerFamilyID != kInstallerFamilyID || !sameDataRoot(s.DataRoot, root))
        return makeError("backup installer state 대상/계열 불일치");
    if (auto d = findBaselineDefect(s, root)) {
        if (d->badKey) return d->error;
        return makeError("backup installer state baseline 손상: " + d->key);
    }
    return Status();
}

// Every path an install can touch: the only files a restore may write or delete.
bool isManagedPath(const std::string& rel) {
    return std::binary_search(allManagedPaths().begin(), allManagedPaths().end(), rel);
}

// A backup is read only where it lies: a junction or link on the way to
// anything read from it (the folder, its manifest, "files", the folders of the
// copies, a copy) would lead the reads, and so the restore's writes, to
// whatever it points at. Only the paths read are tested, each once: a status
// query for each folder, where listing every folder of every backup cost the
// listing a tenth of its time, and each copy through the handle that hashes
// it. The import, which copies a backup whole, refuses links as it copies.
class ReadPaths {
public:
    Status check(const std::string& path) {
        if (!checked_.insert(path).second) return Status();
        if (hasReparse(path)) return reparseInBackup(path);
        return Status();
    }
    // Every element from `base` (itself included) down to `path`, which lies below it.
    Status checkBelow(const std::string& base, const std::string& path) {
        if (auto st = check(base); st.failed()) return st;
        for (size_t at = path.find('\\', base.size() + 1); at != std::string::npos; at = path.find('\\', at + 1)) {
            if (auto st = check(path.substr(0, at)); st.failed()) return st;
        }
        return check(path);
    }

private:
    std::set<std::string> checked_;
};

// A read that failed on a file that is there: not the file's fault. A folder
// in a file's place also fails its open (access denied), and is the backup's.
bool unreadable(const Error& e, const std::string& path) { return unreadFailure(e) && !fs::isDir(path); }

bool alreadyHashed(const ManifestEntry& e, const std::vector<ManifestEntry>* hashedCopies) {
    return hashedCopies && std::find(hashedCopies->begin(), hashedCopies->end(), e) != hashedCopies->end();
}

// safeJoin under one root for many paths: a managed path (a fixed list of
// plain lower-case names, nothing the system's full-path call would change)
// is joined to the root's full path, resolved once; anything else goes
// through safeJoin itself. The listing joins every entry twice, and on every
// core at once, so the full-path call (which takes a process-wide lock) stays
// out of its loop.
class RootJoin {
public:
    explicit RootJoin(std::string root) : root_(std::move(root)) {}
    Result<std::string> join(const std::string& rel) {
        if (!isManagedPath(rel)) return safeJoin(root_, rel);
        if (!resolved_) {
            auto full = fs::fullPath(root_);
            if (!full.isOk()) return safeJoin(root_, rel);
            fullRoot_ = paths::clean(full.value());
            resolved_ = true;
        }
        std::string out = fullRoot_;
        if (out.empty() || out.back() != '\\') out += '\\';
        for (char c : rel) out += c == '/' ? '\\' : c;
        return out;
    }

private:
    std::string root_;
    std::string fullRoot_;
    bool resolved_ = false;
};

// How one validation proves the copies, and what it learns for the record.
struct CopyProving {
    CopyProof proof = CopyProof::Hash;
    const BackupVerdict* remembered = nullptr;  // trusted only where it matches
    BackupVerdict* learned = nullptr;           // filled as each copy is proven
    bool reachedCopies = false;                 // the backup's own copies were looked at
};

// The remembered verdict of one copy, when it still holds: the same entry,
// and the copy still of the size and last-write time it had when hashed.
bool rememberedHolds(const CopyProving& how, const ManifestEntry& e, const std::string& copy, CopyVerdict& out) {
    if (how.proof != CopyProof::Remembered || !how.remembered) return false;
    const CopyVerdict* found = nullptr;
    for (const auto& c : how.remembered->copies)
        if (c.rel == e.Path) found = &c;
    if (!found || found->sha256 != e.SHA256 || found->size != e.Size) return false;
    auto st = fs::stat(copy);
    if (!st.isOk() || st.value().isReparse || st.value().isDir) return false;
    if (st.value().size != found->size || st.value().lastWrite != found->lastWrite) return false;
    out = *found;
    return true;
}

Status checkEntries(const std::vector<ManifestEntry>& entries, const std::string& folder, const std::string& root,
                    const StopFlag* stop, const std::vector<ManifestEntry>* hashedCopies, CopyProving& how) {
    how.reachedCopies = true;
    const std::string filesDir = backupFilesDir(folder);
    std::set<std::string> seen;
    // Two spellings of one target file ("a/b.json", "A\\b.json") would make a
    // restore write one file twice and then fail its own check; they count as
    // the same path.
    std::set<std::string> seenTargets;
    ReadPaths readPaths;
    RootJoin underRoot(root), underFiles(filesDir);
    for (const auto& e : entries) {
        if (!seen.insert(e.Path).second) return makeError("backup manifest 중복 path: " + printable(e.Path));
        auto abs = underRoot.join(e.Path);
        if (!abs.isOk()) return abs.error();
        if (!seenTargets.insert(lowerUnicode(abs.value())).second)
            return makeError("backup manifest 중복 path: " + printable(e.Path));
        if (!isManagedPath(e.Path)) return makeError("backup manifest 관리 대상이 아닌 path: " + printable(e.Path));
        if (!e.Existed) continue;
        auto copy = underFiles.join(e.Path);
        if (!copy.isOk()) return copy.error();
        // Counting what the manifests say needs no copy at all.
        if (how.proof == CopyProof::ManifestOnly) continue;
        if (auto st = readPaths.checkBelow(filesDir, paths::dirName(copy.value())); st.failed()) return st;
        if (alreadyHashed(e, hashedCopies)) {
            if (auto st = readPaths.check(copy.value()); st.failed()) return st;
            continue;
        }
        CopyVerdict proven;
        if (rememberedHolds(how, e, copy.value(), proven)) {
            if (how.learned) how.learned->copies.push_back(std::move(proven));
            continue;
        }
        // Stamped before it is hashed: a change while it is read moves the
        // time on, and the next listing hashes it again.
        auto before = fs::stat(copy.value());
        // The copy itself is checked through the handle it is hashed through.
        auto h = hashFileNotLink(copy.value(), stop);
        // A link to a folder is no file to open: named as the link it is.
        if (!h.isOk() && (h.error().reparsePoint() || hasReparse(copy.value()))) return reparseInBackup(copy.value());
        // A copy that is there but cannot be read now (held open, access
        // denied) says nothing against the backup: the read's own failure,
        // which names why, so that a caller can tell it from a bad copy.
        if (!h.isOk() && unreadable(h.error(), copy.value())) return h.error();
        if (!h.isOk() || h.value().sha256 != e.SHA256 || h.value().size != e.Size)
            return makeError("backup 파일 검증 실패: " + printable(e.Path));
        if (how.learned && before.isOk() && before.value().size == h.value().size)
            how.learned->copies.push_back({e.Path, h.value().size, before.value().lastWrite, h.value().sha256});
        else if (how.learned)
            how.learned = nullptr;  // a copy with no stamp: nothing to remember
    }
    return Status();
}

}  // namespace

bool unreadFailure(const Error& e) {
    return e.kind == ErrorKind::System && e.sysCode != 0 && !e.notFound() && !e.reparsePoint();
}

Error reparseInBackup(const std::string& path) {
    return makeError("backup 폴더에 junction/symlink/reparse 항목이 있습니다: " + path);
}

namespace {

Result<BackupManifest> validateContent(const std::string& folder, const std::string& dataRoot,
                                       std::optional<TargetModeKind> targetMode, const StopFlag* stop,
                                       const std::vector<ManifestEntry>* hashedCopies, CopyProving& how);

Result<BackupManifest> validateFolder(const std::string& folder, const std::string& dataRoot,
                                      std::optional<TargetModeKind> targetMode, const StopFlag* stop,
                                      CopyProving& how) {
    if (hasReparse(folder)) return reparseInBackup(folder);
    if (hasReparse(backupManifestPath(folder))) return reparseInBackup(backupManifestPath(folder));
    // The marker is a file written last; a folder of that name was never
    // written by a backup.
    auto marker = fs::stat(completeMarkerPath(folder));
    if (!marker.isOk() && !marker.error().notFound()) return marker.error();
    if (!marker.isOk()) return makeError("BACKUP_COMPLETE 없음");
    if (marker.value().isDir) return makeError("BACKUP_COMPLETE.txt가 파일이 아니라 폴더입니다");
    return validateContent(folder, dataRoot, targetMode, stop, nullptr, how);
}

// The manifest's hash for the record: the remembered one while the manifest
// keeps the size and time it had then, else hashed now. A remembered verdict
// of another manifest is dropped, and every copy is hashed.
// st: the manifest's status, taken before it was read.
void proveManifest(const Result<fs::FileStat>& st, const std::string& text, CopyProving& how) {
    if (how.proof != CopyProof::Remembered) return;
    if (!st.isOk()) {
        how.remembered = nullptr;
        how.learned = nullptr;
        return;
    }
    const BackupVerdict* r = how.remembered;
    std::string hash;
    if (r && r->manifestSize == st.value().size && r->manifestWrite == st.value().lastWrite &&
        r->manifestSize == static_cast<int64_t>(text.size())) {
        hash = r->manifestSha256;
    } else {
        hash = hashBytes(text);
        if (r && r->manifestSha256 != hash) how.remembered = nullptr;
    }
    if (how.learned) *how.learned = BackupVerdict{st.value().size, st.value().lastWrite, hash, {}};
}

Result<BackupManifest> validateContent(const std::string& folder, const std::string& dataRoot,
                                       std::optional<TargetModeKind> targetMode, const StopFlag* stop,
                                       const std::vector<ManifestEntry>* hashedCopies, CopyProving& how) {
    // Stamped before the read, so that a change while it is read is seen next time.
    Result<fs::FileStat> stamp = makeError("not stamped");
    if (how.proof == CopyProof::Remembered) stamp = fs::stat(backupManifestPath(folder));
    auto text = fs::readFile(backupManifestPath(folder));
    if (!text.isOk() && fs::isDir(backupManifestPath(folder))) return makeError("manifest.json이 파일이 아니라 폴더입니다");
    if (!text.isOk()) return text.error();
    proveManifest(stamp, text.value(), how);
    auto parsed = parseJSONStrict(text.value());
    if (!parsed.isOk()) return parsed.error();
    auto decoded = decodeManifest(parsed.value());
    if (!decoded.isOk()) return decoded.error();
    BackupManifest m = std::move(decoded).value();

    if (m.InstallerFamilyID != kInstallerFamilyID) return makeError("installerFamilyId 불일치");
    const std::string root = paths::clean(m.DataRoot);
    if (root.empty() || root == "." || !paths::isAbsolute(root))
        return makeError("backup dataRoot가 유효한 절대경로가 아닙니다");
    if (!dataRoot.empty() && !sameDataRoot(dataRoot, root)) return makeError("backup dataRoot가 현재 대상과 다릅니다");
    if (targetMode && parseTargetMode(m.TargetMode) != targetMode)
        return makeError("backup targetMode가 현재 대상과 다릅니다");
    if (m.InstallerStateBefore) {
        if (auto st = checkEmbeddedState(*m.InstallerStateBefore, root); st.failed()) return st.error();
    }
    if (auto st = checkEntries(m.Entries, folder, root, stop, hashedCopies, how); st.failed()) return st.error();
    return m;
}

}  // namespace

Result<BackupManifest> validateManifest(const std::string& folder, const std::string& dataRoot,
                                        std::optional<TargetModeKind> targetMode, const StopFlag* stop) {
    CopyProving how;
    return validateFolder(folder, dataRoot, targetMode, stop, how);
}

Result<BackupManifest> validateManifestContent(const std::string& folder, const std::string& dataRoot,
                                               std::optional<TargetModeKind> targetMode, const StopFlag* stop,
                                               const std::vector<ManifestEntry>* hashedCopies) {
    CopyProving how;
    return validateContent(folder, dataRoot, targetMode, stop, hashedCopies, how);
}

Result<BackupManifest> validateListedBackup(const std::string& folder, const std::string& dataRoot,
                                            std::optional<TargetModeKind> targetMode, CopyProof proof,
                                            const BackupVerdict* remembered, BackupVerdict* learned,
                                            const StopFlag* stop) {
    CopyProving how{proof, remembered, learned};
    return validateFolder(folder, dataRoot, targetMode, stop, how);
}

Result<std::vector<std::string>> listingCandidates(const std::string& installerDir) {
    const std::string allBackups = backupsDir(installerDir);
    auto names = fs::listSubfolders(allBackups);
    if (!names.isOk()) return names.error();
    std::vector<std::string> candidates;
    for (const auto& name : names.value())
        if (isListableBackupName(name)) candidates.push_back(paths::join(allBackups, name));
    return candidates;
}

Result<std::vector<VerifiedBackup>> listVerifiedBackups(const std::string& installerDir, const std::string& dataRoot,
                                                         std::optional<TargetModeKind> targetMode, const StopFlag* stop,
                                                         CopyProof proof, bool keepRecord) {
    auto listedFolders = listingCandidates(installerDir);
    if (!listedFolders.isOk()) return listedFolders.error();
    const std::vector<std::string>& candidates = listedFolders.value();

    // With remembered verdicts, a copy is hashed only where its verdict no
    // longer matches; the folders are independent, so they are checked side
    // by side on every core.
    const BackupVerdicts remembered =
        proof == CopyProof::Remembered ? loadBackupVerdicts(installerDir) : BackupVerdicts{};
    std::vector<std::optional<BackupManifest>> valid(candidates.size());
    std::vector<BackupVerdict> learned(candidates.size());
    // 1: proven and learned; 2: failed on its copies (its verdict goes);
    // 0: not judged on its copies (another target's, or cut short).
    std::vector<char> judged(candidates.size(), 0);
    std::atomic<size_t> next{0};
    std::mutex faultLock;
    std::exception_ptr fault;
    auto worker = [&] {
        try {
            for (size_t i = next++; i < candidates.size() && !(stop && *stop); i = next++) {
                auto found = remembered.find(paths::baseName(candidates[i]));
                CopyProving how{proof, found == remembered.end() ? nullptr : &found->second, &learned[i]};
                auto m = validateFolder(candidates[i], dataRoot, targetMode, stop, how);
                if (m.isOk()) {
                    valid[i] = std::move(m).value();
                    judged[i] = how.learned ? 1 : 2;
                } else if (how.reachedCopies && !(stop && *stop) && !unreadFailure(m.error())) {
                    judged[i] = 2;
                }
            }
        } catch (...) {
            // An unexpected fault belongs to the caller's thread, where the
            // refresh worker reports it; here it would end the program.
            std::lock_guard<std::mutex> g(faultLock);
            if (!fault) fault = std::current_exception();
            next = candidates.size();
        }
    };
    // Threads pay only where copies are hashed: the rest (opening, status
    // queries, reading manifests) serialises on locks of the system (Wine's
    // among them), so that more threads make it slower, not faster. One
    // thread per backup that has no verdict on record, at most one per core.
    size_t toHash = 0;
    if (proof == CopyProof::Hash) {
        toHash = candidates.size();
    } else if (proof == CopyProof::Remembered) {
        for (const auto& c : candidates) toHash += remembered.count(paths::baseName(c)) ? 0 : 1;
    }
    size_t threads = std::max<size_t>(1, std::thread::hardware_concurrency());
    threads = std::min({threads, candidates.size(), std::max<size_t>(1, toHash)});
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // fewer helpers; the calling thread still does all the rest
        }
    }
    worker();
    for (auto& t : pool) t.join();
    if (fault) std::rethrow_exception(fault);
    // An abandoned listing has no answer: a backup cut short is not invalid.
    if (stop && *stop) return makeError("backup listing cancelled");

    if (proof == CopyProof::Remembered && keepRecord) {
        // The record keeps what this listing proved, drops what failed and
        // what is gone, and keeps the verdicts it did not judge.
        BackupVerdicts next;
        for (size_t i = 0; i < candidates.size(); ++i) {
            const std::string name = paths::baseName(candidates[i]);
            if (judged[i] == 1) {
                next[name] = std::move(learned[i]);
            } else if (judged[i] == 0) {
                if (auto it = remembered.find(name); it != remembered.end()) next[name] = it->second;
            }
        }
        if (next != remembered && !(next.empty() && !fs::exists(backupVerdictsPath(installerDir))))
            (void)saveBackupVerdicts(installerDir, next);  // a record not kept costs the next listing time only
    }

    std::vector<VerifiedBackup> kept;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (valid[i]) kept.push_back({candidates[i], std::move(*valid[i])});
    // The names begin with their creation time (backupFolderName): backwards
    // by name is newest first.
    std::sort(kept.begin(), kept.end(),
              [](const VerifiedBackup& a, const VerifiedBackup& b) { return a.path > b.path; });
    return kept;
}

Result<std::vector<std::string>> ListBackups(const std::string& installerDir, const std::string& dataRoot,
                                             std::optional<TargetModeKind> targetMode, const StopFlag* stop) {
    auto listed = listVerifiedBackups(installerDir, dataRoot, targetMode, stop, CopyProof::Remembered, true);
    if (!listed.isOk()) return listed.error();
    std::vector<std::string> paths;
    for (auto& b : listed.value()) paths.push_back(std::move(b.path));
    return paths;
}

Result<std::vector<std::string>> manifestCopyPaths(const std::string& folder) {
    auto text = fs::readFile(backupManifestPath(folder));
    if (!text.isOk()) return text.error();
    auto parsed = parseJSONStrict(text.value());
    if (!parsed.isOk()) return parsed.error();
    auto decoded = decodeManifest(parsed.value());
    if (!decoded.isOk()) return decoded.error();
    std::vector<std::string> copies;
    for (const auto& e : decoded.value().Entries)
        if (e.Existed) copies.push_back(e.Path);
    return copies;
}

}  // namespace d2r

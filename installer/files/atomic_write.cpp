#include "installer/files/atomic_write.h"

#include <chrono>
#include <functional>
#include <thread>

#include "base/paths.h"
#include "base/text.h"
#include "installer/files/file_holders.h"
#include "installer/files/safe_join.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/hash.h"

namespace d2r {

namespace {

constexpr const char* kTmpSuffix = ".data_installer_tmp";
constexpr const char* kOldSuffix = ".data_installer_old";

// The temporary file this write created: removed on every way out that did not
// move it into place, so a failed write leaves no residue of its own that
// would block the roll-back's write of the same file.
struct OwnTmpFile {
    std::string path;
    OwnTmpFile() = default;
    OwnTmpFile(const OwnTmpFile&) = delete;
    OwnTmpFile& operator=(const OwnTmpFile&) = delete;
    ~OwnTmpFile() {
        if (path.empty()) return;
        try {
            (void)fs::removeFile(path);
        } catch (...) {
            // Already unwinding from a fault; the T stays as residue.
        }
    }
};

// Virus scanners and indexers open a file that was just renamed for a
// moment; a removal that fails is tried again for about a second.
Status removeWithRetry(const std::string& path) {
    constexpr int kTries = 10;
    Status st;
    for (int i = 0; i < kTries; ++i) {
        st = fs::removeFile(path);
        if (st.ok() || st.error().notFound()) return Status();
        if (i + 1 < kTries) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return st;
}

}  // namespace

std::string tmpPathOf(const std::string& absPath) { return absPath + kTmpSuffix; }
std::string oldPathOf(const std::string& absPath) { return absPath + kOldSuffix; }

Error tmpResidue(const std::string& tmp) { return makeError("잔여 tmp 파일이 있습니다: " + printable(tmp)); }
Error oldResidue(const std::string& old) { return makeError("잔여 old 파일이 있습니다: " + printable(old)); }

bool diskHashIs(const std::string& path, const std::string& want) {
    auto h = hashFile(path);
    return h.isOk() && h.value().sha256 == want;
}

bool diskBytesAre(const std::string& path, const std::string& want) {
    auto st = fs::stat(path);
    if (!st.isOk() || st.value().isDir || st.value().size != static_cast<int64_t>(want.size())) return false;
    auto got = fs::readFile(path);
    return got.isOk() && got.value() == want;
}

namespace {

// P moved aside to O: put back on every way out that did not commit, so that a
// fault between the two renames never leaves the target without its file.
struct MovedAside {
    const std::string& path;
    const std::string& old;
    bool active = false;
    ~MovedAside() {
        if (!active) return;
        try {
            (void)fs::rename(old, path, false);
        } catch (...) {
            // Already unwinding from a fault; O stays as residue and names the file.
        }
    }
};

// What filling T gives: the hash of the content meant for it, and the hash of
// what T holds, read back from it once flushed (empty when it could not be).
struct FilledTmp {
    std::string want;
    std::string onDisk;
};

std::string diskHash(ReadBackHash& disk) {
    auto h = disk.result();
    return h.isOk() ? h.value().sha256 : std::string();
}

// What a write does with a file already at its path.
enum class AtPath { Replace, Refuse };

// The one write sequence behind every target file: T filled by fill (which
// creates it exclusively), checked, swapped in, checked again.
Status atomicWriteWith(const std::string& absPath, const std::function<Result<FilledTmp>(const std::string&)>& fill,
                       AtPath atPath = AtPath::Replace) {
    const std::string tmp = tmpPathOf(absPath);
    const std::string old = oldPathOf(absPath);

    // Checked at every write, not only before the install: a folder swapped
    // for a link since then must not carry this write out of the target.
    if (auto st = ensureNoReparseExisting(paths::dirName(absPath)); st.failed()) return st;
    if (auto st = fs::createDirs(paths::dirName(absPath)); st.failed()) return st;
    // Residue is the trace of another writer or of an interrupted run: never
    // touch it, stop before anything changes.
    if (fs::exists(tmp)) return tmpResidue(tmp);
    if (fs::exists(old)) return oldResidue(old);

    // Created exclusively, so a writer racing us for the same file loses here.
    OwnTmpFile own;
    own.path = tmp;  // also when a fault interrupts the write itself
    auto filled = fill(tmp);
    if (!filled.isOk()) {
        // A T that was there first belongs to somebody else and stays.
        if (filled.error().alreadyExists() || !fs::exists(tmp)) own.path.clear();
        return filled.error();
    }
    const std::string& want = filled.value().want;
    if (filled.value().onDisk != want) return makeError("tmp hash verify failed");

    bool existed = false;
    if (auto st = fs::stat(absPath); st.isOk()) {
        existed = true;
    } else if (!st.error().notFound()) {
        return st.error();
    }

    // A program that holds the file makes a rename fail: the failure names it.
    auto named = [&](const Status& st) -> Status {
        return mayBeInUse(st.error()) ? Status(withHolders(st.error(), absPath)) : st;
    };
    if (existed && atPath == AtPath::Refuse) return makeError("이미 있는 파일은 바꾸지 않습니다: " + printable(absPath));

    MovedAside aside{absPath, old};
    if (existed) {
        if (auto st = fs::rename(absPath, old, false); st.failed()) return named(st);
    }
    aside.active = existed;
    // Without replacing, a file that appears after the status query still wins.
    if (auto st = fs::rename(tmp, absPath, atPath == AtPath::Replace); st.failed()) return named(st);
    aside.active = false;
    own.path.clear();  // T is P now
    if (!diskHashIs(absPath, want)) {
        (void)fs::removeFile(absPath);
        if (existed) (void)fs::rename(old, absPath, false);
        return makeError("final hash verify failed");
    }
    // The write is done and verified; an old copy that stays is reported by
    // clearOldFiles once every write is through.
    if (existed) (void)removeWithRetry(old);
    return Status();
}

// What T reads back, compared with the bytes meant for it as it comes: a check
// as exact as a hash, and no hash pass.
class ReadBackCompare {
public:
    explicit ReadBackCompare(const std::string& want) : want_(want) {}
    fs::ReadBack* back() { return &back_; }
    bool same() const { return !back_.failed && !differs_ && at_ == want_.size(); }

private:
    const std::string& want_;
    size_t at_ = 0;
    bool differs_ = false;
    fs::ReadBack back_{[this](std::string_view chunk) {
        if (differs_ || chunk.size() > want_.size() - at_ ||
            std::string_view(want_).substr(at_, chunk.size()) != chunk) {
            differs_ = true;
            return;
        }
        at_ += chunk.size();
    }};
};

// T filled with data and checked through the handle that wrote it, after the
// flush: the same bytes a second open would read, without the open. want is
// the hash of data, given or computed once here; P is checked against it.
std::function<Result<FilledTmp>(const std::string&)> filledWith(const std::string& data, const std::string* want) {
    return [&data, want](const std::string& tmp) -> Result<FilledTmp> {
        ReadBackCompare disk(data);
        if (auto st = fs::writeFile(tmp, data, fs::CreateMode::CreateNew, true, disk.back()); st.failed()) return st.error();
        std::string hash = want ? *want : hashBytes(data);
        std::string onDisk = disk.same() ? hash : std::string();
        return FilledTmp{std::move(hash), std::move(onDisk)};
    };
}

}  // namespace

Status atomicWrite(const std::string& absPath, const std::string& data) {
    return atomicWriteWith(absPath, filledWith(data, nullptr));
}

Status atomicWrite(const std::string& absPath, const std::string& data, const std::string& dataHash) {
    return atomicWriteWith(absPath, filledWith(data, &dataHash));
}

Status atomicCreate(const std::string& absPath, const std::string& data) {
    return atomicWriteWith(absPath, filledWith(data, nullptr), AtPath::Refuse);
}

Status atomicCopy(const std::string& absPath, const std::string& from) {
    return atomicWriteWith(absPath, [&](const std::string& tmp) -> Result<FilledTmp> {
        // Hashed as it streams: T is then checked against the bytes actually read.
        Sha256 h;
        ReadBackHash disk;
        if (auto st = fs::copyFile(from, tmp, fs::CreateMode::CreateNew, true,
                                   [&](std::string_view chunk) { h.update(chunk); }, disk.back()); st.failed())
            return st.error();
        return FilledTmp{h.hexDigest(), diskHash(disk)};
    });
}

Status clearOldFiles(const std::string& dataRoot, const std::vector<std::string>& rels) {
    std::string stuck;
    unsigned long code = 0;
    for (const auto& rel : rels) {
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk()) continue;
        const std::string old = oldPathOf(abs.value());
        if (!fs::exists(old)) continue;
        if (auto st = removeWithRetry(old); st.failed()) {
            stuck += (stuck.empty() ? "" : ", ") + printable(old) + " (" + st.text() + ")";
            code = st.error().sysCode;
        }
    }
    if (stuck.empty()) return Status();
    return Error{"이전 파일을 지우지 못했습니다: " + stuck +
                     ". 이 파일을 직접 지우세요. 남아 있으면 이 파일의 다음 설치와 복구가 멈춥니다",
                 code};
}

}  // namespace d2r

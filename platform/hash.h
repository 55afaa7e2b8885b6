// SHA-256 through Windows CNG, always as 64 lowercase hexadecimal characters.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/fs.h"

namespace d2r {

std::string hashBytes(std::string_view data);

// Every byte fed to SHA-256 in this process so far: what the benchmarks and
// their small checks count hash passes with. One plain atomic counter.
uint64_t hashedByteCount();

struct FileHash {
    std::string sha256;  // empty on failure
    int64_t size = 0;    // bytes read; 0 on failure
};
// Set by another thread to make a reader that only looks give up.
using StopFlag = std::atomic<bool>;

// Streams the file in fixed-size chunks; never holds the whole file. Once
// stop is set, it gives up between two chunks with a "cancelled" failure.
Result<FileHash> hashFile(const std::string& path, const StopFlag* stop = nullptr);

// As hashFile, for a file that must be itself: a link, junction or other
// reparse point at path is opened as itself, never followed, and refused
// (Error::reparsePoint()). The check and the read go through one handle, so
// nothing can put a link in the file's place between the two.
Result<FileHash> hashFileNotLink(const std::string& path, const StopFlag* stop = nullptr);

// An incremental SHA-256 (one CNG hash object), for digests over several inputs.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(std::string_view data);
    std::string hexDigest();  // finishes the computation

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Hashes what a write reads back from the file it made (fs::ReadBack): the
// check of a written file on disk, as hashFile would make it, without a second
// open. Hand back() to the write, then ask result().
class ReadBackHash {
public:
    ReadBackHash() = default;
    ReadBackHash(const ReadBackHash&) = delete;
    ReadBackHash& operator=(const ReadBackHash&) = delete;
    fs::ReadBack* back() { return &back_; }
    // The hash and size read back; a failure when the file could not be read.
    Result<FileHash> result();

private:
    Sha256 h_;
    std::string digest_;  // once finished
    int64_t size_ = 0;
    fs::ReadBack back_{[this](std::string_view chunk) {
        h_.update(chunk);
        size_ += static_cast<int64_t>(chunk.size());
    }};
};

}  // namespace d2r

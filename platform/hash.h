// SHA-256 through Windows CNG, always as 64 lowercase hexadecimal characters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace d2r {

std::string hashBytes(std::string_view data);

struct FileHash {
    std::string sha256;  // empty on failure
    int64_t size = 0;    // bytes read; 0 on failure
};
// Streams the file in fixed-size chunks; never holds the whole file.
Result<FileHash> hashFile(const std::string& path);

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

}  // namespace d2r

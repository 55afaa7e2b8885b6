// The game's own log (<game>\blz-log.txt): read from its end, bounded, and
// made safe to show. The report shows its "File not found" lines; the status
// and the game check name the ones about this mod's own files.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "installer/places/private_text.h"
#include "platform/fs.h"

namespace d2r {

inline constexpr const char* kGameLogName = "blz-log.txt";
// How much of the game's log is read, from its end, and how many of its
// "File not found" lines the report shows.
inline constexpr size_t kGameLogTailBytes = 4u << 20;
inline constexpr size_t kGameLogLines = 20;
// How many of the game's complaints about this mod's files the status shows.
inline constexpr size_t kModComplaintsShown = 3;

// The game log of gameDir, and its last kGameLogTailBytes bytes.
struct GameLog {
    std::string path;
    Result<fs::FileTail> tail;
};
GameLog readGameLog(const std::string& gameDir);

// The lines of a log's bytes, made safe to show (control characters escaped,
// invalid UTF-8 replaced, each line masked with names and then cut to a sane
// length, never inside a mask), that contain mustContain (every line when it
// is null); the last count of them, oldest first. A first line cut by the
// bound is skipped when partialStart is set.
std::vector<std::string> shownLines(const std::string& logBytes, bool partialStart, const char* mustContain,
                                    size_t count, const PrivateNames& names = {});

// The last `count` lines of a log's bytes that contain "File not found".
std::vector<std::string> fileNotFoundLines(const std::string& logBytes, bool partialStart, size_t count,
                                           const PrivateNames& names = {});

// The managed files (relative paths as the contract spells them) that the
// "File not found" lines of a log's bytes name, in either slash and any letter
// case, a sprite also without its ".sprite"; newest first, each once, at most
// count of them. Lines about other files are left out.
std::vector<std::string> modFilesNotFound(const std::string& logBytes, bool partialStart, size_t count);

}  // namespace d2r

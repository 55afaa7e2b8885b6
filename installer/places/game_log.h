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

// The game log of gameDir, and its last kGameLogTailBytes bytes as UTF-8: a
// log in UTF-16 (with a byte-order mark, or without one as its zero bytes
// show) is converted, since a raw UTF-16 line never holds an ASCII text.
struct GameLog {
    std::string path;
    Result<fs::FileTail> tail;
};
GameLog readGameLog(const std::string& gameDir);

// bytes as UTF-8: UTF-16 (LE or BE with its mark; LE told by its zero bytes
// without one, an odd first byte of a tail skipped) converted, a UTF-8 mark
// dropped, anything else as it is.
std::string logText(const std::string& bytes);

// The lines of a log's bytes, made safe to show (control characters escaped,
// invalid UTF-8 replaced, each line masked with names and then cut to a sane
// length, never inside a mask), whose raw text contains mustContain in any
// ASCII letter case (every line when it is null); the last count of them,
// oldest first. A first line cut by the
// bound is skipped when partialStart is set.
std::vector<std::string> shownLines(const std::string& logBytes, bool partialStart, const char* mustContain,
                                    size_t count, const PrivateNames& names = {});

// The last `count` lines of a log's bytes that contain "File not found".
std::vector<std::string> fileNotFoundLines(const std::string& logBytes, bool partialStart, size_t count,
                                           const PrivateNames& names = {});

// The managed files (relative paths as the contract spells them) that the
// "File not found" lines of a log's bytes name, judged on each whole raw line
// (never on what is shown of it), in either slash and any letter case, a
// sprite also without its ".sprite"; newest first, each once, at most count of
// them. Lines about other files are left out, and so is a line whose path
// lies in another mod's folder (mods\<other>\... or <other>.mpq\...): a
// file the game and other mods share (the HUD panel, the pause layouts) is
// this mod's only where the line names modName's folder.
std::vector<std::string> modFilesNotFound(const std::string& logBytes, bool partialStart, size_t count,
                                          const std::string& modName);

}  // namespace d2r

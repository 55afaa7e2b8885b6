#include "installer/places/game_log.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "base/paths.h"
#include "base/text.h"
#include "installer/contract.h"
#include "platform/wide.h"

namespace d2r {

namespace {

constexpr const char* kFileNotFound = "File not found";
constexpr size_t kMaxShownLine = 400;
constexpr std::string_view kSpriteExt = ".sprite";

// Text from files and other programs as Notepad can show it: no control
// characters, no invalid UTF-8.
std::string shownText(std::string_view bytes) {
    auto w = wide(printable(bytes));
    return w ? narrow(*w) : std::string();
}

// Characters that continue a file name: a match must not be part of a longer one.
bool nameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Whether the folded line names what, as a whole path tail: preceded by a
// separator or anything that is no part of a name, and followed by no more of one.
bool names(std::string_view line, std::string_view what) {
    for (size_t at = line.find(what); at != std::string_view::npos; at = line.find(what, at + 1)) {
        const bool startOk = at == 0 || line[at - 1] == '/' || !nameChar(line[at - 1]);
        const size_t end = at + what.size();
        const bool endOk = end == line.size() || !nameChar(line[end]);
        if (startOk && endOk) return true;
    }
    return false;
}

// A line as the comparison sees it: forward slashes, ASCII lower case (the
// managed paths are ASCII and lower case).
std::string folded(std::string_view line) {
    std::string out(line);
    for (char& c : out) {
        if (c == '\\') c = '/';
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

GameLog readGameLog(const std::string& gameDir) {
    const std::string path = paths::join(gameDir, kGameLogName);
    return {path, fs::readTail(path, kGameLogTailBytes)};
}

std::vector<std::string> shownLines(const std::string& logBytes, bool partialStart, const char* mustContain,
                                    size_t count, const PrivateNames& names) {
    std::vector<std::string> lines;
    size_t pos = 0;
    if (partialStart) {
        const size_t nl = logBytes.find('\n');
        pos = nl == std::string::npos ? logBytes.size() : nl + 1;
    }
    while (pos < logBytes.size()) {
        size_t end = logBytes.find('\n', pos);
        if (end == std::string::npos) end = logBytes.size();
        std::string_view line(logBytes.data() + pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!mustContain || line.find(mustContain) != std::string_view::npos) {
            // Masked before the cut, so that the cut never leaves part of a name.
            const BoundedText bounded = maskedWithin(line, names, kMaxShownLine);
            std::string shown = shownText(bounded.text);
            if (bounded.cut) shown += " …";
            lines.push_back(std::move(shown));
            // Only the last count are kept: a huge log never piles up lines.
            if (lines.size() > count && lines.size() - count > 1024) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
        }
        pos = end + 1;
    }
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

std::vector<std::string> fileNotFoundLines(const std::string& logBytes, bool partialStart, size_t count,
                                           const PrivateNames& names) {
    return shownLines(logBytes, partialStart, kFileNotFound, count, names);
}

std::vector<std::string> modFilesNotFound(const std::string& logBytes, bool partialStart, size_t count) {
    // Every line of the kind, since the ones about this mod may be far back
    // among others; the bound on the bytes read bounds this too.
    const auto lines = shownLines(logBytes, partialStart, kFileNotFound, SIZE_MAX);
    std::vector<std::string> found;
    for (auto line = lines.rbegin(); line != lines.rend() && found.size() < count; ++line) {
        const std::string f = folded(*line);
        for (const auto& rel : allManagedPaths()) {
            if (std::find(found.begin(), found.end(), rel) != found.end()) continue;
            std::string_view stem(rel);
            const bool sprite = endsWith(rel, kSpriteExt);
            if (sprite) stem.remove_suffix(kSpriteExt.size());
            if (names(f, rel) || (sprite && names(f, stem))) {
                found.push_back(rel);
                break;
            }
        }
    }
    return found;
}

}  // namespace d2r

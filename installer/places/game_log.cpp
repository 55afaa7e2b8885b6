#include "installer/places/game_log.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "base/paths.h"
#include "base/text.h"
#include "installer/contract.h"
#include "platform/case_fold.h"
#include "platform/wide.h"

namespace d2r {

namespace {

constexpr const char* kFileNotFound = "File not found";
constexpr size_t kMaxShownLine = 400;
constexpr std::string_view kSpriteExt = ".sprite";
// How much of the start of a log without a byte-order mark tells UTF-16.
constexpr size_t kEncodingSample = 4096;

// Text from files and other programs as Notepad can show it: no control
// characters, no invalid UTF-8.
std::string shownText(std::string_view bytes) {
    auto w = wide(printable(bytes));
    return w ? narrow(*w) : std::string();
}

char lowerAscii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Whether line holds what in any ASCII letter case.
bool containsFold(std::string_view line, std::string_view what) {
    if (what.empty()) return true;
    for (size_t at = 0; at + what.size() <= line.size(); ++at) {
        size_t i = 0;
        while (i < what.size() && lowerAscii(line[at + i]) == lowerAscii(what[i])) ++i;
        if (i == what.size()) return true;
    }
    return false;
}

// Calls each(line) for every line of bytes, its CR LF dropped; a first line
// cut by the read's bound is skipped when partialStart is set.
template <typename Each>
void eachLine(std::string_view bytes, bool partialStart, Each each) {
    size_t pos = 0;
    if (partialStart) {
        const size_t nl = bytes.find('\n');
        pos = nl == std::string_view::npos ? bytes.size() : nl + 1;
    }
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        each(line);
        pos = end + 1;
    }
}

std::string fromUtf16(std::string_view bytes, bool bigEndian) {
    std::wstring w;
    w.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        w.push_back(static_cast<wchar_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    return narrow(w);
}

// Characters that continue a file name: a match must not be part of a longer one.
bool nameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The places where the folded line names what, as a whole path tail: preceded
// by a separator or anything that is no part of a name, and followed by no
// more of one.
std::vector<size_t> namedAt(std::string_view line, std::string_view what) {
    std::vector<size_t> out;
    for (size_t at = line.find(what); at != std::string_view::npos; at = line.find(what, at + 1)) {
        const bool startOk = at == 0 || line[at - 1] == '/' || !nameChar(line[at - 1]);
        const size_t end = at + what.size();
        const bool endOk = end == line.size() || !nameChar(line[end]);
        if (startOk && endOk) out.push_back(at);
    }
    return out;
}

// A line as the comparison sees it: forward slashes, ASCII lower case (the
// managed paths are ASCII and lower case). Byte for byte the raw line's
// length, so a place in one is the same place in the other.
std::string folded(std::string_view line) {
    std::string out(line);
    for (char& c : out) {
        if (c == '\\') c = '/';
        c = lowerAscii(c);
    }
    return out;
}

// The mod folder that the path ending at `at` lies in, as the raw line spells
// it: the element after the last "mods" element before it, else the name of
// the last "<name>.mpq" element; nullopt when it names neither.
std::optional<std::string> modFolderBefore(std::string_view raw, std::string_view fold, size_t at) {
    const std::string_view before = fold.substr(0, at);
    for (size_t m = before.rfind("mods/"); m != std::string_view::npos;) {
        // "xmods/" is no mods folder.
        if (m == 0 || !nameChar(before[m - 1])) {
            const size_t from = m + 5;
            const size_t to = before.find('/', from);
            if (to == std::string_view::npos || to == from) break;
            return std::string(raw.substr(from, to - from));
        }
        m = before.rfind("mods/", m - 1);
    }
    const size_t mpq = before.rfind(".mpq/");
    if (mpq == std::string_view::npos) return std::nullopt;
    size_t from = mpq;
    while (from > 0 && before[from - 1] != '/' && nameChar(before[from - 1])) --from;
    if (from == mpq) return std::nullopt;
    return std::string(raw.substr(from, mpq - from));
}

bool sharedFile(const std::string& rel) {
    const auto& shared = vanillaFiles();
    return std::find(shared.begin(), shared.end(), rel) != shared.end();
}

// Whether the raw line (folded as fold) names rel as this mod's file.
bool namesModFile(std::string_view raw, std::string_view fold, const std::string& rel, std::string_view what,
                  const std::string& modName) {
    for (size_t at : namedAt(fold, what)) {
        const auto owner = modFolderBefore(raw, fold, at);
        if (owner ? (!modName.empty() && equalFoldUnicode(*owner, modName)) : !sharedFile(rel)) return true;
    }
    return false;
}

}  // namespace

std::string logText(const std::string& bytes) {
    const auto starts = [&](std::string_view mark) { return bytes.compare(0, mark.size(), mark) == 0; };
    if (starts("\xFF\xFE")) return fromUtf16(std::string_view(bytes).substr(2), false);
    if (starts("\xFE\xFF")) return fromUtf16(std::string_view(bytes).substr(2), true);
    if (starts("\xEF\xBB\xBF")) return bytes.substr(3);
    // No mark (or a tail that begins after it): ASCII in UTF-16 LE has a zero
    // in every second byte, which text in UTF-8 never has in such numbers.
    const size_t n = std::min(bytes.size(), kEncodingSample);
    size_t zeros[2] = {0, 0};
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] == '\0') ++zeros[i % 2];
    for (size_t odd = 0; odd < 2; ++odd) {
        const size_t high = zeros[1 - odd], low = zeros[odd];
        // The high bytes of LE units stand at the odd places; a tail that
        // starts inside a unit has them at the even ones, one byte early.
        if (n >= 2 && high * 4 >= n && low * 8 <= high) return fromUtf16(std::string_view(bytes).substr(odd), false);
    }
    return bytes;
}

GameLog readGameLog(const std::string& gameDir) {
    const std::string path = paths::join(gameDir, kGameLogName);
    GameLog log{path, fs::readTail(path, kGameLogTailBytes)};
    if (log.tail.isOk()) log.tail.value().bytes = logText(log.tail.value().bytes);
    return log;
}

std::vector<std::string> shownLines(const std::string& logBytes, bool partialStart, const char* mustContain,
                                    size_t count, const PrivateNames& names) {
    std::vector<std::string> lines;
    eachLine(logBytes, partialStart, [&](std::string_view line) {
        if (mustContain && !containsFold(line, mustContain)) return;
        // Masked before the cut, so that the cut never leaves part of a name.
        const BoundedText bounded = maskedWithin(line, names, kMaxShownLine);
        std::string shown = shownText(bounded.text);
        if (bounded.cut) shown += " …";
        lines.push_back(std::move(shown));
        // Only the last count are kept: a huge log never piles up lines.
        if (lines.size() > count && lines.size() - count > 1024)
            lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    });
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

std::vector<std::string> fileNotFoundLines(const std::string& logBytes, bool partialStart, size_t count,
                                           const PrivateNames& names) {
    return shownLines(logBytes, partialStart, kFileNotFound, count, names);
}

std::vector<std::string> modFilesNotFound(const std::string& logBytes, bool partialStart, size_t count,
                                          const std::string& modName) {
    // Every line of the kind, since the ones about this mod may be far back
    // among others; the bound on the bytes read bounds this too. Raw lines:
    // what is shown of a line is cut and escaped, and a path deep in a long
    // line, or behind a tab, must still be found.
    std::vector<std::string_view> lines;
    eachLine(logBytes, partialStart, [&](std::string_view line) {
        if (containsFold(line, kFileNotFound)) lines.push_back(line);
    });
    std::vector<std::string> found;
    for (auto line = lines.rbegin(); line != lines.rend() && found.size() < count; ++line) {
        const std::string f = folded(*line);
        for (const auto& rel : allManagedPaths()) {
            if (std::find(found.begin(), found.end(), rel) != found.end()) continue;
            std::string_view stem(rel);
            const bool sprite = endsWith(rel, kSpriteExt);
            if (sprite) stem.remove_suffix(kSpriteExt.size());
            if (namesModFile(*line, f, rel, rel, modName) || (sprite && namesModFile(*line, f, rel, stem, modName))) {
                found.push_back(rel);
                break;
            }
        }
    }
    return found;
}

}  // namespace d2r

// Windows path rules on text alone, in the manner of Go's path/filepath on
// Windows: either slash separates, the volume ("C:", "\\server\share", a
// device prefix) is kept as it stands, and names compare without ASCII case.
#include "base/paths.h"

#include <cstddef>

#include "base/text.h"

namespace d2r::paths {

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool equalFoldAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// s begins with the volume prefix (letters without case, either slash for a
// separator), and the prefix ends at a separator or at the end of s: a path
// rule, unlike the plain text prefix of hasPrefixFold.
bool hasVolumePrefix(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (isSep(prefix[i])) {
            if (!isSep(s[i])) return false;
        } else if (upper(prefix[i]) != upper(s[i])) {
            return false;
        }
    }
    return s.size() == prefix.size() || isSep(s[prefix.size()]);
}

// Index just past "host\share" after prefixLen bytes of a UNC-style prefix.
size_t uncLen(std::string_view path, size_t prefixLen) {
    int count = 0;
    for (size_t i = prefixLen; i < path.size(); ++i) {
        if (isSep(path[i]) && ++count == 2) return i;
    }
    return path.size();
}

size_t volumeNameLen(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) return 2;
    if (path.empty() || !isSep(path[0])) return 0;
    if (hasVolumePrefix(path, "\\\\.\\UNC")) return uncLen(path, 8);
    if (hasVolumePrefix(path, "\\\\.") || hasVolumePrefix(path, "\\\\?") || hasVolumePrefix(path, "\\??")) {
        // A local device path: the element after the prefix belongs to the
        // volume, so "\\?\C:\" keeps its separator.
        if (path.size() == 3) return 3;
        std::string_view rest = path.substr(4);
        for (size_t i = 0; i < rest.size(); ++i)
            if (isSep(rest[i])) return 4 + i;
        return path.size();
    }
    if (path.size() >= 2 && isSep(path[1])) return uncLen(path, 2);
    return 0;
}

std::string fromSlash(std::string s) {
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

// Output buffer that stays a view of the input until the output first
// differs from it; whether it ever differed decides the colon guard below.
class LazyBuf {
public:
    explicit LazyBuf(std::string_view path) : path_(path) {}
    size_t w = 0;  // length of the output so far
    char index(size_t i) const { return copied_ ? buf_[i] : path_[i]; }
    void append(char c) {
        if (!copied_) {
            if (w < path_.size() && path_[w] == c) {
                ++w;
                return;
            }
            buf_.reserve(path_.size() + 2);
            buf_.assign(path_.substr(0, w));
            copied_ = true;
        }
        buf_.resize(w);
        buf_.push_back(c);
        ++w;
    }
    void prepend(std::string_view s) {
        if (!copied_) {
            buf_.assign(path_.substr(0, w));
            copied_ = true;
        }
        buf_.resize(w);
        buf_.insert(0, s);
        w += s.size();
    }
    bool copied() const { return copied_; }
    std::string str() const { return copied_ ? buf_.substr(0, w) : std::string(path_.substr(0, w)); }

private:
    std::string_view path_;
    std::string buf_;
    bool copied_ = false;
};

// Cleaning must never turn a relative path into an absolute one: "a\..\c:"
// would become the drive-relative "c:", and "\a\..\??\c:\x" the device path
// "\??\c:\x". Both get a harmless prefix instead.
void guardRelative(LazyBuf& out) {
    if (!out.copied()) return;
    for (size_t i = 0; i < out.w; ++i) {
        char c = out.index(i);
        if (isSep(c)) break;
        if (c == ':') {
            out.prepend(".\\");
            return;
        }
    }
    if (out.w >= 3 && isSep(out.index(0)) && out.index(1) == '?' && out.index(2) == '?') out.prepend("\\.");
}

}  // namespace

std::string volumeName(std::string_view path) { return std::string(path.substr(0, volumeNameLen(path))); }

std::string clean(std::string_view original) {
    size_t volLen = volumeNameLen(original);
    std::string_view path = original.substr(volLen);
    if (path.empty()) {
        // A bare drive means its current folder ("C:."); a bare UNC or
        // device volume stays as it is.
        if (volLen == 0 || (volLen == 2 && original[1] == ':')) return std::string(original) + ".";
        return fromSlash(std::string(original));
    }
    bool rooted = isSep(path[0]);
    size_t n = path.size();
    LazyBuf out(path);
    size_t r = 0, dotdot = 0;
    if (rooted) {
        out.append('\\');
        r = dotdot = 1;
    }
    while (r < n) {
        if (isSep(path[r])) {
            ++r;  // empty element
        } else if (path[r] == '.' && (r + 1 == n || isSep(path[r + 1]))) {
            ++r;  // "."
        } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || isSep(path[r + 2]))) {
            r += 2;
            if (out.w > dotdot) {
                --out.w;
                while (out.w > dotdot && !isSep(out.index(out.w))) --out.w;
            } else if (!rooted) {
                if (out.w > 0) out.append('\\');
                out.append('.');
                out.append('.');
                dotdot = out.w;
            }
            // ".." right after a root is dropped.
        } else {
            if ((rooted && out.w != 1) || (!rooted && out.w != 0)) out.append('\\');
            for (; r < n && !isSep(path[r]); ++r) out.append(path[r]);
        }
    }
    if (out.w == 0) out.append('.');
    if (volLen == 0) guardRelative(out);
    return fromSlash(std::string(original.substr(0, volLen)) + out.str());
}

bool isAbsolute(std::string_view path) {
    if (path.size() >= 2 && isSep(path[0]) && isSep(path[1])) return true;
    return path.size() >= 3 && isLetter(path[0]) && path[1] == ':' && isSep(path[2]);
}

Result<std::string> rel(std::string_view basePath, std::string_view targPath) {
    std::string baseVol = volumeName(basePath);
    std::string targVol = volumeName(targPath);
    std::string baseFull = clean(basePath);
    std::string targFull = clean(targPath);
    if (equalFoldAscii(targFull, baseFull)) return std::string(".");
    std::string_view base = std::string_view(baseFull).substr(baseVol.size());
    std::string_view targ = std::string_view(targFull).substr(targVol.size());
    if (base == ".") {
        base = {};
    } else if (base.empty() && baseVol.size() > 2) {
        // A bare "\\host\share" base is the root of its share.
        base = "\\";
    }
    auto fail = [&] {
        return makeError("Rel: can't make " + printable(targPath) + " relative to " + printable(basePath));
    };
    bool baseRooted = !base.empty() && base[0] == '\\';
    bool targRooted = !targ.empty() && targ[0] == '\\';
    if (baseRooted != targRooted || !equalFoldAscii(baseVol, targVol)) return fail();

    size_t bl = base.size(), tl = targ.size();
    size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
    for (;;) {
        while (bi < bl && base[bi] != '\\') ++bi;
        while (ti < tl && targ[ti] != '\\') ++ti;
        if (!equalFoldAscii(targ.substr(t0, ti - t0), base.substr(b0, bi - b0))) break;
        // Both used up element by element: the same place (a trailing
        // separator at a share root can make the whole texts differ).
        if (bi == bl && ti == tl) return std::string(".");
        if (bi < bl) ++bi;
        if (ti < tl) ++ti;
        b0 = bi;
        t0 = ti;
    }
    if (base.substr(b0, bi - b0) == "..") return fail();
    if (b0 != bl) {
        // Base elements left: go up out of each before going down.
        std::string out = "..";
        for (size_t i = b0; i < bl; ++i)
            if (base[i] == '\\') out += "\\..";
        if (t0 != tl) {
            out += '\\';
            out += targ.substr(t0);
        }
        return out;
    }
    return std::string(targ.substr(t0));
}

bool escapesUp(std::string_view cleanedRel) {
    return cleanedRel == ".." || (cleanedRel.size() >= 3 && cleanedRel.substr(0, 3) == "..\\");
}

std::string baseName(std::string_view path) {
    if (path.empty()) return ".";
    while (!path.empty() && isSep(path.back())) path.remove_suffix(1);
    path.remove_prefix(volumeNameLen(path));
    size_t i = path.size();
    while (i > 0 && !isSep(path[i - 1])) --i;
    path.remove_prefix(i);
    if (path.empty()) return "\\";
    return std::string(path);
}

std::string dirName(std::string_view path) {
    size_t volLen = volumeNameLen(path);
    size_t i = path.size();
    while (i > volLen && !isSep(path[i - 1])) --i;
    // Cleaned together with its volume: the rest alone could read as a
    // second volume ("\\x") or take a needless ".\" guard.
    return clean(path.substr(0, i));
}

std::string join(std::string_view a, std::string_view b) {
    if (a.empty()) return b.empty() ? std::string() : clean(b);
    std::string s(a);
    char last = s.back();
    if (isSep(last)) {
        // A second leading separator would make a UNC path of two local parts.
        while (!b.empty() && isSep(b.front())) b.remove_prefix(1);
        if (s.size() == 1 && b.substr(0, 2) == "??" && (b.size() == 2 || isSep(b[2]))) s += ".\\";
    } else if (!(s.size() == 2 && last == ':' && isLetter(s[0]))) {
        // Only a bare drive ("C:") joins without a separator: "C:" + "f" is
        // the drive-relative "C:f".
        s += '\\';
    }
    s += b;
    return clean(s);
}

Result<std::string> checkRelative(std::string_view relative) {
    std::string given(relative);
    if (isAbsolute(relative)) return makeError("absolute path blocked: " + printable(given));
    std::string backslashed = fromSlash(given);
    // Of the device prefixes only "\??\" starts with a single separator and
    // so gets here. Under a root it is a plain folder name, and cleaned as a
    // volume it would hide a ".." ("\??\..\") that joining then applies.
    size_t vol = volumeNameLen(backslashed);
    if (vol > 0 && !(vol == 2 && backslashed[1] == ':')) backslashed.insert(0, "\\.");
    std::string cleaned = clean(backslashed);
    // "\" (from "/", "\." and the like) names the root itself, no file under it.
    if (cleaned == "." || cleaned == "\\") return makeError("empty relative path");
    // A drive-relative path keeps its leading ".." behind the drive ("C:..\x");
    // under a root "C:" is only part of a name and the ".." would climb.
    size_t drive = (cleaned.size() >= 2 && cleaned[1] == ':' && volumeNameLen(cleaned) == 2) ? 2 : 0;
    if (escapesUp(std::string_view(cleaned).substr(drive))) return makeError("path traversal blocked: " + printable(given));
    return cleaned;
}

namespace {

// The part of a name Windows reads a device name from: up to the first dot,
// trailing spaces dropped ("NUL .txt" is NUL).
std::string_view deviceStem(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    return stem;
}

bool isDeviceName(std::string_view name) {
    const std::string_view stem = deviceStem(name);
    for (const char* dev : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (equalFoldAscii(stem, dev)) return true;
    if (stem.size() < 4) return false;
    const std::string_view head = stem.substr(0, 3), digit = stem.substr(3);
    if (!equalFoldAscii(head, "COM") && !equalFoldAscii(head, "LPT")) return false;
    // COM0 to COM9, and the superscript digits one to three that Windows
    // counts as digits there.
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
           digit == "\xC2\xB3";
}

}  // namespace

bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return false;
    }
    if (name.back() == '.' || name.back() == ' ') return false;
    return !isDeviceName(name);
}

}  // namespace d2r::paths

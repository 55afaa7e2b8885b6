/*
 * Trims, compares, names and escapes UTF-8 text byte by byte, with no locale and no case rule
 * beyond ASCII. Trimming hands back views into the caller's text, so that text must outlive them,
 * while the functions that change bytes build a new string. Two private classifiers do the
 * decoding: one measures white space for the trims, the other finds the characters that must not
 * reach a message raw. No state is kept between calls.
 */
#include "base/text.h"

#include <cstdint>

namespace d2r {

namespace {

// Length of the white-space character at the start of s, or 0.
size_t spaceAtStart(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (c == 0xC2 && s.size() >= 2) {
        unsigned char d = static_cast<unsigned char>(s[1]);
        if (d == 0x85 || d == 0xA0) return 2;
    }
    if (s.size() >= 3) {
        unsigned char d = static_cast<unsigned char>(s[1]), e = static_cast<unsigned char>(s[2]);
        if (c == 0xE1 && d == 0x9A && e == 0x80) return 3;                          // U+1680
        if (c == 0xE2 && d == 0x80 && (e <= 0x8A || e == 0xA8 || e == 0xA9 || e == 0xAF)) return 3;  // U+2000-200A, 2028, 2029, 202F
        if (c == 0xE2 && d == 0x81 && e == 0x9F) return 3;                          // U+205F
        if (c == 0xE3 && d == 0x80 && e == 0x80) return 3;                          // U+3000
    }
    return 0;
}

// Length of the white-space character that ends s, or 0.
size_t spaceAtEnd(std::string_view s) {
    // The match must fill the whole tail: for "a b" the two-byte tail " b" starts with a space but
    // gives 1, not 2, so nothing is cut. A lone 0xA0 is no match either, which keeps the last byte
    // of a letter such as C3 A0.
    for (size_t len = 1; len <= 3 && len <= s.size(); ++len) {
        std::string_view tail = s.substr(s.size() - len);
        if (spaceAtStart(tail) == len) return len;
    }
    return 0;
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
    while (size_t n = spaceAtStart(s)) s.remove_prefix(n);
    while (size_t n = spaceAtEnd(s)) s.remove_suffix(n);
    return s;
}

std::string_view trimPathText(std::string_view s) {
    s = trimSpace(s);
    // The size test keeps a lone quote from counting as both ends. Blanks inside the quotes stay,
    // since the trim ran before.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string numberedName(std::string_view base, std::string_view suffix, int n) {
    return std::string(base) + std::string(suffix) + (n > 1 ? std::to_string(n) : std::string());
}

bool endsWithNumbered(std::string_view name, std::string_view suffix) {
    size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
    // Strictly greater, so a bare ".deleting2" fails: something must stand before the suffix. A
    // suffix ending in a digit could never match, as the loop has already passed over that digit.
    return end > suffix.size() && asciiLower(name.substr(end - suffix.size(), suffix.size())) == asciiLower(suffix);
}

bool hasPrefixFold(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

namespace {

// Whether the UTF-8 sequence at s[i] is a character that printable escapes;
// its code point and length when it is.
bool hiddenAt(std::string_view s, size_t i, uint32_t& cp, size_t& len) {
    // cp and len may be written even when the answer is false, so they count only after true.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) {
        cp = c;
        len = 1;
        return true;
    }
    if (c == 0xC2 && i + 1 < s.size()) {
        unsigned char d = static_cast<unsigned char>(s[i + 1]);
        cp = d;
        len = 2;
        return d >= 0x80 && d <= 0x9F;  // C1 controls
    }
    if (c == 0xE2 && i + 2 < s.size()) {
        unsigned char d = static_cast<unsigned char>(s[i + 1]), e = static_cast<unsigned char>(s[i + 2]);
        if (d < 0x80 || d > 0xBF || e < 0x80 || e > 0xBF) return false;
        // E2 80 AE gives 0x2000 | 0 | 0x2E = U+202E.
        cp = 0x2000u | ((d & 0x3Fu) << 6) | (e & 0x3Fu);
        len = 3;
        return cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
    }
    return false;
}

}  // namespace

std::string printable(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        size_t len = 1;
        if (!hiddenAt(s, i, cp, len)) {
            // One byte at a time is enough: the continuation bytes that follow are never below
            // 0x80, nor 0x7F, C2 or E2, so none is taken for a hidden character.
            out += s[i++];
            continue;
        }
        i += len;
        if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else {
            out += "\\u";
            // Four digits suffice, as hiddenAt reports nothing above U+2069.
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 0xF];
        }
    }
    return out;
}

std::string withCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Skipping the line feed keeps a CR LF pair from becoming two breaks.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string quotedCommandLineArgument(std::string_view arg) {
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // The run's length matters only once the next character is known: one backslash before a
        // quote becomes three, two for itself and one to escape the quote.
        out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    // Without the doubling, a folder ending in a backslash would escape the closing quote.
    out.append(slashes * 2, '\\');
    return out + "\"";
}

}  // namespace d2r

#include "base/text.h"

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

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace d2r

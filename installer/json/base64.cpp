// Standard base64 as the state file stores baseline content.
#include "installer/json/base64.h"

#include <array>
#include <cstdint>

namespace d2r {

namespace {

// A character's position is its six-bit value. The encoder indexes this string directly and the
// decode table is built from it, so the order must not change.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts the alphabet at compile time. Every byte outside it, "=" included, stays -1, so the
// entries have to be signed.
constexpr std::array<signed char, 256> makeTable() {
    std::array<signed char, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return t;
}

constexpr std::array<signed char, 256> kDecode = makeTable();

Error illegal(size_t at) { return makeError("illegal base64 data at input byte " + std::to_string(at)); }

}  // namespace

// Packs three bytes into 24 bits and cuts them into four characters; one or two bytes left over
// are zero-filled and marked with "=". "M" (0x4D) becomes 0x4D0000, whose top two sextets are 19
// and 16: "TQ==".
std::string base64Encode(std::string_view data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    // Without the unsigned cast a byte from 0x80 up could be negative and spread its sign over the
    // neighbouring bits of v.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(data[k]); };
    for (; i + 3 <= data.size(); i += 3) {
        uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    size_t rest = data.size() - i;
    if (rest == 1) {
        uint32_t v = byte(i) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Empty text decodes to empty content. An error names the byte offset of the fault; a text of five
// bytes fails at 4, where the incomplete group starts.
Result<std::string> base64Decode(std::string_view text) {
    // Whole groups of four only: a missing "=" is as wrong as a stray one.
    if (text.size() % 4 != 0) return illegal(text.size() - text.size() % 4);
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t g = 0; g < text.size(); g += 4) {
        bool last = g + 4 == text.size();
        int vals[4];
        int fill = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[g + k];
            // An "=" anywhere else falls through to the table, which holds -1 for it, and is
            // refused there.
            if (c == '=' && last && k >= 2) {
                // "=" only at the end: "xx==" or "xxx=".
                if (k == 2 && text[g + 3] != '=') return illegal(g + k);
                vals[k] = 0;
                ++fill;
                continue;
            }
            if (fill > 0) return illegal(g + k);
            int v = kDecode[static_cast<unsigned char>(c)];
            if (v < 0) return illegal(g + k);
            vals[k] = v;
        }
        // "TR==" gives 0x4D1000: with two fills the low 16 bits must be zero, so it is refused at
        // offset 1, the "R", although "TQ==" yields the same byte.
        uint32_t v = (vals[0] << 18) | (vals[1] << 12) | (vals[2] << 6) | vals[3];
        // Bits that the fill leaves over must be zero: one text per content.
        if ((fill == 1 && (v & 0xFF) != 0) || (fill == 2 && (v & 0xFFFF) != 0)) return illegal(g + 3 - fill);
        out += static_cast<char>(v >> 16);
        if (fill < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (fill < 1) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

}  // namespace d2r

/*
 * Checks base64Encode and base64Decode against fixed text pairs, against each other on binary
 * strings, and against malformed input. The tables pin the padded standard alphabet in both
 * directions. For refused input they also pin the exact error text, so the reported byte offset is
 * part of the contract.
 */
#include "installer/json/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace d2r {
namespace {

TEST(Base64, Table_Rfc4648Vectors) {
    // The two binary rows pass an explicit length; without it the string of zero bytes would end
    // at its first byte. FB FF BF splits into the six-bit values 62, 63, 62, 63, which gives both
    // non-alphanumeric characters: +/+/.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\xBF", 3), "+/+/"},
        {std::string("\x00\x00", 2), "AAA="},
        {"게임", "6rKM7J6E"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(plain), encoded);
        auto d = base64Decode(encoded);
        ASSERT_TRUE(d.isOk()) << encoded << ": " << d.error().text;
        EXPECT_EQ(d.value(), plain);
    }
}

TEST(Base64, AllByteValues_RoundTrip) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (size_t len = 0; len <= all.size(); len += 37) {
        // Joins a prefix to the last len % 7 bytes, so 37 gives bytes 0 to 36 and then 254 and
        // 255. At len 0 the tail starts at position 256, which substr accepts as empty.
        std::string part = all.substr(0, len) + all.substr(256 - len % 7);
        auto d = base64Decode(base64Encode(part));
        ASSERT_TRUE(d.isOk());
        EXPECT_EQ(d.value(), part);
    }
}

TEST(Base64, Table_MalformedRefused) {
    // A group cut short is reported at its start, so Zm9vY fails at 4. Otherwise the offset is
    // that of the offending character. In Zh== the h is 33, binary 100001, and its low four bits
    // would be lost in a one-byte result, so offset 1 is refused.
    const std::pair<std::string, std::string> cases[] = {
        {"Zg", "illegal base64 data at input byte 0"},        // fill missing
        {"Zg=", "illegal base64 data at input byte 0"},
        {"Zm9vY", "illegal base64 data at input byte 4"},
        {"Z===", "illegal base64 data at input byte 1"},
        {"====", "illegal base64 data at input byte 0"},
        {"Zg=a", "illegal base64 data at input byte 2"},
        {"Zg==Zg==", "illegal base64 data at input byte 2"},  // fill in the middle
        {"Zm9v\nYmF", "illegal base64 data at input byte 4"},  // no line breaks
        {"Zm9v YmF", "illegal base64 data at input byte 4"},
        {"Zm-v", "illegal base64 data at input byte 2"},       // URL alphabet
        {"Zm_v", "illegal base64 data at input byte 2"},
        {"Zh==", "illegal base64 data at input byte 1"},       // leftover bits set
        {"Zm9=", "illegal base64 data at input byte 2"},
    };
    for (const auto& [in, want] : cases) {
        auto r = base64Decode(in);
        ASSERT_FALSE(r.isOk()) << in << " -> " << r.value();
        EXPECT_EQ(r.error().text, want) << in;
    }
}

}  // namespace
}  // namespace d2r

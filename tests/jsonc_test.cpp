/*
 * Checks a reader and writer for JSON that may hold comments and trailing commas. Input text is
 * first stripped to plain JSON, then decoded into a JSONValue tree, and marshalJSON, marshalLayout
 * or JSONWriter turns such a tree back into indented text. Many tests are tables that compare
 * whole output strings and whole error messages, offsets included, so a reworded message or a
 * moved offset fails here. parseJSONStrict, which accepts plain JSON only, is used to confirm that
 * written output needs no leniency to be read back. The tests share no mutable state and depend on
 * no order among themselves.
 */
#include "installer/json/jsonc.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/test_support.h"

namespace d2r {
namespace {

// Uses EXPECT rather than ASSERT because a fatal assertion returns without a value and so cannot
// be used in a function that returns a string. On failure the caller gets an empty string and its
// own comparison fails too.
std::string marshalOrDie(const JSONValue& v) {
    auto r = marshalJSON(v);
    EXPECT_TRUE(r.isOk()) << r.error().text;
    return r.isOk() ? r.value() : std::string();
}

// On failure this records the error and hands back a default JSONValue, which is null, so
// asObject() on the result gives nullptr.
JSONValue parseAnyOrDie(std::string_view text) {
    auto r = parseJSONCAny(text);
    EXPECT_TRUE(r.isOk()) << r.error().text;
    return r.isOk() ? r.value() : JSONValue();
}

// ---- stripJSONC ----------------------------------------------------------

struct StripCase {
    // Printed with each assertion, since the loop over the table would otherwise not tell which
    // row failed.
    const char* name;
    std::string in;
    std::string want;  // ignored when wantError
    bool wantError = false;
};

TEST(StripJSONC, Table_CommentsCommasAndStrings) {
    const StripCase cases[] = {
        {"bom dropped", "\xEF\xBB\xBF{}", "{}"},
        {"only the first bom", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "\xEF\xBB\xBF{}"},
        {"short input with bom bytes", "\xEF\xBB", "\xEF\xBB"},
        {"slashes inside strings", R"({"a":"x//y/*z*/"})", R"({"a":"x//y/*z*/"})"},
        {"line and block comment", "{\"a\":1, // c\n\"b\":2 /* d */}", "{\"a\":1, \n\"b\":2 }"},
        {"escaped quote keeps string open", R"({"a":"q\"//x"})", R"({"a":"q\"//x"})"},
        {"escaped backslash closes string", "[\"a\\\\\"//c\n]", "[\"a\\\\\"\n]"},
        {"block comment leaves nothing", "1/**/2", "12"},
        {"block comment over lines", "[1,/* a\n b */2]", "[1,2]"},
        {"star slash in block comment search", "[/***/1]", "[1]"},
        {"line comment at end without lf", "{} // end", "{} "},
        {"crlf line comment keeps lf", "1 // c\r\n2", "1 \n2"},
        {"lone slash copied", "a/b", "a/b"},
        {"slash as last byte", "1/", "1/"},
        {"trailing comma array", "[1,]", "[1]"},
        {"trailing comma with blanks", "[1, \r\n\t]", "[1 \r\n\t]"},
        {"trailing comma object", "{\"a\":1 ,}", "{\"a\":1 }"},
        {"comma then comment then brace", "{\"a\":1,// c\n}", "{\"a\":1\n}"},
        {"comma then block comment then bracket", "[1,/*x*/]", "[1]"},
        {"comma before value stays", "[1, 2]", "[1, 2]"},
        {"comma at end stays", "[1,  ", "[1,  "},
        {"comma in string stays", "[\"a,]\"]", "[\"a,]\"]"},
        {"double comma only last dropped", "[1,,]", "[1,]"},
        {"unterminated block", "{/* x", "", true},
        {"slash star slash", "/*/", "", true},
        {"unterminated after string", "\"/*\" /*", "", true},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        auto r = stripJSONC(c.in);
        if (c.wantError) {
            // ASSERT leaves the test at the first wrong outcome, so value() and error() are read
            // only on a result of the matching kind.
            ASSERT_FALSE(r.isOk()) << c.name;
            EXPECT_EQ(r.error().text, "unterminated block comment") << c.name;
        } else {
            ASSERT_TRUE(r.isOk()) << c.name << ": " << r.error().text;
            EXPECT_EQ(r.value(), c.want) << c.name;
        }
    }
}

// ---- decoding --------------------------------------------------------------

TEST(ParseJSONC, BomAtStart_ParsesLikeWithout) {
    auto with = parseJSONC("\xEF\xBB\xBF{\"a\": [1, 2]}");
    auto without = parseJSONC("{\"a\": [1, 2]}");
    ASSERT_TRUE(with.isOk()) << with.error().text;
    ASSERT_TRUE(without.isOk());
    EXPECT_EQ(with.value(), without.value());
}

// The leading space puts the mark at offset 1, where it is no longer dropped, so its first byte
// 0xEF reaches the decoder and is reported as a stray character.
TEST(ParseJSONC, BomAfterStart_SyntaxError) {
    auto r = parseJSONC(" \xEF\xBB\xBF{}");
    ASSERT_FALSE(r.isOk());
    EXPECT_EQ(r.error().text, "invalid character '\\xef' looking for beginning of value at offset 1");
}

TEST(ParseJSONC, TopLevelKinds_ObjectOrNullOnly) {
    struct Case {
        std::string in;
        // Concerns parseJSONC alone; parseJSONCAny has to accept every row of this table.
        bool objectOk;  // parseJSONC succeeds
    };
    const Case cases[] = {{"{}", true}, {"null", true}, {"[1]", false}, {"1", false},
                          {"\"s\"", false}, {"true", false}};
    for (const auto& c : cases) {
        auto strict = parseJSONC(c.in);
        EXPECT_EQ(strict.isOk(), c.objectOk) << c.in;
        auto any = parseJSONCAny(c.in);
        EXPECT_TRUE(any.isOk()) << c.in;
    }
    auto arr = parseJSONC("[1]");
    ASSERT_FALSE(arr.isOk());
    EXPECT_EQ(arr.error().text, "json: cannot unmarshal array into object");
    auto null = parseJSONC(" null ");
    ASSERT_TRUE(null.isOk());
    EXPECT_TRUE(null.value().isNull());
    // Success from parseJSONC does not promise an object: a top-level null is accepted and then
    // asObject() is nullptr, so callers have to test the pointer.
    EXPECT_EQ(null.value().asObject(), nullptr);
}

// Decoding stops once the first value is complete. From "123 456" the result is the number 123,
// and the rest raises no error.
TEST(ParseJSONC, TextAfterFirstValue_Ignored) {
    auto r = parseJSONC("{} and then anything ]]]");
    ASSERT_TRUE(r.isOk()) << r.error().text;
    ASSERT_NE(r.value().asObject(), nullptr);
    EXPECT_TRUE(r.value().asObject()->empty());

    auto n = parseJSONCAny("123 456");
    ASSERT_TRUE(n.isOk());
    EXPECT_EQ(n.value(), JSONValue(JSONNumber{"123"}));
}

// Without the passed-through error, the text left before the comment would be "{" and the message
// would be the one for input that ends early.
TEST(ParseJSONC, StripErrorPassedThrough) {
    auto r = parseJSONC("{/* open");
    ASSERT_FALSE(r.isOk());
    EXPECT_EQ(r.error().text, "unterminated block comment");
}

TEST(ParseJSONCAny, Table_SyntaxErrors) {
    // Input that ends too soon gets one message without an offset; a wrong character is quoted
    // with its zero-based offset. In "[01]" the 0 is already a complete number, so the 1 at offset
    // 2 is reported as following an array element. "[1," keeps its comma because no bracket
    // follows, so the decoder is still waiting for a value when the text ends.
    const std::pair<std::string, std::string> cases[] = {
        {"", "unexpected end of JSON input"},
        {" \n\t", "unexpected end of JSON input"},
        {"{\"a\":", "unexpected end of JSON input"},
        {"[1,", "unexpected end of JSON input"},
        {"[1,  ", "unexpected end of JSON input"},
        {"\"abc", "unexpected end of JSON input"},
        {"tru", "unexpected end of JSON input"},
        {"-", "unexpected end of JSON input"},
        {"1.", "unexpected end of JSON input"},
        {"[1 2]", "invalid character '2' after array element at offset 3"},
        {"{\"a\" 1}", "invalid character '1' after object key at offset 5"},
        {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair at offset 7"},
        {"{1:2}", "invalid character '1' looking for beginning of object key string at offset 1"},
        {"{\"a\":1,,\"b\":2}", "invalid character ',' looking for beginning of object key string at offset 7"},
        {"[,1]", "invalid character ',' looking for beginning of value at offset 1"},
        {"'a'", "invalid character '\\'' looking for beginning of value at offset 0"},
        {"trux", "invalid character 'x' in literal true (expecting 'e') at offset 3"},
        {"[-a]", "invalid character 'a' in numeric literal at offset 2"},
        {"[1.e5]", "invalid character 'e' after decimal point in numeric literal at offset 3"},
        {"[1e+]", "invalid character ']' in exponent of numeric literal at offset 4"},
        {"[01]", "invalid character '1' after array element at offset 2"},
        {"[+1]", "invalid character '+' looking for beginning of value at offset 1"},
        {"\"a\nb\"", "invalid character '\\n' in string literal at offset 2"},
        {"\"a\\x\"", "invalid character 'x' in string escape code at offset 3"},
        {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape at offset 5"},
    };
    for (const auto& [in, want] : cases) {
        auto r = parseJSONCAny(in);
        ASSERT_FALSE(r.isOk()) << in;
        EXPECT_EQ(r.error().text, want) << in;
    }
}

TEST(ParseJSONCAny, Strings_DecodedAsUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
        {R"("\u0000")", std::string(1, '\0')},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83d")", "\xEF\xBF\xBD"},
        {R"("\ud83dx")", "\xEF\xBF\xBDx"},
        {R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},
        {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"\"게임\"", "게임"},
        {"\"a\xFF" "b\"", "a\xEF\xBF\xBD" "b"},
        {"\"\xE2\x82\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},      // cut short
        {"\"\xC0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},      // overlong
        {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
        {"\"\xF4\x90\x80\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
        {"\"\xF0\x9F\x98\x80\"", "\xF0\x9F\x98\x80"},
        {"\"\x7F\"", "\x7F"},
    };
    for (const auto& [in, want] : cases) {
        auto r = parseJSONCAny(in);
        ASSERT_TRUE(r.isOk()) << in << ": " << r.error().text;
        ASSERT_NE(r.value().asString(), nullptr) << in;
        EXPECT_EQ(*r.value().asString(), want) << in;
    }
}

TEST(ParseJSONCAny, Numbers_KeptAsSourceText) {
    // The text has to survive untouched, because a trip through double or a 64-bit integer would
    // turn 1.50 into 1.5, lose the sign or exponent form, and round the 30-digit number.
    const std::string numbers[] = {"0", "-0", "1.50", "1e3", "1E+3", "-2.5e-10", "185.0",
                                   "123456789012345678901234567890", "0.000"};
    for (const auto& n : numbers) {
        auto r = parseJSONCAny("[" + n + "]");
        ASSERT_TRUE(r.isOk()) << n << ": " << r.error().text;
        const JSONNumber* num = r.value().asArray()->at(0).asNumber();
        ASSERT_NE(num, nullptr) << n;
        EXPECT_EQ(num->text, n);
    }
}

// The second "a" replaces the first value completely, here even with another kind of value, and
// the object ends up with two members rather than three.
TEST(ParseJSONCAny, DuplicateKey_LaterWins) {
    JSONValue v = parseAnyOrDie(R"({"a": 1, "b": true, "a": {"x": null}})");
    const JSONObject* o = v.asObject();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->size(), 2u);
    const JSONValue* a = member(o, "a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->asObject(), nullptr);
    // A key whose value is null is still found: member() returns a pointer to a null value, while
    // nullptr is kept for an absent key.
    EXPECT_TRUE(member(a->asObject(), "x")->isNull());
}

// Builds balanced empty arrays: nested(3) is "[[[]]]", three levels in six bytes.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The limit itself is allowed, and the writer has to accept the same depth as the reader;
// otherwise a tree that was read successfully could not be written back.
TEST(ParseJSONCAny, NestingAtLimit_Parses) {
    auto r = parseJSONCAny(nested(kMaxJSONDepth));
    ASSERT_TRUE(r.isOk()) << r.error().text;
    auto out = marshalJSON(r.value());
    ASSERT_TRUE(out.isOk()) << out.error().text;
    EXPECT_EQ(parseJSONStrict(out.value()).value(), r.value());
}

TEST(ParseJSONCAny, NestingPastLimit_Error) {
    // With a limit of 1000, the brackets at offsets 0 to 999 are accepted and the one at offset
    // 1000 opens level 1001, which is where the error points.
    auto r = parseJSONCAny(nested(kMaxJSONDepth + 1));
    ASSERT_FALSE(r.isOk());
    EXPECT_EQ(r.error().text, "JSON nested deeper than 1000 levels at offset 1000");
    auto o = parseJSONCAny(std::string(kMaxJSONDepth + 1, '{'));
    ASSERT_FALSE(o.isOk());
    // Repeated "{" fails on syntax long before depth matters, since the second brace stands where
    // a key must begin. Comparing rfind(..., 0) with 0 tests that the message starts with this
    // prefix.
    EXPECT_EQ(o.error().text.rfind("invalid character", 0), 0u) << o.error().text;
    auto objects = parseJSONCAny([] {
        std::string s;
        // The condition i <= kMaxJSONDepth opens one object more than the limit. Each has a valid
        // key, so depth is the first thing wrong, which shows that objects count towards the limit
        // as arrays do.
        for (int i = 0; i <= kMaxJSONDepth; ++i) s += "{\"a\":";
        return s;
    }());
    ASSERT_FALSE(objects.isOk());
    EXPECT_NE(objects.error().text.find("nested deeper"), std::string::npos);
}

TEST(ParseJSONCAny, HundredThousandBrackets_ErrorOnMainThreadAndWorker) {
    // Depth has to be refused while reading. A decoder that recursed once per bracket without a
    // limit could exhaust the stack and end the process instead of returning an error.
    const std::string doc(100000, '[');
    auto r = parseJSONCAny(doc);
    ASSERT_FALSE(r.isOk());
    EXPECT_NE(r.error().text.find("nested deeper"), std::string::npos) << r.error().text;
    // The closing brackets make the text well formed, so nesting is the only ground left for
    // refusing it.
    auto s = parseJSONStrict(doc + std::string(100000, ']'));
    EXPECT_FALSE(s.isOk());

    std::string workerError;
    // Repeated on a second thread because its stack can be smaller than the main one. The lambda
    // captures by reference and only stores its outcome; workerError may be read only after
    // join().
    std::thread t([&] {
        auto w = parseJSONCAny(doc + std::string(100000, ']'));
        workerError = w.isOk() ? "accepted" : w.error().text;
    });
    t.join();
    EXPECT_NE(workerError.find("nested deeper"), std::string::npos) << workerError;
}

TEST(ParseJSONCAny, HugeStringAndNumber_KeptWhole) {
    // 4 MiB of string and 1,048,576 digits, to show that neither strings nor numbers are cut at
    // some buffer size.
    std::string big(4 << 20, 'x');
    std::string digits(1 << 20, '7');
    JSONValue v = parseAnyOrDie("{\"s\": \"" + big + "\", \"n\": " + digits + "}");
    EXPECT_EQ(*stringMember(v.asObject(), "s"), big);
    EXPECT_EQ(member(v.asObject(), "n")->asNumber()->text, digits);
}

TEST(ParseJSONStrict, Table_WholeTextMustBeOneValue) {
    // Blanks around the value are allowed, but a second value, a comment, a trailing comma or a
    // byte order mark makes the strict reader fail.
    const std::pair<std::string, bool> cases[] = {
        {"{}", true},          {" {\"a\": [1]} \n", true}, {"null", true},
        {"{} x", false},       {"{}{}", false},             {"[1,]", false},
        {"// c\n{}", false},   {"\xEF\xBB\xBF{}", false},   {"", false},
        {"12 3", false},
    };
    for (const auto& [in, ok] : cases) EXPECT_EQ(parseJSONStrict(in).isOk(), ok) << in;
    auto r = parseJSONStrict("{} x");
    EXPECT_EQ(r.error().text, "invalid character 'x' after top-level value at offset 3");
}

// ---- writing -------------------------------------------------------------

TEST(MarshalJSON, CommentedLayout_RoundTripsToExactForm) {
    // Combines the leniencies in one input: byte order mark, CRLF line ends, both comment styles,
    // trailing commas and text after the closing brace.
    const std::string layout =
        "\xEF\xBB\xBF// HUD panel of a mod\r\n"
        "{\r\n"
        "    \"type\": \"HUDPanelHD\", /* the game's own */\r\n"
        "    \"name\": \"HUDPanelHD\",\r\n"
        "    \"fields\": { \"priority\": 1.50, \"fitToScreen\": true, },\r\n"
        "    \"children\": [\r\n"
        "        { \"name\": \"quickExitBtn\", \"fields\": { \"rect\": { \"x\": 2850, \"y\": -0 } } },\r\n"
        "        { \"name\": \"게임 <버튼> & co\", \"children\": [], \"fields\": {}, },\r\n"
        "        null, 1e3,\r\n"
        "    ],\r\n"
        "}\r\n"
        "trailing text is ignored";
    const std::string want =
        "{\n"
        "    \"children\": [\n"
        "        {\n"
        "            \"fields\": {\n"
        "                \"rect\": {\n"
        "                    \"x\": 2850,\n"
        "                    \"y\": -0\n"
        "                }\n"
        "            },\n"
        "            \"name\": \"quickExitBtn\"\n"
        "        },\n"
        "        {\n"
        "            \"children\": [],\n"
        "            \"fields\": {},\n"
        "            \"name\": \"게임 \\u003c버튼\\u003e \\u0026 co\"\n"
        "        },\n"
        "        null,\n"
        "        1e3\n"
        "    ],\n"
        "    \"fields\": {\n"
        "        \"fitToScreen\": true,\n"
        "        \"priority\": 1.50\n"
        "    },\n"
        "    \"name\": \"HUDPanelHD\",\n"
        "    \"type\": \"HUDPanelHD\"\n"
        "}\n";
    auto parsed = parseJSONC(layout);
    ASSERT_TRUE(parsed.isOk()) << parsed.error().text;
    std::string out = marshalOrDie(parsed.value());
    EXPECT_EQ(out, want);
    // The written form reads back as plain JSON and writes the same bytes.
    auto again = parseJSONStrict(out);
    ASSERT_TRUE(again.isOk()) << again.error().text;
    EXPECT_EQ(again.value(), parsed.value());
    // Writing must be a fixed point: once a file is in this form, reading and writing it again
    // changes no byte.
    EXPECT_EQ(marshalOrDie(again.value()), out);
}

TEST(MarshalJSON, Table_ScalarsAndEmptyContainers) {
    // The lowest 64-bit integer is spelled as a subtraction because 9223372036854775808 does not
    // fit in long long before the minus sign applies. The "a/b" row also guards against a string
    // literal being taken as a bool, a conversion C++ allows for pointers.
    const std::pair<JSONValue, std::string> cases[] = {
        {JSONValue(), "null\n"},
        {JSONValue(true), "true\n"},
        {JSONValue(false), "false\n"},
        {JSONValue(JSONObject{}), "{}\n"},
        {JSONValue(JSONArray{}), "[]\n"},
        {jsonNumber(185), "185\n"},
        {jsonNumber(-9223372036854775807LL - 1), "-9223372036854775808\n"},
        {JSONValue(JSONNumber{"1.50"}), "1.50\n"},
        {JSONValue("a/b"), "\"a/b\"\n"},
        {JSONValue(JSONArray{JSONValue(JSONArray{}), JSONValue(JSONObject{})}), "[\n    [],\n    {}\n]\n"},
        {JSONValue(JSONObject{{"b", jsonNumber(1)}, {"a", jsonNumber(2)}}), "{\n    \"a\": 2,\n    \"b\": 1\n}\n"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(marshalOrDie(v), want);
}

// The order is by unsigned byte: B (0x42), _ (0x5F), a (0x61). "a_" precedes "ah" because 0x5F is
// below 0x68, and "a" precedes both as their prefix. é begins with 0xC3 and comes last; compared
// as signed chars it would come first.
TEST(MarshalJSON, KeysSortedByBytes) {
    JSONValue v = parseAnyOrDie(R"({"b": 1, "a": 2, "B": 3, "é": 4, "_": 5, "a_": 6, "ah": 7})");
    EXPECT_EQ(marshalOrDie(v),
              "{\n    \"B\": 3,\n    \"_\": 5,\n    \"a\": 2,\n    \"a_\": 6,\n    \"ah\": 7,\n    \"b\": 1,\n"
              "    \"é\": 4\n}\n");
}

TEST(MarshalJSON, UnencodableNumber_Error) {
    // A JSONNumber can be built from any text, so the writer has to check the JSON number grammar
    // itself. The array around it shows that an error deep in a tree reaches the caller.
    const std::string bad[] = {"", "01", "1.", "+1", "NaN", "1e", "0x10", "1 "};
    for (const auto& text : bad) {
        auto r = marshalJSON(JSONValue(JSONArray{JSONValue(JSONNumber{text})}));
        EXPECT_FALSE(r.isOk()) << "'" << text << "'";
    }
}

TEST(MarshalJSON, TreeDeeperThanLimit_ErrorNotCrash) {
    // Built by hand because the reader would refuse it. One array plus kMaxJSONDepth wrappings
    // gives one level more than the limit.
    JSONValue v = JSONArray{};
    for (int i = 0; i < kMaxJSONDepth; ++i) {
        JSONArray wrap;
        // Moving hands the tree built so far to its new parent; copying would duplicate every
        // inner level on each pass.
        wrap.push_back(std::move(v));
        v = JSONValue(std::move(wrap));
    }
    auto r = marshalJSON(v);
    ASSERT_FALSE(r.isOk());
    EXPECT_NE(r.error().text.find("nested deeper"), std::string::npos);
}

// Chains of brackets nested depth deep, count of them in one array: each
// reads 2 * depth bytes and writes about 4 * depth² in the indented form.
std::string bracketChains(size_t count, size_t depth) {
    std::string s = "{\"children\": [";
    // Each chain is followed by a comma, including the last, so the text is valid only for the
    // readers that drop trailing commas, not for parseJSONStrict.
    for (size_t i = 0; i < count; ++i) s += nested(depth) + ",";
    return s + "]}";
}

TEST(MarshalLayout, Table_TheTextOfMarshalJSONWithinItsGrowth) {
    // Depth kMaxJSONDepth - 2 leaves room for the outer object and the "children" array, which use
    // one level each. That chain is about 2 KB of input but about 4 MB when indented, and must
    // still fit under the cap.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty object", "{}"},
        {"commented", "// c\r\n{ \"a\": [1.50, {\"b\": \"\\u00e9<\"},], /* d */ }"},
        {"minified and nested", "{\"a\":[[[[[[[[[[[[1,2,3]]]]]]]]]]]],\"b\":{\"c\":{\"d\":{}}}}"},
        {"one chain at the depth limit", "{\"children\": [" + nested(kMaxJSONDepth - 2) + "]}"},
        {"long string", "{\"s\": \"" + std::string(1 << 20, 'x') + "\"}"},
    };
    // The corpus may be empty, in which case the rows above still run.
    for (const auto& c : testsupport::corpusFiles()) cases.push_back(c);
    for (const auto& [name, text] : cases) {
        JSONValue v = parseAnyOrDie(text);
        auto plain = marshalJSON(v);
        ASSERT_TRUE(plain.isOk()) << name;
        // The second argument is the size of the text as read, comments included; the cap on the
        // output is derived from it.
        auto capped = marshalLayout(v, text.size());
        ASSERT_TRUE(capped.isOk()) << name << ": " << capped.error().text;
        EXPECT_EQ(capped.value(), plain.value()) << name;
    }
}

TEST(MarshalLayout, DeepChainsPastTheGrowth_ErrorWithoutWritingItAll) {
    // 24 chains at the depth limit: 48 KB that the indented form would turn
    // into about 96 MB, past the cap of about 65 MB.
    const std::string text = bracketChains(24, kMaxJSONDepth - 2);
    JSONValue v = parseAnyOrDie(text);
    auto r = marshalLayout(v, text.size());
    ASSERT_FALSE(r.isOk());
    // The message names both the bytes read and the cap, which is size * kLayoutGrowth +
    // kLayoutGrowthFloor. Computing it from the constants lets them change without breaking this
    // test, while a change to the formula or the wording does break it.
    EXPECT_EQ(r.error().text, "레이아웃이 너무 깊이 중첩되어 있어 출력 형식으로 쓸 수 없습니다: 읽은 " +
                                  std::to_string(text.size()) + "바이트가 들여쓰기로 " +
                                  std::to_string(text.size() * kLayoutGrowth + kLayoutGrowthFloor) +
                                  "바이트를 넘습니다");
}

TEST(JSONWriter, PastMaxBytes_StopsAndSaysSo) {
    // Indents by 4 and allows 10 bytes. The opening bracket, line feed and indent use 6, and the
    // quoted string needs 12 more, so the limit is passed at the first element.
    JSONWriter w(4, 10);
    w.value(parseAnyOrDie("[\"0123456789\", [1, 2, 3], {\"a\": 4}]"));
    EXPECT_TRUE(w.stopped());
    EXPECT_FALSE(w.status().isOk());
    // finish() can still be called after a stop, but its text is partial: the object with "a" was
    // never reached. status() is what tells the caller.
    EXPECT_EQ(w.finish().find("\"a\""), std::string::npos);
    JSONWriter roomy(4, 1000);
    roomy.value(parseAnyOrDie("[\"0123456789\", [1, 2, 3], {\"a\": 4}]"));
    EXPECT_FALSE(roomy.stopped());
    EXPECT_TRUE(roomy.status().isOk());
}

TEST(QuoteJSON, Table_OutputEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"\"\\", R"("\"\\")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"<b>&", R"("\u003cb\u003e\u0026")"},
        {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
        {"a\xFF" "b", R"("a\ufffdb")"},
        {"\xE2\x82", R"("\ufffd\ufffd")"},
        {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
        {"/é게임\x7F", "\"/é게임\x7F\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(quoteJSON(in), want) << in;
}

TEST(JSONWriter, TwoSpaceRecord_DeclaredOrderAndSortedTrees) {
    JSONWriter w(2);
    // Inside an object each value is preceded by its own key() call, and the writer adds commas,
    // line breaks and indents. Members come out in the order of the calls.
    w.beginObject();
    w.key("version");
    w.integer(1);
    w.key("installerFamilyId");
    w.string("InGameTamberlin.DataInstaller.v1");
    w.key("escActive");
    w.boolean(false);
    w.key("list");
    w.beginArray();
    w.string("a<b");
    w.number("1.50");
    w.null();
    w.endArray();
    w.key("empty");
    // A container closed with nothing written in it comes out as {} or [] on one line, as it does
    // for marshalJSON.
    w.beginObject();
    w.endObject();
    w.key("none");
    w.beginArray();
    w.endArray();
    w.key("tree");
    // Given as z then a, yet written as a then z: a tree passed to value() is sorted by key,
    // unlike the members written call by call around it.
    w.value(JSONValue(JSONObject{{"z", jsonNumber(1)}, {"a", JSONValue(JSONArray{jsonNumber(2)})}}));
    w.endObject();
    EXPECT_TRUE(w.status().isOk());
    EXPECT_EQ(w.finish(),
              "{\n"
              "  \"version\": 1,\n"
              "  \"installerFamilyId\": \"InGameTamberlin.DataInstaller.v1\",\n"
              "  \"escActive\": false,\n"
              "  \"list\": [\n"
              "    \"a\\u003cb\",\n"
              "    1.50,\n"
              "    null\n"
              "  ],\n"
              "  \"empty\": {},\n"
              "  \"none\": [],\n"
              "  \"tree\": {\n"
              "    \"a\": [\n"
              "      2\n"
              "    ],\n"
              "    \"z\": 1\n"
              "  }\n"
              "}\n");
}

TEST(JSONWriter, BadNumberInTree_StatusFailsOutputStaysJSON) {
    JSONWriter w(2);
    w.beginObject();
    w.key("n");
    w.value(JSONValue(JSONNumber{"abc"}));
    w.endObject();
    // An invalid number does not interrupt the writer, and finish() still returns text that
    // parses. Readable output is therefore no proof of success; status() has to be checked.
    EXPECT_FALSE(w.status().isOk());
    EXPECT_TRUE(parseJSONStrict(w.finish()).isOk());
}

// Two texts a reformatting tool could turn into one another hold the same
// value; anything else differs.
TEST(SameJSONValue, Table_NumbersByValueEverythingElseExactly) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Numbers are equal when their exact decimal values are: 12.5e+1 equals 125, and -0.0 equals
    // 0. The row with 22 decimals rules out comparing as double, which would round it to 1. Array
    // order and length matter, and an absent member differs from one that is null.
    const Case cases[] = {
        {"{\"n\": 1.50}", "{\"n\": 1.5}", true},
        {"{\"n\": 100}", "{\"n\": 1e2}", true},
        {"{\"n\": 0.001}", "{\"n\": 1E-3}", true},
        {"{\"n\": 12.5e+1}", "{\"n\": 125}", true},
        {"{\"n\": -0.0}", "{\"n\": 0}", true},
        {"{\"n\": 0e7}", "{\"n\": 0.00}", true},
        {"{\"n\": 1.0000000000000000000001}", "{\"n\": 1}", false},
        {"{\"n\": 10}", "{\"n\": 1}", false},
        {"{\"n\": -1}", "{\"n\": 1}", false},
        {"{\"n\": 1}", "{\"n\": \"1\"}", false},
        {"{\"a\": [1, {\"b\": 2.0}]} // c", "{ \"a\": [1.0, {\"b\": 2,},], }", true},
        {"{\"a\": [1, 2]}", "{\"a\": [2, 1]}", false},
        {"{\"a\": [1]}", "{\"a\": [1, 1]}", false},
        {"{\"a\": 1}", "{\"a\": 1, \"b\": null}", false},
        {"{\"a\": 1}", "{\"b\": 1}", false},
        {"{\"s\": \"\\u00e9\"}", "{\"s\": \"\xC3\xA9\"}", true},
        {"{\"t\": true}", "{\"t\": 1}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        auto a = parseJSONC(c.a), b = parseJSONC(c.b);
        ASSERT_TRUE(a.isOk() && b.isOk());
        EXPECT_EQ(sameJSONValue(a.value(), b.value()), c.same);
        // Compared both ways round, since a check that walked only the first object's keys would
        // miss an extra key in the second.
        EXPECT_EQ(sameJSONValue(b.value(), a.value()), c.same);
    }
}

TEST(Member, AbsentObjectOrKey_Nullptr) {
    JSONObject o{{"name", JSONValue("QuickExitHud")}, {"n", jsonNumber(3)}};
    // A null object is accepted and gives nullptr, so lookups can be chained on asObject() without
    // a test at each step.
    EXPECT_EQ(member(nullptr, "name"), nullptr);
    EXPECT_EQ(member(&o, "missing"), nullptr);
    ASSERT_NE(member(&o, "n"), nullptr);
    EXPECT_EQ(member(&o, "n")->asNumber()->text, "3");
    ASSERT_NE(stringMember(&o, "name"), nullptr);
    EXPECT_EQ(*stringMember(&o, "name"), "QuickExitHud");
    // "n" exists but holds a number, so stringMember() gives the same nullptr as for a missing
    // key. Callers that must tell the two apart need member().
    EXPECT_EQ(stringMember(&o, "n"), nullptr);
    EXPECT_EQ(stringMember(nullptr, "name"), nullptr);
}

// ---- real layout files -----------------------------------------------------

TEST(Corpus, EveryLayout_ParsesAndWritesStably) {
    auto files = testsupport::corpusFiles();
    // Marks the test as skipped instead of letting an empty loop pass as if layouts had been
    // checked.
    if (files.empty()) GTEST_SKIP() << "layout corpus not present";
    for (const auto& [name, bytes] : files) {
        // Stripping is run on its own first, so a failure in that step shows up separately from a
        // decoding failure.
        auto stripped = stripJSONC(bytes);
        ASSERT_TRUE(stripped.isOk()) << name << ": " << stripped.error().text;
        auto tree = parseJSONCAny(bytes);
        ASSERT_TRUE(tree.isOk()) << name << ": " << tree.error().text;
        auto out = marshalJSON(tree.value());
        ASSERT_TRUE(out.isOk()) << name << ": " << out.error().text;
        auto back = parseJSONStrict(out.value());
        ASSERT_TRUE(back.isOk()) << name << ": " << back.error().text;
        // Equal trees show that writing lost nothing; the second write below then shows that the
        // output is stable byte for byte.
        EXPECT_EQ(back.value(), tree.value()) << name;
        auto out2 = marshalJSON(back.value());
        ASSERT_TRUE(out2.isOk()) << name;
        EXPECT_EQ(out2.value(), out.value()) << name;
    }
}

}  // namespace
}  // namespace d2r

// Layout files: JSON with comments and trailing commas in, indented JSON out.
// The output form is part of the contract (hashes and no-change tests rely on
// it byte for byte).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace d2r {

struct JSONValue;
using JSONArray = std::vector<JSONValue>;
// Members sorted by key bytes; the source order is not kept.
using JSONObject = std::map<std::string, JSONValue>;

// A number held as its exact source text ("1.50" stays "1.50").
struct JSONNumber {
    std::string text;
    bool operator==(const JSONNumber&) const = default;
};

struct JSONValue {
    std::variant<std::monostate, bool, JSONNumber, std::string, JSONArray, JSONObject> v;

    JSONValue() = default;
    JSONValue(std::nullptr_t) {}
    JSONValue(bool b) : v(b) {}
    JSONValue(JSONNumber n) : v(std::move(n)) {}
    JSONValue(std::string s) : v(std::move(s)) {}
    JSONValue(const char* s) : v(std::string(s)) {}
    JSONValue(JSONArray a) : v(std::move(a)) {}
    JSONValue(JSONObject o) : v(std::move(o)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v); }
    const bool* asBool() const { return std::get_if<bool>(&v); }
    const JSONNumber* asNumber() const { return std::get_if<JSONNumber>(&v); }
    const std::string* asString() const { return std::get_if<std::string>(&v); }
    const JSONArray* asArray() const { return std::get_if<JSONArray>(&v); }
    JSONArray* asArray() { return std::get_if<JSONArray>(&v); }
    const JSONObject* asObject() const { return std::get_if<JSONObject>(&v); }
    JSONObject* asObject() { return std::get_if<JSONObject>(&v); }

    bool operator==(const JSONValue&) const = default;
};

// Equality of parsed values, numbers compared by their decimal value ("1.50"
// equals "1.5", "0" equals "-0.0", "1e2" equals "100"): two texts that a
// reformatting tool could turn into one another hold the same document.
bool sameJSONValue(const JSONValue& a, const JSONValue& b);

// An integer put into a tree by the installer itself, written in decimal.
JSONValue jsonNumber(int64_t n);

// Member of an object, or nullptr when absent (also when obj is nullptr).
const JSONValue* member(const JSONObject* obj, const std::string& key);
// The member key of an object when it is a string, or nullptr.
const std::string* stringMember(const JSONObject* obj, const std::string& key);

// Nesting deeper than this is a decoding error, never a stack overflow.
inline constexpr int kMaxJSONDepth = 1000;

// Removes a leading UTF-8 BOM, comments and trailing commas.
// The only failure: "unterminated block comment".
Result<std::string> stripJSONC(std::string_view text);

// Strips, then decodes the first value; text after it is ignored. The value is
// an object, or null for a top-level `null` (no object and no error). Any other
// top-level kind is a decoding error.
Result<JSONValue> parseJSONC(std::string_view text);

// The same, any top-level value accepted.
Result<JSONValue> parseJSONCAny(std::string_view text);

// Plain JSON (no comments, no trailing commas) as the installer's own files are
// written; the whole text must be one value with only white space after it.
Result<JSONValue> parseJSONStrict(std::string_view text);

// Four-space indented form, keys sorted, escapes as the contract lists, one
// line feed at the end.
Result<std::string> marshalJSON(const JSONValue& value);

// The same for a layout decoded from readBytes of text read from a target or
// a baseline. Every line of the indented form carries its depth, so a deeply
// nested tree writes far more than it reads (a chain of n brackets becomes
// about 4n² bytes): the text is capped at kLayoutGrowth times what was read
// plus kLayoutGrowthFloor, and a tree past that fails as soon as the writer
// passes it, so time and memory stay in proportion to the file. Real layouts
// write under 4 times their own size even when they were minified.
inline constexpr size_t kLayoutGrowth = 16;
inline constexpr size_t kLayoutGrowthFloor = size_t{64} << 20;
Result<std::string> marshalLayout(const JSONValue& value, size_t readBytes);

// Streaming writer of the indented form, for records whose members keep their
// declared order (the state file and backup manifests use two spaces).
class JSONWriter {
public:
    // maxBytes: value() stops writing trees once the text is longer and
    // status() says so; the text is then incomplete.
    explicit JSONWriter(int indent, size_t maxBytes = SIZE_MAX) : indent_(indent), maxBytes_(maxBytes) {}
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view k);
    void string(std::string_view s);
    void number(std::string_view text);
    void integer(int64_t n);
    void boolean(bool b);
    void null();
    void value(const JSONValue& v);  // a whole tree, objects sorted by key
    // The first tree given to value() that could not be encoded (a number
    // whose text is not a JSON number, nesting deeper than kMaxJSONDepth);
    // null stands in its place in the text. Or the text past maxBytes.
    Status status() const;
    // Whether value() stopped at maxBytes.
    bool stopped() const { return stopped_; }
    // The text so far plus one line feed.
    std::string finish();

private:
    void beforeValue();
    void open(char bracket, bool isObject);
    void close(char bracket);
    void newline(size_t depth);
    void fail(std::string text);
    std::optional<Error> err_;
    bool overLimit();
    std::string out_;
    int indent_;
    size_t maxBytes_;
    bool stopped_ = false;
    struct Level {
        bool isObject;
        bool empty;
    };
    std::vector<Level> stack_;
    bool afterKey_ = false;
};

// The JSON string escape of the output form (quotes included).
std::string quoteJSON(std::string_view s);

}  // namespace d2r

/*
 * Turns parsed JSON values into C++ strings, booleans and 64-bit integers. The read functions look
 * a key up in an object and pass its value to the matching decode function. An absent key or a
 * null succeeds and leaves the output untouched, so a default the caller set beforehand survives.
 * A value of another kind gives an error naming prefix plus key.
 */
#include "installer/json_members.h"

#include <charconv>

namespace d2r {

Error jsonTypeError(const std::string& where, const char* want) {
    return makeError("json: cannot unmarshal into " + where + ": " + want + " expected");
}

Status decodeString(const JSONValue& v, const std::string& where, std::string& out) {
    if (v.isNull()) return Status::ok();
    const std::string* s = v.asString();
    if (!s) return jsonTypeError(where, "string");
    out = *s;
    return Status::ok();
}

Status decodeBool(const JSONValue& v, const std::string& where, bool& out) {
    if (v.isNull()) return Status::ok();
    const bool* b = v.asBool();
    if (!b) return jsonTypeError(where, "boolean");
    out = *b;
    return Status::ok();
}

Status decodeInt(const JSONValue& v, const std::string& where, int64_t& out) {
    if (v.isNull()) return Status::ok();
    const JSONNumber* n = v.asNumber();
    if (!n) return jsonTypeError(where, "integer");
    int64_t value = 0;
    const char* end = n->text.data() + n->text.size();
    auto [p, ec] = std::from_chars(n->text.data(), end, value);
    // The whole text must be consumed: for "1.50" from_chars stops at the point with 1, so p
    // differs from end. A number outside int64_t fails through ec. Either way out keeps its old
    // value.
    if (ec != std::errc() || p != end) return jsonTypeError(where, "integer");
    out = value;
    return Status::ok();
}

Status readString(const JSONObject* o, const std::string& key, std::string& out, const std::string& prefix) {
    const JSONValue* v = member(o, key);
    return v ? decodeString(*v, prefix + key, out) : Status::ok();
}

Status readBool(const JSONObject* o, const std::string& key, bool& out, const std::string& prefix) {
    const JSONValue* v = member(o, key);
    return v ? decodeBool(*v, prefix + key, out) : Status::ok();
}

Status readInt(const JSONObject* o, const std::string& key, int64_t& out, const std::string& prefix) {
    const JSONValue* v = member(o, key);
    return v ? decodeInt(*v, prefix + key, out) : Status::ok();
}

}  // namespace d2r

/*
 * Moves single members between parsed JSON records and typed variables. The read functions look
 * the key up with member() and pass a value that is there to the matching decode function, which
 * checks its kind and assigns it. Absent and null members succeed without touching the output, so
 * the caller has to initialise it first. The writeOptional pair leaves out exactly the values that
 * such an initialised variable would have anyway.
 */
#include "installer/json/json_members.h"

#include <charconv>

namespace d2r {

Error jsonTypeError(const std::string& where, const char* want) {
    return makeError("json: cannot unmarshal into " + where + ": " + want + " expected");
}

namespace {

// T has to be one of the variant's own alternatives, since std::get_if does no conversion. On null
// or a wrong kind, out keeps what it had.
template <class T>
Status decodeAlternative(const JSONValue& v, const std::string& where, const char* want, T& out) {
    if (v.isNull()) return Status();
    const T* p = std::get_if<T>(&v.v);
    if (!p) return jsonTypeError(where, want);
    out = *p;
    return Status();
}

}  // namespace

Status decodeString(const JSONValue& v, const std::string& where, std::string& out) {
    return decodeAlternative(v, where, "string", out);
}

Status decodeBool(const JSONValue& v, const std::string& where, bool& out) {
    return decodeAlternative(v, where, "boolean", out);
}

// Works on the number's text as it was read. from_chars has to consume all of it: "1.0" stops at
// the point and is refused, and so is 9223372036854775808, one past the range. The output is
// assigned only after both checks.
Status decodeInt(const JSONValue& v, const std::string& where, int64_t& out) {
    if (v.isNull()) return Status();
    const JSONNumber* n = v.asNumber();
    if (!n) return jsonTypeError(where, "integer");
    int64_t value = 0;
    const char* end = n->text.data() + n->text.size();
    auto [p, ec] = std::from_chars(n->text.data(), end, value);
    if (ec != std::errc() || p != end) return jsonTypeError(where, "integer");
    out = value;
    return Status();
}

Status readString(const JSONObject* o, const std::string& key, std::string& out, const std::string& prefix) {
    const JSONValue* v = member(o, key);
    return v ? decodeString(*v, prefix + key, out) : Status();
}

Status readBool(const JSONObject* o, const std::string& key, bool& out, const std::string& prefix) {
    const JSONValue* v = member(o, key);
    return v ? decodeBool(*v, prefix + key, out) : Status();
}

Status readInt(const JSONObject* o, const std::string& key, int64_t& out, const std::string& prefix) {
    const JSONValue* v = member(o, key);
    return v ? decodeInt(*v, prefix + key, out) : Status();
}

// Empty and absent cannot be told apart after reading, so this suits only members where the two
// mean the same.
void writeOptional(JSONWriter& w, std::string_view key, const std::string& value) {
    if (value.empty()) return;
    w.key(key);
    w.string(value);
}

void writeOptional(JSONWriter& w, std::string_view key, int64_t value) {
    if (value == 0) return;
    w.key(key);
    w.integer(value);
}

}  // namespace d2r

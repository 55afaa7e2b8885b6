// Typed members out of a parsed record (the state file, a backup manifest).
// An absent or null member leaves the value at its zero value; a member of
// another kind is an error that names it: "json: cannot unmarshal into
// <where>: <kind> expected".
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "installer/json/jsonc.h"

namespace d2r {

Error jsonTypeError(const std::string& where, const char* want);

// One value, named where in the error.
Status decodeString(const JSONValue& v, const std::string& where, std::string& out);
Status decodeBool(const JSONValue& v, const std::string& where, bool& out);
// A number that is a whole int64_t as written ("1.0" and "1e3" are not).
Status decodeInt(const JSONValue& v, const std::string& where, int64_t& out);

// The member key of o, named prefix + key in the error.
Status readString(const JSONObject* o, const std::string& key, std::string& out, const std::string& prefix = "");
Status readBool(const JSONObject* o, const std::string& key, bool& out, const std::string& prefix = "");
Status readInt(const JSONObject* o, const std::string& key, int64_t& out, const std::string& prefix = "");

// The writing side: a member written only when it holds more than its zero
// value, which the reading side gives back for an absent one.
void writeOptional(JSONWriter& w, std::string_view key, const std::string& value);
void writeOptional(JSONWriter& w, std::string_view key, int64_t value);

}  // namespace d2r

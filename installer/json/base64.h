// Standard base64 (RFC 4648, "+" and "/", "=" fill).
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace d2r {

std::string base64Encode(std::string_view data);
// Strict: only the standard alphabet, correct "=" fill, no line breaks.
Result<std::string> base64Decode(std::string_view text);

}  // namespace d2r

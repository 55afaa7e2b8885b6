// Local time in the two textual forms the installer stores.
#pragma once

#include <string>

namespace d2r {

// "YYYY-MM-DD_HHMMSS.mmm" for the current local time (names of backups and logs).
std::string timestampName();

// The current local time in RFC 3339 form with up to nine fraction digits
// (trailing zeros dropped) and the local offset, "Z" when it is zero.
std::string rfc3339Now();

// An RFC 3339 time (any offset, "Z" too) as a player reads it, in this
// computer's local time: "YYYY-MM-DD HH:MM:SS". "" when the text is no such time.
std::string localTimeText(const std::string& rfc3339);

}  // namespace d2r

// Unicode case folding as Windows applies it to file names. The ASCII-only
// fold of the pure path rules is in base/paths.cpp and base/text.h.
#pragma once

#include <string>

namespace d2r {

// Unicode lower-casing of a UTF-8 text (the system's invariant mapping).
std::string lowerUnicode(const std::string& text);
// Equality as Windows compares file names: ordinal, ignoring case
// (CompareStringOrdinal).
bool equalFoldUnicode(const std::string& a, const std::string& b);

}  // namespace d2r

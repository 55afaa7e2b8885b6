// The game's version as the game check and the status use it: shown within a
// bound, compared part by part as numbers, its build number, and the mod's
// data version stamp (data\global\dataversionbuild.txt) held against it.
#pragma once

#include <optional>
#include <string>

#include "installer/places/check_marks.h"

namespace d2r {

// How many bytes of a version (the game's, or a recorded one) a line shows.
inline constexpr size_t kShownVersionBytes = 64;
// The stamp is one build number; anything larger is no stamp.
inline constexpr size_t kDataVersionMaxBytes = 64;
inline constexpr const char* kDataVersionRel = "global/dataversionbuild.txt";

// version as a line shows it: cut to kShownVersionBytes (never inside a UTF-8
// character) with an ellipsis after it.
std::string shownVersion(const std::string& version);

// -1, 0 or 1 as a is older than, the same as or newer than b, their
// dot-separated parts compared as numbers one by one (a missing part is 0);
// nullopt when either holds a part that is no number.
std::optional<int> compareVersions(const std::string& a, const std::string& b);

// The build number in a version: its last part that is not zero, from the
// third on ("1.6.84219.0", "3.0.91636" and "1.0.0.91636" are builds 84219,
// 91636 and 91636), without leading zeros; nullopt without a third part.
std::optional<std::string> buildOf(const std::string& version);

// The mod's data version stamp, read within its bound, against the game's
// build: a line when the stamp is there and the game's build is known;
// nullopt otherwise (a mod without a stamp, a game whose version is unknown).
// shownPath names the stamp in the line. Reads only: the installer never
// writes or removes the stamp.
std::optional<CheckLine> dataVersionLine(const std::string& dataRoot, const std::string& shownPath,
                                         const std::string& gameVersion);

}  // namespace d2r

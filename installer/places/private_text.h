// Keeps a text that leaves the machine (a report sent for help) free of who
// the player is: the profile folder, the user's name and the computer's name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace d2r {

struct PrivateNames {
    std::vector<std::string> profiles;  // the profile folder in each spelling a path may carry
    std::string user;
    std::string computer;
};

// The names of this user and machine, as the system gives them.
PrivateNames currentPrivateNames();

// text with every profile spelling written as "%USERPROFILE%", letter case
// ignored as Windows ignores it in paths and either slash accepted; then any
// path element that is the user's or the computer's name as "%USERNAME%" or
// "%COMPUTERNAME%". A name only counts where it ends: "C:\Users\kim" is not
// found in "C:\Users\kimberly".
std::string maskPrivate(const std::string& text, const PrivateNames& names);

// A name that stands alone (a folder's or a file's own name, such as a
// backup's) masked as the same element inside a path would be.
std::string maskPrivateName(const std::string& name, const PrivateNames& names);

// text masked, then cut to at most bound bytes; the cut never falls inside a
// mask, so no part of a name shows where the bound would have split it.
// cut tells whether anything was left out.
struct BoundedText {
    std::string text;
    bool cut = false;
};
BoundedText maskedWithin(std::string_view text, const PrivateNames& names, size_t bound);

}  // namespace d2r

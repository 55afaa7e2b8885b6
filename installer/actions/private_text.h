// Keeps a text that leaves the machine (a report sent for help) free of who
// the player is: the profile folder, the user's name and the computer's name.
#pragma once

#include <string>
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

}  // namespace d2r

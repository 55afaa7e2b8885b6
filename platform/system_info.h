// What a report for help tells about the machine: the Windows version, the
// rights the installer runs with, and the folders and names that must be
// kept out of such a report.
#pragma once

#include <string>
#include <vector>

namespace d2r {

// "Windows 11 (10.0.22631.2861, 23H2, Professional)", from RtlGetVersion
// (which, unlike GetVersionEx, is not shimmed to an older version) and the
// release details the registry adds; under Wine its version is added.
std::string windowsVersionText();

// Whether this process runs with an administrator's full rights (an
// elevated token).
bool processElevated();

// The user's profile folder in every spelling a path may carry it (its long
// and its short 8.3 form), for masking; empty when it cannot be found.
std::vector<std::string> userProfileSpellings();

// The user's logon name and the computer's name, for masking; "" when unknown.
std::string userName();
std::string computerName();

}  // namespace d2r

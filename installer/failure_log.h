// The failure log: one "_INSTALL_FAILED.log" file in the installer folder per
// install that failed from its backup step on.
#pragma once

#include <string>

namespace d2r {

struct FailureRecord {
    std::string phase;
    std::string targetText;        // as the player typed it
    std::string resolvedDataRoot;  // empty when the failure came before or without a resolved root
    bool firstInstall = false;
    std::string failure;
    bool rollbackAttempted = false;
    std::string rollbackResult;  // "성공" or why the roll-back failed
    std::string backupFolder;
};

// Best effort: the outcome of the install does not depend on the log. Gives
// the path of the log, or "" when it could not be written.
std::string writeFailureLog(const std::string& installerDir, const FailureRecord& record);

}  // namespace d2r

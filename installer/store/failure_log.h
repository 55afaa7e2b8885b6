// The failure log: one "_INSTALL_FAILED.log" file in the installer folder per
// install that failed from its backup step on.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace d2r {

// How every failure log's name ends, after its time stamp.
inline constexpr const char* kFailureLogSuffix = "_INSTALL_FAILED.log";

struct FailureRecord {
    std::string phase;
    std::string targetText;        // as the player typed it
    std::string resolvedDataRoot;  // empty when the failure came before or without a resolved root
    bool firstInstall = false;
    std::string failure;
    // Absent when no roll-back was tried; the log tells success as "성공".
    std::optional<Status> rollback;
    std::string backupFolder;
};

// Best effort: the outcome of the install does not depend on the log. Gives
// the path of the log, or "" when it could not be written.
std::string writeFailureLog(const std::string& installerDir, const FailureRecord& record);

// The failure the player sees after a roll-back that did not succeed: the
// step's own failure first, then that the target may be only partly done
// (halfDone: "설치된" after an install, "복구된" after a restore) and where the
// way back lies: the backup to restore and the log (logPath "" when it could
// not be written).
Error withFailedRollback(const Error& failure, const Error& rollbackFailure, const std::string& logPath,
                         const std::string& backupFolder, const std::string& halfDone);

}  // namespace d2r

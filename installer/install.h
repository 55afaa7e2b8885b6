// The install transaction and its failure log.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "installer/contract.h"
#include "installer/result.h"
#include "installer/source.h"

namespace d2r {

// The one record a worker hands back to the window.
struct workResult {
    std::string kind;  // "inspect", "install", "source_changed", "restore", "backup_refresh"
    Status err;
    std::string msg;
    std::string dataRoot;
    std::shared_ptr<SourceContext> source;
    std::vector<std::string> backups;
};

// Asks the user a yes/no question and blocks until the answer; true is yes.
using ConfirmFn = std::function<bool(const std::string& question)>;

workResult performInstall(const std::string& installerDir, const std::string& inspectedFingerprint,
                          const std::string& targetText, bool firstInstall, const SourceContext& src,
                          const Options& opts, const ConfirmFn& requestInstallConfirmation);

std::string installConfirmationText(const std::string& dataRoot, const Options& opts);

void writeFailureLog(const std::string& installerDir, const std::string& phase, const std::string& targetText,
                     const std::string& resolvedDataRoot, bool firstInstall, const std::string& failure,
                     bool rollbackAttempted, const std::string& rollbackResult, const std::string& backupFolder);

}  // namespace d2r

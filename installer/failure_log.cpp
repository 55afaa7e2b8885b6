/*
 * Turns the caller's account of one failed install into a plain text report, one labelled entry
 * per value, and stores it in the installer folder under a timestamped name.
 */
#include "installer/contract.h"
#include "installer/install.h"
#include "installer/paths.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace d2r {

void writeFailureLog(const std::string& installerDir, const std::string& phase, const std::string& targetText,
                     const std::string& resolvedDataRoot, bool firstInstall, const std::string& failure,
                     bool rollbackAttempted, const std::string& rollbackResult, const std::string& backupFolder) {
    // The write below uses Overwrite, so a second failure that gets the same name replaces the
    // earlier log.
    const std::string name = timestampName() + "_INSTALL_FAILED.log";
    const std::string time = rfc3339Now();
    // Values go in unescaped and an empty one still keeps its label: an empty backupFolder gives
    // "Backup folder: " and a line end.
    auto line = [](const char* label, const std::string& value) { return std::string(label) + ": " + value + "\r\n"; };
    auto boolText = [](bool b) { return std::string(b ? "true" : "false"); };
    std::string text;
    text += line("Installer", std::string(kAppName) + " " + kAppVersion);
    text += line("Mod", std::string(kModName) + " " + kModVersion);
    text += line("Time", time);
    text += line("Source root", installerDir);
    text += line("Selected target", targetText);
    text += line("Resolved data root", resolvedDataRoot);
    text += line("First install", boolText(firstInstall));
    text += line("Phase", phase);
    // An error text with its own line break, like those ensureNoLeftovers builds, spreads this
    // entry over several lines.
    text += line("Error", failure);
    text += line("Rollback attempted", boolText(rollbackAttempted));
    text += line("Rollback result", rollbackResult);
    text += line("Backup folder", backupFolder);
    // The log is a courtesy to the user: the install's outcome is the same
    // whether or not it can be written.
    (void)fs::writeFile(paths::join(installerDir, name), text, fs::CreateMode::Overwrite, false);
}

}  // namespace d2r

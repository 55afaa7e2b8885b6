/*
 * Writes the text log of a failed install and builds the message shown when the roll-back failed
 * too. The two meet through the log's path: writeFailureLog returns it, or an empty string when
 * nothing was written, and withFailedRollback takes such a path and words the message accordingly.
 * Neither changes the outcome of the install.
 */
#include "installer/store/failure_log.h"

#include "base/paths.h"
#include "installer/contract.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace d2r {

std::string writeFailureLog(const std::string& installerDir, const FailureRecord& r) {
    const std::string name = timestampName() + kFailureLogSuffix;
    const std::string time = rfc3339Now();
    // Lines end in CR LF, and a value goes in as it is, so one with several lines spreads over
    // several lines of the log.
    auto line = [](const char* label, const std::string& value) { return std::string(label) + ": " + value + "\r\n"; };
    auto boolText = [](bool b) { return std::string(b ? "true" : "false"); };
    std::string text;
    text += line("Installer", std::string(kAppName) + " " + kAppVersion);
    text += line("Mod", std::string(kModName) + " " + kModVersion);
    text += line("Time", time);
    text += line("Source root", installerDir);
    text += line("Selected target", r.targetText);
    text += line("Resolved data root", r.resolvedDataRoot);
    text += line("First install", boolText(r.firstInstall));
    text += line("Phase", r.phase);
    text += line("Error", r.failure);
    text += line("Rollback attempted", boolText(r.rollback.has_value()));
    // Three cases: an empty value when no roll-back was tried, the success word, or the
    // roll-back's own error text. The line itself is written in each case, so the log keeps the
    // same labels.
    text += line("Rollback result", !r.rollback ? std::string() : r.rollback->isOk() ? "성공" : r.rollback->text());
    text += line("Backup folder", r.backupFolder);
    // The log is a courtesy to the user: the install's outcome is the same
    // whether or not it can be written.
    const std::string path = paths::join(installerDir, name);
    if (fs::writeFile(path, text, fs::CreateMode::Overwrite, false).failed()) return "";
    return path;
}

Error withFailedRollback(const Error& failure, const Error& rollbackFailure, const std::string& logPath,
                         const std::string& backupFolder, const std::string& halfDone) {
    // Starting from a copy keeps what else the first error carries, such as its kind; only the
    // text grows.
    Error e = failure;
    e.text += "\r\n\r\n롤백도 실패했습니다: " + rollbackFailure.text + "\r\n대상 폴더가 일부만 " + halfDone +
              " 상태일 수 있습니다. 백업 목록에서 아래 백업을 골라 [선택 백업 복구]를 실행하세요.\r\n백업: " +
              backupFolder + "\r\n실패 로그: " + (logPath.empty() ? std::string("(기록하지 못했습니다)") : logPath);
    return e;
}

}  // namespace d2r

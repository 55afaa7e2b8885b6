// What is installed in a target: each part of the mod, judged the way a plan
// judges it, and one summary. Reads only: no backup, no write, no state change.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "installer/actions/actions.h"
#include "installer/places/check_marks.h"
#include "installer/places/game_check.h"
#include "installer/places/source.h"
#include "installer/places/target_session.h"
#include "installer/store/backup_validate.h"
#include "installer/store/state.h"

namespace d2r {

enum class InstallHealth { Intact, NotInstalled, Partial };

// The summary line begins with one of these.
inline constexpr const char* kSummaryIntact = "설치되어 있고 온전합니다";
inline constexpr const char* kSummaryNotInstalled = "설치되어 있지 않습니다";
inline constexpr const char* kSummaryPartial = "일부가 없거나 바뀌었습니다";

struct InstallStatus {
    InstallHealth health = InstallHealth::NotInstalled;
    std::string summary;          // begins with one of the summary texts above
    std::vector<CheckLine> parts;  // one marked line per part, in a fixed order
    // The ESC change file by file and its record ("상태 기록 ON; <file> ESC
    // 변경 있음; ...; 이 설치기 폴더의 적용 기록 있음"), which the ESC part's
    // one sentence leaves to the report.
    std::string escDetails;
};

// The report of dataRoot with its loaded state, against the inspected source.
Result<InstallStatus> describeInstall(const std::string& dataRoot, const InstallerState& state,
                                      const SourceContext& src);

// The report as the player reads it: the summary first, then how many parts
// (the game check's too) are problems or need a look, the target, a marked
// line per part, and the launch lines with the game check; CR LF between lines.
std::string statusReport(const InstallStatus& status, const std::string& dataRoot, const GameCheck& game);

struct StatusOutcome {
    workResult result;  // msg is the report
    InstallHealth health = InstallHealth::NotInstalled;
    GameCheck game;  // whether the game will load the mod, after a report
    std::string escDetails;  // InstallStatus::escDetails of the report
};

// Where the report is read: a hint names what the player can use there (the
// window's button, or the command).
enum class ShownIn { Window, CommandLine };

// The existing target to report on, resolved once by the caller.
struct StatusRequest {
    std::string installerDir;
    TargetSession target;
    ShownIn shownIn = ShownIn::Window;
    // The backups of every target, when the caller listed them already (the
    // report); null to have the status read the manifests itself.
    const Result<std::vector<VerifiedBackup>>* backups = nullptr;
};

// Inspects the source and reads the target under its lock, held only while
// reading.
StatusOutcome performStatus(StatusRequest request);

}  // namespace d2r

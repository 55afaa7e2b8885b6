// The actions a caller starts on the install source: inspect, install, dry
// run and removal, each handing back one workResult.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/actions/actions.h"
#include "installer/contract.h"
#include "installer/places/source.h"
#include "installer/places/target_session.h"
#include "installer/plan/preview.h"

namespace d2r {

// Asks the user a yes/no question and blocks until the answer; true is yes.
using ConfirmFn = std::function<bool(const std::string& question)>;

// Given the list of what the plan does to each file (see previewText) just
// before the question is asked.
using PreviewFn = std::function<void(const std::string& preview)>;

// Given the same list as its parts, for a caller that shows the question
// itself (counts, the shared files) rather than as text.
using DescribeFn = std::function<void(const std::vector<PlannedFile>& files)>;

// An install that would change no file and no record says so and stops.
inline constexpr const char* kNothingToInstall = "이미 같은 옵션으로 설치되어 있어 바꿀 것이 없습니다";

// An install, or its dry run, as the caller asked for it.
struct InstallRequest {
    std::string installerDir;
    std::string inspectedFingerprint;
    SourceContext source;
    Options options;        // as chosen; the install takes their effective form
    TargetSession target;   // resolved once by the caller, for a first install or not
    ConfirmFn confirm;      // the question; a dry run asks none
    PreviewFn preview;      // optional
    DescribeFn describe;    // optional
};

workResult performInstall(InstallRequest request);

// The install up to its question: msg is the list of what the plan would do
// to each file. Nothing is written, no backup is made, no question is asked.
workResult performDryRun(InstallRequest request);

// A removal: the install transaction with every feature off, into an existing
// target, with a question of its own.
struct UninstallRequest {
    std::string installerDir;
    std::string inspectedFingerprint;
    SourceContext source;
    TargetSession target;
    ConfirmFn confirm;
    PreviewFn preview;    // optional
    DescribeFn describe;  // optional
};

// Where nothing of this mod is left to take out, it changes nothing, asks
// nothing and says so.
workResult performUninstall(UninstallRequest request);

std::string installConfirmationText(const std::string& dataRoot, const Options& opts);
std::string uninstallConfirmationText(const std::string& dataRoot, size_t changingFiles,
                                      const std::string& modInfo = "");

}  // namespace d2r

#include "installer/files/file_holders.h"

#include "base/text.h"

namespace d2r {

namespace {

HoldersSource& holdersSource() {
    static HoldersSource source;
    return source;
}

}  // namespace

std::string holderLines(const std::vector<FileHolder>& holders) {
    std::string out;
    for (const auto& h : holders) {
        // Names come from other programs: shown safe, and the executable's
        // name stands in for an application that gives none.
        const std::string exe = printable(h.exeName);
        const std::string app = h.appName.empty() ? exe : printable(h.appName);
        out += "\r\n사용 중인 프로그램: " + app + " (" + (exe.empty() ? "" : exe + ", ") + std::to_string(h.pid) + ")";
    }
    return out;
}

Error withHolders(Error e, const std::string& absPath) {
    const auto& source = holdersSource();
    auto holders = source ? source(absPath) : programsHolding(absPath);
    if (holders.isOk()) e.text += holderLines(holders.value());
    return e;
}

bool mayBeInUse(const Error& e) { return e.sharingViolation() || e.sysCode == 33 || e.accessDenied(); }

void setHoldersSource(HoldersSource source) { holdersSource() = std::move(source); }

}  // namespace d2r

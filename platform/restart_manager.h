// Which programs hold a file open, as the Restart Manager of Windows knows
// them. Only asks: no program is ever closed or told to close.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace d2r {

// One program that holds a file: its name as the system shows it (a
// service's display name for a service), its executable's file name ("" when
// the process would not say) and its process id.
struct FileHolder {
    std::string appName;
    std::string exeName;
    unsigned long pid = 0;
};

// The programs holding path, one entry per process. A failure when the
// Restart Manager could not be asked; an empty list when it names nobody.
Result<std::vector<FileHolder>> programsHolding(const std::string& path);

}  // namespace d2r

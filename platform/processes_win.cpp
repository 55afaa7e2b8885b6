/*
 * Walks a snapshot of the system's processes, comparing executable names with the one asked for,
 * and stops at the first match.
 */
#include "platform/processes.h"

#include <windows.h>
#include <tlhelp32.h>

#include "platform/case_fold.h"
#include "platform/scoped_win.h"
#include "platform/wide.h"

namespace d2r {

bool processRunning(const std::string& exeName) {
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) return false;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (equalFoldUnicode(narrow(entry.szExeFile), exeName)) return true;
    }
    return false;
}

}  // namespace d2r

// What the benchmarks share: their work folder, file trees, the failure exit,
// timing and the peak working set.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/paths.h"
#include "platform/fs.h"
#include "platform/hash.h"
#include "platform/wide.h"

namespace bench {

// Returns 1 so that a main can report and leave in one statement, as in return fail(...).
inline int fail(const char* bench, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", bench, what.c_str());
    return 1;
}

// The steady clock never steps back, so a change of the system time during a run cannot distort
// the result.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Relative paths (backslashes) of every file below root.
inline void collectFiles(const std::string& root, const std::string& rel, std::vector<std::string>& out) {
    auto listed = d2r::fs::listDir(rel.empty() ? root : d2r::paths::join(root, rel));
    // A folder that cannot be listed adds nothing and reports no error, so callers cannot tell it
    // from an empty one.
    if (!listed.isOk()) return;
    for (const auto& e : listed.value()) {
        std::string child = rel.empty() ? e.name : rel + "\\" + e.name;
        if (e.isDir) {
            collectFiles(root, child, out);
        } else {
            out.push_back(child);
        }
    }
}

// Relative path (backslashes) -> SHA-256 of every file below root.
inline std::map<std::string, std::string> hashTree(const std::string& root) {
    std::vector<std::string> rels;
    collectFiles(root, "", rels);
    std::map<std::string, std::string> out;
    for (const auto& r : rels) {
        auto h = d2r::hashFile(d2r::paths::join(root, r));
        // An unreadable file keeps its key, so comparing two trees still shows whether the file is
        // there.
        out[r] = h.isOk() ? h.value().sha256 : "<unreadable>";
    }
    return out;
}

// Merges into the destination: files of the same name are overwritten, others there stay. The
// first failure ends the copy and leaves what was already copied.
inline bool copyFolder(const std::string& from, const std::string& to) {
    if (d2r::fs::createDirs(to).failed()) return false;
    auto listed = d2r::fs::listDir(from);
    if (!listed.isOk()) return false;
    for (const auto& e : listed.value()) {
        std::string a = d2r::paths::join(from, e.name), b = d2r::paths::join(to, e.name);
        if (e.isDir) {
            if (!copyFolder(a, b)) return false;
        } else if (!CopyFileW(d2r::wide(a)->c_str(), d2r::wide(b)->c_str(), FALSE)) {
            return false;
        }
    }
    return true;
}

inline void removeTree(const std::string& path) {
    auto listed = d2r::fs::listDir(path);
    if (listed.isOk()) {
        for (const auto& e : listed.value()) {
            std::string child = d2r::paths::join(path, e.name);
            if (e.isDir) {
                removeTree(child);
            } else {
                (void)d2r::fs::removeFile(child);
            }
        }
    }
    // Comes last because RemoveDirectoryW takes only an empty folder; a file that could not be
    // deleted therefore keeps its parent folders too.
    RemoveDirectoryW(d2r::wide(path)->c_str());
}

// The work folder named on the command line, or a fresh one under %TEMP%
// (removed again when the benchmark ends) when none is named.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& named, const char* tag) {
        if (!named.empty() && named != "-") {
            // owned_ stays false here, so the destructor leaves a folder the user named in place.
            path_ = named;
            return;
        }
        wchar_t buf[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, buf);
        std::string base = d2r::narrow(std::wstring(buf, n));
        // GetTempPathW ends its path with a backslash; dropping it avoids a doubled one when the
        // folder name is added.
        if (!base.empty() && base.back() == '\\') base.pop_back();
        path_ = base + "\\d2r-bench-" + tag + "-" + std::to_string(GetCurrentProcessId());
        // Windows reuses process ids, so an earlier run may have left a folder of this name.
        removeTree(path_);
        owned_ = true;
    }
    ~WorkFolder() {
        if (owned_) removeTree(path_);
    }
    // A copy would delete the same folder a second time, possibly while the other object still
    // uses it.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool owned_ = false;
};

// The peak covers the whole process so far, setup included, so call it after the measured work.
// 157286400 bytes print as 150.0.
inline void printPeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS mem{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &mem, sizeof mem))
        std::printf("peak_working_set_mib=%.1f\n", static_cast<double>(mem.PeakWorkingSetSize) / (1024.0 * 1024.0));
}

}  // namespace bench

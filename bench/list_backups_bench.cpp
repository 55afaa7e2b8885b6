// Times ListBackups over many verified backups.
// list_backups_bench.exe <work folder> <demo source data folder> [backups] [repeats]
// Lays out a target holding every file of the demo install source, three of
// its sprites made 2 MiB, backs it up once, copies that backup under further names
// (200 by default), then lists (which re-hashes every copy) and prints the best
// time and the peak working set, which stays flat as the count grows because
// copies are hashed in streamed chunks.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "base/paths.h"
#include "installer/backup.h"
#include "installer/backup_layout.h"
#include "installer/contract.h"
#include "installer/state.h"
#include "platform/fs.h"
#include "platform/wide.h"

using namespace d2r;

namespace {

constexpr int kSprites = 3;
constexpr size_t kSpriteBytes = 2u << 20;

void collectFiles(const std::string& root, const std::string& rel, std::vector<std::string>& out) {
    auto listed = fs::listDir(rel.empty() ? root : paths::join(root, rel));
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

bool copyFolder(const std::string& from, const std::string& to) {
    if (fs::createDirs(to)) return false;
    auto listed = fs::listDir(from);
    if (!listed.isOk()) return false;
    for (const auto& e : listed.value()) {
        std::string a = paths::join(from, e.name), b = paths::join(to, e.name);
        if (e.isDir) {
            if (!copyFolder(a, b)) return false;
        } else if (!CopyFileW(wide(a)->c_str(), wide(b)->c_str(), FALSE)) {
            return false;
        }
    }
    return true;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "list_backups_bench: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage: list_backups_bench <work folder> <demo source data folder> [backups] [repeats]");
    const std::string work = argv[1], demo = argv[2];
    const int backups = argc > 3 ? std::atoi(argv[3]) : 200;
    const int repeats = argc > 4 ? std::atoi(argv[4]) : 3;
    const std::string installerDir = paths::join(work, "installer");
    const std::string dataRoot = paths::join(work, "target\\Bench\\Bench.mpq\\data");

    std::vector<std::string> demoFiles;
    collectFiles(demo, "", demoFiles);
    if (demoFiles.empty()) return fail("no demo files under " + demo);

    std::vector<std::string> rels;
    for (size_t i = 0; i < demoFiles.size(); ++i) {
        const std::string& from = demoFiles[i];
        auto data = fs::readFile(paths::join(demo, from));
        if (!data.isOk()) return fail(data.error().text);
        // At their own places: a backup holds only the files an install manages.
        std::string rel = from;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk() || fs::createDirs(paths::dirName(abs.value())) ||
            fs::writeFile(abs.value(), data.value(), fs::CreateMode::Overwrite, false))
            return fail("cannot write " + rel);
        rels.push_back(rel);
    }
    std::mt19937_64 rng(42);
    for (int i = 0; i < kSprites; ++i) {
        std::string bytes(kSpriteBytes, '\0');
        for (auto& c : bytes) c = static_cast<char>(rng());
        const std::string& rel = restartSpriteFiles()[static_cast<size_t>(i)];
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk() || fs::createDirs(paths::dirName(abs.value())) ||
            fs::writeFile(abs.value(), bytes, fs::CreateMode::Overwrite, false))
            return fail("cannot write " + rel);
        if (std::find(rels.begin(), rels.end(), rel) == rels.end()) rels.push_back(rel);
    }

    auto first = CreateBackup(installerDir, dataRoot, "mod", kBackupBeforeInstall, rels, newState(dataRoot));
    if (first.status) return fail(first.status.text());
    for (int i = 1; i < backups; ++i) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2020-01-01_000000.%03d", i);
        if (!copyFolder(first.folder,
                        paths::join(backupsDir(installerDir), backupFolderName(stamp, kBackupBeforeInstall))))
            return fail("cannot copy the backup");
    }

    double best = 1e30;
    for (int r = 0; r <= repeats; ++r) {
        auto start = std::chrono::steady_clock::now();
        auto listed = ListBackups(installerDir, "", "");
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!listed.isOk()) return fail(listed.error().text);
        if (listed.value().size() != static_cast<size_t>(backups))
            return fail("listed " + std::to_string(listed.value().size()) + " of " + std::to_string(backups));
        if (r > 0 && secs < best) best = secs;  // the first run only warms the cache
    }
    std::printf("backups=%d files_per_backup=%zu threads=%u\n", backups, rels.size(),
                std::max(1u, std::thread::hardware_concurrency()));
    std::printf("list_backups_seconds=%.4f\n", best);
    PROCESS_MEMORY_COUNTERS mem{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &mem, sizeof mem))
        std::printf("peak_working_set_mib=%.1f\n", static_cast<double>(mem.PeakWorkingSetSize) / (1024.0 * 1024.0));
    return 0;
}

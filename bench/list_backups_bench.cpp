// Times ListBackups over many verified backups.
// list_backups_bench.exe <work folder or -> <demo source data folder> [backups] [repeats]
// Lays out a target holding every file of the demo install source, three of
// its sprites made 2 MiB, backs it up once, copies that backup under further names
// (200 by default), then lists (which re-hashes every copy) and prints the best
// time and the peak working set, which stays flat as the count grows because
// copies are hashed in streamed chunks. Beside it, the ceiling of the hash the
// listing uses: one thread hashing the very same copies through CNG, divided
// by the number of threads the listing runs on. It fails (exit code 1) unless
// every backup made is listed, so a small run (a few backups, one repeat)
// proves the benchmark still measures what it claims. "-" as the work folder
// makes a fresh one that goes again at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "bench/bench_support.h"
#include "installer/backup.h"
#include "installer/backup_layout.h"
#include "installer/contract.h"
#include "installer/state.h"
#include "platform/fs.h"
#include "platform/hash.h"

using namespace d2r;

namespace {

constexpr int kSprites = 3;
constexpr size_t kSpriteBytes = 2u << 20;
constexpr const char* kName = "list_backups_bench";

int fail(const std::string& what) { return bench::fail(kName, what); }

// One thread hashing every copy of every backup, as the listing's hash does:
// the best of repeats runs after one that warms the cache.
Result<double> singleThreadHashSeconds(const std::string& allBackups, int repeats, int64_t& bytes) {
    std::vector<std::string> copies;
    auto listed = fs::listDir(allBackups);
    if (!listed.isOk()) return listed.error();
    for (const auto& e : listed.value()) {
        const std::string files = backupFilesDir(paths::join(allBackups, e.name));
        std::vector<std::string> rels;
        bench::collectFiles(files, "", rels);
        for (const auto& r : rels) copies.push_back(paths::join(files, r));
    }
    double best = 1e30;
    for (int r = 0; r <= repeats; ++r) {
        bytes = 0;
        auto start = std::chrono::steady_clock::now();
        for (const auto& c : copies) {
            auto h = hashFile(c);
            if (!h.isOk()) return h.error();
            bytes += h.value().size;
        }
        double secs = bench::secondsSince(start);
        if (r > 0 && secs < best) best = secs;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage: list_backups_bench <work folder or -> <demo source data folder> [backups] [repeats]");
    bench::WorkFolder workFolder(argv[1], "list");
    const std::string& work = workFolder.path();
    const std::string demo = argv[2];
    const int backups = argc > 3 ? std::atoi(argv[3]) : 200;
    const int repeats = argc > 4 ? std::atoi(argv[4]) : 3;
    if (backups < 1 || repeats < 1) return fail("backups and repeats must be at least 1");
    const std::string installerDir = paths::join(work, "installer");
    const std::string dataRoot = paths::join(work, "target\\Bench\\Bench.mpq\\data");

    std::vector<std::string> demoFiles;
    bench::collectFiles(demo, "", demoFiles);
    if (demoFiles.empty()) return fail("no demo files under " + demo);

    std::vector<std::string> rels;
    for (const auto& from : demoFiles) {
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
    if (first.manifest.Entries.size() != rels.size())
        return fail("the backup holds " + std::to_string(first.manifest.Entries.size()) + " of " +
                    std::to_string(rels.size()) + " files");
    std::set<std::string> made = {first.folder};
    for (int i = 1; i < backups; ++i) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2020-01-01_000000.%03d", i);
        std::string folder = paths::join(backupsDir(installerDir), backupFolderName(stamp, kBackupBeforeInstall));
        if (!bench::copyFolder(first.folder, folder)) return fail("cannot copy the backup");
        made.insert(folder);
    }

    double best = 1e30;
    for (int r = 0; r <= repeats; ++r) {
        auto start = std::chrono::steady_clock::now();
        auto listed = ListBackups(installerDir, "", "");
        double secs = bench::secondsSince(start);
        if (!listed.isOk()) return fail(listed.error().text);
        // Every backup made, each once, and nothing else: a listing that drops
        // a sound backup is wrong, whatever its speed.
        if (std::set<std::string>(listed.value().begin(), listed.value().end()) != made ||
            listed.value().size() != made.size())
            return fail("listed " + std::to_string(listed.value().size()) + " backups, not the " +
                        std::to_string(made.size()) + " made");
        if (r > 0 && secs < best) best = secs;  // the first run only warms the cache
    }
    int64_t hashedBytes = 0;
    auto single = singleThreadHashSeconds(backupsDir(installerDir), repeats, hashedBytes);
    if (!single.isOk()) return fail(single.error().text);
    const int64_t expectedBytes = static_cast<int64_t>(backups) * [&] {
        int64_t sum = 0;
        for (const auto& e : first.manifest.Entries) sum += e.Size;
        return sum;
    }();
    if (hashedBytes != expectedBytes)
        return fail("hashed " + std::to_string(hashedBytes) + " bytes of copies, not " + std::to_string(expectedBytes));

    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const double ceiling = single.value() / threads;
    std::printf("backups=%d files_per_backup=%zu threads=%u bytes=%lld\n", backups, rels.size(), threads,
                static_cast<long long>(hashedBytes));
    std::printf("list_backups_seconds=%.4f\n", best);
    std::printf("cng_single_thread_seconds=%.4f\n", single.value());
    std::printf("cng_ceiling_seconds=%.4f (single thread / %u threads)\n", ceiling, threads);
    std::printf("ratio_to_cng_ceiling=%.3f (goal <= 1.0)\n", best / ceiling);
    bench::printPeakWorkingSet();
    return 0;
}

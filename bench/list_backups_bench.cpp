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
#include <atomic>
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
#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/store/backup.h"
#include "installer/store/backup_create.h"
#include "installer/store/backup_layout.h"
#include "installer/store/backup_validate.h"
#include "installer/store/backup_verdicts.h"
#include "installer/store/state.h"
#include "platform/fs.h"
#include "platform/hash.h"

using namespace d2r;

namespace {

constexpr int kSprites = 3;
constexpr size_t kSpriteBytes = 2u << 20;
constexpr const char* kName = "list_backups_bench";

int fail(const std::string& what) { return bench::fail(kName, what); }

// Every copy of every backup, one list per backup folder.
Result<std::vector<std::vector<std::string>>> backupCopies(const std::string& allBackups) {
    std::vector<std::vector<std::string>> out;
    auto listed = fs::listDir(allBackups);
    if (!listed.isOk()) return listed.error();
    for (const auto& e : listed.value()) {
        const std::string files = backupFilesDir(paths::join(allBackups, e.name));
        std::vector<std::string> rels;
        bench::collectFiles(files, "", rels);
        out.emplace_back();
        for (const auto& r : rels) out.back().push_back(paths::join(files, r));
    }
    return out;
}

// The hash alone over those copies, as the listing hashes them (hashFile,
// CNG) on the given number of threads, each taking whole backups. Also gives
// the bytes hashed.
Result<double> hashOnlySeconds(const std::vector<std::vector<std::string>>& copies, unsigned threads, int64_t& bytes) {
    std::atomic<size_t> next{0};
    std::atomic<int64_t> total{0};
    std::atomic<bool> failed{false};
    auto worker = [&] {
        for (size_t i = next++; i < copies.size(); i = next++)
            for (const auto& c : copies[i]) {
                auto h = hashFile(c);
                if (!h.isOk()) {
                    failed = true;
                } else {
                    total += h.value().size;
                }
            }
    };
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
    double secs = bench::secondsSince(start);
    if (failed) return makeError("a copy could not be hashed");
    bytes = total;
    return secs;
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
        if (!abs.isOk() || fs::createDirs(paths::dirName(abs.value())).failed() ||
            fs::writeFile(abs.value(), data.value(), fs::CreateMode::Overwrite, false).failed())
            return fail("cannot write " + rel);
        rels.push_back(rel);
    }
    std::mt19937_64 rng(42);
    for (int i = 0; i < kSprites; ++i) {
        std::string bytes(kSpriteBytes, '\0');
        for (auto& c : bytes) c = static_cast<char>(rng());
        const std::string& rel = restartSpriteFiles()[static_cast<size_t>(i)];
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk() || fs::createDirs(paths::dirName(abs.value())).failed() ||
            fs::writeFile(abs.value(), bytes, fs::CreateMode::Overwrite, false).failed())
            return fail("cannot write " + rel);
        if (std::find(rels.begin(), rels.end(), rel) == rels.end()) rels.push_back(rel);
    }

    auto first =
        CreateBackup(installerDir, dataRoot, TargetModeKind::Mod, kBackupBeforeInstall, rels, newState(dataRoot));
    if (first.status.failed()) return fail(first.status.text());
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

    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    auto copies = backupCopies(backupsDir(installerDir));
    if (!copies.isOk()) return fail(copies.error().text);
    int64_t expectedBytes = 0;
    for (const auto& e : first.manifest.Entries) expectedBytes += e.Size;
    expectedBytes *= backups;

    // The listing and the two hash passes take turns, so that other work on
    // the machine weighs on all three alike; the first round only warms the
    // cache.
    double best = 1e30, single = 1e30, parallel = 1e30;
    for (int r = 0; r <= repeats; ++r) {
        // The full verification is what is timed: no verdict is remembered.
        (void)fs::removeFile(backupVerdictsPath(installerDir));
        auto start = std::chrono::steady_clock::now();
        auto listed = ListBackups(installerDir, "", std::nullopt);
        double secs = bench::secondsSince(start);
        if (!listed.isOk()) return fail(listed.error().text);
        // Every backup made, each once, and nothing else: a listing that drops
        // a sound backup is wrong, whatever its speed.
        if (std::set<std::string>(listed.value().begin(), listed.value().end()) != made ||
            listed.value().size() != made.size())
            return fail("listed " + std::to_string(listed.value().size()) + " backups, not the " +
                        std::to_string(made.size()) + " made");
        for (unsigned t : {1u, threads}) {
            int64_t bytes = 0;
            auto hashed = hashOnlySeconds(copies.value(), t, bytes);
            if (!hashed.isOk()) return fail(hashed.error().text);
            if (bytes != expectedBytes)
                return fail("hashed " + std::to_string(bytes) + " bytes of copies, not " + std::to_string(expectedBytes));
            if (r == 0) continue;
            double& slot = t == 1 ? single : parallel;
            slot = std::min(slot, hashed.value());
        }
        if (r > 0) best = std::min(best, secs);
    }
    // Then the listing from the verdicts the last one remembered: it must
    // hash no byte and list the same.
    double remembered = 1e30;
    for (int r = 0; r < 2; ++r) {
        const uint64_t hashedBefore = hashedByteCount();
        auto start = std::chrono::steady_clock::now();
        auto listed = ListBackups(installerDir, "", std::nullopt);
        remembered = std::min(remembered, bench::secondsSince(start));
        if (!listed.isOk()) return fail(listed.error().text);
        if (listed.value().size() != made.size()) return fail("the remembered listing lost a backup");
        if (hashedByteCount() != hashedBefore)
            return fail("the listing from remembered verdicts hashed " +
                        std::to_string(hashedByteCount() - hashedBefore) + " bytes");
    }
    const double ceiling = single / threads;
    std::printf("backups=%d files_per_backup=%zu threads=%u bytes=%lld\n", backups, rels.size(), threads,
                static_cast<long long>(expectedBytes));
    std::printf("list_backups_seconds=%.4f\n", best);
    std::printf("cng_single_thread_seconds=%.4f\n", single);
    std::printf("cng_ceiling_seconds=%.4f (single thread / %u threads)\n", ceiling, threads);
    std::printf("ratio_to_cng_ceiling=%.3f (goal <= 1.0)\n", best / ceiling);
    // The same hashing on the listing's threads in this run: on a machine
    // that other work keeps busy, threads do not divide the time evenly, and
    // this ratio shows what the listing adds to its hash all the same.
    std::printf("cng_parallel_seconds=%.4f (%u threads)\n", parallel, threads);
    std::printf("ratio_to_cng_parallel=%.3f (goal <= 1.05)\n", best / parallel);
    std::printf("list_backups_remembered_seconds=%.4f (0 bytes hashed)\n", remembered);
    bench::printPeakWorkingSet();
    return 0;
}

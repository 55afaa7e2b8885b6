// Times the commands that read the backups, at several backup counts: status,
// report, a restore and a clean-backups dry run, and an import of the
// backups of an older installer folder, first and repeated.
// backup_commands_bench.exe <work folder or -> <demo install source> <other mod folder> [counts] [repeats]
// counts is a comma-separated list of backup counts (default 0,10,200). Each
// count gets an installer folder with one install into the other mod and
// then that many backups of its files. Besides the times it counts the bytes
// each command hashed, and fails (exit code 1) where one hashes what it need
// not: status and report more at a higher count than at the lowest (once the
// list of backups remembered its verdicts), a restore more than at the lowest
// count, a listing from remembered verdicts anything at all, a first import
// more than once each byte it copies, a repeated import anything it copies.
// Goals (scripts/bench.sh): status at 200 <= 1.5 x status at 0, report at 200
// <= 2 x report at 0, restore at 200 <= 1.2 x restore at 10, import <= 2 x
// its copy-and-hash floor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/paths.h"
#include "bench/bench_support.h"
#include "installer/actions/clean_backups.h"
#include "installer/actions/import.h"
#include "installer/actions/inspect.h"
#include "installer/actions/install.h"
#include "installer/actions/report.h"
#include "installer/actions/restore.h"
#include "installer/actions/status.h"
#include "installer/files/safe_join.h"
#include "installer/places/target_session.h"
#include "installer/store/backup.h"
#include "installer/store/backup_layout.h"
#include "installer/store/backup_validate.h"
#include "platform/fs.h"
#include "platform/hash.h"

using namespace d2r;

namespace {

constexpr const char* kName = "backup_commands_bench";

int fail(const std::string& what) { return bench::fail(kName, what); }

struct Measure {
    double best = 1e30;
    uint64_t hashed = 0;  // bytes hashed by the last run
};

// The best of repeats runs of f, and what the last one hashed; f gives its
// failure text or "".
template <class F>
Result<Measure> measure(int repeats, const F& f) {
    Measure m;
    for (int r = 0; r < repeats; ++r) {
        const uint64_t before = hashedByteCount();
        auto start = std::chrono::steady_clock::now();
        std::string why = f();
        const double secs = bench::secondsSince(start);
        if (!why.empty()) return makeError(why);
        m.best = std::min(m.best, secs);
        m.hashed = hashedByteCount() - before;
    }
    return m;
}

struct Scene {
    std::string installerDir, target, dataRoot, backup;  // backup: the install's own
};

// An installer folder with the install source, a target with one install,
// and count backups in all (copies of the install's backup under other names).
Result<Scene> layOut(const std::string& work, const std::string& demo, const std::string& otherMod, int count) {
    Scene s;
    s.installerDir = paths::join(work, "installer" + std::to_string(count));
    s.target = paths::join(work, "mods" + std::to_string(count) + "\\OtherMod");
    if (!bench::copyFolder(demo, s.installerDir)) return makeError("cannot lay out the source from " + demo);
    if (!bench::copyFolder(otherMod, s.target)) return makeError("cannot copy the other mod from " + otherMod);
    auto inspected = performInspect(s.installerDir);
    if (inspected.err.failed() || !inspected.source) return makeError("inspect: " + inspected.err.text());
    const SourceContext& src = *inspected.source;
    Options opts;
    opts.ExitButton = true;
    opts.RestartButtons = true;
    auto session = TargetSession::resolve(s.target, false);
    if (!session.isOk()) return session.error();
    s.dataRoot = session.value().dataRoot();
    auto res = performInstall({s.installerDir, src.Fingerprint, src, opts, std::move(session).value(),
                               [](const std::string&) { return true; }, {}, {}});
    if (res.err.failed()) return makeError("install: " + res.err.text());
    auto listed = ListBackups(s.installerDir, "", std::nullopt);
    if (!listed.isOk() || listed.value().size() != 1) return makeError("the install left no single backup");
    s.backup = listed.value()[0];
    if (count == 0) {
        // No backup at all: the install's goes.
        bench::removeTree(backupsDir(s.installerDir));
        return s;
    }
    for (int i = 1; i < count; ++i) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2020-01-01_%06d.000", i);
        const std::string folder = paths::join(backupsDir(s.installerDir), backupFolderName(stamp, kBackupBeforeInstall));
        if (!bench::copyFolder(s.backup, folder)) return makeError("cannot copy the backup");
    }
    return s;
}

std::vector<int> parseCounts(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::atoi(item.c_str()));
    return out;
}

uint64_t copiedBytes(const std::string& installerDir) {
    uint64_t total = 0;
    auto listed = listVerifiedBackups(installerDir, "", std::nullopt, nullptr, CopyProof::ManifestOnly);
    if (!listed.isOk()) return 0;
    for (const auto& b : listed.value())
        for (const auto& e : b.manifest.Entries) total += static_cast<uint64_t>(e.Size);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return fail("usage: backup_commands_bench <work folder or -> <demo install source> <other mod folder> "
                    "[counts] [repeats]");
    bench::WorkFolder workFolder(argv[1], "backups");
    const std::string& work = workFolder.path();
    const std::string demo = argv[2], otherMod = argv[3];
    const std::vector<int> counts = parseCounts(argc > 4 ? argv[4] : "0,10,200");
    const int repeats = argc > 5 ? std::atoi(argv[5]) : 3;
    if (counts.empty() || repeats < 1) return fail("counts and repeats must be given");

    std::map<int, Measure> status, report, restore, clean;
    std::map<int, Scene> scenes;
    for (int count : counts) {
        auto laid = layOut(work, demo, otherMod, count);
        if (!laid.isOk()) return fail(laid.error().text);
        const Scene& s = scenes[count] = laid.value();
        // The window's list, once: it verifies every backup and remembers.
        auto first = ListBackups(s.installerDir, "", std::nullopt);
        if (!first.isOk() || first.value().size() != static_cast<size_t>(count))
            return fail("listed " + std::to_string(first.isOk() ? first.value().size() : 0) + " of " +
                        std::to_string(count) + " backups");
        auto listedAgain = measure(1, [&] {
            auto l = ListBackups(s.installerDir, "", std::nullopt);
            return l.isOk() && l.value().size() == static_cast<size_t>(count) ? "" : "a remembered listing lost a backup";
        });
        if (!listedAgain.isOk()) return fail(listedAgain.error().text);
        if (listedAgain.value().hashed != 0)
            return fail("the listing from remembered verdicts hashed " + std::to_string(listedAgain.value().hashed));

        auto st = measure(repeats, [&]() -> std::string {
            auto session = TargetSession::resolve(s.target, false);
            if (!session.isOk()) return session.error().text;
            StatusOutcome o = performStatus({s.installerDir, std::move(session).value()});
            return o.result.err.failed() ? "status: " + o.result.err.text() : "";
        });
        if (!st.isOk()) return fail(st.error().text);
        status[count] = st.value();
        auto rp = measure(repeats, [&]() -> std::string {
            workResult r = performReport(s.installerDir, s.target);
            if (!r.file.empty()) (void)fs::removeFile(r.file);
            return r.err.failed() ? "report: " + r.err.text() : "";
        });
        if (!rp.isOk()) return fail(rp.error().text);
        report[count] = rp.value();
        auto cl = measure(repeats, [&]() -> std::string {
            CleanBackupsRequest req;
            req.installerDir = s.installerDir;
            req.dryRun = true;
            workResult r = performCleanBackups(req);
            return r.err.failed() ? "clean-backups: " + r.err.text() : "";
        });
        if (!cl.isOk()) return fail(cl.error().text);
        clean[count] = cl.value();
        if (count > 0) {
            // The install's own backup, restored over the installed target.
            auto rs = measure(repeats, [&]() -> std::string {
                auto session = TargetSession::resolve(s.target, false);
                if (!session.isOk()) return session.error().text;
                workResult r = performRestore({s.installerDir, s.backup, std::move(session).value()});
                return r.err.failed() ? "restore: " + r.err.text() : "";
            });
            if (!rs.isOk()) return fail(rs.error().text);
            restore[count] = rs.value();
        }
    }

    std::printf("repeats=%d\n", repeats);
    for (int count : counts) {
        std::printf("backups=%d status_seconds=%.4f status_hashed=%llu report_seconds=%.4f report_hashed=%llu "
                    "clean_dry_run_seconds=%.4f clean_hashed=%llu",
                    count, status[count].best, static_cast<unsigned long long>(status[count].hashed),
                    report[count].best, static_cast<unsigned long long>(report[count].hashed), clean[count].best,
                    static_cast<unsigned long long>(clean[count].hashed));
        if (restore.count(count))
            std::printf(" restore_seconds=%.4f restore_hashed=%llu", restore[count].best,
                        static_cast<unsigned long long>(restore[count].hashed));
        std::printf("\n");
    }
    const int low = counts.front(), high = counts.back();
    std::printf("status_ratio=%.2f (at %d over at %d; goal <= 1.5)\n", status[high].best / status[low].best, high, low);
    std::printf("report_ratio=%.2f (at %d over at %d; goal <= 2)\n", report[high].best / report[low].best, high, low);
    if (!restore.empty())
        std::printf("restore_ratio=%.2f (at %d over at %d; goal <= 1.2)\n",
                    restore.rbegin()->second.best / restore.begin()->second.best, restore.rbegin()->first,
                    restore.begin()->first);
    // What the counts prove, whatever the times: nothing of the backups is
    // hashed by status or report beyond what a target with none costs, and a
    // restore hashes its own backup only.
    // Names are hashed too (the state folder and the lock take the data
    // root's hash), and a longer folder name hashes a few bytes more.
    constexpr uint64_t kNames = 4096;
    if (status[high].hashed > status[low].hashed + kNames)
        return fail("status hashed more with more backups: " + std::to_string(status[high].hashed) + " > " +
                    std::to_string(status[low].hashed));
    if (report[high].hashed > report[low].hashed + kNames)
        return fail("report hashed more with more backups: " + std::to_string(report[high].hashed) + " > " +
                    std::to_string(report[low].hashed));
    if (!restore.empty() && restore.rbegin()->second.hashed > restore.begin()->second.hashed + kNames)
        return fail("a restore hashed more with more backups");

    // The import of the highest count's backups into a fresh installer
    // folder, then once more.
    const Scene& older = scenes[high];
    if (high > 0) {
        const std::string fresh = paths::join(work, "fresh");
        if (!bench::copyFolder(demo, fresh)) return fail("cannot lay out the fresh installer");
        // Before the import's first run: a restore above added backups.
        const uint64_t bytes = copiedBytes(older.installerDir);
        auto firstImport = measure(1, [&]() -> std::string {
            workResult r = performImport({fresh, older.installerDir});
            return r.err.failed() ? "import: " + r.err.text() : "";
        });
        if (!firstImport.isOk()) return fail(firstImport.error().text);
        auto imported = ListBackups(fresh, "", std::nullopt);
        auto olderListed = ListBackups(older.installerDir, "", std::nullopt);
        if (!imported.isOk() || !olderListed.isOk() || imported.value().size() != olderListed.value().size())
            return fail("the import did not bring every backup");
        // The floor: every copy copied once (flushed) and hashed once.
        std::vector<std::string> files;
        for (const auto& b : olderListed.value()) {
            std::vector<std::string> rels;
            bench::collectFiles(backupFilesDir(b), "", rels);
            for (const auto& r : rels) files.push_back(paths::join(backupFilesDir(b), r));
        }
        const std::string scratch = paths::join(work, "floor");
        if (auto e = fs::createDirs(scratch); e.failed()) return fail(e.text());
        auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < files.size(); ++i) {
            Sha256 h;
            if (auto e = fs::copyFile(files[i], paths::join(scratch, std::to_string(i)), fs::CreateMode::Overwrite, true,
                                      [&](std::string_view c) { h.update(c); }); e.failed())
                return fail(e.text());
            (void)h.hexDigest();
        }
        const double floorSecs = bench::secondsSince(start);
        bench::removeTree(scratch);
        const auto treeBefore = bench::hashTree(backupsDir(fresh));
        auto repeated = measure(1, [&]() -> std::string {
            workResult r = performImport({fresh, older.installerDir});
            return r.err.failed() ? "repeated import: " + r.err.text() : "";
        });
        if (!repeated.isOk()) return fail(repeated.error().text);
        if (bench::hashTree(backupsDir(fresh)) != treeBefore) return fail("a repeated import changed the backups");
        std::printf("import_backups=%zu import_bytes=%llu import_seconds=%.4f import_hashed=%llu floor_seconds=%.4f "
                    "import_ratio=%.2f (goal <= 2)\n",
                    olderListed.value().size(), static_cast<unsigned long long>(bytes), firstImport.value().best,
                    static_cast<unsigned long long>(firstImport.value().hashed), floorSecs,
                    firstImport.value().best / floorSecs);
        std::printf("import_repeated_seconds=%.4f import_repeated_hashed=%llu\n", repeated.value().best,
                    static_cast<unsigned long long>(repeated.value().hashed));
        // States bring their own small hashes (their baselines); the copies
        // are hashed once each as they are copied.
        if (firstImport.value().hashed > bytes + bytes / 20 + (64u << 10))
            return fail("the first import hashed " + std::to_string(firstImport.value().hashed) + " bytes for " +
                        std::to_string(bytes) + " copied");
        if (repeated.value().hashed > (64u << 10))
            return fail("a repeated import hashed " + std::to_string(repeated.value().hashed) + " bytes");
    }
    bench::printPeakWorkingSet();
    return 0;
}

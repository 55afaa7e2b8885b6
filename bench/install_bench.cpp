// Times what a player waits on: performInstall (after an inspect) and
// performRestore of the demo install source into a target that holds another
// mod's files, against the floor of the same bytes.
// install_bench.exe <work folder or -> <demo install source> <other mod folder> [repeats] [sprite MiB]
// With sprite MiB, every sprite of the install source is grown to that size
// first, so that the written bytes are mostly sprites, as in a real release.
// The hash passes of the first install are counted (bytes fed to SHA-256 per
// byte written); the benchmark fails when a first install hashes more than
// two passes over what it writes (once in memory, once read back from the
// disk after the swap) and three over the files the target already held
// (the first snapshot, and the backup's hash of the file and of its copy).
// Each repeat starts from a fresh copy of the other mod's folder and runs, in
// one process: a first install, a reinstall, a restore of the reinstall's
// backup and a restore of the first install's backup (the target is then the
// other mod's again). The floor of a step is what it cannot do without: one
// flushed copy of every file it writes, that is each copy its backup takes
// and each file it writes into the target (for a reinstall, every file twice).
// It prints the best time of each step, its ratio to its floor, and the peak
// working set. Beside them it times the parts of a command-line install on a
// fresh target (best of the repeats), so that a regression shows its step:
// the inspection, the reading half (the dry run), the writing half (the
// install beyond the dry run), and what runs around them (the game check
// after the install, its process lookup, the holding-program query of a
// refused file, the hidden session-end window: the first one of the process). It fails (exit code 1) unless every step succeeds and leaves
// exactly the files it should, and every backup made is listed, so a small run
// (one repeat) proves the benchmark still measures what it claims.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/paths.h"
#include "bench/bench_support.h"
#include "installer/actions/inspect.h"
#include "installer/actions/install.h"
#include "installer/actions/restore.h"
#include "installer/contract.h"
#include "installer/places/game_check.h"
#include "installer/apply/apply.h"
#include "installer/files/safe_join.h"
#include "installer/places/target.h"
#include "installer/plan/build_plan.h"
#include "installer/plan/plan.h"
#include "installer/store/backup.h"
#include "installer/store/backup_layout.h"
#include "installer/store/backup_validate.h"
#include "platform/fs.h"
#include "platform/console_events.h"
#include "platform/hash.h"
#include "platform/processes.h"
#include "platform/restart_manager.h"
#include "platform/session_end.h"

using namespace d2r;

namespace {

constexpr const char* kName = "install_bench";

int fail(const std::string& what) { return bench::fail(kName, what); }

// What hashing names (never file contents) may add to an install's count.
constexpr uint64_t kNameHashBytes = 4096;

// The floor of a step: every file it wrote copied once more, each flushed.
Result<double> floorSeconds(const std::vector<std::string>& written, const std::string& scratch) {
    if (auto st = fs::createDirs(scratch); st.failed()) return st.error();
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < written.size(); ++i) {
        const std::string to = paths::join(scratch, std::to_string(i));
        if (auto st = fs::copyFile(written[i], to, fs::CreateMode::Overwrite, true, nullptr); st.failed()) return st.error();
    }
    double secs = bench::secondsSince(start);
    bench::removeTree(scratch);
    return secs;
}

struct Step {
    const char* name;
    double best = 1e30;
    double floorBest = 1e30;
    double last = 0;
    size_t files = 0;
    double hashPasses = 0;  // bytes hashed per byte written, the worst repeat
    uint64_t writtenBytes = 0;
    uint64_t hashed = 0, budget = 0;  // bytes hashed, and what two passes of the written bytes allow

    // One timed run of the step, and the floor of the files it wrote.
    Status record(double secs, const std::vector<std::string>& written, const std::string& scratch) {
        auto floor = floorSeconds(written, scratch);
        if (!floor.isOk()) return floor.error();
        best = std::min(best, secs);
        last = secs;
        floorBest = std::min(floorBest, floor.value());
        files = written.size();
        return Status();
    }
};

// The newest backup of the given kind.
Result<std::string> newestBackup(const std::string& installerDir, const std::string& kind) {
    auto listed = ListBackups(installerDir, "", std::nullopt);
    if (!listed.isOk()) return listed.error();
    for (const auto& b : listed.value())
        if (b.size() > kind.size() && b.compare(b.size() - kind.size(), kind.size(), kind) == 0) return b;
    return makeError("no " + kind + " backup listed");
}

// The copies a backup holds (under root: its own files tree, or the target
// it puts them back into).
Status addCopies(const std::string& backup, const std::string& root, std::vector<std::string>& out) {
    auto m = validateManifest(backup, "", std::nullopt);
    if (!m.isOk()) return m.error();
    for (const auto& e : m.value().Entries) {
        if (!e.Existed) continue;
        auto abs = safeJoin(root.empty() ? backupFilesDir(backup) : root, e.Path);
        if (!abs.isOk()) return abs.error();
        out.push_back(abs.value());
    }
    return Status();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return fail("usage: install_bench <work folder or -> <demo install source> <other mod folder> [repeats]");
    bench::WorkFolder workFolder(argv[1], "install");
    const std::string& work = workFolder.path();
    const std::string demo = argv[2], otherMod = argv[3];
    const int repeats = argc > 4 ? std::atoi(argv[4]) : 5;
    if (repeats < 1) return fail("repeats must be at least 1");
    const double spriteMiB = argc > 5 ? std::atof(argv[5]) : 0;

    const std::string installerDir = paths::join(work, "installer");
    if (!bench::copyFolder(demo, installerDir)) return fail("cannot lay out the install source from " + demo);
    if (spriteMiB > 0) {
        // Grown past their end: a sprite is copied byte for byte, never read.
        const size_t want = static_cast<size_t>(spriteMiB * (1 << 20));
        for (const auto* list : {&exitSpriteFiles(), &restartSpriteFiles()}) {
            for (const auto& rel : *list) {
                const std::string path = safeJoin(paths::join(installerDir, "data"), rel).value();
                auto bytes = fs::readFile(path);
                if (!bytes.isOk()) return fail(bytes.error().text);
                std::string grown = bytes.value();
                for (size_t i = 0; grown.size() < want; ++i) grown.push_back(static_cast<char>('a' + i % 26));
                if (auto st = fs::writeFile(path, grown, fs::CreateMode::Overwrite, false); st.failed()) return fail(st.text());
            }
        }
    }
    auto inspected = performInspect(installerDir);
    if (inspected.err.failed() || !inspected.source) return fail("inspect: " + inspected.err.text());
    const SourceContext& src = *inspected.source;
    // The command line's defaults, as `install <target> --yes` runs.
    Options opts;
    opts.ExitButton = true;
    opts.RestartButtons = true;
    opts.RestartOrder = RestartOrderKind::NormalToHell;
    // The reinstall turns the order round: an install with the same options
    // again changes nothing, so it would write and back up nothing.
    Options turned = opts;
    turned.RestartOrder = RestartOrderKind::HellToNormal;
    const auto yes = [](const std::string&) { return true; };

    // The parts of a command-line install, best of the repeats, in seconds.
    const char* const partNames[] = {"inspect",       "dry_run",        "install",          "beyond_dry_run",
                                     "game_check",    "process_lookup", "holders_query",    "session_end_window"};
    std::map<std::string, double> parts;
    auto keepBest = [&](const char* name, double secs) {
        auto it = parts.find(name);
        if (it == parts.end() || secs < it->second) parts[name] = secs;
    };
    auto timed = [](const auto& f) {
        auto start = std::chrono::steady_clock::now();
        f();
        return bench::secondsSince(start);
    };

    Step installFirst{"install_first"}, reinstall{"install_reinstall"}, restoreReinstall{"restore_reinstall"},
        restoreFirst{"restore_first"};
    size_t backupsMade = 0;
    for (int r = 0; r < repeats; ++r) {
        const std::string target = paths::join(work, "mods\\OtherMod" + std::to_string(r));
        if (!bench::copyFolder(otherMod, target)) return fail("cannot copy the other mod from " + otherMod);
        auto resolved = ResolveTarget(target, false);
        if (!resolved.isOk()) return fail(resolved.error().text);
        const std::string dataRoot = resolved.value().DataRoot;
        const auto original = bench::hashTree(dataRoot);

        // What an install writes: the plan of this target's state, checked on
        // the disk after each install.
        auto timeInstall = [&](Step& step, const Options& opts) -> Status {
            auto state = LoadState(installerDir, dataRoot, "");
            if (!state.isOk()) return state.error();
            auto plan = BuildPlan(dataRoot, opts, src, state.value());
            if (!plan.isOk()) return plan.error();
            uint64_t existingBytes = 0;
            for (const auto& rel : plan.value().Affected)
                if (auto st = fs::stat(safeJoin(dataRoot, rel).value()); st.isOk()) existingBytes += st.value().size;
            auto start = std::chrono::steady_clock::now();
            auto session = TargetSession::resolve(target, false);
            if (!session.isOk()) return session.error();
            const uint64_t hashedBefore = hashedByteCount();
            auto res = performInstall({installerDir, src.Fingerprint, src, opts, std::move(session).value(), yes, {}, {}});
            double secs = bench::secondsSince(start);
            const uint64_t hashed = hashedByteCount() - hashedBefore;
            uint64_t writtenBytes = 0;
            for (const auto& w : plan.value().Writes) writtenBytes += w.Data.size();
            if (writtenBytes > 0) step.hashPasses = std::max(step.hashPasses, double(hashed) / double(writtenBytes));
            step.writtenBytes = writtenBytes;
            // Beside the written bytes, the files already there are read by
            // the first snapshot and hashed by the backup (the target, then
            // its copy): three passes, the budget of those bytes.
            // And a few hashes of names: the state folder and the lock are
            // named by the data root's hash.
            step.budget = std::max(step.budget, 2 * writtenBytes + 3 * existingBytes + kNameHashBytes);
            step.hashed = std::max(step.hashed, hashed);
            if (res.err.failed()) return makeError(std::string(step.name) + ": " + res.err.text());
            ++backupsMade;
            if (auto st = VerifyPlan(dataRoot, plan.value()); st.failed())
                return makeError(std::string(step.name) + " left the target wrong: " + st.text());
            auto backup = newestBackup(installerDir, kBackupBeforeInstall);
            if (!backup.isOk()) return backup.error();
            std::vector<std::string> written;
            if (auto st = addCopies(backup.value(), "", written); st.failed()) return st;
            for (const auto& w : plan.value().Writes) written.push_back(safeJoin(dataRoot, w.Rel).value());
            return step.record(secs, written, paths::join(work, "floor"));
        };
        // A restore writes back every file its backup holds.
        auto timeRestore = [&](Step& step, const std::string& backup,
                               const std::map<std::string, std::string>& expected) -> Status {
            auto start = std::chrono::steady_clock::now();
            auto session = TargetSession::resolve(target, false);
            if (!session.isOk()) return session.error();
            auto res = performRestore({installerDir, backup, std::move(session).value()});
            double secs = bench::secondsSince(start);
            if (res.err.failed()) return makeError(std::string(step.name) + ": " + res.err.text());
            ++backupsMade;
            // Folders an install made stay; every file is as the backup recorded.
            std::map<std::string, std::string> now = bench::hashTree(dataRoot);
            if (now != expected) return makeError(std::string(step.name) + " left the target wrong");
            auto before = newestBackup(installerDir, kBackupBeforeRestore);
            if (!before.isOk()) return before.error();
            std::vector<std::string> written;
            if (auto st = addCopies(before.value(), "", written); st.failed()) return st;
            if (auto st = addCopies(backup, dataRoot, written); st.failed()) return st;
            return step.record(secs, written, paths::join(work, "floor"));
        };

        // The reading half alone, on the same fresh target the install then takes.
        keepBest("inspect", timed([&] { (void)performInspect(installerDir); }));
        {
            auto session = TargetSession::resolve(target, false);
            if (!session.isOk()) return fail(session.error().text);
            workResult dry;
            keepBest("dry_run", timed([&] {
                dry = performDryRun({installerDir, src.Fingerprint, src, opts, std::move(session).value(), {}, {}, {}});
            }));
            if (dry.err.failed()) return fail("dry run: " + dry.err.text());
        }
        if (auto st = timeInstall(installFirst, opts); st.failed()) return fail(st.text());
        keepBest("install", installFirst.last);
        keepBest("game_check", timed([&] { (void)checkGameLoad(dataRoot); }));
        keepBest("process_lookup", timed([&] { (void)processRunning("D2R.exe"); }));
        keepBest("holders_query",
                 timed([&] { (void)programsHolding(safeJoin(dataRoot, "global/ui/layouts/hudpanelhd.json").value()); }));
        // The first window of a process is the one that costs (Wine starts its
        // window system for it), so only the first repeat's counts. Timed
        // everywhere, though the command line makes it only where a
        // session's end asks windows: under Wine it shows what it would cost.
        if (r == 0) {
            ConsoleEvents events;
            parts["session_end_window"] = timed([&] {
                SessionEndWatch watch(events);
                watch.waitUntilWatching();
            });
        }
        auto firstBackup = newestBackup(installerDir, kBackupBeforeInstall);
        if (!firstBackup.isOk()) return fail(firstBackup.error().text);
        const auto installed = bench::hashTree(dataRoot);
        if (auto st = timeInstall(reinstall, turned); st.failed()) return fail(st.text());
        if (bench::hashTree(dataRoot) == installed) return fail("a reinstall in the other order changed nothing");
        auto secondBackup = newestBackup(installerDir, kBackupBeforeInstall);
        if (!secondBackup.isOk()) return fail(secondBackup.error().text);
        if (auto st = timeRestore(restoreReinstall, secondBackup.value(), installed); st.failed()) return fail(st.text());
        if (auto st = timeRestore(restoreFirst, firstBackup.value(), original); st.failed()) return fail(st.text());
    }
    auto listed = ListBackups(installerDir, "", std::nullopt);
    if (!listed.isOk()) return fail(listed.error().text);
    if (listed.value().size() != backupsMade)
        return fail("listed " + std::to_string(listed.value().size()) + " backups, not the " +
                    std::to_string(backupsMade) + " made");

    std::printf("repeats=%d backups=%zu\n", repeats, backupsMade);
    double worstInstall = 0, worstRestore = 0;
    for (const Step* s : {&installFirst, &reinstall, &restoreReinstall, &restoreFirst}) {
        const double ratio = s->best / s->floorBest;
        std::printf("%s_seconds=%.4f floor_seconds=%.4f files=%zu ratio=%.2f\n", s->name, s->best, s->floorBest,
                    s->files, ratio);
        double& worst = (s == &installFirst || s == &reinstall) ? worstInstall : worstRestore;
        worst = std::max(worst, ratio);
    }
    std::printf("install_ratio=%.2f (goal <= 3)\n", worstInstall);
    for (const Step* s : {&installFirst, &reinstall})
        std::printf("%s_hash_passes=%.3f (bytes hashed per byte written, %llu bytes written, %llu hashed, "
                    "%llu allowed)\n",
                    s->name, s->hashPasses, static_cast<unsigned long long>(s->writtenBytes),
                    static_cast<unsigned long long>(s->hashed), static_cast<unsigned long long>(s->budget));
    if (parts.count("install") && parts.count("dry_run")) parts["beyond_dry_run"] = parts["install"] - parts["dry_run"];
    for (const char* name : partNames) {
        if (parts.count(name)) std::printf("step_%s_ms=%.1f\n", name, parts[name] * 1000);
    }
    std::printf("restore_ratio=%.2f (goal <= 3)\n", worstRestore);
    bench::printPeakWorkingSet();
    // Each written byte is hashed once in memory and once read back after the
    // swap; a first install hashes little else (the target holds no sprite yet).
    if (installFirst.hashed > installFirst.budget)
        return fail("a first install hashed " + std::to_string(installFirst.hashed) + " bytes, more than the " +
                    std::to_string(installFirst.budget) + " of two passes over what it wrote");
    return 0;
}

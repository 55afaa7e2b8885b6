// Times the dry run of an install into a target whose shared layouts are
// large, at a size and at half that size: nothing in a plan may grow faster
// than its input, so the time at the full size must stay near twice the time
// at half of it.
// dry_run_bench.exe <work folder or -> <demo install source> <other mod folder> [MiB] [repeats]
// Two shapes of layout, each at a size and at half of it:
// - entries: the other mod's HUD panel and both pause layouts are grown to
//   about MiB each (default 60) with entries in the form another mod writes
//   (comments, trailing commas, numbers with their own digits), and the dry
//   run plans an install with ESC instant leave on, so that every shared
//   layout is read, patched, written in memory and described. Both dry runs
//   must succeed and list every shared layout as changed.
// - deep: the HUD panel is grown with chains of brackets nested as deep as a
//   layout may be. The indented form writes each line at its depth, so such
//   a chain writes about 2000 times what it reads; both dry runs must end in
//   the refusal of a layout too deeply nested to write, after work in
//   proportion to the file, never after writing it all out.
// It prints the best time of each shape and size with its parts (reading the
// grown HUD panel, the plan, the list), the ratio of the two sizes of each
// shape (goal <= 2.5) and the peak working set. It fails (exit code 1) unless
// every dry run ends as its shape says and leaves the target exactly as it
// was, so a small run proves the benchmark still measures what it claims.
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
#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/places/target.h"
#include "installer/plan/build_plan.h"
#include "installer/plan/preview.h"
#include "installer/store/state.h"
#include "platform/fs.h"
#include "platform/hash.h"

using namespace d2r;

namespace {

constexpr const char* kName = "dry_run_bench";

int fail(const std::string& what) { return bench::fail(kName, what); }

// One entry to add, the i-th, with its trailing comma.
using EntryFn = std::string (*)(size_t i);

std::string widgetEntry(size_t i) {
    const std::string n = std::to_string(i);
    return "    // filler " + n + "\n    { \"type\": \"TextBoxWidget\", \"name\": \"Filler" + n +
           "\", \"fields\": { \"rect\": { \"x\": " + n + ", \"y\": -40.50 }, \"text\": \"채움 " + n +
           "\", \"fontSize\": 1.50 } },\n";
}

// In the HUD panel's "children", two levels below the top: as deep as a
// layout may nest.
std::string deepChainEntry(size_t) {
    const size_t depth = static_cast<size_t>(kMaxJSONDepth) - 2;
    return std::string(depth, '[') + std::string(depth, ']') + ",\n";
}

// The layout with entries added to the end of its "children" (the last "]"
// of the text) until it holds about bytes; every added entry ends with a
// trailing comma, as in the other mod's own lists.
Result<std::string> grown(const std::string& text, size_t bytes, EntryFn entry) {
    const size_t close = text.rfind(']');
    if (close == std::string::npos) return makeError("no children list to grow");
    const size_t last = text.find_last_not_of(" \t\r\n", close - 1);
    std::string filler = last != std::string::npos && text[last] != ',' && text[last] != '[' ? ",\n" : "\n";
    filler.reserve(bytes + 256);
    for (size_t i = 0; text.size() + filler.size() < bytes; ++i) filler += entry(i);
    return text.substr(0, close) + filler + text.substr(close);
}

struct Shape {
    const char* name;
    EntryFn entry;
    bool pauseLayoutsToo;  // the pause layouts grown as well as the HUD panel
    const char* refusal;   // what the dry run must end with, or nullptr for a success
};

constexpr const char* kTooDeep = "너무 깊이 중첩되어";

// Best times in seconds; a refused plan has no list.
struct Timing {
    double dryRun = 1e30, read = 1e30, plan = 1e30, list = 0;
};

struct Setup {
    std::string installerDir;
    const SourceContext* src = nullptr;
    Options opts;
};

// A copy of the other mod with its shared layouts grown to bytes, dry-run
// repeats times; the best time of each part.
Result<Timing> timeSize(const Setup& s, const Shape& shape, const std::string& otherMod, const std::string& target,
                        size_t bytes, int repeats) {
    if (!bench::copyFolder(otherMod, target)) return makeError("cannot copy the other mod from " + otherMod);
    auto resolved = ResolveTarget(target, false);
    if (!resolved.isOk()) return resolved.error();
    const std::string dataRoot = resolved.value().DataRoot;
    const std::vector<std::string> shared = {rel::kHudPanel, pauseLayoutFiles()[0], pauseLayoutFiles()[1]};
    for (const auto& rel : shared) {
        if (rel != rel::kHudPanel && !shape.pauseLayoutsToo) continue;
        auto text = readUnder(dataRoot, rel);
        if (!text.isOk()) return text.error();
        auto big = grown(text.value(), bytes, shape.entry);
        if (!big.isOk()) return big.error();
        auto abs = safeJoin(dataRoot, rel);
        if (!abs.isOk()) return abs.error();
        if (auto st = fs::writeFile(abs.value(), big.value(), fs::CreateMode::Overwrite, false); st.failed()) return st.error();
    }
    const auto before = bench::hashTree(dataRoot);

    Timing t;
    for (int r = 0; r < repeats; ++r) {
        auto start = std::chrono::steady_clock::now();
        auto session = TargetSession::resolve(target, false);
        if (!session.isOk()) return session.error();
        auto res = performDryRun({s.installerDir, s.src->Fingerprint, *s.src, s.opts, std::move(session).value(), {}, {}, {}});
        t.dryRun = std::min(t.dryRun, bench::secondsSince(start));
        if (bench::hashTree(dataRoot) != before) return makeError("the dry run changed the target");
        if (shape.refusal) {
            if (res.err.ok() || res.err.text().find(shape.refusal) == std::string::npos)
                return makeError(std::string("the dry run does not refuse with \"") + shape.refusal + "\": " +
                                 (res.err.failed() ? res.err.text() : res.msg));
        } else {
            if (res.err.failed()) return makeError("dry run: " + res.err.text());
            for (const auto& rel : shared) {
                if (res.msg.find("[변경] " + rel) == std::string::npos)
                    return makeError("the dry run does not list " + rel + " as changed");
            }
        }

        // Its parts, each as the dry run runs it.
        start = std::chrono::steady_clock::now();
        auto hud = readUnder(dataRoot, rel::kHudPanel);
        if (!hud.isOk()) return hud.error();
        auto doc = parseJSONC(hud.value());
        if (!doc.isOk()) return doc.error();
        auto text = marshalLayout(doc.value(), hud.value().size());
        t.read = std::min(t.read, bench::secondsSince(start));
        if (text.isOk() == (shape.refusal != nullptr))
            return makeError("writing the HUD panel: " + (text.isOk() ? std::string("no refusal") : text.error().text));

        auto state = LoadState(s.installerDir, dataRoot, "");
        if (!state.isOk()) return state.error();
        start = std::chrono::steady_clock::now();
        auto plan = BuildPlan(dataRoot, s.opts, *s.src, state.value());
        t.plan = std::min(t.plan, bench::secondsSince(start));
        if (shape.refusal) {
            if (plan.isOk() || plan.error().text.find(shape.refusal) == std::string::npos)
                return makeError("the plan does not refuse: " + (plan.isOk() ? std::string() : plan.error().text));
            continue;  // nothing to list
        }
        if (!plan.isOk()) return plan.error();
        start = std::chrono::steady_clock::now();
        auto listed = describePlan(dataRoot, plan.value(), *s.src);
        t.list = r == 0 ? bench::secondsSince(start) : std::min(t.list, bench::secondsSince(start));
        if (!listed.isOk()) return listed.error();
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return fail("usage: dry_run_bench <work folder or -> <demo install source> <other mod folder> [MiB] [repeats]");
    bench::WorkFolder workFolder(argv[1], "dry-run");
    const std::string& work = workFolder.path();
    const std::string demo = argv[2], otherMod = argv[3];
    const double mib = argc > 4 ? std::atof(argv[4]) : 60;
    const int repeats = argc > 5 ? std::atoi(argv[5]) : 3;
    if (!(mib > 0) || repeats < 1) return fail("MiB must be above 0 and repeats at least 1");
    const size_t bytes = static_cast<size_t>(mib * 1024 * 1024);

    Setup s;
    s.installerDir = paths::join(work, "installer");
    if (!bench::copyFolder(demo, s.installerDir)) return fail("cannot lay out the install source from " + demo);
    auto inspected = performInspect(s.installerDir);
    if (inspected.err.failed() || !inspected.source) return fail("inspect: " + inspected.err.text());
    s.src = inspected.source.get();
    s.opts = Options{true, true, true, RestartOrderKind::NormalToHell};

    std::printf("layout_mib=%.2f repeats=%d\n", mib, repeats);
    const Shape shapes[] = {
        {"entries", widgetEntry, true, nullptr},
        {"deep", deepChainEntry, false, kTooDeep},
    };
    for (const Shape& shape : shapes) {
        const std::string folder = paths::join(work, std::string("mods\\") + shape.name);
        auto half = timeSize(s, shape, otherMod, folder + "Half", bytes / 2, repeats);
        if (!half.isOk()) return fail(std::string(shape.name) + ", half size: " + half.error().text);
        auto full = timeSize(s, shape, otherMod, folder + "Full", bytes, repeats);
        if (!full.isOk()) return fail(std::string(shape.name) + ", full size: " + full.error().text);
        for (auto [size, t] : {std::pair<const char*, const Timing&>{"half", half.value()}, {"full", full.value()}}) {
            std::printf("%s %s: dry_run_seconds=%.4f hud_read_parse_write_seconds=%.4f plan_seconds=%.4f "
                        "list_seconds=%.4f\n",
                        shape.name, size, t.dryRun, t.read, t.plan, t.list);
        }
        std::printf("%s ratio_full_to_half=%.2f (goal <= 2.5)\n", shape.name,
                    full.value().dryRun / half.value().dryRun);
    }
    bench::printPeakWorkingSet();
    return 0;
}

/*
 * Builds the fixed lists of relative paths that the installer works with, and converts restart
 * orders to and from text. Small lists grouped by feature are the base; the source, managed and
 * controller lists are derived from them, so a path added to a base list flows into the derived
 * ones. Most lists are function-local statics, built on first call, so one list can call another
 * without depending on start-up order. Callers get a reference to that shared constant vector.
 * Controller paths are computed from the mouse paths by name.
 */
#include "installer/contract.h"

#include <algorithm>

namespace d2r {

// Works on a copy, so the options as chosen stay unchanged. With EscInstant true and ExitButton
// false, the result has ExitButton true; applying it again changes nothing.
Options Options::Effective() const {
    Options e = *this;
    // Leaving by ESC needs the exit button's files and HUD entry.
    e.ExitButton = ExitButton || EscInstant;
    return e;
}

// The values are positional: EscInstant, ExitButton, RestartButtons, RestartOrder. Reordering the
// bool fields in Options would still compile but silently change these defaults.
Options defaultOptions() { return Options{false, true, true, RestartOrderKind::NormalToHell}; }

const char* restartOrderText(RestartOrderKind order) {
    return order == RestartOrderKind::HellToNormal ? kOrderHellToNormal : kOrderNormalToHell;
}

RestartOrderKind parseRestartOrder(const std::string& text) {
    return text == kOrderHellToNormal ? RestartOrderKind::HellToNormal : RestartOrderKind::NormalToHell;
}

// For display only: parseRestartOrder does not recognise these labels and would turn even the
// reverse one into NormalToHell.
std::string restartOrderLabel(RestartOrderKind order) {
    if (order == RestartOrderKind::HellToNormal) return "역배열 (지옥-악몽-일반)";
    return "정배열 (일반-악몽-지옥)";
}

const std::vector<LayoutFile>& exitLayoutFiles() {
    static const std::vector<LayoutFile> files = {
        {"global/ui/layouts/quickexitactionhd.json", "QuickExitAction"},
        {"global/ui/layouts/quickexithudhd.json", "QuickExitHud"},
    };
    return files;
}

const std::vector<std::string>& exitSpriteFiles() {
    static const std::vector<std::string> files = {
        "hd/global/ui/panel/quick_exit/power_exit.sprite",
        "hd/global/ui/panel/quick_exit/power_exit.lowend.sprite",
    };
    return files;
}

const std::vector<LayoutFile>& restartLayoutFiles() {
    static const std::vector<LayoutFile> files = {
        {rel::kQuickRestartHud, kQuickRestartHudSignature},
        {"global/ui/layouts/quickrestartnormalactionhd.json", "QuickRestartNormalAction"},
        {"global/ui/layouts/quickrestartnightmareactionhd.json", "QuickRestartNightmareAction"},
        {"global/ui/layouts/quickrestarthellactionhd.json", "QuickRestartHellAction"},
        {"global/ui/layouts/quickcreategame_normalhd.json", "quickcreategame_normal"},
        {"global/ui/layouts/quickcreategame_nmhd.json", "quickcreategame_nm"},
    };
    return files;
}

const std::vector<std::string>& restartSpriteFiles() {
    static const std::vector<std::string> files = {
        "hd/global/ui/panel/quick_restart/restart_normal.sprite",
        "hd/global/ui/panel/quick_restart/restart_normal.lowend.sprite",
        "hd/global/ui/panel/quick_restart/restart_nightmare.sprite",
        "hd/global/ui/panel/quick_restart/restart_nightmare.lowend.sprite",
        "hd/global/ui/panel/quick_restart/restart_hell.sprite",
        "hd/global/ui/panel/quick_restart/restart_hell.lowend.sprite",
    };
    return files;
}

const std::vector<std::string>& pauseLayoutFiles() {
    static const std::vector<std::string> files = {rel::kPauseLayout, rel::kPauseLayoutGarden};
    return files;
}

const std::vector<std::string>& vanillaFiles() {
    static const std::vector<std::string> files = {rel::kHudPanel, rel::kPauseLayout, rel::kPauseLayoutGarden};
    return files;
}

// The sum is 1 + 2 + 2 + 1 + 6 + 6 = 18. kQuickRestartHud arrives through restartLayoutFiles, so
// it is not pushed separately; nothing here removes duplicates. Returning by value lets
// managedPaths extend its own copy.
std::vector<std::string> requiredSourceFiles() {
    std::vector<std::string> out;
    out.push_back(rel::kHudPanel);
    for (const auto& f : exitLayoutFiles()) out.push_back(f.rel);
    for (const auto& f : exitSpriteFiles()) out.push_back(f);
    out.push_back(rel::kQuickCreateGame);
    for (const auto& f : restartLayoutFiles()) out.push_back(f.rel);
    for (const auto& f : restartSpriteFiles()) out.push_back(f);
    std::sort(out.begin(), out.end());
    return out;
}

const std::vector<std::string>& managedPaths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> out = requiredSourceFiles();
        for (const auto& p : pauseLayoutFiles()) out.push_back(p);
        // The pause layouts were appended after an already sorted list, so the order has to be
        // restored.
        std::sort(out.begin(), out.end());
        return out;
    }();
    return paths;
}

// Keeps only the file name, whatever folder rel was in, so a path already in the controller folder
// maps to itself. Text without a slash is taken whole as the name.
std::string controllerTwin(const std::string& rel) {
    const size_t slash = rel.rfind('/');
    const std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
    return kControllerLayoutDir + name;
}

// Searching backwards from position 0 can match only at the very start, which makes this a prefix
// test. It is case-sensitive and expects forward slashes.
bool isControllerPath(const std::string& rel) { return rel.rfind(kControllerLayoutDir, 0) == 0; }

namespace {

// Keeps the input order, so entry i of a controller list is the twin of entry i of its mouse list.
std::vector<std::string> twinPaths(const std::vector<std::string>& rels) {
    std::vector<std::string> out;
    for (const auto& f : rels) out.push_back(controllerTwin(f));
    return out;
}

}  // namespace

const std::vector<std::string>& controllerVanillaFiles() {
    static const std::vector<std::string> files = twinPaths(vanillaFiles());
    return files;
}

const std::vector<std::string>& controllerPauseLayoutFiles() {
    static const std::vector<std::string> files = twinPaths(pauseLayoutFiles());
    return files;
}

std::vector<LayoutFile> twinsOf(const std::vector<LayoutFile>& layouts) {
    std::vector<LayoutFile> out;
    for (const auto& f : layouts) out.push_back({controllerTwin(f.rel), f.signature});
    return out;
}

const std::vector<LayoutFile>& controllerLayoutTwins() {
    static const std::vector<LayoutFile> files = [] {
        std::vector<LayoutFile> mouse = exitLayoutFiles();
        // Both iterators must come from the same vector; this holds because restartLayoutFiles
        // returns a reference to one static list.
        mouse.insert(mouse.end(), restartLayoutFiles().begin(), restartLayoutFiles().end());
        mouse.push_back({rel::kQuickCreateGame, kQuickCreateGameSignature});
        return twinsOf(mouse);
    }();
    return files;
}

bool isHudPanel(const std::string& rel) { return rel == rel::kHudPanel || rel == controllerTwin(rel::kHudPanel); }

bool isPauseLayout(const std::string& rel) {
    // Loops over pointers to the two lists, which avoids copying the vectors.
    for (const auto* list : {&pauseLayoutFiles(), &controllerPauseLayoutFiles()})
        if (std::find(list->begin(), list->end(), rel) != list->end()) return true;
    return false;
}

bool isQuickRestartHud(const std::string& rel) {
    return rel == rel::kQuickRestartHud || rel == controllerTwin(rel::kQuickRestartHud);
}

const std::vector<std::string>& allManagedPaths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> out = managedPaths();
        // The controller HUD panel is added by itself because controllerLayoutTwins covers only
        // the dedicated layouts. The total is 20 + 1 + 2 + 9 = 32 paths, without duplicates.
        out.push_back(controllerTwin(rel::kHudPanel));
        for (const auto& p : controllerPauseLayoutFiles()) out.push_back(p);
        for (const auto& f : controllerLayoutTwins()) out.push_back(f.rel);
        std::sort(out.begin(), out.end());
        return out;
    }();
    return paths;
}

}  // namespace d2r

#include "ui/target_choices.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>

#include "base/paths.h"
#include "installer/places/target.h"
#include "installer/store/state.h"
#include "platform/case_fold.h"
#include "platform/fs.h"
#include "platform/game_detect.h"
#include "platform/wide.h"
#include "ui/test_seams.h"

namespace d2r::ui {

namespace {

// The user's local AppData (a game folder is this computer's, so it never
// roams), "" when the system gives none.
std::string localAppData() {
    PWSTR path = nullptr;
    std::string out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) && path) out = narrow(path);
    CoTaskMemFree(path);
    return out;
}

std::string lastTargetFile(const std::string& installerDir) {
    const std::string base = localAppData();
    if (base.empty()) return "";
    // Named after the installer folder, as the target states are after their
    // roots: two copies of the installer each remember their own.
    return paths::join(base, "InGameTamberlin\\VelmoraInstaller\\last_target_" + stateKey(installerDir) + ".txt");
}

}  // namespace

std::string gameInstallFolder() {
#if D2R_TEST_SEAMS
    if (auto seam = testSeam(L"D2R_TEST_GAME_DIR")) return narrow(*seam);
#endif
    return detectD2RInstallDir();
}

std::vector<ModFolderChoice> modFolderChoices(const std::string& gameDir) {
    std::vector<ModFolderChoice> out;
    if (gameDir.empty()) return out;
    const std::string mods = paths::join(gameDir, "mods");
    auto names = fs::listSubfolders(mods);
    if (!names.isOk()) return out;
    for (const auto& name : names.value()) {
        const std::string path = paths::join(mods, name);
        if (ResolveTarget(path, false).isOk()) out.push_back({name, path});
    }
    std::sort(out.begin(), out.end(), [](const ModFolderChoice& a, const ModFolderChoice& b) {
        return lowerUnicode(a.name) < lowerUnicode(b.name);
    });
    return out;
}

std::string choiceLabel(const ModFolderChoice& c) { return c.name + "  (" + c.path + ")"; }

std::string loadLastTarget(const std::string& installerDir) {
    const std::string file = lastTargetFile(installerDir);
    if (file.empty()) return "";
    auto text = fs::readFile(file);
    if (!text.isOk()) return "";
    std::string t = text.value();
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    // One line of a path, nothing else: anything longer is not ours.
    if (t.size() > 32768 || t.find_first_of("\r\n") != std::string::npos) return "";
    return t;
}

void saveLastTarget(const std::string& installerDir, const std::string& folder) {
    const std::string file = lastTargetFile(installerDir);
    if (file.empty() || folder.empty()) return;
    if (fs::createDirs(paths::dirName(file)).failed()) return;
    (void)fs::writeFile(file, folder + "\r\n", fs::CreateMode::Overwrite, false);
}

}  // namespace d2r::ui

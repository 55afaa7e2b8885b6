// The fixed vocabulary: product identity, options and the mod's feature files.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace d2r {

// Spelled after the installer family (InGameTamberlin), not the product: every state file and backup carries it.
inline constexpr const char* kInstallerFamilyID = "InGameTamberlin.DataInstaller.v1";
inline constexpr const char* kAppName = "Velmora - Pellandor 데이터모드 자동 인스톨러";
inline constexpr const char* kAppVersion = "1.0.0";
inline constexpr const char* kModName = "Velmora - Pellandor";
inline constexpr const char* kModVersion = "1.0.0";
inline constexpr int kFormatVersion = 1;
// The mod folder and archive folder a first install makes under the parent it is given.
inline constexpr const char* kFirstInstallFolder = "Velmora";
inline constexpr const char* kFirstInstallArchive = "Velmora.mpq";
// The file beside a mod's data folder that makes it a mod for the game. It is
// a few lines, so no more than this is ever read of it.
inline constexpr const char* kModInfoName = "modinfo.json";
inline constexpr size_t kModInfoMaxBytes = 1u << 20;

inline constexpr const char* kOrderNormalToHell = "normal_to_hell";
inline constexpr const char* kOrderHellToNormal = "hell_to_normal";

// The order of the three quick-restart buttons, top to bottom.
enum class RestartOrderKind { NormalToHell, HellToNormal };

// The order's text, kOrderNormalToHell or kOrderHellToNormal.
const char* restartOrderText(RestartOrderKind order);
// The order a text names: exactly kOrderHellToNormal is the reverse order;
// every other text, the empty one included, is the normal order.
RestartOrderKind parseRestartOrder(const std::string& text);

struct Options {
    bool EscInstant = false;
    bool ExitButton = false;
    bool RestartButtons = false;
    RestartOrderKind RestartOrder = RestartOrderKind::NormalToHell;

    Options Effective() const;
};

// The options a player starts from, in the window and on the command line:
// ESC off, the exit and restart buttons on, the normal order.
Options defaultOptions();

// How a restart order is shown: "정배열 (일반-악몽-지옥)" or "역배열 (지옥-악몽-일반)".
std::string restartOrderLabel(RestartOrderKind order);

// A layout file of a feature and the top-level "name" that marks it as ours.
struct LayoutFile {
    std::string rel;
    std::string signature;
};

namespace rel {
inline constexpr const char* kHudPanel = "global/ui/layouts/hudpanelhd.json";
inline constexpr const char* kPauseLayout = "global/ui/layouts/pauselayouthd.json";
inline constexpr const char* kPauseLayoutGarden = "global/ui/layouts/pauselayoutgardenhd.json";
inline constexpr const char* kQuickCreateGame = "global/ui/layouts/quickcreategamehd.json";
inline constexpr const char* kQuickRestartHud = "global/ui/layouts/quickrestarthudhd.json";
}  // namespace rel

// The two entries of the shared HUD panel (rel::kHudPanel) that belong to this
// mod, by their "name".
inline constexpr const char* kHudRestartEntry = "OpenQuickRestartHud";
inline constexpr const char* kHudExitEntry = "OpenQuickExitHud";

inline constexpr const char* kQuickCreateGameSignature = "quickcreategame";
inline constexpr const char* kQuickRestartHudSignature = "QuickRestartHud";

const std::vector<LayoutFile>& exitLayoutFiles();
const std::vector<std::string>& exitSpriteFiles();
// All six, the quick-restart HUD layout included, in list order.
const std::vector<LayoutFile>& restartLayoutFiles();
const std::vector<std::string>& restartSpriteFiles();

// The two pause layouts, in processing order.
const std::vector<std::string>& pauseLayoutFiles();
// The runtime vanilla files, in order: hudpanel, pauselayout, pauselayoutgarden.
const std::vector<std::string>& vanillaFiles();

// The 18 files the source's data folder must supply, sorted by bytes; a fresh
// list on every call.
std::vector<std::string> requiredSourceFiles();

// Every file an install may touch: the required source files and the two
// pause layouts, 20 sorted by bytes.
const std::vector<std::string>& managedPaths();

// The controller layouts. In controller mode the game reads a second set of
// layouts from a folder of their own; a source may carry this mod's version
// of them (the controller family), and then each is handled like its mouse
// twin: the same name, one folder down.
inline constexpr const char* kControllerLayoutDir = "global/ui/layouts/controller/";
// rel's twin in the controller folder: "global/ui/layouts/x.json" gives
// "global/ui/layouts/controller/x.json".
std::string controllerTwin(const std::string& rel);
bool isControllerPath(const std::string& rel);
// The family a source carries whole or not at all: the controller HUD panel
// under the data folder, the three vanilla copies, the two ESC variants.
const std::vector<std::string>& controllerVanillaFiles();     // hudpanel, pauselayout, pauselayoutgarden
const std::vector<std::string>& controllerPauseLayoutFiles();  // in processing order
// The twins of every dedicated layout file (exit, restart, quick-create),
// with the same signatures: a source with the family may carry any of them.
const std::vector<LayoutFile>& controllerLayoutTwins();
// The twins of the given layout files, signatures kept.
std::vector<LayoutFile> twinsOf(const std::vector<LayoutFile>& layouts);

// Whether rel is, in either family, the HUD panel, a pause layout or the
// quick-restart HUD.
bool isHudPanel(const std::string& rel);
bool isPauseLayout(const std::string& rel);
bool isQuickRestartHud(const std::string& rel);

// managedPaths and every controller path an install may touch, sorted by
// bytes: the only files a restore may write or delete.
const std::vector<std::string>& allManagedPaths();

}  // namespace d2r

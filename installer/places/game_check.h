// Whether the game will load the mod from where it lies, and how to start the
// game with it. Advice only: it reads the mod folder, the game folder and the
// process list, and never writes, renames or refuses anything.
#pragma once

#include <string>
#include <vector>

#include "installer/places/check_marks.h"

namespace d2r {

// What the game needs to find and load the mod whose data root is given.
struct GameCheck {
    std::string modName;          // N: the folder that holds the ".mpq" folder
    std::string modDir;           // that folder's full path
    std::string gameDir;          // the game folder the mod lies under (<game>\mods\N); "" when it does not
    std::string detectedGameDir;  // the game folder the registry or the default places name; "" when none
    std::string savePath;         // modinfo.json's "savepath"; "" when it has none
    bool gameRunning = false;
    // The version of D2R.exe in the game folder found (gameDir, else
    // detectedGameDir); "" when it could not be read or no folder was found.
    std::string gameVersion;
    // The managed files the game's log says it could not find and that are
    // still missing from the target, newest first.
    std::vector<std::string> missingModFiles;
    std::vector<CheckLine> lines;  // one marked Korean line per check, in a fixed order
};

// The game folder the check found: the one the mod lies in, else the
// detected one; "" when neither.
std::string foundGameDir(const GameCheck& check);

// "1.6.84219.0 (<gameDir>\D2R.exe)", or "알 수 없음 (<exe>: why)"; version
// gets the version when it can be read.
std::string gameVersionText(const std::string& gameDir, std::string* version = nullptr);

// The checks for the mod whose data root (…\N\<name>.mpq\data, as resolved) is given.
GameCheck checkGameLoad(const std::string& dataRoot);

// arg as one argument of a Windows command line: unchanged when it holds no
// blank or quote, else quoted so that CommandLineToArgvW gives it back whole.
std::string quotedArgument(const std::string& arg);

// "-mod N -txt": what the game must be started with to load mod folder N, N
// quoted where it needs it. The one text every printed line, the clipboard
// and the shortcut carry.
std::string launchArguments(const std::string& modName);

// A "주의:" line when the game will not read N as a mod name (it begins
// with "-", so it reads as an option of its own); "" otherwise.
std::string launchWarning(const std::string& modName);

// The launch line and where to put it, one line each; none without a name.
std::vector<std::string> launchLines(const std::string& modName);

// The launch lines, then a heading that names the mod folder and the check's
// marked lines, each line after a CR LF: what the product adds below a report
// on an installed mod.
std::string gameCheckText(const GameCheck& check);
// One line after a CR LF that counts and names the check's problems and the
// lines that need a look, for the top of a result; "" when every line is fine.
std::string gameCheckNotice(const GameCheck& check);
std::string launchText(const std::string& modName);

// The mod folder's name for a data root: the folder above its ".mpq" folder.
std::string modNameOf(const std::string& dataRoot);
// The game folder the mod lies under as the game looks it up (<game>\mods\N,
// with <game>\D2R.exe), or "" when it lies anywhere else.
std::string gameFolderOf(const std::string& dataRoot);

}  // namespace d2r

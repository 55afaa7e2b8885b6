// The command line: the window's actions run from a console or a script.
#pragma once

#include <optional>
#include <string>

#include "installer/contract.h"

namespace d2r::ui {

// True when the program was started with arguments (no arguments: the window).
bool hasCommandLineArguments();

// What the window shows at start when the arguments name a folder.
struct WindowStart {
    std::string target;
    bool firstInstall = false;
    Options options;
};

// Runs the command of the arguments and gives the exit code; nullopt when the
// arguments name a folder to open the window on, which start then holds.
std::optional<int> runCommandLine(const std::string& installerDir, WindowStart& start);

}  // namespace d2r::ui

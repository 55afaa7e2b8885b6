// The command line: the window's actions run from a console or a script.
#pragma once

#include <string>

namespace d2r::ui {

// True when the program was started with arguments (no arguments: the window).
bool hasCommandLineArguments();

// Runs the command of the arguments and gives the exit code.
int runCommandLine(const std::string& installerDir);

}  // namespace d2r::ui

// What the window and the command line share.
#pragma once

namespace d2r::ui {

// Held for the program's whole life, window or command line: one copy works at a time.
// Spelled after the installer family (InGameTamberlin), not the product: every installer of the family shares it.
inline constexpr const char* kInstanceLockName = "Global\\InGameTamberlin_DataInstaller_v1";

}  // namespace d2r::ui

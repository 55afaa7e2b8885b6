// The programs that hold a file in use, named in the message that refuses
// the file, so the player knows what to close. Nothing is ever closed here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/restart_manager.h"

namespace d2r {

// One line per program: "사용 중인 프로그램: Diablo II: Resurrected (D2R.exe, 1234)",
// each after CR LF; "" for none.
std::string holderLines(const std::vector<FileHolder>& holders);

// The failure e, with the programs that hold absPath appended when the
// system names any; e unchanged, byte for byte, when it names none or cannot
// be asked.
Error withHolders(Error e, const std::string& absPath);

// Whether a failure is a file being in use by another program: a sharing or
// lock violation, or the refusal Windows gives when a running program's file
// is renamed.
bool mayBeInUse(const Error& e);

// Test seam: where withHolders learns the programs. An empty function puts
// the Restart Manager back.
using HoldersSource = std::function<Result<std::vector<FileHolder>>(const std::string& path)>;
void setHoldersSource(HoldersSource source);

}  // namespace d2r

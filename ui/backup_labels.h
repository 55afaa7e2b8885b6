// A backup as the player thinks of it: when it was taken (local time), for
// which mod folder, and before what; the original before the first install
// marked. Only what the list shows; the folders keep their names.
#pragma once

#include <string>

#include "installer/actions/actions.h"

namespace d2r::ui {

inline constexpr const char* kOriginalMark = "설치 전 원본";

std::string backupLabel(const std::string& path, const BackupSummary& s);

// The mod folder a data root lies in (…\<mod>\<mod>.mpq\data gives …\<mod>).
std::string modFolderOf(const std::string& dataRoot);

}  // namespace d2r::ui

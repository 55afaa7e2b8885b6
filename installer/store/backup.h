// A backup's manifest: what a backup folder holds and where it came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/store/state.h"

namespace d2r {

inline constexpr const char* kBackupBeforeInstall = "BeforeInstall";
inline constexpr const char* kBackupBeforeRestore = "BeforeRestore";

struct ManifestEntry {
    std::string Path;
    bool Existed = false;
    int64_t Size = 0;
    std::string SHA256;
    bool operator==(const ManifestEntry&) const = default;
};

struct BackupManifest {
    int64_t Version = 0;
    std::string InstallerFamilyID;
    std::string App;
    std::string AppVersion;
    std::string ModName;
    std::string ModVersion;
    std::string Kind;
    std::string CreatedAt;
    std::string DataRoot;
    std::string TargetMode;
    bool NeverDeleteAutomatically = false;
    std::optional<InstallerState> InstallerStateBefore;
    std::vector<ManifestEntry> Entries;  // written as null when empty
    bool operator==(const BackupManifest&) const = default;
};

}  // namespace d2r

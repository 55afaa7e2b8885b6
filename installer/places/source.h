// The install source next to the executable: layout, validation, fingerprint.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "installer/contract.h"

namespace d2r {

// A fingerprinted file as the fingerprint found it, taken before its read: a
// file whose size and last-write time are both unchanged since is taken to
// hold what was hashed then.
struct SourceStamp {
    std::string path;
    int64_t size = 0;
    int64_t lastWrite = 0;
    bool operator==(const SourceStamp&) const = default;
};

struct SourceContext {
    std::string ExeDir;
    std::string DataDir;        // ExeDir\data
    std::string VanillaDir;     // ExeDir\installer_sources\vanilla
    std::string VariantEscDir;  // ExeDir\variants\esc_on\data
    std::string Fingerprint;    // empty until ValidateSource has run
    // Set by ValidateSource: the source carries the controller family whole,
    // and which twins of the dedicated layout files it brings with it.
    bool Controller = false;
    std::vector<LayoutFile> ControllerLayouts;
    // Every file of Fingerprint, stamped as it was hashed; empty when one of
    // them could not be stamped, and then the recheck hashes again.
    std::vector<SourceStamp> Stamps;
};

// The files of each kind that an install from src handles, mouse first: the
// controller ones only where src carries the family.
std::vector<std::string> hudPanelFilesOf(const SourceContext& src);
std::vector<std::string> pauseLayoutFilesOf(const SourceContext& src);
// layouts and, after them, the twins of those that src carries.
std::vector<LayoutFile> withControllerTwins(const SourceContext& src, const std::vector<LayoutFile>& layouts);

SourceContext newSourceContext(const std::string& installerDir);
// Checks every source file in a fixed order; on success sets Fingerprint.
Status ValidateSource(SourceContext& ctx);
// The link check of the source, the half of the inspection that only Windows
// needs: refuses a source folder or file that is, or is reached through, a
// junction, symbolic link or other reparse point.
Status ValidateSourceWindows(const SourceContext& ctx);

// SHA-256 over the 23 source files and the controller files that lie in the
// source (key, 0, content, 0 in key order). With stamps, each file's status before its read (cleared when one had none).
Result<std::string> sourceFingerprint(const SourceContext& ctx, std::vector<SourceStamp>* stamps = nullptr);
// The recheck proves the inspected source by its stamps where every file is
// unchanged by size and last-write time, and hashes it again only where one
// differs (or the stamps belong to another fingerprint). Every failure, a source that no longer reads included, is of kind
// SourceChanged: the inspection must be done again.
Status RecheckSource(const std::string& expectedFingerprint, const SourceContext& ctx);

}  // namespace d2r

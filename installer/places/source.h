// The install source next to the executable: layout, validation, fingerprint.
#pragma once

#include <string>

#include "base/result.h"

namespace d2r {

struct SourceContext {
    std::string ExeDir;
    std::string DataDir;        // ExeDir\data
    std::string VanillaDir;     // ExeDir\installer_sources\vanilla
    std::string VariantEscDir;  // ExeDir\variants\esc_on\data
    std::string Fingerprint;    // empty until ValidateSource has run
};

SourceContext newSourceContext(const std::string& installerDir);
// Checks every source file in a fixed order; on success sets Fingerprint.
Status ValidateSource(SourceContext& ctx);
// The link check of the source, the half of the inspection that only Windows
// needs: refuses a source folder or file that is, or is reached through, a
// junction, symbolic link or other reparse point.
Status ValidateSourceWindows(const SourceContext& ctx);

// SHA-256 over the 23 source files (key, 0, content, 0 in key order).
Result<std::string> sourceFingerprint(const SourceContext& ctx);
// Every failure, a source that no longer reads included, is of kind
// SourceChanged: the inspection must be done again.
Status RecheckSource(const std::string& expectedFingerprint, const SourceContext& ctx);

}  // namespace d2r

// The plan of one install, built entirely in memory before anything is written.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "installer/contract.h"
#include "installer/places/source.h"
#include "installer/store/state.h"
#include "platform/hash.h"

namespace d2r {

struct WriteOp {
    std::string Rel;
    std::string Data;
    // The hash of Data, computed once where the plan is built, so that the
    // writer and VerifyPlan compare against it without hashing Data again.
    // Empty in a write made by hand: then it is computed where it is needed.
    std::string SHA256 = {};
};

// The write's hash as planned.
inline std::string plannedHash(const WriteOp& w) { return w.SHA256.empty() ? hashBytes(w.Data) : w.SHA256; }

struct DeleteOp {
    std::string Rel;
};

struct Plan {
    std::vector<WriteOp> Writes;
    std::vector<DeleteOp> Deletes;
    InstallerState NewState;
    std::vector<std::string> Affected;
    // What the player must hear with the success: each shared file that was
    // handled other than on the plain path, one line each.
    std::vector<std::string> Notices;
    // A first install's modinfo.json, written beside the data folder after the
    // plan's own files ("" for none). It lies outside the data root, so it is
    // no managed path and no backup names it: the install writes, verifies
    // and rolls it back itself.
    std::string ModInfo;
    // The options the plan was built for, in their effective form: BuildPlan
    // is the one place they take it, and the question shows them so.
    Options EffectiveOptions;
};

}  // namespace d2r

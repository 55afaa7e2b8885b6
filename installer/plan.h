// The plan of one install, built entirely in memory before anything is written.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "installer/contract.h"
#include "installer/source.h"
#include "installer/state.h"

namespace d2r {

struct WriteOp {
    std::string Rel;
    std::string Data;
};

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
};

}  // namespace d2r

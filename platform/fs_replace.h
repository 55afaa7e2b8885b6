// Whether a file can be replaced or removed now, asked without changing it.
#pragma once

#include <string>

#include "base/result.h"

namespace d2r::fs {

// Whether the file could be replaced or removed right now: opens it for writing
// and deletion while sharing everything, so a handle that another program holds
// without sharing write or delete access refuses it (a sharing violation).
// Changes nothing.
Status canReplace(const std::string& path);

}  // namespace d2r::fs

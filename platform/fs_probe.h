// Whether a folder takes a new file now, asked without leaving anything.
#pragma once

#include <string>

#include "base/result.h"
#include "platform/fs.h"

namespace d2r::fs {

// Whether the folder takes a new file now: makes a uniquely named empty file
// that the system removes as its handle closes, so nothing stays behind.
Status probeWritable(const std::string& dir);

// The same seam for probeWritable alone (asked with Op::Probe and the probe
// file's path). Kept apart: the probe leaves nothing, and must not count among
// the operations that a hook walking every change fails one by one.
void setProbeFaultHook(FaultHook hook);

}  // namespace d2r::fs

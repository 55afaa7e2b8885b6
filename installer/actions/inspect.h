// The inspection of the install source next to the executable: a step that
// every action needing the source takes, and the inspect action itself.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "installer/actions/actions.h"
#include "installer/places/source.h"

namespace d2r {

// The source context with its fingerprint, or why the source is refused.
Result<std::shared_ptr<SourceContext>> inspectSource(const std::string& installerDir);

// The text a successful inspection of src shows: a source with the
// controller family says so in one more line.
std::string inspectSuccessText(const SourceContext& src);

// The inspection as an action; a success carries the source context.
workResult performInspect(const std::string& installerDir);

}  // namespace d2r

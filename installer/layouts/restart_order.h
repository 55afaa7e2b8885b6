// Positions of the three quick-restart buttons for each order.
#pragma once

#include <string>

#include "installer/contract.h"
#include "installer/json/jsonc.h"

namespace d2r {

// Writes x 2850 and the order's y into each button's fields.rect.
Status applyRestartOrder(JSONObject& doc, RestartOrderKind order);
// Checks that the first child of each button already has the order's y.
Status applyRestartOrderCopyCheck(const JSONObject* doc, RestartOrderKind order);
// The source validation's way in to that check, which it hands on unchanged.
Status validateRestartOrder(const JSONObject* doc, RestartOrderKind order);

}  // namespace d2r

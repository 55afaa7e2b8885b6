// The patchers BuildPlan runs, each appending its writes and deletions to the
// plan: the HUD panel, the pause layouts and the mod's own layout files.
#pragma once

#include "installer/plan/dedicated_files.h"
#include "installer/plan/hud_patch.h"
#include "installer/plan/pause_patch.h"

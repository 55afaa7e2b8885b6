// The patchers BuildPlan runs, each appending its writes and deletions to the
// plan: the HUD panel, the pause layouts and the mod's own layout files.
#pragma once

#include "installer/dedicated_files.h"
#include "installer/hud_patch.h"
#include "installer/pause_patch.h"

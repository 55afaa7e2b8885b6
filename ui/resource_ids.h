// Resource IDs shared by the resource script and the code.
#pragma once

// The lowest icon ID: the shell shows it as the executable's icon.
#define IDI_APP_ICON 1

// The window's two ways to start the game with the installed mod: the launch
// arguments on the clipboard, and a desktop shortcut to the game with them.
#pragma once

#include "installer/actions.h"

namespace d2r::ui {

// The mod a successful install, restore or status reported on becomes the one
// the buttons serve.
void showLaunch(const workResult& r);
// 대상 폴더 changed, or the mod was removed: the buttons serve nothing.
void forgetLaunch();
// The buttons' enabled state: off while busy, else as the known mod allows
// (copy with its name, shortcut only with its game folder).
void enableLaunchButtons(bool busy);

// "실행 인수 복사": exactly "-mod <N> -txt" on the clipboard as Unicode text.
void copyLaunchArguments();
// "바로가기 만들기": "Diablo II Resurrected - <N>.lnk" on the desktop, to
// <game>\D2R.exe with the arguments, started in the game folder; a file of
// that name is replaced only when the player says so.
void makeGameShortcut();

}  // namespace d2r::ui

#!/usr/bin/env bash
# Takes two screenshots of the installer with the demo install source in
# Xvfb, after 검사 was pressed and the inspection finished:
#   out/screenshot.png         at 96 DPI (100 %)
#   out/screenshot-144dpi.png  at 144 DPI (150 %)
# Each DPI runs in a Wine prefix of its own (the scaling belongs to the whole
# prefix) whose processes all share one virtual desktop (which draws the title
# bar and lets the driver find the window). BUILD_DIR picks the Windows build
# folder (default build/win, built here when needed), relative to the checkout
# or absolute.
#
#   scripts/screenshot.sh status-removal
# instead installs into the demo mod from the window, then takes at each DPI
#   out/screenshot-status[-144dpi].png   after 설치 상태 on the installed mod
#   out/screenshot-removal[-144dpi].png  after 제거 (its "완료" box answered)
#
#   scripts/screenshot.sh glance
# instead installs into the demo mod, which lies outside any game folder and
# has no modinfo.json, then takes at each DPI, at the window's minimum size
# ("-min") and larger ("-large", 1000 x 750 at 96 DPI)
#   out/screenshot-glance-install-{min,large}[-144dpi].png  after the install
#   out/screenshot-glance-status-{min,large}[-144dpi].png   after 설치 상태
#
#   scripts/screenshot.sh road
# instead starts the window beside a stand-in game folder whose mods folder
# holds the demo mod (found by the window itself, through the test seam for
# the game folder), then takes at each DPI
#   out/screenshot-road-start[-144dpi].png     at start: inspected, 대상 폴더 filled
#   out/screenshot-road-question[-144dpi].png  the install question, its list open
#   out/screenshot-road-result[-144dpi].png    the result after the install
#   out/screenshot-road-backups[-144dpi].png   the backup list open
#
#   scripts/screenshot.sh install
# instead installs into a demo mod that lies in a game folder's mods folder
# (a stand-in D2R.exe beside it), then takes at each DPI
#   out/screenshot-install[-144dpi].png  after the install: the success text
#                                        with the launch lines and the game
#                                        check, both launch buttons enabled
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/lib.sh
build="${BUILD_DIR:-build/win}"
case "$build" in
  /*) ;;
  *) build="$root/$build" ;;
esac
base_prefix="${SHOT_WINEPREFIX:-$HOME/.wine-d2r-screenshot}"
export WINEDEBUG=-all

ensure_windows_build "$build"
cmake --build "$build" --target VelmoraInstaller ui_driver -j"$(nproc)"

shot=out/screenshot
rm -rf "$shot"
mkdir -p "$shot/app" "$shot/mods/VelmoraDemo/VelmoraDemo.mpq/data"
cp -r samples/demo-source/. "$shot/app/"
cp "$build/VelmoraInstaller.exe" "$shot/app/"

export SHOT_APP="$root/$shot/app/VelmoraInstaller.exe"
export SHOT_DRIVER="$build/ui_driver.exe"
target_unix="$root/$shot/mods/VelmoraDemo"
SHOT_TARGET=$(wine_path "$target_unix")
export SHOT_TARGET

mode="${1:-inspect}"
if [ "$mode" = install ] || [ "$mode" = road ]; then
  mkdir -p "$shot/game/mods/VelmoraDemo/VelmoraDemo.mpq/data"
  printf 'MZ' > "$shot/game/D2R.exe"
  target_unix="$root/$shot/game/mods/VelmoraDemo"
  SHOT_TARGET=$(wine_path "$target_unix")
fi

# shoot DPI PREFIX WIDTHxHEIGHT PNG [PNG2 [PNG3 PNG4]]
shoot() {
  local dpi="$1" size="$3"
  export WINEPREFIX="$2"
  export SHOT_PNG="$root/$4"
  export SHOT_PNG2="${5:+$root/$5}"
  export SHOT_PNG3="${6:+$root/$6}"
  export SHOT_PNG4="${7:+$root/$7}"
  # Every shot starts at the first size and place, not where the last closed.
  rm -f "$shot/app/window_place.txt"
  export SHOT_MODE="$mode"
  if [ "$dpi" = 96 ]; then
    scripts/wine-prefix.sh
  else
    LOGPIXELS="$dpi" scripts/wine-prefix.sh
  fi
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d "$size" /f >/dev/null 2>&1
  rm -f "$SHOT_PNG" ${SHOT_PNG2:+"$SHOT_PNG2"} ${SHOT_PNG3:+"$SHOT_PNG3"} ${SHOT_PNG4:+"$SHOT_PNG4"}
  # Any earlier run of this prefix ends first: its desktop belongs to another display.
  wineserver -w >/dev/null 2>&1 || true
  xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
    set -u
    wine "$SHOT_APP" >/dev/null 2>&1 &
    status=0
    if [ "$SHOT_MODE" = road ]; then
      wine "$SHOT_DRIVER" wait || status=$?
    else
      wine "$SHOT_DRIVER" inspect "$SHOT_TARGET" || status=$?
    fi
    if [ "$SHOT_MODE" = status-removal ]; then
      wine "$SHOT_DRIVER" install >/dev/null || status=$?
      wine "$SHOT_DRIVER" status >/dev/null || status=$?
      import -window root "$SHOT_PNG" || status=$?
      wine "$SHOT_DRIVER" uninstall >/dev/null || status=$?
      import -window root "$SHOT_PNG2" || status=$?
    elif [ "$SHOT_MODE" = glance ]; then
      wine "$SHOT_DRIVER" install >/dev/null || status=$?
      import -window root "$SHOT_PNG" || status=$?
      wine "$SHOT_DRIVER" resize 1000 750 >/dev/null || status=$?
      import -window root "$SHOT_PNG2" || status=$?
      wine "$SHOT_DRIVER" status >/dev/null || status=$?
      import -window root "$SHOT_PNG3" || status=$?
      wine "$SHOT_DRIVER" resize 770 570 >/dev/null || status=$?
      import -window root "$SHOT_PNG4" || status=$?
    elif [ "$SHOT_MODE" = road ]; then
      import -window root "$SHOT_PNG" || status=$?
      wine "$SHOT_DRIVER" question >/dev/null || status=$?
      import -window root "$SHOT_PNG2" || status=$?
      wine "$SHOT_DRIVER" answer >/dev/null || status=$?
      import -window root "$SHOT_PNG3" || status=$?
      wine "$SHOT_DRIVER" backups >/dev/null || status=$?
      import -window root "$SHOT_PNG4" || status=$?
    elif [ "$SHOT_MODE" = install ]; then
      wine "$SHOT_DRIVER" install >/dev/null || status=$?
      import -window root "$SHOT_PNG" || status=$?
    else
      import -window root "$SHOT_PNG" || status=$?
    fi
    wine "$SHOT_DRIVER" close || true
    wineserver -w >/dev/null 2>&1 || true
    exit $status
  '
  echo "screenshot at $dpi DPI: $SHOT_PNG"
}

if [ "$mode" = glance ]; then
  shoot 96 "$base_prefix" 1280x1024 out/screenshot-glance-install-min.png out/screenshot-glance-install-large.png \
    out/screenshot-glance-status-large.png out/screenshot-glance-status-min.png
  shoot 144 "$base_prefix-dpi144" 1920x1440 out/screenshot-glance-install-min-144dpi.png \
    out/screenshot-glance-install-large-144dpi.png out/screenshot-glance-status-large-144dpi.png \
    out/screenshot-glance-status-min-144dpi.png
elif [ "$mode" = road ]; then
  # The window finds the game folder through the test seam, as the tests do.
  export D2R_TEST_SEAMS=1 D2R_TEST_GAME_DIR
  D2R_TEST_GAME_DIR=$(wine_path "$root/$shot/game")
  shoot 96 "$base_prefix" 1024x768 out/screenshot-road-start.png out/screenshot-road-question.png \
    out/screenshot-road-result.png out/screenshot-road-backups.png
  rm -rf "$shot/app/backups" "$shot/app/installer_state" "$shot/game/mods/VelmoraDemo"
  mkdir -p "$shot/game/mods/VelmoraDemo/VelmoraDemo.mpq/data"
  shoot 144 "$base_prefix-dpi144" 1600x1152 out/screenshot-road-start-144dpi.png \
    out/screenshot-road-question-144dpi.png out/screenshot-road-result-144dpi.png out/screenshot-road-backups-144dpi.png
elif [ "$mode" = install ]; then
  shoot 96 "$base_prefix" 1024x768 out/screenshot-install.png
  shoot 144 "$base_prefix-dpi144" 1600x1152 out/screenshot-install-144dpi.png
elif [ "$mode" = status-removal ]; then
  shoot 96 "$base_prefix" 1024x768 out/screenshot-status.png out/screenshot-removal.png
  shoot 144 "$base_prefix-dpi144" 1600x1152 out/screenshot-status-144dpi.png out/screenshot-removal-144dpi.png
else
  shoot 96 "$base_prefix" 1024x768 out/screenshot.png
  shoot 144 "$base_prefix-dpi144" 1600x1152 out/screenshot-144dpi.png
fi

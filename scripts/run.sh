#!/usr/bin/env bash
# Builds the installer, lays it out next to the demo install source in
# out/installer/, lays out a stand-in game folder out/demo-game/ (a D2R.exe
# with a version, and in its mods folder the demo mods of samples/demo-mods,
# each with its modinfo.json) as a player's game folder looks, and starts the
# window under Wine; without a display it runs the demo through the command
# line instead (inspect, install, backups, restore). Installs what it needs
# first on a fresh Debian machine. Backups and state in out/ survive between
# runs; RESET=1 starts over from the samples; BUILD_DIR picks the Windows build
# folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/lib.sh

if run_needs_setup; then
  scripts/setup.sh
fi
scripts/wine-prefix.sh

build="${BUILD_DIR:-build/win}"
ensure_windows_build "$build"
cmake --build "$build" --target VelmoraInstaller demo_game -j"$(nproc)"

if [ "${RESET:-0}" = 1 ]; then
  # out/demo-mods is where older runs laid the demo mods, outside any game.
  rm -rf out/installer out/demo-game out/demo-mods
fi
app=out/installer
mkdir -p "$app"
# The executable and its install source are refreshed on every run; the
# installer's own state and backups beside them are kept.
rm -rf "$app/data" "$app/installer_sources" "$app/variants"
cp -r samples/demo-source/. "$app/"
cp "$build/VelmoraInstaller.exe" "$app/"

# The game check looks for the mod where the game does: <game>\mods\<name>\
# <name>.mpq\data, beside the game's D2R.exe, with <name>.mpq\modinfo.json.
game=out/demo-game
if [ ! -d "$game" ]; then
  mkdir -p "$game/mods"
  cp -r samples/demo-mods/. "$game/mods/"
  mkdir -p "$game/mods/VelmoraDemo/VelmoraDemo.mpq/data"
fi
cp "$build/demo_game/D2R.exe" "$game/"

demo=$(wine_path "$root/$game/mods/VelmoraDemo")
echo "installer: $root/$app/VelmoraInstaller.exe"
echo "game:      $root/$game  (a stand-in D2R.exe)"
echo "demo mod:  $root/$game/mods/VelmoraDemo  (Wine path: $demo)"
if [ -n "${DISPLAY:-}" ]; then
  exec scripts/wine-run.sh "$app/VelmoraInstaller.exe"
fi

# No display: the whole demo through the command line, each step shown with
# its output and exit code; the first failing step ends the run with its code.
cli() {
  echo
  echo "> VelmoraInstaller.exe $*"
  local code=0
  scripts/wine-run.sh "$app/VelmoraInstaller.exe" "$@" || code=$?
  echo "(exit code $code)"
  return "$code"
}
cli inspect
cli install "$demo" --yes
listing=$(scripts/wine-run.sh "$app/VelmoraInstaller.exe" backups | tr -d '\r')
cli backups
newest=${listing%%$'\n'*}
cli restore "${newest##*\\}" "$demo" --yes

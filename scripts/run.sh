#!/usr/bin/env bash
# Builds the installer, lays it out next to the demo install source in
# out/installer/ with a demo mod folder in out/demo-mods/, and starts its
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
cmake --build "$build" --target VelmoraInstaller -j2

if [ "${RESET:-0}" = 1 ]; then
  rm -rf out/installer out/demo-mods
fi
app=out/installer
mkdir -p "$app"
# The executable and its install source are refreshed on every run; the
# installer's own state and backups beside them are kept.
rm -rf "$app/data" "$app/installer_sources" "$app/variants"
cp -r samples/demo-source/. "$app/"
cp "$build/VelmoraInstaller.exe" "$app/"

if [ ! -d out/demo-mods ]; then
  mkdir -p out/demo-mods/VelmoraDemo/VelmoraDemo.mpq/data
  cp -r samples/demo-mods/. out/demo-mods/
fi

demo=$(wine_path "$root/out/demo-mods/VelmoraDemo")
echo "installer: $root/$app/VelmoraInstaller.exe"
echo "demo mod:  $root/out/demo-mods/VelmoraDemo  (Wine path: $demo)"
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

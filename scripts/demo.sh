#!/usr/bin/env bash
# Sets up the machine, builds the launcher and runs it on a demo game folder
# under Wine (on a virtual display when there is none), then saves a
# screenshot of its window to build/demo/launcher.png.
#
# Usage: scripts/demo.sh [seconds]      (how long the launcher stays open; default 8)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-8}"

scripts/setup.sh
cmake --preset win64 >/dev/null
cmake --build build/win64 -j2 --target ArvenhalLauncher launcher_res

source scripts/wine_env.sh
start_display
trap 'wineserver -k 2>/dev/null || true; stop_display' EXIT
init_prefix "$ROOT/build/demo/prefix"

game="$ROOT/build/demo/game"
mkdir -p "$game"
cp build/win64/ArvenhalLauncher.exe "$game/"
cp -r build/win64/launcher-res "$game/"
mkdir -p "$game/patchnotes"
cp build/win64/demo-patchnotes/* "$game/patchnotes/"
wine "$game/ArvenhalLauncher.exe" &
for _ in $(seq 100); do
    xdotool search --name '^Arvenhal$' >/dev/null 2>&1 && break
    sleep 0.2
done
sleep "$seconds"
import -window root "$ROOT/build/demo/launcher.png"
echo "demo: screenshot in build/demo/launcher.png"
log="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Arvenhal/launcher.log"
[ -f "$log" ] && { echo "demo: launcher.log:"; tail -n 5 "$log"; }

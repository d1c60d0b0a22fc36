#!/usr/bin/env bash
# Measures the launcher window under Wine: the cost of one frame (median of
# 600 frames drawn into the back buffer without presenting, at scales 1.0 and
# 1.5) and the launcher process's CPU use over 10 s idle on the main screen,
# then over 10 s minimised. Prints figures; it passes or fails nothing.
#
# Usage: scripts/bench_window.sh      (after a win64 build)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine_env.sh
start_display
trap 'wineserver -k 2>/dev/null || true; stop_display' EXIT
init_prefix "$ROOT/build/bench/prefix"

game="$ROOT/build/bench/game"
rm -rf "$game" && mkdir -p "$game/patchnotes"
cp build/win64/ArvenhalLauncher.exe build/win64/fake_game.exe "$game/"
cp -r build/win64/launcher-res "$game/" && cp build/win64/demo-patchnotes/* "$game/patchnotes/"

wine build/win64/snapshot.exe "$(winepath -w "$game")" --bench

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
wine "$game/ArvenhalLauncher.exe" &
pid=$!
for _ in $(seq 100); do xdotool search --name '^Arvenhal$' >/dev/null 2>&1 && break; sleep 0.2; done
sleep 3
hz=$(getconf CLK_TCK)
a=$(cpu_ticks $pid); sleep 10; b=$(cpu_ticks $pid)
echo "idle on the main screen: $(( (b - a) * 100 / hz / 10 ))% of one core over 10 s ($((b - a)) ticks at $hz/s)"
window=$(xdotool search --name '^Arvenhal$' | head -n 1)
xdotool mousemove --window "$window" 899 20 click 1
sleep 2
a=$(cpu_ticks $pid); sleep 10; b=$(cpu_ticks $pid)
echo "minimised: $(( (b - a) * 100 / hz / 10 ))% of one core over 10 s ($((b - a)) ticks at $hz/s)"

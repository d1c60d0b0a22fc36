#!/usr/bin/env bash
# Measures PLAY under Wine: the time from the click to the game window being
# visible (the X server mapping it, tools/bench/x_map_time.c) for the test
# game client (2 s of loading) started directly, with the launcher's own
# part of it (from the click to the game's process creation), and shown
# from a prepared instance; then the first window after the launcher's
# start beside a bare Win32 window's; medians of several runs. Prints
# figures; it passes or fails nothing.
#
# Usage: scripts/bench_launch.sh [runs]     (after the win64 and host builds; default 10 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine_env.sh
start_display
trap stop_display EXIT
mkdir -p build/bench
cc -O2 -o build/bench/x_map_time tools/bench/x_map_time.c -lX11
cd tests/e2e
timeout 1200 python3 bench_launch.py "$@"

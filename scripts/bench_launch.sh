#!/usr/bin/env bash
# Measures PLAY under Wine: the time from the click to the game window being
# visible for the test game client (2 s of loading) started directly, with
# the launcher's own part of it (from the click to the game's process
# creation), and shown from a prepared instance; medians of several runs.
# Prints figures; it passes or fails nothing.
#
# Usage: scripts/bench_launch.sh [runs]     (after the win64 and host builds; default 10 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine_env.sh
start_display
trap stop_display EXIT
cd tests/e2e
timeout 1200 python3 bench_launch.py "$@"

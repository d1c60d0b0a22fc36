#!/usr/bin/env bash
# Measures PLAY under Wine: the time from the click to the game window being
# visible, and the launcher's own part of it (from the click to the game's
# process creation), median of several runs, beside what the game client
# alone takes from its creation to its window. Prints figures; it passes or
# fails nothing.
#
# Usage: scripts/bench_launch.sh [runs]     (after a win64 build; default 7 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine_env.sh
start_display
trap stop_display EXIT
cd tests/e2e
timeout 1200 python3 bench_launch.py "$@"

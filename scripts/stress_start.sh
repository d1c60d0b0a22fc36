#!/usr/bin/env bash
# Starts and closes the real launcher many times in a row under Wine, in a
# Wine prefix of its own, until a start goes wrong; see
# tests/e2e/stress_start.py for the modes.
#
# Usage: scripts/stress_start.sh [MODE] [ROUNDS]    (default: fast 200)
#   SKIP_SETUP=1   do not check the installed packages
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${SKIP_SETUP:-}" ] || scripts/setup.sh
cmake --preset win64 -DARVENHAL_ALLOW_TEST_KEY=ON >/dev/null && cmake --build build/win64 -j2 >/dev/null
cmake --preset host >/dev/null && cmake --build build/host -j2 --target arvenhal-publish >/dev/null
source scripts/wine_env.sh
start_display
trap stop_display EXIT
cd tests/e2e
python3 stress_start.py --mode "${1:-fast}" --rounds "${2:-200}" --prefix "$ROOT/build/e2e/stress-prefix"

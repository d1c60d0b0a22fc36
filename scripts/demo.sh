#!/usr/bin/env bash
# Sets up the machine, builds the launcher and the publishing tool, publishes
# a demo release of the game to a local update server (nginx on 127.0.0.1,
# signed with the test key, which the demo's build is told to trust) and runs the
# launcher under Wine (on a virtual display when there is none) in a game
# folder that holds only the launcher, its resources and the patch notes.
# The launcher downloads and installs the release, then the demo presses PLAY
# and the release's test game client starts; screenshots go to
# build/demo/downloading.png, build/demo/launcher.png and build/demo/game.png.
#
# Usage: scripts/demo.sh [seconds]   (how long the launcher stays open once up to date; default 8)
#   SKIP_SETUP=1   do not check the installed packages
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-8}"

[ -n "${SKIP_SETUP:-}" ] || scripts/setup.sh
cmake --preset host >/dev/null
cmake --build build/host -j2 --target arvenhal-publish
cmake --preset win64 -DARVENHAL_ALLOW_TEST_KEY=ON >/dev/null  # the demo's launcher trusts the test key
cmake --build build/win64 -j2 --target ArvenhalLauncher launcher_res standins

source scripts/wine_env.sh
start_display
trap stop_display EXIT
cd tests/e2e
timeout 900 python3 demo_run.py "$seconds"

#!/bin/bash
# Patch benchmark: the real launcher under Wine patching a 200 MiB file from
# nginx on 127.0.0.1, next to zsync and casync rebuilding the same file from
# the same server in the same run.
#
# Usage: scripts/bench_patch.sh
#   Release 1 is one game-like file of 200 MiB (noise and compressible
#   stretches); release 2 changes about 1 % of it in 40 stretches and
#   inserts 12,345 bytes, which moves the rest. Prints, for the launcher,
#   `zsync -i OLD URL.zsync` and `casync extract --seed=OLD`: bytes served,
#   share of the file and requests (from nginx's access log), beside the
#   floor (the changed bytes alone). Then a fresh install of release 2 by
#   whole blobs (time and bytes), and the same install with every launcher
#   process killed at half the file and started again (bytes served in all,
#   against the file's size).
# Needs build/win64 (the launcher), build/host's arvenhal-publish, and the
# Debian packages zsync and casync (scripts/setup.sh). Prints figures only;
# nothing passes or fails on them. Uses its own Wine prefix
# (build/e2e/bench-prefix) and folders under build/e2e; takes a few minutes.
set -eu
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh"
for tool in zsync zsyncmake casync; do
    command -v "$tool" >/dev/null || { echo "bench_patch: $tool is missing: run scripts/setup.sh" >&2; exit 1; }
done
start_display
trap stop_display EXIT
cd "$ROOT/tests/e2e"
timeout 1200 python3 bench_patch.py

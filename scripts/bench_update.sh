#!/bin/bash
# Update benchmarks: the real launcher under Wine against nginx on 127.0.0.1.
#
# Usage: scripts/bench_update.sh [check] [hash] [blob] [small] [delay]   (default: all)
#   check  the up-to-date check of a 20,000-file folder with its install
#          records: time per file, next to a bare Win32 loop reading the same
#          files' attributes
#   hash   the full check ("Check and repair files") of 1 GB next to
#          BCryptHashData alone over the same bytes in memory
#   blob   one 512 MB blob downloaded by the launcher: MB/s, next to
#          `curl -s URL | sha256sum` on the same blob
#   small  5,000 files of 4 KB in one run: files per second, next to one
#          keep-alive curl fetching the same URLs, to WinHTTP alone making
#          the same GETs without touching a file, and to the floor: a
#          minimal correct installer of the same files under the same Wine
#          (tools/bench/minimal_installer_win32.c: 8 threads on one WinHTTP
#          session; SHA-256, a .part, a flush, a move with write-through)
#   delay  1,000 files of 4 KB behind a proxy that waits 20 ms before every
#          answer (tests/e2e/delay_proxy.py): the engine with one, 4 and its
#          default 8 transfers at a time, next to one
#          sequential keep-alive curl through the same proxy
# check and hash run the update engine alone, without the window
# (tools/bench/update_bench_win32.cpp); blob and small run the launcher and
# then the engine alone, small with and without the flush before each
# rename, blob also WinHTTP alone into a sink that only counts (the
# platform's own ceiling).
# Needs build/win64 (the launcher) and build/host's arvenhal-publish. Prints
# figures only; nothing passes or fails on speed. Uses its own Wine prefix
# (build/e2e/bench-prefix) and folders under build/e2e/bench.
set -eu
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh"
start_display
trap stop_display EXIT
cd "$ROOT/tests/e2e"
timeout 3600 python3 bench_update.py "$@"

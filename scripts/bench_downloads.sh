#!/bin/bash
# Download benchmarks: the player's controls and the line, with the real
# launcher under Wine (window open) and update_bench.exe against nginx on
# 127.0.0.1, every byte counted where it passes (tests/e2e/delay_proxy.py).
#
# Usage: scripts/bench_downloads.sh [limit] [shaped] [adaptive] [mirror] [flaky] [pause]   (default: all)
#   limit     downloads.cfg saying 1, 5 and 20 MB/s: the rate over 20 s in
#             the middle of a download of about 32 s, beside the limit (the
#             deviation in %), and beside curl --limit-rate on the same line
#   shaped    a line of 2 MB/s for all connections together: the launcher's
#             share of it, the most requests it had in flight and their
#             count second by second, beside update_bench fetch adaptive,
#             with a fixed 8 transfers, and one curl fetching in turn
#   adaptive  update_bench fetch with the adaptive count beside a fixed 8:
#             2,000 files of 4 KB and 4 files of 128 MiB, on loopback and
#             behind a 20 ms delay before each answer, and 4 files of 1 GiB
#             on loopback; medians of 3, as a ratio of times, with the
#             requests in flight as the count moves
#   mirror    two nginx serving one site, the second as launcher.cfg's
#             mirror_url; the first killed at a third of the download: the
#             time lost against an undisturbed run, the bytes both sent
#             against what that run needed
#   flaky     one request in five answered by a reset before the status line
#             or a 503: the run completes by itself; its time beside the
#             clean run, the faults and the retries the log names
#   pause     1 GB in one file, paused by a click on the status card's Pause
#             button at 300 MB and resumed 5 s later, with a chunk index
#             (ranges) and without: the bytes sent again, and the time the
#             pause cost beyond its 5 s
# Ends with a summary table. Prints figures only; nothing passes or fails on
# speed (the exit status says only whether every part could be measured).
#
# Environment: ARVENHAL_WIN64 (the win64 build folder, default build/win64:
# ArvenhalLauncher.exe, launcher-res/ and update_bench.exe), ARVENHAL_PUBLISH
# (arvenhal-publish, default build/host's), ARVENHAL_BENCH_SCALE (a factor
# for the releases' sizes, default 1), ARVENHAL_BENCH_ROUNDS (default 3).
# Uses its own Wine prefix (build/e2e/bench-downloads-prefix) and folders
# under build/e2e/bench-downloads, where the published releases stay for the
# next run (about 15 GB). All parts take about 15 minutes, the first time 3 more.
set -eu
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh"
start_display
trap stop_display EXIT
cd "$ROOT/tests/e2e"
timeout 5400 python3 bench_downloads.py "$@"

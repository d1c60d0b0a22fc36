#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test tier:
#   format     every C and C++ file as clang-format makes it (.clang-format)
#   host       GoogleTest on the portable code against the fake platform and
#              on the publishing tool, the include rules of the rooms, and a
#              win64 configuration refusing a test signing key
#   host-asan  the same tests built with AddressSanitizer and UBSan
#   host-tsan  the same tests built with ThreadSanitizer
#   fuzz       each libFuzzer target for a bounded time over its corpus
#   win64      the Windows-side tests (platform, launch SDK, stand-ins), cross-built and run under Wine
#   serve      the publishing tool's site served by a real nginx on 127.0.0.1:
#              blobs, the list's two forms, conditional requests, cache
#              headers; and the delaying proxy of the benchmarks
#   e2e        the real ArvenhalLauncher.exe under Wine and Xvfb
#
# Usage: scripts/test.sh [tier ...]     (default: all tiers)
#   FUZZ_SECONDS=N   time per fuzz target (default 45)
#   SKIP_SETUP=1     do not check the installed packages
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"

tiers=("$@")
((${#tiers[@]})) || tiers=(format host host-asan host-tsan fuzz win64 serve e2e)
fuzz_seconds="${FUZZ_SECONDS:-45}"

[ -n "${SKIP_SETUP:-}" ] || scripts/setup.sh || exit 1

build() {  # preset [targets...]
    local preset="$1"
    shift
    # The win64 tree of the tests trusts the committed test key, which a
    # Release configuration refuses unless told that it is for tests.
    local settings=()
    [ "$preset" = win64 ] && settings=(-DARVENHAL_ALLOW_TEST_KEY=ON)
    cmake --preset "$preset" "${settings[@]}" >/dev/null && cmake --build "build/$preset" -j2 "$@"
}

tier_format() { tools/checks/check_format.sh; }
tier_host() { build host && ctest --test-dir build/host --output-on-failure -j2; }
tier_host_asan() {
    build host-asan && ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build/host-asan --output-on-failure -j2
}
tier_host_tsan() {
    build host-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --test-dir build/host-tsan --output-on-failure -j2
}

# One fuzz target for FUZZ_SECONDS over its committed corpus; crashers
# found before are kept in the corpus and replayed first.
fuzz_one() {  # target
    local target="$1" name corpus work
    name="$(basename "$target" _fuzz)"
    corpus="$(find . -path ./build -prune -o -type d -path "*/fuzz_corpus/$name" -print | head -n 1)"
    work="build/fuzz/corpus-$name"
    mkdir -p "$work"
    if ! "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="build/fuzz/$name-" "$work" ${corpus:+"$corpus"} >"build/fuzz/$name.log" 2>&1; then
        echo "fuzz: $name FAILED (see build/fuzz/$name.log; the crasher belongs in $corpus)"
        tail -n 30 "build/fuzz/$name.log"
        return 1
    fi
    echo "fuzz: $name for ${fuzz_seconds} s: no crash"
}

# Every target for the same time as alone, two at a time: one a core.
tier_fuzz() {
    build fuzz --target fuzzers || return 1
    local status=0 target running=()
    for target in build/fuzz/*_fuzz; do
        [ -x "$target" ] || continue
        if ((${#running[@]} == 2)); then
            wait "${running[0]}" || status=1
            running=("${running[@]:1}")
        fi
        fuzz_one "$target" &
        running+=($!)
    done
    for pid in "${running[@]}"; do wait "$pid" || status=1; done
    return $status
}

tier_win64() {
    build win64 || return 1
    source scripts/wine_env.sh
    init_prefix "$ROOT/build/wine-tests"
    # Programs that show windows (the stand-in game, the warning box, other
    # processes' windows) need a display, and a Wine session started with it.
    wineserver -w
    start_display || return 1
    local status=0
    timeout 300 tests/http_test_server.sh wine build/win64/win_tests.exe || status=1
    timeout 300 wine build/win64/sdk_win_tests.exe || status=1
    timeout 300 wine build/win64/standins_tests.exe || status=1
    # Frames for chosen states as PNG under build/snapshots/, with pixel checks.
    local game="$ROOT/build/snapshots/game"
    rm -rf "$ROOT/build/snapshots" && mkdir -p "$game/patchnotes"
    cp -r build/win64/launcher-res "$game/" && cp build/win64/demo-patchnotes/* "$game/patchnotes/"
    timeout 600 wine build/win64/snapshot.exe "$(winepath -w "$game")" "$(winepath -w "$ROOT/build/snapshots")" ||
        status=1
    timeout 60 wineserver -w  # the session ends before its display does
    stop_display
    return $status
}

tier_serve() {
    if [ ! -f tests/serve/nginx_test.sh ]; then echo "serve: no serving tests in this tree"; return 0; fi
    build host --target arvenhal-publish || return 1
    local status=0
    timeout 300 bash tests/serve/nginx_test.sh build/host/tools/publish/arvenhal-publish || status=1
    timeout 300 python3 tests/serve/list_cache_test.py build/host/tools/publish/arvenhal-publish || status=1
    timeout 120 bash tests/serve/quick_start_test.sh || status=1  # needs build/win64 (the win64 tier)
    return $status
}

# The tests in two shards at once, each with its display and Wine prefix,
# each taking the next test that neither has taken: most of a test's time
# is the launcher and the servers waiting, so two share the machine's two
# cores. Each shard's lines are printed whole once both ended.
tier_e2e() {
    build win64 --target all installer || return 1  # the installer test installs ArvenhalSetup.exe
    build host --target arvenhal-publish || return 1  # the update tests publish real sites
    source scripts/wine_env.sh
    local status=0 shard shards=2 displays=() servers=() runs=()
    rm -rf build/e2e/queue && mkdir -p build/e2e/queue
    for ((shard = 0; shard < shards; shard++)); do
        unset DISPLAY
        start_display || status=1
        displays+=("${DISPLAY:-}")
        servers+=("$XVFB_PID")
    done
    if ((status == 0)); then
        for ((shard = 0; shard < shards; shard++)); do
            (cd tests/e2e && DISPLAY="${displays[$shard]}" ARVENHAL_E2E_SCREENS="screens-$shard" timeout 900 python3 run_e2e.py --shard "$shard/$shards" --queue ../../build/e2e/queue \
                >"../../build/e2e/shard-$shard.log" 2>&1) &
            runs+=($!)
        done
        for ((shard = 0; shard < shards; shard++)); do
            wait "${runs[$shard]}" || status=1
        done
        for ((shard = 0; shard < shards; shard++)); do
            echo "--- e2e shard $shard of $shards"
            cat "build/e2e/shard-$shard.log"
        done
    fi
    for XVFB_PID in "${servers[@]}"; do stop_display; done
    return $status
}

passed=0
failed=0
failed_tiers=()
times=()
for tier in "${tiers[@]}"; do
    echo "=== tier $tier"
    tier_start=$SECONDS
    if "tier_${tier//-/_}"; then
        passed=$((passed + 1))
        verdict=passed
    else
        failed=$((failed + 1))
        failed_tiers+=("$tier")
        verdict=FAILED
    fi
    times+=("$(printf '%-10s %-7s %4d s' "$tier" "$verdict" $((SECONDS - tier_start)))")
    echo "=== tier $tier: $verdict in $((SECONDS - tier_start)) s"
done
echo "=== times"
printf '%s\n' "${times[@]}"
printf "%-18s %4d s\n" "all, with setup" "$SECONDS"
((failed)) && echo "failed tiers: ${failed_tiers[*]}"
echo "tiers: $passed passed, $failed failed"
((failed == 0))

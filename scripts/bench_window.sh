#!/usr/bin/env bash
# Measures the launcher window under Wine and prints each figure beside its
# floor, in one run; it passes or fails nothing.
#
#  1. snapshot.exe --bench: the median frame (600 frames at 60 a second, on
#     the main screen with the patch notes and during a download, at scales
#     1.0 and 1.5), cached and complete, without and with presentation, with
#     the drawing calls the cached frame's time goes to; the 25 embers alone
#     over the background before (GDI+'s path gradient in the frame) and after
#     (sprites); copying and presenting a whole frame alone.
#  2. For scales 1.0 and 1.5 (the prefix's LogPixels 96, then 144): the
#     launcher's CPU, from /proc, idle on the main screen with the patch notes
#     in the foreground (10 s), with another window in the foreground (Wine's
#     notepad, 10 s), and minimised (30 s); the rate its timer ticks at in each
#     (from its trace); beside the floor: an empty window of the same size
#     with a 16 ms timer, and one that copies and presents a whole frame on
#     each tick (snapshot.exe --floor-window, --floor-present), 10 s each.
# Each CPU figure is printed with the load average at its end; run it on a
# quiet machine.
#
# Usage: scripts/bench_window.sh      (after a win64 build)
# Environment: ARVENHAL_WIN64, the win64 build folder (default build/win64).
# Uses its own Wine prefix and game folder under build/bench/ (under
# build/bench/NAME/ for another build folder NAME).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine_env.sh
win64="${ARVENHAL_WIN64:-build/win64}"
start_display
trap 'wineserver -k 2>/dev/null || true; stop_display' EXIT
work="$ROOT/build/bench${ARVENHAL_WIN64:+/$(basename "$win64")}"
init_prefix "$work/prefix"

game="$work/game"
rm -rf "$game" && mkdir -p "$game/patchnotes"
cp "$win64/ArvenhalLauncher.exe" "$win64/fake_game.exe" "$win64/snapshot.exe" "$game/"
cp -r "$win64/launcher-res" "$game/" && cp "$win64"/demo-patchnotes/* "$game/patchnotes/"
gamew="$(winepath -w "$game")"

set_dpi() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    wineserver -w
}
set_dpi 96
wine "$game/snapshot.exe" "$gamew" --bench

hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The % of one core process $1 used over $2 seconds, with 2 decimals.
cpu_over() {
    local a b
    a=$(cpu_ticks "$1")
    sleep "$2"
    b=$(cpu_ticks "$1")
    awk -v t=$((b - a)) -v hz="$hz" -v s="$2" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}
load() { cut -d' ' -f1 /proc/loadavg; }
wait_window() {
    for _ in $(seq 150); do xdotool search --name "$1" >/dev/null 2>&1 && return 0; sleep 0.2; done
    echo "no window named $1" >&2
    return 1
}
trace_file() { find "$WINEPREFIX/drive_c/users" -name launcher.trace 2>/dev/null | head -n 1; }
tick_now() { grep -a 'tick every' "$(trace_file)" | tail -n 1 | sed 's/.*tick every //'; }

declare -A figure
for dpi in 96 144; do
    scale=$(awk -v d=$dpi 'BEGIN { printf "%.1f", d / 96 }')
    set_dpi $dpi

    # The floor: an empty window of the launcher's size with a 16 ms timer,
    # then one presenting a whole frame on each tick.
    for mode in window present; do
        wine "$game/snapshot.exe" "$gamew" --floor-$mode "$scale" &
        floor=$!
        wait_window '^Floor'
        sleep 2
        figure[$scale,floor-$mode]="$(cpu_over $floor 10)% (load $(load))"
        kill $floor 2>/dev/null || true
        wait $floor 2>/dev/null || true
        wineserver -w
    done

    rm -f "$(trace_file)"
    ARVENHAL_TRACE=1 wine "$game/ArvenhalLauncher.exe" &
    pid=$!
    wait_window '^Arvenhal$'
    window=$(xdotool search --name '^Arvenhal$' | head -n 1)
    sleep 3
    figure[$scale,foreground]="$(cpu_over $pid 10)% at $(tick_now) (load $(load))"

    # Another program's window in the foreground: the notepad Wine ships.
    wine notepad &
    other=$!
    wait_window 'Notepad'
    sleep 2
    figure[$scale,background]="$(cpu_over $pid 10)% at $(tick_now) (load $(load))"
    kill $other 2>/dev/null || true
    wait $other 2>/dev/null || true

    # A click on the window's minimise button (it activates the window first).
    xdotool mousemove --window "$window" $(awk -v s="$scale" 'BEGIN { printf "%d %d", 899 * s, 20 * s }') click 1
    sleep 2
    figure[$scale,minimised]="$(cpu_over $pid 30)% at $(tick_now) (load $(load))"
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    wineserver -w
done
set_dpi 96

echo
echo "the launcher's CPU, % of one core, idle with the patch notes shown, beside the floor:"
for scale in 1.0 1.5; do
    echo "scale $scale:"
    echo "  in the foreground:        ${figure[$scale,foreground]}"
    echo "  behind another window:    ${figure[$scale,background]}"
    echo "  minimised:                ${figure[$scale,minimised]}"
    echo "  floor, an empty window with a 16 ms timer:          ${figure[$scale,floor-window]}"
    echo "  floor, the same presenting a whole frame each tick: ${figure[$scale,floor-present]}"
done

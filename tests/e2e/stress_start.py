#!/usr/bin/env python3
"""Starts and closes the real launcher many times in a row, the way the
end-to-end tests do, until a start goes wrong: no window, a window that is
never shown or never drawn, a run that never ends, a process that does not
exit. Every failing round keeps its screenshot, the launcher's trace and
Wine's output under build/e2e/stress/.

Usage: stress_start.py [--rounds N] [--mode plain|held|restart|update|fast] [--prefix P]
  fast     start, wait until the window is shown, end every Wine process
  plain    start, wait until the run has ended, close
  held     a second launcher started with --restarted while the first holds
           the lock; the first is killed and the second must take over
  restart  the first start finds a new launcher in the list, replaces itself
           and restarts; the restarted launcher must show its window
  update   like plain, with the game folder brought up to date from nginx
(DISPLAY must be set; scripts/test.sh starts Xvfb.)"""
import argparse
import shutil
import sys
import time

from harness import (CLOSED_URL, E2E, WIN64, Wine, click, find_windows, game_folder, launcher_window, release,
                     screenshot, wait_for, wait_shown_phase, window_pid)
from servers import UpdateServer

STRESS = E2E / "stress"
CLOSE = (935, 20)


def one_round(wine, mode, srv, exe):
    """One start to close; the seconds from the start to the shown window."""
    wine.clean_user_data()
    folder = game_folder(f"stress-{mode}", exe=exe, update_url=srv.url if srv else CLOSED_URL,
                         parent=STRESS / "games")
    start = time.monotonic()
    p = wine.start(folder / "ArvenhalLauncher.exe")
    if mode == "fast":
        ended = wait_for(lambda: {"window shown and drawn", "exit"} & {event for _, _, event in wine.trace()}
                         or p.poll() is not None, 60, 0.05)
        assert ended and "window shown and drawn" in [event for _, _, event in wine.trace()], "no window"
        return time.monotonic() - start
    if mode == "restart":
        # The list names another launcher: this one replaces itself, starts
        # the new one and closes.
        assert wait_for(lambda: "lanceur remplacé : redémarrage" in wine.log_lines(), 60), "no self-replacement"
        w = wait_for(lambda: [x for x in find_windows(visible=True) if window_pid(x) not in (p.pid, None)], 60)
        assert w, "the restarted launcher showed no window within 60 s"
        w = w[0]
    elif mode == "held":
        launcher_window(p)
        second = wine.start(folder / "ArvenhalLauncher.exe", "--restarted")
        assert wait_for(lambda: wine.log_lines().count("démarrage (après mise à jour du lanceur)") == 1, 60)
        wine.stop(p)
        p = second
        w = launcher_window(p)
    else:
        w = launcher_window(p)
    shown = time.monotonic() - start
    wait_shown_phase(wine, w, (3,) if srv else (4,), 60)
    click(w, *CLOSE)
    assert wait_for(lambda: not find_windows(), 60), "the window did not close"
    assert wait_for(lambda: "exit" in [event for _, _, event in wine.trace()], 60), "the launcher did not end"
    return shown


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=50)
    parser.add_argument("--mode", default="plain", choices=["plain", "held", "restart", "update", "fast"])
    parser.add_argument("--prefix", default=str(E2E / "prefix"))
    args = parser.parse_args()
    shutil.rmtree(STRESS, ignore_errors=True)
    STRESS.mkdir(parents=True)
    # A copy of the launcher taken now: the build tree may change during a long run.
    exe = STRESS / "ArvenhalLauncher.exe"
    shutil.copy(WIN64 / "ArvenhalLauncher.exe", exe)
    wine = Wine(args.prefix)
    srv = None
    if args.mode in ("update", "restart"):
        srv = UpdateServer()
        files = {"Arvenhal.exe": b"MZ" + b"\0" * 1000, "data/world.dat": b"arvenhal " * 1000}
        launcher = None
        if args.mode == "restart":
            launcher = E2E / "stress-new-launcher.exe"
            data = (WIN64 / "ArvenhalLauncher.exe").read_bytes()
            launcher.write_bytes(data + b"stress")  # another digest, the same program
        srv.publish(release("stress", files), "1.0 stress", launcher=launcher)
    times, failed = [], 0
    try:
        for n in range(args.rounds):
            wine.stop_all()
            wine.reset_outputs()
            try:
                times.append(one_round(wine, args.mode, srv, exe))
                print(f"round {n}: window after {times[-1]:.2f} s", flush=True)
            except AssertionError as e:
                failed += 1
                print(f"round {n}: FAILED: {e}", flush=True)
                keep = STRESS / f"round-{n}"
                keep.mkdir()
                shutil.copy(screenshot(f"stress-{n}"), keep / "screen.png")
                (keep / "report.txt").write_text(wine.report())
    finally:
        wine.stop_all()
        if srv:
            srv.stop()
    times.sort()
    if times:
        print(f"{len(times)} good rounds, window after {times[0]:.2f} / {times[len(times) // 2]:.2f} / "
              f"{times[-1]:.2f} s (min / median / max)")
    print(f"stress {args.mode}: {failed} of {args.rounds} rounds failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

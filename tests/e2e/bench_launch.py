#!/usr/bin/env python3
"""The launch benchmark, run by scripts/bench_launch.sh: how long PLAY takes
under Wine, from the click to the game window being visible, and how that
time divides between the launcher (from the click to the game's process
being created) and the game client with the system (from its creation to
its window). The game is the stand-in test client with no loading time, so
its part is what starting any program that shows a window costs here: the
floor that no launcher can go under. Prints the median of several runs; it
passes or fails nothing.

Usage: bench_launch.py [RUNS]   (default 7; DISPLAY must be set)"""
import statistics
import sys
import time

from harness import (BUILD, WIN64, Wine, card_state, find_windows, game_folder, launcher_window, run, wait_for,
                     xdo)

BENCH = BUILD / "bench"
GAME_TITLE = "^Arvenhal \\(test client\\)$"


def record(path, key):
    """The first record line of a stand-in's log that has `key`, as a dictionary."""
    if not path.exists():
        return None
    for line in path.read_text(encoding="utf-8").splitlines():
        head = line.partition("\tcommand=")[0]
        fields = dict(field.split("=", 1) for field in head.split("\t") if "=" in field)
        if key in fields:
            return fields
    return None


def one_run(wine, folder):
    """(click to visible, click to process created, created to window shown) in ms."""
    for name in ("Arvenhal.runs.log", "Arvenhal.events.log"):
        (folder / name).unlink(missing_ok=True)
    launcher = wine.start(folder / "ArvenhalLauncher.exe")
    window = launcher_window()
    # No update server: the run ends "unreachable", where PLAY works.
    assert wait_for(lambda: card_state(window, "bench-launch") == "unreachable", 60), "the launcher did not settle"
    time.sleep(1)
    xdo("mousemove", "--window", window, 700, 432)
    time.sleep(0.3)
    clicked = time.time()
    xdo("click", 1)
    while not find_windows(GAME_TITLE, visible=True):
        if time.time() - clicked > 60:
            raise AssertionError("the game window did not show")
    visible = time.time()
    assert wait_for(lambda: launcher.poll() is not None, 20), "the launcher did not close"
    start = wait_for(lambda: record(folder / "Arvenhal.runs.log", "created_ms"), 10)
    shown = wait_for(lambda: record(folder / "Arvenhal.events.log", "time_ms"), 10)
    created = int(start["created_ms"]) / 1000
    window_at = int(shown["time_ms"]) / 1000
    wine.stop_all()
    return (visible - clicked) * 1000, (created - clicked) * 1000, (window_at - created) * 1000


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    wine = Wine(BENCH / "launch-prefix")
    wine.stop_all()
    wine.clean_user_data()
    folder = game_folder("launch-bench", parent=BENCH)
    run(["cp", str(WIN64 / "standins" / "Arvenhal.exe"), str(folder / "Arvenhal.exe")])
    (folder / "Arvenhal.test.cfg").write_text("load_ms=0\n")
    one_run(wine, folder)  # a first start warms Wine's caches; not counted
    results = [one_run(wine, folder) for _ in range(runs)]
    total, launcher, game = (statistics.median(r[i] for r in results) for i in range(3))
    print(f"PLAY to the game window visible: median {total:.0f} ms over {runs} runs "
          f"(min {min(r[0] for r in results):.0f}, max {max(r[0] for r in results):.0f})")
    print(f"  the launcher's part, click to the game process created: median {launcher:.0f} ms")
    print(f"  the game client alone, process created to its window shown (no loading): median {game:.0f} ms")
    print("  (click and visibility are seen from X through xdotool, a few ms each; the process and window times "
          "are the game's own)")


if __name__ == "__main__":
    main()

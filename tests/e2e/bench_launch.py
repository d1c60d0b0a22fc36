#!/usr/bin/env python3
"""The launch benchmark, run by scripts/bench_launch.sh: how long PLAY takes
under Wine, from the click to the game window being visible, for the same
test game client (2 s of loading) started two ways:

  direct     the game is fullscreen in karnis.cfg, so nothing is prepared:
             PLAY starts it and it loads; the time divides into the
             launcher's part (click to the game's process created) and the
             game's (creation to its window: loading included)
  prepared   the game is windowed: the launcher has started it ahead, hidden,
             and it has loaded; PLAY only signals its show event

The game's own times come from its records; the click is made through
xdotool, and the visibility is the X server's notice of the window being
mapped (tools/bench/x_map_time.c listens for it). Prints medians of several runs;
it passes or fails nothing.

Usage: bench_launch.py [RUNS]   (default 10; DISPLAY must be set)"""
import statistics
import subprocess
import sys
import time

from harness import (BUILD, WIN64, Wine, find_windows, game_folder, launcher_window, release, run, wait_for,
                     wait_up_to_date, xdo)
from servers import UpdateServer

BENCH = BUILD / "bench"
X_MAP_TIME = BENCH / "x_map_time"  # tools/bench/x_map_time.c, built by scripts/bench_launch.sh
GAME_TITLE = "^Arvenhal \\(test client\\)$"
LOAD_MS = 2000


def record(path, key, prelaunch=None):
    """The last record line of a stand-in's log that has `key` (and, when
    given, that prelaunch value), as a dictionary."""
    if not path.exists():
        return None
    found = None
    for line in path.read_text(encoding="utf-8").splitlines():
        head = line.partition("\tcommand=")[0]
        fields = dict(field.split("=", 1) for field in head.split("\t") if "=" in field)
        if key in fields and (prelaunch is None or (fields.get("prelaunch", "0") != "0") == prelaunch):
            found = fields
    return found


def click_play(window):
    """Clicks PLAY; the wall time of the click."""
    xdo("mousemove", "--window", window, 700, 432)
    time.sleep(0.3)
    clicked = time.time()
    xdo("click", 1)
    return clicked


def event_time(folder, name):
    """The game's own wall time (s) of its last event `name`, or None."""
    path = folder / "Arvenhal.events.log"
    if not path.exists():
        return None
    found = None
    for line in path.read_text(encoding="utf-8").splitlines():
        fields = dict(field.split("=", 1) for field in line.split("\t") if "=" in field)
        if fields.get("event") == name:
            found = int(fields["time_ms"]) / 1000
    return found


def one_run(wine, folder, mode):
    """(click to visible, click to process created or None, click to the game
    seeing its show event or None, its ShowWindow to X seeing the window) in ms."""
    for name in ("Arvenhal.runs.log", "Arvenhal.events.log"):
        (folder / name).unlink(missing_ok=True)
    launcher = wine.start(folder / "ArvenhalLauncher.exe")
    window = launcher_window()
    wait_up_to_date(wine, window)
    if mode == "prepared":
        assert wait_for(lambda: record(folder / "Arvenhal.runs.log", "created_ms", prelaunch=True), 30), \
            "nothing was prepared"
        time.sleep(LOAD_MS / 1000 + 1)  # it has loaded, hidden
    else:
        time.sleep(1)
    # The X server's own notice of the game window being mapped, taken by a
    # listener started before the click (polling with xdotool costs tens of
    # ms a look).
    watcher = subprocess.Popen([str(X_MAP_TIME), GAME_TITLE.strip("^$").replace("\\", ""), "60000"],
                               stdout=subprocess.PIPE, text=True)
    assert watcher.stdout.readline().strip() == "ready", "the X listener did not start"
    clicked = click_play(window)
    mapped_at = watcher.stdout.readline().strip()
    watcher.wait(10)
    assert mapped_at, "the game window did not show"
    visible = int(mapped_at) / 1000
    assert find_windows(GAME_TITLE, visible=True), "X says mapped, xdotool sees no visible game window"
    assert wait_for(lambda: launcher.poll() is not None, 20), "the launcher did not close"
    created = shown = None
    if mode == "direct":
        start = wait_for(lambda: record(folder / "Arvenhal.runs.log", "created_ms"), 10)
        created = (int(start["created_ms"]) / 1000 - clicked) * 1000
    else:
        shown = (wait_for(lambda: event_time(folder, "shown"), 10) - clicked) * 1000
    window = (visible - wait_for(lambda: event_time(folder, "window"), 10)) * 1000
    wine.stop_all()
    return (visible - clicked) * 1000, created, shown, window


def click_floor(wine, runs):
    """Click to WM_LBUTTONUP in a bare Win32 window (fake_game.exe --click-probe),
    in ms: what delivering a click costs any program here."""
    times = []
    out = BENCH / "click-probe.txt"
    for _ in range(runs):
        out.unlink(missing_ok=True)
        wine.start(WIN64 / "fake_game.exe", "--click-probe", run(["winepath", "-w", str(out)], env=wine.env).stdout.strip())
        window = wait_for(lambda: find_windows("^Click probe$", visible=True), 30)
        assert window, "no click probe window"
        xdo("mousemove", "--window", window[0], 150, 100)
        time.sleep(0.3)
        clicked = time.time()
        xdo("click", 1)
        assert wait_for(lambda: out.exists() and out.read_text().strip(), 10), "the probe saw no click"
        times.append((int(out.read_text()) / 1000 - clicked) * 1000)
        wine.stop_all()
    return statistics.median(times)


def first_window(wine, exe, args, title, folder=None, runs=5, frames=None):
    """Median ms from a program's start (the wine command) to X mapping its
    first window named `title`: the launcher's start beside any program's.
    With a list `frames`, the launcher's trace adds to it the ms from its
    window shown (in its plain colour) to its first frame drawn."""
    times = []
    for _ in range(runs):
        if frames is not None:
            (wine.local_arvenhal / "launcher.trace").unlink(missing_ok=True)
        watcher = subprocess.Popen([str(X_MAP_TIME), title, "60000"], stdout=subprocess.PIPE, text=True)
        assert watcher.stdout.readline().strip() == "ready", "the X listener did not start"
        started = time.time()
        p = wine.start(exe, *args)
        mapped_at = watcher.stdout.readline().strip()
        watcher.wait(10)
        assert mapped_at, f"no window {title!r} showed"
        times.append(int(mapped_at) - started * 1000)
        if frames is not None:
            steps = {}
            wait_for(lambda: steps.update({event: tick for tick, _, event in wine.trace()})
                     or "window shown and drawn" in steps, 10)
            frames.append(steps["window shown and drawn"] - steps["window shown"])
        wine.stop(p)  # the Wine session stays, as a player's does between starts
        time.sleep(1)
    return statistics.median(times)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    wine = Wine(BENCH / "launch-prefix")
    wine.stop_all()
    wine.clean_user_data()
    files = {"Arvenhal.exe": (WIN64 / "standins" / "Arvenhal.exe").read_bytes(), "data/world.dat": b"x" * 4096}
    with UpdateServer() as srv:
        srv.publish(release("bench-launch", files), "1.0 bench")
        for mode in ("direct", "prepared"):
            folder = game_folder(f"launch-{mode}", update_url=srv.url, parent=BENCH)
            (folder / "karnis.cfg").write_bytes(b"WINDOWED 0\r\n" if mode == "direct" else b"WINDOWED 1\r\n")
            (folder / "Arvenhal.test.cfg").write_text(f"load_ms={LOAD_MS}\n")
            one_run(wine, folder, mode)  # brings the folder up to date and warms Wine's caches; not counted
            results = [one_run(wine, folder, mode) for _ in range(runs)]
            total = statistics.median(r[0] for r in results)
            print(f"{mode:9} PLAY to the game window visible: median {total:.0f} ms over {runs} runs "
                  f"(min {min(r[0] for r in results):.0f}, max {max(r[0] for r in results):.0f})")
            if mode == "direct":
                part = statistics.median(r[1] for r in results)
                print(f"          the launcher's part, click to the game process created: median {part:.0f} ms; "
                      f"the rest is the game client starting and loading ({LOAD_MS} ms of loading)")
            else:
                shown = statistics.median(r[2] for r in results)
                print(f"          click to the game seeing its show event: median {shown:.0f} ms (the launcher's "
                      "part, with the click's own delivery)")
            mapped = statistics.median(r[3] for r in results)
            side = "after" if mapped >= 0 else "before"
            print(f"          X saw the game's window {abs(mapped):.0f} ms {side} the game noted its ShowWindow "
                  "returning (median; Wine and X alone, the map being part of the call)")
    # The first window after start: the launcher (up to date, no update
    # server: the window does not wait for one) beside a bare Win32 window,
    # each started by Wine with its prefix's services already up.
    folder = game_folder("launch-first-window", parent=BENCH)
    wine.stop_all()
    wine.start(WIN64 / "fake_game.exe", "--click-probe", "NUL")  # holds the Wine session, as a player's desktop does
    time.sleep(3)
    probe = first_window(wine, WIN64 / "fake_game.exe", ["--click-probe", "NUL"], "Click probe")
    frames = []
    launcher = first_window(wine, folder / "ArvenhalLauncher.exe", [], "Arvenhal", frames=frames)
    print(f"first window after start: the launcher {launcher:.0f} ms, a bare Win32 window {probe:.0f} ms "
          f"(medians of 5); launcher / bare = {launcher / probe:.2f}")
    print(f"          the launcher's first frame, after its window showed in its plain colour: median "
          f"{statistics.median(frames):.0f} ms later (GDI+, fonts, pictures and notes loaded, then drawn)")
    wine.stop_all()
    floor = click_floor(wine, runs)
    print(f"a bare Win32 window, click to its WM_LBUTTONUP: median {floor:.0f} ms (any program's floor here)")
    print("goal: a prepared PLAY shows the game window within 100 ms of the click, whatever the load time; "
          "the launcher's first window within 1.1 times a bare window's")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""End-to-end tests of the real launcher under Wine and Xvfb.

Usage: run_e2e.py [-k NAME]   (DISPLAY must be set; scripts/test.sh starts Xvfb)

Each test gets a fresh game folder and a clean Local\\Arvenhal in the run's
own Wine prefix, and is bounded in time. Prints one line per test and a
closing "N passed, N failed" line."""
import argparse
import sys
import time
import traceback

from harness import E2E, WIN64, Wine, find_windows, game_folder, run, screenshot, wait_for, window_geometry

TESTS = []


def test(fn):
    TESTS.append(fn)
    return fn


def launcher_window(timeout=30):
    windows = wait_for(find_windows, timeout)
    assert windows, "the launcher window did not appear"
    return windows[0]


@test
def start_shows_the_rounded_window_and_logs(wine):
    folder = game_folder("start")
    p = wine.start(folder / "ArvenhalLauncher.exe")
    w = launcher_window()
    assert window_geometry(w) == (960, 560), window_geometry(w)
    screenshot("start")
    assert wine.log_lines()[0] == "démarrage", wine.log_lines()
    assert p.poll() is None, "the launcher keeps running"


@test
def second_start_brings_the_first_forward_and_exits(wine):
    folder = game_folder("second")
    first = wine.start(folder / "ArvenhalLauncher.exe")
    launcher_window()
    second = wine.start(folder / "ArvenhalLauncher.exe")
    second.wait(timeout=20)
    assert wine.log_lines() == ["démarrage", "démarrage", "lanceur déjà ouvert : mis au premier plan"], wine.log_lines()
    assert first.poll() is None
    assert len(find_windows()) == 1


@test
def restart_waits_for_the_old_launcher_to_end(wine):
    folder = game_folder("restart")
    old = wine.start(folder / "ArvenhalLauncher.exe")
    launcher_window()
    new = wine.start(folder / "ArvenhalLauncher.exe", "--restarted")
    assert wait_for(lambda: len(wine.log_lines()) == 2, 15)
    time.sleep(3)
    assert new.poll() is None, "the restarted launcher waits for the mutex"
    assert wine.log_lines() == ["démarrage", "démarrage (après mise à jour du lanceur)"], wine.log_lines()
    assert len(find_windows()) == 1
    wine.stop(old)  # the mutex is abandoned, which counts as acquired
    assert wait_for(lambda: find_windows() and new.poll() is None, 20), "the new launcher did not take over"
    assert "lanceur déjà ouvert : mis au premier plan" not in wine.log_lines()


@test
def hidden_copies_of_this_game_older_than_20s_are_closed(wine):
    folder = game_folder("hidden")
    other = game_folder("hidden-other")
    fake_game = WIN64 / "fake_game.exe"
    for target in (folder / "Arvenhal.exe", other / "Arvenhal.exe"):
        target.write_bytes(fake_game.read_bytes())
    old_hidden = wine.start(folder / "Arvenhal.exe", "--hidden")
    old_visible = wine.start(folder / "Arvenhal.exe", "--visible")
    old_other = wine.start(other / "Arvenhal.exe", "--hidden")
    assert wait_for(lambda: find_windows("^Fake game$"), 20), "the visible stand-in did not show"
    time.sleep(21)
    young = wine.start(folder / "Arvenhal.exe", "--hidden")
    time.sleep(2)
    wine.start(folder / "ArvenhalLauncher.exe")
    launcher_window()
    closed = [line for line in wine.log_lines() if line.startswith("copie cachée du jeu fermée (pid ")]
    assert len(closed) == 1, wine.log_lines()
    assert wait_for(lambda: old_hidden.poll() is not None, 10), "the old hidden copy still runs"
    for p, what in ((old_visible, "visible"), (old_other, "other folder"), (young, "young")):
        assert p.poll() is None, f"the {what} copy was closed"


@test
def start_at_144_dpi_makes_a_1440_by_840_window(wine):
    wine.reg_set_dword(r"HKCU\Control Panel\Desktop", "LogPixels", 144)
    try:
        folder = game_folder("dpi")
        wine.start(folder / "ArvenhalLauncher.exe")
        w = launcher_window()
        assert window_geometry(w) == (1440, 840), window_geometry(w)
        screenshot("dpi144")
    finally:
        wine.stop_all()
        wine.reg_set_dword(r"HKCU\Control Panel\Desktop", "LogPixels", 96)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-k", default="")
    args = parser.parse_args()
    wine = Wine(E2E / "prefix")
    passed = failed = 0
    for fn in TESTS:
        if args.k not in fn.__name__:
            continue
        wine.stop_all()
        wine.clean_user_data()
        start = time.monotonic()
        try:
            fn(wine)
            passed += 1
            print(f"PASS {fn.__name__} ({time.monotonic() - start:.1f} s)", flush=True)
        except Exception:
            failed += 1
            print(f"FAIL {fn.__name__}", flush=True)
            traceback.print_exc()
            screenshot(f"failed-{fn.__name__}")
        finally:
            wine.stop_all()
    print(f"e2e: {passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())

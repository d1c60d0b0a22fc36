#!/usr/bin/env python3
"""End-to-end tests of the real launcher under Wine and Xvfb.

Usage: run_e2e.py [-k NAME] [--shard I/N [--queue DIR]]   (DISPLAY must be set; scripts/test.sh starts Xvfb)

Each test gets a fresh game folder and a clean Local\\Arvenhal in the run's
own Wine prefix, and is bounded in time. With --shard I/N the run works in
a prefix of its own (prefix-I beside the first shard's), so that N runs on
N displays share nothing but the machine (every test's folders, sites and
pictures are named after it), and takes every Nth test from the Ith on; or,
with --queue, whichever test no shard has claimed yet in DIR (an empty
folder for the N runs), so that the shards end together. Prints one line per test and a
closing "N passed, N failed" line."""
import argparse
import base64
import hashlib
import os
import sys
import time
import traceback

from harness import (E2E, ROOT, SCREENS, WIN64, Capture, Wine, click, find_windows, game_folder, launcher_window,
                     run, screenshot, visible_windows, wait_for, wait_shown_phase, window_geometry, window_position, xdo)
from harness import language_list_open as list_is_open
from servers import SilentServer

TESTS = []


def test(fn):
    TESTS.append(fn)
    return fn


@test
def start_shows_the_rounded_window_and_logs(wine):
    folder = game_folder("start")
    p = wine.start(folder / "ArvenhalLauncher.exe")
    w = launcher_window(p)
    assert window_geometry(w) == (960, 560), window_geometry(w)
    screenshot("start")
    assert wine.log_lines()[0] == "démarrage", wine.log_lines()
    # Then the key it trusts, named as arvenhal-publish names it: the first
    # 16 hex digits of the SHA-256 of the public point's hex digits (the
    # test key's, in the trees the tests build).
    pem = (ROOT / "tests" / "keys" / "test-signing-public.pem").read_text()
    point = base64.b64decode("".join(line for line in pem.splitlines() if not line.startswith("-----")))[-64:]
    fingerprint = hashlib.sha256(point.hex().encode()).hexdigest()[:16]
    assert wine.log_lines()[1] == f"clé de signature : {fingerprint}", wine.log_lines()
    assert wait_for(lambda: "liste des fichiers injoignable : serveur de mise à jour injoignable" in wine.log_lines(), 60), \
        wine.log_lines()
    assert p.poll() is None, "the launcher keeps running"


@test
def second_start_brings_the_first_forward_and_exits(wine):
    folder = game_folder("second")
    first = wine.start(folder / "ArvenhalLauncher.exe")
    launcher_window(first)
    second = wine.start(folder / "ArvenhalLauncher.exe")
    second.wait(timeout=60)
    assert wine.startup_lines() == ["démarrage", "démarrage", "lanceur déjà ouvert : mis au premier plan"], \
        wine.log_lines()
    assert first.poll() is None
    assert len(find_windows()) == 1


@test
def restart_waits_for_the_old_launcher_to_end(wine):
    folder = game_folder("restart")
    old = wine.start(folder / "ArvenhalLauncher.exe")
    launcher_window(old)
    new = wine.start(folder / "ArvenhalLauncher.exe", "--restarted")
    assert wait_for(lambda: len(wine.startup_lines()) == 2, 30)
    time.sleep(3)  # well inside the 15 s it may wait
    assert new.poll() is None, "the restarted launcher waits for the mutex"
    assert wine.startup_lines() == ["démarrage", "démarrage (après mise à jour du lanceur)"], wine.log_lines()
    assert len(find_windows()) == 1
    wine.stop(old)  # the mutex is abandoned, which counts as acquired
    launcher_window(new)
    assert new.poll() is None, "the new launcher did not take over"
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
    assert wait_for(lambda: find_windows("^Fake game$"), 60), "the visible stand-in did not show"
    time.sleep(21)  # the old copies have run for more than 20 s
    young = wine.start(folder / "Arvenhal.exe", "--hidden")
    time.sleep(2)
    launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))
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
        w = launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))
        assert window_geometry(w) == (1440, 840), window_geometry(w)
        screenshot("dpi144")
    finally:
        wine.stop_all()
        wine.reg_set_dword(r"HKCU\Control Panel\Desktop", "LogPixels", 96)


def started_window(wine, name, notes=True):
    """A launcher on a fresh folder whose window has drawn its first frames."""
    folder = game_folder(name, notes=notes)
    p = wine.start(folder / "ArvenhalLauncher.exe")
    w = launcher_window(p)
    wait_first_frame(wine)
    return folder, p, w


def wait_first_frame(wine):
    assert wait_for(lambda: wine.shown_phase() is not None, 60), "the window drew no frame"


def reddish(rgb):
    return rgb[0] > 180 and rgb[1] < 110 and rgb[2] < 110


@test
def hovering_a_control_changes_its_look(wine):
    _, _, w = started_window(wine, "hover")
    xdo("mousemove", "--window", w, 400, 300)
    assert wait_for(lambda: not reddish(Capture(w, "hover-before").pixel(925, 12)), 10), "the close button is red"
    xdo("mousemove", "--window", w, 935, 20)  # the close button
    assert wait_for(lambda: reddish(Capture(w, "hover-close").pixel(925, 12)), 10), \
        "the hovered close button turns red"


@test
def the_window_drags_from_an_empty_spot(wine):
    _, _, w = started_window(wine, "drag", notes=False)
    x0, y0 = window_position(w)
    # Screen coordinates: the window follows the mouse while it is dragged.
    xdo("mousemove", x0 + 480, y0 + 330)  # empty: between the logo and the status card
    xdo("mousedown", 1)
    for step in range(1, 7):
        xdo("mousemove", x0 + 480 + 20 * step, y0 + 330 + 10 * step)
        time.sleep(0.05)
    xdo("mouseup", 1)
    assert wait_for(lambda: window_position(w) != (x0, y0), 10), "the window did not move"
    x1, y1 = window_position(w)
    assert abs(x1 - x0 - 120) <= 30 and abs(y1 - y0 - 60) <= 30, (x0, y0, x1, y1)


def new_visible_windows(before):
    return list(visible_windows() - before)


def darkest_in_rows(capture, top, bottom, width):
    return min(sum(capture.pixel(x, y)) for y in range(top, bottom, 2) for x in range(20, width - 20, 3))


@test
def the_gear_menu_greys_check_and_repair_while_a_run_goes(wine):
    server = SilentServer()
    try:
        folder = game_folder("gear-running", update_url=f"http://127.0.0.1:{server.port}/")
        w = launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))
        wait_first_frame(wine)
        before = visible_windows()
        click(w, 863, 20)
        menus = wait_for(lambda: new_visible_windows(before), 15)
        assert menus, "no menu opened"
        menu = menus[0]
        mx, my = window_position(menu)
        wx, wy = window_position(w)
        assert (mx - wx, my - wy) == (846, 34), "the menu opens at the gear's left and bottom edges"
        width, height = window_geometry(menu)
        item = height // 3
        assert 15 <= item <= 24 and height % 3 <= 6, f"three items expected, menu is {width}x{height}"
        shot = Capture(menu, "gear-menu-running")
        enabled = darkest_in_rows(shot, 2, item - 2, width)
        greyed = darkest_in_rows(shot, item + 2, 2 * item - 2, width)
        assert enabled < 150, "the first item's text is drawn in black"
        assert greyed > 250, "the check-and-repair item is greyed while the run goes"
        assert darkest_in_rows(shot, 2 * item + 2, 3 * item - 2, width) < 150
        xdo("key", "Escape")
        assert wait_for(lambda: not new_visible_windows(before), 15), "Escape did not dismiss the menu"
    finally:
        server.hang_up()


@test
def picking_german_changes_texts_saves_and_logs(wine):
    _, _, w = started_window(wine, "german")
    wait_shown_phase(wine, w, (4,), 60)  # the closed update server: the card's texts settle
    before = Capture(w, "language-before")
    assert not list_is_open(before)
    open_language_list(wine, w, "language-list")
    click(w, 700, 47 + 34 * 2 + 17)  # Deutsch
    assert wait_for(lambda: wine.shown("language") == "de" and not wine.shown("list"), 30), \
        "picking German did not close the list in German"
    assert "langue : de" in wine.log_lines(), wine.log_lines()
    assert (wine.local_arvenhal / "lang.cfg").read_bytes() == b"de\r\n"
    after = wait_for(lambda: (lambda c: None if list_is_open(c) else c)(Capture(w, "language-german")), 15)
    assert after, f"the window drew the list closed but {SCREENS / 'language-german.png'} shows it open"
    assert after.region_differs(before, 124, 396, 418, 20), "the status title did not change"


def open_language_list(wine, w, name):
    click(w, 805, 20)  # the toggle
    assert wait_for(lambda: wine.shown("list"), 30), "the list did not open"
    assert wait_for(lambda: list_is_open(Capture(w, name)), 15), \
        f"the window drew the open list but {SCREENS / name}.png does not show it"


@test
def escape_closes_the_language_list(wine):
    _, _, w = started_window(wine, "escape")
    open_language_list(wine, w, "escape-open")
    xdo("key", "--window", w, "Escape")
    assert wait_for(lambda: not wine.shown("list"), 30), "the list is still open"
    assert wait_for(lambda: not list_is_open(Capture(w, "escape-closed")), 15), \
        f"the window drew the list closed but {SCREENS / 'escape-closed.png'} shows it open"
    assert "langue : en" not in wine.log_lines()


@test
def minimise_and_close_work(wine):
    folder, p, w = started_window(wine, "minimise")
    tool = folder / "fake_game.exe"
    tool.write_bytes((WIN64 / "fake_game.exe").read_bytes())
    assert wine.start(tool, "--is-iconic").wait(timeout=30) == 1
    click(w, 899, 20)
    assert wait_for(lambda: wine.start(tool, "--is-iconic").wait(timeout=30) == 0, 30), "the window is not minimised"
    # A second start gives way and brings the minimised window back; its
    # close button then ends the launcher.
    assert wine.start(folder / "ArvenhalLauncher.exe").wait(timeout=60) == 0
    assert wait_for(lambda: wine.start(tool, "--is-iconic").wait(timeout=30) == 1, 30), "the window was not restored"
    click(w, 935, 20)
    p.wait(timeout=60)


@test
def a_dpi_change_resizes_and_redraws_at_the_new_scale(wine):
    folder, _, w = started_window(wine, "dpi-change")
    (folder / "fake_game.exe").write_bytes((WIN64 / "fake_game.exe").read_bytes())
    tool = wine.start(folder / "fake_game.exe", "--send-dpi", "144")
    tool.wait(timeout=60)
    assert wait_for(lambda: window_geometry(w) == (1440, 840), 30), window_geometry(w)

    def cross_drawn():
        # The close button's cross at its new place is drawn in the light icon colour.
        shot = Capture(w, "dpi-change")
        return any(sum(shot.pixel(x, 30)) > 450 for x in range(1395, 1415))
    assert wait_for(cross_drawn, 15), "nothing drawn at the new scale"


import downloads_e2e  # noqa: E402  (the update, launch and installer tests join the same run)
import installer_e2e  # noqa: E402
import launch_e2e  # noqa: E402
import patch_e2e  # noqa: E402
import settings_e2e  # noqa: E402
import update_e2e  # noqa: E402

TESTS.extend(update_e2e.TESTS)
TESTS.extend(downloads_e2e.TESTS)
TESTS.extend(patch_e2e.TESTS)
TESTS.extend(launch_e2e.TESTS)
TESTS.extend(settings_e2e.TESTS)
TESTS.extend(installer_e2e.TESTS)


def report_failure(wine, fn):
    print(f"FAIL {fn.__name__}", flush=True)
    traceback.print_exc()
    print(f"  screen: {screenshot(f'failed-{fn.__name__}')}")
    print(wine.report(), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-k", default="")
    parser.add_argument("--shard", default="0/1", help="I/N: every Nth test from the Ith on")
    parser.add_argument("--queue", help="a folder the shards claim tests in, each test once")
    args = parser.parse_args()
    shard, shards = (int(part) for part in args.shard.split("/"))
    wine = Wine(E2E / ("prefix" if shard == 0 else f"prefix-{shard}"))

    def mine(index, fn):
        if args.queue is None:
            return index % shards == shard
        try:  # the first shard to create the test's file runs it
            os.close(os.open(os.path.join(args.queue, fn.__name__), os.O_CREAT | os.O_EXCL | os.O_WRONLY))
            return True
        except FileExistsError:
            return False

    passed = failed = 0
    desktop_failures = []
    for index, fn in enumerate(TESTS):
        if args.k not in fn.__name__ or not mine(index, fn):
            continue
        for attempt in (1, 2):
            wine.stop_all()
            wine.clean_user_data()
            wine.reset_outputs()
            start = time.monotonic()
            try:
                fn(wine)
                passed += 1
                print(f"PASS {fn.__name__} ({time.monotonic() - start:.1f} s)", flush=True)
                break
            except Exception:
                # Wine's own desktop process (explorer) could not reach the
                # display: no program of that Wine session gets a window, and
                # Wine says so. Not the launcher's doing; the test runs once
                # more in a new session, and the run says so.
                if attempt == 1 and wine.desktop_failed():
                    desktop_failures.append(fn.__name__)
                    display = "answers" if run(["xdpyinfo"], timeout=10).returncode == 0 else "does not answer"
                    print(f"  (Wine's desktop did not start for {fn.__name__}, the display {display} now: "
                          "run again in a new session)", flush=True)
                    continue
                report_failure(wine, fn)
                failed += 1
                break
            finally:
                wine.stop_all()
    wine.note_refused_windows()
    if desktop_failures:
        print(f"  (tests run again after Wine's desktop did not start: {desktop_failures})")
    if wine.refused_windows:

        print(f"  (windows refused at first and asked for again: {len(wine.refused_windows)}: "
              f"{sorted(set(wine.refused_windows))})")
    print(f"e2e: {passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())

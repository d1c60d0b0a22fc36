#!/usr/bin/env python3
"""End-to-end tests of the game settings panel: the real launcher under Wine
and Xvfb opens it from the gear menu, the player's clicks change it, Apply
writes karnis.cfg, discord.cfg and voice.cfg in the user data folder, Escape
drops the edits, and an Apply that cannot write shows the warning and keeps
the panel open.

Usage: settings_e2e.py [-k NAME]   (DISPLAY must be set)
       or through run_e2e.py, which registers these tests too.

The places clicked are those of the panel at scale 1 in English; the first
pill of a row is always at x = 372, whatever the font. Xvfb's screen is
1920 x 1080, the one size Wine offers there."""
import shutil
import sys
import time

from harness import (SCREENS, Capture, click, find_windows, game_folder, launcher_window, run, visible_windows,
                     wait_for, window_geometry, window_position, xdo)

TESTS = []


def test(fn):
    TESTS.append(fn)
    return fn


GEAR = (863, 20)
TABS = {"display": (230, 91), "graphics": (312, 91), "sound": (386, 91)}
TAB_NUMBERS = {"display": 0, "graphics": 1, "sound": 2}
APPLY = (745, 510)
SAVED_LINE = "paramètres du jeu enregistrés"

# The game folder's karnis.cfg as a game ships it: lines the launcher does not
# own (a comment-like line, an unknown key, a key=value line), blank lines, a
# managed key in lower case and a size the display does not offer.
SHIPPED = (b"# Arvenhal client settings\r\n"
           b"LANGUAGE_PACK  full\r\n"
           b"\r\n"
           b"width 1000\n"
           b"HEIGHT 700\r\n"
           b"SIZE_CHOSEN 1\r\n"
           b"GAMMA=1.2\n"
           b"WINDOWED 0\r\n"
           b"   \t\r\n"
           b"VOICE_VOLUME 4\r\n"
           b"\tCHAT_FILTER 1\r\n"
           b"MUSIC_VOLUME 0.5")


def settings_folder(wine, name):
    folder = game_folder(name)
    (folder / "karnis.cfg").write_bytes(SHIPPED)
    return folder


def brightest(capture, x, y, w, h):
    """The brightest grey level (0-255) in a region of a capture."""
    r = run(["convert", str(capture.path), "-crop", f"{w}x{h}+{x}+{y}", "-colorspace", "Gray", "-format",
             "%[fx:maxima*255]", "info:"])
    return float(r.stdout or 0)


def panel_dims(w, name):
    """The panel dims the whole window: the light cross of the window's close
    button (918, 6, 34, 28) turns dark."""
    return brightest(Capture(w, name), 926, 12, 18, 16) < 120


def wait_panel(wine, w, name, tab):
    """Waits until the window shows the panel on `tab` (None: closed), and
    checks that the picture agrees."""
    assert wait_for(lambda: wine.shown("tab") == tab, 30), \
        f"the window shows settings tab {wine.shown('tab')}, not {tab}"
    assert wait_for(lambda: panel_dims(w, name) == (tab is not None), 15), \
        f"the window drew settings tab {tab} but {SCREENS / name}.png disagrees"


def open_settings(wine, w, name):
    """The gear, then the first item of its menu, "Game settings"."""
    before = visible_windows()
    click(w, *GEAR)
    assert wait_for(lambda: visible_windows() - before, 15), "the gear menu did not open"
    wx, wy = window_position(w)
    xdo("mousemove", wx + 846 + 30, wy + 34 + 10)
    time.sleep(0.2)
    xdo("click", 1)
    wait_panel(wine, w, name, 0)


def select_tab(wine, w, name):
    """Clicks a tab and waits until the window shows it: a row is clicked
    where the last frame drew it."""
    click(w, *TABS[name])
    assert wait_for(lambda: wine.shown("tab") == TAB_NUMBERS[name], 30), f"the {name} tab did not open"


def started_launcher(wine, folder):
    p = wine.start(folder / "ArvenhalLauncher.exe")
    w = launcher_window(p)
    assert wait_for(lambda: wine.shown_phase() is not None, 60), "the window drew no frame"
    return p, w


def user_file(wine, name):
    path = wine.local_arvenhal / name
    return path.read_bytes() if path.exists() else None


@test
def settings_apply_writes_the_players_karnis_cfg(wine):
    folder = settings_folder(wine, "settings-apply")
    p, w = started_launcher(wine, folder)
    assert not panel_dims(w, "settings-closed")
    open_settings(wine, w, "settings-open")
    click(w, 380, 150)        # mode: Windowed
    click(w, 607, 176)        # resolution: next, from 1000 x 700 to 1920 x 1080
    click(w, 380, 226)        # max FPS: 60
    select_tab(wine, w, "graphics")
    click(w, 380, 150)        # preset: Low
    select_tab(wine, w, "sound")
    click(w, 385, 150)        # music: 50 % to 40 %
    click(w, 385, 150)        # 30 %
    click(w, 380, 276)        # voice: push to talk
    click(w, 607, 302)        # voice volume: 50 % to 60 %
    Capture(w, "settings-before-apply")
    click(w, *APPLY)
    wait_panel(wine, w, "settings-applied", None)
    expected = (b"# Arvenhal client settings\r\n"
                b"LANGUAGE_PACK  full\r\n"
                b"GAMMA=1.2\r\n"
                b"\tCHAT_FILTER 1\r\n"
                b"WIDTH                   1920\r\n"
                b"HEIGHT                  1080\r\n"
                b"SIZE_CHOSEN             1\r\n"
                b"WINDOWED                1\r\n"
                b"BORDERLESS              0\r\n"
                b"VSYNC                   1\r\n"
                b"VSYNC_CHOSEN            1\r\n"
                b"FPS_LIMIT               60\r\n"
                b"FPS_CHOSEN              1\r\n"
                b"FOV                     0\r\n"
                b"SHADOW_LEVEL            0\r\n"
                b"MSAA                    0\r\n"
                b"MSAA_CHOSEN             1\r\n"
                b"VISIBILITY              1\r\n"
                b"FOG                     1\r\n"
                b"POSTFX                  0\r\n"
                b"WATER_ANIM              0\r\n"
                b"TREE_WIND               0\r\n"
                b"PORTAL                  0\r\n"
                b"OUTLINE                 1\r\n"
                b"MUSIC_VOLUME            0.300\r\n"
                b"VOICE_VOLUME            4\r\n"
                b"ADV_FX                  0\r\n"
                b"COLOR_GRADE             1\r\n")
    assert user_file(wine, "karnis.cfg") == expected, user_file(wine, "karnis.cfg")
    assert (folder / "karnis.cfg").read_bytes() == SHIPPED, "the game folder's copy is left alone"
    assert user_file(wine, "karnis.cfg.tmp") is None
    assert user_file(wine, "discord.cfg") == b"1"
    assert user_file(wine, "voice.cfg") == b"mode ptt\nvolume 60\n"
    assert wine.log_lines().count(SAVED_LINE) == 1, wine.log_lines()
    assert p.poll() is None

    # Opening again reads the player's copy: Apply at once writes it unchanged.
    (wine.local_arvenhal / "voice.cfg").write_bytes(b"mode ptt\nvolume 60\nplayer 77 30\r\n")
    open_settings(wine, w, "settings-reopened")
    click(w, *APPLY)
    wait_panel(wine, w, "settings-reapplied", None)
    assert user_file(wine, "karnis.cfg") == expected
    assert user_file(wine, "voice.cfg") == b"mode ptt\nvolume 60\nplayer 77 30\n"


@test
def settings_escape_drops_the_edits(wine):
    folder = settings_folder(wine, "settings-escape")
    _, w = started_launcher(wine, folder)
    open_settings(wine, w, "settings-escape-open")
    click(w, 380, 150)        # Windowed
    select_tab(wine, w, "sound")
    click(w, 380, 276)        # push to talk
    xdo("key", "--window", w, "Escape")
    wait_panel(wine, w, "settings-escaped", None)
    assert user_file(wine, "karnis.cfg") is None and user_file(wine, "voice.cfg") is None
    assert SAVED_LINE not in wine.log_lines()

    # What opens again is the files' content, not the dropped edits.
    open_settings(wine, w, "settings-escape-reopened")
    click(w, *APPLY)
    wait_panel(wine, w, "settings-escape-applied", None)
    written = user_file(wine, "karnis.cfg")
    assert b"WINDOWED                0\r\n" in written, written
    assert user_file(wine, "voice.cfg") == b"mode open\nvolume 50\n"


@test
def settings_apply_that_cannot_write_warns_and_keeps_the_panel(wine):
    folder = settings_folder(wine, "settings-blocked")
    blocker = wine.local_arvenhal / "karnis.cfg.tmp"
    blocker.mkdir(parents=True)
    p, w = started_launcher(wine, folder)
    open_settings(wine, w, "settings-blocked-open")
    click(w, 380, 150)        # Windowed
    click(w, *APPLY)
    boxes = wait_for(lambda: [x for x in find_windows(visible=True) if x != w], 60)
    assert boxes, "no warning box"
    width, height = window_geometry(boxes[0])
    assert width < 900 and height < 400, "a message box, not another launcher window"
    Capture(boxes[0], "settings-cannot-write")
    run(["xdotool", "key", "--window", str(boxes[0]), "Return"])
    assert wait_for(lambda: boxes[0] not in find_windows(), 30), "the box did not close"
    time.sleep(0.5)  # a panel that closed would show it by now
    wait_panel(wine, w, "settings-still-open", 0)
    assert user_file(wine, "karnis.cfg") is None
    assert user_file(wine, "discord.cfg") is None and user_file(wine, "voice.cfg") is None
    assert SAVED_LINE not in wine.log_lines()
    assert p.poll() is None

    # Once the obstacle is gone, the same edits apply.
    shutil.rmtree(blocker)
    click(w, *APPLY)
    wait_panel(wine, w, "settings-unblocked", None)
    assert b"WINDOWED                1\r\n" in user_file(wine, "karnis.cfg")
    assert wine.log_lines().count(SAVED_LINE) == 1, wine.log_lines()


if __name__ == "__main__":
    import run_e2e

    run_e2e.TESTS[:] = TESTS
    sys.exit(run_e2e.main())

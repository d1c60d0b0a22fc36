#!/usr/bin/env python3
"""End-to-end tests of PLAY: the real launcher under Wine and Xvfb starts the
stand-in game client (tests/standins), directly or through the stand-in
anti-cheat bootstrapper, on a game folder that it first brought up to date
from a real nginx on 127.0.0.1.

Usage: launch_e2e.py [-k NAME]   (DISPLAY must be set)
       or through run_e2e.py, which registers these tests too.

The stand-ins read their behaviour from a NAME.test.cfg beside them (written
after the update, so the launcher leaves it alone) and record every start in
NAME.runs.log: this is how a test sees the exact command line and working
folder the launcher used. Time limits (90 s, 15 s, 3,001 ms, 120 s) are proven
in fake time by the host tests; here only what a player sees is checked."""
import sys
import time

from harness import (WIN64, click, find_windows, game_folder, release, run, screenshot,
                     start_and_wait_up_to_date, visible_windows, wait_for, window_geometry)
from servers import UpdateServer

TESTS = []


def test(fn):
    TESTS.append(fn)
    return fn


STANDINS = WIN64 / "standins"
GAME_TITLE = "^Arvenhal \\(test client\\)$"
PRODUCT_ID = "e2e0123456789abcdef"
PLAY = (700, 432)  # PLAY at scale 1: (644, 403, 142, 58)
CLOSE = (935, 20)   # the close control: (918, 6, 34, 28)

LAUNCH_LINES = ("JOUER", "jeu ", "lanceur ferm", "lanceur Easy", "Easy Anti-Cheat", "langue chang", "fenêtre",
                "plusieurs")
COUNT = (800, 432)  # the window-count part of PLAY: (786, 403, 54, 58)


def game_files(anti_cheat):
    """The release: the stand-in game client, and with the anti-cheat its
    bootstrapper, settings and service setup."""
    files = {"Arvenhal.exe": (STANDINS / "Arvenhal.exe").read_bytes(), "data/world.dat": b"arvenhal " * 1000}
    if anti_cheat:
        files["start_protected_game.exe"] = (STANDINS / "start_protected_game.exe").read_bytes()
        files["EasyAntiCheat/Settings.json"] = (
            '{\r\n  "productid": "%s",\r\n  "sandboxid": "e2e"\r\n}\r\n' % PRODUCT_ID).encode()
        files["EasyAntiCheat/EasyAntiCheat_EOS_Setup.exe"] = (
            STANDINS / "EasyAntiCheat" / "EasyAntiCheat_EOS_Setup.exe").read_bytes()
    return files


def up_to_date_launcher(wine, srv, name):
    """A fresh game folder served by srv, its launcher started and up to date."""
    folder = game_folder(name, update_url=srv.url)
    p, w = start_and_wait_up_to_date(wine, folder)
    return folder, p, w


def configure(folder, program, **options):
    """NAME.test.cfg beside the stand-in `program` (a path relative to the folder)."""
    (folder / (program + ".test.cfg")).write_text("".join(f"{k}={v}\n" for k, v in options.items()))


def records(folder, program):
    """The start lines of NAME.runs.log as dictionaries; "command" is the whole command line."""
    path = folder / (program + ".runs.log")
    if not path.exists():
        return []
    rows = []
    for line in path.read_text(encoding="utf-8").splitlines():
        head, _, command = line.partition("\tcommand=")
        row = dict(field.split("=", 1) for field in head.split("\t") if "=" in field)
        row["command"] = command
        rows.append(row)
    return rows


def events(folder, program):
    path = folder / (program + ".events.log")
    return path.read_text(encoding="utf-8").splitlines() if path.exists() else []


def windows_path(wine, path):
    return run(["winepath", "-w", str(path)], env=wine.env).stdout.strip()


def launch_lines(wine):
    return [line for line in wine.log_lines() if line.startswith(LAUNCH_LINES)]


def game_windows():
    return find_windows(GAME_TITLE, visible=True)


def remove_service(wine):
    run(["wine", "sc", "delete", "EasyAntiCheat_EOS"], env=wine.env, timeout=60)


def add_service(wine):
    """The anti-cheat's service as its setup would leave it, so that games
    are prepared through the bootstrapper from the start."""
    remove_service(wine)
    run(["wine", "sc", "create", "EasyAntiCheat_EOS", "binPath=", "C:\\windows\\system32\\svchost.exe"],
        env=wine.env, timeout=60)


def pick_window_count(wine, w, count):
    before = visible_windows()
    click(w, *COUNT)
    assert wait_for(lambda: visible_windows() - before, 15), "the window-count menu did not open"
    for key in ["Down"] * count + ["Return"]:
        run(["xdotool", "key", key])
        time.sleep(0.1)
    assert wait_for(lambda: f"fenêtres : {count}" in wine.log_lines(), 30), wine.log_lines()


def game_processes(folder):
    """Wine processes running this folder's Arvenhal.exe, as Linux sees them."""
    listing = run(["ps", "-eo", "args"]).stdout.splitlines()
    return [line for line in listing if folder.name in line and "Arvenhal.exe" in line]


def launcher_pid(wine):
    """The launcher's Windows process id, from its first log line's "[pid]"."""
    text = (wine.local_arvenhal / "launcher.log").read_text(encoding="utf-8")
    return int(text.split("[", 1)[1].split("]", 1)[0])


def prepared(folder):
    """The start records of prepared instances (started with --prelaunch=)."""
    return [r for r in records(folder, "Arvenhal") if r.get("prelaunch", "0") != "0"]


def visible_game_geometry():
    """(x, y) of every visible game window, as X places them."""
    positions = []
    for window in game_windows():
        r = run(["xdotool", "getwindowgeometry", "--shell", str(window)])
        values = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
        positions.append((int(values["X"]), int(values["Y"])))
    return sorted(positions)


def launcher_closed(p, timeout):
    return wait_for(lambda: p.poll() is not None, timeout)


@test
def launch_direct_start_closes_the_launcher_once_the_game_shows(wine):
    with UpdateServer() as srv:
        srv.publish(release("launch-direct", game_files(False)), "1.0 launch")
        folder, p, w = up_to_date_launcher(wine, srv, "launch-direct")
        configure(folder, "Arvenhal", load_ms=2500)
        click(w, *PLAY)
        assert wait_for(game_windows, 60), "the game window did not show"
        screenshot("launch-direct-game")
        assert records(folder, "Arvenhal") and [e for e in events(folder, "Arvenhal") if "event=window" in e]
        assert launcher_closed(p, 60), "the launcher did not close once the game showed"
        starts = records(folder, "Arvenhal")
        assert len(starts) == 1, starts
        exe = windows_path(wine, folder / "Arvenhal.exe")
        assert starts[0]["command"] == f'"{exe}" --lang=en', starts[0]["command"]
        assert starts[0]["cwd"].rstrip("\\").lower() == windows_path(wine, folder).rstrip("\\").lower(), starts[0]
        time.sleep(1)
        assert game_windows(), "the game keeps running after the launcher closed"
        assert not [e for e in events(folder, "Arvenhal") if "event=exit" in e], events(folder, "Arvenhal")
        assert launch_lines(wine) == [], wine.log_lines()


@test
def launch_game_that_exits_before_showing_lets_play_work_again(wine):
    with UpdateServer() as srv:
        srv.publish(release("launch-early-exit", game_files(False)), "1.0 launch")
        folder, p, w = up_to_date_launcher(wine, srv, "launch-early-exit")
        configure(folder, "Arvenhal", no_window=1, exit_after_ms=1500, exit_code=1)
        click(w, *PLAY)
        assert wait_for(lambda: [e for e in events(folder, "Arvenhal") if "event=exit" in e], 60)
        assert wait_for(lambda: not wine.shows_game_starting(), 30), "the launch did not end"
        assert p.poll() is None, "the launcher stays"
        click(w, *PLAY)
        assert wait_for(lambda: len(records(folder, "Arvenhal")) == 2, 60), "PLAY did not work again"
        assert launch_lines(wine) == [], wine.log_lines()


@test
def launch_missing_game_shows_the_warning_and_the_launcher_stays(wine):
    with UpdateServer() as srv:
        srv.publish(release("launch-missing", game_files(False)), "1.0 launch")
        folder, p, w = up_to_date_launcher(wine, srv, "launch-missing")
        (folder / "Arvenhal.exe").unlink()
        click(w, *PLAY)
        boxes = wait_for(lambda: [x for x in find_windows(visible=True) if x != w], 60)
        assert boxes, "no warning box"
        screenshot("launch-missing-warning")
        width, height = window_geometry(boxes[0])
        assert width < 900 and height < 400, "a message box, not another launcher window"
        run(["xdotool", "key", "--window", str(boxes[0]), "Return"])
        assert wait_for(lambda: boxes[0] not in find_windows(), 30), "the box did not close"
        assert p.poll() is None, "the launcher stays"
        assert launch_lines(wine) == [], wine.log_lines()


@test
def launch_through_the_bootstrapper_sets_up_the_service_once(wine):
    remove_service(wine)
    with UpdateServer() as srv:
        srv.publish(release("launch-eac", game_files(True)), "1.0 launch")
        folder, p, w = up_to_date_launcher(wine, srv, "launch-eac")
        configure(folder, "Arvenhal", load_ms=2000)
        click(w, *PLAY)
        assert wait_for(game_windows, 60), "the game window did not show"
        assert launcher_closed(p, 20), "the launcher did not close once the game showed"
        setups = records(folder, "EasyAntiCheat/EasyAntiCheat_EOS_Setup")
        assert len(setups) == 1, setups
        assert setups[0]["command"].endswith(f" install {PRODUCT_ID}"), setups[0]["command"]
        boots = records(folder, "start_protected_game")
        assert len(boots) == 1 and boots[0]["command"].endswith(" --lang=en"), boots
        games = records(folder, "Arvenhal")
        assert len(games) == 1 and games[0]["command"].endswith('Arvenhal.exe" --lang=en'), games
        assert launch_lines(wine) == ["Easy Anti-Cheat : installation du service lancée",
                                      "Easy Anti-Cheat : service installé", "JOUER : lancement par Easy Anti-Cheat",
                                      "jeu lancé par Easy Anti-Cheat trouvé"], wine.log_lines()

        # A second start finds the service in place: no second setup.
        wine.stop_all()
        wine.clean_user_data()
        p, w = start_and_wait_up_to_date(wine, folder)
        click(w, *PLAY)
        assert wait_for(lambda: len(records(folder, "Arvenhal")) == 2, 60), "no second game"
        assert len(records(folder, "EasyAntiCheat/EasyAntiCheat_EOS_Setup")) == 1
        expected = ["JOUER : lancement par Easy Anti-Cheat", "jeu lancé par Easy Anti-Cheat trouvé"]
        assert wait_for(lambda: launch_lines(wine) == expected, 30), wine.log_lines()
    remove_service(wine)


@test
def launch_bootstrapper_that_fails_without_a_game_ends_the_launch(wine):
    with UpdateServer() as srv:
        srv.publish(release("launch-eac-fails", game_files(True)), "1.0 launch")
        folder, p, w = up_to_date_launcher(wine, srv, "launch-eac-fails")
        run(["wine", "sc", "create", "EasyAntiCheat_EOS", "binPath=", "C:\\windows\\system32\\cmd.exe"],
            env=wine.env, timeout=60)
        configure(folder, "start_protected_game", start_game=0, exit_code=1)
        click(w, *PLAY)
        assert wait_for(lambda: "lanceur Easy Anti-Cheat arrêté sans jeu" in wine.log_lines(), 60), wine.log_lines()
        assert records(folder, "Arvenhal") == []
        assert p.poll() is None, "the launcher stays"
        assert launch_lines(wine) == ["JOUER : lancement par Easy Anti-Cheat",
                                      "lanceur Easy Anti-Cheat arrêté sans jeu"], wine.log_lines()
    remove_service(wine)


@test
def launch_waits_for_a_bootstrapper_left_from_an_earlier_launch(wine):
    with UpdateServer() as srv:
        srv.publish(release("launch-eac-wait", game_files(True)), "1.0 launch")
        folder, p, w = up_to_date_launcher(wine, srv, "launch-eac-wait")
        run(["wine", "sc", "create", "EasyAntiCheat_EOS", "binPath=", "C:\\windows\\system32\\cmd.exe"],
            env=wine.env, timeout=60)
        configure(folder, "Arvenhal", load_ms=1500)
        # The earlier launch's bootstrapper: it starts nothing and lingers
        # until the test removes its stay file.
        stay = folder / "old-bootstrapper.stay"
        stay.write_bytes(b"")
        wine.start(folder / "start_protected_game.exe",
                   env={"ARVENHAL_TEST_BOOTSTRAPPER": "start_game=0;stay_while=old-bootstrapper.stay"})
        assert wait_for(lambda: len(records(folder, "start_protected_game")) == 1, 60)
        click(w, *PLAY)
        assert wait_for(lambda: "JOUER : attente de la fin du lanceur Easy Anti-Cheat" in wine.log_lines(), 30)
        assert len(records(folder, "start_protected_game")) == 1, "PLAY waits while it runs"
        stay.unlink()
        assert wait_for(game_windows, 60), "the game did not start once the old bootstrapper went"
        assert launcher_closed(p, 60)
        assert len(records(folder, "start_protected_game")) == 2
        assert launch_lines(wine) == ["JOUER : attente de la fin du lanceur Easy Anti-Cheat",
                                      "JOUER : lancement par Easy Anti-Cheat",
                                      "jeu lancé par Easy Anti-Cheat trouvé"], wine.log_lines()
    remove_service(wine)


@test
def launch_closing_the_launcher_while_the_game_starts_stops_it(wine):
    with UpdateServer() as srv:
        srv.publish(release("launch-cancel", game_files(False)), "1.0 launch")
        folder, p, w = up_to_date_launcher(wine, srv, "launch-cancel")
        configure(folder, "Arvenhal", load_ms=60000)
        click(w, *PLAY)
        assert wait_for(lambda: records(folder, "Arvenhal"), 60), "the game did not start"
        time.sleep(1)  # its loading takes 60 s
        click(w, *CLOSE)
        assert launcher_closed(p, 60), "the launcher did not close"
        assert launch_lines(wine) == ["lanceur fermé pendant le lancement : jeu arrêté"], wine.log_lines()
        assert wait_for(lambda: not game_processes(folder), 30), "the game was not stopped"
        assert not game_windows()


def windowed_launcher(wine, srv, name, anti_cheat=False, bootstrapper=None, **game_options):
    """An up-to-date folder whose karnis.cfg asks for windowed play, its
    launcher started; the game's own options written too, and the
    bootstrapper's when given (files the list does not name are left alone)."""
    srv.publish(release(name, game_files(anti_cheat)), "1.0 launch")
    folder = game_folder(name, update_url=srv.url)
    (folder / "karnis.cfg").write_bytes(b"FOV 1\r\nWINDOWED 1\r\n")
    configure(folder, "Arvenhal", **game_options)
    if bootstrapper:
        configure(folder, "start_protected_game", **bootstrapper)
    p, w = start_and_wait_up_to_date(wine, folder)
    return folder, p, w


@test
def launch_prepared_instance_is_what_play_shows(wine):
    with UpdateServer() as srv:
        folder, p, w = windowed_launcher(wine, srv, "launch-prepared", load_ms=1500)
        assert wait_for(lambda: prepared(folder), 60), "nothing was prepared"
        time.sleep(3)  # loaded by now, and still hidden
        starts = records(folder, "Arvenhal")
        assert len(starts) == 1, starts
        exe = windows_path(wine, folder / "Arvenhal.exe")
        assert starts[0]["command"] == f'"{exe}" --lang=en --prelaunch={launcher_pid(wine)}', starts[0]["command"]
        assert starts[0]["priority"] == "below_normal", starts[0]
        assert not game_windows(), "a prepared game stays hidden"
        assert launch_lines(wine) == ["jeu préparé en arrière-plan"], wine.log_lines()
        click(w, *PLAY)
        assert wait_for(game_windows, 30), "PLAY did not show the prepared game"
        assert launcher_closed(p, 60), "the launcher did not close"
        assert len(records(folder, "Arvenhal")) == 1, "no second start"
        shown = [e for e in events(folder, "Arvenhal") if "event=shown" in e]
        assert shown and "priority=normal" in shown[0], events(folder, "Arvenhal")
        assert launch_lines(wine)[-1] == "JOUER : jeu préparé montré", wine.log_lines()


@test
def launch_fullscreen_game_is_never_prepared(wine):
    with UpdateServer() as srv:
        srv.publish(release("launch-fullscreen", game_files(False)), "1.0 launch")
        folder = game_folder("launch-fullscreen", update_url=srv.url)
        (folder / "karnis.cfg").write_bytes(b"WINDOWED 0\r\n")
        start_and_wait_up_to_date(wine, folder)
        time.sleep(8)  # a windowed game would have been prepared by now
        assert records(folder, "Arvenhal") == []
        assert launch_lines(wine) == [], wine.log_lines()


@test
def launch_three_windows_cascade_from_the_first(wine):
    with UpdateServer() as srv:
        srv.publish(release("launch-three", game_files(False)), "1.0 launch")
        folder, p, w = up_to_date_launcher(wine, srv, "launch-three")
        configure(folder, "Arvenhal", load_ms=1500)
        pick_window_count(wine, w, 3)
        click(w, *PLAY)
        assert wait_for(lambda: len(game_windows()) == 3, 90), "three game windows did not show"
        assert launcher_closed(p, 60), "the launcher did not close"
        cascades = sorted(r["cascade"] for r in records(folder, "Arvenhal"))
        assert cascades == ["0", "1", "2"], cascades
        time.sleep(0.5)
        screenshot("launch-three-windows")
        (x0, y0), (x1, y1), (x2, y2) = visible_game_geometry()
        assert (x1 - x0, y1 - y0, x2 - x0, y2 - y0) == (40, 40, 80, 80), visible_game_geometry()
        lines = launch_lines(wine)
        assert lines.count("plusieurs fenêtres : jeu lancé") == 3, lines
        assert lines.count("plusieurs fenêtres : fenêtre affichée") == 3, lines


@test
def launch_prepared_game_that_dies_twice_stops_preparation(wine):
    with UpdateServer() as srv:
        folder, p, w = windowed_launcher(wine, srv, "launch-dies", exit_after_ms=1500)
        assert wait_for(lambda: len(prepared(folder)) == 2, 90), records(folder, "Arvenhal")
        time.sleep(12)  # a third would have started by now
        assert len(prepared(folder)) == 2, "preparation stopped after the second death"
        assert launch_lines(wine).count("jeu préparé arrêté de lui-même") == 2, wine.log_lines()


@test
def launch_language_change_relaunches_the_prepared_game(wine):
    with UpdateServer() as srv:
        folder, p, w = windowed_launcher(wine, srv, "launch-language")
        assert wait_for(lambda: prepared(folder), 60), "nothing was prepared"
        click(w, 800, 20)               # the language toggle
        assert wait_for(lambda: wine.shown("list"), 30), "the language list did not open"
        click(w, 700, 47 + 34 * 2 + 10)  # Deutsch
        assert wait_for(lambda: len(prepared(folder)) == 2, 60), records(folder, "Arvenhal")
        assert prepared(folder)[1]["lang"] == "de", prepared(folder)
        assert "langue changée : jeu préparé relancé" in wine.log_lines(), wine.log_lines()
        first = prepared(folder)[0]["pid"]
        # Terminated, so it records no exit of its own; and it is gone.
        assert [e for e in events(folder, "Arvenhal") if f"pid={first}\t" in e and "event=exit" in e] == []
        assert wait_for(lambda: len(game_processes(folder)) == 1, 30), "the English one was not stopped"


@test
def launch_closing_the_launcher_stops_the_prepared_game(wine):
    with UpdateServer() as srv:
        folder, p, w = windowed_launcher(wine, srv, "launch-close-prepared")
        assert wait_for(lambda: prepared(folder), 60), "nothing was prepared"
        assert wait_for(lambda: game_processes(folder), 30)
        click(w, *CLOSE)
        assert launcher_closed(p, 60)
        assert wait_for(lambda: not game_processes(folder), 30), "the prepared game was left running"


@test
def launch_prepared_instance_through_the_anti_cheat_is_what_play_shows(wine):
    # The bootstrapper starts the hidden game 8 s after it starts and ends at
    # once: PLAY, pressed before that, must wait for that game and show it,
    # and never start a second game beside it.
    add_service(wine)
    with UpdateServer() as srv:
        folder, p, w = windowed_launcher(wine, srv, "launch-prepared-eac", anti_cheat=True,
                                         bootstrapper={"delay_ms": 8000}, load_ms=1500)
        assert wait_for(lambda: records(folder, "start_protected_game"), 60), "nothing was prepared"
        click(w, *PLAY)
        assert wait_for(game_windows, 60), "the game window did not show"
        assert launcher_closed(p, 30), "the launcher did not close once the game showed"
        games = records(folder, "Arvenhal")
        assert len(games) == 1 and games[0]["prelaunch"] != "0", games
        assert len(records(folder, "start_protected_game")) == 1
        lines = launch_lines(wine)
        assert lines[-3:] == ["JOUER : attente du jeu préparé", "jeu préparé par Easy Anti-Cheat trouvé",
                              "JOUER : jeu préparé montré"], lines
    remove_service(wine)


@test
def launch_two_windows_through_the_anti_cheat_one_bootstrapper_at_a_time(wine):
    add_service(wine)
    with UpdateServer() as srv:
        srv.publish(release("launch-two-eac", game_files(True)), "1.0 launch")
        folder, p, w = up_to_date_launcher(wine, srv, "launch-two-eac")
        configure(folder, "Arvenhal", load_ms=1500)
        pick_window_count(wine, w, 2)
        click(w, *PLAY)
        assert wait_for(lambda: len(game_windows()) == 2, 90), "two game windows did not show"
        assert launcher_closed(p, 60), "the launcher did not close"
        boots = records(folder, "start_protected_game")
        assert [b["command"].endswith(tail) for b, tail in zip(boots, (" --lang=en", " --lang=en --cascade=1"))] \
            == [True, True], boots
        lines = launch_lines(wine)
        assert lines.count("plusieurs fenêtres : lancement par Easy Anti-Cheat") == 2, lines
        assert lines.count("plusieurs fenêtres : fenêtre affichée") == 2, lines
    remove_service(wine)


@test
def launch_closing_with_two_prepared_windows_behind_the_anti_cheat_leaves_no_game(wine):
    # Games found behind the bootstrapper cannot be terminated by the
    # launcher: closing asks each to close through its launch mapping.
    add_service(wine)
    with UpdateServer() as srv:
        folder, p, w = windowed_launcher(wine, srv, "launch-close-eac", anti_cheat=True)
        pick_window_count(wine, w, 2)
        assert wait_for(lambda: "fenêtre suivante préparée" in wine.log_lines(), 90), wine.log_lines()
        assert wait_for(lambda: len(game_processes(folder)) == 2, 30), game_processes(folder)
        click(w, *CLOSE)
        assert launcher_closed(p, 30), "the launcher did not close"
        assert wait_for(lambda: not game_processes(folder), 30), "a hidden game was left running"
        exits = [e for e in events(folder, "Arvenhal") if "event=exit" in e]
        assert len(exits) == 2 and all("reason=close_command" in e for e in exits), exits
        assert launch_lines(wine).count("jeu préparé prévenu : fermeture") == 2, wine.log_lines()
    remove_service(wine)


if __name__ == "__main__":
    import run_e2e

    run_e2e.TESTS[:] = TESTS
    sys.exit(run_e2e.main())

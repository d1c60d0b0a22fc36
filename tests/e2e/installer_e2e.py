#!/usr/bin/env python3
"""End-to-end test of the players' installer (installer/arvenhal.nsi, the
win64 tree's target installer): the real ArvenhalSetup.exe under Wine
installs silently into a game folder, the launcher it starts installs the
game from nginx on 127.0.0.1, and the uninstaller takes back what the
installer placed, keeping the game's files and the player's settings, or
with /REMOVEGAME the whole game folder but still the settings.

Usage: installer_e2e.py [-k NAME]   (DISPLAY must be set)
       or through run_e2e.py, which registers this test too.

Wine's menu builder is off for these runs, so that the Start-menu shortcut
stays inside the prefix and makes no desktop entry on the machine."""
import shutil
import sys

from harness import E2E, WIN64, launcher_window, noise, release, run, wait_up_to_date
from servers import UpdateServer

TESTS = []


def test(fn):
    TESTS.append(fn)
    return fn


SETUP = WIN64 / "ArvenhalSetup.exe"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Arvenhal"

# A small release; karnis.cfg stands for the settings files a game ships.
GAME = {
    "Arvenhal.dat": noise(300_000, 31),
    "data/lore.txt": b"The roads of Arvenhal. " * 500,
    "karnis.cfg": b"RESOLUTION 1920x1080\r\nFULLSCREEN 1\r\n",
}


def quiet(wine):
    """The run's environment without Wine's menu builder."""
    return {"WINEDLLOVERRIDES": wine.env["WINEDLLOVERRIDES"] + ";winemenubuilder.exe=d"}


def windows_path(path):
    """A Linux path as Wine's Z: drive shows it."""
    return "Z:" + str(path).replace("/", "\\")


def shortcut(wine):
    """The per-user Start menu's shortcut to the launcher."""
    app_data = wine.local_arvenhal.parents[1]
    return app_data / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Arvenhal.lnk"


def uninstall_entry(wine):
    """The values of the "Installed apps" entry ({name: data}), or None when
    there is none."""
    r = run(["wine", "reg", "query", UNINSTALL_KEY], env=dict(wine.env, **quiet(wine)))
    if r.returncode != 0:
        return None
    values = {}
    for line in r.stdout.splitlines():
        parts = line.strip().split("    ", 2)  # name, type, data
        if len(parts) == 3 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2]
    return values


def files_under(folder):
    return {str(p.relative_to(folder)): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


def install(wine, folder, *options):
    """Runs ArvenhalSetup.exe silently into folder; its exit status."""
    assert " " not in str(folder), "/D= takes the folder unquoted"
    return wine.start(SETUP, "/S", *options, f"/D={windows_path(folder)}", env=quiet(wine)).wait(timeout=60)


def uninstall(wine, folder, *options):
    """Runs the game folder's uninstaller silently as NSIS does it itself:
    a copy outside the folder, run in place (_?=), so that it can delete
    the original and the test can wait for its end. Its exit status."""
    copy = E2E / "uninstaller" / "Au_.exe"
    copy.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy(folder / "uninstall.exe", copy)
    return wine.start(copy, "/S", *options, f"_?={windows_path(folder)}", env=quiet(wine)).wait(timeout=60)


@test
def installer_puts_the_launcher_which_installs_the_game_and_uninstalling_keeps_game_and_settings(wine):
    assert SETUP.is_file(), f"{SETUP} is missing: cmake --build build/win64 --target installer"
    folder = E2E / "games" / "installer"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    # An earlier run's shortcut and entry in this prefix would hide a missing one.
    shortcut(wine).unlink(missing_ok=True)
    run(["wine", "reg", "delete", UNINSTALL_KEY, "/f"], env=dict(wine.env, **quiet(wine)))
    with UpdateServer() as srv:
        srv.publish(release("installer", GAME), "1.0 e2e")
        # A tester's folder, as game_folder() makes one: the local update and
        # game servers. An installer built without ARVENHAL_INSTALLER_CONFIG
        # leaves launcher.cfg as it finds it.
        config = f"update_url={srv.url}\r\n".encode()
        (folder / "launcher.cfg").write_bytes(config)
        (folder / "server.cfg").write_bytes(b"ADDR 127.0.0.1\r\n")

        assert install(wine, folder, "/LAUNCH") == 0
        assert (folder / "ArvenhalLauncher.exe").read_bytes() == (WIN64 / "ArvenhalLauncher.exe").read_bytes()
        assert files_under(folder / "launcher-res") == files_under(WIN64 / "launcher-res")
        assert (folder / "uninstall.exe").is_file()
        assert "ArvenhalLauncher.exe".encode("utf-16-le") in shortcut(wine).read_bytes(), \
            "no shortcut to the launcher in the Start menu"
        entry = uninstall_entry(wine)
        assert entry and entry.get("InstallLocation") == windows_path(folder), entry
        assert entry.get("UninstallString") == f'"{windows_path(folder / "uninstall.exe")}"', entry
        assert entry.get("DisplayName") == "Arvenhal", entry

        # /LAUNCH started the launcher; it installs the game.
        wait_up_to_date(wine, launcher_window())
        assert files_under(folder).items() >= GAME.items(), sorted(files_under(folder))
        assert (folder / "launcher.cfg").read_bytes() == config

        # While the launcher is open its files cannot be replaced or go: the
        # installer and the uninstaller refuse.
        assert install(wine, folder) != 0
        assert uninstall(wine, folder) != 0
        assert (folder / "ArvenhalLauncher.exe").is_file() and uninstall_entry(wine)
    wine.stop_all()

    settings = wine.local_arvenhal / "lang.cfg"  # beside the launcher's log there
    settings.write_bytes(b"de\r\n")
    assert uninstall(wine, folder) == 0
    placed = [folder / "ArvenhalLauncher.exe", folder / "launcher-res", folder / "uninstall.exe", shortcut(wine)]
    assert not [path for path in placed if path.exists()], [path for path in placed if path.exists()]
    assert uninstall_entry(wine) is None
    assert files_under(folder).items() >= GAME.items(), "the game's files went with the launcher"
    assert settings.read_bytes() == b"de\r\n" and (wine.local_arvenhal / "launcher.log").is_file()

    # The launcher installed again beside the game, then uninstalled with the game.
    assert install(wine, folder) == 0
    assert (folder / "ArvenhalLauncher.exe").is_file() and files_under(folder).items() >= GAME.items()
    assert uninstall(wine, folder, "/REMOVEGAME") == 0
    assert not folder.exists(), sorted(files_under(folder))
    assert not shortcut(wine).exists() and uninstall_entry(wine) is None
    assert settings.read_bytes() == b"de\r\n"


if __name__ == "__main__":
    import run_e2e

    run_e2e.TESTS[:] = TESTS
    sys.exit(run_e2e.main())

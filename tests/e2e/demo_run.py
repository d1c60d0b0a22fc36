#!/usr/bin/env python3
"""The demo, run by scripts/demo.sh: a local update server (nginx on
127.0.0.1) serves a demo release of the game, published with the test
signing key, and the launcher installs it into a game folder that holds
nothing but the launcher, its resources and the patch notes. A listener on
127.0.0.1:13000 stands in for the game server, so the status dot is green.
The release carries the test game client (tests/standins): once up to date
the demo presses PLAY, the game's window shows its loading progress, and the
launcher closes itself.

Usage: demo_run.py [SECONDS]   how long the launcher stays open once up to
date (default 8). Saves build/demo/downloading.png (while it downloads, when
caught), build/demo/launcher.png (up to date) and build/demo/game.png (the
game loading, the launcher gone)."""
import random
import shutil
import sys
import time

from harness import (BUILD, WIN64, Wine, click, find_windows, game_folder, launcher_window, run, wait_for,
                     wait_up_to_date)
from servers import GameServerListener, UpdateServer, publish

DEMO = BUILD / "demo"

# The demo release: packed data that does not compress, a few texts that do.
RELEASE_FILES = [("data/world.pak", 64 << 20), ("data/music.pak", 24 << 20)] + \
    [(f"data/textures/set{i:02d}.pak", 512 << 10) for i in range(24)]
RELEASE_TEXTS = {
    "config/defaults.ini": "[display]\r\nwidth=1920\r\nheight=1080\r\nfullscreen=1\r\n" * 40,
    "readme.txt": "Arvenhal demo release. Every file here came from the local update server.\r\n" * 20,
}


def demo_release():
    """The release's source folder, made once and kept under build/demo/."""
    source = DEMO / "release"
    done = DEMO / "release.complete"  # beside the folder: everything inside it is published
    if not done.exists():
        rng = random.Random(2026)
        for path, size in RELEASE_FILES:
            target = source / path
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(rng.randbytes(size))
        for path, text in RELEASE_TEXTS.items():
            target = source / path
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_text(text)
        done.write_text("")
    # The game client is always the freshly built stand-in.
    shutil.copy(WIN64 / "standins" / "Arvenhal.exe", source / "Arvenhal.exe")
    return source


def screenshot(path):
    run(["import", "-window", "root", str(path)])
    print(f"demo: screenshot in {path.relative_to(BUILD.parent)}")


def play(wine, folder, window):
    """PLAY: the game's window shows at once with its loading progress (6 s
    in all), and the launcher closes as soon as it sees that window."""
    (folder / "Arvenhal.test.cfg").write_text("load_ms=6000\nwindow_at_ms=1000\n")
    launcher = wine.started[-1]
    click(window, 700, 432)  # PLAY
    if not wait_for(lambda: find_windows("^Arvenhal \\(test client\\)$", visible=True), 30):
        print("demo: the game window did not show")
        return
    closed = wait_for(lambda: launcher.poll() is not None, 20)
    time.sleep(1)
    screenshot(DEMO / "game.png")
    print("demo: PLAY started the game; " + ("the launcher closed itself and the game keeps running"
                                             if closed else "the launcher did NOT close"))


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 8
    source = demo_release()
    wine = Wine(DEMO / "prefix")
    wine.stop_all()
    with UpdateServer() as srv, GameServerListener():
        print(publish(source, srv.site, "Arvenhal demo 1.0").strip())
        folder = game_folder("game", update_url=srv.url, parent=DEMO)
        print(f"demo: update server {srv.url}, game folder {folder.relative_to(BUILD.parent)}")
        wine.clean_user_data()
        wine.start(folder / "ArvenhalLauncher.exe")
        window = launcher_window()
        # The first request (the file list) logs whether gzip decoding is
        # available; the downloads follow within a moment.
        if wait_for(lambda: any(line.startswith("decompression") for line in wine.log_lines()), 30, 0.1):
            time.sleep(0.5)
            screenshot(DEMO / "downloading.png")
        wait_up_to_date(wine, window, timeout=300)
        paths = [path for path, _ in RELEASE_FILES] + list(RELEASE_TEXTS) + ["Arvenhal.exe"]
        installed = sum(1 for path in paths if (folder / path).is_file())
        print(f"demo: up to date, {installed} of the release's {len(paths)} files installed")
        time.sleep(seconds)
        screenshot(DEMO / "launcher.png")
        play(wine, folder, window)
        print("demo: launcher.log:")
        for line in wine.log_lines()[-8:]:
            print("  " + line)
    wine.stop_all()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""End-to-end tests of the player's download controls and of downloads that
recover: the real launcher under Wine against nginx on 127.0.0.1 (a limited
run, pause and resume by a click on the status card, a mirror that takes
over from an update server that goes away, a server that fails now and
then).

Usage: through run_e2e.py, which registers these tests (DISPLAY must be set).
Every server listens on 127.0.0.1 only and is always stopped; every wait is
bounded."""
import shutil
import time

from delay_proxy import DelayProxy
from harness import click, game_folder, launcher_window, noise, release, wait_for, wait_up_to_date
from servers import UpdateServer

TESTS = []


def test(fn):
    TESTS.append(fn)
    return fn


PAUSE_BUTTON = (598, 462)  # the status card's Pause / Resume, right of the statistics under the bar


def limit(wine, megabytes_per_second):
    """The player's speed limit, as the Downloads tab's Apply writes it."""
    wine.local_arvenhal.mkdir(parents=True, exist_ok=True)
    (wine.local_arvenhal / "downloads.cfg").write_bytes(f"{megabytes_per_second}\r\n".encode())


def blob_bytes(srv):
    """What a server sent in blob bodies so far."""
    return sum(sent for uri, status, sent, _ in srv.access() if uri.startswith("/blobs/") and status in (200, 206))


def held_bytes(part, data, block=64 * 1024):
    """How much of data a sparse .part holds at its place, counted in
    blocks (every chunk is at least this long, so a block of a chunk that
    came lies wholly in it but at its ends)."""
    return sum(min(block, len(data) - at) for at in range(0, min(len(part), len(data)), block)
               if part[at:at + block] == data[at:at + block])


def many_files(count, size, seed):
    return {f"data/part{i:02}.pak": noise(size, seed + i) for i in range(count)}


@test
def downloads_a_limited_run_holds_its_limit(wine):
    """downloads.cfg says 1 MB/s: a release of 4 MB takes about 4 s, and the
    log names the limit."""
    files = many_files(8, 500_000, 10)
    with UpdateServer() as srv:
        srv.publish(release("dl-limit", files), "1")
        folder = game_folder("dl-limit", update_url=srv.url)
        limit(wine, 1)
        w = launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))
        assert wait_for(lambda: srv.blob_requests(), 60), wine.log_lines()
        started = time.monotonic()
        wait_up_to_date(wine, w, 60)
        seconds = time.monotonic() - started
        assert "limite des téléchargements : 1 Mo/s" in wine.log_lines(), wine.log_lines()
        assert 3.4 <= seconds <= 8, f"4 MB at 1 MB/s took {seconds:.1f} s"
        assert all((folder / path).read_bytes() == data for path, data in files.items())


@test
def downloads_pause_and_resume_by_click(wine):
    """One large file, fetched by ranges, paused by a click on the card:
    the window says paused, nothing more arrives, the .part keeps what came;
    a second click resumes, and what the server sends after it is only what
    the .part did not hold (and at most a chunk a transfer of what was
    arriving when the pause came; what the connections held in their
    buffers then is lost to any client that stops reading)."""
    big = noise(24 << 20, 20)
    with UpdateServer() as srv:
        srv.publish(release("dl-pause", {"data/world.pak": big}), "1")
        folder = game_folder("dl-pause", update_url=srv.url)
        limit(wine, 5)
        w = launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))
        part = folder / "data" / "world.pak.part"
        # The pause comes once the .part holds 2 MB of the file, however
        # slowly the machine lets the launcher take what the server sends.
        came = lambda: held_bytes(part.read_bytes(), big) if part.exists() else 0
        assert wait_for(lambda: came() >= 2 << 20, 60), wine.log_lines()
        before = came()
        click(w, *PAUSE_BUTTON)
        assert wait_for(lambda: wine.shown("paused"), 10), wine.report()
        assert "téléchargements en pause" in wine.log_lines(), wine.log_lines()
        held = blob_bytes(srv)
        time.sleep(3)
        assert blob_bytes(srv) == held, "nothing arrives while paused"
        kept = held_bytes(part.read_bytes(), big)
        assert kept >= before, f"the .part holds {kept} bytes of the file, {before} before the pause"
        click(w, *PAUSE_BUTTON)
        assert wait_for(lambda: not wine.shown("paused"), 10), wine.report()
        wait_up_to_date(wine, w, 60)
        assert (folder / "data" / "world.pak").read_bytes() == big
        after = blob_bytes(srv) - held
        assert after <= len(big) - kept + 8 * 256 * 1024, \
            f"{after} bytes after the resume for the {len(big) - kept} the .part lacked"


@test
def downloads_a_mirror_takes_over_when_the_server_goes_away(wine):
    """launcher.cfg names a mirror after the update server; the update
    server goes away in the middle of the download: the run ends up to
    date from the mirror, without the player doing anything."""
    files = many_files(16, 600_000, 30)
    with UpdateServer() as srv, UpdateServer() as mirror:
        srv.publish(release("dl-mirror", files), "1")
        shutil.copytree(srv.site, mirror.site, dirs_exist_ok=True)
        folder = game_folder("dl-mirror", update_url=srv.url)
        with open(folder / "launcher.cfg", "a") as cfg:
            cfg.write(f"mirror_url={mirror.url}\r\n")
        limit(wine, 2)
        w = launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))
        assert wait_for(lambda: len(srv.blob_requests()) >= 3, 60), wine.log_lines()
        srv.stop()
        wait_up_to_date(wine, w, 90)
        assert all((folder / path).read_bytes() == data for path, data in files.items())
        assert mirror.blob_requests(), "the mirror served the rest"
        assert any(line.startswith("nouvelle tentative ") and mirror.url in line for line in wine.log_lines()), \
            wine.log_lines()


@test
def downloads_a_server_that_fails_now_and_then_completes_the_run(wine):
    """A server answering one request in four with a dropped connection or
    a 503: the launcher retries with waits and ends up to date on its own,
    the list included."""
    files = many_files(12, 200_000, 40)
    with UpdateServer() as srv:
        srv.publish(release("dl-flaky", files), "1")
        with DelayProxy(srv.url, delay_ms=0, fail_every=4) as flaky:
            folder = game_folder("dl-flaky", update_url=flaky.url)
            w = launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))
            wait_up_to_date(wine, w, 120)
            assert all((folder / path).read_bytes() == data for path, data in files.items())
            assert sum(flaky.faults.values()) >= 3, flaky.faults
            assert any(line.startswith("nouvelle tentative ") for line in wine.log_lines()), wine.log_lines()

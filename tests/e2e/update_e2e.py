#!/usr/bin/env python3
"""End-to-end tests of the update engine: the real launcher under Wine against
the servers of servers.py on 127.0.0.1: nginx with the documented
configuration serving sites made by arvenhal-publish, and small Python
servers for the broken answers that nginx will not give.

Usage: update_e2e.py [-k NAME]   (DISPLAY must be set)
       or through run_e2e.py, which registers these tests too.

Every server listens on 127.0.0.1 only and is always stopped; every game
folder points the launcher at one of them (launcher.cfg) and at a local game
server (server.cfg). Every wait is bounded."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from harness import (E2E, SCREENS, WIN64, Capture, card_state, click, find_windows, game_folder, helper_exe,
                     launcher_window, noise, reddish, release, run, screenshot,
                     start_and_wait_up_to_date, visible_windows, wait_for, wait_shown_phase, wait_up_to_date,
                     window_pid, window_position, xdo)
from servers import (KEYS, OTHER_KEY, SIGNING_KEY, GameServerListener, HostileServer, SilentServer, UpdateServer,
                     free_port, key_statement, publish, sign)

TESTS = []


def test(fn):
    TESTS.append(fn)
    return fn




# --- Game folders, releases and what the launcher shows ------------------------------------------------------------


SMALL_GAME = {
    "Arvenhal.dat": noise(700_000, 1),               # more than one 256 KiB chunk
    "data/lore.txt": b"Arvenhal keeps its old roads. " * 3000,  # compresses: served as .gz
    "data/sub dir/a b.dat": noise(4096, 2),
    "hello.txt": b"hello",
}


def installed_files(folder, files):
    return {path: (folder / path).read_bytes() if (folder / path).is_file() else None for path in files}


def part_files(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*.part"))


def restart(wine):
    """Ends every Wine process of the run (launchers included) and empties the log."""
    wine.stop_all()
    wine.clean_user_data()


def state_records(folder):
    """launcher.state as {path: (size, lastWriteTime, sha256)}."""
    records = {}
    for line in (folder / "launcher.state").read_bytes().decode("utf-8").split("\n"):
        if line:
            size, stamp, digest, path = line.split(" ", 3)
            records[path] = (int(size), int(stamp), digest)
    return records


def sha256(data):
    return hashlib.sha256(data).hexdigest()


# --- Installing, checking, repairing ---------------------------------------------------------------------------------


def fresh_install(wine, srv, name):
    source = release(name, SMALL_GAME)
    srv.publish(source, "1.0 e2e")
    folder = game_folder(name, update_url=srv.url)
    p, w = start_and_wait_up_to_date(wine, folder)
    return folder, p, w


@test
def update_fresh_install_brings_every_file_and_records_state(wine):
    with UpdateServer() as srv:
        folder, p, w = fresh_install(wine, srv, "upd-fresh")
        assert installed_files(folder, SMALL_GAME) == SMALL_GAME
        assert (folder / "launcher.serial").read_bytes() == b"1"
        records = state_records(folder)
        for path, data in SMALL_GAME.items():
            windows_path = path.replace("/", "\\")
            assert records[windows_path][0] == len(data) and records[windows_path][2] == sha256(data), records
        assert not (folder / "launcher.state.tmp").exists()
        assert part_files(folder) == []
        blobs = srv.blob_requests()
        assert sorted(uri[7:] for uri, *_ in blobs) == sorted(sha256(d) for d in SMALL_GAME.values()), blobs
        # Blobs go gzip-encoded exactly when the HTTP layer could turn decoding
        # on (Wine's winhttp cannot: "non (12009)"); either way the file holds
        # the plain content, checked above.
        report = [line for line in wine.log_lines() if line.startswith("decompression : session ")]
        assert len(report) == 1, wine.log_lines()
        decodes = "oui" in report[0]
        lore = [row for row in blobs if row[0] == "/blobs/" + sha256(SMALL_GAME["data/lore.txt"])]
        if decodes:
            assert lore[0][1] == 200 and lore[0][3] == "gzip" and lore[0][2] < len(SMALL_GAME["data/lore.txt"]) // 10, \
                f"the compressible blob was not sent gzip-encoded: {lore}"
        else:
            assert lore[0][1:] == (200, len(SMALL_GAME["data/lore.txt"]), ""), lore
        assert p.poll() is None


@test
def update_second_start_trusts_the_state_and_a_full_check_repairs(wine):
    """A file whose content changed but whose size and last-write time did not
    is left alone by a normal start, which proves the start did not read it
    (nor the list, which it kept: the server answers 304);
    "Check and repair files" then hashes it and downloads it again."""
    with UpdateServer() as srv:
        folder, _, _ = fresh_install(wine, srv, "upd-second")
        restart(wine)
        target = folder / "Arvenhal.dat"
        before = os.stat(target)
        swapped = noise(len(SMALL_GAME["Arvenhal.dat"]), 99)
        target.write_bytes(swapped)
        os.utime(target, ns=(before.st_atime_ns, before.st_mtime_ns))
        state_before = (folder / "launcher.state").read_bytes()
        served_before = len(srv.access())

        _, w = start_and_wait_up_to_date(wine, folder)
        second_run = srv.access()[served_before:]
        # The list and signature kept from the first run are still current:
        # two 304 answers without a body.
        assert [(uri, status, sent) for uri, status, sent, _ in second_run] == \
            [("/manifest.txt", 304, 0), ("/manifest.sig", 304, 0)], second_run
        assert (folder / "launcher.list").exists()
        assert target.read_bytes() == swapped, "a file with matching size and time was read and repaired"
        assert (folder / "launcher.state").read_bytes() == state_before

        # The gear menu's middle item is "Check and repair files".
        click(w, 863, 20)
        xdo("key", "Down", "Down", "Return")
        assert wait_for(lambda: target.read_bytes() == SMALL_GAME["Arvenhal.dat"], 60, 0.5), \
            "the full check did not repair the file"
        wait_up_to_date(wine, w)
        assert [uri for uri, *_ in srv.blob_requests()[len(SMALL_GAME):]] == \
            ["/blobs/" + sha256(SMALL_GAME["Arvenhal.dat"])]
        assert part_files(folder) == []


@test
def update_damaged_and_touched_files(wine):
    """Table: what a start does with a file changed between two starts."""
    data = SMALL_GAME["Arvenhal.dat"]
    cases = [
        # (name, change, downloaded again)
        ("damaged", lambda t: (t.write_bytes(data[:1000] + bytes([data[1000] ^ 0x40]) + data[1001:]),
                               os.utime(t, (time.time() + 5, time.time() + 5))), True),
        ("truncated", lambda t: t.write_bytes(data[:-1]), True),
        ("deleted", lambda t: t.unlink(), True),
        ("touched", lambda t: os.utime(t, (time.time() + 5, time.time() + 5)), False),
    ]
    problems = []
    for name, change, downloaded in cases:
        with UpdateServer() as srv:
            restart(wine)
            folder, _, _ = fresh_install(wine, srv, f"upd-change-{name}")
            restart(wine)
            target = folder / "Arvenhal.dat"
            change(target)
            served_before = len(srv.blob_requests())
            try:
                start_and_wait_up_to_date(wine, folder)
            except AssertionError as e:
                problems.append(f"{name}: {e}")
                continue
            fetched = [uri for uri, *_ in srv.blob_requests()[served_before:]]
            if target.read_bytes() != data:
                problems.append(f"{name}: the file was not repaired")
            if fetched != (["/blobs/" + sha256(data)] if downloaded else []):
                problems.append(f"{name}: blobs fetched {fetched}")
            record = state_records(folder)["Arvenhal.dat"]
            if record[2] != sha256(data) or record[0] != len(data):
                problems.append(f"{name}: state record {record}")
            if part_files(folder):
                problems.append(f"{name}: left {part_files(folder)}")
    assert not problems, problems


@test
def update_refused_lists_change_nothing(wine):
    """Table: lists that the launcher must refuse, with its log line."""
    cases = [
        # (name, key, serial published, launcher.serial before, log line)
        ("other key", OTHER_KEY, 3, None, "liste des fichiers non signée : refusée"),
        ("older serial", SIGNING_KEY, 4, b"5", "liste plus ancienne que la version installée : refusée"),
    ]
    problems = []
    for name, key, serial, installed_serial, expected in cases:
        restart(wine)
        with UpdateServer() as srv:
            source = release("upd-refused", {"hello.txt": b"hello, new"})
            publish(source, srv.site, "refused", key=key, serial=serial)
            folder = game_folder("upd-refused-" + name.replace(" ", "-"), update_url=srv.url)
            (folder / "hello.txt").write_bytes(b"old")
            if installed_serial:
                (folder / "launcher.serial").write_bytes(installed_serial)
            w = launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))
            if not wait_for(lambda: expected in wine.log_lines(), 60):
                problems.append(f"{name}: no line {expected!r} in {wine.log_lines()}")
                continue
            wait_shown_phase(wine, w, (4, 5), 60)  # the run has ended
            if (folder / "hello.txt").read_bytes() != b"old":
                problems.append(f"{name}: hello.txt changed")
            serial_now = (folder / "launcher.serial").read_bytes() if (folder / "launcher.serial").exists() else None
            if serial_now != installed_serial:
                problems.append(f"{name}: launcher.serial is {serial_now}")
            if (folder / "launcher.state").exists() or part_files(folder):
                problems.append(f"{name}: state or .part written")
            if srv.blob_requests():
                problems.append(f"{name}: blobs fetched {srv.blob_requests()}")
    assert not problems, problems


def hand_signed_site(site, lines):
    """Writes a list of `lines` (bytes, after version and serial 9) signed
    with the test key into site, with "hello" as its only blob, the way no
    publishing tool would: what a stolen key or a broken tool could serve."""
    digest = sha256(b"hello")
    (site / "blobs").mkdir(exist_ok=True)
    (site / "blobs" / digest).write_bytes(b"hello")
    text = b"".join(line + b"\n" for line in [b"version hostile", b"serial 9", *lines])
    (site / "manifest.txt").write_bytes(text)
    (site / "manifest.sig").write_bytes(sign(text))
    run(["chmod", "-R", "a+rX", str(site)])


def hello_line(path):
    return b"file %s 5 %s" % (sha256(b"hello").encode(), path)


@test
def update_signed_lists_naming_what_no_game_file_may_be_are_refused(wine):
    """Table: signed lists that name a device, a name Windows would change, or
    one of the launcher's own files, and a serial record that cannot be read:
    the run stops before any download and the folder keeps what it had."""
    unsigned = "liste des fichiers non signée : refusée"
    own = "liste des fichiers refusée : elle remplace un fichier du lanceur"
    cases = [
        # (name, file lines, make launcher.serial a folder, log line)
        ("device name", [hello_line(b"data/nul.txt")], False, unsigned),
        ("NUL inside a name", [hello_line(b"hello.dll\0.txt")], False, unsigned),
        ("name ending in a dot", [hello_line(b"hello.dll.")], False, unsigned),
        ("the serial record", [hello_line(b"launcher.serial")], False, own),
        ("the launcher's old copy", [hello_line(b"ArvenhalLauncher.exe.old")], False, own),
        ("unreadable serial record", [hello_line(b"hello.txt")], True, "launcher.serial illisible : liste refusée"),
    ]
    problems = []
    for name, lines, serial_folder, expected in cases:
        restart(wine)
        with UpdateServer() as srv:
            hand_signed_site(srv.site, lines)
            folder = game_folder("upd-named-" + name.replace(" ", "-").replace("'", ""), update_url=srv.url)
            if serial_folder:
                (folder / "launcher.serial").mkdir()
            before = sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))
            w = launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))
            if not wait_for(lambda: expected in wine.log_lines(), 60):
                problems.append(f"{name}: no line {expected!r} in {wine.log_lines()}")
                continue
            wait_shown_phase(wine, w, (4, 5), 60)  # the run has ended
            after = sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))
            if after != before:
                problems.append(f"{name}: the folder changed: {sorted(set(after) ^ set(before))}")
            if srv.blob_requests():
                problems.append(f"{name}: blobs fetched {srv.blob_requests()}")
    assert not problems, problems


@test
def update_removal_of_a_listed_or_launcher_file_removes_nothing(wine):
    with UpdateServer() as srv:
        hand_signed_site(srv.site, [hello_line(b"hello.txt"), b"remove HELLO.TXT", b"remove launcher.serial"])
        folder = game_folder("upd-remove-listed", update_url=srv.url)
        start_and_wait_up_to_date(wine, folder)
        assert (folder / "hello.txt").read_bytes() == b"hello"
        assert (folder / "launcher.serial").read_bytes() == b"9"


@test
def update_unreachable_server_says_so_and_keeps_the_folder(wine):
    folder = game_folder("upd-unreachable", update_url=f"http://127.0.0.1:{free_port()}/")
    (folder / "hello.txt").write_bytes(b"old")
    w = launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))
    assert wait_for(lambda: "liste des fichiers injoignable : serveur de mise à jour injoignable" in wine.log_lines(), 30), \
        wine.log_lines()
    wait_shown_phase(wine, w, (4,), 60)
    assert wait_for(lambda: card_state(w, "unreachable") == "unreachable", 15), \
        f"the window drew 'unreachable' but {SCREENS / 'unreachable.png'} shows no red bar"
    assert (folder / "hello.txt").read_bytes() == b"old"
    assert not (folder / "launcher.serial").exists() and not (folder / "launcher.state").exists()


@test
def update_removals_are_applied(wine):
    with UpdateServer() as srv:
        first = dict(SMALL_GAME, **{"data/old.pak": b"old pack " * 100})
        source = release("upd-removals", first)
        srv.publish(source, "1")
        folder = game_folder("upd-removals", update_url=srv.url)
        start_and_wait_up_to_date(wine, folder)
        assert (folder / "data" / "old.pak").read_bytes() == first["data/old.pak"]
        restart(wine)
        (source / "data" / "old.pak").unlink()
        srv.publish(source, "2")
        assert "remove data/old.pak" in (srv.site / "manifest.txt").read_text().splitlines()
        start_and_wait_up_to_date(wine, folder)
        assert not (folder / "data" / "old.pak").exists(), "the removed file is still there"
        assert installed_files(folder, SMALL_GAME) == SMALL_GAME
        assert "data\\old.pak" not in state_records(folder)
        assert (folder / "launcher.serial").read_bytes() == b"2"


@test
def update_links_inside_the_game_folder_refuse_the_run(wine):
    """data/ is a link to a folder outside the game folder (a symbolic link,
    which Wine shows as a reparse point, as Windows shows a junction): the
    run neither downloads into it nor removes a file there, and says why."""
    with UpdateServer() as srv:
        first = dict(SMALL_GAME, **{"data/old.pak": b"old pack " * 100})
        source = release("upd-links", first)
        srv.publish(source, "1")
        (source / "data" / "old.pak").unlink()
        srv.publish(source, "2")
        assert "remove data/old.pak" in (srv.site / "manifest.txt").read_text().splitlines()
        folder = game_folder("upd-links", update_url=srv.url)
        outside = folder.parent / "upd-links-outside"
        shutil.rmtree(outside, ignore_errors=True)
        outside.mkdir()
        (outside / "old.pak").write_bytes(b"a file of somebody else's")
        (folder / "data").symlink_to(outside, target_is_directory=True)
        w = launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))
        assert wait_for(lambda: any(line.startswith("lien dans le dossier du jeu : data\\")
                                    and line.endswith(" : mise à jour refusée") for line in wine.log_lines()), 60), \
            wine.log_lines()
        assert wait_shown_phase(wine, w, (5,), 30) == 5
        assert sorted(p.name for p in outside.iterdir()) == ["old.pak"], list(outside.iterdir())
        assert (outside / "old.pak").read_bytes() == b"a file of somebody else's"
        assert not (folder / "launcher.state").exists() or "data\\old.pak" not in state_records(folder)


@test
def update_key_statements_let_a_leaked_online_key_be_revoked(wine):
    """The studio signs lists with an online key that a statement of the
    root names (manifest.sig still signed by the root for launchers without
    statements); the online key leaks, the next statement names another, and
    a list the leaked key signs, carrying the old statement, is then refused
    by the launcher that saw the new one, with the game left as it was."""
    online, leaked_public = KEYS / "online-test-private.pem", KEYS / "online-test-public.pem"
    keys = E2E / "releases" / "upd-keys.txt"
    keys.parent.mkdir(parents=True, exist_ok=True)
    keys.unlink(missing_ok=True)
    key_statement(keys, [leaked_public])
    old_keys = keys.parent / "upd-keys-1.txt"
    shutil.copyfile(keys, old_keys)
    with UpdateServer() as srv, UpdateServer() as thief:
        source = release("upd-keys", SMALL_GAME)
        srv.publish(source, "1", key=online, extra=["--keys", keys, "--legacy-key", SIGNING_KEY])
        listed = (srv.site / "manifest.txt").read_text()
        assert any(line.startswith("keys 1 root ") for line in listed.splitlines()), listed
        folder = game_folder("upd-keys", update_url=srv.url)
        start_and_wait_up_to_date(wine, folder)
        assert any(line.startswith("déclaration de clés 1 lue : clés de liste ") for line in wine.log_lines()), \
            wine.log_lines()
        assert (wine.local_arvenhal / "keys.cfg").read_text().startswith("keys 1 root ")

        # The key leaks: statement 2 names another online key.
        key_statement(keys, [KEYS / "other-test-public.pem"])
        (source / "hello.txt").write_bytes(b"hello, release 2")
        srv.publish(source, "2", key=OTHER_KEY, extra=["--keys", keys])
        wine.stop_all()
        start_and_wait_up_to_date(wine, folder)
        assert (folder / "hello.txt").read_bytes() == b"hello, release 2"
        assert any(line.startswith("déclaration de clés 2 lue") for line in wine.log_lines()), wine.log_lines()

        # The thief's list: a higher serial, the leaked key, the old statement.
        (source / "hello.txt").write_bytes(b"the thief's")
        thief.publish(source, "3", key=online, serial=99, extra=["--keys", old_keys])
        wine.stop_all()
        (folder / "launcher.cfg").write_text(f"update_url={thief.url}\r\n")
        w = launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))
        assert wait_shown_phase(wine, w, (3, 4, 5), 60) == 5
        assert "liste des fichiers non signée : refusée" in wine.log_lines(), wine.log_lines()
        assert (folder / "hello.txt").read_bytes() == b"hello, release 2"
        assert (folder / "launcher.serial").read_text() == str(srv_serial(srv))
        assert not thief.blob_requests(), "nothing fetched from the thief"


def srv_serial(srv):
    return next(int(line[7:]) for line in (srv.site / "manifest.txt").read_text().splitlines()
                if line.startswith("serial "))


@test
def update_new_launcher_is_downloaded_restarted_and_takes_its_place(wine):
    old_exe = (WIN64 / "ArvenhalLauncher.exe").read_bytes()
    new_exe = old_exe + b"\0arvenhal e2e: a different build\0" * 4  # trailing bytes: still runs
    with UpdateServer() as srv:
        build = E2E / "releases" / "new-launcher.exe"
        build.parent.mkdir(parents=True, exist_ok=True)
        build.write_bytes(new_exe)
        source = release("upd-launcher", SMALL_GAME)
        srv.publish(source, "2.0 launcher", launcher=build)
        assert f"launcher {sha256(new_exe)} {len(new_exe)}" in (srv.site / "manifest.txt").read_text()
        folder = game_folder("upd-launcher", update_url=srv.url)
        exe = folder / "ArvenhalLauncher.exe"
        first = wine.start(exe)
        launcher_window(first)
        assert wait_for(lambda: "démarrage (après mise à jour du lanceur)" in wine.log_lines(), 60), \
            wine.log_lines()
        # The old launcher's window may still be closing (and the new one may
        # get the same X id): watch only a shown window of another process.
        w = wait_for(lambda: next((x for x in find_windows(visible=True) if window_pid(x) not in (first.pid, None)),
                                  None), 60)
        assert w, ("the restarted launcher has no window", wine.log_lines())
        wait_up_to_date(wine, w)
        lines = wine.log_lines()
        order = ["démarrage", "nouvelle version du lanceur : téléchargement", "lanceur remplacé : redémarrage",
                 "démarrage (après mise à jour du lanceur)"]
        assert [line for line in lines if line in order] == order, lines
        # The new launcher runs from its ".new" and has copied itself over
        # the launcher's name; the next start from there removes the ".new".
        assert "nouveau lanceur mis en place" in lines, lines
        assert exe.read_bytes() == new_exe
        assert not Path(str(exe) + ".tmp").exists() and part_files(folder) == []
        assert installed_files(folder, SMALL_GAME) == SMALL_GAME
        launcher_blobs = [row for row in srv.blob_requests() if row[0] == "/blobs/" + sha256(new_exe)]
        assert len(launcher_blobs) == 1, srv.blob_requests()
        wine.stop_all()
        Path(str(exe) + ".old").write_bytes(old_exe)  # as a launcher that swapped by renames leaves it
        again = wine.start(exe)
        launcher_window(again)
        assert wait_for(lambda: not Path(str(exe) + ".new").exists() and not Path(str(exe) + ".old").exists(),
                        10), "the next start left the .new or the .old"
        assert exe.read_bytes() == new_exe


@test
def update_server_status_dot_follows_the_game_server(wine):
    """Table: server.cfg host -> the status dot's colour."""
    cases = [
        # (name, ADDR, listen on 127.0.0.1:13000, expected colour)
        ("listening", "127.0.0.1", True, (0x4A, 0xDE, 0x80)),
        ("closed", "127.0.0.2", False, (0xE0, 0x45, 0x3A)),
    ]
    problems = []
    for name, host, listen, colour in cases:
        restart(wine)
        listener = GameServerListener() if listen else None
        try:
            folder = game_folder("upd-probe-" + name, server=host, update_url=f"http://127.0.0.1:{free_port()}/")
            assert f"ADDR {host}" in (folder / "server.cfg").read_text()
            w = launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))

            def dot():
                rgb = Capture(w, f"probe-{name}").pixel(414, 532)
                return all(abs(a - b) <= 24 for a, b in zip(rgb, colour)) and rgb
            if not wait_for(dot, 30, 0.5):
                problems.append(f"{name}: dot is {Capture(w, f'probe-{name}').pixel(414, 532)}, want {colour}")
        finally:
            if listener:
                listener.__exit__()
    assert not problems, problems


@test
def update_hostile_servers_leave_the_old_file(wine):
    """Table: broken answers for a blob (and the list); the old file stays,
    the log names the reason, and no .part is left, but for a body cut short:
    its .part keeps what came (the start of the file, nothing else) for
    Retry to go on from."""
    new = noise(300_000, 7)
    cases = [
        # (server mode, log line)
        ("long", "téléchargement en échec : écriture impossible"),
        ("flip", "téléchargement en échec : fichier reçu abîmé"),
        # A body cut short: Windows' WinHTTP fails the read ("connexion coupée");
        # Wine's ends the body early, and the size check then refuses it.
        ("cut", ("téléchargement en échec : connexion coupée",
                 "téléchargement en échec : fichier reçu abîmé")),
        ("cut-chunked", ("téléchargement en échec : connexion coupée",
                         "téléchargement en échec : fichier reçu abîmé")),
        ("404", "téléchargement en échec : réponse 404"),
        ("206", "téléchargement en échec : réponse 206"),
        ("304", "téléchargement en échec : réponse 304"),
        ("huge-list", "liste des fichiers injoignable : écriture impossible"),
    ]
    site = Path(tempfile.mkdtemp(prefix="arvenhal-hostile-"))
    problems = []
    try:
        publish(release("upd-hostile", {"data/x.bin": new}), site, "hostile")
        for mode, expected in cases:
            restart(wine)
            with HostileServer(site, mode) as srv:
                folder = game_folder("upd-hostile-" + mode, update_url=srv.url)
                (folder / "data").mkdir()
                old = noise(300_000, 8)
                (folder / "data" / "x.bin").write_bytes(old)
                w = launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))
                allowed = expected if isinstance(expected, tuple) else (expected,)
                seen = wait_for(lambda: [line for line in wine.log_lines() if line in allowed], 60)
                if not seen:
                    problems.append(f"{mode}: no line {allowed!r} in {wine.log_lines()}")
                    continue
                if len(allowed) > 1:
                    print(f"  ({mode}: {seen[0]})")
                wait_shown_phase(wine, w, (4, 5), 60)  # the run has ended
                if (folder / "data" / "x.bin").read_bytes() != old:
                    problems.append(f"{mode}: the old file changed")
                parts = part_files(folder)
                if mode.startswith("cut") and parts == ["data/x.bin.part"]:
                    kept = (folder / parts[0]).read_bytes()
                    if not new.startswith(kept) or len(kept) >= len(new):
                        problems.append(f"{mode}: the .part holds {len(kept)} bytes that are not the file's start")
                elif parts:
                    problems.append(f"{mode}: left {parts}")
    finally:
        shutil.rmtree(site, ignore_errors=True)
    assert not problems, problems


@test
def update_target_held_open_without_delete_sharing_is_not_replaced(wine):
    hold = helper_exe("hold_file", "tests/e2e/hold_file_win32.cpp")
    with UpdateServer() as srv:
        new = noise(200_000, 11)
        srv.publish(release("upd-held", {"data/x.bin": new}), "held")
        folder = game_folder("upd-held", update_url=srv.url)
        (folder / "data").mkdir()
        old = noise(200_000, 12)
        target = folder / "data" / "x.bin"
        target.write_bytes(old)
        holder = subprocess.Popen(["wine", str(hold), "Z:" + str(target).replace("/", "\\"), "90"],
                                  env=wine.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  start_new_session=True, text=True)
        wine.started.append(holder)
        assert holder.stdout.readline().strip() == "held", "the helper could not open the file"
        w = launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))
        expected = "téléchargement en échec : fichier utilisé par un autre programme"
        assert wait_for(lambda: expected in wine.log_lines(), 60), wine.log_lines()
        wait_shown_phase(wine, w, (4, 5), 60)  # the run has ended
        assert target.read_bytes() == old
        assert part_files(folder) == []
        assert len(srv.blob_requests()) == 1


def menu_item_darkness(shot_path, x0, y0, w=260, h=140):
    """The darkest luminance of each text row of the popup menu found in the
    screen region (x0, y0, w, h): the menu is the light rectangle there."""
    r = run(["convert", str(shot_path), "-crop", f"{w}x{h}+{x0}+{y0}", "-depth", "8", "gray:-"], text=False)
    px = r.stdout
    def is_light(x, y):
        return px[y * w + x] > 200
    # The menu: the rows mostly light, then the columns mostly light in them.
    menu_rows = [y for y in range(h) if sum(is_light(x, y) for x in range(w)) > 80]
    if not menu_rows:
        return []  # not drawn yet
    menu_cols = [x for x in range(w) if sum(is_light(x, y) for y in menu_rows) > len(menu_rows) // 2]
    left, right = min(menu_cols) + 4, max(menu_cols) - 4
    top, bottom = min(menu_rows) + 4, max(menu_rows) - 4
    rows = []  # (first row, last row, darkest) of each band of text
    for y in range(top, bottom + 1):
        darkest = min(px[y * w + x] for x in range(left, right + 1))
        if darkest < 190:
            if rows and rows[-1][1] == y - 1:
                rows[-1] = (rows[-1][0], y, min(rows[-1][2], darkest))
            else:
                rows.append((y, y, darkest))
    return [darkest for *_, darkest in rows]


def gear_menu_rows(w, name):
    """Opens the gear menu, reads the darkness of its three items' texts from
    a picture of the screen, and closes it again."""
    before = visible_windows()
    click(w, 863, 20)
    assert wait_for(lambda: visible_windows() - before, 15), "no menu opened"
    x, y = window_position(w)

    def three_items():
        rows = menu_item_darkness(screenshot(name), x + 760, y + 25)
        return rows if len(rows) == 3 else None
    rows = wait_for(three_items, 15) or menu_item_darkness(SCREENS / f"{name}.png", x + 760, y + 25)
    xdo("key", "Escape")
    assert wait_for(lambda: not visible_windows() - before, 15), "Escape did not dismiss the menu"
    return rows


@test
def update_silent_server_times_out_while_the_window_stays_usable(wine):
    """A server that accepts and never answers. While the run waits for it,
    the window shows "checking for updates" with "Check and repair files"
    greyed, and still answers the mouse. The run then ends as unreachable
    through whichever comes first: the limit on the answer's headers, 30 s
    after the request (the launcher's own: Wine's winhttp applies no
    time-out to a response that never starts), or the server hanging up,
    45 s after the request. Each
    expectation is checked against what the window showed at that moment, so
    a slow machine meets the same rules as a fast one."""
    line = "liste des fichiers injoignable : serveur de mise à jour injoignable"
    with SilentServer() as srv:
        folder = game_folder("upd-silent", update_url=srv.url)
        w = launcher_window(wine.start(folder / "ArvenhalLauncher.exe"))
        assert wait_for(lambda: srv.held, 60), "the launcher did not connect"
        connected = time.monotonic()
        assert wait_shown_phase(wine, w, (0, 4), 60) == 0 or time.monotonic() - connected > 25, \
            "the run ended before the receive time-out"
        xdo("mousemove", "--window", w, 935, 20)  # the close button turns red when hovered
        assert wait_for(lambda: reddish(Capture(w, "silent-hover").pixel(925, 12)), 15), \
            "the window does not answer the mouse"
        xdo("mousemove", "--window", w, 400, 300)
        going = wine.shown_phase() == 0
        busy = gear_menu_rows(w, "silent-menu-busy")
        assert len(busy) == 3, busy
        if going and wine.shown_phase() == 0:  # the run went on all the while the menu was open
            assert busy[0] < 80 and busy[1] > 90, f"the middle item is not greyed during the run: {busy}"
        else:
            print("  (the run ended while the menu was open: greying not checked)")
        timed_out = wait_for(lambda: line in wine.log_lines(), max(0.0, 45 - (time.monotonic() - connected)), 0.5)
        waited = time.monotonic() - connected
        if timed_out:
            assert waited > 25, f"the run gave up {waited:.0f} s after the request, before the receive time-out"
        print(f"  (receive time-out {'after %.0f s' % waited if timed_out else 'did not fire within 45 s'})")
        srv.hang_up()
        assert wait_for(lambda: line in wine.log_lines(), 60), wine.log_lines()
        wait_shown_phase(wine, w, (4,), 60)
        assert wait_for(lambda: card_state(w, "silent-ended") == "unreachable", 15), \
            f"the window drew 'unreachable' but {SCREENS / 'silent-ended.png'} shows no red bar"
        idle = gear_menu_rows(w, "silent-menu-idle")
        assert len(idle) == 3 and idle[0] < 80 and idle[1] < 80, f"the middle item stays greyed: {idle}"


if __name__ == "__main__":
    import run_e2e

    run_e2e.TESTS[:] = TESTS
    sys.exit(run_e2e.main())

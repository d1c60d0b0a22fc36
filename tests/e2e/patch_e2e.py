#!/usr/bin/env python3
"""End-to-end tests of patching by chunks: the real launcher under Wine
updating a large file from nginx on 127.0.0.1 serving sites made by
arvenhal-publish, with the documented configuration or one directive added
(a slow server, a server that ignores ranges). What is checked is what the
player gets (the folder, byte for byte) and what the server had to send
(its access log).

Usage: patch_e2e.py [-k NAME]   (DISPLAY must be set)
       or through run_e2e.py, which registers these tests too.

The release data and the configuration helper serve bench_patch.py as well."""
import gzip
import hashlib
import random
import sys

from harness import E2E, game_folder, release, start_and_wait_up_to_date, wait_for
from servers import CONF, UpdateServer, sign

TESTS = []


def test(fn):
    TESTS.append(fn)
    return fn


# --- Release data, configurations, what was served ------------------------------------------------------------------

MiB = 1 << 20
MAX_CHUNK = 256 * 1024  # the publisher's largest chunk
PATCH_FETCHERS = 8      # chunks the launcher fetches at once for one file

# Bytes 0x61..0x70 only: half the entropy of noise, so these stretches deflate.
LOW_ENTROPY = bytes(0x61 + (i & 0x0F) for i in range(256))


def game_file(size, seed):
    """A file like a game's data: stretches of 64 KiB to 1 MiB, about six in
    ten of them noise (as compressed textures and sounds are) and the rest
    of 16 letters in random order (as tables and scripts compress about
    twice)."""
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        data = rng.randbytes(rng.randrange(64 * 1024, MiB))
        out += data.translate(LOW_ENTROPY) if rng.random() < 0.4 else data
    return bytes(out[:size])


def next_release(old, seed, stretches, stretch, insertion=0):
    """`old` with `stretches` stretches of about `stretch` bytes replaced at
    places spread over the file and, when `insertion`, that many new bytes
    inserted at a third of the file (which moves everything after it). The
    new bytes and the number of bytes changed or inserted: the floor of what
    any patch must carry."""
    rng = random.Random(seed)
    new = bytearray(old)
    changed = 0
    span = len(old) // stretches
    for k in range(stretches):
        n = rng.randrange(stretch // 2, stretch * 3 // 2)
        at = k * span + rng.randrange(max(1, span - n))
        new[at:at + n] = rng.randbytes(n)
        changed += n
    if insertion:
        at = len(new) // 3
        new[at:at] = rng.randbytes(insertion)
        changed += insertion
    return bytes(new), changed


def conf_with(name, extra):
    """The documented update server configuration with `extra` (directives
    or locations) added at the end of its server block, as a file for
    UpdateServer(conf=...)."""
    text = CONF.read_text().rstrip()
    assert text.endswith("}"), f"{CONF} does not end with its server block"
    path = E2E / "nginx-conf" / f"{name}.conf"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text[:-1] + extra + "}\n")
    return path


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def served(srv, since=0):
    """(uri, status, body bytes) of the answers after the first `since`."""
    return [(uri, status, sent) for uri, status, sent, _ in srv.access()[since:]]


def body_bytes(rows):
    return sum(sent for _, _, sent in rows)


def installed_files(folder, files):
    return {path: (folder / path).read_bytes() if (folder / path).is_file() else None for path in files}


def part_files(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*.part"))


def patch_failures(wine):
    """Log lines of patches given up for the whole blob."""
    return [line for line in wine.log_lines() if line.startswith(("correctif par morceaux abandonné",
                                                                   "index des morceaux refusé"))]


def restart(wine):
    """Ends every Wine process of the run (launchers included) and empties the log."""
    wine.stop_all()
    wine.clean_user_data()


def install_first_release(wine, srv, name, files):
    """Publishes `files` as release 1 and installs it with the launcher: the
    source folder and the game folder."""
    source = release(name, files)
    srv.publish(source, "1")
    folder = game_folder(name, update_url=srv.url)
    start_and_wait_up_to_date(wine, folder)
    assert installed_files(folder, files) == files, "release 1 was not installed"
    restart(wine)
    return source, folder


def publish_next(srv, name, files, version="2"):
    source = release(name, files)
    srv.publish(source, version)
    return source


# --- Tests ------------------------------------------------------------------------------------------------------------


FIRST = game_file(12 * MiB, 1)
SECOND, SECOND_CHANGED = next_release(FIRST, 2, stretches=5, stretch=20_000, insertion=3000)


@test
def patch_next_release_fetches_only_changed_chunks(wine):
    first = {"data/world.pak": FIRST, "hello.txt": b"hello"}
    second = {"data/world.pak": SECOND, "hello.txt": b"hello"}
    with UpdateServer() as srv:
        _, folder = install_first_release(wine, srv, "patch-next", first)
        publish_next(srv, "patch-next", second)
        assert f"chunks {sha256(SECOND)} " in (srv.site / "manifest.txt").read_text(), "no chunk index published"
        mark = len(srv.access())
        start_and_wait_up_to_date(wine, folder)
        rows = served(srv, mark)
        assert installed_files(folder, second) == second, "the folder is not release 2"
        assert part_files(folder) == []
        # Changed chunks come as stored chunks or as their changed pieces,
        # ranges of the blob; never the whole blob.
        chunks = [row for row in rows if row[0].startswith("/chunks/")]
        pieces = [row for row in rows if row[0].startswith("/blobs/")]
        assert pieces, f"no chunk was built from its pieces: {rows}"
        assert all(status == 200 for _, status, _ in chunks), rows
        assert all(status == 206 for _, status, _ in pieces), f"a whole blob was fetched: {rows}"
        assert patch_failures(wine) == [], wine.log_lines()
        sent = body_bytes(rows)
        assert SECOND_CHANGED <= sent < len(SECOND) // 5, \
            f"{sent} bytes served for {SECOND_CHANGED} changed in a file of {len(SECOND)}"


@test
def patch_killed_midway_goes_on_from_its_part(wine):
    """Table: a transfer killed (every launcher process, as a power cut or
    the task manager would) once its ".part" holds at least 40 % of the
    file, then the launcher started again. A run that nobody interrupts,
    from the same starting point in a folder of its own, says what the
    transfer needs; the two runs of the killed one together may cost at
    most a tenth more, plus the chunks that were in flight. nginx sends
    each answer slowly enough to be caught."""
    changed, _ = next_release(FIRST, 3, stretches=20, stretch=40_000)
    cases = [
        # (name, copy in the folder before, new content, nginx rate per answer)
        ("whole download", None, FIRST, "2m"),
        ("patch", FIRST, changed, "100k"),
    ]
    target = "data/world.pak"
    problems = []
    for name, old, new, rate in cases:
        restart(wine)
        slug = "patch-killed-" + name.replace(" ", "-")
        with UpdateServer(conf=conf_with(slug, f"    limit_rate {rate};\n")) as srv:
            publish_next(srv, slug, {target: new})
            folders = []
            for run in ("whole-run", "killed"):
                folder = game_folder(f"{slug}-{run}", update_url=srv.url)
                if old is not None:
                    (folder / "data").mkdir()
                    (folder / target).write_bytes(old)
                folders.append(folder)

            start_and_wait_up_to_date(wine, folders[0], timeout=180)
            needed = body_bytes(served(srv))
            restart(wine)

            folder = folders[1]
            part = folder / (target + ".part")
            mark = len(srv.access())
            wine.start(folder / "ArvenhalLauncher.exe")
            held = wait_for(lambda: part.exists() and part.stat().st_size >= len(new) * 2 // 5, 120, 0.05)
            wine.stop_all()
            kept = part.stat().st_size if part.exists() else None
            installed = (folder / target).read_bytes() if (folder / target).exists() else None
            if not held or kept is None or kept >= len(new) or installed == new:
                problems.append(f"{name}: not caught midway (.part of {kept} bytes)")
                continue
            wine.clean_user_data()
            start_and_wait_up_to_date(wine, folder, timeout=180)
            rows = served(srv, mark)
            sent = body_bytes(rows)
            bound = 1.1 * (needed + PATCH_FETCHERS * MAX_CHUNK)
            print(f"  ({name}: killed with {kept} of {len(new)} bytes in its .part; {sent} bytes served in the two "
                  f"runs, {needed} in one uninterrupted run)")
            if (folder / target).read_bytes() != new:
                problems.append(f"{name}: the file is not the new one")
            if part_files(folder):
                problems.append(f"{name}: left {part_files(folder)}")
            if sent > bound:
                problems.append(f"{name}: {sent} bytes served, more than {bound:.0f}: {rows}")
            if patch_failures(wine):
                problems.append(f"{name}: {patch_failures(wine)}")
    assert not problems, problems


@test
def patch_server_without_ranges_still_installs(wine):
    """Table: a ".part" holding the first half of the file, as a killed
    launcher leaves one, and a server that answers ranged requests with 206
    (the documented one) or ignores them (max_ranges 0: a 200 with the
    whole file). A file too small to be cut into chunks goes on from its
    ".part" with a ranged request, or asks again plainly; a large one goes
    on chunk by chunk and needs no ranges."""
    small = game_file(600_000, 4)
    cases = [
        # (name, content, ignore ranges, blob answers expected, most bytes served)
        ("small, ranges", small, False, [206], len(small) - len(small) // 2),
        ("small, no ranges", small, True, [200, 200], 2 * len(small)),
        ("large, no ranges", FIRST, True, [], len(FIRST) * 6 // 10),
    ]
    problems = []
    for name, data, no_ranges, answers, most in cases:
        restart(wine)
        slug = "patch-ranges-" + name.replace(", ", "-").replace(" ", "-")
        conf = conf_with(slug, "    max_ranges 0;\n") if no_ranges else CONF
        with UpdateServer(conf=conf) as srv:
            files = {"data/world.pak": data}
            publish_next(srv, slug, files, version="1")
            folder = game_folder(slug, update_url=srv.url)
            (folder / "data").mkdir()
            (folder / "data" / "world.pak.part").write_bytes(data[:len(data) // 2])
            start_and_wait_up_to_date(wine, folder)
            rows = served(srv)
            blobs = [status for uri, status, _ in rows if uri == "/blobs/" + sha256(data)]
            if installed_files(folder, files) != files:
                problems.append(f"{name}: the file is not the published one")
            if part_files(folder):
                problems.append(f"{name}: left {part_files(folder)}")
            if blobs != answers:
                problems.append(f"{name}: blob answers {blobs}, expected {answers}")
            for_file = body_bytes([row for row in rows if row[0].startswith(("/blobs/", "/chunks/", "/indexes/"))])
            if for_file > most:
                problems.append(f"{name}: {for_file} bytes served for the file, more than {most}: {rows}")
    assert not problems, problems


@test
def patch_list_without_chunk_lines_installs_whole_blobs(wine):
    """The same release with its chunks lines taken out of the list (and the
    list signed again with the test key): what a launcher is served by a
    publisher that cuts no chunks. It updates by the whole blob."""
    first = {"data/world.pak": FIRST, "hello.txt": b"hello"}
    second = {"data/world.pak": SECOND, "hello.txt": b"hello"}
    with UpdateServer() as srv:
        _, folder = install_first_release(wine, srv, "patch-no-chunks", first)
        publish_next(srv, "patch-no-chunks", second)
        listed = (srv.site / "manifest.txt").read_bytes()
        lines = listed.splitlines(keepends=True)
        kept = [line for line in lines if not line.startswith(b"chunks ")]
        assert len(lines) - len(kept) == 1, listed
        text = b"".join(kept)
        (srv.site / "manifest.txt").write_bytes(text)
        (srv.site / "manifest.sig").write_bytes(sign(text))
        packed = srv.site / "manifest.txt.gz"
        if packed.exists():
            packed.write_bytes(gzip.compress(text))
        mark = len(srv.access())
        start_and_wait_up_to_date(wine, folder)
        rows = served(srv, mark)
        assert installed_files(folder, second) == second, "the folder is not release 2"
        assert part_files(folder) == []
        fetched = [(uri, status) for uri, status, _ in rows if uri.startswith(("/blobs/", "/chunks/", "/indexes/"))]
        assert fetched == [("/blobs/" + sha256(SECOND), 200)], rows


if __name__ == "__main__":
    import run_e2e

    run_e2e.TESTS[:] = TESTS
    sys.exit(run_e2e.main())

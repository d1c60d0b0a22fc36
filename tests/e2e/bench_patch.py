#!/usr/bin/env python3
"""Patch benchmarks of the real launcher under Wine against nginx on
127.0.0.1, next to zsync and casync rebuilding the same file from the same
server; run by scripts/bench_patch.sh. Prints figures only.

Release 1 is one game-like file of 200 MiB (patch_e2e.game_file); release 2
replaces about 1 % of it in 40 stretches spread over the file and inserts
12,345 bytes at a third, which moves everything after. Both are published
with arvenhal-publish to a site that nginx serves with the documented
configuration, plus two plain folders beside it: /zsync/ (zsyncmake's
control file and the new file) and /casync/ (casync's .caibx index and chunk
store). Every figure of bytes and requests comes from nginx's access log
($body_bytes_sent of each answer)."""
import hashlib
import os
import shutil
import sys
import time

from bench_update import timed_run
from harness import E2E, Wine, game_folder, run, wait_for
from patch_e2e import MiB, conf_with, game_file, next_release, patch_failures
from servers import UpdateServer, publish

BENCH = E2E / "bench-patch"
SIZE = 200 * MiB
TARGET = "data/world.pak"
TOOLS = ("zsync", "zsyncmake", "casync")

# The documented configuration serves only the launcher's names; the two
# references get folders of their own on the same server.
REFERENCES = """
    location ^~ /zsync/ {
        types { }
        default_type application/octet-stream;
    }
    location ^~ /casync/ {
        types { }
        default_type application/octet-stream;
    }
"""


def sha256_file(path):
    return run(["sha256sum", str(path)], timeout=120).stdout[:64]


def served_since(srv, mark):
    """(body bytes, requests, statuses) of the answers after the first `mark`."""
    rows = srv.access()[mark:]
    statuses = {}
    for _, status, _, _ in rows:
        statuses[status] = statuses.get(status, 0) + 1
    return sum(sent for _, _, sent, _ in rows), len(rows), statuses


def settled(srv):
    """The number of access log lines once nginx has logged every answer
    (an answer cut by a killed client is logged when nginx notices)."""
    def steady():
        n = len(srv.access())
        time.sleep(0.5)
        return len(srv.access()) == n and n
    return wait_for(steady, 10, 0)


def mb(n):
    return n / 1e6


def timed_tool(cmd, timeout=600):
    t0 = time.time()
    r = run(cmd, timeout=timeout)
    if r.returncode != 0:
        raise SystemExit(f"{cmd[0]} failed: {r.stdout}{r.stderr}")
    return time.time() - t0


def main():
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        raise SystemExit(f"missing {', '.join(missing)}: install the Debian packages zsync and casync "
                         "(scripts/setup.sh)")
    shutil.rmtree(BENCH, ignore_errors=True)
    BENCH.mkdir(parents=True)
    wine = Wine(E2E / "bench-prefix")
    wine.stop_all()

    t0 = time.time()
    old = game_file(SIZE, 1)
    new, changed = next_release(old, 2, stretches=40, stretch=50_000, insertion=12_345)
    sources = {}
    for name, data in (("r1", old), ("r2", new)):
        path = BENCH / "src" / name / TARGET
        path.parent.mkdir(parents=True)
        path.write_bytes(data)
        sources[name] = path
    new_hash = hashlib.sha256(new).hexdigest()
    del old, new
    size = sources["r2"].stat().st_size
    print(f"release 1: {mb(SIZE):.1f} MB; release 2: {mb(size):.1f} MB, {mb(changed):.2f} MB changed in 40 "
          f"stretches and one insertion of 12,345 bytes (made in {time.time() - t0:.1f} s)")

    with UpdateServer(conf=conf_with("bench-patch", REFERENCES)) as srv:
        # Release 1, installed by the launcher as a player has it.
        t0 = time.time()
        publish(sources["r1"].parents[1], srv.site, "bench 1")
        print(f"publish release 1: {time.time() - t0:.1f} s")
        folder = game_folder("bench-patch", update_url=srv.url)
        target = folder / TARGET
        mark = len(srv.access())
        t = timed_run(wine, folder, expect=lambda: target.exists() and target.stat().st_size == SIZE)
        sent, requests, _ = served_since(srv, mark)
        print(f"fresh install of release 1 (whole blobs): {t:.1f} s from the launcher's start, "
              f"{mb(sent):.1f} MB in {requests} requests")

        t0 = time.time()
        out = publish(sources["r2"].parents[1], srv.site, "bench 2")
        print(f"publish release 2: {time.time() - t0:.1f} s; the tool says:")
        for line in out.splitlines():
            if line.startswith("a player with serial"):
                print("  " + line)

        # The references: the same new file, made into their own forms.
        (srv.site / "zsync").mkdir()
        (srv.site / "casync").mkdir()
        os.link(srv.site / "blobs" / new_hash, srv.site / "zsync" / "world.pak")
        tz = timed_tool(["zsyncmake", "-u", "world.pak", "-o", str(srv.site / "zsync" / "world.pak.zsync"),
                         str(srv.site / "zsync" / "world.pak")])
        tc = timed_tool(["casync", "make", f"--store={srv.site / 'casync' / 'world.castr'}",
                         str(srv.site / "casync" / "world.caibx"), str(sources["r2"])])
        run(["chmod", "-R", "a+rX", str(srv.site)])
        print(f"zsyncmake: {tz:.1f} s; casync make: {tc:.1f} s")

        rows = []  # (name, bytes, requests, seconds, statuses)

        # The launcher: release 1 installed, release 2 listed.
        mark = settled(srv)
        t = timed_run(wine, folder, expect=lambda: target.stat().st_size == size)
        if sha256_file(target) != new_hash:
            raise SystemExit("the launcher's patch did not make release 2")
        sent, requests, statuses = served_since(srv, mark)
        rows.append(("launcher", sent, requests, t, statuses))
        given_up = patch_failures(wine)

        # zsync and casync, each from the old file to a new one.
        for name, cmd in (
                ("zsync", ["zsync", "-q", "-i", str(sources["r1"]), "-o", str(BENCH / "zsync.out"),
                           srv.url + "zsync/world.pak.zsync"]),
                ("casync", ["casync", "extract", f"--store={srv.url}casync/world.castr",
                            f"--seed={sources['r1']}", srv.url + "casync/world.caibx", str(BENCH / "casync.out")])):
            mark = settled(srv)
            t = timed_tool(cmd)
            if sha256_file(BENCH / f"{name}.out") != new_hash:
                raise SystemExit(f"{name} did not make release 2")
            sent, requests, statuses = served_since(srv, mark)
            rows.append((name, sent, requests, t, statuses))
            (BENCH / f"{name}.out").unlink()

        print(f"patch of release 1 to release 2 ({mb(size):.1f} MB):")
        print(f"  {'':10} {'served MB':>10} {'% of file':>10} {'requests':>9} {'time s':>8}   answers")
        for name, sent, requests, t, statuses in rows:
            answers = ", ".join(f"{n} x {status}" for status, n in sorted(statuses.items()))
            print(f"  {name:10} {mb(sent):10.2f} {100 * sent / size:10.2f} {requests:9d} {t:8.1f}   {answers}")
        print(f"  {'floor':10} {mb(changed):10.2f} {100 * changed / size:10.2f}   (the changed and inserted bytes)")
        print("  (the launcher's time runs from its start to the end of its run, the list fetch and the check "
              "of the installed file included)")
        if given_up:
            print(f"  the launcher gave up patching: {given_up}")
        shutil.rmtree(folder, ignore_errors=True)

        # A fresh install of release 2: whole blobs.
        folder = game_folder("bench-fresh", update_url=srv.url)
        target = folder / TARGET
        mark = settled(srv)
        t = timed_run(wine, folder, expect=lambda: target.exists() and target.stat().st_size == size)
        sent, requests, _ = served_since(srv, mark)
        print(f"fresh install of release 2 (whole blobs): {t:.1f} s from the launcher's start = "
              f"{mb(size) / t:.0f} MB/s; {mb(sent):.1f} MB served ({sent / size:.3f} x the file) "
              f"in {requests} requests")
        shutil.rmtree(folder, ignore_errors=True)

        # The same fresh install, every launcher process killed once its
        # ".part" holds half the file, then started again.
        folder = game_folder("bench-cut", update_url=srv.url)
        target = folder / TARGET
        part = folder / (TARGET + ".part")
        mark = settled(srv)
        wine.clean_user_data()
        wine.start(folder / "ArvenhalLauncher.exe")
        caught = wait_for(lambda: part.exists() and part.stat().st_size >= size // 2, 300, 0.02)
        wine.stop_all()
        if not caught or target.exists():
            raise SystemExit("the cut install was not caught midway")
        kept = part.stat().st_size
        t = timed_run(wine, folder, expect=lambda: target.exists() and target.stat().st_size == size)
        if sha256_file(target) != new_hash:
            raise SystemExit("the resumed install did not make release 2")
        settled(srv)
        sent, requests, statuses = served_since(srv, mark)
        answers = ", ".join(f"{n} x {status}" for status, n in sorted(statuses.items()))
        print(f"cut install: killed with {mb(kept):.1f} MB ({100 * kept / size:.0f} %) in its .part; the second run "
              f"took {t:.1f} s; {mb(sent):.1f} MB served in all = {sent / size:.3f} x the file "
              f"in {requests} requests ({answers})")
        if patch_failures(wine):
            print(f"  the resumed run gave up patching: {patch_failures(wine)}")
        shutil.rmtree(folder, ignore_errors=True)
    wine.stop_all()
    shutil.rmtree(BENCH, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

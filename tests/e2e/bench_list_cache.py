#!/usr/bin/env python3
"""Benchmark of the file list at scale: what launcher starts cost the update
server (the origin) behind a caching edge, before and after the list became
cacheable. Run by scripts/bench_list_cache.sh; prints figures only.

Both runs serve the same 20,000-file release from nginx (UpdateServer, with
the documented configuration or, before, that configuration with the list's
old no-store rules), put the documented caching edge (EdgeServer) in front,
and play 1,000 launcher starts through the edge: 300 players starting 3 or 4
times each, spread over 90 s, with a new release published at 45 s.
  before  every start fetches manifest.txt and manifest.sig in full;
  after   as the launcher does now: a player keeps its last verified list and
          signature with their ETags and asks If-None-Match; a pair that does
          not verify is asked for once more with Cache-Control: no-cache.
          Players on Windows accept gzip; those under Wine do not.
The origin's and the edge's access logs give the figures. Beside them, the
least the origin could serve: each file and form once per release."""
import gzip
import hashlib
import http.client
import random
import re
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from harness import run
from servers import CONF, KEYS, EdgeServer, UpdateServer, sign

FILES = 20_000
PLAYERS = 300
STARTS = 1_000
SECONDS = 90.0
PUBLISH_AT = 45.0
WITHOUT_COPY = 0.2  # players who start with no list (a new install)
UNDER_WINE = 0.1  # players whose launcher cannot decode gzip
PUBLIC_KEY = KEYS / "test-signing-public.pem"

# The list's locations as they were before the list became cacheable.
BEFORE_LIST_LOCATIONS = """    location = /manifest.txt {
        types { }
        default_type text/plain;
        add_header Cache-Control "no-cache, no-store, must-revalidate" always;
    }
    location = /manifest.sig {
        types { }
        default_type application/octet-stream;
        add_header Cache-Control "no-cache, no-store, must-revalidate" always;
    }
"""


def before_conf(folder):
    """The documented configuration with the list's old rules, as a file."""
    locations = r"(?s)    location = /manifest\.txt \{.*?\n    \}\n\s*location = /manifest\.sig \{.*?\n    \}\n"
    text, n = re.subn(locations, BEFORE_LIST_LOCATIONS, CONF.read_text())
    assert n == 1, f"{CONF}: the two list locations were not found together"
    path = Path(folder) / "before.conf"
    path.write_text(text)
    return path


# --- Releases ------------------------------------------------------------------------------------------------------


def release_lists(rng):
    """Two releases of a 20,000-file game as arvenhal-publish writes them:
    the second changes 2 % of the files' contents."""
    kinds = [("data/maps", "map", "dat", True), ("data/textures", "tex", "dds", False),
             ("data/sounds", "sfx", "ogg", False), ("data/models", "mesh", "mdl", False),
             ("data/ui", "panel", "xml", True), ("data/lang", "strings", "txt", False)]
    files = []
    for i in range(FILES):
        folder, stem, ext, compressible = kinds[i % len(kinds)]
        path = f"{folder}/{stem}_{i:05}.{ext}"
        size = int(2 ** rng.uniform(10, 25))
        files.append([path, hashlib.sha256(f"{path} 1".encode()).hexdigest(), size, compressible])
    files.sort()

    def text(serial, version):
        launcher = hashlib.sha256(b"launcher").hexdigest()
        lines = [f"version {version}", f"serial {serial}", f"launcher {launcher} 2318336"]
        lines += [f"file {digest} {size} {path}" for path, digest, size, _ in files]
        lines += [f"gz {digest} {size * 2 // 5}" for _, digest, size, compressible in files if compressible]
        return ("\n".join(lines) + "\n").encode()

    first = text(57, "2.4.1")
    for entry in rng.sample(files, FILES // 50):
        entry[1] = hashlib.sha256(f"{entry[0]} 2".encode()).hexdigest()
    return first, text(58, "2.4.2")


def published_files(listed, with_gz):
    """name -> bytes of what a publication writes beside the blobs."""
    files = {"manifest.sig": sign(listed), "manifest.txt": listed}
    if with_gz:
        files["manifest.txt.gz"] = gzip.compress(listed, compresslevel=9, mtime=0)
    return files


def switch(site, files):
    """Writes a release into site the way arvenhal-publish switches one:
    every file under a temporary name, then the signature, the .gz and the
    list renamed over the served ones."""
    for name, data in files.items():
        (site / f"{name}.tmp").write_bytes(data)
    for name in ("manifest.sig", "manifest.txt.gz", "manifest.txt"):
        if name in files:
            (site / f"{name}.tmp").rename(site / name)


# --- Players -------------------------------------------------------------------------------------------------------


class Verifier:
    """Whether a signature signs a list under the test key, asked of openssl
    once per distinct pair (a run meets a handful)."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.known = {}
        self.lock = threading.Lock()

    def __call__(self, listed, signature):
        key = (hashlib.sha256(listed).digest(), signature)
        with self.lock:
            if key not in self.known:
                (self.folder / "list").write_bytes(listed)
                (self.folder / "sig.der").write_bytes(der_signature(signature))
                r = run(["openssl", "dgst", "-sha256", "-verify", str(PUBLIC_KEY), "-signature",
                         str(self.folder / "sig.der"), str(self.folder / "list")])
                self.known[key] = r.returncode == 0
            return self.known[key]


def der_signature(raw):
    """The launcher's 64-byte r || s as the DER sequence that openssl reads."""
    def integer(value):
        body = value.lstrip(b"\0") or b"\0"
        if body[0] & 0x80:
            body = b"\0" + body
        return b"\x02" + bytes([len(body)]) + body
    if len(raw) != 64:
        return b""
    body = integer(raw[:32]) + integer(raw[32:])
    return b"\x30" + bytes([len(body)]) + body


class Player:
    def __init__(self, gzip_ok):
        self.gzip_ok = gzip_ok
        self.copy = None  # (list, signature) last verified, or None
        self.tags = {}  # path -> ETag that came with the copy
        self.lock = threading.Lock()  # one start at a time


class Outcomes:
    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}

    def add(self, what):
        with self.lock:
            self.counts[what] = self.counts.get(what, 0) + 1


def get(conn, path, headers):
    conn.request("GET", path, headers=headers)
    r = conn.getresponse()
    body = r.read()
    if r.getheader("Content-Encoding") == "gzip":
        body = gzip.decompress(body)
    return r.status, r.getheader("ETag"), body


def start(player, port, after, verify, outcomes, interned):
    """One launcher start: the list, then its signature, checked together;
    after, with the launcher's copy, If-None-Match and one retry."""
    with player.lock:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        try:
            base = {"Accept-Encoding": "gzip, deflate"} if player.gzip_ok else {}

            def fetch(path, index, headers, conditional):
                tag = player.tags.get(path) if conditional and player.copy else None
                status, etag, body = get(conn, path, dict(headers, **({"If-None-Match": tag} if tag else {})))
                if status == 304:
                    return player.copy[index], tag
                assert status == 200, f"{path}: {status}"
                # Players hold the same few lists: keep one copy of each.
                return interned.setdefault(hashlib.sha256(body).digest(), body), etag

            listed, list_tag = fetch("/manifest.txt", 0, base, after)
            signature, sig_tag = fetch("/manifest.sig", 1, base, after)
            if after and not verify(listed, signature):
                # A cache may hold the two from different releases for a while.
                outcomes.add("asked again")
                fresh = dict(base, **{"Cache-Control": "no-cache", "Pragma": "no-cache"})
                listed, list_tag = fetch("/manifest.txt", 0, fresh, False)
                signature, sig_tag = fetch("/manifest.sig", 1, fresh, False)
            if not verify(listed, signature):
                outcomes.add("refused")
                return
            outcomes.add("serial 58" if b"\nserial 58\n" in listed else "serial 57")
            player.copy = (listed, signature)
            player.tags = {"/manifest.txt": list_tag, "/manifest.sig": sig_tag}
        finally:
            conn.close()


def schedule(rng):
    """(time, player index) of every start, in time order: each player's
    starts at least 3 s apart."""
    counts = [4] * (STARTS - 3 * PLAYERS) + [3] * (PLAYERS - (STARTS - 3 * PLAYERS))
    starts = []
    for index, n in enumerate(counts):
        while True:
            times = sorted(rng.uniform(0, SECONDS) for _ in range(n))
            if all(b - a >= 3 for a, b in zip(times, times[1:])):
                break
        starts += [(t, index) for t in times]
    return sorted(starts)


# --- One run -------------------------------------------------------------------------------------------------------


def traffic(rows):
    """(requests, bytes sent) of access log rows."""
    return len(rows), sum(int(row[4]) for row in rows)


def one_run(after, lists, rng, folder):
    """Plays the starts against a fresh origin and edge; the figures."""
    first, second = lists
    conf = CONF if after else before_conf(folder)
    verify = Verifier(folder)
    outcomes = Outcomes()
    interned = {}
    with UpdateServer(conf=conf) as origin, EdgeServer(origin.url) as edge:
        switch(origin.site, published_files(first, with_gz=after))
        run(["chmod", "-R", "a+rX", str(origin.site)])
        next_release = published_files(second, with_gz=after)
        players = [Player(gzip_ok=rng.random() >= UNDER_WINE) for _ in range(PLAYERS)]
        # Players who have the game got its list from the origin before the
        # run, as their launcher's form gives it (and its ETag).
        copies = {}
        for gzip_ok in (True, False):
            copies[gzip_ok] = Player(gzip_ok)
            start(copies[gzip_ok], origin.port, after, verify, Outcomes(), interned)
        for player in players:
            if rng.random() >= WITHOUT_COPY:
                player.copy, player.tags = copies[player.gzip_ok].copy, copies[player.gzip_ok].tags
        origin_before, edge_before = len(origin.log_rows()), len(edge.log_rows())

        t0 = time.monotonic()
        published = False
        with ThreadPoolExecutor(max_workers=48) as pool:
            pending = []
            for at, index in schedule(rng):
                if not published and at >= PUBLISH_AT:
                    time.sleep(max(0.0, t0 + PUBLISH_AT - time.monotonic()))
                    switch(origin.site, next_release)
                    published = True
                time.sleep(max(0.0, t0 + at - time.monotonic()))
                pending.append(pool.submit(start, players[index], edge.port, after, verify, outcomes, interned))
            for job in pending:
                job.result()
        wall = time.monotonic() - t0
        time.sleep(0.5)  # the last log lines
        origin_rows = origin.log_rows()[origin_before:]
        edge_rows = edge.log_rows()[edge_before:]
    cache = {}
    for row in edge_rows:
        cache[row[5]] = cache.get(row[5], 0) + 1
    statuses = {}
    for row in origin_rows:
        statuses[row[1]] = statuses.get(row[1], 0) + 1
    return {"origin": traffic(origin_rows), "edge": traffic(edge_rows), "wall": wall, "outcomes": outcomes.counts,
            "cache": cache, "origin statuses": statuses, "gzip players": sum(p.gzip_ok for p in players)}


def main():
    rng = random.Random(11)
    lists = release_lists(rng)
    plain, packed = len(lists[0]), len(gzip.compress(lists[0], compresslevel=9, mtime=0))
    print(f"list: {FILES:,} files, manifest.txt {plain:,} bytes, manifest.txt.gz {packed:,} bytes "
          f"({100 * packed / plain:.0f} %), manifest.sig 64 bytes")
    print(f"{STARTS:,} starts of {PLAYERS} players over {SECONDS:.0f} s through a caching nginx edge, "
          f"the next release published at {PUBLISH_AT:.0f} s; {100 * (1 - UNDER_WINE):.0f} % of players accept gzip, "
          f"{100 * WITHOUT_COPY:.0f} % start without a list")
    figures = {}
    for name, after in (("before", False), ("after", True)):
        with tempfile.TemporaryDirectory(prefix="arvenhal-bench-list-") as folder:
            figures[name] = f = one_run(after, lists, random.Random(23), folder)
        o = f["outcomes"]
        print(f"{name}: {f['wall']:.0f} s; starts ending with serial 57: {o.get('serial 57', 0)}, "
              f"serial 58: {o.get('serial 58', 0)}, refused: {o.get('refused', 0)}; "
              f"asked again with no-cache: {o.get('asked again', 0)}")
        print(f"{name}: origin answers {dict(sorted(f['origin statuses'].items()))}; "
              f"edge cache {dict(sorted(f['cache'].items()))}")

    # The least the origin could do: each file and form in full once per
    # release (the edge's revalidations every 30 s add a few 304s).
    forms = 3  # manifest.txt plain and gzip, manifest.sig
    floor_requests = forms * len(lists)
    floor_bytes = sum(len(lst) + len(gzip.compress(lst, compresslevel=9, mtime=0)) + 64 for lst in lists)
    b, a = figures["before"], figures["after"]
    rows = [("origin requests", b["origin"][0], a["origin"][0], floor_requests, "{:,}"),
            ("origin bytes sent (MB)", b["origin"][1] / 1e6, a["origin"][1] / 1e6, floor_bytes / 1e6, "{:,.1f}"),
            ("edge bytes to clients (MB)", b["edge"][1] / 1e6, a["edge"][1] / 1e6, None, "{:,.1f}")]
    print(f"{'':28}{'before':>12}{'after':>12}{'after/before':>14}{'floor':>10}")
    for label, before, after, floor, form in rows:
        ratio = f"{after / before:.4f}" if before else "-"
        print(f"{label:28}{form.format(before):>12}{form.format(after):>12}{ratio:>14}"
              f"{form.format(floor) if floor is not None else '':>10}")
    print("(floor: each file and form sent once per release, bodies only)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

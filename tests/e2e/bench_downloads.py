#!/usr/bin/env python3
"""Download benchmarks of the player's controls and of the line: the speed
limit, a shaped line, the adaptive transfer count, a mirror taking over, a
flaky server and a pause; run by scripts/bench_downloads.sh, each part by
its name. Prints figures only, each beside what the platform or a
reference does in the same run.

Every byte is counted where it passes: through tests/e2e/delay_proxy.py in
front of nginx (with no delay unless a part says otherwise), which notes
each piece it sends with its time, each exchange, and the requests in
flight at once; where a reader's pace matters (the limit), what the kernel
still holds on the proxy's connections (ss) is taken off, since loopback
sockets here grow to tens of MB. Launcher runs go from the launcher's start to its last
launcher.state write, with the window open; update_bench.exe runs are the
engine's own DownloadAll seconds, without the window.

Environment:
  ARVENHAL_WIN64         the win64 build folder (default build/win64): the
                         launcher, its resources and update_bench.exe
  ARVENHAL_PUBLISH       arvenhal-publish (default build/host's)
  ARVENHAL_BENCH_SCALE   a factor for every release's size (default 1), for
                         a busy machine; the limit part keeps its 25 s
  ARVENHAL_BENCH_ROUNDS  runs of each adaptive figure (default 3, the median)
"""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

import harness
import servers
from harness import E2E, FAILURE_PREFIXES, ROOT, Wine, game_folder, launcher_window, run, wait_for, xdo
from delay_proxy import DelayProxy
from servers import UpdateServer, publish, sign

# Relative to the source tree, as the build folders are named.
harness.WIN64 = ROOT / os.environ.get("ARVENHAL_WIN64", harness.WIN64)
servers.PUBLISH = ROOT / os.environ.get("ARVENHAL_PUBLISH", servers.PUBLISH)
WIN64 = harness.WIN64
SCALE = float(os.environ.get("ARVENHAL_BENCH_SCALE", "1"))
ROUNDS = int(os.environ.get("ARVENHAL_BENCH_ROUNDS", "3"))

BENCH = E2E / "bench-downloads"
SITES = BENCH / "sites"
MB = 1_000_000
MiB = 1 << 20
KiB = 1 << 10
# Where the status card draws its Pause / Resume button while downloading
# (render/status_card.cpp): right-aligned at the bar's end (x 622), on the
# line of the statistics (y 450 to 472 on the card of one window). A point
# on the button's text whatever its language.
PAUSE_BUTTON = (614, 461)
# Paths of what a download fetches, beside the list and its signature.
DOWNLOAD_PATHS = ("/blobs/", "/chunks/", "/indexes/")

SUMMARY = []  # (part, figure, beside, goal, met)


class BenchError(Exception):
    pass


def note(part, figure, beside, goal, met):
    SUMMARY.append((part, figure, beside, goal, "yes" if met else "NO"))


def load_line(part):
    one, five, _ = os.getloadavg()
    print(f"\n== {part} (load average {one:.2f}, {five:.2f} over 5 min) ==", flush=True)


def scaled(size):
    return max(4096, int(size * SCALE))


def by_ranges(size):
    """What the launcher does with a first install of a file this large, in words."""
    return " (fetched by ranges)" if size >= 16 * MiB else ""


# --- Releases ----------------------------------------------------------------------------------------------------


def write_noise(path, size):
    """Bytes that never repeat, as packed game data: no two chunks alike."""
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            n = min(left, 16 * MiB)
            f.write(os.urandom(n))
            left -= n


def release_site(name, files):
    """A release site of `files` [(path, size)] published with
    arvenhal-publish (a chunk index for each file of 1 MiB or more, no gzip
    form for noise), kept under SITES/name for the next run while the same
    names and sizes are asked for."""
    folder = SITES / name
    stamp = folder / "bench-release.txt"
    want = "".join(f"{path} {size}\n" for path, size in files)
    if stamp.exists() and stamp.read_text() == want:
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    source = BENCH / "src" / name
    shutil.rmtree(source, ignore_errors=True)
    for path, size in files:
        write_noise(source / path, size)
    t0 = time.monotonic()
    publish(source, folder, f"bench {name}", extra=["--threads", "2"])
    shutil.rmtree(source, ignore_errors=True)
    stamp.write_text(want)
    print(f"  (published {name}: {len(files)} files, {sum(s for _, s in files) / MB:.0f} MB in "
          f"{time.monotonic() - t0:.0f} s)", flush=True)
    return folder


def without_chunk_index(site, name):
    """The release of `site` with its list's chunk index lines left out and
    signed again with the test key: the same blobs (linked), fetched whole."""
    folder = SITES / name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    (folder / "blobs").symlink_to(site / "blobs")
    lines = (site / "manifest.txt").read_bytes().splitlines(keepends=True)
    manifest = b"".join(line for line in lines if not line.startswith(b"chunks "))
    (folder / "manifest.txt").write_bytes(manifest)
    (folder / "manifest.sig").write_bytes(sign(manifest))
    run(["chmod", "-R", "a+rX", str(folder)])
    return folder


def release_bytes(site):
    """The bytes of every file of a site's list."""
    total = 0
    for line in (site / "manifest.txt").read_text().splitlines():
        if line.startswith("file "):
            total += int(line.split(" ")[2])
    return total


def serve(srv, site):
    """Makes nginx `srv` serve the release folder `site` (the same folder may be served twice)."""
    if srv.site.is_symlink():
        srv.site.unlink()
    else:
        shutil.rmtree(srv.site)
    srv.site.symlink_to(site)


def blob_urls(base, site):
    return [f"{base}blobs/{line.split(' ')[1]}" for line in (site / "manifest.txt").read_text().splitlines()
            if line.startswith("file ")]


# --- Running the launcher and the engine -------------------------------------------------------------------------


def log_lines(wine):
    """The launcher log's whole lines so far (the launcher may be writing one)."""
    path = wine.local_arvenhal / "launcher.log"
    try:
        text = path.read_bytes().decode("utf-8", "replace")
    except FileNotFoundError:
        return []
    return [line.split("] ", 1)[1] for line in text.split("\r\n")[:-1] if "] " in line]


class LauncherRun:
    """One launcher run: its times in time.monotonic() and its log."""
    seconds = 0.0  # start to the last launcher.state write
    start = end = 0.0
    lines = ()


def bench_folder(name, update_url):
    """A fresh game folder of the benchmark with the launcher of the build
    measured (ARVENHAL_WIN64), pointed at `update_url`."""
    return game_folder(name, exe=WIN64 / "ArvenhalLauncher.exe", update_url=update_url, parent=BENCH / "games")


def launcher_install(wine, folder, limit=None, during=None, timeout=1800):
    """Starts the launcher of `folder` with a fresh user data folder (with
    downloads.cfg saying `limit` MB/s when given) and waits until its run
    is up to date; `during(process, seconds)` is called every 50 ms
    meanwhile. Ends every process of the prefix afterwards."""
    wine.clean_user_data()
    if limit is not None:
        wine.local_arvenhal.mkdir(parents=True, exist_ok=True)
        (wine.local_arvenhal / "downloads.cfg").write_bytes(f"{limit}\r\n".encode())
    state = folder / "launcher.state"
    state.unlink(missing_ok=True)
    r = LauncherRun()
    wall, r.start = time.time(), time.monotonic()
    p = wine.start(folder / "ArvenhalLauncher.exe")

    def ended():
        lines = log_lines(wine)
        failed = [line for line in lines if line.startswith(FAILURE_PREFIXES)]
        if failed:
            raise BenchError(f"the run failed: {failed[-3:]}")
        if during:
            during(p, time.monotonic() - r.start)
        return find_up_to_date(lines)
    try:
        if not wait_for(ended, timeout, 0.05):
            raise BenchError(f"the run did not end within {timeout} s: {log_lines(wine)[-5:]}")
        r.seconds = (state.stat().st_mtime if state.exists() else time.time()) - wall
        r.end = r.start + r.seconds
        r.lines = log_lines(wine)
    finally:
        wine.stop_all()
    return r


def find_up_to_date(lines):
    return any(line.startswith("\u00e0 jour : s\u00e9rie") for line in lines)


def wine_path(path):
    return "Z:" + str(path).replace("/", "\\")


def engine_fetch(wine, url, transfers=None):
    """update_bench.exe fetch: DownloadAll of every file the list at `url`
    names, N at a time or adaptive; (seconds, its first line, start, end)."""
    exe = WIN64 / "update_bench.exe"
    if not exe.exists():
        raise BenchError(f"{exe} is missing: build the update_bench target")
    folder = BENCH / "fetch"
    shutil.rmtree(folder, ignore_errors=True)
    t0 = time.monotonic()
    r = run(["wine", str(exe), "fetch", url, wine_path(folder), *(["transfers", str(transfers)] if transfers else [])],
            env=wine.env, timeout=1800)
    t1 = time.monotonic()
    shutil.rmtree(folder, ignore_errors=True)
    lines = [line for line in r.stdout.splitlines() if line.strip()]
    found = re.search(r" in ([\d.]+) s = ", lines[0]) if lines else None
    if r.returncode != 0 or not found:
        raise BenchError(f"update_bench fetch failed: {lines} {r.stderr[-500:]}")
    return float(found[1]), lines[0], t0, t1


def curl_config(urls, path):
    path.write_text("".join(f'url = "{u}"\noutput = "/dev/null"\n' for u in urls))
    return path


# --- What the proxy saw ------------------------------------------------------------------------------------------


def download_exchanges(proxy, since=0.0, until=float("inf")):
    return [e for e in list(proxy.exchanges) if since <= e.started <= until and e.path.startswith(DOWNLOAD_PATHS)]


def download_span(proxy, since=0.0, until=float("inf")):
    """From the first download request's arrival to the last byte of the last answer."""
    exchanges = download_exchanges(proxy, since, until)
    if not exchanges:
        raise BenchError("no download went through the proxy")
    return min(e.started for e in exchanges), max(e.ended or time.monotonic() for e in exchanges)


def body_bytes(proxies, since=0.0):
    return sum(e.sent - e.head for p in proxies for e in list(p.exchanges) if e.started >= since)


def middle_rate(proxy, start, end, seconds=20.0):
    """The rate over `seconds` in the middle of [start, end] (all of it when shorter)."""
    mid = (start + end) / 2
    half = min(seconds, end - start) / 2
    return proxy.rate_between(mid - half, mid + half), 2 * half


def flight_progression(proxy, start, end, step=1.0):
    """The most requests in flight in each `step` s from start to end, as
    runs: "2 for 3 s, 4 for 1 s, 8 for 12 s"."""
    runs = []
    t = start
    while t < end:
        n = proxy.most_in_flight_between(t, min(t + step, end))
        if runs and runs[-1][0] == n:
            runs[-1][1] += 1
        else:
            runs.append([n, 1])
        t += step
    return ", ".join(f"{n} for {k * step:g} s" for n, k in runs)


class Queues:
    """What the kernel holds on the connections of 127.0.0.1:port at one
    moment (ss): bytes the client side received and has not read, bytes the
    server side sent that were not yet acknowledged (still on their way:
    the receiver's window is full), the connections, and those holding
    bytes."""

    def __init__(self, port):
        self.time = time.monotonic()
        self.received = self.unsent = 0
        held = {}  # by the client's port: bytes queued at either end
        r = run(["ss", "-tnH", "state", "established"])
        for line in r.stdout.splitlines():
            words = line.split()
            if len(words) < 4 or not words[0].isdigit():
                continue
            recv_q, send_q, local, peer = int(words[0]), int(words[1]), words[2], words[3]
            if peer.endswith(f":{port}"):  # the client's end
                self.received += recv_q
                held[local] = held.get(local, 0) + recv_q
            elif local.endswith(f":{port}"):  # the server's end
                self.unsent += send_q
                held[peer] = held.get(peer, 0) + send_q
        self.connections = len(held)
        self.holding = sum(1 for n in held.values() if n > 0)

    @property
    def queued(self):
        return self.received + self.unsent

    def __str__(self):
        return (f"{self.connections} connections, {self.holding} holding bytes: {self.received / KiB:.0f} KiB "
                f"received and not read, {self.unsent / KiB:.0f} KiB sent and not yet acknowledged")


class QueueSampler:
    """Queues of a port every 20 ms, on a thread of its own, for `seconds`."""

    def __init__(self, port, seconds):
        self.samples = []
        self.thread = threading.Thread(target=self._run, args=(port, seconds), daemon=True)
        self.thread.start()

    def _run(self, port, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.samples.append(Queues(port))
            time.sleep(0.02)

    def join(self):
        self.thread.join(30)
        return self.samples


class Consumption:
    """What the client side has read from a proxy, sampled every `interval`
    s on a thread of its own until stop(): what the proxy sent less what
    the kernel still holds on its connections (loopback sockets here grow
    to tens of MB, so the proxy's own count runs seconds ahead of what a
    reader, held back by a limit, has taken)."""

    def __init__(self, proxy, interval=0.25):
        self.proxy, self.interval = proxy, interval
        self.samples = []  # (time, bytes read so far)
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stopping.is_set():
            sent = self.proxy.sent
            queues = Queues(self.proxy.port)
            self.samples.append((queues.time, max(0, sent - queues.queued)))
            self.stopping.wait(self.interval)

    def stop(self):
        self.stopping.set()
        self.thread.join(30)

    def read_at(self, t):
        samples = self.samples
        if not samples or t <= samples[0][0]:
            return samples[0][1] if samples else 0
        for (t0, b0), (t1, b1) in zip(samples, samples[1:]):
            if t0 <= t <= t1:
                return b0 + (b1 - b0) * (t - t0) / (t1 - t0) if t1 > t0 else b1
        return samples[-1][1]

    def rate_between(self, t0, t1):
        return (self.read_at(t1) - self.read_at(t0)) / (t1 - t0)

    def end(self, total):
        """When the reader had all but the last 256 KiB of `total` bytes."""
        return next((t for t, b in self.samples if b >= total - 256 * KiB), self.samples[-1][0])


# --- limit -------------------------------------------------------------------------------------------------------


def part_limit(wine):
    """The launcher with its window installs a release while downloads.cfg
    says 1, 5 and 20 MB/s; the rate over 20 s in the middle of the download
    as the launcher read it from the proxy (what the proxy sent less what
    the kernel still held), beside the limit, and beside curl --limit-rate
    on the same proxy."""
    load_line("limit: the player's speed limit")
    seconds = 32  # at the limit; the middle 20 s are measured
    for limit in (1, 5, 20):
        total = int(limit * MB * seconds * max(SCALE, 25 / seconds))
        big = total // 2
        files = [("data/world.pak", big)] + [(f"data/part{i:03d}.pak", 4 * MB)
                                             for i in range((total - big) // (4 * MB))]
        site = release_site(f"limit-{limit}", files)
        size = release_bytes(site)
        with UpdateServer() as srv:
            serve(srv, site)
            with DelayProxy(srv.url, delay_ms=0) as proxy:
                folder = bench_folder("limit", proxy.url)
                reader = Consumption(proxy)
                try:
                    r = launcher_install(wine, folder, limit=limit)
                finally:
                    reader.stop()
                read = [line for line in r.lines if line.startswith("limite des t\u00e9l\u00e9chargements")]
                start, sent_end = download_span(proxy)
                end = min(r.end, reader.end(body_bytes([proxy])))
                mid, half = (start + end) / 2, min(20, end - start) / 2
                rate = reader.rate_between(mid - half, mid + half)
                at_proxy = proxy.rate_between(mid - half, mid + half)
                deviation = 100 * (rate / (limit * MB) - 1)
                print(f"limit {limit} MB/s: {size / MB:.0f} MB ({len(files)} files, one of {big / MB:.0f} MB"
                      f"{by_ranges(big)}) downloaded in {end - start:.1f} s; launcher log: "
                      f"{read[0] if read else 'no limit line: the limit was not read at start-up'}")
                print(f"  launcher: {rate / MB:.3f} MB/s read over the middle {2 * half:.0f} s = {deviation:+.1f} % "
                      f"of the limit; {size / (end - start) / MB:.3f} MB/s over the whole download; most requests "
                      f"in flight {proxy.most_in_flight}")
                print(f"    (the proxy's own count over the same 20 s: {at_proxy / MB:.3f} MB/s; it had sent the "
                      f"last byte {end - sent_end:.1f} s before the launcher had read it)")
                if end - start < 25:
                    print(f"  (the download lasted under 25 s: scale {SCALE})")
            # curl's own limit on the same line, for the blobs in turn.
            with DelayProxy(srv.url, delay_ms=0) as proxy:
                config = curl_config(blob_urls(proxy.url, site), BENCH / "curl-limit.cfg")
                reader = Consumption(proxy)
                t0 = time.monotonic()
                p = subprocess.Popen(["curl", "-s", "--limit-rate", str(limit * MB), "-K", str(config)])
                try:
                    p.wait(end - start + 5)
                except subprocess.TimeoutExpired:
                    pass
                finally:
                    p.kill()
                    p.wait(10)
                    reader.stop()
                c_start = download_span(proxy)[0]
                c_end = min(time.monotonic(), reader.end(size))
                c_mid, c_half = (c_start + c_end) / 2, min(20, c_end - c_start) / 2
                c_rate = reader.rate_between(c_mid - c_half, c_mid + c_half)
                c_dev = 100 * (c_rate / (limit * MB) - 1)
                print(f"  curl --limit-rate {limit * MB}, the blobs in turn: {c_rate / MB:.3f} MB/s read over the "
                      f"middle {2 * c_half:.0f} s = {c_dev:+.1f} %; "
                      f"{reader.read_at(c_end) / MB / (c_end - c_start):.3f} "
                      f"MB/s over its {c_end - c_start:.1f} s")
        note("limit", f"{limit} MB/s: {rate / MB:.3f} MB/s ({deviation:+.1f} %)", f"curl {c_dev:+.1f} %",
             "within ±10 %", abs(deviation) <= 10)


# --- shaped ------------------------------------------------------------------------------------------------------


def part_shaped(wine):
    """A line of 2 MB/s for every connection together: the launcher's share
    of it and the transfers it kept open, beside update_bench with its
    adaptive count and with a fixed 8, and one curl fetching in turn."""
    load_line("shaped: a line of 2 MB/s")
    link = 2 * MB
    files = ([("data/world.pak", scaled(24 * MiB))] + [(f"data/m{i:02d}.pak", scaled(2 * MB)) for i in range(16)] +
             [(f"data/s/{i:03d}.dat", scaled(64 * KiB)) for i in range(300)])
    site = release_site("shaped", files)
    size = release_bytes(site)
    print(f"release: {size / MB:.0f} MB: one file of {files[0][1] / MB:.0f} MB{by_ranges(files[0][1])}, 16 of "
          f"{files[1][1] / MB:.1f} MB, 300 of {files[-1][1] / 1000:.0f} KB; {size / link:.0f} s at the line's rate")
    rows = []
    with UpdateServer() as srv:
        serve(srv, site)

        def measured(name, proxy):
            start, end = download_span(proxy)
            rate, window = middle_rate(proxy, start, end)
            whole = body_bytes([proxy], start) / (end - start)
            print(f"  {name}: {whole / link:.3f} of the line over the whole download ({end - start:.1f} s), "
                  f"{rate / link:.3f} over the middle {window:.0f} s; most requests in flight "
                  f"{proxy.most_in_flight}, most connections {proxy.most_connections}")
            print(f"    requests in flight (the most in each second): {flight_progression(proxy, start, end)}")
            rows.append((name, whole / link, proxy.most_in_flight))
            return whole / link

        with DelayProxy(srv.url, delay_ms=0, rate=link) as proxy:
            folder = bench_folder("shaped", proxy.url)
            launcher_install(wine, folder)
            share = measured("launcher (adaptive count, window open)", proxy)
        with DelayProxy(srv.url, delay_ms=0, rate=link) as proxy:
            engine_fetch(wine, proxy.url)
            adaptive = measured("update_bench fetch, adaptive", proxy)
        with DelayProxy(srv.url, delay_ms=0, rate=link) as proxy:
            engine_fetch(wine, proxy.url, transfers=8)
            fixed = measured("update_bench fetch, transfers 8 (as before)", proxy)
        with DelayProxy(srv.url, delay_ms=0, rate=link) as proxy:
            config = curl_config(blob_urls(proxy.url, site), BENCH / "curl-shaped.cfg")
            run(["curl", "-s", "-K", str(config)], timeout=1800)
            measured("one curl, the blobs in turn on one connection", proxy)
    note("shaped", f"launcher {share:.3f} of 2 MB/s, {rows[0][2]} in flight",
         f"fixed 8: {fixed:.3f}, {rows[2][2]} in flight", "≥ 0.95 of the line", share >= 0.95)


# --- adaptive ----------------------------------------------------------------------------------------------------


def part_adaptive(wine):
    """The adaptive count beside a fixed 8, update_bench fetch, medians of
    ROUNDS runs: many small files and a few large ones, on loopback and
    behind a 20 ms delay; and a few files eight times larger on loopback,
    where the count's first second weighs less."""
    load_line("adaptive: the transfer count beside a fixed 8")
    small = release_site("adaptive-small", [(f"s{i // 250:02d}/f{i:04d}.bin", 4096)
                                            for i in range(max(200, int(2000 * SCALE)))])
    large = release_site("adaptive-large", [(f"data/big{i}.pak", scaled(128 * MiB)) for i in range(4)])
    huge = release_site("adaptive-huge", [(f"data/big{i}.pak", scaled(1024 * MiB)) for i in range(4)])
    with UpdateServer() as srv:
        for name, site, delays in (("2,000 files of 4 KB" if SCALE == 1 else "small files", small, (None, 20)),
                                   (f"4 files of {scaled(128 * MiB) / MB:.0f} MB", large, (None, 20)),
                                   (f"4 files of {scaled(1024 * MiB) / MB:.0f} MB", huge, (None,))):
            for delay in delays:
                serve(srv, site)
                times = {None: [], 8: []}
                progression = {}
                for _ in range(ROUNDS):
                    for transfers in (None, 8):
                        if delay is None:
                            times[transfers].append(engine_fetch(wine, srv.url, transfers)[0])
                        else:
                            with DelayProxy(srv.url, delay_ms=delay) as proxy:
                                times[transfers].append(engine_fetch(wine, proxy.url, transfers)[0])
                                if transfers not in progression:
                                    start, end = download_span(proxy)
                                    progression[transfers] = flight_progression(proxy, start, end, 0.5)
                ta, t8 = statistics.median(times[None]), statistics.median(times[8])
                where = "loopback" if delay is None else f"behind {delay} ms"
                size = release_bytes(site)
                print(f"{name}, {where}: adaptive {ta:.2f} s ({size / MB / ta:.1f} MB/s), fixed 8 {t8:.2f} s "
                      f"({size / MB / t8:.1f} MB/s), medians of {ROUNDS}; fixed 8 time / adaptive time = "
                      f"{t8 / ta:.2f}")
                print(f"  runs: adaptive {', '.join(f'{t:.2f}' for t in times[None])}; "
                      f"fixed 8 {', '.join(f'{t:.2f}' for t in times[8])}")
                if delay is None:
                    # One more adaptive run, through the proxy with no delay, to see the count move.
                    with DelayProxy(srv.url, delay_ms=0) as proxy:
                        t = engine_fetch(wine, proxy.url)[0]
                        start, end = download_span(proxy)
                        progression[None] = f"{flight_progression(proxy, start, end, 0.25)} (one more run through " \
                                            f"the proxy with no delay: {t:.2f} s)"
                for transfers, text in progression.items():
                    print(f"  requests in flight, the most in each {'quarter' if delay is None else 'half'} second "
                          f"({'adaptive' if transfers is None else 'fixed 8'}): {text}")
                note("adaptive", f"{name}, {where}: {t8 / ta:.2f} ×", f"fixed 8 {t8:.2f} s", "≥ 0.95 ×",
                     t8 / ta >= 0.95)


# --- mirror ------------------------------------------------------------------------------------------------------


def cut_midway(wine, site, tries=3):
    """The platform alone: update_bench raw (one WinHTTP GET into a sink
    that counts) of a blob whose connection is reset after 5 MB; what
    WinHTTP reports each time."""
    exe = WIN64 / "update_bench.exe"
    blob = blob_urls("", site)[0]
    size = (site / blob).stat().st_size
    outcomes = []
    with UpdateServer() as srv:
        serve(srv, site)
        for _ in range(tries):
            with DelayProxy(srv.url, delay_ms=0) as proxy:
                p = subprocess.Popen(["wine", str(exe), "raw", proxy.url + blob], env=wine.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
                try:
                    wait_for(lambda: proxy.sent > 5 * MB, 60, 0.002)
                    proxy.kill()
                    out = p.communicate(timeout=60)[0].strip()
                finally:
                    p.kill()
                    p.wait(10)
            got = re.match(r"WinHTTP alone: ([\d.]+) MB", out)
            outcomes.append(f"complete with {got[1]} of {size / MB:.1f} MB" if got else "failed")
    return outcomes


def part_mirror(wine):
    """Two nginx servers with the same site, the second named as
    mirror_url; the first dies when a third of the release has come: the
    time lost against an undisturbed run, and the bytes both sent against
    what the undisturbed run needed."""
    load_line("mirror: the update server dies at a third")
    files = ([(f"data/big{i}.pak", scaled(96 * MiB)) for i in range(2)] +
             [(f"data/p{i:03d}.pak", scaled(4 * MB)) for i in range(60)])
    site = release_site("mirror", files)
    size = release_bytes(site)
    print(f"release: {size / MB:.0f} MB: two files of {files[0][1] / MB:.0f} MB{by_ranges(files[0][1])}, 60 of "
          f"{files[-1][1] / MB:.0f} MB")

    def one_run(kill_at=None):
        with UpdateServer() as a, UpdateServer() as b:
            serve(a, site)
            serve(b, site)
            with DelayProxy(a.url, delay_ms=0) as pa, DelayProxy(b.url, delay_ms=0) as pb:
                folder = bench_folder("mirror", pa.url)
                with open(folder / "launcher.cfg", "a", newline="") as cfg:
                    cfg.write(f"mirror_url={pb.url}\r\n")
                killed = {}

                def during(p, seconds):
                    if kill_at is not None and not killed and pa.sent + pb.sent >= kill_at:
                        killed["queues"] = Queues(pa.port)
                        killed["at"] = time.monotonic()
                        pa.kill()
                        a.stop()
                r = launcher_install(wine, folder, during=during)
                return r, body_bytes([pa]), body_bytes([pb]), killed, pb
    plain = [one_run() for _ in range(2)]
    t0 = statistics.median([r.seconds for r, *_ in plain])
    need = plain[0][1] + plain[0][2]
    print(f"undisturbed: {', '.join(f'{r.seconds:.2f}' for r, *_ in plain)} s (start to end of the run); "
          f"{need / MB:.1f} MB of bodies sent ({plain[0][2]} bytes by the mirror)")
    r, sent_a, sent_b, killed, pb = one_run(kill_at=size / 3)
    if not killed:
        raise BenchError("the download ended before a third had come")
    lost = r.seconds - t0
    extra = sent_a + sent_b - need
    queues = killed["queues"]
    print(f"the update server killed at {killed['at'] - r.start:.2f} s, {sent_a / MB:.0f} MB sent; the kernel "
          f"then held on its {queues}")
    first_b = min((e.started for e in download_exchanges(pb)), default=None)
    if first_b is not None:
        print(f"  the mirror's first download request {1000 * (first_b - killed['at']):.0f} ms after the kill")
    print(f"  run: {r.seconds:.2f} s = {lost:+.2f} s against the undisturbed median; completed")
    print(f"  bodies sent: {sent_a / MB:.1f} MB by the update server + {sent_b / MB:.1f} MB by the mirror = "
          f"{(sent_a + sent_b) / MB:.1f} MB against {need / MB:.1f} MB undisturbed: {extra / MB:+.1f} MB again, "
          f"of which {queues.queued / MB:.1f} MB were on their way at the kill")
    for line in r.lines:
        if "nouvelle tentative" in line or line.startswith(("miroir", "correctif par morceaux")):
            print(f"    log: {line}")
    outcomes = cut_midway(wine, site)
    print(f"  WinHTTP alone (update_bench raw), a blob's connection reset after 5 MB: {'; '.join(outcomes)}")
    note("mirror", f"{lost:+.2f} s lost, {extra / MB:+.1f} MB again", f"undisturbed {t0:.2f} s; in flight "
         f"{queues.queued / MB:.1f} MB", "completes, ≤ 10 s lost", lost <= 10)
    note("mirror", f"bytes again {extra / MB:+.1f} MB", f"in flight {queues.queued / MB:.1f} MB",
         "no more than in flight", extra <= queues.queued + 256 * KiB * max(1, queues.connections))


# --- flaky -------------------------------------------------------------------------------------------------------


def part_flaky(wine):
    """A server where one request in five is answered by a reset before the
    status line or a 503, in turn: the launcher completes by itself; its
    time beside the clean run, and the retries it logged."""
    load_line("flaky: one request in five fails")
    files = ([("data/world.pak", scaled(40 * MiB))] + [(f"data/p{i:03d}.pak", scaled(512 * KiB)) for i in range(100)])
    site = release_site("flaky", files)
    size = release_bytes(site)
    print(f"release: {size / MB:.0f} MB: one file of {files[0][1] / MB:.0f} MB{by_ranges(files[0][1])}, 100 of "
          f"{files[1][1] / KiB:.0f} KiB")
    with UpdateServer() as srv:
        serve(srv, site)
        with DelayProxy(srv.url, delay_ms=0) as proxy:
            folder = bench_folder("flaky", proxy.url)
            clean = launcher_install(wine, folder)
            clean_requests = len(proxy.exchanges)
            clean_flight = flight_progression(proxy, *download_span(proxy), 0.5)
        print(f"clean: {clean.seconds:.2f} s, {clean_requests} requests")
        print(f"  requests in flight (the most in each half second): {clean_flight}")
        with DelayProxy(srv.url, delay_ms=0, fail_every=5) as proxy:
            folder = bench_folder("flaky", proxy.url)
            flaky = launcher_install(wine, folder)
            requests = len(proxy.exchanges)
            faults = dict(proxy.faults)
            waits = [e for e in proxy.exchanges if e.fault]
            flaky_flight = flight_progression(proxy, *download_span(proxy), 0.5)
        retries = [line for line in flaky.lines if "nouvelle tentative" in line]
        list_retries = [line for line in retries if line.startswith("liste des fichiers")]
        print(f"flaky: {flaky.seconds:.2f} s = {flaky.seconds - clean.seconds:+.2f} s beside the clean run, "
              f"completed without Retry; {requests} requests, {faults['reset']} resets and {faults['503']} "
              f"503 answers ({len(waits)} faults)")
        print(f"  requests in flight (the most in each half second): {flaky_flight}")
        print(f"  'nouvelle tentative' lines in the log: {len(retries)} ({len(list_retries)} of the list); "
              f"the engine allows 6 a file and 60 a run")
        for line in retries[:3]:
            print(f"    {line}")
    note("flaky", f"completed, {flaky.seconds - clean.seconds:+.2f} s, {len(retries)} retries",
         f"clean {clean.seconds:.2f} s, {len(waits)} faults", "completes without Retry", True)


# --- pause -------------------------------------------------------------------------------------------------------


def part_pause(wine):
    """1 GB in one file, paused by a click on the status card's Pause button
    after 300 MB and resumed 5 s later: the bytes sent again and the time
    the pause cost beyond its 5 s, with a chunk index (fetched by ranges)
    and without (one transfer)."""
    load_line("pause: 1 GB paused at 300 MB for 5 s")
    size = scaled(1000 * MB)
    ranged = release_site("pause-ranged", [("data/world.pak", size)])
    whole = without_chunk_index(ranged, "pause-whole")
    at = size * 0.3
    for name, site in (("with a chunk index (by ranges of 4 MiB)", ranged), ("without a chunk index (whole)", whole)):
        with UpdateServer() as srv:
            serve(srv, site)
            with DelayProxy(srv.url, delay_ms=0) as proxy:
                folder = bench_folder("pause", proxy.url)
                plain = launcher_install(wine, folder)
                plain_bytes = body_bytes([proxy])
                plain_nginx = sum(sent for _, _, sent, _ in srv.access())
            rows_before = len(srv.access())
            with DelayProxy(srv.url, delay_ms=0) as proxy:
                folder = bench_folder("pause", proxy.url)
                seen = {}

                def during(p, seconds):
                    if "window" not in seen:
                        seen["window"] = launcher_window(p)
                        xdo("mousemove", "--window", seen["window"], *PAUSE_BUTTON)
                    if "clicked" not in seen and proxy.sent >= at:
                        seen["sampler"] = QueueSampler(proxy.port, 3)
                        seen["clicked"] = time.monotonic()
                        seen["sent at click"] = proxy.sent
                        xdo("mousemove", "--window", seen["window"], *PAUSE_BUTTON)
                        xdo("click", 1)
                    elif "clicked" in seen and "resumed" not in seen:
                        if "logged" not in seen and "t\u00e9l\u00e9chargements en pause" in log_lines(wine):
                            seen["logged"] = time.monotonic()
                        if time.monotonic() - seen["clicked"] >= 5:
                            seen["resumed"] = time.monotonic()
                            seen["sent at resume"] = proxy.sent
                            xdo("mousemove", "--window", seen["window"], *PAUSE_BUTTON)
                            xdo("click", 1)
                r = launcher_install(wine, folder, during=during)
                paused_bytes = body_bytes([proxy])
                nginx = sum(sent for _, _, sent, _ in srv.access()[rows_before:])
            lines = r.lines
            if "t\u00e9l\u00e9chargements en pause" not in lines or "t\u00e9l\u00e9chargements repris" not in lines:
                raise BenchError(f"the clicks did not pause and resume: {lines[-8:]}")
            samples = seen["sampler"].join()
            # The transfers at the click, and what the kernel held on their
            # connections just before they closed.
            transfers = max(q.holding for q in samples[:3])
            held = [q for q in samples if q.holding]
            last = held[-1] if held else samples[0]
            closed = next((q.time for q in samples if q.time > last.time), None)
            after = [e for e in proxy.exchanges if seen["clicked"] < e.started < seen["resumed"]]
            again = paused_bytes - plain_bytes
            pause = seen["resumed"] - seen["clicked"]
            cost = r.seconds - plain.seconds - pause
            emptied = "more than 3 s" if closed is None else f"{1000 * (closed - seen['clicked']):.0f} ms"
            print(f"{name}: undisturbed {plain.seconds:.2f} s; paused at {seen['clicked'] - r.start:.1f} s "
                  f"({seen['sent at click'] / MB:.0f} MB sent), resumed {pause:.2f} s later: {r.seconds:.2f} s")
            print(f"  the pause cost {cost:+.2f} s beyond its {pause:.2f} s; the log said so "
                  f"{1000 * (seen.get('logged', seen['resumed']) - seen['clicked']):.0f} ms after the click, the "
                  f"connections had emptied after {emptied}; "
                  f"{(seen['sent at resume'] - seen['sent at click']) / MB:.1f} MB sent from the click to the resume")
            print(f"  sent to the launcher: {paused_bytes / MB:.1f} MB against {plain_bytes / MB:.1f} MB undisturbed: "
                  f"{again / KiB:.0f} KiB again with {transfers} transfers at the click = "
                  f"{again / KiB / transfers:.0f} "
                  f"KiB each (goal: at most 256 KiB each); nginx sent {(nginx - plain_nginx) / KiB:+.0f} KiB more "
                  f"than undisturbed")
            print(f"  the kernel held ({len(samples)} looks by ss in 3 s from the click), on the last look before "
                  f"the connections emptied: {last}; the bytes again "
                  f"beyond those: {(again - last.queued) / KiB:+.0f} KiB")
            print(f"  requests that began after the click, before the resume: {len(after)}, "
                  f"{sum(e.sent - e.head for e in after) / KiB:.0f} KiB sent for them"
                  + "".join(f"; {e.path[:14]}… {e.range or 'whole'}: {(e.sent - e.head) / KiB:.0f} KiB"
                            for e in after[:8]))
            note("pause", f"{name.split(' (')[0]}: {again / KiB:.0f} KiB again, {cost:+.2f} s",
                 f"{transfers} transfers × 256 KiB = {transfers * 256} KiB; kernel {last.queued / KiB:.0f} KiB",
                 "≤ 256 KiB a transfer", again <= transfers * 256 * KiB)


# --- Main --------------------------------------------------------------------------------------------------------

PARTS = {"limit": part_limit, "shaped": part_shaped, "adaptive": part_adaptive, "mirror": part_mirror,
         "flaky": part_flaky, "pause": part_pause}


def main(args):
    # `timeout` and Ctrl-C end the run through the `with` blocks, so that
    # every server and Wine process it started is stopped.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    what = args or list(PARTS)
    unknown = [name for name in what if name not in PARTS]
    if unknown:
        print(f"unknown part {unknown}; the parts: {' '.join(PARTS)}", file=sys.stderr)
        return 2
    for needed in (WIN64 / "ArvenhalLauncher.exe", WIN64 / "update_bench.exe", servers.PUBLISH):
        if not needed.exists():
            print(f"{needed} is missing: build it first (see scripts/bench_downloads.sh)", file=sys.stderr)
            return 1
    print(f"launcher {WIN64 / 'ArvenhalLauncher.exe'}, publishing tool {servers.PUBLISH}, scale {SCALE}")
    BENCH.mkdir(parents=True, exist_ok=True)
    wine = Wine(E2E / "bench-downloads-prefix")
    wine.stop_all()
    errors = 0
    try:
        for name in what:
            try:
                PARTS[name](wine)
            except BenchError as e:
                errors += 1
                print(f"{name}: could not be measured: {e}", flush=True)
                SUMMARY.append((name, f"not measured: {str(e)[:60]}", "", "", ""))
    finally:
        wine.stop_all()
    if SUMMARY:
        print("\nsummary")
        widths = [max(len(str(row[i])) for row in SUMMARY + [("part", "figure", "beside", "goal", "met")])
                  for i in range(5)]
        for row in [("part", "figure", "beside", "goal", "met")] + SUMMARY:
            print("  " + "  ".join(str(cell).ljust(w) for cell, w in zip(row, widths)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

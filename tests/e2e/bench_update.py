#!/usr/bin/env python3
"""Update benchmarks of the real launcher under Wine against nginx on
127.0.0.1; run by scripts/bench_update.sh. Prints figures only.

Each launcher run is timed from its start to the last write of
launcher.state (the end of the run), minus the same for a one-file list
(start-up, window, list fetch)."""
import hashlib
import os
import random
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

from harness import E2E, FAILURE_PREFIXES, WIN64, Wine, game_folder, helper_exe, run, wait_for
from delay_proxy import DelayProxy
from servers import UpdateServer, publish

BENCH = E2E / "bench"


def write_files(folder, files):
    for path, data in files:
        target = folder / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)


def timed_run(wine, folder, expect=None, timeout=900):
    """Seconds from the launcher's start to its last launcher.state write."""
    state = folder / "launcher.state"
    before = state.stat().st_mtime_ns if state.exists() else 0
    wine.clean_user_data()
    t0 = time.time()
    wine.start(folder / "ArvenhalLauncher.exe")

    def ended():
        if any(line.startswith(FAILURE_PREFIXES) for line in wine.log_lines()):
            raise SystemExit(f"the run failed: {wine.log_lines()}")
        if not state.exists() or state.stat().st_mtime_ns == before:
            return False
        if expect and not expect():
            return False
        m = state.stat().st_mtime_ns
        time.sleep(1.5)
        return state.stat().st_mtime_ns == m and m
    end = wait_for(ended, timeout, 0.05)
    if not end:
        raise SystemExit("the run did not end in time")
    wine.stop_all()
    return end / 1e9 - t0


def wine_path(path):
    return "Z:" + str(path).replace("/", "\\")


def engine_bench(wine, *args, timeout=900):
    """update_bench.exe: the update engine without the window; its lines."""
    exe = helper_exe("update_bench", "tools/bench/update_bench_win32.cpp")
    r = run(["wine", str(exe), *map(str, args)], env=wine.env, timeout=timeout)
    lines = [line for line in r.stdout.splitlines() if line.strip()]
    if r.returncode != 0:
        raise SystemExit(f"update_bench {args[0]} failed: {lines}")
    return lines


def fetch_rate(wine, url, folder, flush=True, transfers=None):
    """Seconds of a headless download of a whole site."""
    shutil.rmtree(folder, ignore_errors=True)
    lines = engine_bench(wine, "fetch", url, wine_path(folder), *([] if flush else ["noflush"]),
                         *(["transfers", transfers] if transfers else []))
    for line in lines:
        print("  " + line)
    words = lines[0].split()
    seconds = float(words[words.index("s") - 1])
    shutil.rmtree(folder, ignore_errors=True)
    return seconds


def small_site(rng, srv, name, n):
    """Publishes n files of 4 KB of noise on srv; their (path, bytes)."""
    files = [(f"{name[0]}{i // 250:02d}/f{i:04d}.bin", rng.randbytes(4096)) for i in range(n)]
    source = BENCH / "src" / name
    shutil.rmtree(source, ignore_errors=True)
    write_files(source, files)
    publish(source, srv.site, "bench " + name, force=True, remove=False)
    shutil.rmtree(source, ignore_errors=True)
    return files


def curl_seconds(base_url, files):
    """Seconds for one keep-alive curl to GET every file's blob in turn."""
    config = BENCH / "curl.cfg"
    config.write_text("".join(
        f'url = "{base_url}blobs/{hashlib.sha256(d).hexdigest()}"\noutput = "/dev/null"\n' for _, d in files))
    t0 = time.time()
    run(["curl", "-s", "-K", str(config)], timeout=600)
    return time.time() - t0


def median_run(wine, folder, rounds, **kw):
    return statistics.median(timed_run(wine, folder, **kw) for _ in range(rounds))


def site_folder(name, files, launcher_root):
    source = BENCH / "src" / name
    shutil.rmtree(source, ignore_errors=True)
    write_files(source, files)
    return source


def main():
    what = sys.argv[1:] or ["check", "hash", "blob", "small", "delay"]
    BENCH.mkdir(parents=True, exist_ok=True)
    wine = Wine(E2E / "bench-prefix")
    wine.stop_all()
    rng = random.Random(5)
    with UpdateServer() as srv, UpdateServer() as base_srv:
        # Baseline: a one-file list, already installed and recorded, on a
        # server of its own; measured again before every figure.
        one = BENCH / "src" / "one"
        shutil.rmtree(one, ignore_errors=True)
        write_files(one, [("one.dat", b"one")])
        publish(one, base_srv.site, "bench one")
        base_folder = game_folder("bench-one", update_url=base_srv.url)
        timed_run(wine, base_folder)

        def baseline():
            b = median_run(wine, base_folder, 3)
            print(f"baseline: start-up to the end of an up-to-date run of 1 file: {b:.2f} s (median of 3)")
            return b

        # check: the up-to-date check of 20,000 files, without and with their
        # install records, next to a bare attribute loop. hash: the full
        # check of 1 GB, next to BCryptHashData alone over the same bytes in
        # memory. Each in one process of the engine alone.
        for mode, amount in (("check", 20000), ("hash", 1024)):
            if mode in what:
                folder = BENCH / mode
                shutil.rmtree(folder, ignore_errors=True)
                for line in engine_bench(wine, mode, wine_path(folder), amount):
                    print(line)
                shutil.rmtree(folder, ignore_errors=True)

        if "blob" in what:
            size = 512 * 1024 * 1024
            source = BENCH / "src" / "blob"
            shutil.rmtree(source, ignore_errors=True)
            source.mkdir(parents=True)
            run(["sh", "-c", f"head -c {size} /dev/urandom > {source}/big.pak"], timeout=300)
            publish(source, srv.site, "bench blob", force=True, remove=False)
            folder = game_folder("bench-blob", update_url=srv.url)
            target = folder / "big.pak"
            base = baseline()
            t = timed_run(wine, folder, expect=lambda: target.exists() and target.stat().st_size == size) - base
            mb = size / 1e6
            print(f"blob: launcher downloaded {mb:.0f} MB in {t:.2f} s = {mb / t:.0f} MB/s (start-up subtracted)")
            digest = run(["sha256sum", str(source / "big.pak")], timeout=300).stdout[:64]
            url = srv.url + "blobs/" + digest
            t0 = time.time()
            r = run(["sh", "-c", f"curl -s {url} | sha256sum"], timeout=300)
            tc = time.time() - t0
            assert r.stdout[:64] == digest
            print(f"blob: curl -s URL | sha256sum: {tc:.2f} s = {mb / tc:.0f} MB/s; launcher / curl time = {t / tc:.2f}")
            print("blob: the update engine alone, without the window:")
            te = fetch_rate(wine, srv.url, BENCH / "fetch-blob")
            print(f"  engine throughput / curl throughput = {tc / te:.2f}")
            for line in engine_bench(wine, "raw", url):
                tr = float(line.split(' in ')[1].split()[0])
                print(f"blob: {line}; / curl throughput = {tc / tr:.2f}")
                print(f"blob: engine throughput / WinHTTP alone = {tr / te:.2f}")
            shutil.rmtree(folder, ignore_errors=True)
            shutil.rmtree(source, ignore_errors=True)

        if "small" in what:
            n = 5000
            files = small_site(rng, srv, "small", n)
            folder = game_folder("bench-small", update_url=srv.url)
            last = folder / files[-1][0]
            base = baseline()
            t = timed_run(wine, folder, expect=lambda: last.exists()) - base
            print(f"small files: launcher fetched {n} x 4 KB in {t:.2f} s = {n / t:.0f} files/s (start-up subtracted)")
            tc = curl_seconds(srv.url, files)
            print(f"small files: one keep-alive curl: {n} in {tc:.2f} s = {n / tc:.0f} files/s; "
                  f"launcher / curl time = {t / tc:.1f}")
            # The floor: the least a correct installer of the same files does
            # (8 threads on one WinHTTP session; SHA-256, a .part, a flush, a
            # move with write-through for each), under the same Wine.
            floor_folder = BENCH / "minimal-small"
            rates = []
            for _ in range(3):
                shutil.rmtree(floor_folder, ignore_errors=True)
                r = run(["wine", str(helper_exe("minimal_installer", "tools/bench/minimal_installer_win32.c")),
                         srv.url, wine_path(srv.site / "manifest.txt"), wine_path(floor_folder), "8"],
                        env=wine.env, timeout=600)
                assert r.returncode == 0, r.stdout + r.stderr
                rates.append(float(r.stdout.split(" = ")[1].split()[0]))
            shutil.rmtree(floor_folder, ignore_errors=True)
            floor = statistics.median(rates)
            print(f"small files: minimal correct installer (the floor): {floor:.0f} files/s (median of 3); "
                  f"launcher with its window / floor = {n / t / floor:.2f}")
            print("small files: the update engine alone, without the window:")
            with_flush = fetch_rate(wine, srv.url, BENCH / "fetch-small")
            without = fetch_rate(wine, srv.url, BENCH / "fetch-small", flush=False)
            print(f"  files/s with flush / curl = {tc / with_flush:.3f}; without flush / curl = {tc / without:.3f}; "
                  f"the flush costs {1e3 * (with_flush - without) / n:.2f} ms a file")
            shutil.rmtree(BENCH / "run-small", ignore_errors=True)
            line = engine_bench(wine, "run", srv.url, wine_path(BENCH / "run-small"))[0]
            shutil.rmtree(BENCH / "run-small", ignore_errors=True)
            tr = float(line.split(": ")[1].split()[0])
            print(f"small files: the engine's whole run without the window (list, check, downloads, install "
                  f"state): {tr:.2f} s = {n / tr:.0f} files/s; launcher with its window / this = {tr / t:.2f}")
            print("small files: WinHTTP alone under this Wine, the same GETs into a sink that only counts "
                  "(the platform's ceiling):")
            for transfers in (1, 8):
                line = engine_bench(wine, "gets", srv.url, transfers)[0]
                rate = float(line.split(" = ")[1].split()[0])
                print(f"  {line}; / curl = {rate * tc / n:.3f}; engine with flush / this = {n / with_flush / rate:.2f}")
            shutil.rmtree(folder, ignore_errors=True)

        if "delay" in what:
            # The same kind of small files behind a proxy that waits 20 ms
            # before every answer, as a server 20 ms away would: what
            # concurrent transfers give on a real network.
            n = 1000
            files = small_site(rng, srv, "delay", n)
            with DelayProxy(srv.url, delay_ms=20) as proxy:
                tc = curl_seconds(proxy.url, files)
                print(f"delay 20 ms: one sequential keep-alive curl: {n} in {tc:.2f} s = {n / tc:.0f} files/s")
                for transfers in (1, 4, None):
                    t = fetch_rate(wine, proxy.url, BENCH / "fetch-delay", transfers=transfers)
                    print(f"  engine / sequential curl = {tc / t:.2f}")
    wine.stop_all()


if __name__ == "__main__":
    main()

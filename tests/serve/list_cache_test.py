#!/usr/bin/env python3
"""Serving test of the file list: a release published with arvenhal-publish,
served by nginx with the documented configuration (UpdateServer of
tests/e2e/servers.py), asked for as launchers ask:
  - with Accept-Encoding: gzip, manifest.txt comes as the published .gz,
    decoding to the list's bytes; without, as the plain list;
  - If-None-Match with the ETag of the copy held gets 304, for each form and
    for the signature, and stops matching once another release is out, even
    one published within the same second;
  - both files say how long shared caches may keep them;
  - manifest.txt.gz cannot be fetched by name.
The documented caching edge (EdgeServer) in front of it: the two forms kept
apart, If-None-Match answered from its copy, a request with no-cache taken
to the origin, other names refused without asking the origin.
Then the delaying proxy of tests/e2e/delay_proxy.py: the same bytes as nginx
gives directly, keep-alive, the delay on every answer, a big blob streamed.

Usage: list_cache_test.py PATH/TO/arvenhal-publish [-k NAME]
Prints one line per test and "N passed, N failed"."""
import argparse
import gzip
import hashlib
import http.client
import os
import resource
import sys
import tempfile
import time
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import servers  # noqa: E402
from delay_proxy import DelayProxy  # noqa: E402
from harness import wait_for  # noqa: E402
from servers import EdgeServer, UpdateServer  # noqa: E402

TESTS = []
LIST_CACHING = "public, max-age=0, s-maxage=30, must-revalidate"


def test(fn):
    TESTS.append(fn)
    return fn


def get(conn, path, **headers):
    """(status, headers with lower-case names, body) of one GET on conn, an
    http.client connection to the server (kept open for the next)."""
    headers = {name.replace("_", "-"): value for name, value in headers.items()}
    conn.request("GET", path, headers=headers)
    r = conn.getresponse()
    return r.status, {name.lower(): value for name, value in r.getheaders()}, r.read()


def connect(server):
    return http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)


def publish_game(srv, game_files, version="1"):
    """Publishes game_files (path -> bytes) to the site that srv serves."""
    with tempfile.TemporaryDirectory(prefix="arvenhal-serve-game-") as game:
        for path, data in game_files.items():
            target = Path(game) / path
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(data)
        srv.publish(game, version)


def published_server(game_files):
    srv = UpdateServer()
    publish_game(srv, game_files)
    return srv


# Enough files for a list that gzip shrinks well beyond its header.
GAME = {f"data/maps/zone_{i:03}.dat": f"zone {i} tiles\n".encode() * (i + 1) for i in range(200)}


@test
def list_comes_gzipped_to_clients_that_accept_gzip():
    with published_server(GAME) as srv:
        listed = (srv.site / "manifest.txt").read_bytes()
        conn = connect(srv)
        for accept, encoding in [("gzip, deflate", "gzip"), ("gzip", "gzip"), ("identity", None), (None, None)]:
            headers = {"Accept-Encoding": accept} if accept else {}
            status, head, body = get(conn, "/manifest.txt", **headers)
            assert status == 200, (accept, status)
            assert head.get("content-encoding") == encoding, (accept, head)
            assert head.get("vary") == "Accept-Encoding", (accept, head)
            assert (gzip.decompress(body) if encoding else body) == listed, accept
            if encoding:
                assert body == (srv.site / "manifest.txt.gz").read_bytes(), "not the published .gz"
                assert len(body) < len(listed) // 2, (len(body), len(listed))


@test
def if_none_match_gets_304_until_the_next_release():
    with published_server(GAME) as srv:
        conn = connect(srv)
        asks = [("/manifest.txt", {"Accept-Encoding": "gzip, deflate"}), ("/manifest.txt", {}),
                ("/manifest.sig", {})]
        tags = {}
        for path, headers in asks:
            status, head, body = get(conn, path, **headers)
            assert status == 200 and head.get("etag"), (path, headers, status, head)
            tags[path, bool(headers)] = head["etag"]
            status, head, body = get(conn, path, If_None_Match=head["etag"], **headers)
            assert (status, body) == (304, b""), (path, headers, status)
            assert head.get("cache-control") == LIST_CACHING, (path, head)
            status, _, body = get(conn, path, If_None_Match='"5f000000-40"', **headers)
            assert status == 200 and body, (path, headers, status)
        assert tags["/manifest.txt", True] != tags["/manifest.txt", False], "the two forms share an ETag"
        status, _, _ = get(conn, "/manifest.txt", If_None_Match=tags["/manifest.txt", False],
                           Accept_Encoding="gzip")
        assert status == 200, "the plain list's ETag matched the .gz"

        # A new release at once, most likely within the same second: lists of
        # one length (serial 1 and 2) and signatures are always 64 bytes.
        publish_game(srv, GAME)
        listed = (srv.site / "manifest.txt").read_bytes()
        assert b"\nserial 2\n" in listed
        for path, headers in asks:
            status, head, body = get(conn, path, If_None_Match=tags[path, bool(headers)], **headers)
            assert status == 200, f"{path} {headers}: the previous release's ETag still matches"
            if path == "/manifest.txt":
                assert (gzip.decompress(body) if headers else body) == listed, (path, headers)
            else:
                assert body == (srv.site / "manifest.sig").read_bytes()


@test
def list_and_signature_are_briefly_cacheable_and_blobs_for_a_year():
    with published_server(GAME) as srv:
        conn = connect(srv)
        blob = hashlib.sha256(GAME["data/maps/zone_000.dat"]).hexdigest()
        for path, caching in [("/manifest.txt", LIST_CACHING), ("/manifest.sig", LIST_CACHING),
                              (f"/blobs/{blob}", "public, max-age=31536000, immutable")]:
            for headers in ({}, {"Accept-Encoding": "gzip"}):
                status, head, _ = get(conn, path, **headers)
                assert status == 200 and head.get("cache-control") == caching, (path, headers, status, head)
                assert head.get("last-modified") and head.get("etag"), (path, head)


@test
def gzip_form_of_the_list_is_not_served_by_name():
    with published_server(GAME) as srv:
        assert (srv.site / "manifest.txt.gz").exists()
        conn = connect(srv)
        for path in ["/manifest.txt.gz", "/manifest.txt.gz.tmp", "/manifest.sig.gz"]:
            for headers in ({}, {"Accept-Encoding": "gzip"}):
                status, _, body = get(conn, path, **headers)
                assert status == 404, (path, headers, status)
                assert not body.startswith(b"\x1f\x8b"), path


@test
def edge_keeps_the_forms_apart_and_fetches_anew_when_told():
    with published_server(GAME) as srv, EdgeServer(srv.url) as edge:
        conn = connect(edge)
        first = (srv.site / "manifest.txt").read_bytes()
        forms = [{"Accept-Encoding": "gzip, deflate, br"}, {"Accept-Encoding": "gzip"}, {}]
        tags = []
        for headers in forms:
            status, head, body = get(conn, "/manifest.txt", **headers)
            assert status == 200 and (gzip.decompress(body) if headers else body) == first, headers
            assert head.get("content-encoding") == ("gzip" if headers else None), (headers, head)
            assert head.get("vary") == "Accept-Encoding", head
            status, _, body = get(conn, "/manifest.txt", If_None_Match=head["etag"], **headers)
            assert (status, body) == (304, b""), (headers, status)
            tags.append(head["etag"])
        # nginx logs an answer just after sending it.
        wait_for(lambda: len(edge.log_rows()) == 6, 5, 0.05)
        assert [row[5] for row in edge.log_rows()] == ["MISS", "HIT", "HIT", "HIT", "MISS", "HIT"], edge.log_rows()
        assert len(srv.access()) == 2, "the origin was asked more than once per form"

        publish_game(srv, GAME)
        second = (srv.site / "manifest.txt").read_bytes()
        status, _, body = get(conn, "/manifest.txt", Accept_Encoding="gzip")
        assert status == 200 and gzip.decompress(body) == first, "the edge kept its copy for less than 30 s"
        status, _, body = get(conn, "/manifest.txt", Accept_Encoding="gzip", Cache_Control="no-cache",
                              Pragma="no-cache")
        assert status == 200 and gzip.decompress(body) == second, "no-cache did not reach the origin"
        status, _, _ = get(conn, "/manifest.txt", If_None_Match=tags[0], Accept_Encoding="gzip")
        assert status == 200, "the edge did not keep what no-cache fetched"

        asked = len(srv.access())
        for path in ["/manifest.txt.gz", "/blobs/", "/manifest.txt.tmp", "/blobs/" + "A" * 64]:
            status, _, _ = get(conn, path)
            assert status == 404, (path, status)
        assert len(srv.access()) == asked, "the edge asked the origin for a name it does not serve"


@test
def edge_keeps_chunks_and_indexes_like_blobs():
    world = os.urandom(1_500_000)
    with published_server({**GAME, "data/world.pak": world}) as srv, EdgeServer(srv.url) as edge:
        conn = connect(edge)
        listed = (srv.site / "manifest.txt").read_text()
        line = next(l for l in listed.splitlines() if l.startswith("chunks " + hashlib.sha256(world).hexdigest()))
        index = line.split()[2]
        chunk = sorted(p.name for p in (srv.site / "chunks").iterdir() if not p.name.startswith("."))[0]
        for path, stored in [(f"/indexes/{index}", srv.site / "indexes" / index),
                             (f"/chunks/{chunk}", srv.site / "chunks" / chunk)]:
            for _ in range(2):
                status, head, body = get(conn, path, Accept_Encoding="gzip")
                assert status == 200 and body == stored.read_bytes(), (path, status)
                assert head.get("cache-control") == "public, max-age=31536000, immutable", (path, head)
        wait_for(lambda: len(edge.log_rows()) == 4, 5, 0.05)
        assert [row[5] for row in edge.log_rows()] == ["MISS", "HIT", "MISS", "HIT"], edge.log_rows()
        # Ranges of a blob, as a launcher asks for a chunk's changed pieces:
        # the edge answers them with the blob's own bytes, a miss and then a
        # hit, the origin asked once.
        blob = "/blobs/" + hashlib.sha256(world).hexdigest()
        for first, last in [(100_000, 104_095), (1_400_000, 1_400_999)]:
            status, head, body = get(conn, blob, Range=f"bytes={first}-{last}", Accept_Encoding="identity")
            assert status == 206 and body == world[first:last + 1], (first, status, len(body))
            assert head.get("content-range") == f"bytes {first}-{last}/{len(world)}", head
        assert len([row for row in srv.access() if row[0] == blob]) == 1, srv.access()
        asked = len(srv.access())
        for path in ["/chunks/", "/indexes/", "/chunks/" + "A" * 64, "/chunks/.tmp-0123456789abcdef"]:
            status, _, _ = get(conn, path)
            assert status == 404, (path, status)
        assert len(srv.access()) == asked, "the edge asked the origin for a name it does not serve"


@test
def delay_proxy_passes_answers_unchanged_after_its_delay():
    with published_server(GAME) as srv, DelayProxy(srv.url, delay_ms=20) as proxy:
        direct, through = connect(srv), connect(proxy)
        blob = hashlib.sha256(GAME["data/maps/zone_150.dat"]).hexdigest()
        for path, headers in [("/manifest.txt", {}), ("/manifest.txt", {"Accept-Encoding": "gzip"}),
                              ("/manifest.sig", {}), (f"/blobs/{blob}", {"Accept-Encoding": "gzip"}),
                              ("/nothing", {})]:
            status, head, body = get(direct, path, **headers)
            p_status, p_head, p_body = get(through, path, **headers)
            assert (p_status, p_body) == (status, body), (path, headers, p_status, status)
            head.pop("date"), p_head.pop("date")
            assert p_head == head, (path, p_head, head)

        conn = connect(proxy)
        get(conn, "/manifest.sig")
        sock = conn.sock
        start = time.monotonic()
        for _ in range(10):
            status, _, _ = get(conn, "/manifest.sig")
            assert status == 200
        took = time.monotonic() - start
        assert conn.sock is sock, "the proxy closed a keep-alive connection"
        assert took >= 10 * 0.020, f"10 requests took {took * 1000:.0f} ms, under 10 delays"
        assert proxy.requests == 5 + 11

        # A blob bigger than anything the proxy should hold, read in pieces.
        size = 96 * 1024 * 1024
        digest = hashlib.sha256()
        block = hashlib.sha256(b"seed").digest() * (1024 * 1024 // 32)
        temp = srv.site / "blobs" / "incoming"
        with open(temp, "wb") as f:
            for i in range(size // len(block)):
                piece = bytes([i & 0xFF]) + block[1:]
                digest.update(piece)
                f.write(piece)
        name = digest.hexdigest()
        os.rename(temp, srv.site / "blobs" / name)
        peak_before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        conn.request("GET", f"/blobs/{name}")
        r = conn.getresponse()
        got, received = hashlib.sha256(), 0
        while data := r.read(1024 * 1024):
            got.update(data)
            received += len(data)
        assert (r.status, received, got.hexdigest()) == (200, size, name), (r.status, received)
        grown_mib = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - peak_before) / 1024
        assert grown_mib < size / 1024 / 1024 / 2, f"the peak memory grew by {grown_mib:.0f} MiB"


def main(args):
    parser = argparse.ArgumentParser()
    parser.add_argument("publish_tool")
    parser.add_argument("-k", default="")
    options = parser.parse_args(args)
    servers.PUBLISH = Path(options.publish_tool).resolve()
    passed = failed = 0
    for fn in TESTS:
        if options.k not in fn.__name__:
            continue
        start = time.monotonic()
        try:
            fn()
            passed += 1
            print(f"PASS {fn.__name__} ({time.monotonic() - start:.1f} s)", flush=True)
        except Exception:
            failed += 1
            print(f"FAIL {fn.__name__}", flush=True)
            traceback.print_exc()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

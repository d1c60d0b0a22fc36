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
apart, If-None-Match answered from its copy, other names refused without
asking the origin;
  - no client can make it fetch anew: 20 requests for each list file with
    Cache-Control: no-cache, Pragma: no-cache, both, or both and the
    connection closed right after sending cost the origin one fetch of each,
    and neither header reaches the origin;
  - the origin is asked for the normalised path the edge caches under
    (/x/../manifest.sig as /manifest.sig, //blobs//<hash> as /blobs/<hash>),
    without the query string;
  - signatures/<digest of the list> comes through it as manifest.sig's
    bytes, cached for a year; a name not published yet is not kept;
  - for a list that carries key statements, signatures/<digest>.online
    comes from the origin and through the edge as published, cached for a
    year, and a name not published yet is not kept;
  - a client asking for the list files beyond the rate limit gets 429, and
    still gets blobs and signatures.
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
import socket
import subprocess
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
CONTENT_CACHING = "public, max-age=31536000, immutable"
LIST_FILES = ["/manifest.txt", "/manifest.sig"]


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
def edge_keeps_the_forms_apart_and_its_copy_whatever_clients_ask():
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

        # A new release: for up to 30 s the edge answers from its copy, even
        # an older launcher that asks again with no-cache after a mismatch.
        publish_game(srv, GAME)
        asked = len(srv.access())
        for headers in ({}, {"Cache-Control": "no-cache", "Pragma": "no-cache"}):
            status, _, body = get(conn, "/manifest.txt", Accept_Encoding="gzip", **headers)
            assert status == 200 and gzip.decompress(body) == first, f"{headers}: not the edge's copy"
        status, _, _ = get(conn, "/manifest.txt", If_None_Match=tags[0], Accept_Encoding="gzip",
                           Cache_Control="no-cache")
        assert status == 304, f"{status}: no-cache passed the edge's copy by"
        assert len(srv.access()) == asked, "the origin was asked within the 30 s"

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


def send_and_hang_up(server, paths, headers):
    """Sends a GET for each of paths on a connection of its own, all at once,
    and closes every connection without reading an answer."""
    lines = "".join(f"{name}: {value}\r\n" for name, value in headers.items())
    socks = [socket.create_connection(("127.0.0.1", server.port), timeout=10) for _ in paths]
    for sock, path in zip(socks, paths):
        sock.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n{lines}\r\n".encode())
    for sock in socks:
        sock.close()


def origin_rows_after(srv, edge, path):
    """The origin's log once everything the edge asked it so far is in: the
    edge fetches path (a name it has not cached) and the origin's log shows
    it last."""
    status, _, _ = get(connect(edge), path)
    assert status == 200, (path, status)
    assert wait_for(lambda: srv.log_rows() and srv.log_rows()[-1][0] == path, 5, 0.05), srv.log_rows()
    return srv.log_rows()[:-1]


ATTEMPTS = 20
NO_CACHE = {"Cache-Control": "no-cache", "Pragma": "no-cache"}
# (what the clients do, their headers, whether they hang up right after sending)
BYPASS_ATTEMPTS = [
    ("both, hanging up", NO_CACHE, True),
    ("Cache-Control", {"Cache-Control": "no-cache"}, False),
    ("Pragma", {"Pragma": "no-cache"}, False),
    ("both", NO_CACHE, False),
]


@test
def edge_fetches_each_list_file_once_whatever_clients_ask():
    with published_server(GAME) as srv, EdgeServer(srv.url) as edge:
        start = time.monotonic()
        conn = connect(edge)
        for name, headers, hang_up in BYPASS_ATTEMPTS:
            for path in LIST_FILES:
                if hang_up:
                    send_and_hang_up(edge, [path] * ATTEMPTS, headers)
                    continue
                for _ in range(ATTEMPTS):
                    status, _, _ = get(conn, path, **headers)
                    assert status == 200, (name, path, status)
        # Each request logged (those hung up on too) before the origin's log is read.
        answered = len(BYPASS_ATTEMPTS) * len(LIST_FILES) * ATTEMPTS
        assert wait_for(lambda: len(edge.log_rows()) == answered, 10, 0.05), len(edge.log_rows())
        rows = origin_rows_after(srv, edge, "/blobs/" + hashlib.sha256(GAME["data/maps/zone_007.dat"]).hexdigest())
        # Every 30 s the edge may revalidate its copy, which the origin
        # answers 304 (the same release): never a second fetch.
        revalidations = int((time.monotonic() - start) // 30)
        for path in LIST_FILES:
            asked = [row[1] for row in rows if row[0] == path]
            assert asked[:1] == ["200"] and set(asked[1:]) <= {"304"}, (path, asked)
            assert len(asked) <= 1 + revalidations, f"{path}: the origin was asked {len(asked)} times"
        assert all(row[6:] == ["-", "-"] for row in rows), f"a client's cache directive reached the origin: {rows}"


@test
def edge_asks_the_origin_for_the_path_it_caches_under():
    with published_server(GAME) as srv, EdgeServer(srv.url) as edge:
        conn = connect(edge)
        blob = hashlib.sha256(GAME["data/maps/zone_003.dat"]).hexdigest()
        # (as asked, as the origin must see it, the file), each a name the
        # edge has not cached yet
        cases = [("/x/../manifest.sig", "/manifest.sig", srv.site / "manifest.sig"),
                 (f"//blobs//{blob}", f"/blobs/{blob}", srv.site / "blobs" / blob),
                 ("/manifest%2Etxt?fresh=1", "/manifest.txt", srv.site / "manifest.txt")]
        for asked, _, stored in cases:
            status, _, body = get(conn, asked)
            assert status == 200 and body == stored.read_bytes(), (asked, status)
        rows = origin_rows_after(srv, edge, "/blobs/" + hashlib.sha256(GAME["data/maps/zone_004.dat"]).hexdigest())
        assert [row[0] for row in rows] == [seen for _, seen, _ in cases], rows


@test
def edge_serves_signatures_named_after_their_list_for_a_year():
    with published_server(GAME) as srv, EdgeServer(srv.url) as edge:
        conn = connect(edge)
        first = "/signatures/" + hashlib.sha256((srv.site / "manifest.txt").read_bytes()).hexdigest()
        first_signature = (srv.site / "manifest.sig").read_bytes()
        publish_game(srv, GAME)
        second = "/signatures/" + hashlib.sha256((srv.site / "manifest.txt").read_bytes()).hexdigest()
        for path, signature in [(first, first_signature), (second, (srv.site / "manifest.sig").read_bytes())]:
            for _ in range(2):
                status, head, body = get(conn, path, Accept_Encoding="gzip")
                assert (status, body) == (200, signature), (path, status, body)
                assert head.get("cache-control") == CONTENT_CACHING, (path, head)
        # A name not published yet is not kept: once its list is out, the
        # edge must ask again.
        unpublished = "/signatures/" + "0" * 64
        for _ in range(2):
            status, head, _ = get(conn, unpublished)
            assert status == 404 and "cache-control" not in head, (status, head)
        wait_for(lambda: len(edge.log_rows()) == 6, 5, 0.05)
        assert [row[5] for row in edge.log_rows()] == ["MISS", "HIT", "MISS", "HIT", "MISS", "MISS"], edge.log_rows()
        asked = len(srv.access())
        for path in ["/signatures/", "/signatures/.tmp-0123456789abcdef", second.upper(), second + ".gz"]:
            status, _, _ = get(conn, path)
            assert status == 404, (path, status)
        assert len(srv.access()) == asked, "the edge asked the origin for a name it does not serve"


def publish_with_statements(srv, game_files):
    """A key statement naming the online test key, then a release of
    game_files carrying it, signed by that key (.online) and by the test
    root (manifest.sig)."""
    keys = srv.dir / "keys.txt"
    subprocess.run([str(servers.PUBLISH), "keys", "--root", str(servers.SIGNING_KEY), "--file", str(keys),
                    "--list-key", str(servers.KEYS / "online-test-public.pem"), "--allow-test-key"],
                   check=True, capture_output=True)
    with tempfile.TemporaryDirectory(prefix="arvenhal-serve-game-") as game:
        for path, data in game_files.items():
            target = Path(game) / path
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(data)
        subprocess.run([str(servers.PUBLISH), "publish", "--game", game, "--site", str(srv.site), "--version", "2",
                        "--key", str(servers.KEYS / "online-test-private.pem"), "--keys", str(keys),
                        "--legacy-key", str(servers.SIGNING_KEY), "--allow-test-key", "--yes"],
                       check=True, capture_output=True)


@test
def online_signatures_are_served_for_a_year():
    with published_server(GAME) as srv, EdgeServer(srv.url) as edge:
        publish_with_statements(srv, GAME)
        listed = (srv.site / "manifest.txt").read_bytes()
        assert b"\nkeys 1 root " in listed, listed[:200]
        online = "/signatures/" + hashlib.sha256(listed).hexdigest() + ".online"
        published = (srv.site / online.lstrip("/")).read_bytes()
        assert len(published) == 64
        for server in [srv, edge, edge]:
            status, head, body = get(connect(server), online, Accept_Encoding="gzip")
            assert (status, body) == (200, published), (server, status, body)
            assert head.get("cache-control") == CONTENT_CACHING, (server, head)
            assert "content-encoding" not in head, head
        unpublished = "/signatures/" + "0" * 64 + ".online"
        for _ in range(2):
            status, head, _ = get(connect(edge), unpublished)
            assert status == 404 and "cache-control" not in head, (status, head)
        wait_for(lambda: len(edge.log_rows()) == 4, 5, 0.05)
        assert [row[5] for row in edge.log_rows()] == ["MISS", "HIT", "MISS", "MISS"], edge.log_rows()
        others = [online + ".tmp", online.upper(), online[:-1], online + ".gz", online.replace(".online", ".")]
        asked = len(srv.access())
        for path in others:
            status, _, _ = get(connect(edge), path)
            assert status == 404, (path, status)
        assert len(srv.access()) == asked, "the edge asked the origin for a name it does not serve"
        for path in others:
            status, _, _ = get(connect(srv), path)
            assert status == 404, (path, status)


@test
def edge_limits_list_requests_per_client_but_not_content():
    with published_server(GAME) as srv, EdgeServer(srv.url) as edge:
        conn = connect(edge)
        signature = "/signatures/" + hashlib.sha256((srv.site / "manifest.txt").read_bytes()).hexdigest()
        blob = "/blobs/" + hashlib.sha256(GAME["data/maps/zone_009.dat"]).hexdigest()
        # Far more than the limit lets through at the pace of one client on
        # loopback (its burst and what its rate adds meanwhile).
        statuses = []
        while len(statuses) < 3000 and 429 not in statuses:
            statuses.append(get(conn, "/manifest.sig")[0])
        passed = len(statuses) - 1
        assert statuses[-1] == 429, f"{len(statuses)} requests, none refused"
        assert set(statuses[:-1]) == {200} and passed >= 300, f"refused after {passed}: too few for many players"
        assert get(conn, "/manifest.txt")[0] == 429, "the list and its signature count apart"
        for path in [blob, signature] * 300:
            status, _, _ = get(conn, path)
            assert status == 200, (path, status)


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

#!/usr/bin/env python3
"""The servers of the end-to-end tests, the benchmarks and the demo, in one
place: nginx serving release sites with the documented update server
configuration (docs/nginx/arvenhal-updates.conf), nginx as the documented
caching edge in front of one (docs/nginx/arvenhal-edge.conf), publishing to
them, and the small Python servers for what nginx will not do (broken
answers, silence, a stand-in game server).

Every server listens on 127.0.0.1 only, is stopped by its `with` block, and
nginx runs as the current user from a temporary folder.

Usage as a script:
  servers.py with-test-site COMMAND [ARGS...]
      Serves the release site of the win64 tier's tests (write_test_site)
      and runs COMMAND with ARVENHAL_TEST_HTTP_PORT set, bounded to 5
      minutes; exits with its status (124 when it ran out of time).
  servers.py site-config LISTEN SERVER_NAME SITE_ROOT [TLS_CERT TLS_KEY]
      Prints the documented server block with its placeholders filled; plain
      http without the two TLS files."""
import grp
import hashlib
import http.server
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

from harness import ROOT, run, wait_for

CONF = ROOT / "docs" / "nginx" / "arvenhal-updates.conf"
EDGE_CONF = ROOT / "docs" / "nginx" / "arvenhal-edge.conf"
PUBLISH = ROOT / "build" / "host" / "tools" / "publish" / "arvenhal-publish"
KEYS = ROOT / "tests" / "keys"
SIGNING_KEY = KEYS / "test-signing-private.pem"
OTHER_KEY = KEYS / "other-test-private.pem"
NGINX = os.environ.get("NGINX", "/usr/sbin/nginx")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, timeout=10):
    def up():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            return False
    assert wait_for(up, timeout, 0.05), f"nothing listens on 127.0.0.1:{port}"


# --- nginx with the documented configuration ----------------------------------------------------------------------


def without_tls(text, conf):
    """A documented server block as plain http: the launcher under Wine cannot
    trust a throw-away certificate. Only the listen line and the two
    certificate lines go."""
    text, listens = re.subn(r"(?m)^(\s*listen\s+@LISTEN@)\s+ssl;$", r"\1;", text)
    lines = text.splitlines(keepends=True)
    kept = [line for line in lines if not re.match(r"\s*ssl_certificate(_key)?\s", line)]
    # A changed documented file must fail here, not serve something else.
    assert listens == 1 and len(lines) - len(kept) == 2, f"{conf}: no 'listen ... ssl;' or certificate lines"
    return "".join(kept)


def fill(text, conf, values):
    """text with each @NAME@ of values replaced; fails on any left outside comments."""
    for name, value in values.items():
        text = text.replace(f"@{name}@", str(value))
    left = [line for line in text.splitlines() if re.search("@[A-Z_]+@", line) and not line.lstrip().startswith("#")]
    assert not left, f"{conf}: placeholders left: {left}"
    return text


def site_config(listen, server_name, site_root, tls=None, conf=CONF):
    """docs/nginx/arvenhal-updates.conf (or another update server
    configuration with its placeholders) filled in. Without tls (a
    (certificate, key) pair of paths) it serves plain http; every location,
    header and gzip rule is the documented one."""
    text = conf.read_text()
    values = {"LISTEN": listen, "SERVER_NAME": server_name, "SITE_ROOT": site_root}
    if tls is None:
        text = without_tls(text, conf)
    else:
        values.update(TLS_CERT=tls[0], TLS_KEY=tls[1])
    return fill(text, conf, values)


def edge_config(listen, origin_url, cache_dir):
    """docs/nginx/arvenhal-edge.conf filled in, over plain http, in front of
    origin_url (http://127.0.0.1:PORT/)."""
    text = without_tls(EDGE_CONF.read_text(), EDGE_CONF)
    return fill(text, EDGE_CONF, {"LISTEN": listen, "SERVER_NAME": "127.0.0.1", "CACHE_DIR": cache_dir,
                                  "ORIGIN": origin_url.rstrip("/")})


class Nginx:
    """nginx as the current user from a temporary folder (self.dir), on
    127.0.0.1:free port once start() is called. Its access log has one line
    per answer: URI as the request line gave it, status, body bytes,
    Content-Encoding, all bytes sent, the cache status (an edge's HIT, MISS,
    REVALIDATED...; "-" elsewhere), and the request's Cache-Control and
    Pragma ("-" when absent; the tests send none with spaces)."""

    def __init__(self, prefix):
        self.dir = Path(tempfile.mkdtemp(prefix=prefix))
        os.chmod(self.dir, 0o755)
        (self.dir / "tmp").mkdir()

    def start(self, block):
        """Serves the server block that block(listen) gives (with anything it
        needs beside it in the http context)."""
        self.block = block
        try:
            # A free port can be taken by someone else before nginx binds it.
            for _ in range(5):
                self.port = free_port()
                self.url = f"http://127.0.0.1:{self.port}/"
                if self._start():
                    break
            else:
                raise AssertionError("nginx found no free port: " + self._error_log())
            wait_listening(self.port)
        except BaseException:
            self.stop()
            raise

    def _start(self):
        """Starts nginx on self.port: True, or False when the port was taken."""
        d = self.dir
        (d / "site.conf").write_text(self.block(f"127.0.0.1:{self.port}"))
        # Started by root, nginx would run its workers as nobody, who may not
        # read the site or the temporary folders.
        user = ""
        if os.getuid() == 0:
            user = f"user {pwd.getpwuid(os.getuid()).pw_name} {grp.getgrgid(os.getgid()).gr_name};"
        (d / "nginx.conf").write_text(f"""{user}
worker_processes 1;
daemon on;
pid {d}/nginx.pid;
error_log {d}/error.log;
events {{ worker_connections 1024; }}
http {{
    log_format updates '$request_uri $status $body_bytes_sent $sent_http_content_encoding $bytes_sent '
                       '$upstream_cache_status $http_cache_control $http_pragma';
    access_log {d}/access.log updates;
    client_body_temp_path {d}/tmp/body;
    proxy_temp_path {d}/tmp/proxy;
    fastcgi_temp_path {d}/tmp/fastcgi;
    uwsgi_temp_path {d}/tmp/uwsgi;
    scgi_temp_path {d}/tmp/scgi;
    include {d}/site.conf;
}}
""")
        r = run([NGINX, "-p", str(d), "-c", str(d / "nginx.conf"), "-e", str(d / "error.log")])
        if r.returncode == 0:
            return True
        if "Address already in use" in r.stderr:
            return False
        raise AssertionError("nginx did not start: " + r.stderr)

    def _error_log(self):
        path = self.dir / "error.log"
        return path.read_text() if path.exists() else ""

    def stop(self):
        pid_file = self.dir / "nginx.pid"
        if pid_file.exists():
            pid = int(pid_file.read_text())
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            wait_for(lambda: not pid_file.exists(), 5, 0.05)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def log_rows(self):
        """Every access log line so far, split into its fields."""
        path = self.dir / "access.log"
        if not path.exists():
            return []
        return [line.split(" ") for line in path.read_text().splitlines()]

    def access(self):
        """(uri, status, bytes sent, content encoding) of every answer so far."""
        return [(uri, int(status), int(sent), "" if encoding == "-" else encoding)
                for uri, status, sent, encoding, *_ in self.log_rows()]


class UpdateServer(Nginx):
    """nginx serving self.site with the documented configuration (gzip_static
    for blobs and the list, 404 for any other name) over plain http, or with
    conf, another update server configuration with the same placeholders."""

    def __init__(self, conf=CONF):
        super().__init__("arvenhal-nginx-")
        self.site = self.dir / "site"
        self.site.mkdir()
        self.start(lambda listen: site_config(listen, "127.0.0.1", self.site, conf=conf))

    def blob_requests(self):
        return [row for row in self.access() if row[0].startswith("/blobs/")]

    def publish(self, source, version, **kw):
        return publish(source, self.site, version, **kw)


class EdgeServer(Nginx):
    """nginx as the documented caching edge (docs/nginx/arvenhal-edge.conf)
    over plain http, in front of origin_url, with its cache in its own
    folder."""

    def __init__(self, origin_url):
        super().__init__("arvenhal-edge-")
        (self.dir / "cache").mkdir()
        self.start(lambda listen: edge_config(listen, origin_url, self.dir / "cache"))


def publish(source, site, version, key=SIGNING_KEY, launcher=None, serial=None, force=False, remove=True, extra=()):
    """Publishes the folder source to site with arvenhal-publish; its output.
    Every key of the tests is one committed under tests/keys, which the tool
    signs with only when asked to. The tests' releases are what they mean to
    be: a new site, the same files again, files going back, each a new
    serial (--new-site --yes)."""
    cmd = [str(PUBLISH), "publish", "--game", str(source), "--site", str(site), "--version", version, "--key",
           str(key), "--allow-test-key", "--new-site", "--yes"]
    if launcher:
        cmd += ["--launcher", str(launcher)]
    if serial:
        cmd += ["--serial", str(serial)]
    if force:
        cmd.append("--force")
    if not remove:
        cmd.append("--no-remove")
    cmd += [str(arg) for arg in extra]
    r = run(cmd, timeout=900)
    assert r.returncode == 0, r.stdout + r.stderr
    run(["chmod", "-R", "a+rX", str(site)])
    return r.stdout


# --- The win64 tier's release site -----------------------------------------------------------------------------------

# More than one read buffer, and no two neighbouring bytes alike: byte i is (i * 7) mod 251.
BIG = bytes((i * 7) % 251 for i in range(300_000))


def raw_signature(der):
    """openssl's DER ECDSA signature (a SEQUENCE of two INTEGERs) as the raw
    r || s of 64 bytes that the launcher checks."""
    assert der[0] == 0x30 and der[1] < 0x80, "not a short DER sequence"

    def integer(i):
        assert der[i] == 0x02, "not a DER integer"
        n = der[i + 1]
        return int.from_bytes(der[i + 2:i + 2 + n], "big"), i + 2 + n
    r, i = integer(2)
    s, _ = integer(i)
    return r.to_bytes(32, "big") + s.to_bytes(32, "big")


def key_statement(keys_file, list_keys, root=SIGNING_KEY):
    """Signs the next key statement into keys_file with arvenhal-publish keys:
    root (a private key) names list_keys (public keys) as the online keys."""
    cmd = [str(PUBLISH), "keys", "--root", str(root), "--file", str(keys_file), "--allow-test-key"]
    for key in list_keys:
        cmd += ["--list-key", str(key)]
    r = run(cmd, timeout=60)
    assert r.returncode == 0, r.stdout + r.stderr
    return r.stdout


def sign(data, key=SIGNING_KEY):
    r = run(["openssl", "dgst", "-sha256", "-sign", str(key)], input=data, text=False)
    assert r.returncode == 0, r.stderr.decode(errors="replace")
    return raw_signature(r.stdout)


def write_test_site(site):
    """Writes the win64 tier's release site into site, as arvenhal-publish
    lays one out (without .gz blobs): version "e2e 1", serial 9, BIG as
    data/big.bin and "hello" as hello.txt, signed with the test key. The
    blob name of BIG."""
    files = [("data/big.bin", BIG), ("hello.txt", b"hello")]
    (site / "blobs").mkdir(parents=True, exist_ok=True)
    lines = ["version e2e 1", "serial 9"]
    for path, data in files:
        digest = hashlib.sha256(data).hexdigest()
        (site / "blobs" / digest).write_bytes(data)
        lines.append(f"file {digest} {len(data)} {path}")
    manifest = "".join(line + "\r\n" for line in lines).encode()
    (site / "manifest.txt").write_bytes(manifest)
    (site / "manifest.sig").write_bytes(sign(manifest))
    run(["chmod", "-R", "a+rX", str(site)])
    return hashlib.sha256(BIG).hexdigest()


# --- Servers for what nginx will not do ------------------------------------------------------------------------------


class HostileServer:
    """A tiny HTTP/1.1 server on 127.0.0.1 that serves a published site's list
    and signature as they are, and answers blob requests (and, if asked, the
    list) in one broken way: mode is one of long, flip, cut, cut-chunked, 404,
    206, 304, huge-list."""

    def __init__(self, site, mode):
        self.site, self.mode = Path(site), mode
        self.requests = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def answer(self, status, body, length=None):
                self.send_response(status)
                self.send_header("Content-Length", str(len(body) if length is None else length))
                self.end_headers()
                self.wfile.write(body)
                self.wfile.flush()

            def do_GET(self):
                outer.requests.append(self.path)
                name = self.path.lstrip("/")
                try:
                    if name == "manifest.txt" and outer.mode == "huge-list":
                        size = 64 * 1024 * 1024 + 1
                        self.send_response(200)
                        self.send_header("Content-Length", str(size))
                        self.end_headers()
                        chunk = b"# " + b"x" * (1024 * 1024 - 3) + b"\n"
                        sent = 0
                        while sent < size:
                            n = min(len(chunk), size - sent)
                            self.wfile.write(chunk[:n])
                            sent += n
                        return
                    path = outer.site / name
                    if not name or ".." in name or not path.is_file():
                        return self.answer(404, b"")
                    body = path.read_bytes()
                    if not name.startswith("blobs/"):
                        return self.answer(200, body)
                    mode = outer.mode
                    if mode == "long":
                        return self.answer(200, body + b"!")
                    if mode == "flip":
                        i = len(body) // 2
                        return self.answer(200, body[:i] + bytes([body[i] ^ 0x01]) + body[i + 1:])
                    if mode == "cut":
                        self.send_response(200)
                        self.send_header("Content-Length", str(len(body)))
                        self.end_headers()
                        self.wfile.write(body[:len(body) // 2])
                        self.wfile.flush()
                        self.connection.shutdown(socket.SHUT_RDWR)
                        self.close_connection = True
                        return
                    if mode == "cut-chunked":
                        half = body[:len(body) // 2]
                        self.send_response(200)
                        self.send_header("Transfer-Encoding", "chunked")
                        self.end_headers()
                        self.wfile.write(b"%x\r\n" % len(body) + half)
                        self.wfile.flush()
                        self.connection.shutdown(socket.SHUT_RDWR)
                        self.close_connection = True
                        return
                    if mode == "304":
                        self.send_response(304)
                        self.end_headers()
                        return
                    if mode in ("404", "206"):
                        return self.answer(int(mode), body if mode == "206" else b"not found")
                    return self.answer(200, body)
                except OSError:  # the launcher hung up: expected for the long answers
                    self.close_connection = True

            def handle(self):
                try:
                    super().handle()
                except OSError:
                    pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join(5)


class SilentServer:
    """Accepts connections on 127.0.0.1 and never answers (nor reads): an
    update run against it stays in its first phase until a time-out ends it
    or hang_up() does."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.url = f"http://127.0.0.1:{self.port}/"
        self.held = []
        self.stopping = False
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        self.sock.settimeout(0.2)  # to see self.stopping
        while not self.stopping:
            try:
                conn, _ = self.sock.accept()
                self.held.append(conn)
            except OSError:
                continue

    def hang_up(self):
        """Refuses new connections and closes the held ones."""
        self.stopping = True
        self.thread.join(5)
        self.sock.close()
        for conn in self.held:
            conn.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.hang_up()


class GameServerListener:
    """A TCP listener on 127.0.0.1:13000, the port that the status probe tries."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 13000))
        self.sock.listen(16)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.sock.close()


# --- As a script ---------------------------------------------------------------------------------------------------


def with_test_site(command):
    """Runs command beside an UpdateServer serving write_test_site; its exit status."""
    # `timeout` and Ctrl-C end this script with a signal: leave through the
    # `with` blocks so that the command and nginx are stopped too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    with UpdateServer() as srv:
        write_test_site(srv.site)
        env = dict(os.environ, ARVENHAL_TEST_HTTP_PORT=str(srv.port))
        try:
            return subprocess.run(command, env=env, timeout=300).returncode
        except subprocess.TimeoutExpired:
            print(f"servers.py: {command[0]} did not end within 5 minutes", file=sys.stderr)
            return 124


def main(args):
    if len(args) >= 2 and args[0] == "with-test-site":
        return with_test_site(args[1:])
    if len(args) in (4, 6) and args[0] == "site-config":
        print(site_config(args[1], args[2], args[3], tuple(args[4:]) or None), end="")
        return 0
    print("Usage:\n" + __doc__.split("Usage as a script:\n")[1], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

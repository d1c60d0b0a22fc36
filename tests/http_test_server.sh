#!/bin/sh
# Runs a command with a throw-away nginx serving test files on 127.0.0.1.
#
# Usage: tests/http_test_server.sh COMMAND [ARGS...]
#   e.g. WINEPREFIX=$PWD/build/wine WINEDEBUG=-all \
#        tests/http_test_server.sh wine build/win64/win_tests.exe
#
# nginx runs as the current user from a temporary folder (config, pid, logs,
# temp paths), on a free port passed to the command in
# ARVENHAL_TEST_HTTP_PORT. It serves big.bin: 300,000 bytes where byte i is
# (i * 7) mod 251, and under e2e/ a small update server: a file list with
# big.bin as data/big.bin and "hello" as hello.txt, signed with the test key,
# and their blobs. The server is always stopped, and the command is bounded
# to 5 minutes.
set -eu
[ $# -ge 1 ] || { sed -n '2,12p' "$0"; exit 2; }
NGINX=${NGINX:-/usr/sbin/nginx}
dir=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$dir/root" "$dir/tmp"
python3 -c 'import sys; open(sys.argv[1], "wb").write(bytes((i * 7) % 251 for i in range(300000)))' "$dir/root/big.bin"
# The update server of the end-to-end test.
keys=$(cd "$(dirname "$0")/keys" && pwd)
mkdir -p "$dir/root/e2e/blobs"
printf hello > "$dir/hello"
big_hash=$(sha256sum "$dir/root/big.bin" | cut -c1-64)
hello_hash=$(sha256sum "$dir/hello" | cut -c1-64)
cp "$dir/root/big.bin" "$dir/root/e2e/blobs/$big_hash"
cp "$dir/hello" "$dir/root/e2e/blobs/$hello_hash"
printf 'version e2e 1\r\nserial 9\r\nfile %s 300000 data/big.bin\r\nfile %s 5 hello.txt\r\n' \
    "$big_hash" "$hello_hash" > "$dir/root/e2e/manifest.txt"
openssl dgst -sha256 -sign "$keys/test-signing-private.pem" -out "$dir/sig.der" "$dir/root/e2e/manifest.txt"
# DER (SEQUENCE of two INTEGERs) to the raw r || s the launcher expects.
python3 - "$dir/sig.der" "$dir/root/e2e/manifest.sig" <<'PY'
import sys
der = open(sys.argv[1], "rb").read()
def integer(i):
    assert der[i] == 2
    n = der[i + 1]
    return int.from_bytes(der[i + 2:i + 2 + n], "big"), i + 2 + n
r, i = integer(2)
s, _ = integer(i)
open(sys.argv[2], "wb").write(r.to_bytes(32, "big") + s.to_bytes(32, "big"))
PY
chmod -R a+rX "$dir/root"

# When started by root, nginx's workers run as an unprivileged user.
chmod 755 "$dir" "$dir/root" && chmod 644 "$dir/root/big.bin"
cat > "$dir/nginx.conf" <<CONF
worker_processes 1;
daemon on;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 16; }
http {
    access_log off;
    client_body_temp_path $dir/tmp/body;
    proxy_temp_path $dir/tmp/proxy;
    fastcgi_temp_path $dir/tmp/fastcgi;
    uwsgi_temp_path $dir/tmp/uwsgi;
    scgi_temp_path $dir/tmp/scgi;
    server {
        listen 127.0.0.1:$port;
        root $dir/root;
    }
}
CONF
stop() {
    [ -f "$dir/nginx.pid" ] && kill "$(cat "$dir/nginx.pid")" 2>/dev/null || true
    sleep 0.2
    rm -rf "$dir"
}
trap stop EXIT INT TERM
"$NGINX" -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log"
ARVENHAL_TEST_HTTP_PORT=$port timeout 300 "$@"

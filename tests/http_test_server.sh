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
# (i * 7) mod 251. The server is always stopped, and the command is bounded
# to 5 minutes.
set -eu
[ $# -ge 1 ] || { sed -n '2,12p' "$0"; exit 2; }
NGINX=${NGINX:-/usr/sbin/nginx}
dir=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$dir/root" "$dir/tmp"
python3 -c 'import sys; open(sys.argv[1], "wb").write(bytes((i * 7) % 251 for i in range(300000)))' "$dir/root/big.bin"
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

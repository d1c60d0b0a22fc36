#!/bin/sh
# Runs a command beside a throw-away update server on 127.0.0.1: nginx with
# the documented configuration (docs/nginx/arvenhal-updates.conf) serving a
# small signed release site, started by tests/e2e/servers.py, the module of
# every end-to-end test server.
#
# Usage: tests/http_test_server.sh COMMAND [ARGS...]
#   e.g. WINEPREFIX=$PWD/build/wine WINEDEBUG=-all \
#        tests/http_test_server.sh wine build/win64/win_tests.exe
#
# The site: manifest.txt (version "e2e 1", serial 9) listing data/big.bin
# (300,000 bytes where byte i is (i * 7) mod 251) and hello.txt ("hello"),
# manifest.sig by the test signing key, and blobs/<sha256> of both. The port
# is passed to the command in ARVENHAL_TEST_HTTP_PORT. nginx is always
# stopped, and the command is bounded to 5 minutes.
set -eu
[ $# -ge 1 ] || { sed -n '2,15p' "$0"; exit 2; }
exec python3 "$(dirname "$0")/e2e/servers.py" with-test-site "$@"

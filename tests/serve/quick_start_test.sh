#!/usr/bin/env bash
# The quick start of docs/publishing.md, run as written: every command of
# its block but the two builds (the other tiers build the same targets; a
# win64 tree trusting a fresh key would rebuild the launcher for minutes),
# in a scratch folder that sees the repository's build/ and scripts/, with a
# small game folder. Then what a launcher would see: the served list is the
# published one and verifies under the new key, and a blob comes with its
# digest.
#
# usage: bash tests/serve/quick_start_test.sh
# Needs build/host's arvenhal-publish and build/win64's ArvenhalLauncher.exe,
# nginx and curl.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d /tmp/arvenhal-quick-start-XXXXXX)
serve_pid=""
cleanup() {
    if [[ -n "$serve_pid" ]]; then
        kill -TERM "$serve_pid" 2>/dev/null || true
        wait "$serve_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL quick start: $*"; exit 1; }

[[ -x "$repo/build/host/tools/publish/arvenhal-publish" ]] || fail "build/host has no arvenhal-publish"
[[ -f "$repo/build/win64/ArvenhalLauncher.exe" ]] || fail "build/win64 has no ArvenhalLauncher.exe"
block=$(awk '/^<!-- quick start -->$/ {on = 1; next} /^<!-- end of quick start -->$/ {on = 0} on' \
    "$repo/docs/publishing.md" | sed -e '/^```/d' -e '/^#/d' -e '/^$/d')
[[ $(grep -c . <<<"$block") -ge 6 ]] || fail "no command block found in docs/publishing.md"

cd "$scratch"
ln -s "$repo/build" build
ln -s "$repo/scripts" scripts
mkdir -p game/data
echo "the game" > game/Arvenhal.exe
head -c 200000 /dev/urandom > game/data/world.pak
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
ran=0
while IFS= read -r line; do
    [[ "$line" == cmake* ]] && continue
    line=${line//8080/$port}
    echo "\$ $line"
    if [[ "$line" == scripts/serve_site.sh* ]]; then
        bash -c "$line" > serve.log 2>&1 &
        serve_pid=$!
    else
        bash -c "$line" || fail "exit status $? of: $line"
    fi
    ran=$((ran + 1))
done <<<"$block"
[[ -n "$serve_pid" ]] || fail "the block does not serve the site"

for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$port/manifest.sig" && break; sleep 0.1; done
curl -sf -o served.txt "http://127.0.0.1:$port/manifest.txt" || fail "nothing served: $(cat serve.log)"
cmp -s served.txt site/manifest.txt || fail "the served list is not the published one"
grep -qx "serial 1" served.txt || fail "the first release is not serial 1"
grep -q "^launcher " served.txt || fail "no launcher line"
hash=$(sha256sum game/data/world.pak | cut -d' ' -f1)
[[ $(curl -sf "http://127.0.0.1:$port/blobs/$hash" | sha256sum | cut -d' ' -f1) == "$hash" ]] ||
    fail "a blob does not come with its digest"
echo "ok   quick start: $ran commands as written, the site served on 127.0.0.1:$port"

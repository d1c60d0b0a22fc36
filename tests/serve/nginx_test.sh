#!/usr/bin/env bash
# Serving test: publishes a small release with arvenhal-publish, serves it
# with a real nginx using the documented configuration
# (docs/nginx/arvenhal-updates.conf, placeholders filled in) on a free port
# of 127.0.0.1 over TLS with a throw-away certificate, and checks with curl
# what a launcher and a cache would get:
#   - a blob without Accept-Encoding: the plain bytes, with the listed digest;
#   - the same blob with Accept-Encoding: gzip: Content-Encoding gzip and a
#     body of exactly the size that the list's gz line gives;
#   - a blob that gzip does not shrink: plain bytes either way;
#   - year-long immutable caching for blobs, 30 s in shared caches and
#     revalidation for the list and its signature (their gzip form and
#     conditional requests: tests/serve/list_cache_test.py), no directory
#     listing, no temporary or .gz names served;
#   - signatures/<digest of the list>: manifest.sig's bytes, cached a year;
#   - a 404 for a blob or signature not published yet that no cache may
#     keep (once published, it would stay hidden behind the cache);
#   - a list written into the served folder without the key (a top serial,
#     "remove launcher.serial"), or left without its signature: the next
#     publication refuses to sign over it, naming why, and nginx goes on
#     serving the same unsigned pair; with --serial the studio takes the site
#     back and nothing of that list is carried into the new one;
#   - then a key statement and a release that carries it: the list with its
#     keys line, signatures/<digest of the list>.online (the online key's
#     64 bytes) cached a year like the other signatures, manifest.sig still
#     the root's, and no other name beside it served.
# nginx runs as the user running the test, with its pid, logs and temporary
# folders under a scratch folder, and is always stopped at the end.
#
# usage: bash tests/serve/nginx_test.sh build/host/tools/publish/arvenhal-publish
# Needs nginx (with gzip_static), curl, openssl, python3, sha256sum, gzip.
set -euo pipefail

publish_tool=$(realpath "${1:?usage: nginx_test.sh PATH/TO/arvenhal-publish}")
repo=$(cd "$(dirname "$0")/../.." && pwd)
nginx_bin=${NGINX:-$(command -v nginx || echo /usr/sbin/nginx)}
scratch=$(mktemp -d /tmp/arvenhal-nginx-test-XXXXXX)
nginx_pid=""
passed=0
failed=0

cleanup() {
    if [[ -n "$nginx_pid" ]] && kill -0 "$nginx_pid" 2>/dev/null; then
        kill -TERM "$nginx_pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$nginx_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$nginx_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

check() { # check NAME COMMAND...: runs the command, counts and reports the outcome
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok   $name"
    else
        failed=$((failed + 1))
        echo "FAIL $name"
    fi
}

# --- A release: one file that gzip shrinks, one it does not ---------------------
mkdir -p "$scratch/game/data"
for i in $(seq 1 3000); do echo "quest $((i % 17)) gives a reward of $((i % 5)) gold"; done > "$scratch/game/data/quests.txt"
head -c 40000 /dev/urandom > "$scratch/game/data/noise.bin"
head -c 1500000 /dev/urandom > "$scratch/game/data/world.pak"
"$publish_tool" publish --game "$scratch/game" --site "$scratch/site" --version "serve test" \
    --key "$repo/tests/keys/test-signing-private.pem" --allow-test-key --new-site > "$scratch/publish.log"
check "site verifies" "$publish_tool" verify --site "$scratch/site" --key "$repo/tests/keys/test-signing-public.pem"

text_hash=$(sha256sum "$scratch/game/data/quests.txt" | cut -d' ' -f1)
noise_hash=$(sha256sum "$scratch/game/data/noise.bin" | cut -d' ' -f1)
gz_size=$(awk -v h="$text_hash" '$1 == "gz" && $2 == h { print $3 }' "$scratch/site/manifest.txt")
check "the list has a gz line for the text" test -n "$gz_size"
check "the list has no gz line for noise" bash -c "! grep -q '^gz $noise_hash ' '$scratch/site/manifest.txt'"
echo "left over" > "$scratch/site/blobs/.tmp-0123456789abcdef"
echo "left over" > "$scratch/site/chunks/.tmp-0123456789abcdef"
echo "left over" > "$scratch/site/signatures/.tmp-0123456789abcdef"
world_hash=$(sha256sum "$scratch/game/data/world.pak" | cut -d' ' -f1)
read -r index_hash index_size < <(awk -v h="$world_hash" '$1 == "chunks" && $2 == h { print $3, $4 }' "$scratch/site/manifest.txt")
check "the list names a chunk index for the large file" test -n "$index_hash"
chunk_hash=$(ls "$scratch/site/chunks" | grep -v '^\.' | head -n 1)

# --- nginx with the documented configuration -----------------------------------
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=localhost \
    -keyout "$scratch/tls.key" -out "$scratch/tls.crt" 2>/dev/null
mkdir -p "$scratch/nginx"
user_line=""
if [[ $(id -u) -eq 0 ]]; then user_line="user $(id -un) $(id -gn);"; fi

start_nginx() {
    local port=$1
    # The same placeholder filling as every end-to-end test server's.
    python3 "$repo/tests/e2e/servers.py" site-config "127.0.0.1:$port" localhost "$scratch/site" \
        "$scratch/tls.crt" "$scratch/tls.key" > "$scratch/nginx/site.conf" || return 1
    cat > "$scratch/nginx/nginx.conf" <<EOF
$user_line
daemon off;
worker_processes 1;
pid $scratch/nginx/nginx.pid;
error_log $scratch/nginx/error.log;
events { worker_connections 64; }
http {
    access_log $scratch/nginx/access.log;
    client_body_temp_path $scratch/nginx/body;
    proxy_temp_path $scratch/nginx/proxy;
    fastcgi_temp_path $scratch/nginx/fastcgi;
    uwsgi_temp_path $scratch/nginx/uwsgi;
    scgi_temp_path $scratch/nginx/scgi;
    include $scratch/nginx/site.conf;
}
EOF
    "$nginx_bin" -p "$scratch/nginx" -e "$scratch/nginx/error.log" -c "$scratch/nginx/nginx.conf" &
    nginx_pid=$!
    for _ in $(seq 50); do
        kill -0 "$nginx_pid" 2>/dev/null || return 1
        curl -sk --max-time 1 -o /dev/null "https://127.0.0.1:$port/" && return 0
        sleep 0.1
    done
    return 1
}

port=""
for _ in 1 2 3 4 5; do # a free port can be taken by someone else before nginx binds it
    candidate=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if start_nginx "$candidate"; then port=$candidate; break; fi
    if [[ -n "$nginx_pid" ]]; then kill -TERM "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
    nginx_pid=""
done
if [[ -z "$port" ]]; then
    echo "nginx did not start:"
    cat "$scratch/nginx/error.log" 2>/dev/null || true
    echo "$passed passed, $((failed + 1)) failed"
    exit 1
fi
base="https://127.0.0.1:$port"

# fetch NAME PATH [HEADER]: body to $scratch/NAME.body, headers (lower-case
# names, no CR) to $scratch/NAME.head, status code on stdout.
fetch() {
    local name=$1 path=$2
    shift 2
    local extra=()
    if [[ $# -gt 0 ]]; then extra=(-H "$1"); fi
    curl -sk --max-time 5 "${extra[@]}" -o "$scratch/$name.body" -D "$scratch/$name.raw" -w '%{http_code}' "$base$path" || echo 000
    tr -d '\r' < "$scratch/$name.raw" | sed 's/^\([^:]*\):/\L\1:/' > "$scratch/$name.head"
}
header() { grep -m1 "^$2:" "$scratch/$1.head" | cut -d' ' -f2- || true; } # header NAME FIELD
size_of() { stat -c %s "$1"; }
digest_of() { sha256sum "$1" | cut -d' ' -f1; }

# --- Blobs ------------------------------------------------------------------------
status=$(fetch plain "/blobs/$text_hash")
check "plain blob: status 200" test "$status" = 200
check "plain blob: no Content-Encoding" test -z "$(header plain content-encoding)"
check "plain blob: listed digest" test "$(digest_of "$scratch/plain.body")" = "$text_hash"
check "plain blob: listed size" test "$(size_of "$scratch/plain.body")" = "$(size_of "$scratch/game/data/quests.txt")"

status=$(fetch gz "/blobs/$text_hash" "Accept-Encoding: gzip, deflate")
check "gzip blob: status 200" test "$status" = 200
check "gzip blob: Content-Encoding gzip" test "$(header gz content-encoding)" = gzip
check "gzip blob: body is the gz line's size ($gz_size)" test "$(size_of "$scratch/gz.body")" = "$gz_size"
check "gzip blob: Content-Length is the gz line's size" test "$(header gz content-length)" = "$gz_size"
check "gzip blob: decodes to the listed digest" test "$(gzip -dc < "$scratch/gz.body" | sha256sum | cut -d' ' -f1)" = "$text_hash"
check "gzip blob: Vary Accept-Encoding" test "$(header gz vary)" = "Accept-Encoding"
check "blob: cached a year, immutable" test "$(header gz cache-control)" = "public, max-age=31536000, immutable"
check "plain blob: cached a year, immutable" test "$(header plain cache-control)" = "public, max-age=31536000, immutable"

status=$(fetch noise "/blobs/$noise_hash" "Accept-Encoding: gzip")
check "blob without .gz asked with gzip: status 200" test "$status" = 200
check "blob without .gz asked with gzip: plain" test -z "$(header noise content-encoding)"
check "blob without .gz asked with gzip: listed digest" test "$(digest_of "$scratch/noise.body")" = "$noise_hash"

# --- Chunks, indexes and ranges ---------------------------------------------------
status=$(fetch index "/indexes/$index_hash" "Accept-Encoding: gzip")
check "index: status 200, the size the list gives" test "$status:$(size_of "$scratch/index.body")" = "200:$index_size"
check "index: the digest the list gives" test "$(digest_of "$scratch/index.body")" = "$index_hash"
check "index: no Content-Encoding" test -z "$(header index content-encoding)"
check "index: cached a year, immutable" test "$(header index cache-control)" = "public, max-age=31536000, immutable"
status=$(fetch chunk "/chunks/$chunk_hash")
check "chunk: status 200, as stored" bash -c "test '$status' = 200 && cmp -s '$scratch/chunk.body' '$scratch/site/chunks/$chunk_hash'"
check "chunk: cached a year, immutable" test "$(header chunk cache-control)" = "public, max-age=31536000, immutable"
status=$(fetch ranged "/blobs/$world_hash" "Range: bytes=1000000-")
check "ranged blob: 206 with the rest" bash -c "test '$status' = 206 && cmp -s '$scratch/ranged.body' <(tail -c +1000001 '$scratch/game/data/world.pak')"
check "ranged blob: Content-Range" test "$(header ranged content-range)" = "bytes 1000000-1499999/1500000"

# --- The list and its signature ---------------------------------------------------
list_caching="public, max-age=0, s-maxage=30, must-revalidate"
status=$(fetch list /manifest.txt)
check "manifest.txt: status 200" test "$status" = 200
check "manifest.txt: the published bytes" cmp -s "$scratch/list.body" "$scratch/site/manifest.txt"
check "manifest.txt: revalidated, 30 s in shared caches" test "$(header list cache-control)" = "$list_caching"
status=$(fetch sig /manifest.sig)
check "manifest.sig: status 200, 64 bytes" test "$status:$(size_of "$scratch/sig.body")" = "200:64"
check "manifest.sig: revalidated, 30 s in shared caches" test "$(header sig cache-control)" = "$list_caching"
status=$(fetch named "/signatures/$(digest_of "$scratch/site/manifest.txt")")
check "signature named after the list: status 200, manifest.sig's bytes" \
    bash -c "test '$status' = 200 && cmp -s '$scratch/named.body' '$scratch/site/manifest.sig'"
check "signature named after the list: cached a year, immutable" \
    test "$(header named cache-control)" = "public, max-age=31536000, immutable"
for path in "/blobs/$(printf '0%.0s' $(seq 64))" "/signatures/$(printf '0%.0s' $(seq 64))"; do
    status=$(fetch unpublished "$path")
    check "$path: 404 without caching" test "$status:$(header unpublished cache-control)" = "404:"
done

# --- What is never served ---------------------------------------------------------
for path in / /blobs /blobs/ "/blobs/.tmp-0123456789abcdef" "/blobs/$text_hash.gz" /manifest.txt.tmp \
    /manifest.txt.gz "/blobs/${text_hash^^}" /chunks/ /indexes/ "/chunks/.tmp-0123456789abcdef" /signatures/ \
    "/signatures/.tmp-0123456789abcdef"; do
    status=$(fetch other "$path")
    check "$path: not served ($status)" test "$status" = 404 -o "$status" = 403
    check "$path: no listing" bash -c "! grep -q '$noise_hash' '$scratch/other.body'"
done

# --- A list written by someone without the key ----------------------------------
# publish_again LOG [OPTIONS...]: publishes the game folder over the site;
# exit status of the tool, its output in $scratch/LOG.
publish_again() {
    local log=$1
    shift
    local status=0
    "$publish_tool" publish --game "$scratch/game" --site "$scratch/site" --version "serve test 2" \
        --key "$repo/tests/keys/test-signing-private.pem" --allow-test-key "$@" > "$scratch/$log" 2>&1 || status=$?
    echo "$status"
}
signature_digest=$(digest_of "$scratch/site/manifest.sig")
{
    echo "version serve test"
    echo "serial 18446744073709551614"
    grep '^file ' "$scratch/site/manifest.txt"
    echo "remove launcher.serial"
} > "$scratch/forged.txt"
cp "$scratch/forged.txt" "$scratch/site/manifest.txt"
echo "patch" > "$scratch/game/data/patch.txt"
check "forged list: publication refused" test "$(publish_again forged.log)" = 1
check "forged list: the refusal says why" \
    grep -q "manifest.sig: does not sign manifest.txt under this key" "$scratch/forged.log"
status=$(fetch forged /manifest.txt)
check "forged list: nginx still serves it as it was" cmp -s "$scratch/forged.body" "$scratch/forged.txt"
status=$(fetch forgedsig /manifest.sig)
check "forged list: beside the old signature" test "$(digest_of "$scratch/forgedsig.body")" = "$signature_digest"
status=0
"$publish_tool" verify --site "$scratch/site" --key "$repo/tests/keys/test-signing-public.pem" \
    > "$scratch/verify-forged.log" 2>&1 || status=$?
check "forged list: verify refuses it" test "$status" = 1
check "forged list: verify says why" grep -q "does not sign manifest.txt" "$scratch/verify-forged.log"

rm "$scratch/site/manifest.sig"
check "unsigned list: publication refused" test "$(publish_again unsigned.log)" = 1
check "unsigned list: the refusal says why" grep -q "manifest.txt: not signed" "$scratch/unsigned.log"
check "unsigned list: no signature appeared" test ! -e "$scratch/site/manifest.sig"

check "with --serial: published" test "$(publish_again taken-back.log --serial 5)" = 0
status=$(fetch taken /manifest.txt)
check "with --serial: nginx serves the new list" cmp -s "$scratch/taken.body" "$scratch/site/manifest.txt"
check "with --serial: its serial is the one given" grep -qx "serial 5" "$scratch/taken.body"
check "with --serial: no remove line carried over" bash -c "! grep -q '^remove ' '$scratch/taken.body'"
check "with --serial: the site verifies" "$publish_tool" verify --site "$scratch/site" \
    --key "$repo/tests/keys/test-signing-public.pem"

# --- Key statements ---------------------------------------------------------------
keys_status=0
"$publish_tool" keys --root "$repo/tests/keys/test-signing-private.pem" --file "$scratch/keys.txt" \
    --list-key "$repo/tests/keys/online-test-public.pem" --allow-test-key > "$scratch/keys.log" 2>&1 || keys_status=$?
check "keys: statement 1 written" bash -c "test $keys_status = 0 && grep -q '^keys 1 root ' '$scratch/keys.txt'"
echo "statements" > "$scratch/game/data/statements.txt"
keyed_status=0
"$publish_tool" publish --game "$scratch/game" --site "$scratch/site" --version "serve test 3" \
    --keys "$scratch/keys.txt" --key "$repo/tests/keys/online-test-private.pem" \
    --legacy-key "$repo/tests/keys/test-signing-private.pem" --allow-test-key > "$scratch/keyed.log" 2>&1 || keyed_status=$?
check "with statements: published" test "$keyed_status" = 0
check "with statements: the list carries the statement" grep -qxF "$(cat "$scratch/keys.txt")" "$scratch/site/manifest.txt"
check "with statements: the site verifies under the root and the legacy key" "$publish_tool" verify \
    --site "$scratch/site" --key "$repo/tests/keys/test-signing-public.pem" \
    --legacy-key "$repo/tests/keys/test-signing-public.pem"
online_path="/signatures/$(digest_of "$scratch/site/manifest.txt").online"
status=$(fetch online "$online_path" "Accept-Encoding: gzip")
check "online signature: status 200, the published 64 bytes" \
    bash -c "test '$status' = 200 && cmp -s '$scratch/online.body' '$scratch/site$online_path'"
check "online signature: 64 bytes" test "$(size_of "$scratch/online.body")" = 64
check "online signature: no Content-Encoding" test -z "$(header online content-encoding)"
check "online signature: cached a year, immutable" \
    test "$(header online cache-control)" = "public, max-age=31536000, immutable"
check "online signature: the online key's, not manifest.sig" bash -c "! cmp -s '$scratch/online.body' '$scratch/site/manifest.sig'"
status=$(fetch keyedsig /manifest.sig)
check "manifest.sig beside it: the root's signature, named after the list too" \
    bash -c "test '$status' = 200 && cmp -s '$scratch/keyedsig.body' '$scratch/site/signatures/$(digest_of "$scratch/site/manifest.txt")'"
status=$(fetch unpublished "/signatures/$(printf '0%.0s' $(seq 64)).online")
check "online signature not published yet: 404 without caching" test "$status:$(header unpublished cache-control)" = "404:"
for path in "$online_path.tmp" "$online_path.gz" "${online_path%.online}.ONLINE" "${online_path%online}"; do
    status=$(fetch other "$path")
    check "$path: not served ($status)" test "$status" = 404
done

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]

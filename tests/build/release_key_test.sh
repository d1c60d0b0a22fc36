#!/usr/bin/env bash
# Build-setting test: a launcher that could ship must not trust a test key.
# Configures the win64 tree (the real CMakeLists.txt with the mingw-w64
# toolchain; nothing is built) in a scratch folder with each signing key and
# build type below, and checks which configurations are refused:
#   - a committed test public key in any build type but Debug, whatever the
#     file is called: refused, naming ARVENHAL_ALLOW_TEST_KEY;
#   - the same with ARVENHAL_ALLOW_TEST_KEY=ON (as the test and demo scripts
#     configure it), a Debug build, or a studio's own key: configured.
# The cases share one build folder, as a developer's tree would, so each
# passes all three settings: the cache keeps what an earlier configure set.
#
# usage: bash tests/build/release_key_test.sh
# Needs cmake, ninja, openssl and x86_64-w64-mingw32-g++-posix.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d /tmp/arvenhal-release-key-test-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0

keys="$repo/tests/keys"
cp "$keys/test-signing-public.pem" "$scratch/studio-public.pem" # the test key under another name
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$scratch/own.pem" 2>/dev/null
openssl pkey -in "$scratch/own.pem" -pubout -out "$scratch/own-public.pem" 2>/dev/null

# expect OUTCOME KEY BUILD_TYPE ALLOW: configures and checks that it was
# refused with the message, or configured.
expect() {
    local outcome=$1 key=$2 type=$3 allow=$4
    local name="$(basename "$key") build type '$type' ARVENHAL_ALLOW_TEST_KEY=$allow: $outcome"
    local status=0
    cmake -S "$repo" -B "$scratch/tree" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-posix.cmake" \
        -DCMAKE_BUILD_TYPE="$type" -DARVENHAL_SIGNING_PUBKEY="$key" -DARVENHAL_ALLOW_TEST_KEY="$allow" \
        > "$scratch/out" 2>&1 || status=$?
    local ok=false
    if [[ $outcome == refused ]]; then
        # CMake wraps the message to its width, wherever the paths put the breaks.
        local flat
        flat=$(tr -s ' \n' '  ' < "$scratch/out")
        [[ $status -ne 0 ]] && [[ $flat == *"is the test key"* ]] &&
            [[ $flat == *"DARVENHAL_ALLOW_TEST_KEY=ON"* ]] && ok=true
    else
        [[ $status -eq 0 ]] && ok=true
    fi
    if $ok; then
        passed=$((passed + 1))
        echo "ok   $name"
    else
        failed=$((failed + 1))
        echo "FAIL $name (exit status $status)"
        tail -n 20 "$scratch/out"
    fi
}

expect refused "$keys/test-signing-public.pem" Release OFF
expect configured "$keys/test-signing-public.pem" Release ON
expect refused "$keys/test-signing-public.pem" Release OFF
expect refused "$scratch/studio-public.pem" Release OFF
expect refused "$keys/other-test-public.pem" MinSizeRel OFF
expect refused "$keys/test-signing-public.pem" RelWithDebInfo OFF
expect refused "$keys/test-signing-public.pem" "" OFF
expect configured "$keys/test-signing-public.pem" Debug OFF
expect configured "$scratch/own-public.pem" Release OFF

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]

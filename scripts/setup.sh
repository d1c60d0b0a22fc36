#!/usr/bin/env bash
# Installs everything the builds, the tests and the demo need on a Debian 12
# machine. Idempotent: packages already present are not asked for again.
#
# Usage: scripts/setup.sh        (as root, or with sudo available)
set -euo pipefail

packages=(
    cmake ninja-build g++ gcc make pkg-config python3 curl openssl ca-certificates
    googletest libgtest-dev libbenchmark-dev libssl-dev zlib1g-dev
    clang libclang-rt-14-dev clang-format
    mingw-w64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
    nsis
    wine wine64 xvfb xdotool imagemagick x11-utils librsvg2-bin libx11-dev
    nginx-light
    zsync casync
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
    echo "setup: all packages present"
fi

# npm fetches the font files at build time. Some machines carry Node.js with
# its own npm; only where there is none do Debian's packages bring it.
if ! command -v npm >/dev/null 2>&1; then
    echo "setup: installing nodejs npm"
    sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi

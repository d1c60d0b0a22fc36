#!/usr/bin/env bash
# Puts the launcher's three font files into a resource folder:
#   PTSans-Regular.ttf, PTSans-Bold.ttf, Quattrocento-Bold.ttf
#
# Usage: resources/fonts/fetch_fonts.sh OUTPUT_DIR [CACHE_DIR]
#
# The fonts come from Google Fonts packages on the npm registry, at pinned
# versions. Each package tarball is fetched with `npm pack` into CACHE_DIR
# (default: build/font-cache in the source tree) and must match its pinned
# SHA-256; each font taken from it must match its own pinned SHA-256 and be a
# TrueType font with 'glyf' outlines and no 'CFF ' table (GDI+ cannot load
# CFF-outline fonts). Any mismatch stops the script with an error and leaves
# no partial output behind.
#
# Idempotent: fonts already in OUTPUT_DIR with the right digests are kept and
# nothing is fetched. Needs npm, tar, sha256sum and python3.
#
# To move to a new package version: update the version and both digests below
# (run `npm pack <package>@<version>` in a temporary folder, then sha256sum
# the .tgz and the extracted .ttf files).
set -euo pipefail

die() { echo "fetch_fonts: error: $*" >&2; exit 1; }

(($# >= 1 && $# <= 2)) || die "usage: fetch_fonts.sh OUTPUT_DIR [CACHE_DIR]"
out_dir="$1"
src_root="$(cd "$(dirname "$0")/../.." && pwd)"
cache_dir="${2:-$src_root/build/font-cache}"

# Package pins: package, version, tarball SHA-256.
declare -A pkg_version=(
    [@expo-google-fonts/pt-sans]=0.4.1
    [@expo-google-fonts/quattrocento]=0.2.3
)
declare -A pkg_sha256=(
    [@expo-google-fonts/pt-sans]=fa3656ef4ab639952d0971a665b33a4b0eb73666637d9cda490c70e4f2dcc562
    [@expo-google-fonts/quattrocento]=6cb8f01d46f7c340a5c5c9505bb94c04fe38462431ea31d3018aed182dcce1eb
)

# Font pins: output name | package | path inside the tarball | SHA-256.
fonts=(
    "PTSans-Regular.ttf|@expo-google-fonts/pt-sans|package/400Regular/PTSans_400Regular.ttf|23b91352992c21de231c39dd77441f7c5c3f3e684f4a06e31b65c63d33427560"
    "PTSans-Bold.ttf|@expo-google-fonts/pt-sans|package/700Bold/PTSans_700Bold.ttf|6233f84e139f226690649b3105c077b0f87ec24a23ca4a18ada298c962a06f4f"
    "Quattrocento-Bold.ttf|@expo-google-fonts/quattrocento|package/Quattrocento_700Bold.ttf|fec2ad7660d0729c6c43031331c1bb9345509f08b4a90e968fd3e51fa87e6b8c"
)

sha256_of() { sha256sum "$1" | cut -d' ' -f1; }

# Checks the sfnt table directory: TrueType outlines ('glyf'), no 'CFF '.
check_truetype() {
    python3 - "$1" <<'EOF'
import struct, sys
path = sys.argv[1]
with open(path, "rb") as f:
    head = f.read(12)
    if len(head) < 12:
        sys.exit(f"{path}: too short to be a font")
    version, count = struct.unpack(">IH", head[:6])
    if version not in (0x00010000, 0x74727565):  # 1.0 or 'true'
        sys.exit(f"{path}: not a TrueType font (sfnt version {version:#010x})")
    directory = f.read(16 * count)
    if len(directory) < 16 * count:
        sys.exit(f"{path}: truncated table directory")
tags = {directory[16 * i:16 * i + 4] for i in range(count)}
if b"glyf" not in tags:
    sys.exit(f"{path}: no 'glyf' table")
if b"CFF " in tags or b"CFF2" in tags:
    sys.exit(f"{path}: has CFF outlines")
EOF
}

# True when every font is already in place with its pinned digest.
all_present() {
    local entry name pkg member sha
    for entry in "${fonts[@]}"; do
        IFS='|' read -r name pkg member sha <<<"$entry"
        [ -f "$out_dir/$name" ] && [ "$(sha256_of "$out_dir/$name")" = "$sha" ] || return 1
    done
}

if all_present; then
    echo "fetch_fonts: fonts up to date in $out_dir"
    exit 0
fi

mkdir -p "$out_dir" "$cache_dir"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Fetches (or reuses) the tarball of a package and prints its path.
tarball_of() {
    local pkg="$1" version="${pkg_version[$1]}" want="${pkg_sha256[$1]}"
    local base="${pkg#@}"
    local file="$cache_dir/${base//\//-}-$version.tgz"  # npm pack's name: @a/b@1 -> a-b-1.tgz
    if [ ! -f "$file" ] || [ "$(sha256_of "$file")" != "$want" ]; then
        rm -f "$file"
        command -v npm >/dev/null || die "npm is not installed (it comes with Node.js; scripts/setup.sh installs it)"
        echo "fetch_fonts: fetching $pkg@$version" >&2
        (cd "$cache_dir" && npm pack --silent --ignore-scripts "$pkg@$version" >/dev/null) ||
            die "npm pack $pkg@$version failed"
        [ -f "$file" ] || die "npm pack $pkg@$version did not produce $file"
        local got
        got="$(sha256_of "$file")"
        if [ "$got" != "$want" ]; then
            mv "$file" "$file.rejected"
            die "$pkg@$version tarball SHA-256 is $got, expected $want (kept as $file.rejected)"
        fi
    fi
    echo "$file"
}

for entry in "${fonts[@]}"; do
    IFS='|' read -r name pkg member sha <<<"$entry"
    if [ -f "$out_dir/$name" ] && [ "$(sha256_of "$out_dir/$name")" = "$sha" ]; then
        continue
    fi
    tgz="$(tarball_of "$pkg")"
    rm -rf "$work/x" && mkdir "$work/x"
    tar -xzf "$tgz" -C "$work/x" "$member" || die "$member is missing from $tgz"
    got="$(sha256_of "$work/x/$member")"
    [ "$got" = "$sha" ] || die "$name ($pkg $member) SHA-256 is $got, expected $sha"
    check_truetype "$work/x/$member" || die "$name is not usable by GDI+"
    cp "$work/x/$member" "$out_dir/.$name.tmp"
    mv -f "$out_dir/.$name.tmp" "$out_dir/$name"
    echo "fetch_fonts: $name"
done

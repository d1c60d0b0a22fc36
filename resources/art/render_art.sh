#!/usr/bin/env bash
# Renders the launcher's pictures from the SVG sources beside this script.
#
# Usage: resources/art/render_art.sh OUTPUT_DIR [BANNER_DIR]
#
#   OUTPUT_DIR gets the resource-folder pictures:
#     bg.jpg                 1920 x 1120  window background (960 x 560 design, drawn at up to 2x)
#     logo.png               840 x 240    header wordmark, transparent
#     ic_globe.png           36 x 36      website button, normal   (18 x 18 design)
#     ic_globe_hover.png     36 x 36      website button, hovered
#     ic_discord.png         36 x 36      community button, normal
#     ic_discord_hover.png   36 x 36      community button, hovered
#     ic_epic.png            28 x 32      anti-cheat badge (14 x 16 design)
#   BANNER_DIR, when given, gets the demo patch-notes banner:
#     banner.jpg             1520 x 564   (760 x 282 design)
#
# The link icons are drawn in currentColor: the normal picture keeps the
# source's muted gold (#B8862A), the hover picture is rendered with light
# gold (#FFE6A0) instead.
#
# Idempotent: a picture newer than its source and this script is kept.
# Every picture written is checked for its size (and PNGs for an alpha
# channel). Needs rsvg-convert (librsvg2-bin) and ImageMagick (convert,
# identify).
set -euo pipefail

die() { echo "render_art: error: $*" >&2; exit 1; }

(($# >= 1 && $# <= 2)) || die "usage: render_art.sh OUTPUT_DIR [BANNER_DIR]"
out_dir="$1"
banner_dir="${2:-}"
art="$(cd "$(dirname "$0")" && pwd)"
self="$art/$(basename "$0")"

for tool in rsvg-convert convert identify; do
    command -v "$tool" >/dev/null || die "$tool is not installed (scripts/setup.sh installs it)"
done

normal_colour='color="#B8862A"'
hover_colour='color="#FFE6A0"'

mkdir -p "$out_dir"
[ -z "$banner_dir" ] || mkdir -p "$banner_dir"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

up_to_date() {  # output source
    [ -f "$1" ] && [ "$1" -nt "$2" ] && [ "$1" -nt "$self" ]
}

check() {  # file name width height: fails when the picture is not as expected
    local got
    got="$(identify -format '%w %h %[channels]' "$1")" || { echo "$2 cannot be read back" >&2; return 1; }
    [ "${got% *}" = "$3 $4" ] || { echo "$2 is ${got% *}, expected $3 $4" >&2; return 1; }
    case "$2" in
        *.png) [[ "${got##* }" == *a ]] || { echo "$2 has no alpha channel (${got##* })" >&2; return 1; } ;;
    esac
}

# render SOURCE_SVG OUTPUT ZOOM WIDTH HEIGHT [sed expression applied to the SVG]
# The SVG is drawn at ZOOM times its own size; the result must be WIDTH x HEIGHT,
# so a source whose design size changed by mistake is caught here.
render() {
    local svg="$1" out="$2" zoom="$3" w="$4" h="$5" edit="${6:-}"
    if up_to_date "$out" "$svg"; then
        return
    fi
    local src="$svg"
    if [ -n "$edit" ]; then
        src="$work/$(basename "$out").svg"
        sed "$edit" "$svg" >"$src"
        cmp -s "$svg" "$src" && die "recolouring $svg changed nothing"
    fi
    local name tmp
    name="$(basename "$out")"
    tmp="$(dirname "$out")/.$name.tmp"
    case "$out" in
        *.png)
            rsvg-convert -f png -z "$zoom" "$src" -o "$tmp" || die "rsvg-convert failed on $svg"
            ;;
        *.jpg)
            rsvg-convert -f png -z "$zoom" "$src" -o "$work/$name.png" || die "rsvg-convert failed on $svg"
            # Baseline JPEG without alpha or metadata, which GDI+ decodes everywhere.
            convert "$work/$name.png" -background black -alpha remove -alpha off -strip \
                -interlace none -sampling-factor 4:2:0 -quality 90 "jpg:$tmp" || die "convert failed on $svg"
            ;;
        *) die "unknown picture type: $out" ;;
    esac
    check "$tmp" "$name" "$w" "$h" || { rm -f "$tmp"; die "$name failed its check"; }
    mv -f "$tmp" "$out"
    echo "render_art: $name"
}

render "$art/bg.svg"         "$out_dir/bg.jpg"               2 1920 1120
render "$art/logo.svg"       "$out_dir/logo.png"             1 840  240
render "$art/ic_globe.svg"   "$out_dir/ic_globe.png"         2 36   36
render "$art/ic_globe.svg"   "$out_dir/ic_globe_hover.png"   2 36   36 "s/$normal_colour/$hover_colour/"
render "$art/ic_discord.svg" "$out_dir/ic_discord.png"       2 36   36
render "$art/ic_discord.svg" "$out_dir/ic_discord_hover.png" 2 36   36 "s/$normal_colour/$hover_colour/"
render "$art/ic_epic.svg"    "$out_dir/ic_epic.png"          2 28   32
if [ -n "$banner_dir" ]; then
    render "$art/banner.svg" "$banner_dir/banner.jpg"        2 1520 564
fi

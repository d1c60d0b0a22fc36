#!/usr/bin/env bash
# Fails when a C or C++ file of the project differs from what clang-format
# makes of it with the committed .clang-format, and lists those files.
#
# Usage: tools/checks/check_format.sh      (from anywhere in the repository)
#   CLANG_FORMAT=clang-format-14 to choose the program.
set -uo pipefail
cd "$(dirname "$0")/../.."
tool="${CLANG_FORMAT:-clang-format}"
command -v "$tool" >/dev/null || { echo "format: $tool not found"; exit 1; }
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
bad=()
for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    "$tool" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if ((${#bad[@]})); then
    printf 'format: not formatted: %s\n' "${bad[@]}"
    echo "format: run  clang-format -i FILE...  (${#bad[@]} of ${#files[@]} files)"
    exit 1
fi
echo "format: ${#files[@]} files formatted"

#!/usr/bin/env bash
# The rooms of src/ as rooms_check.sh states them: the sources pass, and copies of them with
# each kind of breach fail with that breach named, so that the check is seen to catch them.
set -uo pipefail
here=$(dirname "$0")
src=$1 work=$2

fail() { echo "rooms test: $*"; exit 1; }

bash "$here/rooms_check.sh" "$src" || fail "the sources break the rooms"

# One breach per copy: what is added, to which file, and the message it must give.
breaches=(
    'src/raster/marks.cpp|#include "render/render.h"|a room before raster'
    'src/control/paint.cpp|#include "raster/canvas.h"|a private header of raster'
    'src/render/defect_layer.cpp|#include "control/map_state.h"|a room before render'
)
for entry in "${breaches[@]}"; do
    IFS='|' read -r file line message <<<"$entry"
    rm -rf "$work" && mkdir -p "$work" && cp -r "$src" "$work/src"
    printf '%s\n' "$line" >>"$work/$file"
    out=$(bash "$here/rooms_check.sh" "$work/src") && fail "$line in $file passed"
    grep -q -- "$message" <<<"$out" || fail "$line in $file: '$out' does not say '$message'"
done
rm -rf "$work" && mkdir -p "$work" && cp -r "$src" "$work/src"
sed -i '1s/^/int x;\n/' "$work/src/view/view.cpp"
bash "$here/rooms_check.sh" "$work/src" >/dev/null && fail "a file without its first comment passed"
rm -rf "$work" && mkdir -p "$work" && cp -r "$src" "$work/src"
for i in $(seq 701); do echo "// line $i"; done >>"$work/src/view/view.h"
out=$(bash "$here/rooms_check.sh" "$work/src") && fail "a long file passed"
grep -q "more than 700" <<<"$out" || fail "a long file: '$out' does not say so"
rm -rf "$work"
echo "rooms test: passed"

#!/usr/bin/env bash
# rooms_check.sh SRC: checks the rooms of the library's sources. Each room (a folder of
# SRC) may include its own headers and the face of a room after it in the order below,
# never a room before it nor another room's private header; each file starts with a
# comment that names its job, and none is longer than 700 lines. Prints every breach and
# exits 1 when there is one.
set -uo pipefail
src=$1

# The rooms in the order the arrows run, and the headers each shows the rooms before it.
rooms=(module control render raster defects view)
faces="render/render.h raster/raster.h view/view.h defects/defect_style.h defects/defect_marks.h
defects/defect_index.h defects/defect_set.h defects/workers.h"
max_lines=700

rank() {
    local i
    for i in "${!rooms[@]}"; do
        [ "${rooms[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}

status=0
breach() { echo "$1"; status=1; }

while IFS= read -r file; do
    rel=${file#"$src"/}
    room=${rel%%/*}
    r=$(rank "$room")
    [ "$r" -ge 0 ] || { breach "$rel: in no room"; continue; }
    head -n 1 "$file" | grep -q '^// ' || breach "$rel: does not start with a comment"
    lines=$(wc -l <"$file")
    [ "$lines" -le "$max_lines" ] || breach "$rel: $lines lines, more than $max_lines"
    while IFS= read -r header; do
        other=${header%%/*}
        o=$(rank "$other")
        [ "$o" -ge 0 ] || continue # the public header and the platform's
        [ "$other" = "$room" ] && continue
        if [ "$o" -lt "$r" ]; then
            breach "$rel: includes $header, of $other, a room before $room"
        elif ! grep -qw -- "$header" <<<"$faces"; then
            breach "$rel: includes $header, a private header of $other"
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

exit $status

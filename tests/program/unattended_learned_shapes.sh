#!/usr/bin/env bash
# The learned shapes of an unattended run (run under tests/run-isolated), in the default new
# dictionary mode: a text page after a blank first page reads as the text page alone, and leaves
# the dictionary as that page alone does, even where another run left a dictionary of its own
# pages in the file (the blank page saves no shapes, so the next page is still the run's first).
#   unattended_learned_shapes.sh QUILLORA MAKE_JOB_SH DRAW_PAGES
set -uo pipefail
q=$1 make_job=$2 draw=$3
work=$(mktemp -d "$TMPDIR/work-XXXXXX")
export QUILLORA_PROGRAM_DIR=$(dirname "$q")
fail() { echo "FAIL: $*" >&2; exit 1; }

"$draw" "$work/text.tif" --pages 1 || fail "draw_pages"
"$draw" "$work/other.tif" --pages 3 || fail "draw_pages --pages 3"
"$draw" "$work/blank.tif" --pages 1 --blank || fail "draw_pages --blank"
tiffcp "$work/blank.tif" "$work/text.tif" "$work/blankfirst.tif" || fail "tiffcp"
"$make_job" "$work/job.vbt" --output "$work/out.txt" --format 52 --language 1 || fail "job"

run() {  # run INPUT COPY: one run, its output kept as COPY
  rm -f "$work/out.txt"
  "$q" -auto "$work/job.vbt" -input "$1"; local status=$?
  [ "$status" -eq 0 ] || fail "the run on $(basename "$1") ended with $status"
  cp "$work/out.txt" "$2" || fail "no output of $(basename "$1")"
}
dictionary() { find "$HOME" -name '*.DUS' -print -quit; }

run "$work/text.tif" "$work/alone.txt"
dict=$(dictionary)
[ -n "$dict" ] && [ -s "$dict" ] || fail "the run saved no learned shapes"
alone_size=$(stat -c %s "$dict")

for k in 1 2; do
  run "$work/other.tif" "$work/other$k.txt"  # another run's pages in the dictionary
  [ "$(stat -c %s "$dict")" -ne "$alone_size" ] || fail "three pages left the dictionary of one"
  run "$work/blankfirst.tif" "$work/blankfirst$k.txt"
  cmp -s "$work/alone.txt" "$work/blankfirst$k.txt" \
    || fail "the page after a blank page does not read as it reads alone (round $k)"
  [ "$(stat -c %s "$dict")" -eq "$alone_size" ] \
    || fail "after a blank page the dictionary holds $(stat -c %s "$dict") bytes, alone $alone_size (round $k)"
done
echo "unattended learned shapes: ok"

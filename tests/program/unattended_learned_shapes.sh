#!/usr/bin/env bash
# The learned shapes of an unattended run (run under tests/run-isolated), in the default new
# dictionary mode: a text page after a blank first page reads as the text page alone, and leaves
# the dictionary as that page alone does, even where another run left a dictionary of its own
# pages in the file (the blank page saves no shapes, so the next page is still the run's first);
# a dictionary in a folder that does not exist: the text as ever, one warning, status 6.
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

# A job made in a fresh profile whose documents folder was never made: its dictionary lies in a
# folder that does not exist. The run reads and writes its three pages, warns once that
# the learned shapes were not saved, naming the dictionary, reports no engine error, makes no
# folder, and ends with 6 (not a full success).
mkdir -p "$work/fresh-config" || fail "mkdir"
echo 'XDG_DOCUMENTS_DIR="$HOME/Documents"' >"$work/fresh-config/user-dirs.dirs"
XDG_CONFIG_HOME="$work/fresh-config" "$make_job" "$work/fresh.vbt" --output "$work/fresh.txt" \
  --format 52 --language 1 || fail "job in a fresh profile"
grep -aq "$HOME/Documents/" "$work/fresh.vbt" || fail "the fresh job's dictionary is not in the documents folder"
"$q" -auto "$work/fresh.vbt" -input "$work/other.tif" 2>"$work/fresh.err"; status=$?
[ "$status" -eq 6 ] || { cat "$work/fresh.err" >&2; fail "a dictionary in a missing folder: status $status, not 6"; }
[ "$(wc -c <"$work/fresh.txt")" -ge "$(( $(wc -c <"$work/other1.txt") * 9 / 10 ))" ] \
  || fail "a dictionary in a missing folder lost text"
[ "$(grep -c "Learned shapes not saved: unable to write the dictionary $HOME/Documents/" "$work/fresh.err")" -eq 1 ] \
  || { cat "$work/fresh.err" >&2; fail "not one warning naming the dictionary"; }
! grep -q "Internal LYN error\|Wrong dictionary file" "$work/fresh.err" \
  || { cat "$work/fresh.err" >&2; fail "an engine error for a missing folder"; }
[ ! -e "$HOME/Documents" ] || fail "the run made the missing folder"
echo "unattended learned shapes: ok"

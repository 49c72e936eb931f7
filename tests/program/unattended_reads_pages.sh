#!/usr/bin/env bash
# An unattended run reads pages end to end (run under tests/run-isolated): a 2-page English G4
# TIFF with Unicode text output (code 52) ends with 0 and the file holds both pages' words in
# order, as the engine alone reads them; the same beside an interactive instance and with two
# runs at once; a blank page ends with 4 and writes nothing; a missing output folder ends with 5;
# no private temporary folder stays behind.
#   unattended_reads_pages.sh QUILLORA MAKE_JOB_SH DRAW_PAGES DATA_FOLDER
set -uo pipefail
q=$1 make_job=$2 draw=$3 data=$4
support=$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)
work=$(mktemp -d "$TMPDIR/work-XXXXXX")
export QUILLORA_PROGRAM_DIR=$(dirname "$q")
fail() { echo "FAIL: $*" >&2; exit 1; }

"$draw" "$work/pages.tif" --pages 2 --engine-text "$work/engine.txt" --data "$data" || fail "draw_pages"
"$draw" "$work/blank.tif" --pages 1 --blank || fail "draw_pages --blank"
for n in 1 2 3; do
  "$make_job" "$work/job$n.vbt" --output "$work/out$n.txt" --format 52 --language 1 || fail "job $n"
done
"$make_job" "$work/blank.vbt" --output "$work/blank.txt" --format 52 --language 1 || fail "job"
"$make_job" "$work/nodir.vbt" --output "$work/missing/out.txt" --format 52 --language 1 || fail "job"

# Both pages' words, in order, as the engine alone reads them.
same_words() {  # same_words OUTPUT
  iconv -f UTF-16LE -t UTF-8 "$1" > "$1.utf8" || fail "$1 is not UTF-16LE"
  python3 "$support/same_words.py" "$1.utf8" "$work/engine.txt" 40 \
    || fail "$1 does not read as the engine alone"
}

"$q" -auto "$work/job1.vbt" -input "$work/pages.tif"; status=$?
[ "$status" -eq 0 ] || fail "a 2-page run ended with $status"
same_words "$work/out1.txt"
[ "$(head -c 2 "$work/out1.txt" | od -An -tx1 | tr -d ' ')" = "fffe" ] || fail "no byte-order mark"

# Beside an interactive instance, and two runs at once.
"$q" -nologo & gui=$!
"$q" -auto "$work/job2.vbt" -input "$work/pages.tif" & a=$!
"$q" -auto "$work/job3.vbt" -input "$work/pages.tif" & b=$!
wait "$a"; sa=$?
wait "$b"; sb=$?
kill -TERM "$gui"; wait "$gui" 2>/dev/null
[ "$sa" -eq 0 ] && [ "$sb" -eq 0 ] || fail "runs at once ended with $sa and $sb"
same_words "$work/out2.txt"
same_words "$work/out3.txt"

"$q" -auto "$work/blank.vbt" -input "$work/blank.tif"; status=$?
[ "$status" -eq 4 ] || fail "a blank page ended with $status, not 4"
[ ! -e "$work/blank.txt" ] || fail "a blank page wrote a file"
"$q" -auto "$work/nodir.vbt" -input "$work/pages.tif"; status=$?
[ "$status" -eq 5 ] || fail "a missing output folder ended with $status, not 5"

left=$(find "$TMPDIR" -maxdepth 1 -name 'quillora-*' | wc -l)
[ "$left" -eq 0 ] || fail "$left private temporary folders stayed in TMPDIR"
echo "unattended reads pages: ok"

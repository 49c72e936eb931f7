#!/usr/bin/env bash
# A later start hands its file to the running instance (run under tests/run-isolated): the
# later start ends with 0 and the document gains the file's pages; a missing file shows
# "Unable to open input file ..." and only restores; a file whose name holds ")" is not handed.
#   hand_over.sh QUILLORA QUILLORA_REMOTE DRAW_PAGES
set -uo pipefail
q=$1 remote=$2 draw=$3
work=$(mktemp -d "$TMPDIR/work-XXXXXX")
fail() { echo "FAIL: $*" >&2; [ -f "$work/quillora.log" ] && tail -20 "$work/quillora.log" >&2; exit 1; }

"$draw" "$work/a.tif" --pages 1 || fail "draw_pages"
"$draw" "$work/b.tif" --pages 2 || fail "draw_pages"
cp "$work/b.tif" "$work/c).tif"
"$q" -nologo -input "$work/a.tif" >"$work/quillora.log" 2>&1 & first=$!
trap 'kill -TERM $first 2>/dev/null; wait $first 2>/dev/null' EXIT
"$remote" wait --timeout 120000 || fail "the instance did not answer"
goto() { "$remote" execute "[GOTO_PAGE]($1)"; }
# The start-up file is read while the instance already answers (its progress display pumps).
for _ in $(seq 1 600); do [ "$(goto 1)" = 32768 ] && break; sleep 0.1; done
[ "$(goto 1)" = 32768 ] && [ "$(goto 2)" = 255 ] || fail "the first instance does not hold 1 page"

cd "$work"
timeout 120 "$q" b.tif > "$work/second.out" 2>&1; status=$?
[ $status -eq 0 ] || fail "the later start ended with $status"
[ "$(goto 3)" = 32768 ] && [ "$(goto 4)" = 255 ] || fail "the document did not gain 2 pages"

timeout 120 "$q" "$work/none.tif" > "$work/missing.out" 2>&1; status=$?
[ $status -eq 0 ] || fail "a later start with a missing file ended with $status"
grep -q "Unable to open input file $work/none.tif" "$work/missing.out" || fail "no message 5155"
[ "$(goto 4)" = 255 ] || fail "a missing file changed the document"

timeout 120 "$q" "$work/c).tif" > "$work/paren.out" 2>&1; status=$?
[ $status -eq 0 ] || fail "a later start with ')' in the name ended with $status"
grep -q 'holds ")"' "$work/paren.out" || fail "no note for a name holding ')'"
[ "$(goto 4)" = 255 ] || fail "a name holding ')' was handed over"
kill -0 $first || fail "the first instance ended"
"$remote" execute "[ENDAPPLICATION]" >/dev/null || fail "[ENDAPPLICATION]"
wait $first
trap - EXIT
echo "hand-over: ok"

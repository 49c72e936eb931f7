#!/usr/bin/env bash
# Bracketed commands to a running instance through quillora-remote (run under
# tests/run-isolated): one table of commands and answers on a 3-page document, the settings they
# store (read back from a "[SAVECONFIG]" file), the log of received commands, the wire from
# Python, and the client's exit statuses.
#   remote_commands.sh QUILLORA QUILLORA_REMOTE DRAW_PAGES
set -uo pipefail
q=$1 remote=$2 draw=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "$TMPDIR/work-XXXXXX")
fail() { echo "FAIL: $*" >&2; [ -f "$work/quillora.log" ] && tail -20 "$work/quillora.log" >&2; exit 1; }

"$draw" "$work/three.tif" --pages 3 || fail "draw_pages"
printf '[Quillora]\ndde_log=1\n' > "$QUILLORA_PROFILE"
"$q" -nologo >"$work/quillora.log" 2>&1 & first=$!
trap 'kill -TERM $first 2>/dev/null; wait $first 2>/dev/null' EXIT
"$remote" wait --timeout 120000 || fail "the instance did not answer"

# expect ANSWER TEXT: one command, its answer.
expect() {
  local want=$1 text=$2 got
  got=$("$remote" execute --timeout 120000 -- "$text")
  [ "$got" = "$want" ] || fail "$text answered '$got', not $want"
}
# word32 FILE OFFSET: a 32-bit little-endian word of a file, as a signed number.
word32() { od -An -t d4 -j "$2" -N 4 "$1" | tr -d ' '; }

cd "$work"
expect 32768 "[INPUT]($work/three.tif)"
expect 32768 "[SCAN_MULTIPAGE]"
while read -r want text; do
  [ -n "$want" ] || continue
  expect "$want" "$text"
done <<EOF2
32768 [OUTPUT]( $work/my file.rtf , NEW )
0 [OUTPUT](a.rtf,new)
255 [GOTO_PAGE](0)
255 [GOTO_PAGE](4)
255 [GOTO_PAGE]
32768 [GOTO_PAGE](3)
0 [QFACTOR_JPEG](11)
32768 [QFACTOR_JPEG](7)
32768 [PITCH](Proportional)
0 [PITCH](x)
0 [DOTMATRIX](OFF)
32768 [ocr]
0 [
0 [SCAN
0 [NO_SUCH]
32768 [LAYOUT](default)
32768 [FMTTEXT](13,on,off)
32768 [SAVECONFIG]($work/english.vbt)
32768 [LANGUAGE_OCR](58)
255 [FMTTEXT](13,on,off)
32768 [SAVECONFIG]($work/arabic.vbt)
32768 [LANGUAGE_OCR](1)
0 [STATUSFILELOG]($work/$(printf 's%.0s' $(seq 1 200)))
EOF2
expect 0 ""
[ "$(word32 english.vbt 58)" = 30 ] || fail "[FMTTEXT](13,on,off) stored $(word32 english.vbt 58), not 30"
[ "$(word32 english.vbt 62)" = 1 ] || fail "merge lines not on"
[ "$(word32 english.vbt 66)" = 0 ] || fail "indent not off"
[ "$(word32 english.vbt 118)" = 5537 ] || fail "[PITCH](Proportional) left pitch $(word32 english.vbt 118)"
[ "$(word32 english.vbt 106)" = 7 ] || fail "[QFACTOR_JPEG] left quality $(word32 english.vbt 106)"
[ "$(word32 arabic.vbt 58)" != 13 ] || fail "the format check kept 13 under language 58"
grep -qa "my file.rtf" english.vbt || fail "the output name with a blank was not stored"

# The log: one "%i\t%s" line per command, the text as received.
lines=$(wc -l < "$QUILLORA_HOME/dde.log")
[ "$lines" -ge 27 ] || fail "dde.log has $lines lines"
grep -qP '^-?[0-9]+\t\[OUTPUT\]\( '"$work"'/my file.rtf , NEW \)$' "$QUILLORA_HOME/dde.log" \
  || fail "the log does not hold the text as received"

# The wire, from Python.
python3 "$here/wire_test.py" || fail "wire"

# Exit statuses: 0 all done, 1 some 0, 2 some 255, 3 no server.
"$remote" execute "[TEST]" "[TEST]" >/dev/null; [ $? -eq 0 ] || fail "all done is not 0"
"$remote" execute "[TEST]" "[NO_SUCH]" >/dev/null; [ $? -eq 1 ] || fail "some 0 is not 1"
"$remote" execute "[NO_SUCH]" "[GOTO_PAGE](9)" >/dev/null; [ $? -eq 2 ] || fail "some 255 is not 2"
"$remote" execute "[ENDAPPLICATION]" >/dev/null || fail "[ENDAPPLICATION]"
wait $first; status=$?
trap - EXIT
[ $status -eq 0 ] || fail "the instance ended with $status"
"$remote" execute --timeout 500 "[TEST]" >/dev/null 2>&1; [ $? -eq 3 ] || fail "no server is not 3"
"$remote" wait --timeout 500 2>/dev/null; [ $? -eq 3 ] || fail "wait without a server is not 3"
[ ! -e "$XDG_RUNTIME_DIR/quillora/dde-VELA.sock" ] || fail "the socket stayed after the end"
echo "remote commands: ok"

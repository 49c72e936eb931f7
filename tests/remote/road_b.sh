#!/usr/bin/env bash
# Recognition driven by remote commands (run under tests/run-isolated): a page read into a
# Unicode text file by "[INPUT]", "[OUTPUT]", "[FMTTEXT]", "[SCAN_MULTIPAGE]", "[OCR]", each
# answering 32768, with the status file filled; a second connection is answered while "[OCR]"
# waits; a 3-page file after a 5-page one keeps the status of pages 3 and 4.
#   road_b.sh QUILLORA QUILLORA_REMOTE DRAW_PAGES DATA_FOLDER
set -uo pipefail
q=$1 remote=$2 draw=$3 data=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "$TMPDIR/work-XXXXXX")
fail() { echo "FAIL: $*" >&2; [ -f "$work/quillora.log" ] && tail -20 "$work/quillora.log" >&2; exit 1; }

"$draw" "$work/page.tif" --pages 1 --engine-text "$work/engine.txt" --data "$data" || fail "draw_pages"
"$draw" "$work/three.tif" --pages 3 || fail "draw_pages"
"$draw" "$work/two.tif" --pages 2 || fail "draw_pages"
tiffcp "$work/three.tif" "$work/two.tif" "$work/five.tif" || fail "tiffcp"
# A long document, so that its recognition still runs when the second connection asks: 120
# pages, several seconds even when clean pages read fast.
tiffcp "$work/five.tif" "$work/five.tif" "$work/five.tif" "$work/five.tif" "$work/five.tif" \
  "$work/five.tif" "$work/thirty.tif" || fail "tiffcp"
tiffcp "$work/thirty.tif" "$work/thirty.tif" "$work/thirty.tif" "$work/thirty.tif" "$work/long.tif" || fail "tiffcp"
"$q" -nologo >"$work/quillora.log" 2>&1 & first=$!
trap 'kill -TERM $first 2>/dev/null; wait $first 2>/dev/null' EXIT
"$remote" wait --timeout 120000 || fail "the instance did not answer"
status_log="$QUILLORA_HOME/status.log"
value() {  # value SECTION KEY
  awk -v s="[$1]" -v k="$2" '$0 == s { on = 1; next } /^\[/ { on = 0 } on && index($0, k "=") == 1 { print substr($0, length(k) + 2) }' "$status_log"
}

answers=$("$remote" execute --timeout 600000 "[INPUT]($work/page.tif)" "[OUTPUT]($work/out.txt,NEW)" \
  "[FMTTEXT](52,off,off)" "[SCAN_MULTIPAGE]" "[OCR]") || fail "answers: $(echo $answers)"
[ "$(echo $answers)" = "32768 32768 32768 32768 32768" ] || fail "answers: $(echo $answers)"
[ -s "$work/out.txt" ] || fail "no output"
iconv -f UTF-16LE -t UTF-8 "$work/out.txt" > "$work/out.utf8" || fail "the output is not UTF-16LE"
python3 "$here/../support/same_words.py" "$work/out.utf8" "$work/engine.txt" 20 \
  || fail "the output does not hold the page's words"
[ "$(value Document TifFname)" = "$work/page.tif" ] || fail "TifFname: $(value Document TifFname)"
[ "$(value Document NbPages)" = 1 ] || fail "NbPages: $(value Document NbPages)"
[ "$(value Document Output)" = "$work/out.txt" ] || fail "Output: $(value Document Output)"
[ "$(value Document Done)" = 1 ] || fail "Done: $(value Document Done)"
[ "$(value Page0 nb_wdw)" -ge 1 ] 2>/dev/null || fail "nb_wdw: $(value Page0 nb_wdw)"
[ "$(value Page0 nb_char)" -ge 100 ] 2>/dev/null || fail "nb_char: $(value Page0 nb_char)"
[ "$(stat -c %a "$status_log")" = 600 ] || fail "status.log mode $(stat -c %a "$status_log")"

# A long file recognised while another connection is served; then a 5-page file, then a 3-page
# one.
python3 - "$here" "$work" "$status_log" <<'PY' || fail "a second connection was not served while [OCR] waited"
import sys, threading, time
sys.path.insert(0, sys.argv[1])
import dde_wire
work, status_log = sys.argv[2], sys.argv[3]
a = dde_wire.Conversation(timeout=600)
for text in ("[NEW_DOCUMENT]", f"[INPUT]({work}/long.tif)", f"[OUTPUT]({work}/long.txt,NEW)",
             "[SCAN_MULTIPAGE]"):
    assert a.execute(text) == 0x8000, text
order = []
def ocr():
    order.append(("ocr", a.execute("[OCR]")))
def page0_read():  # the status file's [Page0] has its nb_char once the run has read a page
    try:
        text = open(status_log, encoding="utf-8", errors="replace").read()
    except FileNotFoundError:
        return False
    section = text.split("[Page0]", 1)
    return len(section) == 2 and "nb_char=" in section[1].split("[", 1)[0]
t = threading.Thread(target=ocr)
t.start()
deadline = time.monotonic() + 300
while not page0_read():  # the second connection asks once the long run is under way
    assert t.is_alive(), "the long run ended before a page's status was written"
    assert time.monotonic() < deadline, "no page of the long run was read"
    time.sleep(0.02)
b = dde_wire.Conversation(timeout=600)
order.append(("test", b.execute("[TEST]")))
t.join()
print("order:", order)
assert order == [("test", 0x8000), ("ocr", 0x8000)], order
PY
answers=$("$remote" execute --timeout 600000 "[NEW_DOCUMENT]" "[INPUT]($work/five.tif)" \
  "[OUTPUT]($work/five.txt,NEW)" "[SCAN_MULTIPAGE]" "[OCR]") || fail "five pages: $(echo $answers)"
[ "$(value Page4 nb_char)" -ge 1 ] 2>/dev/null || fail "page 4 has no nb_char"
answers=$("$remote" execute "[NEW_DOCUMENT]" "[INPUT]($work/three.tif)" "[SCAN_MULTIPAGE]") \
  || fail "three pages: $(echo $answers)"
[ "$(value Document NbPages)" = 3 ] || fail "NbPages after the 3-page file: $(value Document NbPages)"
[ -z "$(value Page0 nb_char)" ] || fail "page 0's section was kept"
[ -n "$(value Page3 nb_char)" ] && [ -n "$(value Page4 nb_char)" ] || fail "pages 3 and 4 were not kept"
"$remote" execute "[ENDAPPLICATION]" >/dev/null || fail "[ENDAPPLICATION]"
wait $first
trap - EXIT
echo "road b: ok"

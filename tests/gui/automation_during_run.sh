#!/usr/bin/env bash
# automation_during_run.sh QUILLORA QUILLORA_REMOTE DRAW_PAGES PROBE SHOTS (run as run-isolated
# dbus-run-session -- this script): a windowed instance reads a long document started by a remote
# "[OCR]", then one started by an automation call; an automation call (string_command on the bus)
# sent once the first page is read is kept while the run goes and answered only after it has
# ended, and the run ends normally (its output written, "Done" = 1, every page read). The times
# from the call to its answer and to the run's end are printed. Calls kept behind each other are
# answered in their order, and one that starts a run keeps those behind it waiting for that run.
set -uo pipefail
. "$(dirname "$0")/x_session.sh"
q=$1 remote=$2 draw=$3 probe=$4
X_SHOTS=$5/automation_during_run
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || x_fail "not inside a private session bus"
export HOME="$TMPDIR/home"
mkdir -p "$HOME"
x_fake_office "$TMPDIR/office"
work=$TMPDIR
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
status_log="$QUILLORA_HOME/status.log"
value() {  # value SECTION KEY: from the status file
  awk -v s="[$1]" -v k="$2" '$0 == s { on = 1; next } /^\[/ { on = 0 } on && index($0, k "=") == 1 { print substr($0, length(k) + 2) }' "$status_log"
}

# A document long enough to be still running when the call arrives, also when pages read fast.
"$draw" "$work/three.tif" --pages 3 || x_fail "draw_pages"
tiffcp "$work/three.tif" "$work/three.tif" "$work/three.tif" "$work/nine.tif" || x_fail "tiffcp"
tiffcp "$work/nine.tif" "$work/nine.tif" "$work/nine.tif" "$work/nine.tif" "$work/long.tif" || x_fail "tiffcp"
pages=36

x_start 1600x1000
x_run_program "$work/out" "$work/err" "$q" -nologo
"$remote" wait --timeout 180000 || x_fail "the instance did not answer"
dde() {  # dde TIMEOUT_S COMMAND: string_command on the bus; prints the answer
  gdbus call --session --timeout "$1" --dest Quil70.dde --object-path /QUILLORALib/dde \
    --method QUILLORALib.Idde.string_command -- "$2"
}
page0_read() { [ -n "$(value Page0 nb_char)" ]; }

# read_with_call HOW: a run started by the remote client (dde socket) or by an automation call
# (the bus), and a second automation call sent once its first page is read.
read_with_call() {
  local how=$1 answers
  answers=$("$remote" execute --timeout 120000 "[NEW_DOCUMENT]" "[INTERLEARN](off)" "[INPUT]($work/long.tif)" \
    "[OUTPUT]($work/long-$how.txt,NEW)" "[FMTTEXT](52,off,off)" "[SCAN_MULTIPAGE]") || x_fail "$how: set-up: $(echo $answers)"
  [ "$(echo $answers)" = "32768 32768 32768 32768 32768 32768" ] || x_fail "$how: set-up answers: $(echo $answers)"
  # The run, and its end as its own client sees it.
  rm -f "$work/ocr.answer" "$work/ocr.end"
  case $how in
    remote) ( "$remote" execute --timeout 900000 "[OCR]" >"$work/ocr.answer" 2>&1; now_ms >"$work/ocr.end" ) & ;;
    bus) ( dde 900 "[OCR]" >"$work/ocr.answer" 2>&1; now_ms >"$work/ocr.end" ) & ;;
  esac
  local runner=$!
  x_wait_for 600 page0_read || x_fail "$how: no page of the long run was read"
  [ "$(value Document Done)" != 1 ] || x_fail "$how: the run had ended before the call was sent"
  x_shot "$how-1-run-under-way"
  local sent answer answered done_at_answer last_at_answer
  sent=$(now_ms)
  answer=$(dde 900 "[TEST]") || x_fail "$how: the automation call failed"
  answered=$(now_ms)
  # At the answer the run must be over: delivered, and every page read.
  done_at_answer=$(value Document Done)
  last_at_answer=$(value "Page$((pages - 1))" nb_char)
  x_shot "$how-2-answered"
  wait "$runner"
  [ "$answer" = "(32768,)" ] || x_fail "$how: string_command answered $answer"
  case "$(tr -d '[:space:]' <"$work/ocr.answer")" in
    32768 | "(32768,)") ;;
    *) x_fail "$how: the run did not end normally: $(cat "$work/ocr.answer")" ;;
  esac
  echo "$how: call answered $((answered - sent)) ms after it was sent; the run ended $(($(cat "$work/ocr.end") - sent)) ms after it"
  [ "$done_at_answer" = 1 ] || x_fail "$how: the call was answered before the run ended (Done=$done_at_answer)"
  [ -n "$last_at_answer" ] || x_fail "$how: the call was answered before the last page was read"
  [ -s "$work/long-$how.txt" ] || x_fail "$how: no output"
}
read_with_call remote
read_with_call bus

# Three calls sent at once on one connection while a run goes: the second run's output name, the
# second run, a question. The name is carried out before that run writes anything; the question
# only once the second run has written all of its output.
answers=$("$remote" execute --timeout 120000 "[OUTPUT]($work/first.txt,NEW)") || x_fail "queued: $answers"
rm -f "$status_log"  # the last run's pages are in it: wait for this run's first page
( "$remote" execute --timeout 900000 "[OCR]" >/dev/null 2>&1 ) &
runner=$!
x_wait_for 600 page0_read || x_fail "queued: no page of the long run was read"
[ "$(value Document Done)" != 1 ] || x_fail "queued: the run had ended before the calls were sent"
"$probe" queue "$work/second.txt" "[OUTPUT]($work/second.txt,NEW)" "[OCR]" "[TEST]" >"$work/queue.out" ||
  x_fail "queued: the probe failed"
wait "$runner"
final=$(stat -c %s "$work/second.txt") || x_fail "queued: the second run wrote nothing"
cat "$work/queue.out"
first_answer=$(head -n 1 "$work/queue.out")
[ "$first_answer" = "[OUTPUT]($work/second.txt,NEW) 32768 -1" ] ||
  x_fail "queued: the output name was not answered first, before the second run: $first_answer"
grep -qx "\[OCR\] 32768 $final" "$work/queue.out" || x_fail "queued: the second run did not end normally"
grep -qx "\[TEST\] 32768 $final" "$work/queue.out" ||
  x_fail "queued: the question was answered before the second run had written its $final bytes"
"$remote" execute "[ENDAPPLICATION]" >/dev/null || x_fail "[ENDAPPLICATION]"
echo "an automation call during a run was answered after the run's end"

#!/usr/bin/env bash
# learn_dialog_input.sh QUILLORA DRAW_PAGES SHOTS: Recognize on a fresh profile, where interactive
# learning is on, opens the Learn dialog; it takes a typed correction and clicks on its buttons
# through the X server, Finish ends it, and the program names where the result went. Abandon in
# the next run stops it as Stop does: no warning, no output, and the window reads again.
set -euo pipefail
. "$(dirname "$0")/x_session.sh"
. "$(dirname "$0")/user_steps.sh"
quillora=$1 draw_pages=$2
X_SHOTS=$3/learn_dialog
export HOME="$TMPDIR/home"
mkdir -p "$HOME"
x_fake_office "$TMPDIR/office"
x_start 1600x1000
"$draw_pages" "$TMPDIR/page.tif" --a4
x_run_program "$TMPDIR/out" "$TMPDIR/err" "$quillora" "$TMPDIR/page.tif"
main=$(x_wait_window 'page\.tif' 180)
x_wait_pixels 01-page 255,255,128 1000

x_keys "$main" ctrl+r
U_PREFIX=02- u_learn_finish H
result=$(u_result "$TMPDIR/err")
x_wait_file "$TMPDIR/office/opened" 60
grep -qF "$result" "$TMPDIR/office/opened" || x_fail "the word processor was given $(cat "$TMPDIR/office/opened"), not $result"
grep -q "Committee" "$result" || x_fail "the result $result holds no recognised text"
x_shot 04-result-named
echo "learn dialog: correction taken, finished; result $result"

results_before=$(grep -c 'quillora: result: ' "$TMPDIR/err" || true)
x_keys "$main" ctrl+r
U_PREFIX=05- u_learn_abandon
box_shown() { [ -n "$(x_find '^Quillora$')" ]; }
if x_wait_for 10 box_shown; then
  x_shot 06-abandoned
  x_fail "the abandoned run ended with a message box"
fi
results_named() { grep -c 'quillora: result: ' "$TMPDIR/err" || true; }
[ "$(results_named)" -eq "$results_before" ] || x_fail "the abandoned run named a result"
x_keys "$main" ctrl+r
U_PREFIX=07- u_learn_finish
# The first run's result is already in the log: wait for the line this run adds.
named_again() { [ "$(results_named)" -gt "$results_before" ]; }
x_wait_for 300 named_again || x_fail "the run after the abandoned one named no new result"
again=$(u_result "$TMPDIR/err")
[ "$again" != "$result" ] || x_fail "the run after the abandoned one named the first run's result again"
empty=$(find "$(dirname "$result")" -maxdepth 1 -name 'ocr*' -empty)
[ -z "$empty" ] || x_fail "empty output left behind: $empty"
x_shot 08-read-again
echo "learn dialog: abandoned run stopped quietly; the next run read the page ($again)"

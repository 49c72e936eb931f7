#!/usr/bin/env bash
# learn_dialog_input.sh QUILLORA DRAW_PAGES SHOTS: Recognize on a fresh profile, where interactive
# learning is on, opens the Learn dialog; it takes a typed correction and clicks on its buttons
# through the X server, Finish ends it, and the program names where the result went.
set -euo pipefail
. "$(dirname "$0")/x_session.sh"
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
learn=$(x_wait_window '^New Dictionary' 300)
x_activate "$learn"
x_shot 02-learn-dialog
import -window "$learn" "$TMPDIR/question1.png"
x_geometry "$learn"
# The buttons stand in a column at the dialog's top right: accept first, finish fifth.
button_x=$((X_WIDTH - 52))
accept_y=23 finish_y=147
x_type "$learn" "H"
x_click "$learn" "$button_x" "$accept_y"
# The dialog moves on to its next question: its picture changes.
moved_on() {
  import -window "$learn" "$TMPDIR/question2.png" &&
    [ "$(compare -metric AE "$TMPDIR/question1.png" "$TMPDIR/question2.png" null: 2>&1 || true)" -gt 500 ]
}
x_wait_for 120 moved_on || x_fail "the Learn dialog took no answer from accept"
x_shot 03-learn-next-question
x_click "$learn" "$button_x" "$finish_y"
x_wait_gone '^New Dictionary' 300
x_wait_for 300 grep -q 'quillora: result: ' "$TMPDIR/err" || x_fail "the program never said where the result went"
result=$(sed -n 's/^quillora: result: //p' "$TMPDIR/err" | tail -n 1)
x_wait_file "$TMPDIR/office/opened" 60
grep -qF "$result" "$TMPDIR/office/opened" || x_fail "the word processor was given $(cat "$TMPDIR/office/opened"), not $result"
grep -q "Committee" "$result" || x_fail "the result $result holds no recognised text"
x_shot 04-result-named
echo "learn dialog: correction taken, finished; result $result"

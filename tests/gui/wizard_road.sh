#!/usr/bin/env bash
# wizard_road.sh QUILLORA DRAW_PAGES SHOTS: a new user's road through the OCR wizard. On a fresh
# profile a click on the start screen opens the wizard; its steps (welcome, source, language,
# output, go) stay in one place and size; Go asks for the image file, the page is read with
# interactive learning (the Learn dialog finished by a click) and the program names the result.
set -euo pipefail
. "$(dirname "$0")/x_session.sh"
. "$(dirname "$0")/user_steps.sh"
quillora=$1 draw_pages=$2
X_SHOTS=$3/wizard_road
export HOME="$TMPDIR/home"
mkdir -p "$HOME"
x_fake_office "$TMPDIR/office"
x_start 1600x1000
"$draw_pages" "$TMPDIR/page.tif" --a4
x_run_program "$TMPDIR/out" "$TMPDIR/err" "$quillora"
x_wait_window '^Quillora$' 180 >/dev/null
start_screen() { xwininfo -root -tree | grep '"quillora"' | grep -q ' 352x244+'; }
x_wait_for 60 start_screen || x_fail "no start screen"
x_shot 01-start-screen
read -r sx sy < <(xwininfo -root -tree | grep '"quillora"' | grep ' 352x244+' | head -n 1 |
                  sed 's/.*352x244+[-0-9]*+[-0-9]*  *+\([0-9]*\)+\([0-9]*\).*/\1 \2/')
xdotool mousemove --sync $((sx + 300)) $((sy + 40)) click 1  # on the picture, away from the link
u_wizard_steps 02-
x_keys "$U_WIZARD" alt+g  # &Go
u_open_typed "$TMPDIR/page.tif"
U_PREFIX=07- u_learn_finish
u_result "$TMPDIR/err" >/dev/null
x_wait_file "$TMPDIR/office/opened" 60
x_shot 08-result-named

# The language dialog (Settings > Language, Ctrl+L) and the About box (Help > About), for review.
main=$(x_wait_window 'page\.tif' 60)
x_keys "$main" ctrl+l
language=$(x_wait_window '^Language$' 60)
x_shot 09-language-dialog
x_keys "$language" Escape
x_wait_gone '^Language$' 60
x_keys "$main" alt+h
x_keys "$main" b
x_wait_for 60 start_screen || x_fail "no About box"
x_shot 10-about
echo "wizard: start screen, five steps in one place, Go, Open, Learn, result $(cat "$TMPDIR/office/opened")"

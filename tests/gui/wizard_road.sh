#!/usr/bin/env bash
# wizard_road.sh QUILLORA DRAW_PAGES SHOTS: a new user's road through the OCR wizard. On a fresh
# profile a click on the start screen opens the wizard; its steps (welcome, source, language,
# output, go) stay in one place and size; Go asks for the image file, the page is read with
# interactive learning (the Learn dialog finished by a click) and the program names the result.
set -euo pipefail
. "$(dirname "$0")/x_session.sh"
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
wizard=$(x_wait_window '^OCR Wizard$' 120)
x_geometry "$wizard"
place="$X_LEFT $X_TOP $X_WIDTH $X_HEIGHT"
x_shot 02-wizard-welcome
newest_wizard() { { xdotool search --onlyvisible --name '^OCR Wizard$' 2>/dev/null || true; } | sort -n | tail -n 1; }
step() {  # step NAME KEY...: keys to the wizard, then the next step stays where the first was
  local name=$1 before=$wizard
  shift
  local key
  for key; do x_keys "$wizard" "$key"; done
  same_place() {  # each step is a window of its own: wait for the next one
    wizard=$(newest_wizard)
    [ -n "$wizard" ] && [ "$wizard" != "$before" ] || return 1
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$wizard" ] || return 1
    x_geometry "$wizard"
    [ "$X_LEFT $X_TOP $X_WIDTH $X_HEIGHT" = "$place" ]
  }
  x_wait_for 60 same_place || x_fail "the wizard moved or changed size at $name: $X_LEFT $X_TOP $X_WIDTH $X_HEIGHT, not $place"
  x_shot "$name"
}
step 03-wizard-source Return
step 04-wizard-language alt+i Return
step 05-wizard-output Return
step 06-wizard-go Return
x_keys "$(newest_wizard)" alt+g  # &Go
open=$(x_wait_window '^Input$' 120)
x_type "$open" "$TMPDIR/page.tif"
x_keys "$open" Return
learn=$(x_wait_window '^New Dictionary' 300)
x_activate "$learn"
x_shot 07-learn-dialog
x_geometry "$learn"
x_click "$learn" $((X_WIDTH - 52)) 147  # finish
x_wait_gone '^New Dictionary' 300
x_wait_for 300 grep -q 'quillora: result: ' "$TMPDIR/err" || x_fail "the program never said where the result went"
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

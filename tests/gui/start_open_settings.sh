#!/usr/bin/env bash
# start_open_settings.sh QUILLORA DRAW_PAGES SHOTS: on a fresh profile the start screen does not
# take the first menu command (File > Open shows the Open dialog, not the wizard); a page opened
# there is shown; the Interactive Learning choice and the window's place outlast a restart, so
# the next Recognize reads without the Learn dialog and names where its result went.
set -euo pipefail
. "$(dirname "$0")/x_session.sh"
. "$(dirname "$0")/user_steps.sh"
quillora=$1 draw_pages=$2
X_SHOTS=$3/start_open_settings
export HOME="$TMPDIR/home"
mkdir -p "$HOME"
x_fake_office "$TMPDIR/office"
x_start 1600x1000
"$draw_pages" "$TMPDIR/page.tif" --a4

x_run_program "$TMPDIR/out1" "$TMPDIR/err1" "$quillora"
first=${X_PIDS[-1]}
x_wait_window '^Quillora$' 180 >/dev/null
# The start screen: a frameless window of the program, 352 x 244, over the main window.
two_windows() { xwininfo -root -tree | grep '"quillora"' | grep -q ' 352x244+'; }
x_wait_for 60 two_windows || x_fail "no start screen over the main window"
x_shot 01-start-screen
main=$(xdotool search --onlyvisible --name '^Quillora$' | while read -r w; do
  x_geometry "$w"; [ "$X_WIDTH" -gt 600 ] && echo "$w"; done | head -n 1)
[ -n "$main" ] || x_fail "no main window"
main=$(U_PREFIX=02- u_open_dialog "$main" "$TMPDIR/page.tif")
x_wait_pixels 03-page-open 255,255,128 1000

# Learn > Interactive Learning off, then File > Exit.
x_keys "$main" alt+l
x_shot 04-learn-menu
x_keys "$main" i
x_geometry "$main"
placed="$X_LEFT $X_TOP $X_WIDTH $X_HEIGHT"
x_keys "$main" alt+f
x_keys "$main" x
exited() { ! kill -0 "$first" 2>/dev/null; }
x_wait_for 120 exited || x_fail "File > Exit did not end the program"

settings="$QUILLORA_HOME/defboot.vbt"
x_wait_file "$settings" 5
# The settings file: a 2-byte mark, then the record; interactive learning at record offset 896.
learning=$(od -An -tu4 -j $((2 + 896)) -N4 "$settings" | tr -d ' ')
[ "$learning" = 0 ] || x_fail "interactive learning is $learning in the kept settings"
grep -q '^Placement=' "$QUILLORA_PROFILE" || x_fail "the window's place was not kept"

x_run_program "$TMPDIR/out2" "$TMPDIR/err2" "$quillora" "$TMPDIR/page.tif"
main=$(x_wait_window 'page\.tif' 180)
x_wait_pixels 05-restarted 255,255,128 1000
x_geometry "$main"
[ "$X_LEFT $X_TOP $X_WIDTH $X_HEIGHT" = "$placed" ] || x_fail "the window came back at $X_LEFT $X_TOP $X_WIDTH $X_HEIGHT, not $placed"
x_keys "$main" ctrl+r
result_named() {
  [ -z "$(x_find '^New Dictionary')" ] || x_fail "the Learn dialog opened though interactive learning was turned off"
  grep -q 'quillora: result: ' "$TMPDIR/err2"
}
x_wait_for 300 result_named || x_fail "the program never said where the result went"
x_shot 06-result-named
echo "start screen gave way to File > Open; learning choice and place kept across a restart"

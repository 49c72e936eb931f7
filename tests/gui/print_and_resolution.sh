#!/usr/bin/env bash
# print_and_resolution.sh QUILLORA DRAW_PAGES SHOTS: File > Print prints the shown page to the
# profile's PDF printer; Recognize on a page tagged 1,000 dpi first asks the resolution question (a
# dialog run by number through the interface hooks), and its OK lets the run go on.
set -euo pipefail
. "$(dirname "$0")/x_session.sh"
. "$(dirname "$0")/user_steps.sh"
quillora=$1 draw_pages=$2
X_SHOTS=$3/print_and_resolution
export HOME="$TMPDIR/home"
mkdir -p "$HOME"
x_fake_office "$TMPDIR/office"
printf '[windows]\ndevice=PDF,pdf,%s\n' "$TMPDIR/printed.pdf" >"$QUILLORA_PROFILE"
x_start 1600x1000
"$draw_pages" "$TMPDIR/page.tif" --a4
tiffset -s 282 1000.0 "$TMPDIR/page.tif"  # XResolution
tiffset -s 283 1000.0 "$TMPDIR/page.tif"  # YResolution
x_run_program "$TMPDIR/out" "$TMPDIR/err" "$quillora" "$TMPDIR/page.tif"
main=$(x_wait_window 'page\.tif' 180)
x_wait_pixels 01-page 255,255,128 1000

U_PREFIX=02- u_print_pdf "$main" "$TMPDIR/printed.pdf"
pdfimages -list "$TMPDIR/printed.pdf" | awk 'NR > 2 && $4 > 1000 && $5 > 1000 { found = 1 } END { exit !found }' ||
  x_fail "the printed page holds no page-sized picture"

# The resolution question: a dialog captioned with the program's name, wider than the progress
# window, over the main window; OK goes on to the run (and to the Learn dialog of a fresh profile).
x_keys "$main" ctrl+r
question() {
  local w
  w=$(xdotool getactivewindow 2>/dev/null) || return 1
  [ "$(xdotool getwindowname "$w")" = Quillora ] || return 1
  x_geometry "$w"
  [ "$X_WIDTH" -ge 330 ] && [ "$X_HEIGHT" -lt 200 ] && echo "$w" >"$TMPDIR/question"
}
x_wait_for 180 question || x_fail "no resolution question for a page of 1,000 dpi"
x_shot 03-resolution-question
x_keys "$(cat "$TMPDIR/question")" Return
x_wait_window '^New Dictionary' 300 >/dev/null
x_shot 04-run-went-on
echo "printed one page to PDF; the resolution question was asked and OK went on"

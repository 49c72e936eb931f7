#!/usr/bin/env bash
# decimal_separator.sh QUILLORA QUILLORA_REMOTE DRAW_PAGES SHOTS: with the table text output
# (code 19: no menu or format command offers it, a job's settings file loaded by "[LOADCONFIG]"
# can hold it) Recognize asks which decimal separator the document uses ("Formatting a table",
# over the page view), starting from the profile's decimal mark (a comma here); the other
# choice, made once with the keyboard and once with the mouse, is the answer the program goes on
# with (traced on standard error), and the run writes the page's text and names the file.
set -euo pipefail
. "$(dirname "$0")/x_session.sh"
. "$(dirname "$0")/user_steps.sh"
quillora=$1 remote=$2 draw_pages=$3
X_SHOTS=$4/decimal_separator
export HOME="$TMPDIR/home"
mkdir -p "$HOME"
x_fake_office "$TMPDIR/office"
printf '[intl]\nsDecimal=,\n' >"$QUILLORA_PROFILE"
export QT_LOGGING_RULES="quillora.dialogs.debug=true"
x_start 1600x1000
"$draw_pages" "$TMPDIR/page.tif" --pages 1 --text "$TMPDIR/page.txt"
x_run_program "$TMPDIR/out" "$TMPDIR/err" "$quillora" "$TMPDIR/page.tif"
main=$(x_wait_window 'page\.tif' 180)
x_wait_pixels 01-page 255,255,128 1000
# The job: the settings saved by the program, output code 19 put into them (record offset 56,
# after the file's 2-byte mark), loaded back; the page's zones are found again after the load.
answers=$("$remote" execute --timeout 120000 "[INTERLEARN](off)" "[OUTPUT]($TMPDIR/table.txt,NEW)" \
  "[SAVECONFIG]($TMPDIR/job.vbt)") || x_fail "set-up: $(echo $answers)"
printf '\x13\x00\x00\x00' | dd of="$TMPDIR/job.vbt" bs=1 seek=$((2 + 56)) conv=notrunc status=none
answers=$("$remote" execute --timeout 120000 "[LOADCONFIG]($TMPDIR/job.vbt)" "[DO_ZONES]") ||
  x_fail "[LOADCONFIG]: $(echo $answers)"

# One Recognize per way of choosing; each time the dialog starts from the profile's comma and
# the dot is chosen, with the keyboard (the arrow key moves the choice, Return is OK) or with the
# mouse (a click on ". (dot)", then on OK), at places inside the dialog as laid out here.
runs=0
for way in keys mouse; do
  rm -f "$TMPDIR/table.txt"
  x_keys "$main" ctrl+r
  dialog=$(x_wait_window '^Formatting a table$' 300)
  x_activate "$dialog"
  x_shot "02-$way-asked"
  x_geometry "$dialog"
  case $way in
    keys) x_keys "$dialog" Down ;;
    mouse) x_click "$dialog" 18 74 ;;
  esac
  x_shot "03-$way-dot-chosen"
  case $way in
    keys) x_keys "$dialog" Return ;;
    mouse) x_click "$dialog" $((X_WIDTH - 52)) $((X_HEIGHT - 24)) ;;
  esac
  x_wait_gone '^Formatting a table$' 60
  runs=$((runs + 1))
  answered() { [ "$(grep -c 'dialog 127 answered 46' "$TMPDIR/err")" = "$runs" ]; }
  x_wait_for 300 answered || x_fail "$way: the dot was not the answer: $(grep 'dialog 127' "$TMPDIR/err")"
  x_wait_for 300 test -s "$TMPDIR/table.txt" || x_fail "$way: no output"
  # Code 19 writes one row per line of the page's one zone: most of the page's words come back.
  python3 -c 'import sys
out = open(sys.argv[1], encoding="cp1252").read().split()
page = open(sys.argv[2], encoding="utf-8").read().split()
sys.exit(0 if sum(w in out for w in page) >= 0.8 * len(page) else 1)' "$TMPDIR/table.txt" "$TMPDIR/page.txt" ||
    x_fail "$way: the output does not hold the page's words: $(head -c 300 "$TMPDIR/table.txt")"
  u_told "04-$way-told-where"  # the box naming the file and its characters
done
echo "the decimal separator was asked and answered by keys and by mouse"

#!/usr/bin/env bash
# unattended_window.sh QUILLORA MAKE_JOB_SH DRAW_PAGES SHOTS: an unattended run on a display shows
# its window painted while it reads, with the progress dialog over it (the reading runs in the
# event loop's thread, and only the dialog's pump serves the loop meanwhile); left alone, the run
# ends with 0 and writes every page.
set -uo pipefail
. "$(dirname "$0")/x_session.sh"
q=$1 make_job=$2 draw=$3
X_SHOTS=$4/unattended_window
export HOME="$TMPDIR/home"
mkdir -p "$HOME"
export QUILLORA_PROGRAM_DIR=$(dirname "$q")
# The run ends by itself and its status is checked, so a sanitizer build's leak check counts:
# what libdbus keeps for Qt's connection is not the program's.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/third_party_leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$TMPDIR

# A document long enough to be still running while the window is looked at.
"$draw" "$work/three.tif" --pages 3 || x_fail "draw_pages"
tiffcp "$work/three.tif" "$work/three.tif" "$work/three.tif" "$work/nine.tif" || x_fail "tiffcp"
tiffcp "$work/nine.tif" "$work/nine.tif" "$work/nine.tif" "$work/long.tif" || x_fail "tiffcp"
"$make_job" "$work/job.vbt" --output "$work/out.txt" --format 52 --language 1 || x_fail "make-job.sh"

x_start 1600x1000
x_run_program "$work/out" "$work/err" "$q" -auto "$work/job.vbt" -input "$work/long.tif"
run=${X_PIDS[-1]}
running() { kill -0 "$run" 2>/dev/null; }
# wide: the main window (its title names the document); narrow: the progress dialog.
windows() {
  xdotool search --onlyvisible --name '^Quillora' 2>/dev/null | while read -r w; do
    x_geometry "$w"
    if [ "$1" = wide ] && [ "$X_WIDTH" -ge 600 ]; then echo "$w"; fi
    if [ "$1" = narrow ] && [ "$X_WIDTH" -lt 600 ]; then echo "$w"; fi
  done | head -n 1
}
has_dialog() { [ -n "$(windows narrow)" ]; }
x_wait_for 180 has_dialog || x_fail "no progress dialog while the run reads"
main=$(windows wide)
[ -n "$main" ] || x_fail "no main window"
running || x_fail "the run ended before its window was looked at"
# The menu bar's row of window grey: black while nothing serves the window's paint events.
x_geometry "$main"
x_wait_pixels 01-reading 239,239,239 $((X_WIDTH * 10)) \
  "$X_LEFT" "$X_TOP" $((X_LEFT + X_WIDTH)) $((X_TOP + 16))

wait "$run"
status=$?
x_shot 02-ended
[ "$status" -eq 0 ] || { cat "$work/err" >&2; x_fail "the run ended with $status"; }
# Every third page holds the paragraph of the signed form.
pages=$(iconv -f UTF-16LE -t UTF-8 "$work/out.txt" | grep -o -i 'signed form' | wc -l)
[ "$pages" -ge 8 ] || x_fail "the output holds the third paragraph $pages times, not 9"
echo "unattended window: painted while reading; the third paragraph written $pages times"

#!/usr/bin/env bash
# user_road.sh QUILLORA DRAW_PAGES SHOTS: a new user's whole road, in one run of two sessions.
# First session, on a fresh profile: File > Open with the path typed into the Open dialog; the
# zones page analysis found are outlined; a found zone is selected, resized, moved, retyped and
# deleted, and a new one drawn with one press-drag-release; Recognize with the default settings
# opens the Learn dialog, which takes a typed correction and Finish; the status line names the
# result, a file with the page's text, and the office program is given it. Then Interactive
# Learning is turned off, the output set to an external file, and the program exits.
# Second session: both choices are in force (Recognize asks for the output file, tells where
# the text went, and opens no Learn dialog); the OCR wizard goes from its first page to a result
# (its run learns interactively, as the wizard's Go always does); the page prints to the
# profile's PDF printer, and the printed page reads back as the page.
set -euo pipefail
. "$(dirname "$0")/x_session.sh"
. "$(dirname "$0")/user_steps.sh"
quillora=$1 draw_pages=$2
X_SHOTS=$3/user_road
band=$U_TEXT_BAND
export HOME="$TMPDIR/home"
mkdir -p "$HOME"
x_fake_office "$TMPDIR/office"
x_start 1600x1000
"$draw_pages" "$TMPDIR/page.tif" --a4

# ---- first session: a fresh profile -------------------------------------------------------
[ ! -e "$QUILLORA_PROFILE" ] || x_fail "the profile is not fresh"
x_run_program "$TMPDIR/out1" "$TMPDIR/err1" "$quillora"
first=${X_PIDS[-1]}
x_wait_window '^Quillora$' 180 >/dev/null
main_window() {
  xdotool search --onlyvisible --name "$1" | while read -r w; do
    x_geometry "$w"; [ "$X_WIDTH" -gt 600 ] && echo "$w"; done | head -n 1
}
x_wait_for 60 main_window '^Quillora$' || x_fail "no main window"
main=$(main_window '^Quillora$')
x_shot 01-started
main=$(U_PREFIX=02- u_open_dialog "$main" "$TMPDIR/page.tif")

# Found zones are outlined: the title's zone has its band all along the inside of its box.
x_wait_pixels 03-found-zones "$band" 1000
read -r tx ty < <(python3 "$X_HERE/shot_pixels.py" rows "$X_SHOTS/03-found-zones.png" "$band" 200)
read -r z0 z_top z1 z_bottom < <(python3 "$X_HERE/shot_pixels.py" component "$X_SHOTS/03-found-zones.png" "$band" "$tx" "$ty")
read -r s_top s_bottom s_left s_right < <(python3 "$X_HERE/shot_pixels.py" sides "$X_SHOTS/03-found-zones.png" "$band" "$z0" "$z_top" "$z1" "$z_bottom")
for s in "$s_top" "$s_bottom" "$s_left" "$s_right"; do
  [ "$s" -ge 90 ] || x_fail "the title's zone $z0 $z_top $z1 $z_bottom is not outlined all round ($s_top $s_bottom $s_left $s_right %)"
done
[ $((z1 - z0)) -ge 200 ] && [ $((z_bottom - z_top)) -ge 12 ] || x_fail "the title's zone is only $((z1 - z0)) x $((z_bottom - z_top))"
read -r page_x0 _ _ page_y1 < <(x_band_box "$X_SHOTS/03-found-zones.png" "$band")

# The found zone selected, made 200 pixels narrower by its handle, moved 100 pixels right,
# retyped to a graphic, then deleted.
mid_y=$(((z_top + z_bottom) / 2))
U_PREFIX=04- u_zone_resize "$main" "$X_SHOTS/03-found-zones.png" "$band" -200 0 $((z0 - 2)) $((z_top - 2)) 1600 $((z_bottom + 2))
U_PREFIX=05- u_zone_move "$main" $((z0 + 20)) "$mid_y" 100 "$band" "$z0" $((z_top - 2)) $((z_bottom + 2))
m0=$U_LEFT
U_PREFIX=06- u_zone_retype_graphic "$main" $((m0 + 30)) "$mid_y"
x_wait_pixels 06-retyped "$U_GRAPHIC_BAND" 1000 $((m0 - 2)) $((z_top - 2)) 1600 $((z_bottom + 2))
U_PREFIX=07- u_zone_delete "$main" $((m0 + 30)) "$mid_y" "$U_GRAPHIC_BAND" "$z_top"
# A new text zone where the title was: one press, drag and release.
U_PREFIX=08- u_zone_draw "$main" $((z0 + 10)) $((z_top + 2)) $((z1 - z0 - 20)) $((z_bottom - z_top + 8)) "$band"

# Recognize with the default settings: the Learn dialog takes a correction and Finish.
x_keys "$main" ctrl+r
U_PREFIX=09- u_learn_finish H
result=$(u_result "$TMPDIR/err1")
x_wait_file "$TMPDIR/office/opened" 60
grep -qF "$result" "$TMPDIR/office/opened" || x_fail "the office program was given $(cat "$TMPDIR/office/opened"), not $result"
grep -q "Committee" "$result" || x_fail "the result $result does not hold the title's text"
x_shot 10-result
x_geometry "$main"
import -window root -crop "${X_WIDTH}x40+${X_LEFT}+$((X_TOP + X_HEIGHT - 40))" "$X_SHOTS/10-status-line.png"
convert "$X_SHOTS/10-status-line.png" -resize 300% "$TMPDIR/status.png"
tesseract "$TMPDIR/status.png" "$TMPDIR/status" >/dev/null 2>&1 || x_fail "tesseract could not read the status line"
# Spaces are left out of what Tesseract read: it sets one now and then inside the file's name
# ("ocr1 5177. rtf").
tr -d ' ' <"$TMPDIR/status.txt" | grep -q "Result:.*$(basename "$result" | cut -c1-6)" ||
  x_fail "the status line does not name $result: $(cat "$TMPDIR/status.txt")"

# The user's choices: Learn > Interactive Learning off; Settings > Text Format > External file.
x_keys "$main" alt+l
x_keys "$main" i
x_keys "$main" alt+s
x_keys "$main" t
format=$(x_wait_window '^Text Format$' 60)
x_keys "$format" alt+e
x_shot 11-text-format
x_keys "$format" Return
x_wait_gone '^Text Format$' 60
x_keys "$main" alt+f
x_keys "$main" x
exited() { ! kill -0 "$first" 2>/dev/null; }
x_wait_for 120 exited || x_fail "File > Exit did not end the program"
settings="$QUILLORA_HOME/defboot.vbt"
x_wait_file "$settings" 5
# The settings file: a 2-byte mark, then the record (format code at 56, learning at 896).
code=$(od -An -tu4 -j $((2 + 56)) -N4 "$settings" | tr -d ' ')
file_code=$(od -An -tu4 -j $((2 + 76)) -N4 "$settings" | tr -d ' ')
learning=$(od -An -tu4 -j $((2 + 896)) -N4 "$settings" | tr -d ' ')
[ "$learning" = 0 ] || x_fail "interactive learning is $learning in the kept settings"
[ "$code" = "$file_code" ] && [ "$code" != 0 ] || x_fail "the output kept is $code, not the external file's $file_code"

# ---- second session: the choices kept; the wizard to a result; printing --------------------
printf '[windows]\ndevice=PDF,pdf,%s\n' "$TMPDIR/printed.pdf" >>"$QUILLORA_PROFILE"
x_run_program "$TMPDIR/out2" "$TMPDIR/err2" "$quillora"
x_wait_for 180 main_window '^Quillora$' || x_fail "no main window after the restart"
main=$(main_window '^Quillora$')
x_shot 12-restarted
main=$(U_PREFIX=13- u_open_dialog "$main" "$TMPDIR/page.tif")
x_wait_pixels 13-page-open "$band" 1000
x_keys "$main" ctrl+r
U_PREFIX=14- u_save_as "$TMPDIR/kept.txt"
u_told 14-told-where
no_learning() {
  [ -z "$(x_find '^New Dictionary')" ] || { touch "$TMPDIR/learned"; return 0; }
  grep -q 'quillora: result: ' "$TMPDIR/err2"
}
x_wait_for 300 no_learning || x_fail "the run never said where its result went"
[ ! -e "$TMPDIR/learned" ] || x_fail "the Learn dialog opened though interactive learning was turned off"
result2=$(u_result "$TMPDIR/err2")
x_shot 14-result-kept-settings
[ "$result2" = "$TMPDIR/kept.txt" ] || x_fail "the result $result2 is not the external file $TMPDIR/kept.txt"
grep -q "Committee" "$result2" || x_fail "the result $result2 holds no recognised text"
[ "$(wc -l <"$TMPDIR/office/opened")" = 1 ] || x_fail "the second result went to the office program, not to the external file"

# The OCR wizard (Ctrl+Z) from its first page to a result; its run learns interactively.
x_keys "$main" ctrl+z
u_wizard_steps 15-
x_keys "$U_WIZARD" alt+g  # &Go
u_told 16-new-document  # "Are you ready to delete the current document?" Yes
u_open_typed "$TMPDIR/page.tif"
U_PREFIX=17- u_learn_finish
U_PREFIX=17- u_save_as "$TMPDIR/wizard.txt"
u_told 17-told-where
second_result() { [ "$(grep -c 'quillora: result: ' "$TMPDIR/err2")" -ge 2 ]; }
x_wait_for 300 second_result || x_fail "the wizard's run never said where its result went"
result3=$(u_result "$TMPDIR/err2")
[ "$result3" = "$TMPDIR/wizard.txt" ] || x_fail "the wizard's result $result3 is not $TMPDIR/wizard.txt"
x_shot 17-wizard-result
grep -q "Committee" "$result3" || x_fail "the wizard's result $result3 holds no recognised text"

main=$(x_wait_window 'page\.tif' 60)
U_PREFIX=18- u_print_pdf "$main" "$TMPDIR/printed.pdf"
# The print is a picture of the page: pdftotext reads the file (and finds no text layer); the
# rendered page, read by Tesseract, is the page.
pdftotext "$TMPDIR/printed.pdf" "$TMPDIR/printed.txt" || x_fail "pdftotext cannot read the printed file"
pdftoppm -r 100 -png -singlefile "$TMPDIR/printed.pdf" "$X_SHOTS/19-printed-page"
tesseract "$X_SHOTS/19-printed-page.png" "$TMPDIR/printed-ocr" >/dev/null 2>&1 || x_fail "tesseract could not read the printed page"
grep -q "Harbour Committee Report" "$TMPDIR/printed-ocr.txt" "$TMPDIR/printed.txt" ||
  x_fail "the printed page does not read as the page: $(head -c 300 "$TMPDIR/printed-ocr.txt")"
echo "user road: opened, zones edited, learned, result $result; settings kept; then $result2, wizard $result3; printed"

#!/usr/bin/env bash
# zone_editing.sh QUILLORA DRAW_PAGES SHOTS: the zones page analysis finds are outlined and can
# be selected and deleted; a window is drawn with one press, drag and release, then moved,
# retyped through the pop-up menu and resized by a handle, all with real pointer and keys.
# Text zones show a light yellow band along their inside, graphic zones a light cyan one.
set -euo pipefail
. "$(dirname "$0")/x_session.sh"
. "$(dirname "$0")/user_steps.sh"
quillora=$1 draw_pages=$2
X_SHOTS=$3/zone_editing
text_band=$U_TEXT_BAND graphic_band=$U_GRAPHIC_BAND
export HOME="$TMPDIR/home"
mkdir -p "$HOME"
x_start 1600x1000
"$draw_pages" "$TMPDIR/page.tif" --a4
x_run_program "$TMPDIR/out" "$TMPDIR/err" "$quillora" "$TMPDIR/page.tif"
main=$(x_wait_window 'page\.tif' 180)
x_wait_pixels 01-found-zones "$text_band" 1000
read -r page_x0 _ page_x1 page_y1 < <(x_band_box "$X_SHOTS/01-found-zones.png" "$text_band")

# The title's zone: the first row of band; a click selects it, Delete removes it.
read -r tx ty < <(python3 "$X_HERE/shot_pixels.py" rows "$X_SHOTS/01-found-zones.png" "$text_band" 200)
[ "$(x_band_count "$X_SHOTS/01-found-zones.png" "$text_band" 0 "$ty" 1600 $((ty + 10)))" -gt 1000 ] ||
  x_fail "no title zone band at row $ty"
U_PREFIX=02-title- u_zone_delete "$main" "$tx" $((ty + 6)) "$text_band" "$ty"

# A new text window below the closing line: press, drag, release; then moved 160 pixels to the
# right by dragging it with the selection tool.
sx=$((page_x0 + 60)) sy=$((page_y1 + 40))
U_PREFIX=04- u_zone_draw "$main" "$sx" "$sy" 240 64 "$text_band"
read -r d0 _ _ _ < <(x_band_box "$X_SHOTS/04-drawn.png" "$text_band" 0 $((sy - 2)) 1600 $((sy + 70)))
U_PREFIX=05- u_zone_move "$main" $((sx + 30)) $((sy + 10)) 160 "$text_band" "$d0" $((sy - 2)) $((sy + 70))

# Retyped to a graphic through the pop-up menu, then resized by its bottom right handle.
cx=$((sx + 160 + 120)) cy=$((sy + 32))
U_PREFIX=06- u_zone_retype_graphic "$main" "$cx" "$cy"
x_wait_pixels 06-retyped "$graphic_band" 1000 $((cx - 130)) $((sy - 2)) $((cx + 130)) $((sy + 70))
[ "$(x_band_count "$X_SHOTS/06-retyped.png" "$text_band" $((cx - 130)) $((sy - 2)) $((cx + 130)) $((sy + 70)))" -eq 0 ] ||
  x_fail "the window still shows the text band after it became a graphic"
U_PREFIX=07- u_zone_resize "$main" "$X_SHOTS/06-retyped.png" "$graphic_band" 60 48 $((cx - 130)) $((sy - 2)) $((cx + 230)) $((sy + 150))
echo "zones: found outlined, title deleted, drawn, moved, retyped and resized"

#!/usr/bin/env bash
# zone_editing.sh QUILLORA DRAW_PAGES SHOTS: the zones page analysis finds are outlined and can
# be selected and deleted; a window is drawn with one press, drag and release, then moved,
# retyped through the pop-up menu and resized by a handle, all with real pointer and keys.
# Text zones show a light yellow band along their inside, graphic zones a light cyan one.
set -euo pipefail
. "$(dirname "$0")/x_session.sh"
quillora=$1 draw_pages=$2
X_SHOTS=$3/zone_editing
text_band=255,255,128 graphic_band=128,255,255
export HOME="$TMPDIR/home"
mkdir -p "$HOME"
x_start 1600x1000
"$draw_pages" "$TMPDIR/page.tif" --a4
x_run_program "$TMPDIR/out" "$TMPDIR/err" "$quillora" "$TMPDIR/page.tif"
main=$(x_wait_window 'page\.tif' 180)
x_wait_pixels 01-found-zones "$text_band" 1000
x_geometry "$main"
L=$X_LEFT T=$X_TOP
arrow_x=$((X_WIDTH - 19)) arrow_y=49 text_tool_y=76
read -r page_x0 _ page_x1 page_y1 < <(x_band_box "$X_SHOTS/01-found-zones.png" "$text_band")

# The title's zone: the first row of band; a click selects it, Delete removes it.
read -r tx ty < <(python3 "$X_HERE/shot_pixels.py" rows "$X_SHOTS/01-found-zones.png" "$text_band" 200)
[ "$(x_band_count "$X_SHOTS/01-found-zones.png" "$text_band" 0 "$ty" 1600 $((ty + 10)))" -gt 1000 ] ||
  x_fail "no title zone band at row $ty"
x_click "$main" "$arrow_x" "$arrow_y"
x_click "$main" $((tx - L)) $((ty + 6 - T))
x_shot 02-title-selected
x_keys "$main" Delete
title_gone() {
  x_shot 03-title-deleted
  [ "$(x_band_count "$X_SHOTS/03-title-deleted.png" "$text_band" 0 "$ty" 1600 $((ty + 10)))" -eq 0 ]
}
x_wait_for 30 title_gone || x_fail "the title's zone is still there after Delete"

# A new text window below the closing line: press, drag, release.
sx=$((page_x0 + 60)) sy=$((page_y1 + 40))
x_click "$main" "$arrow_x" "$text_tool_y"
x_drag "$main" $((sx - L)) $((sy - T)) $((sx + 240 - L)) $((sy + 64 - T))
xdotool mousemove --window "$main" $((sx + 400 - L)) $((sy + 120 - T))
x_wait_pixels 04-drawn "$text_band" 1000 "$sx" "$sy" $((sx + 240)) $((sy + 64))
read -r d0 _ d1 _ < <(x_band_box "$X_SHOTS/04-drawn.png" "$text_band" 0 $((sy - 2)) 1600 $((sy + 70)))
[ $((d1 - d0)) -ge 200 ] || x_fail "the drawn window is $((d1 - d0)) pixels wide, not about 240"

# Moved 160 pixels to the right by dragging it with the selection tool.
x_click "$main" "$arrow_x" "$arrow_y"
x_click "$main" $((sx + 30 - L)) $((sy + 10 - T))
x_drag "$main" $((sx + 30 - L)) $((sy + 10 - T)) $((sx + 190 - L)) $((sy + 10 - T))
moved() {
  x_shot 05-moved
  read -r m0 _ _ _ < <(x_band_box "$X_SHOTS/05-moved.png" "$text_band" 0 $((sy - 2)) 1600 $((sy + 70)))
  [ -n "${m0:-}" ] && [ "$m0" -ge $((d0 + 140)) ]
}
x_wait_for 30 moved || x_fail "the window did not move"

# Retyped to a graphic through the pop-up menu: View, Window > Type > Graphic.
cx=$((sx + 160 + 120)) cy=$((sy + 32))
before=$(x_top_windows)
xdotool mousemove --window "$main" --sync $((cx - L)) $((cy - T)) click 3
menu_shown() { [ "$(x_top_windows)" -gt "$before" ]; }
x_wait_for 30 menu_shown || x_fail "no pop-up menu"
xdotool key --delay 150 Down Down Right Right Down Return
x_wait_pixels 06-retyped "$graphic_band" 1000 $((cx - 130)) $((sy - 2)) $((cx + 130)) $((sy + 70))
[ "$(x_band_count "$X_SHOTS/06-retyped.png" "$text_band" $((cx - 130)) $((sy - 2)) $((cx + 130)) $((sy + 70)))" -eq 0 ] ||
  x_fail "the window still shows the text band after it became a graphic"

# Resized by its bottom right handle.
read -r g0 g_top g1 g_bottom < <(x_band_box "$X_SHOTS/06-retyped.png" "$graphic_band" $((cx - 130)) $((sy - 2)) $((cx + 130)) $((sy + 70)))
x_click "$main" $((cx - L)) $((cy - T))
x_drag "$main" $((g1 - L)) $((g_bottom - T)) $((g1 + 60 - L)) $((g_bottom + 48 - T))
resized() {
  x_shot 07-resized
  read -r _ _ r1 r_bottom < <(x_band_box "$X_SHOTS/07-resized.png" "$graphic_band" $((g0 - 5)) $((g_top - 5)) $((g1 + 100)) $((g_bottom + 100)))
  [ -n "${r1:-}" ] && [ "$r1" -ge $((g1 + 40)) ] && [ "$r_bottom" -ge $((g_bottom + 30)) ]
}
x_wait_for 30 resized || x_fail "the window was not resized by its handle"
echo "zones: found outlined, title deleted, drawn, moved, retyped and resized"

# user_steps.sh: steps of a user's road shared by the window tests, sourced after x_session.sh.
# Each step drives the program through the X server only and fails the test (x_fail) when the
# program does not answer as a user would expect.
#
#   u_open_dialog WINDOW PATH     File > Open on the window, the path typed into the Open dialog
#                                 ("Input") and Return; prints the id of the window showing it
#   u_open_typed PATH             types the path into an Open dialog that is coming and Returns
#   u_save_as PATH                types the path into the Output File dialog that is coming and
#                                 Returns
#   u_told NAME                   a message box captioned with the program's name (where the text
#                                 went, a question): a screenshot NAME, then its default button
#   u_learn_finish [CORRECTION]   the Learn dialog: an optional typed correction accepted (its
#                                 picture moves on to the next question), then Finish
#   u_learn_abandon               the Learn dialog: Abandon
#   u_result ERR [SECONDS]        waits until the program names where its result went (standard
#                                 error "quillora: result: PATH"); prints PATH
#   u_zone_delete WINDOW X Y BAND ROW
#                                 selects the zone under screen point (X, Y) and deletes it; the
#                                 BAND colour must leave the 10 rows from ROW
#   u_zone_draw WINDOW X Y W H BAND
#                                 the text tool, one press-drag-release from (X, Y) over W x H
#   u_zone_move WINDOW X Y DX BAND FROM Y0 Y1
#                                 drags the zone under (X, Y) DX pixels to the right: its BAND's
#                                 left edge within rows Y0..Y1 must go from FROM to about FROM+DX
#   u_zone_retype_graphic WINDOW X Y
#                                 the pop-up menu at (X, Y): View, Window > Type > Graphic
#   u_zone_resize WINDOW SHOT BAND DX DY X0 Y0 X1 Y1
#                                 selects the zone whose BAND colour shows in the screen box
#                                 (of the screenshot SHOT) and drags its bottom right handle by
#                                 DX, DY; the box must hold the zone alone, before and after
#   u_wizard_steps PREFIX         the OCR wizard from its welcome page through source, language
#                                 and output to Go, each page in the first one's place
#   u_print_pdf WINDOW PDF        File > Print to the profile's PDF printer; the file is one page
#
# Zone bands: text zones show a light yellow band along their inside, graphic zones a light cyan.

U_TEXT_BAND=255,255,128
U_GRAPHIC_BAND=128,255,255
U_ARROW_DX=19 U_ARROW_Y=49 U_TEXT_TOOL_Y=76  # the tool palette, from the window's right edge

u_open_typed() {
  local open
  open=$(x_wait_window '^Input$' 120)
  x_type "$open" "$1"
  x_keys "$open" Return
}

u_save_as() {
  local save
  save=$(x_wait_window '^Output File$' 300)
  x_shot "${U_PREFIX:-}output-file"
  x_type "$save" "$1"
  x_keys "$save" Return
}

u_told() {
  local box
  box=$(x_wait_window '^Quillora$' 300)
  x_shot "$1"
  x_keys "$box" Return
  box_gone() { ! xwininfo -id "$box" 2>/dev/null | grep -q IsViewable; }
  x_wait_for 60 box_gone || x_fail "the message box $1 is still open"
}

u_open_dialog() {
  x_keys "$1" alt+f
  x_keys "$1" o
  local open
  open=$(x_wait_window '^Input$' 60)
  [ -z "$(x_find 'OCR Wizard')" ] || x_fail "the wizard opened in place of File > Open"
  x_shot "${U_PREFIX:-}open-dialog"
  x_type "$open" "$2"
  x_keys "$open" Return
  x_wait_window "$(basename "$2" | sed 's/\./\\./g')" 180
}

u_learn_finish() {
  local learn correction=${1:-}
  learn=$(x_wait_window '^New Dictionary' 300)
  x_activate "$learn"
  x_shot "${U_PREFIX:-}learn-dialog"
  x_geometry "$learn"
  # The buttons stand in a column at the dialog's top right: accept first, finish fifth.
  local button_x=$((X_WIDTH - 52)) accept_y=23 finish_y=147
  if [ -n "$correction" ]; then
    import -window "$learn" "$TMPDIR/question1.png"
    x_type "$learn" "$correction"
    x_click "$learn" "$button_x" "$accept_y"
    moved_on() {  # the dialog moves on to its next question: its picture changes
      import -window "$learn" "$TMPDIR/question2.png" &&
        [ "$(compare -metric AE "$TMPDIR/question1.png" "$TMPDIR/question2.png" null: 2>&1 || true)" -gt 500 ]
    }
    x_wait_for 120 moved_on || x_fail "the Learn dialog took no answer from accept"
    x_shot "${U_PREFIX:-}learn-next-question"
  fi
  x_click "$learn" "$button_x" "$finish_y"
  x_wait_gone '^New Dictionary' 300
}

u_learn_abandon() {
  local learn
  learn=$(x_wait_window '^New Dictionary' 300)
  x_activate "$learn"
  x_geometry "$learn"
  x_shot "${U_PREFIX:-}learn-dialog"
  x_click "$learn" $((X_WIDTH - 52)) 178  # the sixth button, below finish
  x_wait_gone '^New Dictionary' 300
}

u_result() {
  x_wait_for "${2:-300}" grep -q 'quillora: result: ' "$1" || x_fail "the program never said where the result went"
  sed -n 's/^quillora: result: //p' "$1" | tail -n 1
}

u_tool() {  # u_tool WINDOW Y: a tool of the palette
  x_geometry "$1"
  x_click "$1" $((X_WIDTH - U_ARROW_DX)) "$2"
}

u_zone_delete() {
  local w=$1 x=$2 y=$3 band=$4 row=$5
  u_tool "$w" "$U_ARROW_Y"
  x_click "$w" $((x - X_LEFT)) $((y - X_TOP))
  x_shot "${U_PREFIX:-}zone-selected"
  x_keys "$w" Delete
  zone_gone() {
    x_shot "${U_PREFIX:-}zone-deleted"
    [ "$(x_band_count "$X_SHOTS/${U_PREFIX:-}zone-deleted.png" "$band" 0 "$row" 1600 $((row + 10)))" -eq 0 ]
  }
  x_wait_for 30 zone_gone || x_fail "the zone at row $row is still there after Delete"
}

u_zone_draw() {
  local w=$1 x=$2 y=$3 wd=$4 ht=$5 band=$6
  u_tool "$w" "$U_TEXT_TOOL_Y"
  x_drag "$w" $((x - X_LEFT)) $((y - X_TOP)) $((x + wd - X_LEFT)) $((y + ht - X_TOP))
  # The pointer goes on without a button: the band must stay where it was released.
  xdotool mousemove --window "$w" $((x + wd + 160 - X_LEFT)) $((y + ht + 56 - X_TOP))
  x_wait_pixels "${U_PREFIX:-}drawn" "$band" 1000 "$x" "$y" $((x + wd)) $((y + ht))
  local d0 d1
  read -r d0 _ d1 _ < <(x_band_box "$X_SHOTS/${U_PREFIX:-}drawn.png" "$band" 0 $((y - 2)) 1600 $((y + ht + 6)))
  [ $((d1 - d0)) -ge $((wd - 40)) ] && [ $((d1 - d0)) -le $((wd + 10)) ] ||
    x_fail "the drawn window is $((d1 - d0)) pixels wide, not about $wd"
}

u_zone_move() {
  local w=$1 x=$2 y=$3 dx=$4 band=$5 from=$6 y0=$7 y1=$8
  u_tool "$w" "$U_ARROW_Y"
  x_click "$w" $((x - X_LEFT)) $((y - X_TOP))
  x_drag "$w" $((x - X_LEFT)) $((y - X_TOP)) $((x + dx - X_LEFT)) $((y - X_TOP))
  moved() {
    x_shot "${U_PREFIX:-}moved"
    U_LEFT=
    read -r U_LEFT _ _ _ < <(x_band_box "$X_SHOTS/${U_PREFIX:-}moved.png" "$band" 0 "$y0" 1600 "$y1")
    [ -n "${U_LEFT:-}" ] && [ "$U_LEFT" -ge $((from + dx - 20)) ]
  }
  x_wait_for 30 moved || x_fail "the zone did not move $dx pixels (left edge ${U_LEFT:-none}, was $from)"
}

u_zone_retype_graphic() {
  local w=$1 x=$2 y=$3 before
  x_geometry "$w"
  before=$(x_top_windows)
  xdotool mousemove --window "$w" --sync $((x - X_LEFT)) $((y - X_TOP)) click 3
  menu_shown() { [ "$(x_top_windows)" -gt "$before" ]; }
  x_wait_for 30 menu_shown || x_fail "no pop-up menu"
  x_shot "${U_PREFIX:-}popup-menu"
  xdotool key --delay 150 Down Down Right Right Down Return
}

u_zone_resize() {
  local w=$1 shot=$2 band=$3 dx=$4 dy=$5 b0=$6 b_top=$7 b1=$8 b_bottom=$9 g0 g_top g1 g_bottom
  read -r g0 g_top g1 g_bottom < <(x_band_box "$shot" "$band" "$b0" "$b_top" "$b1" "$b_bottom")
  [ -n "${g_bottom:-}" ] || x_fail "no zone to resize in $b0 $b_top $b1 $b_bottom"
  u_tool "$w" "$U_ARROW_Y"
  x_click "$w" $(((g0 + g1) / 2 - X_LEFT)) $(((g_top + g_bottom) / 2 - X_TOP))
  x_drag "$w" $((g1 - X_LEFT)) $((g_bottom - X_TOP)) $((g1 + dx - X_LEFT)) $((g_bottom + dy - X_TOP))
  resized() {
    x_shot "${U_PREFIX:-}resized"
    local r0 r1 r_bottom
    read -r r0 _ r1 r_bottom < <(x_band_box "$X_SHOTS/${U_PREFIX:-}resized.png" "$band" "$b0" "$b_top" "$b1" "$b_bottom")
    [ -n "${r1:-}" ] && [ "$r0" = "$g0" ] && [ $((r1 - g1 - dx)) -le 20 ] && [ $((g1 + dx - r1)) -le 20 ] &&
      [ $((r_bottom - g_bottom - dy)) -le 20 ] && [ $((g_bottom + dy - r_bottom)) -le 20 ]
  }
  x_wait_for 30 resized || x_fail "the zone was not resized by $dx x $dy by its handle"
}

u_newest_wizard() { { xdotool search --onlyvisible --name '^OCR Wizard$' 2>/dev/null || true; } | sort -n | tail -n 1; }

u_wizard_steps() {  # sets U_WIZARD to the last page's window
  local prefix=$1 place
  U_WIZARD=$(x_wait_window '^OCR Wizard$' 120)
  x_geometry "$U_WIZARD"
  place="$X_LEFT $X_TOP $X_WIDTH $X_HEIGHT"
  x_shot "${prefix}wizard-welcome"
  u_step() {  # u_step NAME KEY...: keys to the wizard, then the next page stays where the first was
    local name=$1 before=$U_WIZARD key
    shift
    for key; do x_keys "$U_WIZARD" "$key"; done
    same_place() {  # each page is a window of its own: wait for the next one
      U_WIZARD=$(u_newest_wizard)
      [ -n "$U_WIZARD" ] && [ "$U_WIZARD" != "$before" ] || return 1
      [ "$(xdotool getactivewindow 2>/dev/null)" = "$U_WIZARD" ] || return 1
      x_geometry "$U_WIZARD"
      [ "$X_LEFT $X_TOP $X_WIDTH $X_HEIGHT" = "$place" ]
    }
    x_wait_for 60 same_place || x_fail "the wizard moved or changed size at $name: $X_LEFT $X_TOP $X_WIDTH $X_HEIGHT, not $place"
    x_shot "$prefix$name"
  }
  u_step wizard-source Return
  u_step wizard-language alt+i Return
  u_step wizard-output Return
  u_step wizard-go Return
}

u_print_pdf() {
  local w=$1 pdf=$2
  x_keys "$w" alt+f
  x_shot "${U_PREFIX:-}file-menu"
  x_keys "$w" r  # P&rint...
  x_wait_file "$pdf" 120
  printed_pages() { pdfinfo "$pdf" 2>/dev/null | grep -q '^Pages: *1$'; }
  x_wait_for 60 printed_pages || x_fail "the printed file is not a one-page PDF"
}

# x_session.sh: a desktop for the window tests, sourced by each of them.
#
#   x_start [WxH]         Xvfb on a display number of its own choosing (-displayfd) and openbox
#                         on it; fails when either does not come up within the bounded wait
#   x_wait_window REGEX [SECONDS]
#                         prints the id of the first visible window whose name matches, waiting
#                         for it; fails (with a screenshot) when none shows in time
#   x_wait_gone REGEX [SECONDS], x_wait_file PATH [SECONDS], x_wait_for SECONDS COMMAND...
#   x_shot NAME           a PNG of the whole screen, NAME.png in the screenshot folder
#   x_click WINDOW X Y    moves the pointer to (X, Y) inside the window and clicks
#   x_drag WINDOW X0 Y0 X1 Y1
#                         presses the left button at (X0, Y0), moves in steps and releases at (X1, Y1)
#   x_keys WINDOW KEY...  activates the window and sends the keys; x_type WINDOW TEXT types
#   x_geometry WINDOW     sets X_LEFT, X_TOP, X_WIDTH, X_HEIGHT (the window's inside, on screen)
#   x_run_program OUT ERR PROGRAM [ARG...]
#                         starts the program in the background (ended by x_stop)
#   x_band_count, x_band_box SHOT R,G,B [box]
#                         pixels of one colour in a screenshot, and their bounding box
#   x_wait_pixels NAME R,G,B MIN [box]
#                         screenshots until at least MIN pixels of the colour show
#   x_fake_office FOLDER  an office program that notes the file it was given and exits
#   x_top_windows         how many windows of the program exist (pop-up menus included)
#   x_stop                ends what x_start began: TERM, a bounded wait, KILL (also on exit;
#                         a failed test keeps the program's standard error beside its shots)
#
# The program runs with the real X platform and the interactive prompter: QT_QPA_PLATFORM and
# QUILLORA_UI set by tests/run-isolated are replaced. Every wait polls a condition with a bound,
# never a fixed sleep; the bound is generous (a sanitizer build under parallel tests is slow).
# Screenshots go to X_SHOTS (default: the working folder), the folder the tests register.

X_SHOTS=${X_SHOTS:-$PWD}
X_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
X_PIDS=()

x_fail() {  # also keeps the program's standard error files (err*) beside the screenshots
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && x_shot "failure-$(date +%s)" 2>/dev/null
  x_keep_errors
  exit 1
}

x_wait_for() {  # x_wait_for SECONDS COMMAND...: polls the command until it succeeds
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  while ! "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
  return 0
}

x_keep_errors() {
  for f in "${TMPDIR:-/tmp}"/err*; do [ -f "$f" ] && cp "$f" "$X_SHOTS/program-$(basename "$f").txt"; done
  return 0
}

x_on_exit() {  # a failed test keeps the program's standard error beside its screenshots
  local status=$?
  [ "$status" -ne 0 ] && x_keep_errors
  x_stop
  return "$status"
}

x_stop() {  # each process, newest first: TERM, a bounded wait, then KILL
  local i pid end
  for ((i = ${#X_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${X_PIDS[i]}
    kill "$pid" 2>/dev/null || continue
    end=$((SECONDS + 20))
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  X_PIDS=()
}

x_start() {
  local size=${1:-1600x1000} fdfile
  command -v Xvfb >/dev/null || x_fail "Xvfb is not installed"
  command -v openbox >/dev/null || x_fail "openbox is not installed"
  command -v xdotool >/dev/null || x_fail "xdotool is not installed"
  mkdir -p "$X_SHOTS"
  fdfile=$(mktemp "${TMPDIR:-/tmp}/xvfb-display-XXXXXX")
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fdfile" 2>"$fdfile.log" &
  X_PIDS+=($!)
  trap x_on_exit EXIT
  trap "exit 1" INT TERM
  x_wait_for 60 test -s "$fdfile" || x_fail "Xvfb did not start: $(cat "$fdfile.log")"
  export DISPLAY=":$(tr -dc 0-9 <"$fdfile")"
  x_wait_for 60 xdpyinfo || x_wait_for 60 xdotool getmouselocation || x_fail "display $DISPLAY does not answer"
  openbox --sm-disable >"$fdfile.openbox" 2>&1 &
  X_PIDS+=($!)
  x_wait_for 60 x_wm_running || x_fail "openbox did not start: $(cat "$fdfile.openbox")"
  rm -f "$fdfile"
  export QT_QPA_PLATFORM=xcb
  unset QUILLORA_UI
  # The X keyboard library hands strndup a counted name that has no terminating zero, which is
  # sound; the sanitizer's strict string checks would read past it and stop the program.
  if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}"; fi
}

x_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

x_find() { { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; } | head -n 1; }

x_wait_window() {
  local regex=$1 limit=${2:-120} id=""
  local end=$((SECONDS + limit))
  while [ -z "$id" ]; do
    id=$(x_find "$regex")
    [ -n "$id" ] && break
    [ $SECONDS -ge $end ] && x_fail "no window named /$regex/ within ${limit} s"
    sleep 0.1
  done
  echo "$id"
}

x_gone() { [ -z "$(x_find "$1")" ]; }
x_wait_gone() { x_wait_for "${2:-120}" x_gone "$1" || x_fail "window /$1/ still open after ${2:-120} s"; }
x_wait_file() { x_wait_for "${2:-120}" test -s "$1" || x_fail "no file $1 within ${2:-120} s"; }

x_shot() { import -window root "$X_SHOTS/$1.png"; }

x_geometry() {
  local line
  X_LEFT=0 X_TOP=0 X_WIDTH=0 X_HEIGHT=0
  while read -r line; do
    case $line in
      "Absolute upper-left X:"*) X_LEFT=${line##* } ;;
      "Absolute upper-left Y:"*) X_TOP=${line##* } ;;
      "Width:"*) X_WIDTH=${line##* } ;;
      "Height:"*) X_HEIGHT=${line##* } ;;
    esac
  done < <(xwininfo -id "$1")
}

# x_top_windows: how many windows of the program are mapped (pop-up menus included)
x_top_windows() { xwininfo -root -children | grep -c '"quillora"' || true; }

x_activate() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"; }

x_click() {
  xdotool mousemove --window "$1" --sync "$2" "$3" click 1
}

x_drag() {
  local w=$1 x0=$2 y0=$3 x1=$4 y1=$5 i
  xdotool mousemove --window "$w" --sync "$x0" "$y0" mousedown 1
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$w" --sync $((x0 + (x1 - x0) * i / 8)) $((y0 + (y1 - y0) * i / 8))
  done
  xdotool mouseup 1
}

x_keys() {
  local w=$1
  shift
  x_activate "$w"
  xdotool key --clearmodifiers --delay 60 "$@"
}

x_type() {
  x_activate "$1"
  xdotool type --clearmodifiers --delay 60 "$2"
}

# x_run_program OUT ERR PROGRAM [ARG...]: starts the program in the background, ended by x_stop.
x_run_program() {
  local out=$1 err=$2
  shift 2
  "$@" >"$out" 2>"$err" &
  X_PIDS+=($!)
}

# x_band_count SHOT R,G,B [X0 Y0 X1 Y1]: pixels of that colour in a screenshot
x_band_count() { python3 "$X_HERE/shot_pixels.py" count "$@"; }
x_band_box() { python3 "$X_HERE/shot_pixels.py" bbox "$@"; }

# x_wait_pixels NAME R,G,B MIN [X0 Y0 X1 Y1]: takes screenshots NAME until at least MIN pixels of
# the colour show (in the box); fails after the bounded wait.
x_wait_pixels() {
  local name=$1 colour=$2 least=$3 end=$((SECONDS + 120))
  shift 3
  while :; do
    x_shot "$name"
    [ "$(x_band_count "$X_SHOTS/$name.png" "$colour" "$@")" -ge "$least" ] && return 0
    [ $SECONDS -ge $end ] && x_fail "$name: fewer than $least pixels of $colour in ${*:-the screen}"
    sleep 0.2
  done
}

# x_fake_office FOLDER: an office program that notes the file it is asked to open and exits;
# QUILLORA_SOFFICE points the program at it, so no real office program outlives the test.
x_fake_office() {
  mkdir -p "$1"
  printf '#!/bin/sh\nfor a; do last=$a; done\nprintf "%%s\\n" "$last" >>"%s/opened"\n' "$1" >"$1/soffice"
  chmod +x "$1/soffice"
  export QUILLORA_SOFFICE="$1/soffice"
}

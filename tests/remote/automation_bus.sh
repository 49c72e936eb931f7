#!/usr/bin/env bash
# Automation over a private session bus (run as run-isolated dbus-run-session -- this script):
# "-RegServer" files; an instance the bus starts for a call, which ends at least one idle round
# after the last release (a release during a round restarts it), also when its client left without
# releasing; the default objects from gdbus; a dpe instance's members and refusals, another
# client refused; introspection in dispatch order; conversions of a 2-page TIFF into text with
# their progress reports and the user's settings kept; refused formats writing nothing; a user's
# instance that never ends when idle; "-RegServer" beside it and "-UnregServer".
#   automation_bus.sh QUILLORA QUILLORA_REMOTE DRAW_PAGES PROBE DATA_FOLDER QUILLORALIB_XML
#
# Timing. The idle round is shortened to ROUND ms through QUILLORA_IDLE_ROUND_MS, put into the
# bus's activation environment so that the instances the bus starts get it too. Every wait is a
# bounded poll of a condition (a process gone, a line in a log), never a sleep for another
# process; the only pauses are the client's own gaps between calls, a quarter round each, which
# is what the restart check is about. The assertions keep wide margins against a busy machine:
#  - restart: calls a quarter round apart for two rounds keep one process alive; without the
#    restart it would end one round after the first release, a round before the last call (a
#    gap would have to stretch past a whole round, four times its length, to fail falsely);
#  - the end: the process is gone within 60 s and not sooner than half a round after the last
#    release (an end on release, or a round that is not restarted, is caught; the half round
#    absorbs the client's own latency);
#  - the user's instance: its trace ("quillora.server" debug) says when a round ended after the
#    last release; a call answered after that shows the instance kept running.
set -uo pipefail
q=$1 remote=$2 draw=$3 probe=$4 data=$5 xml=$6
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "$TMPDIR/work-XXXXXX")
fail() { echo "FAIL: $*" >&2; [ -f "$work/quillora.log" ] && tail -20 "$work/quillora.log" >&2; exit 1; }
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "not inside a private session bus"
services="$XDG_DATA_HOME/dbus-1/services"
names="Quillora.dpe Quillora.dpe.v1 Quillora.dpe2 Quillora.dpe2.v1 Quil70.dde Quil70.dde.v1"
ROUND=1500
export QUILLORA_IDLE_ROUND_MS=$ROUND
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
gap() { sleep "$(awk -v r="$ROUND" 'BEGIN { printf "%.3f", r / 4000 }')"; }  # a quarter round
bus_call() {  # bus_call NAME PATH INTERFACE.MEMBER [ARG...]
  local name=$1 path=$2 member=$3; shift 3
  gdbus call --session --dest "$name" --object-path "$path" --method "$member" -- "$@"
}
owner_pid() {  # the process owning a bus name, or nothing
  bus_call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID "$1" \
    2>/dev/null | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}
# wait_gone PID SINCE_MS: polls (at most 60 s) until the process has ended; fails when it ended
# less than half a round after SINCE_MS.
wait_gone() {
  local pid=$1 since=$2 i
  for i in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the instance $pid did not end when idle"
  local idle=$(( $(now_ms) - since ))
  [ "$idle" -ge $(( ROUND / 2 )) ] || fail "the instance ended $idle ms after the last release"
}

bus_call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.UpdateActivationEnvironment \
  "{'QUILLORA_IDLE_ROUND_MS': '$ROUND'}" >/dev/null || fail "the bus's activation environment"
"$draw" "$work/two.tif" --pages 2 --engine-text "$work/engine.txt" --data "$data" || fail "draw_pages"

# Registration: a service file per bus name and the interface file, nothing else, no lock.
"$q" -RegServer || fail "-RegServer exited $?"
program=$(realpath "$q")
for n in $names; do
  f="$services/$n.service"
  [ "$(cat "$f")" = "$(printf "[D-BUS Service]\nName=%s\nExec='%s' -Embedding" "$n" "$program")" ] \
    || fail "$f: $(cat "$f" 2>&1)"
done
[ "$(ls "$services" | wc -l)" = 6 ] || fail "left in $services: $(ls "$services")"
cmp "$XDG_DATA_HOME/dbus-1/interfaces/QUILLORALib.xml" "$xml" || fail "QUILLORALib.xml differs"
[ ! -e "$XDG_RUNTIME_DIR/quillora/instance.lock" ] || fail "-RegServer took the instance lock"

# The bus starts the program for a call; it ends when idle, a release during a round restarting it.
[ "$(bus_call Quillora.dpe2 /QUILLORALib/dpe2 QUILLORALib.Idpe2.mth_inc2 1)" = "(4,)" ] || fail "mth_inc2(1)"
pid=$(owner_pid Quillora.dpe2)
[ -n "$pid" ] || fail "no process owns Quillora.dpe2"
tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q -- "-Embedding" || fail "not started with -Embedding"
first_release=$(now_ms)
while [ $(( $(now_ms) - first_release )) -lt $(( 2 * ROUND )) ]; do
  gap
  [ "$(bus_call Quillora.dpe2.v1 /QUILLORALib/dpe2 QUILLORALib.Idpe2.mth_inc2 -4)" = "(-1,)" ] || fail "mth_inc2(-4)"
  [ "$(owner_pid Quillora.dpe2)" = "$pid" ] || fail "a call a quarter round after a release did not restart the idle round"
done
last=$(now_ms)
wait_gone "$pid" "$last"

# A client that leaves the bus without releasing its instance.
"$probe" leave >/dev/null || fail "probe leave"
left=$(now_ms)
pid=$(owner_pid Quillora.dpe)
[ -n "$pid" ] || fail "no process owns Quillora.dpe"
wait_gone "$pid" "$left"

# A user's instance: the default objects, instances, conversions.
printf '[Quillora]\n' > "$QUILLORA_PROFILE"
QT_LOGGING_RULES="quillora.server.debug=true" "$q" -nologo >"$work/quillora.log" 2>&1 & first=$!
trap 'kill -TERM $first 2>/dev/null; wait $first 2>/dev/null' EXIT
"$remote" wait --timeout 120000 || fail "the instance did not answer"
dde() { bus_call Quil70.dde /QUILLORALib/dde "QUILLORALib.Idde.$@"; }
[ "$(dde string_command '[TEST]')" = "(32768,)" ] || fail "string_command [TEST]"
[ "$(dde goto_page 0)" = "(-1,)" ] || fail "goto_page(0)"
[ "$(dde string_command "[INPUT]($work/two.tif)")" = "(32768,)" ] || fail "[INPUT]"
[ "$(dde string_command '[SCAN_MULTIPAGE]')" = "(32768,)" ] || fail "[SCAN_MULTIPAGE]"
[ "$(dde number_of_pages)" = "(int16 2,)" ] || fail "number_of_pages: $(dde number_of_pages)"
[ "$(dde goto_page 2)" = "(0,)" ] || fail "goto_page(2)"
[ "$("$remote" dde goto_page 3)" = "-1" ] || fail "quillora-remote dde goto_page 3"
dde new_document >/dev/null || fail "new_document"
"$probe" instance || fail "the dpe instance checks"

# Introspection lists Idpe's members in dispatch order, each with its annotations.
"$probe" introspect > "$work/introspect.xml" || fail "introspect"
order=$(sed -n '/<interface name="QUILLORALib.Idpe">/,/<\/interface>/p' "$work/introspect.xml" \
  | sed -n 's/.*<method name="\([A-Za-z_]*\)">.*/\1/p' | tr '\n' ' ')
[ "$order" = "test_inc SetProcessingParameters RunDocProcessingXform SetInputFileParameters SetOutputFileParameters ShowUI GetBuildNumber " ] \
  || fail "Idpe's members: $order"
grep -q '<annotation name="QUILLORALib.DispId" value="7"/>' "$work/introspect.xml" || fail "no DispId annotation"
grep -q '<annotation name="QUILLORALib.Enum" value="ERROR_DOC_PROC"/>' "$work/introspect.xml" || fail "no Enum annotation"
grep -q '<interface name="QUILLORALib.Object">' "$work/introspect.xml" || fail "no Release"

# A conversion: progress reports before the answer, recognition 13 to 66, output 66 to 100.
"$remote" dde saveconfig "$work/before.vbt" || fail "saveconfig"
"$remote" dpe --input "$work/two.tif" --output "$work/out.txt" --format TXT --layout Body \
  --language 1 --deskew 0 --direction 1 > "$work/progress.txt" || fail "dpe exited $?: $(cat "$work/progress.txt")"
awk '$1 == 7 && ($2 < 13 || $2 > 66) { bad = 1 } $1 == 8 && ($2 < 66 || $2 > 100) { bad = 1 }
     $2 > 100 || NF != 2 { bad = 1 } $1 == 7 { r = 1 } $1 == 8 { o = 1 }
     END { exit bad || !r || !o }' "$work/progress.txt" || fail "progress: $(tr '\n' ' ' < "$work/progress.txt")"
python3 "$here/../support/same_words.py" "$work/out.txt" "$work/engine.txt" 20 \
  || fail "the output does not hold both pages' words"
"$remote" dde saveconfig "$work/after.vbt" || fail "saveconfig"
cmp "$work/before.vbt" "$work/after.vbt" || fail "the user's settings were not put back"

# Two conversions on one instance: the second appends.
"$remote" dpe --input "$work/two.tif" --output "$work/twice.txt" --format TXT --layout Body \
  --repeat 2 > /dev/null || fail "dpe --repeat 2"
cat "$work/engine.txt" "$work/engine.txt" > "$work/engine-twice.txt"
python3 "$here/../support/same_words.py" "$work/twice.txt" "$work/engine-twice.txt" 40 \
  || fail "the second conversion did not append"

# Refusals: nothing is written.
while read -r want format layout input; do
  out="$work/refused-$format-$layout"
  got=$("$remote" dpe --input "$input" --output "$out" --format "$format" --layout "$layout")
  status=$?
  [ "$status" = 2 ] && [ "$got" = "code $want" ] || fail "$format $layout answered '$got' ($status), not $want"
  [ ! -e "$out" ] || fail "$format $layout wrote $out"
done <<EOF2
4 TXT Body $work/missing.tif
2 HTM Frame $work/two.tif
3 PDF Body $work/two.tif
EOF2

# The user's instance never ends for being idle; registration beside it; unregistration.
rounds() { grep -c "Timed out" "$work/quillora.log"; }
ended=$(rounds)
for i in $(seq 1 600); do
  [ "$(rounds)" -gt "$ended" ] && break
  kill -0 "$first" 2>/dev/null || fail "the user's instance ended when idle"
  sleep 0.1
done
[ "$(rounds)" -gt "$ended" ] || fail "no idle round ended in the user's instance"
[ "$(dde goto_page 0)" = "(-1,)" ] || fail "the user's instance did not answer after an idle round"
kill -0 "$first" 2>/dev/null || fail "the user's instance ended when idle"
rm -rf "$XDG_DATA_HOME/dbus-1"
"$q" -RegServer || fail "-RegServer beside a running instance exited $?"
[ "$(ls "$services" | wc -l)" = 6 ] || fail "-RegServer beside a running instance"
"$q" -UnregServer || fail "-UnregServer exited $?"
[ -z "$(ls -A "$services")" ] || fail "left after -UnregServer: $(ls "$services")"
[ ! -e "$XDG_DATA_HOME/dbus-1/interfaces/QUILLORALib.xml" ] || fail "QUILLORALib.xml left"
kill -0 "$first" 2>/dev/null || fail "registration ended the running instance"
exit 0

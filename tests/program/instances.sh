#!/usr/bin/env bash
# The program's instances (run under tests/run-isolated): a second start hands over and ends with
# 0 without a window; registration switches never touch the lock; after SIGKILL of the first
# instance the next start is the first again; a start that finds the lock held by a holder that
# never answers, and freed meanwhile, runs as the first; an argument holding a double quote is
# refused.
#   instances.sh QUILLORA
set -uo pipefail
q=$1
lock="$XDG_RUNTIME_DIR/quillora/instance.lock"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The lock's holders, read from /proc/locks: probing with flock would itself hold the lock for a
# moment, and a start meeting the probe would take it for a running instance.
lock_holders() {
  local ino
  ino=$(stat -c %i "$lock" 2>/dev/null) || return 0
  awk -v ino="$ino" '$2 == "FLOCK" { n = split($6, f, ":"); if (f[n] == ino) print $5 }' /proc/locks
}
lock_held() { [ -n "$(lock_holders)" ]; }
# A start under the sanitizers on a loaded machine may take a minute or more to reach its lock.
wait_for_lock() {
  for _ in $(seq 1 3000); do
    if [ -z "${1:-}" ]; then lock_held && return 0; else lock_holders | grep -qx "$1" && return 0; fi
    sleep 0.1
  done
  return 1
}

"$q" -nologo & first=$!
wait_for_lock "$first" || fail "the first instance did not take the lock"

start=$SECONDS
timeout 60 "$q" -nologo "$TMPDIR/page.tif"; status=$?
[ "$status" -eq 0 ] || fail "a second start ended with $status, not 0"
[ $((SECONDS - start)) -lt 30 ] || fail "a second start did not end at once"
kill -0 "$first" 2>/dev/null || fail "the first instance ended"

timeout 60 "$q" -RegServer; status=$?
[ "$status" -eq 0 ] || fail "-RegServer ended with $status"
lock_held || fail "-RegServer freed the lock"

timeout 60 "$q" 'say"hi'; status=$?
[ "$status" -eq 1 ] || fail "an argument holding a quote gave $status, not 1"

kill -KILL "$first"; wait "$first" 2>/dev/null
lock_held && fail "the lock outlived its holder"
"$q" -nologo & next=$!
wait_for_lock "$next" || fail "after SIGKILL of the first the next start was not the first"
kill -0 "$next" 2>/dev/null || fail "the next first instance ended"
kill -TERM "$next"; wait "$next" 2>/dev/null

# A holder that is no instance (it answers no hand-over) lets go while a start waits for an
# answer: the start does not end with its line lost but becomes the first instance.
flock "$lock" sleep 4 & holder=$!
wait_for_lock || fail "the outside holder did not take the lock"
"$q" -nologo & late=$!
wait "$holder"
wait_for_lock "$late" || fail "a start that met a silent holder did not become the first"
kill -0 "$late" 2>/dev/null || fail "the late first instance ended"
kill -TERM "$late"; wait "$late" 2>/dev/null
echo "instances: ok"

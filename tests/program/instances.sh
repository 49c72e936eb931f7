#!/usr/bin/env bash
# The program's instances (run under tests/run-isolated): a second start hands over and ends with
# 0 without a window; registration switches never touch the lock; after SIGKILL of the first
# instance the next start is the first again; an argument holding a double quote is refused.
#   instances.sh QUILLORA
set -uo pipefail
q=$1
lock="$XDG_RUNTIME_DIR/quillora/instance.lock"
fail() { echo "FAIL: $*" >&2; exit 1; }

lock_held() { [ -e "$lock" ] && ! flock -n "$lock" true; }
# A start under the sanitizers on a loaded machine may take a minute or more to reach its lock.
wait_for_lock() {
  for _ in $(seq 1 3000); do lock_held && return 0; sleep 0.1; done
  return 1
}

"$q" -nologo & first=$!
wait_for_lock || fail "the first instance did not take the lock"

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
wait_for_lock || fail "after SIGKILL of the first the next start was not the first"
kill -0 "$next" 2>/dev/null || fail "the next first instance ended"
kill -TERM "$next"; wait "$next" 2>/dev/null
echo "instances: ok"

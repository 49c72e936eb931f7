#!/usr/bin/env bash
# A long run of one fuzz target (e.g. a million inputs): fuzzing in a fast fuzz build
# (QUILLORA_FUZZ_FAST: coverage and the cheap undefined-behaviour checks, no AddressSanitizer)
# until the inputs are run, then the whole corpus replayed in a sanitizer fuzz build, so that the
# memory faults the fast build cannot see are found. A finding stops the run and fails it.
#
#   scripts/fuzz-long.sh <target> <inputs> <corpus folder>
#
# With <inputs> 0, or as many as earlier runs' logs count, only the replay runs.
# The corpus folder is kept between runs, outside the tree: its files are shared out among the
# workers' folders w0, w1, ... on the first run, and each worker grows its own folder. Each round
# runs every worker for QUILLORA_FUZZ_ROUND seconds; the inputs run are counted from libFuzzer's
# final statistics in the round's logs (<corpus>/logs).
#   QUILLORA_FUZZ_FAST_DIR  the fast build (default: build/fuzz-fast; configured when missing)
#   QUILLORA_FUZZ_DIR       the sanitizer fuzz build (default: build/test-fuzz, as scripts/test.sh)
#   QUILLORA_FUZZ_WORKERS   processes at once (default: 3)
#   QUILLORA_FUZZ_ROUND     seconds a round (default: 3600)
#   QUILLORA_FUZZ_ROUNDS    at most this many rounds in this run (default: as many as the inputs
#                           need); the replay follows them, and a later run goes on counting
#   QUILLORA_FUZZ_ARGS      further libFuzzer options of the fast run
#   QUILLORA_JOBS           parallel build jobs (default: the number of processors)
# The fuzzers run at the lowest priority (nice 19).
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 <target> <inputs> <corpus folder>" >&2
  exit 2
fi
target=$1 inputs=$2 corpus=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fast_build=${QUILLORA_FUZZ_FAST_DIR:-$root/build/fuzz-fast}
san_build=${QUILLORA_FUZZ_DIR:-$root/build/test-fuzz}
workers=${QUILLORA_FUZZ_WORKERS:-3}
round=${QUILLORA_FUZZ_ROUND:-3600}
rounds=${QUILLORA_FUZZ_ROUNDS:-0}
jobs=${QUILLORA_JOBS:-$(nproc)}
read -r -a extra <<< "${QUILLORA_FUZZ_ARGS:-}"
common=(-timeout=60 -rss_limit_mb=2560 -print_final_stats=1)
# The sanitizers' settings of CI (scripts/test.sh).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# 1. The two builds of the target (the sanitizer build's is brought up to date before the replay).
if [ ! -f "$fast_build/CMakeCache.txt" ]; then
  env CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$fast_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS=-O2 -DCMAKE_CXX_FLAGS=-O2 -DQUILLORA_TESTS=OFF -DQUILLORA_FUZZ=ON \
    -DQUILLORA_FUZZ_FAST=ON
fi
if [ ! -f "$san_build/CMakeCache.txt" ]; then
  echo "$0: no sanitizer fuzz build in $san_build (scripts/test.sh makes one)" >&2
  exit 2
fi
program() {  # program BUILD: builds the target there and prints its path
  # A failed build stops the run: errexit does not reach into the command substitution that
  # calls this, and an old program would be fuzzed instead.
  cmake --build "$1" --parallel "$jobs" --target "$target" >&2 || exit 2
  local found
  found=$(find "$1" -name "$target" -type f -perm -u+x | head -n 1)
  [ -n "$found" ] || { echo "$0: $target not found in $1" >&2; exit 2; }
  echo "$found"
}
fast=$(program "$fast_build")

# 2. The workers' folders: the corpus files not yet in one are shared out among them.
mkdir -p "$corpus/logs"
for ((i = 0; i < workers; ++i)); do mkdir -p "$corpus/w$i"; done
mapfile -d '' new_files < <(find "$corpus" -maxdepth 1 -type f -print0 | sort -z)
for ((i = 0; i < workers; ++i)); do
  for ((k = i; k < ${#new_files[@]}; k += workers)); do printf '%s\0' "${new_files[k]}"; done \
    | xargs -0 -r mv -t "$corpus/w$i/"
done

executed() {  # executed LOG...: the inputs the logs' runs executed
  cat "$@" | awk '/^stat::number_of_executed_units:/ { n += $2 } END { print n + 0 }'
}
run_workers() {  # run_workers KIND PROGRAM OPTION...: one PROGRAM a worker's folder, at nice 19,
  # logged to <corpus>/logs/KIND-<time>-<worker>.log; fails the run when one of them fails
  local kind=$1 program=$2 stamp status pid
  shift 2
  stamp=$(date +%Y%m%d-%H%M%S)
  local pids=()
  for ((i = 0; i < workers; ++i)); do
    nice -n 19 "$program" "${common[@]}" -artifact_prefix="$corpus/logs/" "$@" "$corpus/w$i" \
      > "$corpus/logs/$kind-$stamp-$i.log" 2>&1 &
    pids+=($!)
  done
  local failed=0
  for pid in "${pids[@]}"; do
    status=0
    wait "$pid" || status=$?
    [ "$status" = 0 ] || failed=$status
  done
  if [ "$failed" != 0 ]; then
    echo "$0: a finding (exit $failed); see $corpus/logs/$kind-$stamp-*.log and the inputs kept:" >&2
    ls "$corpus"/logs/crash-* "$corpus"/logs/leak-* "$corpus"/logs/timeout-* \
       "$corpus"/logs/oom-* 2>/dev/null >&2 || true
    exit 1
  fi
  last_logs=("$corpus/logs/$kind-$stamp"-*.log)
}

# 3. Rounds of fast fuzzing until the inputs are run (earlier runs' logs count).
shopt -s nullglob
fast_runs() { local logs=("$corpus"/logs/fast-*.log); [ ${#logs[@]} -eq 0 ] && echo 0 || executed "${logs[@]}"; }
for ((n = 0; rounds == 0 || n < rounds; ++n)); do
  [ "$(fast_runs)" -lt "$inputs" ] || break
  run_workers fast "$fast" -max_total_time="$round" "${extra[@]}"
  echo "$target: $(fast_runs) of $inputs inputs run in the fast build"
done

# 4. The whole corpus replayed in the sanitizer build.
san=$(program "$san_build")
run_workers replay "$san" -runs=0
echo "$target: replayed $(executed "${last_logs[@]}") inputs in the sanitizer build"
grep -h "cov:" "$corpus"/logs/fast-*.log | tail -n 1

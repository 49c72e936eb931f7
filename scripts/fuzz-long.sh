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
  cmake --build "$1" --parallel "$jobs" --target "$target" >&2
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
finding() {  # finding STATUS... LOG: fails the run when a fuzzer failed
  for status in "${@:1:$#-1}"; do
    if [ "$status" != 0 ]; then
      echo "$0: a finding (exit $status); inputs kept beside ${*: -1}:" >&2
      ls "$corpus"/logs/crash-* "$corpus"/logs/leak-* "$corpus"/logs/timeout-* \
         "$corpus"/logs/oom-* 2>/dev/null >&2 || true
      exit 1
    fi
  done
}

# 3. Rounds of fast fuzzing until the inputs are run (earlier runs' logs count).
shopt -s nullglob
fast_runs() { local logs=("$corpus"/logs/fast-*.log); [ ${#logs[@]} -eq 0 ] && echo 0 || executed "${logs[@]}"; }
for ((n = 0; rounds == 0 || n < rounds; ++n)); do
  [ "$(fast_runs)" -lt "$inputs" ] || break
  stamp=$(date +%Y%m%d-%H%M%S)
  pids=()
  for ((i = 0; i < workers; ++i)); do
    nice -n 19 "$fast" "${common[@]}" -max_total_time="$round" -artifact_prefix="$corpus/logs/" \
      "${extra[@]}" "$corpus/w$i" > "$corpus/logs/fast-$stamp-$i.log" 2>&1 &
    pids+=($!)
  done
  statuses=()
  for pid in "${pids[@]}"; do
    status=0
    wait "$pid" || status=$?
    statuses+=("$status")
  done
  finding "${statuses[@]}" "$corpus/logs/fast-$stamp-*.log"
  echo "$target: $(fast_runs) of $inputs inputs run in the fast build"
done

# 4. The whole corpus replayed in the sanitizer build, one worker a folder.
san=$(program "$san_build")
stamp=$(date +%Y%m%d-%H%M%S)
pids=()
for ((i = 0; i < workers; ++i)); do
  nice -n 19 "$san" "${common[@]}" -runs=0 -artifact_prefix="$corpus/logs/" "$corpus/w$i" \
    > "$corpus/logs/replay-$stamp-$i.log" 2>&1 &
  pids+=($!)
done
statuses=()
for pid in "${pids[@]}"; do
  status=0
  wait "$pid" || status=$?
  statuses+=("$status")
done
finding "${statuses[@]}" "$corpus/logs/replay-$stamp-*.log"
echo "$target: replayed $(executed "$corpus"/logs/replay-"$stamp"-*.log) inputs in the sanitizer build"
grep -h "cov:" "$corpus"/logs/fast-*.log | tail -n 1

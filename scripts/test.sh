#!/usr/bin/env bash
# Installs what the project needs, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; then builds the fuzz targets with clang and runs
# each on its seeds for a fixed number of inputs. Used by CI (.ci/run) and by developers.
#   QUILLORA_BUILD_DIR  build folder (default: build/test); the fuzz build is <it>-fuzz
#   QUILLORA_JOBS       parallel jobs (default: the number of processors)
#   QUILLORA_FUZZ_RUNS  inputs per fuzz target (default: 2000)
# Warnings are errors in the project's code, and a missing dependency fails the configuration.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUILLORA_BUILD_DIR:-$root/build/test}
jobs=${QUILLORA_JOBS:-$(nproc)}
fuzz_runs=${QUILLORA_FUZZ_RUNS:-2000}
export OMP_THREAD_LIMIT=1  # Tesseract (Asian and Arabic/Hebrew add-ons) on one thread under the parallel tests

# Each step's wall time and processor time (user + system of the step's processes, from the
# kernel's count of this shell's finished children) are printed at the end, pass or fail.
ticks=$(getconf CLK_TCK)
cpu_ticks() {  # processor time of this shell's finished children, in clock ticks
  local stat
  read -r -a stat < /proc/$$/stat
  echo $((stat[15] + stat[16]))
}
started=$SECONDS
cpu_started=$(cpu_ticks)
times=()
print_times() {
  echo "test.sh: times (wall, processor = user + system)"
  printf '  %s\n' "${times[@]}"
  printf '  %-28s %5d s  %6d s\n' "total" $((SECONDS - started)) $((($(cpu_ticks) - cpu_started) / ticks))
}
trap print_times EXIT
step() {  # step NAME COMMAND...: runs the command and keeps its times for the summary
  local name=$1 begin=$SECONDS cpu_begin
  cpu_begin=$(cpu_ticks)
  shift
  "$@"
  times+=("$(printf '%-28s %5d s  %6d s' "$name" $((SECONDS - begin)) $((($(cpu_ticks) - cpu_begin) / ticks)))")
}

step "install" "$root/scripts/install-deps.sh"

# intercept_tls_get_addr=0: the GCC 12 and clang 14 runtimes take a dynamic TLS block that happens
# to start 16 bytes into a page for one with an old glibc header and read two words before it as
# its bounds; the leak check's tracer then dies on a garbage range after a clean run (the program
# runs that load the scanner module met it). Leaks held only from dynamic TLS go unseen.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Debug information is line tables only (-g1): the sanitizers' reports still name file, line and
# function (inlined frames too), and objects and programs are half the size they are with -g.
common=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1
        -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
        -DQUILLORA_SANITIZE=ON -DQUILLORA_WERROR=ON -DQUILLORA_REQUIRE_ALL=ON)

# 1. g++: every deliverable, the data the build makes, the benchmarks and every test, whose
#    programs compile their own sources in batches (unity build), unoptimised and with one
#    precompiled header for GoogleTest and the standard library.
step "configure (g++)" cmake -S "$root" -B "$build" "${common[@]}" -DQUILLORA_TESTS=ON \
  -DQUILLORA_UNITY_TESTS=ON -DQUILLORA_TEST_CODE_O0=ON -DQUILLORA_TEST_PCH=ON
step "build (g++)" cmake --build "$build" --parallel "$jobs"
step "tests" ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900

# 2. clang: the fuzz targets, with the shared libraries they load linked as well; each target
#    runs its seeds and then fuzz_runs inputs, and any finding fails.
fuzz_build=$build-fuzz
step "configure (clang)" env CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$fuzz_build" "${common[@]}" \
  -DQUILLORA_TESTS=OFF -DQUILLORA_FUZZ=ON -DQUILLORA_FUZZ_RUNS="$fuzz_runs" -DQUILLORA_DATA_FROM="$build"
step "build (clang)" cmake --build "$fuzz_build" --parallel "$jobs" --target fuzz_targets lyn832 pdfsmith
step "fuzzing" ctest --test-dir "$fuzz_build" --output-on-failure --parallel "$jobs" -L fuzz

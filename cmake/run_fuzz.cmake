# One fuzz target's ctest run (see QuilloraFuzzing.cmake):
#   cmake -DFUZZER=<program> -DWORK=<folder> -DRUNS=<n> [-DSEEDS=<a|b|...>] [-DSEED_PROGRAM=<program>]
#         -P run_fuzz.cmake
#
# 1. WORK is made empty, with WORK/seeds holding the seed files (copied from the SEEDS folders and
#    files, then written by SEED_PROGRAM) and WORK/corpus receiving what the run adds, so that the
#    source tree is never written.
# 2. The target runs RUNS inputs with a fixed random seed, so that a run in CI is repeatable; any
#    finding makes libFuzzer answer non-zero and leave the input as WORK/crash-* (or leak-*,
#    timeout-*, oom-*), and the test fails naming it.
if(NOT FUZZER OR NOT WORK OR NOT RUNS)
  message(FATAL_ERROR "run_fuzz.cmake needs FUZZER, WORK and RUNS")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/seeds" "${WORK}/corpus")
string(REPLACE "|" ";" seeds "${SEEDS}")
set(seed_count 0)
foreach(seed IN LISTS seeds)
  if(IS_DIRECTORY "${seed}")
    file(GLOB files LIST_DIRECTORIES false "${seed}/*")
  elseif(EXISTS "${seed}")
    set(files "${seed}")
  else()
    message(FATAL_ERROR "fuzz seeds missing: ${seed}")
  endif()
  foreach(f IN LISTS files)
    # Seeds of different folders may share a name: each copy gets the number of its place.
    get_filename_component(base "${f}" NAME)
    math(EXPR seed_count "${seed_count} + 1")
    file(COPY_FILE "${f}" "${WORK}/seeds/${seed_count}-${base}")
  endforeach()
endforeach()
if(SEED_PROGRAM)
  execute_process(COMMAND "${SEED_PROGRAM}" "${WORK}/seeds" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the seed program ${SEED_PROGRAM} failed (${rc})")
  endif()
endif()
file(GLOB written LIST_DIRECTORIES false "${WORK}/seeds/*")
list(LENGTH written seed_count)
if(seed_count EQUAL 0)
  message(FATAL_ERROR "no fuzz seeds for ${FUZZER}")
endif()
message(STATUS "${FUZZER}: ${RUNS} runs from ${seed_count} seeds")

execute_process(
  COMMAND "${FUZZER}" -runs=${RUNS} -seed=1 -timeout=60 -rss_limit_mb=2560 -print_final_stats=1
          "-artifact_prefix=${WORK}/" "${WORK}/corpus" "${WORK}/seeds"
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(GLOB found LIST_DIRECTORIES false "${WORK}/crash-*" "${WORK}/leak-*" "${WORK}/timeout-*"
       "${WORK}/oom-*" "${WORK}/slow-unit-*")
  message(FATAL_ERROR "${FUZZER} failed (${rc}); inputs kept: ${found}")
endif()

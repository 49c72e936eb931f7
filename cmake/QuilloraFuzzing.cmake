# Fuzz targets (libFuzzer, clang only) and their runs under ctest.
#
#   QUILLORA_FUZZ       build the fuzz targets; on by default when the compiler is clang
#   QUILLORA_FUZZ_RUNS  inputs each target runs in its ctest run (label "fuzz")
#   QUILLORA_DATA_FROM  another build folder of the same tree whose recognition and language data
#                       this build uses instead of making them again (CI's fuzz build)
#   QUILLORA_FUZZ_FAST  a fast fuzz build for long runs, with QUILLORA_SANITIZE off: the fuzzer's
#                       coverage and the cheap undefined-behaviour checks (QUILLORA_FUZZ_FAST_CHECKS),
#                       no AddressSanitizer. Configure it optimised, e.g.
#                         CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz-fast -G Ninja \
#                           -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS=-O2 -DCMAKE_CXX_FLAGS=-O2 \
#                           -DQUILLORA_TESTS=OFF -DQUILLORA_FUZZ=ON -DQUILLORA_FUZZ_FAST=ON
#                       (Debug keeps the assertions). A long run grows a corpus there; replay it
#                       in a sanitizer fuzz build (<target> -runs=0 <corpus>), so that the memory
#                       faults the fast build cannot see are found. CI runs only sanitizer builds.
#   QUILLORA_FUZZ_NO_CMP_HOOKS  leave out the comparison hooks (-fno-sanitize-coverage=trace-cmp),
#                       which steer mutations towards the values a parser compares its input with.
#                       A page of pixels has no such values, and in page_input_fuzz the hooks take
#                       two fifths of the time; keep them for a build that fuzzes the parsers.
#
# quillora_add_fuzz(<name> SOURCES <files...> [LIBS <targets...>] [SEEDS <folders or files...>]
#                   [SEED_PROGRAM <target>] [DEPENDS <targets...>] [RUNS <n>])
#   builds the fuzz target <name> from SOURCES (the file with LLVMFuzzerTestOneInput) linked with
#   LIBS, and registers the ctest test "fuzz.<name>", which runs it for QUILLORA_FUZZ_RUNS inputs
#   starting from its seeds and fails on any finding (crash, overrun, leak, timeout). The seeds are
#   the files of the SEEDS folders, the SEEDS files themselves (files the build makes may be
#   named), and what SEED_PROGRAM writes when it is run with a folder as its one argument. DEPENDS
#   names targets that make seed files. RUNS sets fewer inputs for a target whose input is costly
#   (a whole page through the engine). Every target also joins the target "fuzz_targets".
#
# In a fuzz build every source is compiled with -fsanitize=fuzzer-no-link, so that the parsers a
# target exercises, which live in the project's libraries, give the fuzzer their coverage; only
# the fuzz targets link libFuzzer itself. The shared libraries' calls into the coverage hooks are
# resolved in the program, which exports them with the sanitizer runtimes' symbols; so a fuzz
# build is a sanitizer build too, with all the checks or (QUILLORA_FUZZ_FAST) the cheap ones.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(quillora_fuzz_default ON)
else()
  set(quillora_fuzz_default OFF)
endif()
option(QUILLORA_FUZZ "Build the libFuzzer targets (clang only) and their ctest runs"
       ${quillora_fuzz_default})
set(QUILLORA_FUZZ_RUNS 2000 CACHE STRING "Inputs each fuzz target runs in its ctest run")
set(QUILLORA_DATA_FROM "" CACHE PATH "A build folder of this tree whose generated data to use")
option(QUILLORA_FUZZ_NO_CMP_HOOKS "Fuzz builds leave out the comparison hooks" OFF)
option(QUILLORA_FUZZ_FAST "Fuzz build for long runs: coverage and cheap checks, no AddressSanitizer"
       OFF)
# The undefined-behaviour checks that cost little: no pointer, alignment or object-size checks on
# every access (the sanitizer replay of the corpus covers memory faults).
set(QUILLORA_FUZZ_FAST_CHECKS
    "array-bounds,bool,builtin,enum,float-cast-overflow,integer-divide-by-zero,nonnull-attribute,null,return,returns-nonnull-attribute,shift,signed-integer-overflow,unreachable,vla-bound"
    CACHE STRING "Undefined-behaviour checks of a QUILLORA_FUZZ_FAST build")

if(QUILLORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUILLORA_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++-14)")
  endif()
  if(QUILLORA_FUZZ_FAST)
    if(QUILLORA_SANITIZE OR NOT QUILLORA_FUZZ_FAST_CHECKS)
      message(FATAL_ERROR "QUILLORA_FUZZ_FAST needs QUILLORA_SANITIZE=OFF and some "
                          "QUILLORA_FUZZ_FAST_CHECKS (their runtime exports the coverage hooks)")
    endif()
    add_compile_options(-fsanitize=${QUILLORA_FUZZ_FAST_CHECKS} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${QUILLORA_FUZZ_FAST_CHECKS})
    # As in a sanitizer build, the shared libraries find the runtimes' symbols in the program.
    set(QUILLORA_NO_UNDEFINED "")
  elseif(NOT QUILLORA_SANITIZE)
    message(FATAL_ERROR "QUILLORA_FUZZ needs QUILLORA_SANITIZE=ON (the coverage hooks live in "
                        "the sanitizer runtimes) or QUILLORA_FUZZ_FAST=ON")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  if(QUILLORA_FUZZ_NO_CMP_HOOKS)
    add_compile_options(-fno-sanitize-coverage=trace-cmp)
  endif()
  enable_testing()
  add_custom_target(fuzz_targets)
endif()

function(quillora_add_fuzz name)
  if(NOT QUILLORA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SEED_PROGRAM;RUNS" "SOURCES;LIBS;SEEDS;DEPENDS" ${ARGN})
  if(NOT F_SOURCES)
    message(FATAL_ERROR "quillora_add_fuzz(${name}): no SOURCES")
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_targets ${name})
  if(F_DEPENDS)
    add_dependencies(${name} ${F_DEPENDS})
  endif()

  set(seeds "")
  foreach(seed IN LISTS F_SEEDS)
    if(NOT IS_ABSOLUTE "${seed}")
      set(seed "${CMAKE_CURRENT_SOURCE_DIR}/${seed}")
    endif()
    list(APPEND seeds "${seed}")
  endforeach()
  set(seed_program "")
  if(F_SEED_PROGRAM)
    add_dependencies(fuzz_targets ${F_SEED_PROGRAM})
    set(seed_program "$<TARGET_FILE:${F_SEED_PROGRAM}>")
  endif()
  set(runs ${QUILLORA_FUZZ_RUNS})
  if(F_RUNS AND F_RUNS LESS runs)
    set(runs ${F_RUNS})
  endif()
  # Lists travel to the script with "|" between their items (ctest splits its arguments at ";").
  string(REPLACE ";" "|" seeds "${seeds}")
  add_test(NAME fuzz.${name}
    COMMAND ${CMAKE_COMMAND}
      -DFUZZER=$<TARGET_FILE:${name}>
      -DWORK=${PROJECT_BINARY_DIR}/fuzz/${name}
      -DRUNS=${runs}
      -DSEEDS=${seeds}
      -DSEED_PROGRAM=${seed_program}
      -P ${PROJECT_SOURCE_DIR}/cmake/run_fuzz.cmake)
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()

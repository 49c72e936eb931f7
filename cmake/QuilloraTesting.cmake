# quillora_add_test(<name> SOURCES <files...> LIBS <targets...>)
#
# One GoogleTest program per module; each TEST in it is registered with ctest on its own.
# Test discovery runs when ctest starts, not at build time, so that sanitizer builds stay fast.
#
# quillora_add_test_support(<name> SOURCES <files...> [LIBS <targets...>])
#
# Support sources that several test programs list (fixtures, fakes, test pages) are compiled once,
# each into an object library <name>.<file name>: a program that lists one of them in its SOURCES
# links that object library instead, with the same objects as before. A support file is registered
# before the first program that lists it (in its own folder's CMakeLists.txt, or above).
#
#   QUILLORA_UNITY_TESTS  compile each test program's own sources in batches of
#                         QUILLORA_UNITY_BATCH files (CMake's unity build), so that GoogleTest's
#                         and the project's headers are read once a batch rather than once a
#                         file; CI turns it on (scripts/test.sh). A program whose files cannot
#                         share a batch says so with set_target_properties(<name> PROPERTIES
#                         UNITY_BUILD OFF).
#   QUILLORA_TEST_CODE_O0 compile the tests' own code (programs and support sources) without
#                         optimisation, a third of the compile time at -O1; the code under test
#                         keeps the build's flags. The benchmarks' own code (built in CI, never
#                         run there) is compiled at -O0 too. CI turns it on (scripts/test.sh).
#   QUILLORA_TEST_PCH     precompile GoogleTest's and the common standard headers once
#                         (target quillora_test_pch) and let every test program and support
#                         object use that header rather than read them again. The tests' own code
#                         is then compiled as position-independent code for a shared library
#                         (-fPIC) everywhere, as the Qt programs and the object libraries already
#                         are, since a precompiled header serves only the code model it was made
#                         with. CI turns it on (scripts/test.sh).
option(QUILLORA_TEST_CODE_O0 "Compile the tests' own code at -O0" OFF)
option(QUILLORA_TEST_PCH "Precompile the headers every test source reads" OFF)
option(QUILLORA_UNITY_TESTS "Compile the test programs' sources in batches (unity build)" OFF)
set(QUILLORA_UNITY_BATCH 8 CACHE STRING "Sources a batch of a test program's unity build")
if(QUILLORA_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# The compile settings every test source shares: the paths of the tree, and warnings that stay
# warnings (-Werror holds the project's code, not a test's own code).
function(_quillora_test_compile_settings target)
  if(QUILLORA_TEST_CODE_O0)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(QUILLORA_WERROR)
    target_compile_options(${target} PRIVATE -Wno-error)
  endif()
  target_compile_definitions(${target} PRIVATE
    QUILLORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUILLORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(QUILLORA_TEST_PCH)
    target_compile_options(${target} PRIVATE -fPIC)
    if(NOT target STREQUAL "quillora_test_pch")
      target_precompile_headers(${target} REUSE_FROM quillora_test_pch)
    endif()
  endif()
endfunction()

# The one precompiled header of the tests, made with the same settings as every test source.
if(QUILLORA_TESTS AND QUILLORA_TEST_PCH)
  add_library(quillora_test_pch OBJECT "${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp")
  target_link_libraries(quillora_test_pch PRIVATE GTest::gtest)
  target_include_directories(quillora_test_pch PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}")
  _quillora_test_compile_settings(quillora_test_pch)
  target_precompile_headers(quillora_test_pch PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<algorithm$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<array$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<cstdio$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<cstdlib$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<cstring$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<filesystem$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<fstream$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<functional$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<map$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<memory$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<set$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<sstream$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<string$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<vector$<ANGLE-R>>")
endif()

function(quillora_add_test_support name)
  if(NOT QUILLORA_TESTS)
    return()
  endif()
  cmake_parse_arguments(S "" "" "SOURCES;LIBS" ${ARGN})
  # One object library a source: a program links the objects of the files it lists, no others.
  foreach(src IN LISTS S_SOURCES)
    get_filename_component(stem "${src}" NAME_WE)
    set(objects ${name}.${stem})
    add_library(${objects} OBJECT ${src})
    target_link_libraries(${objects} PRIVATE ${S_LIBS} GTest::gtest GTest::gmock)
    _quillora_test_compile_settings(${objects})
    get_filename_component(src "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set_property(GLOBAL PROPERTY "QUILLORA_TEST_SUPPORT:${src}" ${objects})
  endforeach()
endfunction()

function(quillora_add_test name)
  if(NOT QUILLORA_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "WORKING_DIRECTORY" "SOURCES;LIBS;LABELS" ${ARGN})
  # Registered support sources come from their object libraries.
  set(own_sources "")
  set(support "")
  foreach(src IN LISTS T_SOURCES)
    get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_property(objects GLOBAL PROPERTY "QUILLORA_TEST_SUPPORT:${abs}")
    if(objects)
      list(APPEND support ${objects})
    else()
      list(APPEND own_sources "${src}")
    endif()
  endforeach()
  if(support)
    list(REMOVE_DUPLICATES support)
  endif()
  add_executable(${name} ${own_sources})
  target_link_libraries(${name} PRIVATE ${support} ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  _quillora_test_compile_settings(${name})
  set_target_properties(${name} PROPERTIES QUILLORA_TEST ON)
  if(QUILLORA_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUILLORA_UNITY_BATCH})
  endif()
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(props TIMEOUT 600)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${T_WORKING_DIRECTORY}"
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${props})
endfunction()

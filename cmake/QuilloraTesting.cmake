# quillora_add_test(<name> SOURCES <files...> LIBS <targets...>)
#
# One GoogleTest program per module; each TEST in it is registered with ctest on its own.
# Test discovery runs when ctest starts, not at build time, so that sanitizer builds stay fast.
if(QUILLORA_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(quillora_add_test name)
  if(NOT QUILLORA_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "WORKING_DIRECTORY" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(QUILLORA_WERROR)
    # -Werror holds the project's code; a test's own warnings stay warnings.
    target_compile_options(${name} PRIVATE -Wno-error)
  endif()
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  # Tests find fixtures and built files through these two paths.
  target_compile_definitions(${name} PRIVATE
    QUILLORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUILLORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(props TIMEOUT 600)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${T_WORKING_DIRECTORY}"
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${props})
endfunction()

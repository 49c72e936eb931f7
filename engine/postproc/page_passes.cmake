# The post-processor's page line passes and their steps: the line load and measures, the word
# passes that score every alternative in its line, the decision pass with the line decision step,
# the short-line decisions, the final word passes over the dictionary readings, the letter and
# digit classes of mixed lines, and the cell rule pipeline with its stroke, slash, script and word
# pattern rules.
target_sources(lyn832_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/alt_flags.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bracket_group_passes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cell_marks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cell_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/final_word_passes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/letter_digit_class.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_decision_step.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_measure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_line_passes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/short_line_decisions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stroke_slash_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word_passes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word_patterns.cpp
)

quillora_add_test(postproc_passes_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/pp_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/run_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/page_passes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/alt_flags_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/bracket_group_passes_test.cpp
    ${PROJECT_SOURCE_DIR}/tools/ytr/ytr_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/cell_marks_test.cpp
  LIBS engine_test_support lyn832_core)

# A page read through the exported entries with the English language data made by the build.
quillora_add_test(postproc_page_read_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/page_read_stream_test.cpp
  LIBS engine_page_reader)
if(TARGET postproc_page_read_test)
  add_dependencies(postproc_page_read_test language_data)
  target_compile_definitions(postproc_page_read_test PRIVATE QUILLORA_DATA_DIR="${CMAKE_BINARY_DIR}/data")
endif()

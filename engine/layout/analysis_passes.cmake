# The picture, white-on-black, underline, rule-line and block passes of page analysis, and the
# rule pieces of text lines: their sources and their tests.
target_sources(lyn832_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/picture_mask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_candidates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_separation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rule_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inverse_areas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/block_passes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rule_pieces.cpp
)

if(TARGET test_render_text OR EXISTS "${PROJECT_SOURCE_DIR}/tests/support/CMakeLists.txt")
  quillora_add_test(analysis_passes_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/layout_test_support.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/analysis_pass_support.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/picture_mask_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/picture_candidates_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/picture_separation_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/rule_lines_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/inverse_areas_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/block_passes_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/rule_pieces_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/analysed_page_test.cpp
    LIBS engine_test_support lyn832_core test_render_text)
endif()

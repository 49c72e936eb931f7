# Tables, block merging and grey line images: text blocks merged after line building, rule lines
# placed under lines, table groups, table cells and their grid, and grey images of line areas.
target_sources(lyn832_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/block_merging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_groups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_cells.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grey_line_images.cpp
)

if(TARGET test_render_text OR EXISTS "${PROJECT_SOURCE_DIR}/tests/support/CMakeLists.txt")
  quillora_add_test(tables_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/layout_test_support.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/grey_line_images_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/block_merging_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/table_groups_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/table_cells_test.cpp
    LIBS engine_test_support lyn832_core test_render_text)
endif()

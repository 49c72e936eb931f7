# Cut paths through touching characters, splits into known shapes, the cut search by shapes and
# the merge rules of broken characters: the steps word segmentation calls (included from this
# folder's CMakeLists.txt).
target_sources(lyn832_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cut_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shape_cut_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shape_splits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/merge_rules.cpp
)

# Unit tests; rendered words come from test_render_text, recognition data is packed by the tests.
quillora_add_test(segmentation_steps_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/cut_paths_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/shape_cut_search_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/merge_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/touching_letters_test.cpp
  LIBS engine_test_support lyn832_core ocrpack test_render_text)

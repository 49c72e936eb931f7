# Line recognition and word segmentation: the pieces of a line, words, slant, the segmentation
# lattice of a word and its path search (included from this folder's CMakeLists.txt).
target_sources(lyn832_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/line_pieces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_scale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cell_images.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_recognition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/micr_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/micr_shapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word_segmentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/light_regroup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/narrow_pairs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/broad_cells.cpp
  ${CMAKE_CURRENT_LIST_DIR}/figure_groups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/look_alikes.cpp
)

# A diagnostic build: segmentation counts its recognitions by the step that asked for them, and the
# passes that read a word again after its path is chosen count their runs, changes and time; both
# tables go to stderr when the library is unloaded (segmentation_counts.h, pass_counts.h).
option(QUILLORA_SEGMENT_COUNTS "Count segmentation's recognitions by step (diagnostic builds only)" OFF)
if(QUILLORA_SEGMENT_COUNTS)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/word_segmentation.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/narrow_pairs.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/broad_cells.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/line_recognition.cpp
                              DIRECTORY ${PROJECT_SOURCE_DIR}/engine
                              PROPERTIES COMPILE_DEFINITIONS QUILLORA_SEGMENT_COUNTS=1)
endif()

# Unit tests; recognition data is packed by the tests, rendered lines come from test_render_text.
quillora_add_test(lines_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_pieces_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_scale_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/cell_images_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/word_path_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/word_segmentation_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/narrow_pairs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/figure_groups_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/look_alikes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_recognition_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/micr_line_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/micr_shapes_test.cpp
  LIBS engine_test_support lyn832_core ocrpack test_render_text)
if(TARGET lines_test)
  # The E-13B outline font the second reading is checked against (test data, never built in).
  target_compile_definitions(lines_test PRIVATE QUILLORA_MICR_FONTS="${QUILLORA_MICR_FONTS}")
endif()

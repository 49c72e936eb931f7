# Line recognition and word segmentation: the pieces of a line, words, slant, the segmentation
# lattice of a word and its path search (included from this folder's CMakeLists.txt).
target_sources(lyn832_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/line_pieces.cpp
)

quillora_add_test(lines_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_pieces_test.cpp
  LIBS engine_test_support lyn832_core)

# The character classifier: glyph normalisation, group scoring, the classifier and accented
# letters, with their tests (included from this folder's CMakeLists.txt).

# Glyph normalisation is a library of its own, needing only the imaging library, so that the
# program that makes the recognition data normalises its reference shapes with the same code.
add_library(glyph_norm STATIC ${CMAKE_CURRENT_LIST_DIR}/glyph_normalize.cpp)
target_link_libraries(glyph_norm PUBLIC imaging)
target_link_libraries(lyn832_core PUBLIC glyph_norm)

target_sources(lyn832_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/group_scoring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/classifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accents.cpp
)

quillora_add_test(classifier_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/glyph_normalize_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/group_scoring_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/classifier_lists_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/classifier_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/accents_test.cpp
  LIBS engine_test_support lyn832_core ocrpack)

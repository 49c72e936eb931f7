# The post-processor's choices between readings: the readings of variant groups and short lists,
# the evaluation and choice of every shape's alternative with its candidate sets, the look-alike
# choice by context, the letter and digit class resolution, the variant choice by trigrams, the
# alternative flags and cell marks, and the word splitting, compound and hyphenated-word searches.
target_sources(lyn832_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/alt_choice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/alt_evaluation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/candidate_sets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lookalike_choice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortlist_readings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sublines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word_split.cpp
  ${CMAKE_CURRENT_LIST_DIR}/variant_choice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word_variants.cpp
)

quillora_add_test(postproc_word_choice_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/pp_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/run_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/word_variants_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/alt_choice_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/lookalike_choice_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/word_split_test.cpp
    ${PROJECT_SOURCE_DIR}/tools/ytr/ytr_writer.cpp
  LIBS engine_test_support lyn832_core)

# The variant choice by trigrams, on the English language data made by the build.
quillora_add_test(postproc_variant_choice_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/pp_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/run_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/variant_choice_test.cpp
  LIBS engine_test_support lyn832_core)
if(TARGET postproc_variant_choice_test)
  add_dependencies(postproc_variant_choice_test language_data)
  target_compile_definitions(postproc_variant_choice_test PRIVATE QUILLORA_DATA_DIR="${CMAKE_BINARY_DIR}/data")
endif()

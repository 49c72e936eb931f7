# The shape base and its files, shape matching, the split pixel search and the shape tree of a
# page (included from this folder's CMakeLists.txt).
target_sources(lyn832_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/block_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/candidate_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shape_match.cpp
  ${CMAKE_CURRENT_LIST_DIR}/split_pixel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shape_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shape_file.cpp
)

quillora_add_test(shapes_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/shape_images.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/block_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/shape_base_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/shape_match_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/split_pixel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/shape_tree_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/shape_file_test.cpp
  LIBS engine_test_support lyn832_core)
if(TARGET shapes_test)
  # tests/shape_images.h, which defines the shape base fixture, is read once a source.
  set_target_properties(shapes_test PROPERTIES UNITY_BUILD OFF)
endif()

# A fuzz target for the reader of learned-shapes files (libFuzzer; see
# cmake/QuilloraFuzzing.cmake), seeded with files the shape base saves (shapefile_fuzz_seeds).
if(QUILLORA_FUZZ)
  add_executable(shapefile_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/tests/shapefile_fuzz_seeds.cpp)
  target_link_libraries(shapefile_fuzz_seeds PRIVATE lyn832_core)
endif()
quillora_add_fuzz(shapefile_load_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/shapefile_load_fuzz.cpp
  LIBS lyn832_core
  SEED_PROGRAM shapefile_fuzz_seeds)

# Automatic zoning: zones from the blocks and pictures of page analysis, orientation by trial
# recognition, reading order, and the refinement of dense graphic zones.
target_sources(lyn832_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/auto_zoning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orientation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_zones.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reading_order.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zone_outlines.cpp
)

if(TARGET test_render_text OR EXISTS "${PROJECT_SOURCE_DIR}/tests/support/CMakeLists.txt")
  quillora_add_test(auto_zoning_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/layout_test_support.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/reading_order_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/zone_outlines_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/picture_zones_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/orientation_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/auto_zoning_test.cpp
    LIBS engine_test_support lyn832_core test_render_text)
endif()
if(TARGET auto_zoning_test)
  # The orientation trials read print with the English language data file the build makes.
  add_dependencies(auto_zoning_test language_data)
  target_compile_definitions(auto_zoning_test PRIVATE QUILLORA_DATA_DIR="${QUILLORA_DATA_DIR}")
endif()

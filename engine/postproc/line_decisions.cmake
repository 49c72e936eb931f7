# The post-processor's line decisions: code predicates, the context walk, position classes and
# line modes, position fitting, case resolution, the script class of a line, letter rules, cell
# geometry tests, line statistics and styles, the cell dispatch with its rules, the line step and
# the joint tests.
target_sources(lyn832_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/anchor_choice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/case_resolution.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cell_dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cell_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/code_predicates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/degree_rule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/descender_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/joint_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/letter_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_class.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_decisions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_stats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_step.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/position_pairs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/size_case_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stroke_rules.cpp
)

quillora_add_test(postproc_lines_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/pp_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/run_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/code_predicates_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_context_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_decisions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/position_fit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/case_resolution_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/letter_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/cell_dispatch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/degree_rule_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/size_case_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/position_pairs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/descender_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/stroke_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_step_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/joint_checks_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_stats_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/cell_geometry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_class_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/anchor_choice_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_scenarios_test.cpp
  LIBS engine_test_support lyn832_core)

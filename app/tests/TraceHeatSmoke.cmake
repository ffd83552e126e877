# The trace heat scenario on its own 4 x 4 table, and a definition without
# that table as an expected failure.
vl_add_smoke_test(trace-heat
                  PASS "trace heat: 1/2/4 contributors, exact weights, all orientations, nonuniform/descending bins, clamping, invalid sample, selection and reset passed"
                  SET VL_TRACE_HEAT_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${CMAKE_SOURCE_DIR}/tests/smoke/trace-heat.ini)
set_tests_properties(smoke.trace-heat PROPERTIES FAIL_REGULAR_EXPRESSION "QML:;not built yet;widget lists:")
vl_add_smoke_test(trace-heat-missing-table PASS "widget lists: trace heat fixture table missing"
                  SET VL_TRACE_HEAT_ONLY=
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.trace-heat-missing-table PROPERTIES
                     PASS_REGULAR_EXPRESSION "widget lists: trace heat fixture table missing\n.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")

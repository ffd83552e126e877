# The memory-map scenario on the demonstration definition, the block figures
# it prints, and a project that cannot be opened as an expected failure.

vl_test(tst_memorymapsummary SOURCES tst_memorymapsummary.cpp DEPENDS vl_app)
vl_add_smoke_test(memory-map
                  PASS "memory map: PASS 5 blocks, output channels included, zoom, waste view, search"
                  SET VL_MEMORY_MAP_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
vl_add_smoke_test(memory-map-missing-project PASS "memory map: FAIL open @WORK@/none.vlproj"
                  SET VL_MEMORY_MAP_ONLY= VL_MEMORY_MAP_PROJECT=@WORK@/none.vlproj
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.memory-map-missing-project PROPERTIES
                     PASS_REGULAR_EXPRESSION "memory map: FAIL open [^\n]*/none.vlproj.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")

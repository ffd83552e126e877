# The pinout report, tuning readability and offline dialog edit scenarios
# of the self-test: one smoke test per selector, and the expected failures,
# which pass only on their reason line and exit code 1.

# The pinout report times its opening and a 50 Hz live feed: it runs alone.
vl_add_smoke_test(pinout-report
                  PASS "pinout report: open, live refresh, pin labels, edit visibility, scroll, close/reopen PASS"
                  SET VL_PINOUT_REPORT_ONLY= VL_LAYOUT_EVIDENCE_DIR=@EVIDENCE@
                  RUN_SERIAL
                  COMMAND $<TARGET_FILE:velmora> --smoke ${CMAKE_SOURCE_DIR}/tests/smoke/pinout-report.ini)
# A definition without the report says so instead of failing without a word.
vl_add_smoke_test(pinout-report-missing PASS "pinout report: FAIL no \"generatedPinout\" dialog in the definition"
                  SET VL_PINOUT_REPORT_ONLY=
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.pinout-report-missing PROPERTIES
                     PASS_REGULAR_EXPRESSION "pinout report: FAIL no \"generatedPinout\" dialog in the definition.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")

vl_test(tst_tuningreadability SOURCES tst_tuningreadability.cpp DEPENDS vl_app)
vl_add_smoke_test(tuning-readability
                  PASS "tuning readability: ETB outer scrolling, full curves, labels, readable 32x32 table and 24 trace frames OK (DPR 1.00)"
                  SET VL_TUNING_READABILITY_ONLY= VL_LAYOUT_EVIDENCE_DIR=@EVIDENCE@ VL_TRACE_FRAMES_DIR=@EVIDENCE@/frames
                  COMMAND $<TARGET_FILE:velmora> --smoke ${CMAKE_SOURCE_DIR}/tests/smoke/etb-tuning.ini)

vl_add_smoke_test(offline-dialog-edits
                  PASS "offline dialog edits: combo, checkbox and scalar input, embedded/popout recreation, save/reopen OK"
                  SET VL_OFFLINE_DIALOG_EDITS_ONLY=
                  COMMAND $<TARGET_FILE:velmora> --smoke ${CMAKE_SOURCE_DIR}/tests/smoke/etb-tuning.ini)

# The getting-started screenshot tour against the simulated ECU on the local
# host, with the demonstration definition chosen by hand: thirteen pictures
# (the first-run flow shows, the simulated ECU's tune raises no sync prompt),
# each a PNG image. Expected failures: the variables missing, no ECU at the
# port, and a definition that does not match the ECU.

set(getting_started_shots ${CMAKE_BINARY_DIR}/smoke-evidence/getting-started)
set(getting_started_ecu ${CMAKE_SOURCE_DIR}/tests/smoke/with-sim-ecu $<TARGET_FILE:velmora-sim-ecu> ${VL_DEMO_INI}
                        VL_GETTING_STARTED_PORT --)
vl_add_smoke_test(getting-started PASS "shots: 13 *.png written"
                  SET VL_GETTING_STARTED_SHOTS=@EVIDENCE@ VL_GETTING_STARTED_INI=${VL_DEMO_INI}
                      VL_LAYOUT_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/count-shots "*.png" 13
                          -- ${getting_started_ecu} $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.getting-started PROPERTIES
                     PASS_REGULAR_EXPRESSION "getting-started: [^\n]*/01-first-start.png\n.*getting-started: [^\n]*/13-connection-settings-usb.png\ngetting-started: PASS 13 screenshots in ${getting_started_shots}\n.*shots: 13 [*][.]png written"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet;run-smoke: FAIL")

vl_add_smoke_test(getting-started-unset PASS "getting-started: FAIL set VL_GETTING_STARTED_SHOTS and VL_GETTING_STARTED_INI"
                  SET VL_GETTING_STARTED_SHOTS=@EVIDENCE@ VL_GETTING_STARTED_INI=@WORK@/missing.ini
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
vl_add_smoke_test(getting-started-no-ecu PASS "getting-started: FAIL identify: "
                  SET VL_GETTING_STARTED_SHOTS=@EVIDENCE@ VL_GETTING_STARTED_INI=${VL_DEMO_INI} VL_GETTING_STARTED_PORT=1
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
vl_add_smoke_test(getting-started-wrong-definition PASS "getting-started: FAIL definition not accepted: "
                  SET VL_GETTING_STARTED_SHOTS=@EVIDENCE@
                      VL_GETTING_STARTED_INI=${CMAKE_SOURCE_DIR}/tests/smoke/msq-import.ini
                  COMMAND ${getting_started_ecu} $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.getting-started-unset PROPERTIES
                     PASS_REGULAR_EXPRESSION "getting-started: FAIL set VL_GETTING_STARTED_SHOTS and VL_GETTING_STARTED_INI\n.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")
set_tests_properties(smoke.getting-started-no-ecu PROPERTIES
                     PASS_REGULAR_EXPRESSION "getting-started: FAIL identify: [^\n]+\n.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet;connection-identified")
set_tests_properties(smoke.getting-started-wrong-definition PROPERTIES
                     PASS_REGULAR_EXPRESSION "07-definition-not-found.png\ngetting-started: FAIL definition not accepted: [^\n]+\n.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet;definition-selected")

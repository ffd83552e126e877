# The start-up scenario on the demonstration definition: the first-run
# flow, the welcome page, the new-project wizard, the simulator project,
# the tuning-view editor and the identification and definition download
# against loopback servers. A settings folder whose first run is complete
# already ends it at its first check.

vl_add_smoke_test(startup
                  PASS "startup: PASS first-run/preferences, wizard order/validation, manual INI cache/reuse, TCP identify/download/review, offline connection persistence, simulator, recents and existing-folder protection"
                  SET VL_STARTUP_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
vl_add_smoke_test(startup-first-run-done PASS "startup: FAIL first-start routing"
                  SET VL_STARTUP_ONLY= VL_SMOKE_SETTINGS_DIR=@WORK@/cwd/settings
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/with-copy ${CMAKE_SOURCE_DIR}/tests/smoke/first-run-done settings
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.startup-first-run-done PROPERTIES
                     PASS_REGULAR_EXPRESSION "startup: FAIL first-start routing\n.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")

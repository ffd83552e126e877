# The update scenario, one test per chain of stages: apply then verify on
# the updated package, the automatic download with its deferrals then
# verifyauto, download alone, the automatic check at start-up, install on
# close, and a program that is not installed. tests/smoke/update-stages
# installs the old package in a folder of its own, serves the feed from a
# local folder, starts the stages and prints their log.

set(update_program $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
vl_add_smoke_test(update-apply PASS "update smoke verify PASS"
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/update-stages apply -- ${update_program})
vl_add_smoke_test(update-automatic PASS "automatic update restart/settings PASS"
                  SET VL_UPDATE_SMOKE_SCREENSHOT=@EVIDENCE@/update-notification.png
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/update-stages automatic -- ${update_program})
set_tests_properties(smoke.update-automatic PROPERTIES
                     PASS_REGULAR_EXPRESSION "update notification and explicit timing choice PASS\nautomatic download and connected ECU deferral PASS\nunsaved tune deferral PASS\nupdate on close waits for exit PASS\ncancel pending update and no unsolicited restart PASS\nnotification update now apply requested\nstage=verifyauto version=0.10.14\nautomatic update restart/settings PASS"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet;run-smoke: FAIL;update-stages:")
vl_add_smoke_test(update-download PASS "download without installation PASS"
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/update-stages download -- ${update_program})
vl_add_smoke_test(update-autocheck PASS "automatic startup check PASS"
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/update-stages autocheck -- ${update_program})
vl_add_smoke_test(update-onclose PASS "update on close apply without restart requested"
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/update-stages onclose -- ${update_program})
vl_add_smoke_test(update-not-installed PASS "FAIL: installation"
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/update-stages not-installed -- ${update_program})

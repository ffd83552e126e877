# The live-data and analysis scenarios of the self-test: console and packet
# proxy, Lua editor, dyno and trigger logger, each run inside the full run's
# "SmokeProject" on the demonstration definition.

vl_add_smoke_test(diagnostics
                  PASS "diagnostics: PASS console send/reply/history/export, TCP proxy bytes/decoder, ownership, bind failure, reconnect, close cleanup"
                  SET VL_DIAGNOSTICS_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})

# The dyno passes silently. Its synthetic log has a table of its own. Its
# live pull feeds the channels "RPM"/"RPMValue" and "TPS"/"TPSValue", which
# the demonstration definition carries beside its own "rpm" and "tps":
# tst_dynosmoke checks that the channels the controller picks from it are
# the ones the pull feeds. What its phases left is judged from the lines it
# records and, in the evidence run, from its screenshots.
set(expect_silent ${CMAKE_SOURCE_DIR}/tests/smoke/expect-silent)
set(demo_source ${CMAKE_SOURCE_DIR}/app/resources/demo/rusefi_simulator_windows.ini)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${demo_source})
vl_test(tst_dynosmoke SOURCES tst_dynosmoke.cpp DEPENDS vl_app)
target_compile_definitions(tst_dynosmoke PRIVATE VL_DEMO_INI="${demo_source}")
set(dyno_records --record "2 pulls found in the synthetic log" --record "3 pulls after the live pull"
                 --record "view shown at 1440×900" --record "0 pulls left at the end")
vl_add_smoke_test(dyno PASS "silent pass: dyno:"
                  SET VL_DYNO_ONLY= VL_SMOKE_RECORD=@WORK@/record.txt
                  COMMAND ${expect_silent} "dyno:" ${dyno_records} -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
vl_add_smoke_test(dyno-evidence PASS "silent pass: dyno:"
                  SET VL_DYNO_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@ VL_SMOKE_RECORD=@WORK@/record.txt
                  COMMAND ${expect_silent} "dyno:" ${dyno_records}
                          --image dyno.png --image dyno-settings-car.png --image dyno-correction.png
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})

# The trigger logger on the demonstration definition's five loggers, and,
# as an expected failure, on the same definition without its last logger.
vl_add_smoke_test(tooth-logger
                  PASS "tooth logger: PASS five INI styles, eight composite channels, interval bars, per-style history, live capture and controls, TS capture files, csv logger"
                  SET VL_TOOTH_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
file(READ ${demo_source} four_loggers)
string(FIND "${four_loggers}" "   loggerDef = camRefLogger" cut_start)
string(FIND "${four_loggers}" "[FrontPage]" cut_end)
string(SUBSTRING "${four_loggers}" 0 ${cut_start} head)
string(SUBSTRING "${four_loggers}" ${cut_end} -1 tail)
set(VL_FOUR_LOGGERS_INI ${CMAKE_BINARY_DIR}/tests/smoke/four-loggers.ini)
file(WRITE ${VL_FOUR_LOGGERS_INI} "${head}${tail}")
vl_add_smoke_test(tooth-logger-four-loggers PASS "tooth logger: simulator INI logger styles missing"
                  SET VL_TOOTH_ONLY=
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_FOUR_LOGGERS_INI})
set_tests_properties(smoke.tooth-logger-four-loggers PROPERTIES
                     PASS_REGULAR_EXPRESSION "tooth logger: simulator INI logger styles missing.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")
vl_test(tst_toothloggersmoke SOURCES tst_toothloggersmoke.cpp DEPENDS vl_app)
target_compile_definitions(tst_toothloggersmoke PRIVATE VL_DEMO_INI="${VL_DEMO_INI}"
                           VL_FOUR_LOGGERS_INI="${VL_FOUR_LOGGERS_INI}")

# The Lua editor runs the program from a program folder of its own with
# luals/ linked to the test language server, which answers from the
# document and the editor's API file (FAKE_LUALS_MODE=lua). Without luals/
# the run fails at the language server, as expected.
set(with_program ${CMAKE_SOURCE_DIR}/tests/smoke/with-program)
set(test_luals ${CMAKE_BINARY_DIR}/test-luals/luals)
vl_add_smoke_test(lua
                  PASS "lua: PASS bundled LuaLS completion/diagnostics/help/restart, native editor/highlighting, capacity/encoding checks, import/export, verified upload/clear, responsive UI, draft retention"
                  SET VL_LUA_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@ FAKE_LUALS_MODE=lua
                  COMMAND ${with_program} program $<TARGET_FILE:velmora> luals=${test_luals} --
                          --smoke ${VL_DEMO_INI})
vl_add_smoke_test(lua-no-language-server
                  PASS "lua: FAIL No Lua language server (not shipped): put lua-language-server in luals/bin/ beside the program, then click Restart language server."
                  SET VL_LUA_ONLY= FAKE_LUALS_MODE=lua
                  COMMAND ${with_program} program $<TARGET_FILE:velmora> -- --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.lua-no-language-server PROPERTIES
                     PASS_REGULAR_EXPRESSION "lua: FAIL No Lua language server [^\n]*\n.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")

# The AutoTune and bulk-edit scenarios of the self-test, each run inside
# the full run's "SmokeProject" (the bench run in a project of its own), and
# their expected failures on mutated copies of the demonstration definition
# (made from it at configure time, so that the two never drift apart).

set(live_demo_source ${CMAKE_SOURCE_DIR}/app/resources/demo/rusefi_simulator_windows.ini)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${live_demo_source})
file(READ ${live_demo_source} live_demo)

# vl_expect_smoke_failure(<name> LINE <failure line> SET <var=value ...> INI <definition>)
# The scenario ends with exit code 1 after printing its failure line (no
# character in it that a regular expression reads specially).
function(vl_expect_smoke_failure name)
  cmake_parse_arguments(ARG "" "LINE;INI" "SET" ${ARGN})
  vl_add_smoke_test(${name} PASS "${ARG_LINE}" SET ${ARG_SET} RUN_SERIAL
                    COMMAND $<TARGET_FILE:velmora> --smoke ${ARG_INI})
  set_tests_properties(smoke.${name} PROPERTIES
                       PASS_REGULAR_EXPRESSION "${ARG_LINE}\n.*run-smoke: FAIL exit code 1"
                       FAIL_REGULAR_EXPRESSION "QML:;not built yet;PASS")
endfunction()

# AutoTune: the whole scenario, with its evidence images.
vl_add_smoke_test(autotune
                  PASS "autotune: PASS native authoring, project persistence, live mock corrections/resistance/limits, pause/resume, ECU page byte verification, explicit burn, disconnect stop, MLG replay, undo/conflict protection"
                  SET VL_AUTOTUNE_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@ RUN_SERIAL
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})

# Without the VE table, and with a VE array of fewer than 8 columns.
string(REPLACE "table = veTableTbl," "table = veTableOther," autotune_no_table "${live_demo}")
set(autotune_no_table_ini ${CMAKE_BINARY_DIR}/tests/smoke/autotune-no-table.ini)
file(WRITE ${autotune_no_table_ini} "${autotune_no_table}")
vl_expect_smoke_failure(autotune-no-table LINE "autotune: FAIL VE fixture table missing"
                        SET VL_AUTOTUNE_ONLY= INI ${autotune_no_table_ini})
string(REPLACE "veTable    = array, U16,   0, [16x16]" "veTable    = array, U16,   0, [7x16]"
       autotune_small "${live_demo}")
set(autotune_small_ini ${CMAKE_BINARY_DIR}/tests/smoke/autotune-small.ini)
file(WRITE ${autotune_small_ini} "${autotune_small}")
vl_expect_smoke_failure(autotune-small-table LINE "autotune: FAIL VE fixture dimensions"
                        SET VL_AUTOTUNE_ONLY= INI ${autotune_small_ini})

# Bulk edits of the largest table, offline and against a simulated ECU that
# answers every chunk write late; and, as an expected failure, a definition
# whose largest table has 255 cells. The GUI thread's stalls during the
# online edit are judged against its idle heartbeat just before and after
# it; an attempt whose idle GUI itself stalls past the limit has no verdict,
# and when all three are such the test is skipped, never passed.
vl_add_smoke_test(bulk-edit PASS "bulk-edit: large-table edit and delayed ECU responsiveness passed"
                  SET VL_BULK_EDIT_ONLY= RUN_SERIAL
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/retry-timing 3
                          --skip "bulk-edit: SKIP the machine is too busy to measure" --
                          $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.bulk-edit PROPERTIES SKIP_RETURN_CODE 77)
string(REPLACE "[16x16]" "[15x17]" bulk_small "${live_demo}")
set(bulk_small_ini ${CMAKE_BINARY_DIR}/tests/smoke/bulk-edit-small.ini)
file(WRITE ${bulk_small_ini} "${bulk_small}")
vl_expect_smoke_failure(bulk-edit-small-tables LINE "bulk-edit: large table fixture missing"
                        SET VL_BULK_EDIT_ONLY= INI ${bulk_small_ini})

# The bench runs against velmora-sim-ecu, an outside program serving the
# simulated ECU on 127.0.0.1. Its ECU starts with an empty tune, whose VE
# table AutoTune refuses, so the AutoTune run records in observe mode and a
# run that starts AutoTune fails with the refusal.
set(with_sim_ecu ${CMAKE_SOURCE_DIR}/tests/smoke/with-sim-ecu $<TARGET_FILE:velmora-sim-ecu>)
vl_add_smoke_test(autotune-live PASS "autotune-live: done after 20 s, 0 cells written, 0 writes"
                  SET VL_AUTOTUNE_LIVE= VL_AUTOTUNE_OBSERVE= VL_AUTOTUNE_SECONDS=20
                      VL_AUTOTUNE_PROJECT=@WORK@/autotune-project VL_AUTOTUNE_INI=${VL_DEMO_INI}
                      VL_AUTOTUNE_OUT=@EVIDENCE@ RUN_SERIAL
                  COMMAND ${with_sim_ecu} ${VL_DEMO_INI} VL_AUTOTUNE_PORT -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.autotune-live PROPERTIES
                     PASS_REGULAR_EXPRESSION "autotune-live: done after [0-9]+ s"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet;autotune: FAIL;run-smoke: FAIL exit code")
vl_add_smoke_test(autotune-live-empty-tune
                  PASS "autotune: FAIL start: VE table needs valid, strictly monotonic axes and matching dimensions"
                  SET VL_AUTOTUNE_LIVE= VL_AUTOTUNE_SECONDS=2 VL_AUTOTUNE_PROJECT=@WORK@/autotune-project
                      VL_AUTOTUNE_INI=${VL_DEMO_INI} VL_AUTOTUNE_OUT=@EVIDENCE@ RUN_SERIAL
                  COMMAND ${with_sim_ecu} ${VL_DEMO_INI} VL_AUTOTUNE_PORT -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.autotune-live-empty-tune PROPERTIES
                     PASS_REGULAR_EXPRESSION "autotune: FAIL start: VE table needs valid.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet;autotune-live: done")

# The datalog scenario with its reference log (a log of the MLG library's
# tests) and that log's dump-mlg output in the working folder.
vl_add_smoke_test(datalog
                  PASS "datalog: playback/review controls, gauge switching, channel selectors across recording starts, close-to-stop and final-file flush with ECU connected, whole-log extrema, CSV values, decimation, math, axes, tabs, widgets, markers, rollover, disconnect and file protection passed"
                  SET VL_DATALOG_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@ RUN_SERIAL
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/with-reference-log
                          ${CMAKE_SOURCE_DIR}/lib/mlg/tests/fixtures/time-field.mlg
                          ${CMAKE_SOURCE_DIR}/golden/mlg/time-field.csv
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
# The same at 150 %: the pointer on the graphs moves the cursors there too.
vl_add_smoke_test(datalog-150
                  PASS "datalog: playback/review controls, gauge switching, channel selectors across recording starts, close-to-stop and final-file flush with ECU connected, whole-log extrema, CSV values, decimation, math, axes, tabs, widgets, markers, rollover, disconnect and file protection passed"
                  SET VL_DATALOG_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@ RUN_SERIAL
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/at-interface-size 1.5
                          -- ${CMAKE_SOURCE_DIR}/tests/smoke/with-reference-log
                          ${CMAKE_SOURCE_DIR}/lib/mlg/tests/fixtures/time-field.mlg
                          ${CMAKE_SOURCE_DIR}/golden/mlg/time-field.csv
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})

# The live message rate over the fast streaming link, against velmora-sim-ecu
# serving a definition with the fast-link switch on: the unlimited rate,
# then 100 Hz and 25 Hz. A bridge without the fast link (the demonstration
# definition has no switch) ends the run after 30 s of waiting for it.
set(fastlink_ini ${CMAKE_SOURCE_DIR}/tests/smoke/fastlink.ini)
vl_add_smoke_test(stream-rate PASS "streamrate: 25 Hz 25 msg/s"
                  SET VL_STREAM_RATE_LIVE= VL_STREAM_INI=${fastlink_ini} RUN_SERIAL
                  COMMAND ${with_sim_ecu} ${fastlink_ini} VL_STREAM_PORT -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.stream-rate PROPERTIES
                     PASS_REGULAR_EXPRESSION "streamrate: MAX [0-9]+ msg/s\nstreamrate: 100 Hz [0-9]+ msg/s\nstreamrate: 25 Hz [0-9]+ msg/s\n"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet;autotune: FAIL;run-smoke: FAIL exit code")
vl_add_smoke_test(stream-rate-no-fast-link PASS "autotune: FAIL no fast link"
                  SET VL_STREAM_RATE_LIVE= VL_STREAM_INI=${VL_DEMO_INI} RUN_SERIAL
                  COMMAND ${with_sim_ecu} ${VL_DEMO_INI} VL_STREAM_PORT -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.stream-rate-no-fast-link PROPERTIES
                     PASS_REGULAR_EXPRESSION "autotune: FAIL no fast link on 127\\.0\\.0\\.1:[0-9]+: Connected\n.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet;streamrate:")

# A tuner's ordinary day: three projects on three definitions opened from
# File > Open, the recent list and Continue, on the built-in simulator, on
# velmora-sim-ecu and offline, closed with tool windows and pop-outs open,
# and the theme changed from Preferences between them. Standard error stays
# free of every warning the self-test counts.
set(normal_day_tcp_ini ${CMAKE_SOURCE_DIR}/tests/smoke/dialog-types.ini)
vl_add_smoke_test(normal-day
                  PASS "normal day: three projects opened by File > Open, the recent list and Continue, on the built-in and the TCP simulator and offline, with tool windows and pop-outs open at each close, and Dark and Light from Preferences between them, passed"
                  SET VL_NORMAL_DAY_ONLY=
                      VL_NORMAL_DAY_DEFINITIONS=${VL_DEMO_INI}:${normal_day_tcp_ini}:${CMAKE_CURRENT_SOURCE_DIR}/fixtures/datalog-views-ecu.ini
                  COMMAND ${with_sim_ecu} ${normal_day_tcp_ini} VL_NORMAL_DAY_PORT
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
# The same at 150 %.
vl_add_smoke_test(normal-day-150
                  PASS "normal day: three projects opened by File > Open, the recent list and Continue, on the built-in and the TCP simulator and offline, with tool windows and pop-outs open at each close, and Dark and Light from Preferences between them, passed"
                  SET VL_NORMAL_DAY_ONLY=
                      VL_NORMAL_DAY_DEFINITIONS=${VL_DEMO_INI}:${normal_day_tcp_ini}:${CMAKE_CURRENT_SOURCE_DIR}/fixtures/datalog-views-ecu.ini
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/at-interface-size 1.5
                          -- ${with_sim_ecu} ${normal_day_tcp_ini} VL_NORMAL_DAY_PORT
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})

# Every control of Preferences changed and changed back by hand, connected
# to velmora-sim-ecu on the demonstration definition with its VE table in
# the main window; at 100 % and at 150 %.
set(preferences_walk_pass "preferences walk: 21 controls on 4 tabs changed and changed back, connected, at 100 %, passed")
vl_add_smoke_test(preferences-walk PASS "${preferences_walk_pass}"
                  SET VL_PREFERENCES_WALK_ONLY= VL_PREFERENCES_WALK_INI=${VL_DEMO_INI} VL_LAYOUT_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND ${with_sim_ecu} ${VL_DEMO_INI} VL_PREFERENCES_WALK_PORT
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
string(REPLACE "100 %" "150 %" preferences_walk_pass_150 "${preferences_walk_pass}")
vl_add_smoke_test(preferences-walk-150 PASS "${preferences_walk_pass_150}"
                  SET VL_PREFERENCES_WALK_ONLY= VL_PREFERENCES_WALK_INI=${VL_DEMO_INI} VL_LAYOUT_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/at-interface-size 1.5
                          -- ${with_sim_ecu} ${VL_DEMO_INI} VL_PREFERENCES_WALK_PORT
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})

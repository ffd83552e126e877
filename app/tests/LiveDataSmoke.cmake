# The AutoTune, datalog and bulk-edit scenarios of the self-test, each run
# inside the full run's "SmokeProject", and their expected failures on
# mutated copies of the demonstration definition (made from it at configure
# time, so that the two never drift apart).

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
# whose largest table has 255 cells.
vl_add_smoke_test(bulk-edit PASS "bulk-edit: large-table edit and delayed ECU responsiveness passed"
                  SET VL_BULK_EDIT_ONLY= RUN_SERIAL
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
string(REPLACE "[16x16]" "[15x17]" bulk_small "${live_demo}")
set(bulk_small_ini ${CMAKE_BINARY_DIR}/tests/smoke/bulk-edit-small.ini)
file(WRITE ${bulk_small_ini} "${bulk_small}")
vl_expect_smoke_failure(bulk-edit-small-tables LINE "bulk-edit: large table fixture missing"
                        SET VL_BULK_EDIT_ONLY= INI ${bulk_small_ini})

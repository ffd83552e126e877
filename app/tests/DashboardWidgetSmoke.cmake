# The dashboard list, designer, layout and preset scenarios of the
# self-test: one smoke test per selector.

vl_add_smoke_test(widget-lists
                  PASS "widget lists: real selection, row properties/order/cancel, warnings, interpolation/clamping, scalar/string/bitfield edits and save/reopen passed"
                  SET VL_WIDGET_LISTS_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${CMAKE_SOURCE_DIR}/tests/smoke/widget-lists.ini)

vl_add_smoke_test(widget-designer
                  PASS "widget designer: actual marquee/copy/paste/group deletion, focus-safe geometry, click-through, layers and persistence passed"
                  SET VL_WIDGET_DESIGNER_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${CMAKE_SOURCE_DIR}/tests/smoke/widget-designer.ini)

vl_add_smoke_test(widget-layouts
                  PASS "widget layouts: actual page/mode/background input, legacy migration, independent reset and save/reopen passed"
                  SET VL_WIDGET_LAYOUTS_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})

vl_add_smoke_test(preset-selector
                  PASS "preset selector: apply + navigation + reconnect in sync + ECU page refresh OK"
                  SET VL_PRESET_SELECTOR_ONLY=
                  COMMAND $<TARGET_FILE:velmora> --smoke ${CMAKE_SOURCE_DIR}/tests/smoke/preset-selector.ini)
# The demonstration definition has no coolant sensor dialog: the run connects,
# then fails with the lookup's line instead of clicking nothing.
vl_add_smoke_test(preset-selector-missing PASS "offline dialog edits: CLT preset selector missing"
                  SET VL_PRESET_SELECTOR_ONLY=
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.preset-selector-missing PROPERTIES
                     PASS_REGULAR_EXPRESSION "offline dialog edits: CLT preset selector missing\n.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")

# The designer and the properties dialog, then the interface size dragged
# to each end and back: the window lays out again and draws.
vl_add_smoke_test(interface-size
                  PASS "interface size: designer, properties dialog (Apply and Cancel), then 150 %, 75 % and 100 % from the slider passed"
                  SET VL_INTERFACE_SIZE_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
# The same from a start at 150 %, where the page is larger than its room.
vl_add_smoke_test(interface-size-150
                  PASS "interface size: designer, properties dialog (Apply and Cancel), then 150 %, 75 % and 100 % from the slider passed"
                  SET VL_INTERFACE_SIZE_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/at-interface-size 1.5
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})

# Every menu, the toolbar, the properties dialog and Preferences at 75 %,
# 100 % and 150 % in Dark and Light, on a definition whose menus do not all
# fit a 1280-pixel bar at the largest size.
vl_add_smoke_test(interface-reach
                  PASS "interface reach: every menu, its rows, the toolbar, the properties dialog and Preferences at 75 %, 100 % and 150 % in Dark and Light passed"
                  SET VL_INTERFACE_REACH_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${CMAKE_SOURCE_DIR}/tests/smoke/many-menus.ini)

# Compare Tunes, the datalog viewer, both table generators, the plug-in
# window and the dashboard lists read whole at 75 % and 150 % in Dark and
# Light, on the demonstration definition with the AFR table generator added
# to its tools beside the VE one.
file(READ ${CMAKE_SOURCE_DIR}/app/resources/demo/rusefi_simulator_windows.ini reads_whole_definition)
set(reads_whole_ve_tool "   addTool = veTableGenerator, \"VE Table Generator\", veTableTbl\n")
string(FIND "${reads_whole_definition}" "${reads_whole_ve_tool}" reads_whole_at)
if(reads_whole_at EQUAL -1)
  message(FATAL_ERROR "the demonstration definition no longer offers the VE table generator")
endif()
string(REPLACE "${reads_whole_ve_tool}"
               "${reads_whole_ve_tool}   addTool = afrTableGenerator, \"AFR Table Generator\", afrTableTbl\n"
               reads_whole_definition "${reads_whole_definition}")
set(VL_READS_WHOLE_INI ${CMAKE_BINARY_DIR}/tests/smoke/reads-whole.ini)
file(WRITE ${VL_READS_WHOLE_INI} "${reads_whole_definition}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/app/resources/demo/rusefi_simulator_windows.ini)
vl_add_smoke_test(reads-whole
                  PASS "reads whole: Compare Tunes, the datalog viewer, the table generators (VE Table Generator, AFR Table Generator), the plug-in window and the dashboard lists at 75 % and 150 % in Dark and Light passed"
                  SET VL_READS_WHOLE_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_READS_WHOLE_INI})

# The dialog and dashboard-widget scenarios of the self-test that run on
# their own: one smoke test per selector, and the expected failures, which
# pass only on their reason line and exit code 1.

# The plug-in window scenario is an empty stub that always fails.
vl_add_smoke_test(plugin-window PASS "plugin window smoke: FAIL empty stub"
                  SET VL_PLUGIN_WINDOW_SMOKE=
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.plugin-window PROPERTIES
                     PASS_REGULAR_EXPRESSION "plugin window smoke: FAIL empty stub.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")

vl_add_smoke_test(widget-authoring
                  PASS "widget authoring: real form input, states/default/blank/order/removal, transparent overlay, styled static/live Text, bars/gauges, save/reopen passed"
                  SET VL_WIDGET_AUTHORING_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${CMAKE_SOURCE_DIR}/tests/smoke/widget-authoring.ini)

vl_add_smoke_test(dialog-layout
                  PASS "dialog layouts: card selection/priority, index-card focus and preserved editors, liveGraph metadata/scaling/bounded history and real Mock stream PASS"
                  SET VL_DIALOG_LAYOUT_ONLY= VL_LAYOUT_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${CMAKE_SOURCE_DIR}/tests/smoke/dialog-layout.ini)

vl_add_smoke_test(widget-reversed
                  PASS "widget reversed: ini min > max swap, flag persistence, mirrored needle and bar fill passed"
                  SET VL_WIDGET_REVERSED_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
# A definition without the reversed-range gauge fails the run at the preset
# with its reason and exit code 1.
vl_add_smoke_test(widget-reversed-missing PASS "widget reversed: reversed preset did not apply"
                  SET VL_WIDGET_REVERSED_ONLY=
                  COMMAND $<TARGET_FILE:velmora> --smoke ${CMAKE_SOURCE_DIR}/tests/smoke/widget-reversed-missing.ini)
set_tests_properties(smoke.widget-reversed-missing PROPERTIES
                     PASS_REGULAR_EXPRESSION "widget reversed: reversed preset did not apply.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")

# Every drop-down, check box, radio button and field of every dialog
# changed and changed back, offline and connected: on the walk's own
# definition, whose mode drop-down rebuilds its dialog, and on the demo's.
set(VL_DIALOG_WALK_PASS "dialog walk: every control changed and changed back, offline and connected, OK")
vl_add_smoke_test(dialog-walk PASS "${VL_DIALOG_WALK_PASS}"
                  SET VL_DIALOG_WALK_ONLY=
                  COMMAND $<TARGET_FILE:velmora> --smoke ${CMAKE_SOURCE_DIR}/tests/smoke/dialog-walk.ini)
vl_add_smoke_test(dialog-walk-demo PASS "${VL_DIALOG_WALK_PASS}"
                  SET VL_DIALOG_WALK_ONLY=
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
# A view that reaches a row that is gone hangs or crashes: the walk ends
# within minutes either way.
set_tests_properties(smoke.dialog-walk smoke.dialog-walk-demo PROPERTIES TIMEOUT 300)
vl_add_smoke_test(dialog-walk-150 PASS "${VL_DIALOG_WALK_PASS}"
                  SET VL_DIALOG_WALK_ONLY= VL_DIALOG_WALK_SCALE=1.5
                  COMMAND $<TARGET_FILE:velmora> --smoke ${CMAKE_SOURCE_DIR}/tests/smoke/dialog-walk.ini)
set_tests_properties(smoke.dialog-walk-150 PROPERTIES TIMEOUT 300)

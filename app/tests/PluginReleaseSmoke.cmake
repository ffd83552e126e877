# The plug-in SDK's release acceptance: the seven examples installed from the
# signed test catalog on the project "SDK release" (the SDK folder's
# synthetic definition) on the mock ECU, then the fault-injection example's
# faults, each of which the host must contain. Without the SDK folder the
# project cannot be made and the run fails at its first check.

set(plugin_release_set VL_PLUGIN_M7_SMOKE= VL_PLUGIN_SIGNED_CATALOG=${VL_SMOKE_CATALOG})
vl_add_smoke_test(plugin-release PASS "plugin M7: PASS all workers drained"
                  SET ${plugin_release_set} VL_PLUGIN_M7_SDK=${CMAKE_BINARY_DIR}/sdk VL_PLUGIN_M7_EVIDENCE=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.plugin-release PROPERTIES
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet;plugin M7: FAIL")
vl_add_smoke_test(plugin-release-no-sdk PASS "plugin M7: FAIL synthetic project"
                  SET ${plugin_release_set} VL_PLUGIN_M7_SDK=@WORK@/no-sdk
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.plugin-release-no-sdk PROPERTIES
                     PASS_REGULAR_EXPRESSION "plugin M7: FAIL synthetic project.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet;plugin M7: PASS")

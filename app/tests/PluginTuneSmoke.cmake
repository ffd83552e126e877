# The plug-in tune scenario: the calibration workbench and fuel analysis
# examples on the project "SDK M4" (tests/smoke/tune.ini), offline and on the
# mock ECU; the POSIX run talks to velmora-sim-ecu on 127.0.0.1, at the port
# it picks, over the TCP bridge. Without a definition the project cannot be
# made and the run fails at its first check.

set(plugin_tune_ini ${CMAKE_SOURCE_DIR}/tests/smoke/tune.ini)
vl_add_smoke_test(plugin-tune PASS "plugin tune: PASS workers drain without replay"
                  SET VL_PLUGIN_TUNE_SMOKE= VL_PLUGIN_FIXTURES=@WORK@/cwd/fixtures VL_PLUGIN_TUNE_INI=${plugin_tune_ini}
                      VL_PLUGIN_TUNE_EVIDENCE=@EVIDENCE@
                  COMMAND ${with_fixtures} $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} --plugin-development)
vl_add_smoke_test(plugin-tune-posix PASS "plugin tune: PASS POSIX workers drained"
                  SET VL_PLUGIN_TUNE_SMOKE= VL_PLUGIN_TUNE_POSIX= VL_PLUGIN_FIXTURES=@WORK@/cwd/fixtures
                      VL_PLUGIN_TUNE_INI=${plugin_tune_ini}
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/with-sim-ecu $<TARGET_FILE:velmora-sim-ecu> ${plugin_tune_ini}
                          VL_PLUGIN_TUNE_ECU_PORT -- ${with_fixtures} $<TARGET_FILE:velmora>
                          --smoke ${VL_DEMO_INI} --plugin-development)
vl_add_smoke_test(plugin-tune-no-definition PASS "plugin tune: FAIL create isolated project"
                  SET VL_PLUGIN_TUNE_SMOKE= VL_PLUGIN_FIXTURES=@WORK@/cwd/fixtures
                  COMMAND ${with_fixtures} $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} --plugin-development)
set_tests_properties(smoke.plugin-tune-no-definition PROPERTIES
                     PASS_REGULAR_EXPRESSION "plugin tune: FAIL create isolated project.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet;plugin tune: PASS")
vl_test(tst_plugintunerequests SOURCES tst_plugintunerequests.cpp DEPENDS vl_app)
# The same run with both examples installed from the signed test catalog.
vl_add_smoke_test(plugin-tune-signed PASS "plugin tune: PASS workers drain without replay"
                  SET VL_PLUGIN_TUNE_SMOKE= VL_PLUGIN_FIXTURES=@WORK@/cwd/fixtures VL_PLUGIN_TUNE_INI=${plugin_tune_ini}
                      VL_PLUGIN_SIGNED_CATALOG=${VL_SMOKE_CATALOG}
                  COMMAND ${with_fixtures} $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})

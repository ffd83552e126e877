# The plug-in scenarios of the self-test: their fixtures, made at build time,
# the helper tests and the smoke tests.
#
# <build>/test-plugins (VL_TEST_PLUGIN_DIR) holds the native test plug-ins
# as plugin-<package>.so with assets/velmora.png. Each smoke test runs on its
# own copy of it (tests/smoke/with-copy), so that a run that writes into its
# fixtures never changes the build's folder.
#
# <build>/test-catalog is the signed test catalog: publisher.json and one
# <package>.vlplugin per plug-in, signed with the build's throwaway
# third-party key (<build>/plugin-keys); no private key lives in the
# repository.

configure_file(${CMAKE_SOURCE_DIR}/app/resources/VLLogo.png ${VL_TEST_PLUGIN_DIR}/assets/velmora.png COPYONLY)

set(VL_SMOKE_CATALOG ${CMAKE_BINARY_DIR}/test-catalog)
add_executable(vl_make_smoke_catalog make_smoke_catalog.cpp)
target_include_directories(vl_make_smoke_catalog PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(vl_make_smoke_catalog PRIVATE vl_plugins)
set_target_properties(vl_make_smoke_catalog PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
string(REPLACE ";" "," tune_example_caps_list "${VL_TUNE_EXAMPLE_CAPS}")
string(REPLACE ";" "," fault_example_caps_list "${VL_FAULT_EXAMPLE_CAPS}")
set(smoke_catalog_packages
  background=org.velmora.examples.background=$<TARGET_FILE:plugin-background>=log,events,jobs
  fault=org.velmora.test.fault=$<TARGET_FILE:plugin-fault>=log,events
  hello-panels=org.velmora.examples.hello=$<TARGET_FILE:plugin-hello-panels>=log,events,ui
  live-telemetry=org.velmora.examples.telemetry=$<TARGET_FILE:plugin-live-telemetry>=log,events,ui,project.read,channels.read
  log-analyzer=org.velmora.examples.analyzer=$<TARGET_FILE:plugin-log-analyzer>=log,events,ui,project.read,datalog.read,jobs
  calibration-workbench=org.velmora.examples.calibration=$<TARGET_FILE:plugin-calibration-workbench>=${tune_example_caps_list}
  fuel-analysis-demo=org.velmora.examples.fuel=$<TARGET_FILE:plugin-fuel-analysis-demo>=${tune_example_caps_list}
  imgui-inspector=org.velmora.examples.imgui=$<TARGET_FILE:plugin-imgui-inspector>=log,events,ui,custom-window
  fault-injection=org.velmora.examples.fault=$<TARGET_FILE:plugin-fault-injection>=${fault_example_caps_list})
set(smoke_catalog_examples hello-panels live-telemetry log-analyzer calibration-workbench fuel-analysis-demo
  imgui-inspector fault-injection)
list(TRANSFORM smoke_catalog_examples PREPEND ${VL_SMOKE_CATALOG}/ OUTPUT_VARIABLE smoke_catalog_example_files)
list(TRANSFORM smoke_catalog_example_files APPEND .vlplugin)
add_custom_command(OUTPUT ${VL_SMOKE_CATALOG}/publisher.json ${VL_SMOKE_CATALOG}/background.vlplugin
                          ${VL_SMOKE_CATALOG}/fault.vlplugin
                          ${smoke_catalog_example_files}
  COMMAND vl_make_smoke_catalog ${VL_SMOKE_CATALOG} ${VL_PLUGIN_TEST_KEY_DIR}/thirdparty.pem
          ${VL_PLUGIN_TEST_KEY_DIR}/thirdparty.hex org.velmora org.velmora.test ${smoke_catalog_packages}
  DEPENDS vl_make_smoke_catalog plugin-background plugin-fault
          plugin-hello-panels plugin-live-telemetry plugin-log-analyzer plugin-calibration-workbench plugin-fuel-analysis-demo
          plugin-imgui-inspector plugin-fault-injection
  COMMENT "Signing the self-test's test catalog")
add_custom_target(vl_smoke_catalog ALL DEPENDS ${VL_SMOKE_CATALOG}/publisher.json
  ${VL_SMOKE_CATALOG}/background.vlplugin ${VL_SMOKE_CATALOG}/fault.vlplugin
  ${smoke_catalog_example_files})

# <build>/sdk is the SDK folder of the release acceptance: the calibration
# workbench example's synthetic ECU, the tune run's definition, which the
# mock ECU serves.
configure_file(${CMAKE_SOURCE_DIR}/tests/smoke/tune.ini
               ${CMAKE_BINARY_DIR}/sdk/examples/calibration-workbench/synthetic.ini COPYONLY)

# The signed install helper on a real plug-in manager.
vl_test(tst_signedsmokeplugin SOURCES tst_signedsmokeplugin.cpp StderrCapture.h DEPENDS vl_app)
target_compile_definitions(tst_signedsmokeplugin PRIVATE VL_SMOKE_CATALOG="${VL_SMOKE_CATALOG}"
                           VL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
add_dependencies(tst_signedsmokeplugin vl_smoke_catalog velmora-plugin-host)

set(with_fixtures ${CMAKE_SOURCE_DIR}/tests/smoke/with-copy ${VL_TEST_PLUGIN_DIR} fixtures --)
set(expect_silent ${CMAKE_SOURCE_DIR}/tests/smoke/expect-silent)

# Plug-in start and faults: development plug-ins, a hung worker, restart,
# drain and File > Exit; with --safe-mode, or without development plug-ins,
# loading is blocked and the run passes silently.
vl_add_smoke_test(plugin
                  PASS "plugin smoke: PASS jobs, native controls, hang isolation, restart, no GUI DLL, drain, reopen, app exit"
                  SET VL_PLUGIN_SMOKE= VL_PLUGIN_FIXTURES=@WORK@/cwd/fixtures
                      VL_PLUGIN_SMOKE_CAPTURE=@EVIDENCE@/plugins.png
                  COMMAND ${with_fixtures} $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} --plugin-development)
foreach(variant safe-mode:--safe-mode safe-mode-development:--safe-mode,--plugin-development no-development:)
  string(REPLACE ":" ";" parts "${variant}")
  list(GET parts 0 suffix)
  set(switches)
  list(LENGTH parts count)
  if(count GREATER 1)
    list(GET parts 1 switches)
    string(REPLACE "," ";" switches "${switches}")
  endif()
  vl_add_smoke_test(plugin-${suffix} PASS "silent pass: plugin smoke:"
                    SET VL_PLUGIN_SMOKE= VL_PLUGIN_FIXTURES=@WORK@/cwd/fixtures
                    VL_SMOKE_RECORD=@WORK@/record.txt
                    COMMAND ${with_fixtures} ${expect_silent} "plugin smoke:"
                            --record "manager shown, 0 plug-ins, development load refused: Plugins are disabled" --
                            $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} ${switches})
endforeach()

# Plug-in panels: the hello-panels example driven through its native
# controls, floating instances, a modal dialog, persistence and a hung and a
# crashed worker. The persist run (no faults) leaves its data folder for the
# restore run, a fresh process that must find the workspace panel restored.
# Without --plugin-development the development load is refused.
set(plugin_ui_pass "plugin UI smoke: PASS author UI, editing/clipboard/keyboard, bindings, 8 theme/size/scale cases, windows, instances, persistence, modal fault recovery")
vl_add_smoke_test(plugin-ui PASS "${plugin_ui_pass}"
                  SET VL_PLUGIN_UI_SMOKE= VL_PLUGIN_FIXTURES=@WORK@/cwd/fixtures VL_PLUGIN_UI_CAPTURE_DIR=@EVIDENCE@
                  COMMAND ${with_fixtures} $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} --plugin-development)
vl_add_smoke_test(plugin-ui-persist PASS "${plugin_ui_pass}"
                  SET VL_PLUGIN_UI_SMOKE= VL_PLUGIN_UI_NO_FAULT= VL_PLUGIN_FIXTURES=@WORK@/cwd/fixtures
                      VL_SMOKE_SETTINGS_DIR=@WORK@/settings
                  COMMAND ${with_fixtures} $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} --plugin-development)
vl_add_smoke_test(plugin-ui-restore PASS "plugin UI smoke: PASS fresh-process persisted state and no action replay"
                  SET VL_PLUGIN_UI_SMOKE= VL_PLUGIN_UI_RESTORE_ONLY= VL_PLUGIN_FIXTURES=@WORK@/cwd/fixtures
                      VL_SMOKE_SETTINGS_DIR=${CMAKE_BINARY_DIR}/smoke-work/plugin-ui-persist/settings
                  COMMAND ${with_fixtures} $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} --plugin-development)
set_tests_properties(smoke.plugin-ui-persist PROPERTIES FIXTURES_SETUP plugin_ui_state)
set_tests_properties(smoke.plugin-ui-restore PROPERTIES FIXTURES_REQUIRED plugin_ui_state)
vl_add_smoke_test(plugin-ui-no-development PASS "plugin UI smoke: FAIL load SDK-only example"
                  SET VL_PLUGIN_UI_SMOKE= VL_PLUGIN_FIXTURES=@WORK@/cwd/fixtures
                  COMMAND ${with_fixtures} $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.plugin-ui-no-development PROPERTIES
                     PASS_REGULAR_EXPRESSION "plugin UI smoke: FAIL load SDK-only example.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")

# Cascading selects: Make, Model and Tune filled one after the other by the
# cascading-selects example, with a 2 x 12 preview.
vl_add_smoke_test(plugin-ui-cascade
                  PASS "plugin UI smoke: PASS native cascading Make/Model/Tune, empty selects, dropdown bounds, 2x12 table preview and reset"
                  SET VL_PLUGIN_UI_SMOKE= VL_PLUGIN_CASCADE_SMOKE= VL_PLUGIN_FIXTURES=@WORK@/cwd/fixtures
                      VL_PLUGIN_UI_CAPTURE_DIR=@EVIDENCE@
                  COMMAND ${with_fixtures} $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} --plugin-development)
vl_add_smoke_test(plugin-ui-cascade-no-development PASS "plugin UI smoke: FAIL load cascading plugin"
                  SET VL_PLUGIN_UI_SMOKE= VL_PLUGIN_CASCADE_SMOKE= VL_PLUGIN_FIXTURES=@WORK@/cwd/fixtures
                  COMMAND ${with_fixtures} $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.plugin-ui-cascade-no-development PROPERTIES
                     PASS_REGULAR_EXPRESSION "plugin UI smoke: FAIL load cascading plugin.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")

# Plug-in reads: live telemetry and log analysis by two example plug-ins on
# a synthetic project connected to the mock ECU.
vl_add_smoke_test(plugin-read PASS "plugin read smoke passed"
                  SET VL_PLUGIN_READ_SMOKE= VL_PLUGIN_FIXTURES=@WORK@/cwd/fixtures VL_PLUGIN_READ_INI=${VL_DEMO_INI}
                      VL_PLUGIN_READ_EVIDENCE=@EVIDENCE@
                  COMMAND ${with_fixtures} $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} --plugin-development)
vl_add_smoke_test(plugin-read-no-development PASS "plugin reads: FAIL install example plug-ins"
                  SET VL_PLUGIN_READ_SMOKE= VL_PLUGIN_FIXTURES=@WORK@/cwd/fixtures VL_PLUGIN_READ_INI=${VL_DEMO_INI}
                  COMMAND ${with_fixtures} $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.plugin-read-no-development PROPERTIES
                     PASS_REGULAR_EXPRESSION "plugin reads: FAIL install example plug-ins.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")
# Plug-in reads under load: the live-data poll and a recording timed for
# 30 s without five read workers (VL_PLUGIN_READ_LOAD), 30 s with them and
# 30 s again once they have ended, alone on the machine, since it measures
# timing. The workers run at a lower priority than the program, so that they
# do not delay the poll. The loaded run is judged against the weaker of the
# two baselines beside it, which measure what the machine gives at that
# moment: it holds the 100 Hz band as a quiet machine does, or keeps 90 % of
# what the baselines polled and recorded. An attempt whose two baselines
# disagree by more than 10 % (the machine's load changed under it) has no
# verdict; the run gets up to three attempts, and when every attempt is such
# a one the test is skipped, never passed. Its waits end at the event; their
# bound of a minute only ends a run that would hang.
# By hand:
#   VL_PLUGIN_READ_SMOKE= VL_PLUGIN_READ_LOAD= VL_PLUGIN_FIXTURES=<copy of test-plugins> \
#     velmora --smoke <demo definition> --plugin-development
vl_add_smoke_test(plugin-read-load PASS "plugin read smoke passed" RUN_SERIAL
                  SET VL_PLUGIN_READ_SMOKE= VL_PLUGIN_READ_LOAD= VL_PLUGIN_FIXTURES=@WORK@/cwd/fixtures
                      VL_PLUGIN_READ_INI=${VL_DEMO_INI} VL_PLUGIN_READ_EVIDENCE=@EVIDENCE@
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/retry-timing 3
                          --skip "plugin reads: SKIP the machine is too busy to measure" --
                          ${with_fixtures} $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} --plugin-development)
set_tests_properties(smoke.plugin-read-load PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
vl_test(tst_pollstatistics SOURCES tst_pollstatistics.cpp DEPENDS vl_app)
vl_test(tst_pluginreadrequest SOURCES tst_pluginreadrequest.cpp DEPENDS vl_app)

# The plug-in store against a local registry: the registry tool serves a
# folder of its own on a port of 127.0.0.1 the system finds free, and the
# program, pointed at it from the start, sets it up there with
# <build>/registry-fixtures' signed catalog and the bundled primecal package.
file(READ ${VL_REGISTRY_FIXTURES}/test-registry-key.pub.hex registry_key_hex)
string(STRIP "${registry_key_hex}" registry_key_hex)
vl_add_smoke_test(registry PASS "registry: PASS done"
                  SET VL_REGISTRY_SMOKE= VL_REGISTRY_BIN=$<TARGET_FILE:velmora-test-registry>
                      VL_REGISTRY_FIXTURES=${VL_REGISTRY_FIXTURES}
                      VL_REGISTRY_PACKAGE=${VL_BUNDLED_PLUGINS_OUTPUT}/primecal.vlplugin
                      VL_REGISTRY_EVIDENCE=@EVIDENCE@ VL_PLUGIN_REGISTRY_KEY=${registry_key_hex}
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/with-registry $<TARGET_FILE:velmora-test-registry> --
                          $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
vl_test(tst_registrysmoke SOURCES tst_registrysmoke.cpp DEPENDS vl_app)
target_include_directories(tst_registrysmoke PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(tst_registrysmoke PRIVATE VL_REGISTRY_FIXTURES="${VL_REGISTRY_FIXTURES}")

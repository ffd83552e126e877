# The primecal plug-in's wizard driven end to end: the compiled plug-in
# (<build>/plugins/primecal, its development manifest beside the library)
# on a project of tests/smoke/primecal.ini, once on the custom engine and
# once with the data folder tests/smoke/primecal-data, whose engine, parts
# and tables replace the plug-in's built-in ones, and on the custom engine
# once more on tests/smoke/primecal-fome.ini. Without
# --plugin-development the development load is refused.

set(primecal_manifest ${CMAKE_BINARY_DIR}/plugins/primecal/primecal.json)
set(primecal_ini ${CMAKE_SOURCE_DIR}/tests/smoke/primecal.ini)
set(primecal_data ${CMAKE_SOURCE_DIR}/tests/smoke/primecal-data)

vl_add_smoke_test(primecal PASS "primecal: PASS worker drained"
                  SET VL_PRIMECAL_SMOKE= VL_PRIMECAL_INI=${primecal_ini} VL_PRIMECAL_MANIFEST=${primecal_manifest}
                      VL_PRIMECAL_EVIDENCE=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} --plugin-development)
vl_add_smoke_test(primecal-data PASS "primecal: PASS worker drained"
                  SET VL_PRIMECAL_SMOKE= VL_PRIMECAL_INI=${primecal_ini} VL_PRIMECAL_MANIFEST=${primecal_manifest}
                      VL_PRIMECAL_DATA_DIR=${primecal_data} VL_PRIMECAL_EVIDENCE=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} --plugin-development)
# The same walk from a start at 150 %, where the wizard's catalogue lists
# scroll sideways rather than cut their headings.
vl_add_smoke_test(primecal-150 PASS "primecal: PASS worker drained"
                  SET VL_PRIMECAL_SMOKE= VL_PRIMECAL_INI=${primecal_ini} VL_PRIMECAL_MANIFEST=${primecal_manifest}
                      VL_PRIMECAL_EVIDENCE=@EVIDENCE@
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/at-interface-size 1.5
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} --plugin-development)
# And from a start at 75 %, the least size a user can choose.
vl_add_smoke_test(primecal-75 PASS "primecal: PASS worker drained"
                  SET VL_PRIMECAL_SMOKE= VL_PRIMECAL_INI=${primecal_ini} VL_PRIMECAL_MANIFEST=${primecal_manifest}
                      VL_PRIMECAL_EVIDENCE=@EVIDENCE@
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/at-interface-size 0.75
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} --plugin-development)
# The same walk on a definition of the FOME shape: a cylinder count kept
# from the firing order, dwell over RPM only; applied without a refusal.
vl_add_smoke_test(primecal-fome PASS "primecal: PASS worker drained"
                  SET VL_PRIMECAL_SMOKE= VL_PRIMECAL_INI=${CMAKE_SOURCE_DIR}/tests/smoke/primecal-fome.ini
                      VL_PRIMECAL_SHAPE=fome VL_PRIMECAL_MANIFEST=${primecal_manifest} VL_PRIMECAL_EVIDENCE=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} --plugin-development)
vl_add_smoke_test(primecal-no-development PASS "primecal: FAIL load the compiled Primecal plugin"
                  SET VL_PRIMECAL_SMOKE= VL_PRIMECAL_INI=${primecal_ini} VL_PRIMECAL_MANIFEST=${primecal_manifest}
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.primecal-no-development PROPERTIES
                     PASS_REGULAR_EXPRESSION "primecal: FAIL load the compiled Primecal plugin.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")

# The scenario's expected tune values after Apply.
vl_test(tst_primecalchecks SOURCES tst_primecalchecks.cpp DEPENDS vl_app)

# The plug-ins that ship with the program, as a first start meets them:
# <build>/test-bundled holds the primecal package signed with the build's
# throwaway built-in key (<build>/plugin-keys/builtin.pem), which such a
# build also carries as its built-in publisher key. The run's settings and
# data folder is the self-test's own fresh one. A build with a real
# publisher key has no throwaway key to sign with and leaves the run out.
if(TARGET pack-plugin AND NOT VL_PLUGIN_PUBLISHER_KEY AND EXISTS ${VL_PLUGIN_TEST_KEY_DIR}/builtin.pem)
  set(VL_TEST_BUNDLED_DIR ${CMAKE_BINARY_DIR}/test-bundled)
  set(test_bundled_package ${VL_TEST_BUNDLED_DIR}/primecal.vlplugin)
  add_custom_command(OUTPUT ${test_bundled_package}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VL_TEST_BUNDLED_DIR}
    COMMAND pack-plugin ${primecal_manifest} ${CMAKE_SOURCE_DIR}/plugins/primecal/packaging/primecal-package.json
            $<TARGET_FILE:primecal> ${VL_PLUGIN_TEST_KEY_DIR}/builtin.pem ${test_bundled_package}
    DEPENDS pack-plugin primecal ${primecal_manifest} ${CMAKE_SOURCE_DIR}/plugins/primecal/packaging/primecal-package.json
    COMMENT "Signing the self-test's shipped primecal package")
  add_custom_target(vl_test_bundled ALL DEPENDS ${test_bundled_package})

  vl_add_smoke_test(bundled PASS "primecal: PASS worker drained"
                    SET VL_BUNDLED_SMOKE= VL_BUNDLED_PLUGINS_DIR=${VL_TEST_BUNDLED_DIR} VL_PRIMECAL_EVIDENCE=@EVIDENCE@
                    COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
  # An empty shipped folder: no Plugins step, so the run stops at once at
  # the missing package.
  vl_add_smoke_test(bundled-missing PASS "primecal: FAIL signed Primecal package found and verified without a trust store"
                    SET VL_BUNDLED_SMOKE= VL_BUNDLED_PLUGINS_DIR=@WORK@/cwd
                    COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
  set_tests_properties(smoke.bundled-missing PROPERTIES
                       PASS_REGULAR_EXPRESSION "primecal: bundled   error ''.*primecal: FAIL signed Primecal package found and verified without a trust store.*run-smoke: FAIL exit code 1"
                       FAIL_REGULAR_EXPRESSION "QML:;not built yet")
  # The shipped package with sixteen bytes of its contents zeroed: it is
  # listed under its file name with the verification error, which the run
  # prints before it stops.
  set(VL_TEST_CORRUPT_BUNDLED_DIR ${CMAKE_BINARY_DIR}/test-bundled-corrupt)
  set(test_corrupt_package ${VL_TEST_CORRUPT_BUNDLED_DIR}/primecal.vlplugin)
  add_custom_command(OUTPUT ${test_corrupt_package}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VL_TEST_CORRUPT_BUNDLED_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${test_bundled_package} ${test_corrupt_package}
    COMMAND dd if=/dev/zero of=${test_corrupt_package} bs=1 seek=512 count=16 conv=notrunc status=none
    DEPENDS ${test_bundled_package}
    COMMENT "Corrupting a copy of the self-test's shipped primecal package")
  add_custom_target(vl_test_bundled_corrupt ALL DEPENDS ${test_corrupt_package})
  vl_add_smoke_test(bundled-corrupt PASS "primecal: FAIL signed Primecal package found and verified without a trust store"
                    SET VL_BUNDLED_SMOKE= VL_BUNDLED_PLUGINS_DIR=${VL_TEST_CORRUPT_BUNDLED_DIR}
                    COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
  set_tests_properties(smoke.bundled-corrupt PROPERTIES
                       PASS_REGULAR_EXPRESSION "primecal: bundled primecal.vlplugin  error '[^']+'.*primecal: FAIL signed Primecal package found and verified without a trust store.*run-smoke: FAIL exit code 1"
                       FAIL_REGULAR_EXPRESSION "QML:;not built yet")
endif()

# The firmware scenario. The package inspection wants a build signature of a
# known firmware family (brand, dotted parts, board), so it runs on the demonstration definition with its
# signature renamed; the demonstration definition as it is fails at the
# inspection.

vl_test(tst_firmwarefixtures SOURCES tst_firmwarefixtures.cpp DEPENDS vl_app)
set(firmware_source ${CMAKE_SOURCE_DIR}/app/resources/demo/rusefi_simulator_windows.ini)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${firmware_source})
file(READ ${firmware_source} firmware_definition)
string(REPLACE "\"velmora simulator 1.0\"" "\"rusEFI master.2026.01.01.vlsim.1\"" firmware_definition "${firmware_definition}")
set(VL_FIRMWARE_INI ${CMAKE_BINARY_DIR}/tests/smoke/firmware.ini)
file(WRITE ${VL_FIRMWARE_INI} "${firmware_definition}")

set(firmware_pass "firmware: PASS native window, ECU/local tune backups, Mock hardware exclusion, failed-flash INI preservation, fake DFU backup/erase/program/verify, matching INI adoption/persistence, reconnect")
vl_add_smoke_test(firmware PASS "${firmware_pass}"
                  SET VL_FIRMWARE_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_FIRMWARE_INI})
vl_add_smoke_test(firmware-unknown-signature PASS "firmware: FAIL package inspection:"
                  SET VL_FIRMWARE_ONLY=
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.firmware-unknown-signature PROPERTIES
                     PASS_REGULAR_EXPRESSION "firmware: FAIL package inspection: [^\n]*.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")

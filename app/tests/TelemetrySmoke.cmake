# The telemetry scenario: the preferences window's Discord setting, and the
# delivery of a session event to a loopback endpoint answering 204; an
# endpoint answering 200 leaves the event queued for retry.

add_executable(telemetry-endpoint telemetry_endpoint.cpp)
target_compile_options(telemetry-endpoint PRIVATE ${VL_WARNINGS})
target_link_libraries(telemetry-endpoint PRIVATE Qt6::Core Qt6::Network)
target_include_directories(telemetry-endpoint PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
set_target_properties(telemetry-endpoint PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

vl_add_smoke_test(telemetry PASS "telemetry smoke: PASS settings toggle and delivery"
                  SET VL_TELEMETRY_SMOKE= VL_TELEMETRY_CAPTURE=@EVIDENCE@/telemetry-settings.png
                  COMMAND $<TARGET_FILE:telemetry-endpoint> 204 -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.telemetry PROPERTIES
                     PASS_REGULAR_EXPRESSION "telemetry smoke installation=[^\n]+\n.*telemetry smoke: PASS.*telemetry endpoint: [1-9][0-9]* event\\(s\\) received, [1-9]"
                     FAIL_REGULAR_EXPRESSION "run-smoke: FAIL;QML:;not built yet")
# Without an endpoint only the settings are checked, and nothing is sent.
vl_add_smoke_test(telemetry-settings-only PASS "telemetry smoke: PASS settings toggle and delivery"
                  SET VL_TELEMETRY_SMOKE=
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.telemetry-settings-only PROPERTIES
                     FAIL_REGULAR_EXPRESSION "telemetry smoke installation=")
vl_add_smoke_test(telemetry-answer-200 PASS "telemetry smoke: FAIL Telemetry queued for retry"
                  SET VL_TELEMETRY_SMOKE=
                  COMMAND $<TARGET_FILE:telemetry-endpoint> 200 -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.telemetry-answer-200 PROPERTIES
                     PASS_REGULAR_EXPRESSION "telemetry smoke: FAIL Telemetry queued for retry.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")

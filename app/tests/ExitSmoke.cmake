# The exit scenario: File → Exit after the firmware and Lua editor windows
# were opened and closed, connected to the simulated ECU. The program must
# end by itself within 5 s of choosing Exit.

vl_add_smoke_test(exit PASS "smoke: exit: PASS 2 tool windows opened and closed while connected"
                  SET VL_EXIT_SMOKE=
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/ends-after "smoke: exit: File → Exit chosen" 5
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})

# The same with a development plug-in running when Exit is chosen: the close
# waits for its worker to stop, and no longer.
vl_add_smoke_test(exit-plugin PASS "smoke: exit: PASS 2 tool windows opened and closed while connected"
                  SET VL_EXIT_SMOKE= VL_EXIT_SMOKE_PLUGIN=@WORK@/cwd/fixtures/plugin-echo.json
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/with-copy ${VL_TEST_PLUGIN_DIR} fixtures --
                          ${CMAKE_SOURCE_DIR}/tests/smoke/ends-after "smoke: exit: File → Exit chosen" 5
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI} --plugin-development)

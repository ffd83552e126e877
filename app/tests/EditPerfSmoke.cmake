# The edit timing probe on its own definition: the default values leave the
# field at 6, which the page digest shows (the same on every run); an empty
# part of the value list writes 0; an unknown field is refused and leaves
# the page as it was; a project that does not open fails; a named project
# is timed in a copy and the original stays as it was.
set(edit_perf_ini ${CMAKE_SOURCE_DIR}/tests/smoke/edit-perf.ini)
set(edit_perf_open "editperf: open engineChars sync [0-9]+ ms, then stall [0-9]+ ms\n")
set(edit_perf_six "0f29b02f9eff3b0f2b9bba51e299b6a0b7493ff0")
set(edit_perf_zero "05fe405753166f125559e7c9ac558654f107c7e9")
set(edit_perf_four "f4533a73e647c710d3ddbfb253de66e1ac8a6891")
set(edit_perf_stall "sync [0-9]+ ms, then stall [0-9]+ ms\n")

vl_add_smoke_test(edit-perf PASS "editperf: page 1 sha1 ${edit_perf_six}" SET VL_EDIT_PERF=
                  COMMAND $<TARGET_FILE:velmora> --smoke ${edit_perf_ini})
set_tests_properties(smoke.edit-perf PROPERTIES
  PASS_REGULAR_EXPRESSION "${edit_perf_open}editperf: cylindersCount = 6 \\(ok\\) ${edit_perf_stall}editperf: cylindersCount = 4 \\(ok\\) ${edit_perf_stall}editperf: cylindersCount = 6 \\(ok\\) ${edit_perf_stall}editperf: page 1 sha1 ${edit_perf_six}\n"
  FAIL_REGULAR_EXPRESSION "QML:;not built yet;run-smoke: FAIL")

vl_add_smoke_test(edit-perf-empty-part PASS "editperf: page 1 sha1 ${edit_perf_four}"
                  SET VL_EDIT_PERF= VL_EDIT_PERF_VALUES=6,,4
                  COMMAND $<TARGET_FILE:velmora> --smoke ${edit_perf_ini})
set_tests_properties(smoke.edit-perf-empty-part PROPERTIES
  PASS_REGULAR_EXPRESSION "editperf: cylindersCount = 6 \\(ok\\) ${edit_perf_stall}editperf: cylindersCount =  \\((ok|rejected)\\) ${edit_perf_stall}editperf: cylindersCount = 4 \\(ok\\) ${edit_perf_stall}editperf: page 1 sha1 ${edit_perf_four}\n"
  FAIL_REGULAR_EXPRESSION "QML:;not built yet;run-smoke: FAIL")

vl_add_smoke_test(edit-perf-unknown-field PASS "editperf: page 1 sha1 ${edit_perf_zero}"
                  SET VL_EDIT_PERF= VL_EDIT_PERF_FIELD=noSuchField VL_EDIT_PERF_VALUES=7
                  COMMAND $<TARGET_FILE:velmora> --smoke ${edit_perf_ini})
set_tests_properties(smoke.edit-perf-unknown-field PROPERTIES
  PASS_REGULAR_EXPRESSION "editperf: noSuchField = 7 \\(rejected\\) ${edit_perf_stall}editperf: page 1 sha1 ${edit_perf_zero}\n"
  FAIL_REGULAR_EXPRESSION "QML:;not built yet;run-smoke: FAIL;\\(ok\\)")

vl_add_smoke_test(edit-perf-missing-project PASS "editperf: FAIL open project @WORK@/none.vlproj"
                  SET VL_EDIT_PERF= VL_EDIT_PERF_PROJECT=@WORK@/none.vlproj
                  COMMAND $<TARGET_FILE:velmora> --smoke ${edit_perf_ini})
set_tests_properties(smoke.edit-perf-missing-project PROPERTIES
  PASS_REGULAR_EXPRESSION "editperf: FAIL open project [^\n]*/none.vlproj\n.*run-smoke: FAIL exit code 1"
  FAIL_REGULAR_EXPRESSION "QML:;not built yet;editperf: open")

vl_add_smoke_test(edit-perf-project PASS "left unchanged: ${dash_fixtures}/project"
                  SET VL_EDIT_PERF= VL_EDIT_PERF_PROJECT=${dash_fixtures}/project/Fixtures.vlproj
                      VL_EDIT_PERF_FIELD=rpmLimit VL_EDIT_PERF_VALUES=6000
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/left-unchanged ${dash_fixtures}/project
                          -- $<TARGET_FILE:velmora> --smoke ${edit_perf_ini})
set_tests_properties(smoke.edit-perf-project PROPERTIES
  PASS_REGULAR_EXPRESSION "editperf: rpmLimit = 6000 \\(ok\\) ${edit_perf_stall}.*left unchanged: "
  FAIL_REGULAR_EXPRESSION "QML:;not built yet;run-smoke: FAIL"
  FIXTURES_REQUIRED dash_import)

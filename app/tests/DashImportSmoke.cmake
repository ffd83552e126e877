# The dashboard import scenario. Its inputs are made by the program's own
# export (make-dash-import-fixtures) before the first of its tests runs.

add_executable(make-dash-import-fixtures make_dash_import_fixtures.cpp)
target_compile_options(make-dash-import-fixtures PRIVATE ${VL_WARNINGS})
target_link_libraries(make-dash-import-fixtures PRIVATE vl_app)
set_target_properties(make-dash-import-fixtures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
set(dash_fixtures ${CMAKE_BINARY_DIR}/tests/smoke/dash-import)
add_test(NAME dash_import_fixtures COMMAND make-dash-import-fixtures ${VL_DEMO_INI} ${dash_fixtures})
set_tests_properties(dash_import_fixtures PROPERTIES FIXTURES_SETUP dash_import)

# Dash mode: a package and a layout file (an empty part between them), each
# page's pictures loaded and on screen. ($<SEMICOLON> keeps the list
# separator out of CMake's own lists.)
vl_add_smoke_test(dash-import PASS "dash import: ${dash_fixtures}/images.vldash -> 1 page(s)"
                  SET "VL_DASH_IMPORT_FILE=${dash_fixtures}/images.vldash$<SEMICOLON>$<SEMICOLON>${dash_fixtures}/layout/images.json"
                      VL_DASH_IMPORT_EXPECT=Images VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.dash-import PROPERTIES
                     PASS_REGULAR_EXPRESSION "\"Images\" bg \"[^\"]*\" widgets 2, images shown 2/2.*\"Images\" bg \"[^\"]*\" widgets 2, images shown 2/2"
                     FAIL_REGULAR_EXPRESSION "run-smoke: FAIL;QML:;not built yet")

# Tuning mode on a definition with two tuning views: the last one deleted
# stays deleted, the first one saved without its stamps is rebuilt.
vl_add_smoke_test(dash-import-tuning PASS "dash import: \"Boost View\" stripped by an older build was rebuilt"
                  SET VL_DASH_IMPORT_MODE=tuning "VL_DASH_IMPORT_EXPECT=Boost View$<SEMICOLON>Fuel View"
                  COMMAND $<TARGET_FILE:velmora> --smoke ${dash_fixtures}/tuning-views.ini)
set_tests_properties(smoke.dash-import-tuning PROPERTIES
                     PASS_REGULAR_EXPRESSION "dash import: deleted \"Fuel View\" stays deleted"
                     FAIL_REGULAR_EXPRESSION "run-smoke: FAIL;QML:;not built yet")
set_tests_properties(smoke.dash-import smoke.dash-import-tuning PROPERTIES FIXTURES_REQUIRED dash_import)

# Expected failures, one row each: name|failure line (a regular expression)|setting|...
# Each ends with exit code 1 and its line.
set(dash_failures
  "clear-picture|dash import: page [0-9]+ image hidden: [^\n]+\n.*dash import: 1 image\\(s\\) failed to load or were hidden|VL_DASH_IMPORT_FILE=${dash_fixtures}/hidden/images.json"
  "missing-file|dash import: [^\n]*/missing.vldash: [^\n]+|VL_DASH_IMPORT_FILE=@WORK@/missing.vldash"
  "missing-page|dash import: page missing: Nope \\(have [^\n]*Images\\)|VL_DASH_IMPORT_FILE=${dash_fixtures}/images.vldash|VL_DASH_IMPORT_EXPECT=Nope"
  "capital-mode|dash import: page missing: Boost View|VL_DASH_IMPORT_MODE=Tuning|VL_DASH_IMPORT_EXPECT=Boost View"
  "missing-project|dash import: open project [^\n]*/none.vlproj|VL_DASH_IMPORT_MODE=|VL_DASH_IMPORT_PROJECT=@WORK@/none.vlproj")
foreach(row ${dash_failures})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 case)
  list(GET fields 1 expected)
  list(SUBLIST fields 2 -1 settings)
  vl_add_smoke_test(dash-import-${case} PASS "dash import: expected failure"
                    SET ${settings}
                    COMMAND $<TARGET_FILE:velmora> --smoke ${dash_fixtures}/tuning-views.ini)
  set_tests_properties(smoke.dash-import-${case} PROPERTIES
                       PASS_REGULAR_EXPRESSION "${expected}.*run-smoke: FAIL exit code 1"
                       FAIL_REGULAR_EXPRESSION "QML:;not built yet"
                       FIXTURES_REQUIRED dash_import)
endforeach()

# A project named by VL_DASH_IMPORT_PROJECT is opened as an offline copy:
# the import lands in the copy and the original folder stays as it was.
vl_add_smoke_test(dash-import-project PASS "left unchanged: ${dash_fixtures}/project"
                  SET VL_DASH_IMPORT_FILE=${dash_fixtures}/images.vldash
                      VL_DASH_IMPORT_PROJECT=${dash_fixtures}/project/Fixtures.vlproj
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/left-unchanged ${dash_fixtures}/project
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.dash-import-project PROPERTIES FIXTURES_REQUIRED dash_import)

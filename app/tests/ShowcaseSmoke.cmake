# The showcase recording in stills mode on the demonstration definition: four
# pictures of the demo project on the built-in simulated ECU. An empty output
# path is refused before anything is made.

vl_add_smoke_test(showcase-stills PASS "shots: 4 *.png written" RUN_SERIAL
                  SET VL_SHOWCASE_OUTPUT=@EVIDENCE@ VL_SHOWCASE_STILLS= VL_LAYOUT_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/count-shots "*.png" 4
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.showcase-stills PROPERTIES
                     PASS_REGULAR_EXPRESSION "showcase: stills saved to ${CMAKE_BINARY_DIR}/smoke-evidence/showcase-stills\n.*shots: 4 [*][.]png written"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet;run-smoke: FAIL")
vl_add_smoke_test(showcase-no-output PASS "showcase: provide a new output path and ffmpeg executable"
                  SET VL_SHOWCASE_OUTPUT= VL_SHOWCASE_STILLS=
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.showcase-no-output PROPERTIES
                     PASS_REGULAR_EXPRESSION "showcase: provide a new output path and ffmpeg executable\n.*run-smoke: FAIL exit code 1"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet")
# Expected failures, each with its reason and exit code 1: a video whose
# output path already exists (here the work folder), and tuning views whose
# section header is not written exactly.
function(showcase_failure name line pattern)
  vl_add_smoke_test(showcase-${name} PASS "${line}" SET ${ARGN}
                    COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
  set_tests_properties(smoke.showcase-${name} PROPERTIES
                       PASS_REGULAR_EXPRESSION "${pattern}\n.*run-smoke: FAIL exit code 1"
                       FAIL_REGULAR_EXPRESSION "QML:;not built yet;stills saved")
endfunction()
showcase_failure(existing-video "showcase: provide a new output path and ffmpeg executable"
                 "showcase: provide a new output path and ffmpeg executable"
                 VL_SHOWCASE_OUTPUT=@WORK@ VL_SHOWCASE_FFMPEG=ffmpeg)
showcase_failure(views-lowercase "showcase: VL_SHOWCASE_VIEWS has no [TuningViews]"
                 "showcase: VL_SHOWCASE_VIEWS has no [[]TuningViews]"
                 VL_SHOWCASE_OUTPUT=@EVIDENCE@ VL_SHOWCASE_STILLS=
                 VL_SHOWCASE_VIEWS=${CMAKE_SOURCE_DIR}/tests/smoke/showcase-views-lowercase.ini)

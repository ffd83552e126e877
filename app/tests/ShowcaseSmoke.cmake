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

# The film: the timetable and frames on their own, then the whole film on the
# demonstration definition with a "Fuel Tab" tuning view made by the
# program's own export (make-showcase-views) before the film runs. The
# encoder's video must hold all 1296 frames.
vl_test(tst_showcaseframes SOURCES tst_showcaseframes.cpp DEPENDS vl_app)
add_executable(make-showcase-views make_showcase_views.cpp)
target_compile_options(make-showcase-views PRIVATE ${VL_WARNINGS})
target_link_libraries(make-showcase-views PRIVATE vl_app)
set_target_properties(make-showcase-views PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
set(showcase_views ${CMAKE_BINARY_DIR}/tests/smoke/showcase-views.ini)
add_test(NAME showcase_views COMMAND make-showcase-views ${VL_DEMO_INI} ${showcase_views})
set_tests_properties(showcase_views PROPERTIES FIXTURES_SETUP showcase_views)

vl_add_smoke_test(showcase-video PASS "showcase: PASS, 1296 frames, 54 seconds, isolated synthetic data" RUN_SERIAL
                  SET VL_SHOWCASE_OUTPUT=@EVIDENCE@/demo.mp4 VL_SHOWCASE_FFMPEG=ffmpeg
                      VL_SHOWCASE_VIEWS=${showcase_views}
                  COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/count-frames 1296
                          -- $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
set_tests_properties(smoke.showcase-video PROPERTIES
                     PASS_REGULAR_EXPRESSION "showcase: scene 6 at frame 1104\n.*showcase: PASS, 1296 frames, 54 seconds, isolated synthetic data\n.*frames: 1296 in the video, 3 sample pictures"
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet;run-smoke: FAIL"
                     FIXTURES_REQUIRED showcase_views)

# Encoders that fail the film, each with its reason and exit code 1: a
# program that does not exist, and one that exits at once without reading.
showcase_failure(encoder-missing "showcase: encoder did not start" "showcase: encoder did not start"
                 VL_SHOWCASE_OUTPUT=@EVIDENCE@/demo.mp4 VL_SHOWCASE_FFMPEG=@WORK@/no-such-encoder
                 VL_SHOWCASE_VIEWS=${showcase_views})
showcase_failure(encoder-exits "showcase: scene 0 at frame 0"
                 "showcase: (encoder write failed|encoder stalled|encoding failed)"
                 VL_SHOWCASE_OUTPUT=@EVIDENCE@/demo.mp4 VL_SHOWCASE_FFMPEG=true
                 VL_SHOWCASE_VIEWS=${showcase_views})
set_tests_properties(smoke.showcase-encoder-missing smoke.showcase-encoder-exits PROPERTIES
                     FIXTURES_REQUIRED showcase_views)
set_tests_properties(smoke.showcase-encoder-missing PROPERTIES
                     FAIL_REGULAR_EXPRESSION "QML:;not built yet;showcase: scene")

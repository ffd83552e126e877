# The ends from outside under a real X server: a signal, or the X server
# ending, with the save working or failing; each keeps the unsaved cell and
# the next start tells it. Skipped where Xvfb is not installed.

find_program(VL_XVFB Xvfb)
if(VL_XVFB)
  foreach(end "term;works" "hup;read-only" "int;read-only" "display;works" "display;read-only")
    list(GET end 0 how)
    list(GET end 1 save)
    add_test(NAME smoke.ended-from-outside.${how}.${save}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/ended-from-outside ${how} ${save}
                     $<TARGET_FILE:velmora> $<TARGET_FILE:velmora-cli> ${VL_DEMO_INI})
    set_tests_properties(smoke.ended-from-outside.${how}.${save} PROPERTIES
      LABELS smoke PASS_REGULAR_EXPRESSION "ended-from-outside: PASS" FAIL_REGULAR_EXPRESSION "ended-from-outside: FAIL")
  endforeach()
endif()

# Shared helpers for the project's targets.

set(VL_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# vl_library(<area> SOURCES ... DEPENDS ...)
# Creates the static library vl_<area> whose headers are included as "<area>/Header.h".
function(vl_library area)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(vl_${area} STATIC ${ARG_SOURCES})
  target_include_directories(vl_${area} PUBLIC ${CMAKE_SOURCE_DIR}/lib)
  target_compile_options(vl_${area} PRIVATE ${VL_WARNINGS})
  target_link_libraries(vl_${area} PUBLIC ${ARG_DEPENDS})
endfunction()

# vl_test(<name> SOURCES ... DEPENDS ... [ENV var=value ...])
# A Qt Test executable registered with CTest; GUI tests run offscreen.
function(vl_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VL_WARNINGS})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_DEPENDS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VL_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENV}")
endfunction()

# vl_loopback_tls(<var> <name> ...)
# Throwaway certificates for loopback HTTPS servers in tests: for each name,
# <name>.pem and <name>.key for 127.0.0.1, made once by the build in one folder
# whose path goes to <var>.
function(vl_loopback_tls var)
  set(dir ${CMAKE_BINARY_DIR}/tests/loopback-tls)
  file(MAKE_DIRECTORY ${dir})
  find_program(VL_OPENSSL openssl REQUIRED)
  foreach(name ${ARGN})
    if(NOT EXISTS ${dir}/${name}.pem)
      execute_process(COMMAND ${VL_OPENSSL} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
                        -days 3650 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1
                        -keyout ${dir}/${name}.key -out ${dir}/${name}.pem
                      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
      if(rc)
        message(FATAL_ERROR "cannot make the throwaway certificate ${name}")
      endif()
    endif()
  endforeach()
  set(${var} ${dir} PARENT_SCOPE)
endfunction()

# vl_add_smoke_test(<name> PASS <line> [SET var=value ...] [RUN_SERIAL]
#                   COMMAND <program> [arg ...])
# A self-test of the graphical program registered as smoke.<name> with the
# label "smoke": tests/smoke/run-smoke runs it with its own emptied home,
# temporary, working and evidence folders (<build>/smoke-work/<name>/ and
# <build>/smoke-evidence/<name>/) and a fixed locale, time zone and font
# set. It passes on exit code 0 with the exact PASS line and no "QML:" or
# "not built yet" line. In SET values @EVIDENCE@ stands for the evidence
# folder and @WORK@ for the work folder.
function(vl_add_smoke_test name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "PASS" "SET;COMMAND" ${ARGN})
  if(NOT ARG_PASS OR NOT ARG_COMMAND)
    message(FATAL_ERROR "vl_add_smoke_test(${name}) needs PASS and COMMAND")
  endif()
  set(test smoke.${name})
  set(options --work ${CMAKE_BINARY_DIR}/smoke-work/${name}
              --evidence ${CMAKE_BINARY_DIR}/smoke-evidence/${name}
              --pass ${ARG_PASS})
  foreach(setting ${ARG_SET})
    list(APPEND options --set ${setting})
  endforeach()
  add_test(NAME ${test} COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/run-smoke ${options} -- ${ARG_COMMAND})
  set_tests_properties(${test} PROPERTIES LABELS smoke)
  if(ARG_RUN_SERIAL)
    set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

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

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

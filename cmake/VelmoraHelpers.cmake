# Shared helpers for the project's targets.

set(VL_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# The program's large libraries compile in batches of sources (unity
# builds): the heavy headers that every one of their sources includes are
# read once per batch, not once per source. The compiler flags stay the
# same.
option(VL_UNITY_BUILD "Compile the libraries' sources in batches" ON)
set(VL_UNITY_BATCH 12 CACHE STRING "Sources per batch of a library's unity build")

# vl_unity(<target> [ALONE source ...]): the target's sources compile in
# batches; the sources listed after ALONE compile on their own.
function(vl_unity target)
  cmake_parse_arguments(ARG "" "" "ALONE" ${ARGN})
  if(NOT VL_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VL_UNITY_BATCH})
  if(ARG_ALONE)
    set_source_files_properties(${ARG_ALONE} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# vl_precompiled_headers(<target> <header> ...): the target's sources read
# the given headers precompiled, once per target (for targets whose sources
# all include much the same heavy headers).
option(VL_PCH "Precompile the heavy headers of the program's large targets" ON)
function(vl_precompiled_headers target)
  if(NOT VL_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${ARGN})
  _vl_pch_launcher(${target})
endfunction()

# vl_library(<area> SOURCES ... DEPENDS ...)
# Creates the static library vl_<area> whose headers are included as "<area>/Header.h".
function(vl_library area)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(vl_${area} STATIC ${ARG_SOURCES})
  target_include_directories(vl_${area} PUBLIC ${CMAKE_SOURCE_DIR}/lib)
  target_compile_options(vl_${area} PRIVATE ${VL_WARNINGS})
  target_link_libraries(vl_${area} PUBLIC ${ARG_DEPENDS})
  vl_unity(vl_${area})
endfunction()

# Test programs build for a quick build: their own sources compile at a
# lower optimisation level in optimised builds (the libraries and programs
# they exercise keep the build type's flags), they link with lld where it is
# installed, and they share precompiled Qt Test headers (see
# vl_test_precompiled_headers). Benchmark programs link the same way but
# compile at the build type's optimisation, as the libraries do: code of a
# benchmark that runs inside its timed loop is measured with it.
set(VL_TEST_OPTIMIZATION -O1 CACHE STRING
    "Optimisation level of test sources in optimised builds")
option(VL_TEST_PCH "Share precompiled Qt Test headers between the test programs" ON)
find_program(VL_LLD ld.lld)
mark_as_advanced(VL_LLD)

# vl_quick_link(<target>): a test or benchmark program links with lld where
# it is installed.
function(vl_quick_link target)
  if(VL_LLD)
    target_link_options(${target} PRIVATE -fuse-ld=lld)
  endif()
endfunction()

# vl_test_code(<target>): the quick-build settings of a test program.
function(vl_test_code target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${VL_TEST_OPTIMIZATION}>)
  vl_quick_link(${target})
endfunction()

# The precompiled headers of the test programs. GCC takes a precompiled
# header only where every macro it tests is defined as when it was built;
# Qt Test's headers test QT_GUI_LIB and QT_NETWORK_LIB, which the Qt
# modules a program links define, and its per-folder QT_TESTCASE_BUILDDIR
# and QT_TESTCASE_SOURCEDIR (used only by QFINDTESTDATA, which no test
# uses). So those two are left undefined in every test, and one header is
# built per combination of Gui and Network; each test takes the one that
# matches the Qt modules it links.
set(VL_TEST_PCH_HEADERS <QTest> <QSignalSpy> <QTemporaryDir> <QFile> <QDir> <QJsonArray> <QJsonDocument>
    <QJsonObject> <cmath> <limits> <memory> <functional>)
set(VL_TEST_COMMON_OPTIONS -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

# The compiler launcher of the targets that use a precompiled header: ccache
# caches such a compile only when told that the header's macros and time
# stamps may be trusted, and the precompiled header itself is never taken
# from the cache (cmake/pch-launcher says why).
function(_vl_pch_launcher target)
  if(CCACHE_PROGRAM)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pch-launcher;${CCACHE_PROGRAM}")
  endif()
endfunction()

# Whether <target>'s link closure holds <qt> (e.g. Qt6::Gui); the result
# goes to <var>.
function(_vl_links_qt var target qt)
  set(pending ${target})
  set(seen)
  set(found FALSE)
  while(pending AND NOT found)
    list(POP_FRONT pending item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    if(item STREQUAL qt OR item STREQUAL "${qt}Private")
      set(found TRUE)
      break()
    endif()
    get_target_property(type ${item} TYPE)
    get_target_property(imported ${item} IMPORTED)
    set(links)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${item} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    foreach(list_var links interface)
      if(${list_var})
        list(APPEND pending ${${list_var}})
      endif()
    endforeach()
  endwhile()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# The file in which AUTOMOC gathers the moc output of <target>'s headers
# compiles without the precompiled header: a test program's moc output goes
# into its own source (the "#include <name>.moc" at its end), so that file
# is all but empty, and loading the header would cost more than compiling it.
function(_vl_moc_file_without_pch target)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
  if(NOT autogen_dir)
    set(autogen_dir ${binary_dir}/${target}_autogen)
  endif()
  set_source_files_properties(${autogen_dir}/mocs_compilation.cpp TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(_vl_test_pch_donor name)
  if(TARGET ${name})
    return()
  endif()
  add_library(${name} OBJECT ${CMAKE_SOURCE_DIR}/tests/support/PrecompiledTestHeaders.cpp)
  target_compile_options(${name} PRIVATE ${VL_WARNINGS} ${VL_TEST_COMMON_OPTIONS})
  vl_test_code(${name})
  target_precompile_headers(${name} PRIVATE ${VL_TEST_PCH_HEADERS})
  _vl_pch_launcher(${name})
  _vl_moc_file_without_pch(${name})
endfunction()

# Run at the end of the folder that made the test program <test>, where the
# Qt modules it links are known: it takes the precompiled header of its kind.
function(_vl_test_precompiled_header test)
  _vl_links_qt(gui ${test} Qt6::Gui)
  _vl_links_qt(network ${test} Qt6::Network)
  set(donor vl_test_pch)
  set(libs Qt6::Test)
  if(gui)
    string(APPEND donor _gui)
    list(APPEND libs Qt6::Gui)
  endif()
  if(network)
    string(APPEND donor _network)
    list(APPEND libs Qt6::Network)
  endif()
  if(NOT TARGET ${donor})
    _vl_test_pch_donor(${donor})
    target_link_libraries(${donor} PRIVATE ${libs})
  endif()
  set_target_properties(${test} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${donor})
  add_dependencies(${test} ${donor})
  _vl_pch_launcher(${test})
  _vl_moc_file_without_pch(${test})
endfunction()

# vl_test(<name> SOURCES ... DEPENDS ... [ENV var=value ...])
# A Qt Test executable registered with CTest; GUI tests run offscreen.
function(vl_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VL_WARNINGS} ${VL_TEST_COMMON_OPTIONS})
  vl_test_code(${name})
  if(VL_TEST_PCH)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _vl_test_precompiled_header [[${name}]])")
  endif()
  # The shared headers are C++; a C source of a test compiles without them.
  foreach(source ${ARG_SOURCES})
    if(source MATCHES "\\.c$")
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_DEPENDS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VL_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
  add_test(NAME ${name} COMMAND ${name})
  # Qt Test stops a test function after five minutes; a seeded test that
  # plays many steps against the simulated ECU can come near that without a
  # fault, so only a hang reaches this bound (below CTest's own).
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=1200000;${ARG_ENV}")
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

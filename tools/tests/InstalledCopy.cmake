# Unpacks the package IN into the fresh folder OUT, as an installed version
# directory holds it; with STRAY set, adds a file the package does not list.
# Then runs RunExpect.cmake on it.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${IN} WORKING_DIRECTORY ${OUT} RESULT_VARIABLE unpacked)
if(unpacked)
  message(FATAL_ERROR "cannot unpack ${IN}")
endif()
if(STRAY)
  file(WRITE ${OUT}/${STRAY} "not in the package\n")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/RunExpect.cmake)

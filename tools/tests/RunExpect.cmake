# Runs PROGRAM with ARGS and checks its exit code (EXPECT_CODE), that
# standard error holds EXPECT_ERR when given, and that standard output holds
# EXPECT_OUT when given.
execute_process(COMMAND ${PROGRAM} ${ARGS} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL EXPECT_CODE)
  message(FATAL_ERROR "exit code ${code}, expected ${EXPECT_CODE}\nstdout: ${out}\nstderr: ${err}")
endif()
if(DEFINED EXPECT_ERR AND NOT err MATCHES "${EXPECT_ERR}")
  message(FATAL_ERROR "stderr lacks '${EXPECT_ERR}': ${err}")
endif()
if(DEFINED EXPECT_OUT AND NOT out MATCHES "${EXPECT_OUT}")
  message(FATAL_ERROR "stdout lacks '${EXPECT_OUT}': ${out}")
endif()
if(DEFINED EXPECT_NO_OUT AND NOT out STREQUAL "")
  message(FATAL_ERROR "stdout not empty: ${out}")
endif()

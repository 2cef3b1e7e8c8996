# Fails when a run of the tests left anything in the shipped data folder.
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=all -- data
                OUTPUT_VARIABLE changes RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "git status failed in ${SOURCE_DIR}")
endif()
if(NOT changes STREQUAL "")
  message(FATAL_ERROR "The tests changed the shipped data folder:\n${changes}")
endif()

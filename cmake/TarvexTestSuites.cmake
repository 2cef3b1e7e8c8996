# One ctest entry per GoogleTest suite of a test program.
#
# Each ctest entry is one process. Under the sanitizers the start of a test
# program (shadow memory, the Qt libraries, the leak check at its end) costs
# several times what a typical test body does, so the tests of one suite run
# in one process: every test still runs, and gtest's output names each test
# that fails. A skipped test does not turn its suite's entry into a skipped
# one (a skip pattern would also hide a failure beside it); the skip is in
# the suite's output. To run a single test, call the test program with
# --gtest_filter=Suite.Test.
#
# tarvex_add_test_suites(<target> WORKING_DIRECTORY <dir>
#                        [LABELS <labels>...] [ENVIRONMENT <VAR=value>...]
#                        [FIXTURES_REQUIRED <fixtures>...])
#   Lists the suites of <target> with --gtest_list_tests when ctest starts
#   (again only after the program was rebuilt) and adds an entry
#   "<Suite>.*" for each.

set(_TARVEX_LIST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TarvexListSuites.cmake)

function(tarvex_add_test_suites target)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "LABELS;ENVIRONMENT;FIXTURES_REQUIRED" ${ARGN})
  set(_props "WORKING_DIRECTORY [==[${ARG_WORKING_DIRECTORY}]==]")
  foreach(_p LABELS ENVIRONMENT FIXTURES_REQUIRED)
    if(ARG_${_p})
      string(APPEND _props " ${_p} [==[${ARG_${_p}}]==]")
    endif()
  endforeach()
  set(_base ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites)
  string(CONCAT _content
    "set(_tarvex_exe [==[$<TARGET_FILE:${target}>]==])\n"
    "set(_tarvex_out [==[${_base}.cmake]==])\n"
    "set(_tarvex_props [===[${_props}]===])\n"
    "if(EXISTS \"\${_tarvex_exe}\")\n"
    "  if(NOT EXISTS \"\${_tarvex_out}\" OR NOT \"\${_tarvex_out}\" IS_NEWER_THAN \"\${_tarvex_exe}\"\n"
    "     OR NOT \"\${_tarvex_out}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include([==[${_TARVEX_LIST_SUITES_SCRIPT}]==])\n"
    "  endif()\n"
    "  include(\"\${_tarvex_out}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT ${_base}_include.cmake CONTENT "${_content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_base}_include.cmake)
endfunction()

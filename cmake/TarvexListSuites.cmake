# Run by ctest (see TarvexTestSuites.cmake): writes ${_tarvex_out}, one
# ctest entry per GoogleTest suite of ${_tarvex_exe}, with the properties
# ${_tarvex_props}.
execute_process(COMMAND "${_tarvex_exe}" --gtest_list_tests
                OUTPUT_VARIABLE _tarvex_list ERROR_VARIABLE _tarvex_err
                RESULT_VARIABLE _tarvex_rc TIMEOUT 300)
if(NOT _tarvex_rc EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${_tarvex_exe} failed (${_tarvex_rc}):\n${_tarvex_list}${_tarvex_err}")
endif()
set(_tarvex_text "")
string(REPLACE ";" "\\;" _tarvex_list "${_tarvex_list}")
string(REPLACE "\n" ";" _tarvex_lines "${_tarvex_list}")
foreach(_line IN LISTS _tarvex_lines)
  # A suite line ("Suite." or "Prefix/Suite.  # TypeParam = ...") starts
  # in the first column; its tests are indented below it.
  if(_line MATCHES "^([^ #][^ ]*)\\.")
    set(_suite "${CMAKE_MATCH_1}")
    string(APPEND _tarvex_text
      "add_test([==[${_suite}.*]==] [==[${_tarvex_exe}]==] [==[--gtest_filter=${_suite}.*]==])\n"
      "set_tests_properties([==[${_suite}.*]==] PROPERTIES ${_tarvex_props})\n")
  endif()
endforeach()
file(WRITE "${_tarvex_out}" "${_tarvex_text}")

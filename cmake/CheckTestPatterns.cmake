# Run as a script (cmake -P) by a test that add_unit_test registers: fails when
# a GoogleTest pattern given for the labels xserver or network matches no test
# of the program any more, so a renamed test cannot lose its label unseen.
#   cmake -DPROGRAM=<test program> "-DPATTERNS=<pattern>|<pattern>..." -P CheckTestPatterns.cmake
string(REPLACE "|" ";" patterns "${PATTERNS}")
set(stale "")
foreach(pattern IN LISTS patterns)
  execute_process(COMMAND "${PROGRAM}" --gtest_list_tests "--gtest_filter=${pattern}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE listed ERROR_VARIABLE listed)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${rc}):\n${listed}")
  endif()
  if(NOT listed MATCHES "\n  [^ \n]")
    list(APPEND stale "${pattern}")
  endif()
endforeach()
if(stale)
  string(REPLACE ";" "\n  " stale "${stale}")
  message(FATAL_ERROR "Labelled test patterns that match no test of ${PROGRAM}:\n  ${stale}")
endif()

# Helpers shared by every folder's CMakeLists.

include(CMakeParseArguments)
set(QUERRIN_CHECK_TEST_PATTERNS ${CMAKE_CURRENT_LIST_DIR}/CheckTestPatterns.cmake)

# add_unit_test(<name> SOURCES <files...> DEPENDS <libraries...> [TIMEOUT <s>]
#               [LABELS <labels...>] [NEEDS_DISPLAY]
#               [XSERVER_TESTS <patterns...>] [NETWORK_TESTS <patterns...>])
# Builds one GoogleTest program and registers each of its tests with CTest.
# NEEDS_DISPLAY: the program opens windows, so it runs under an X server.
# XSERVER_TESTS / NETWORK_TESTS: GoogleTest patterns ("Suite.*", "Suite.Name")
# of the tests that drive a real X server or a real network peer; they get the
# CTest label "xserver" or "network" (a pattern named in both lists gets both),
# and only such tests may get a second run after a failure (scripts/test.sh).
# The test <name>.LabelledTestsExist fails when a pattern matches no test.
function(add_unit_test name)
  cmake_parse_arguments(ARG "NEEDS_DISPLAY" "TIMEOUT" "SOURCES;DEPENDS;LABELS;XSERVER_TESTS;NETWORK_TESTS" ${ARGN})
  if(NOT QUERRIN_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} querrin_test_main querrin_test_support GTest::gtest GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()

  # One discovery per set of labels, each over its own tests.
  set(both "")
  set(xserver "")
  set(network "")
  foreach(pattern IN LISTS ARG_XSERVER_TESTS)
    if(pattern IN_LIST ARG_NETWORK_TESTS)
      list(APPEND both ${pattern})
    else()
      list(APPEND xserver ${pattern})
    endif()
  endforeach()
  foreach(pattern IN LISTS ARG_NETWORK_TESTS)
    if(NOT pattern IN_LIST ARG_XSERVER_TESTS)
      list(APPEND network ${pattern})
    endif()
  endforeach()
  set(taken "")
  foreach(group both xserver network)
    if(NOT ${group})
      continue()
    endif()
    if(group STREQUAL "both")
      set(labels xserver network)
    else()
      set(labels ${group})
    endif()
    string(JOIN ":" filter ${${group}})
    if(taken)
      string(JOIN ":" excluded ${taken})
      string(APPEND filter "-${excluded}")
    endif()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER "${filter}"
      PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS};${labels}")
    list(APPEND taken ${${group}})
  endforeach()
  set(rest "")
  if(taken)
    string(JOIN ":" excluded ${taken})
    set(rest TEST_FILTER "-${excluded}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    ${rest}
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  if(taken)
    string(JOIN "|" patterns ${taken})
    add_test(NAME ${name}.LabelledTestsExist
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> "-DPATTERNS=${patterns}"
              -P ${QUERRIN_CHECK_TEST_PATTERNS})
  endif()

  if(ARG_NEEDS_DISPLAY)
    set(kind display)
  else()
    set(kind plain)
  endif()
  set_property(GLOBAL APPEND PROPERTY QUERRIN_UNIT_TEST_PROGRAMS "${kind} $<TARGET_FILE:${name}>")
endfunction()

# Writes <build>/unit-test-programs.txt, one line per program of add_unit_test:
# "display" or "plain", a blank, and the program's path. Called once, after
# every folder's tests.
function(querrin_write_unit_test_list)
  get_property(programs GLOBAL PROPERTY QUERRIN_UNIT_TEST_PROGRAMS)
  string(JOIN "\n" content ${programs})
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/unit-test-programs.txt" CONTENT "${content}\n")
endfunction()

# add_fuzz_target(<name> SOURCES <files...> DEPENDS <libraries...> [SMOKE_RUNS <n>]
#                 [MAX_LEN <bytes>] [SEEDS <files...>])
# Builds a libFuzzer program (only when QUERRIN_FUZZ is on) and registers a short
# smoke run of it with CTest so CI notices a target that crashes at once. The
# run starts from the SEEDS files (read, never written to) and tries inputs of
# up to MAX_LEN bytes (default 4096).
function(add_fuzz_target name)
  cmake_parse_arguments(ARG "" "SMOKE_RUNS;MAX_LEN" "SOURCES;DEPENDS;SEEDS" ${ARGN})
  if(NOT QUERRIN_FUZZ)
    return()
  endif()
  if(NOT ARG_SMOKE_RUNS)
    set(ARG_SMOKE_RUNS 20000)
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 4096)
  endif()
  set(seeds "")
  if(ARG_SEEDS)
    list(JOIN ARG_SEEDS "," seed_list)
    set(seeds "-seed_inputs=${seed_list}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME fuzz.${name}
    COMMAND ${name} -runs=${ARG_SMOKE_RUNS} -seed=1 -max_len=${ARG_MAX_LEN} ${seeds})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300 LABELS fuzz)
endfunction()

# add_querrin_benchmark(<name> SOURCES <files...> DEPENDS <libraries...>)
function(add_querrin_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(NOT QUERRIN_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} querrin_test_support benchmark::benchmark)
endfunction()

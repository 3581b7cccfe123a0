# Helpers shared by every folder's CMakeLists.

include(CMakeParseArguments)

# add_unit_test(<name> SOURCES <files...> DEPENDS <libraries...> [TIMEOUT <s>] [LABELS <labels...>])
# Builds one GoogleTest program and registers each of its tests with CTest.
function(add_unit_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPENDS;LABELS" ${ARGN})
  if(NOT QUERRIN_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} querrin_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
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

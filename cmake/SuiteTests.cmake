# cindergrid_add_suite_tests(<target> [TIMEOUT <seconds>] [LAUNCHER <command>...])
#
# Registers a GoogleTest executable with CTest one test suite a process, where
# gtest_discover_tests makes one process a test. A process of the sanitizer build spends a few
# tenths of a second starting and checking for leaks at exit, more than most tests take, and a
# test's own process buys it nothing here: every executable also passes run whole. The suites are
# listed when CTest starts, as with gtest_discover_tests' PRE_TEST mode. A suite named Shards/...
# keeps a process a test, since its tests are slices of one long run meant to go side by side.
set(_cindergrid_suite_lister ${CMAKE_CURRENT_LIST_DIR}/SuiteTestsList.cmake)

function(cindergrid_add_suite_tests target)
  cmake_parse_arguments(arg "" "TIMEOUT" "LAUNCHER" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 600)
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(suite_target \"${target}\")
set(suite_exe \"$<TARGET_FILE:${target}>\")
set(suite_launcher \"${arg_LAUNCHER}\")
set(suite_timeout \"${arg_TIMEOUT}\")
include(\"${_cindergrid_suite_lister}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Run by CTest as it reads the tests: lists the suites of ${suite_exe} and adds a test for each.
# Set by the caller: suite_target, suite_exe, suite_launcher (a list), suite_timeout.
# A suite that passed with skipped cases shows as skipped where its launcher says so in a line of
# its own (the Windows build's tests/support/wine-run.sh does): GoogleTest's own "[  SKIPPED ]"
# lines also come with failures, which a skip would hide.
set(suite_skipped "wine-run: [0-9]+ case\\(s\\) skipped:")
if(NOT EXISTS "${suite_exe}")
  add_test("${suite_target}_NOT_BUILT" "${suite_target}_NOT_BUILT")
  return()
endif()
execute_process(COMMAND ${suite_launcher} "${suite_exe}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${suite_exe} could not list its tests (${result}):\n${listing}${errors}")
endif()

# Only the names are read: the parameters' comments may hold a list's own separators.
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)" AND suite)
    set(test "${CMAKE_MATCH_1}")
    if(suite MATCHES "(^|/)DISABLED_" OR test MATCHES "^DISABLED_")
      continue()
    endif()
    if(suite MATCHES "^Shards/")
      add_test("${suite}.${test}" ${suite_launcher} "${suite_exe}" "--gtest_filter=${suite}.${test}")
      set_tests_properties("${suite}.${test}" PROPERTIES TIMEOUT "${suite_timeout}"
                           SKIP_REGULAR_EXPRESSION "${suite_skipped}")
    else()
      list(FIND suites "${suite}" known)  # CTest reads this with no policies set: no IN_LIST
      if(known EQUAL -1)
        list(APPEND suites "${suite}")
      endif()
    endif()
  endif()
endforeach()
foreach(suite IN LISTS suites)
  add_test("${suite}.*" ${suite_launcher} "${suite_exe}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}.*" PROPERTIES TIMEOUT "${suite_timeout}"
                       SKIP_REGULAR_EXPRESSION "${suite_skipped}")
endforeach()

# Run by CTest before testing (see korvane_discover_tests): lists the suites of one test program
# and adds one test per suite, which runs the suite's cases in one process. A process start loads
# every library the program links (Qt and FFmpeg's codecs: up to 190 of them), which costs more
# than most cases, so a process per case spent a third of the test time on starting.
#
# In: KORVANE_TEST_PROGRAM, KORVANE_TEST_DIR (working folder), KORVANE_TEST_TIMEOUT (per suite),
# KORVANE_TEST_ENVIRONMENT (a list of NAME=VALUE).

if(NOT EXISTS "${KORVANE_TEST_PROGRAM}")
    add_test(${KORVANE_TEST_NAME}_NOT_BUILT "${KORVANE_TEST_PROGRAM}")
    return()
endif()

execute_process(COMMAND "${KORVANE_TEST_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${KORVANE_TEST_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE _listing
    ERROR_VARIABLE _errors
    RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(WARNING "${KORVANE_TEST_PROGRAM} could not list its tests (${_result}): ${_errors}")
    add_test(${KORVANE_TEST_NAME}_NOT_LISTED "${KORVANE_TEST_PROGRAM}" --gtest_list_tests)
    return()
endif()

set(_environment KORVANE_TEST_SKIP_EXIT=77 ${KORVANE_TEST_ENVIRONMENT})
string(REPLACE "\n" ";" _lines "${_listing}")
foreach(_line IN LISTS _lines)
    # Suite lines start in the first column and end with a dot; typed suites add a comment.
    if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(_suite "${CMAKE_MATCH_1}")
        add_test("${_suite}" "${KORVANE_TEST_PROGRAM}" "--gtest_filter=${_suite}.*")
        set_tests_properties("${_suite}" PROPERTIES
            WORKING_DIRECTORY "${KORVANE_TEST_DIR}"
            TIMEOUT ${KORVANE_TEST_TIMEOUT}
            # The test main exits with 77 when every case it ran was skipped.
            SKIP_RETURN_CODE 77
            ENVIRONMENT "${_environment}")
    endif()
endforeach()

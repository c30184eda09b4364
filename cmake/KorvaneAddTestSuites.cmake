# Run by CTest before testing (see korvane_discover_tests): lists the suites of one test program
# and adds a test per group of up to KORVANE_TEST_GROUP_SUITES consecutive suites (fewer once
# they hold KORVANE_TEST_GROUP_CASES cases), which runs their cases in one process. A process start
# loads every library the program links (Qt and FFmpeg's codecs: up to 200 of them, about half a
# CPU-second, most of it the dynamic loader's relocations and page faults), which costs more than
# most suites: a process per case spent a third of the test time on starting, and a process per
# suite still spent about a third of the test phase's CPU time. A test is named after its suites,
# joined by "+", so `ctest -R Suite` runs the group that holds it.
#
# In: KORVANE_TEST_PROGRAM, KORVANE_TEST_DIR (working folder), KORVANE_TEST_TIMEOUT (per test),
# KORVANE_TEST_ENVIRONMENT (a list of NAME=VALUE), KORVANE_TEST_CASE_SUITES (suites run a case per
# process).

if(NOT DEFINED KORVANE_TEST_GROUP_SUITES)
    set(KORVANE_TEST_GROUP_SUITES 6)
endif()
if(NOT DEFINED KORVANE_TEST_GROUP_CASES)
    set(KORVANE_TEST_GROUP_CASES 24)
endif()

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
set(_environment KORVANE_TEST_SKIP_EXIT=77 ${KORVANE_TEST_ENVIRONMENT})
if(NOT _result EQUAL 0)
    # A program that cannot list its cases runs whole as one test, so its failure still shows.
    message(WARNING "${KORVANE_TEST_PROGRAM} could not list its tests (${_result}): ${_errors}")
    add_test(${KORVANE_TEST_NAME}_NOT_LISTED "${KORVANE_TEST_PROGRAM}")
    set_tests_properties(${KORVANE_TEST_NAME}_NOT_LISTED PROPERTIES
        WORKING_DIRECTORY "${KORVANE_TEST_DIR}" TIMEOUT ${KORVANE_TEST_TIMEOUT} ENVIRONMENT "${_environment}")
    return()
endif()

function(_korvane_add_test name filter)
    add_test("${name}" "${KORVANE_TEST_PROGRAM}" "--gtest_filter=${filter}")
    set_tests_properties("${name}" PROPERTIES
        WORKING_DIRECTORY "${KORVANE_TEST_DIR}"
        TIMEOUT ${KORVANE_TEST_TIMEOUT}
        # The test main exits with 77 when every case it ran was skipped.
        SKIP_RETURN_CODE 77
        ENVIRONMENT "${_environment}")
endfunction()

string(REPLACE "\n" ";" _lines "${_listing}")
set(_suite "")
set(_per_case -1)
set(_group_suites "")
set(_group_cases 0)
macro(_korvane_add_group)
    if(_group_suites)
        list(JOIN _group_suites "+" _group_name)
        list(TRANSFORM _group_suites APPEND ".*" OUTPUT_VARIABLE _group_filter)
        list(JOIN _group_filter ":" _group_filter)
        _korvane_add_test("${_group_name}" "${_group_filter}")
        set(_group_suites "")
        set(_group_cases 0)
    endif()
endmacro()
foreach(_line IN LISTS _lines)
    # Suite lines start in the first column and end with a dot; typed suites add a comment.
    if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(_suite "${CMAKE_MATCH_1}")
        # Suites whose cases each need a process of their own (KORVANE_TEST_CASE_SUITES: they hold
        # a process-wide library) get a test per case below.
        list(FIND KORVANE_TEST_CASE_SUITES "${_suite}" _per_case)
        if(_per_case EQUAL -1)
            list(LENGTH _group_suites _count)
            if(_count GREATER_EQUAL KORVANE_TEST_GROUP_SUITES OR _group_cases GREATER_EQUAL KORVANE_TEST_GROUP_CASES)
                _korvane_add_group()
            endif()
            list(APPEND _group_suites "${_suite}")
        endif()
    elseif(_line MATCHES "^  ([^ #][^ ]*)")
        if(_per_case EQUAL -1)
            math(EXPR _group_cases "${_group_cases} + 1")
        else()
            _korvane_add_test("${_suite}.${CMAKE_MATCH_1}" "${_suite}.${CMAKE_MATCH_1}")
        endif()
    endif()
endforeach()
_korvane_add_group()

# Every suite not run a case per process passes beside the others in one process, in any order:
# the program runs them all three times more, shuffled, each time with a fixed seed of its own
# (GoogleTest prints it), so that a test that leaves state behind shows as a failure that repeats.
set(_shuffle_filter "")
foreach(_case_suite IN LISTS KORVANE_TEST_CASE_SUITES)
    list(APPEND _shuffle_filter "${_case_suite}.*")
endforeach()
if(_shuffle_filter)
    list(JOIN _shuffle_filter ":" _shuffle_filter)
    set(_shuffle_filter "-${_shuffle_filter}")
else()
    set(_shuffle_filter "*")
endif()
math(EXPR _shuffle_timeout "${KORVANE_TEST_TIMEOUT} * 2")
foreach(_seed 1 2 3)
    set(_shuffle_name "${KORVANE_TEST_NAME}.shuffled.seed${_seed}")
    add_test("${_shuffle_name}" "${KORVANE_TEST_PROGRAM}" "--gtest_filter=${_shuffle_filter}" --gtest_shuffle
             "--gtest_random_seed=${_seed}")
    set_tests_properties("${_shuffle_name}" PROPERTIES
        WORKING_DIRECTORY "${KORVANE_TEST_DIR}"
        TIMEOUT ${_shuffle_timeout}
        SKIP_RETURN_CODE 77
        ENVIRONMENT "${_environment}")
endforeach()


# Target helpers: every deliverable is one target; sources are the .cpp files of its folders
# (test folders excluded). Headers are included by their path from the repository root
# (`#include "platform/core/KPObject.h"`), the only project include folder;
# scripts/root-includes.py rewrites bare or stale includes to that form.

set(KORVANE_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Unity builds: each target's sources are compiled in batches of KORVANE_UNITY_BATCH files, so
# that the headers they share are parsed once per batch. File-local names must therefore be
# unique within a target (no exclusions).
option(KORVANE_UNITY "Compile each target's sources in batches" ON)
set(KORVANE_UNITY_BATCH 16 CACHE STRING "Source files per unity batch")
set(CMAKE_UNITY_BUILD ${KORVANE_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KORVANE_UNITY_BATCH})
if(KORVANE_UNITY)
    # GCC exempts only the main file's own types from this warning; in a batch every file is
    # included, so a class holding a file-local type would warn where a separate build does not.
    add_compile_options(-Wno-subobject-linkage)
endif()

# Debug information of optimised builds: FULL (-g), LINES (-g1: functions and line tables, enough
# for backtraces; the CI build) or NONE.
set(KORVANE_DEBUG_INFO FULL CACHE STRING "Debug information of RelWithDebInfo builds: FULL, LINES or NONE")
set_property(CACHE KORVANE_DEBUG_INFO PROPERTY STRINGS FULL LINES NONE)
if(KORVANE_DEBUG_INFO STREQUAL "LINES")
    set(_korvane_g "-g1")
elseif(KORVANE_DEBUG_INFO STREQUAL "NONE")
    set(_korvane_g "")
endif()
if(DEFINED _korvane_g)
    foreach(lang C CXX)
        string(REGEX REPLACE "(^| )-g( |$)" "\\1${_korvane_g}\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO
               "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
    endforeach()
endif()

# Linker: LLVM's lld (scripts/packages.txt) links the tree's libraries and programs in about half
# the CPU time of GNU ld. Any linker the compiler takes as -fuse-ld=NAME may be named; "default"
# keeps the compiler's own, as does a linker that is not installed.
set(KORVANE_LINKER lld CACHE STRING "Linker passed as -fuse-ld= (lld, gold, mold or default)")
if(NOT KORVANE_LINKER STREQUAL "default")
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=${KORVANE_LINKER} KORVANE_LINKER_WORKS_${KORVANE_LINKER})
    if(KORVANE_LINKER_WORKS_${KORVANE_LINKER})
        add_link_options(-fuse-ld=${KORVANE_LINKER})
    else()
        message(STATUS "Linker ${KORVANE_LINKER} not usable; linking with the compiler's default")
    endif()
endif()

# Optimisation of the test programs' own sources (korvane_test_code). The libraries, tools and
# benchmarks they call keep the build type's level (-O2); only the test code, which is mostly
# GoogleTest assertions expanded in place, is compiled without optimisation: that cuts the test
# batches' compile time by a third (about 13 % of a cold build). Empty keeps the build type's level.
set(KORVANE_TEST_OPTIMIZATION "-O0" CACHE STRING "Optimisation flag of test sources (empty: the build type's)")
function(korvane_test_code target)
    if(KORVANE_TEST_OPTIMIZATION)
        target_compile_options(${target} PRIVATE ${KORVANE_TEST_OPTIMIZATION})
    endif()
endfunction()

# Precompiled Qt and standard headers. Off by default: with unity batches a target has only a few
# translation units, and building each target's header costs about as much as one of them (a cold
# build of the tree took 19.8 CPU-minutes with them and 13.7 without).
option(KORVANE_PCH "Precompile the common Qt and standard headers" OFF)
set(KORVANE_PCH_HEADERS <QString> <QStringList> <QVariant> <QVariantMap> <QByteArray> <QList> <QMap>
    <QHash> <QDateTime> <memory> <functional> <mutex> <vector> <optional> <algorithm>)
function(_korvane_pch target)
    if(KORVANE_PCH)
        target_precompile_headers(${target} PRIVATE ${KORVANE_PCH_HEADERS} ${ARGN})
    endif()
endfunction()

function(_korvane_sources out)
    set(result)
    foreach(dir ${ARGN})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.h)
        foreach(f ${found})
            file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${f})
            if(NOT rel MATCHES "(^|/)tests/" AND NOT rel MATCHES "(^|/)fuzz/")
                list(APPEND result ${f})
            endif()
        endforeach()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# Registers the bundle information (name, identifier, version, Info dictionary) of a target.
function(korvane_bundle target)
    cmake_parse_arguments(B "MAIN" "IDENTIFIER;VERSION;INFO;NAME" "" ${ARGN})
    if(NOT B_NAME)
        set(B_NAME ${target})
    endif()
    if(NOT B_VERSION)
        set(B_VERSION ${PROJECT_VERSION})
    endif()
    set(BUNDLE_INFO "")
    if(B_INFO)
        get_filename_component(info_abs ${B_INFO} ABSOLUTE)
        file(READ ${info_abs} BUNDLE_INFO)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${info_abs})
    endif()
    set(BUNDLE_NAME ${B_NAME})
    set(BUNDLE_IDENTIFIER ${B_IDENTIFIER})
    set(BUNDLE_VERSION ${B_VERSION})
    if(B_MAIN)
        set(BUNDLE_MAIN true)
    else()
        set(BUNDLE_MAIN false)
    endif()
    set(gen ${CMAKE_CURRENT_BINARY_DIR}/${target}_bundle.cpp)
    configure_file(${KORVANE_CMAKE_DIR}/bundle.cpp.in ${gen} @ONLY)
    target_sources(${target} PRIVATE ${gen})
endfunction()

# korvane_library(Name DIRS folders... LINKS public-deps... PRIVATE_LINKS deps... IDENTIFIER id [INFO plist])
function(korvane_library name)
    cmake_parse_arguments(L "" "IDENTIFIER;INFO" "DIRS;LINKS;PRIVATE_LINKS;SOURCES" ${ARGN})
    _korvane_sources(srcs ${L_DIRS})
    add_library(${name} SHARED ${srcs} ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_LINKS} PRIVATE ${L_PRIVATE_LINKS})
    _korvane_pch(${name})
    set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    if(NOT L_IDENTIFIER)
        set(L_IDENTIFIER com.korvane.${name})
    endif()
    if(NOT name STREQUAL "KorvanePlatformCore")
        korvane_bundle(${name} IDENTIFIER ${L_IDENTIFIER} INFO "${L_INFO}")
    endif()
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# korvane_program(Name SOURCES... LINKS... IDENTIFIER id [TOOL] [INFO plist])
# TOOL programs live in libexec/korvane, where the job engine looks for them.
function(korvane_program name)
    cmake_parse_arguments(P "TOOL" "IDENTIFIER;INFO" "DIRS;SOURCES;LINKS" ${ARGN})
    set(srcs ${P_SOURCES})
    if(P_DIRS)
        _korvane_sources(found ${P_DIRS})
        list(APPEND srcs ${found})
    endif()
    add_executable(${name} ${srcs})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${P_LINKS})
    _korvane_pch(${name})
    if(NOT P_IDENTIFIER)
        set(P_IDENTIFIER com.korvane.${name})
    endif()
    korvane_bundle(${name} MAIN IDENTIFIER ${P_IDENTIFIER} INFO "${P_INFO}")
    if(P_TOOL)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KORVANE_TOOLS_DIR})
        install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/korvane)
    else()
        install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endfunction()

# korvane_tests(Library [DIRS tests] [LINKS extra...] [GUI] [SUITE_PROCESSES] [CASE_SUITES suite...]): one test
# program per library, run with a private home (XDG folders in a fresh temporary folder) and Qt's
# offscreen platform. SUITE_PROCESSES runs each suite in a process of its own (suites that leave
# process-wide state behind).
function(korvane_tests lib)
    cmake_parse_arguments(T "GUI;SUITE_PROCESSES" "" "DIRS;LINKS;SOURCES;CASE_SUITES" ${ARGN})
    if(NOT T_DIRS)
        set(T_DIRS tests)
    endif()
    set(srcs ${T_SOURCES})
    foreach(dir ${T_DIRS})
        file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
        list(APPEND srcs ${found})
    endforeach()
    set(name ${lib}Tests)
    add_executable(${name} ${srcs})
    if(T_GUI)
        set(testmain KorvaneTestMainGui)
    else()
        set(testmain KorvaneTestMain)
    endif()
    target_link_libraries(${name} PRIVATE ${lib} ${T_LINKS} ${testmain} GTest::gtest GTest::gmock)
    korvane_test_code(${name})
    _korvane_pch(${name} <gtest/gtest.h>)
    target_compile_definitions(${name} PRIVATE
        KORVANE_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
        KORVANE_TOOLS_BUILD_DIR="${KORVANE_TOOLS_DIR}"
        KORVANE_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
    korvane_bundle(${name} MAIN IDENTIFIER com.korvane.tests.${lib})
    set(per_suite)
    if(T_SUITE_PROCESSES)
        set(per_suite SUITE_PROCESSES)
    endif()
    korvane_discover_tests(${name} TIMEOUT 900 ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${per_suite}
        CASE_SUITES ${T_CASE_SUITES})
endfunction()

# korvane_discover_tests(Program [TIMEOUT seconds] [ENVIRONMENT NAME=VALUE...] [SUITE_PROCESSES]
# [CASE_SUITES suite...]): before testing, CTest lists the program's suites and runs a few
# consecutive suites as one test, in one process (each suite alone with SUITE_PROCESSES), but each
# case of a CASE_SUITES suite in a process of its own (cases that hold the process-wide library);
# the timeout is a test's (cmake/KorvaneAddTestSuites.cmake).
function(korvane_discover_tests target)
    cmake_parse_arguments(D "SUITE_PROCESSES" "TIMEOUT" "ENVIRONMENT;CASE_SUITES" ${ARGN})
    if(D_SUITE_PROCESSES)
        set(group_suites 1)
    else()
        set(group_suites 6)
    endif()
    if(NOT D_TIMEOUT)
        set(D_TIMEOUT 900)
    endif()
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(KORVANE_TEST_PROGRAM \"$<TARGET_FILE:${target}>\")
set(KORVANE_TEST_NAME \"${target}\")
set(KORVANE_TEST_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")
set(KORVANE_TEST_TIMEOUT ${D_TIMEOUT})
set(KORVANE_TEST_ENVIRONMENT \"${D_ENVIRONMENT}\")
set(KORVANE_TEST_CASE_SUITES \"${D_CASE_SUITES}\")
set(KORVANE_TEST_GROUP_SUITES ${group_suites})
include(\"${KORVANE_CMAKE_DIR}/KorvaneAddTestSuites.cmake\")
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

cmake_minimum_required(VERSION 3.25)
# cmake -DWORK=<empty folder> -P KorvaneFoldersTest.cmake: the folder check on a small tree, in
# a child cmake so that its failure can be seen.
include(${CMAKE_CURRENT_LIST_DIR}/../KorvaneFolders.cmake)
file(REMOVE_RECURSE ${WORK})
foreach(folder named other quiet)
    file(MAKE_DIRECTORY ${WORK}/tree/${folder})
endforeach()
file(WRITE ${WORK}/tree/named/CMakeLists.txt "")
file(WRITE ${WORK}/tree/other/CMakeLists.txt "")
file(WRITE ${WORK}/tree/CMakeLists.txt "")
file(WRITE ${WORK}/tree/loose.txt "")

korvane_unnamed_folders(unnamed ${WORK}/tree named)
if(NOT "${unnamed}" STREQUAL "other")
    message(FATAL_ERROR "unnamed folders: '${unnamed}', expected 'other'")
endif()
korvane_unnamed_folders(unnamed ${WORK}/tree named other)
if(NOT "${unnamed}" STREQUAL "")
    message(FATAL_ERROR "unnamed folders with every folder named: '${unnamed}'")
endif()

file(WRITE ${WORK}/check.cmake
    "cmake_minimum_required(VERSION 3.25)\ninclude(${CMAKE_CURRENT_LIST_DIR}/../KorvaneFolders.cmake)\nkorvane_require_named_folders(${WORK}/tree named)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK}/check.cmake RESULT_VARIABLE result ERROR_VARIABLE error)
# cmake wraps a long message at its own widths, which depend on the path
string(REGEX REPLACE "[ \t\r\n]+" " " error "${error}")
if(result EQUAL 0 OR NOT error MATCHES "does not name: other\\.")
    message(FATAL_ERROR "an unnamed folder passed the check (${result}): ${error}")
endif()
file(WRITE ${WORK}/check.cmake
    "cmake_minimum_required(VERSION 3.25)\ninclude(${CMAKE_CURRENT_LIST_DIR}/../KorvaneFolders.cmake)\nkorvane_require_named_folders(${WORK}/tree named other)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK}/check.cmake RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "a fully named tree failed the check: ${error}")
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "1 passed, 0 failed")

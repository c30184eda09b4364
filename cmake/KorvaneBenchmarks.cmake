# Benchmarks: korvane_benchmark(Name SOURCES... LINKS...) in a bench/ folder's CMakeLists.txt.
#
# A program of its own per benchmark paid the common Qt and standard headers (about 5 CPU-s) and
# a link each, so the benchmarks of a folder are one program, korvane-bench-<folder>, compiled in
# batches of KORVANE_UNITY_BATCH files (generated sources that include the benchmarks' files;
# file-local names must be unique within a folder). Each benchmark's main() is compiled under a
# name of its own (a copy of its file made at build time, KorvaneBenchMain.cmake) and bin/<Name>
# is a hard link to the program, which runs the benchmark it was started as
# (bench/KorvaneBenchProgram.h); `korvane-bench-<folder> <Name> [arguments]` runs it too.
#
# `Name` stays a target that takes target_compile_definitions, target_compile_options,
# target_include_directories, target_link_libraries, target_sources and add_dependencies, as
# when it was the benchmark's program: at the end of the folder the benchmark's sources, settings
# and dependencies are moved into its program, and building `Name` builds the program and
# bin/<Name>. Benchmarks with different compile options or include folders, or that define a
# macro differently, are compiled in different batches of the program; a benchmark that registers
# Google Benchmark cases (BENCHMARK(...)) shares its program with no other such benchmark, since
# the library runs every case registered in the process.

# -DKORVANE_BENCH_PROGRAMS=OFF builds each benchmark as a program of its own, as before.

find_package(benchmark REQUIRED)
option(KORVANE_BENCH_PROGRAMS "Build the benchmarks of a bench/ folder as one program" ON)

set(KORVANE_BENCH_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../bench)
get_filename_component(KORVANE_BENCH_SOURCE_DIR ${KORVANE_BENCH_SOURCE_DIR} ABSOLUTE)

function(korvane_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LINKS" ${ARGN})
    if(NOT KORVANE_BENCH_PROGRAMS)
        add_executable(${name} ${B_SOURCES})
        target_link_libraries(${name} PRIVATE ${B_LINKS} benchmark::benchmark)
        target_include_directories(${name} PRIVATE ${KORVANE_BENCH_SOURCE_DIR})
        korvane_bundle(${name} MAIN IDENTIFIER com.korvane.bench.${name})
        return()
    endif()
    set(sources)
    foreach(source ${B_SOURCES})
        get_filename_component(source ${source} ABSOLUTE)
        list(APPEND sources ${source})
    endforeach()
    # The target of the benchmark's name holds its settings and an empty source (an object
    # library builds nothing without one); its own files are compiled in the folder's program.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}.bench.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// ${name} is compiled in its folder's benchmark program.\n")
    add_library(${name} OBJECT ${sources} ${stub})
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF KORVANE_BENCH_STUB ${stub})
    target_link_libraries(${name} PRIVATE ${B_LINKS} benchmark::benchmark)
    target_include_directories(${name} PRIVATE ${KORVANE_BENCH_SOURCE_DIR})
    set_property(DIRECTORY APPEND PROPERTY KORVANE_BENCHMARKS ${name})
    get_property(deferred DIRECTORY PROPERTY KORVANE_BENCHMARKS_DEFERRED)
    if(NOT deferred)
        set_property(DIRECTORY PROPERTY KORVANE_BENCHMARKS_DEFERRED ON)
        cmake_language(DEFER CALL _korvane_benchmark_programs)
    endif()
endfunction()

function(_korvane_target_list out target property)
    get_target_property(values ${target} ${property})
    if(NOT values)
        set(values "")
    endif()
    set(${out} "${values}" PARENT_SCOPE)
endfunction()

# Appends the next number (1, 2, ...) to the list and sets the variable to it.
macro(_korvane_new_id list variable)
    list(LENGTH ${list} ${variable})
    math(EXPR ${variable} "${${variable}} + 1")
    list(APPEND ${list} ${${variable}})
endmacro()

# Called at the end of a bench/ folder: its benchmarks' programs.
function(_korvane_benchmark_programs)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    get_property(names DIRECTORY PROPERTY KORVANE_BENCHMARKS)
    if(KORVANE_UNITY)
        set(batch_size ${KORVANE_UNITY_BATCH})
    else()
        set(batch_size 1)
    endif()
    set(programs)  # program ids: 1, 2, ...
    set(groups)    # group ids: 1, 2, ...
    set(placed)    # sources already given to a group (a support file shared by benchmarks)
    foreach(name ${names})
        get_target_property(stub ${name} KORVANE_BENCH_STUB)
        _korvane_target_list(all_sources ${name} SOURCES)
        _korvane_target_list(definitions ${name} COMPILE_DEFINITIONS)
        _korvane_target_list(options ${name} COMPILE_OPTIONS)
        _korvane_target_list(includes ${name} INCLUDE_DIRECTORIES)
        set(sources)
        set(main_source "")
        set(registers_cases OFF)
        foreach(source ${all_sources})
            get_filename_component(source ${source} ABSOLUTE)
            if(source STREQUAL stub OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
                continue()
            endif()
            list(APPEND sources ${source})
            file(STRINGS ${source} mains REGEX "^[ \t]*int[ \t]+main[ \t]*\\(")
            if(mains)
                set(main_source ${source})
            endif()
            file(STRINGS ${source} cases REGEX "^[ \t]*BENCHMARK(_[A-Z_]+)?[ \t]*\\(")
            if(cases)
                set(registers_cases ON)
            endif()
        endforeach()
        if(NOT main_source)
            message(FATAL_ERROR "korvane_benchmark(${name}): no source defines int main(...)")
        endif()
        # Its own files are compiled only in the program.
        set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)

        # The program: the first of the folder, or the first without Google Benchmark cases.
        set(program "")
        foreach(p ${programs})
            if(NOT registers_cases OR NOT program_${p}_cases)
                set(program ${p})
                break()
            endif()
        endforeach()
        if(NOT program)
            _korvane_new_id(programs program)
            set(program_${program}_cases OFF)
            set(program_${program}_names "")
            set(program_${program}_links "")
            set(program_${program}_link_options "")
            set(program_${program}_depends "")
        endif()
        if(registers_cases)
            set(program_${program}_cases ON)
        endif()
        list(APPEND program_${program}_names ${name})
        _korvane_target_list(links ${name} LINK_LIBRARIES)
        _korvane_target_list(link_options ${name} LINK_OPTIONS)
        _korvane_target_list(depends ${name} MANUALLY_ADDED_DEPENDENCIES)
        list(APPEND program_${program}_links ${links})
        list(APPEND program_${program}_link_options ${link_options})
        list(APPEND program_${program}_depends ${depends})

        # The group of batches: same program, options and include folders, no macro defined
        # otherwise.
        set(group "")
        foreach(g ${groups})
            if(NOT group_${g}_program EQUAL program OR NOT "${group_${g}_options}" STREQUAL "${options}"
               OR NOT "${group_${g}_includes}" STREQUAL "${includes}")
                continue()
            endif()
            set(clash OFF)
            foreach(definition ${definitions})
                string(REGEX REPLACE "=.*" "" macro "${definition}")
                foreach(other ${group_${g}_definitions})
                    string(REGEX REPLACE "=.*" "" other_macro "${other}")
                    if(macro STREQUAL other_macro AND NOT definition STREQUAL other)
                        set(clash ON)
                    endif()
                endforeach()
            endforeach()
            if(NOT clash)
                set(group ${g})
                break()
            endif()
        endforeach()
        if(NOT group)
            _korvane_new_id(groups group)
            set(group_${group}_program ${program})
            set(group_${group}_options "${options}")
            set(group_${group}_includes "${includes}")
            set(group_${group}_definitions "")
            set(group_${group}_files "")
        endif()
        list(APPEND group_${group}_definitions ${definitions})
        list(REMOVE_DUPLICATES group_${group}_definitions)
        foreach(source ${sources})
            if(NOT source IN_LIST placed)
                list(APPEND placed ${source})
                list(APPEND group_${group}_files ${source})
            endif()
        endforeach()
        set(main_of_${main_source} ${name})
    endforeach()

    # The batches of each group: the files in order, the main() of each benchmark renamed and
    # wrapped so that the program's entry point can call it.
    set(version ${PROJECT_VERSION})
    foreach(g ${groups})
        set(p ${group_${g}_program})
        set(files ${group_${g}_files})
        while(files)
            list(LENGTH program_${p}_batches index)
            set(batch_name korvane-bench-${folder}-${p}-${index}.cpp)
            set(batch ${CMAKE_CURRENT_BINARY_DIR}/${batch_name})
            set(text "// Generated by CMake: benchmarks of bench/${folder} compiled in one translation unit.\n")
            string(APPEND text "#include \"bench/KorvaneBenchProgram.h\"\n")
            set(count 0)
            set(quote_dirs)
            while(files AND count LESS batch_size)
                list(POP_FRONT files file)
                math(EXPR count "${count} + 1")
                if(DEFINED main_of_${file})
                    # A copy with its main() renamed, made at build time; its own quoted includes
                    # are found beside the source.
                    set(bench ${main_of_${file}})
                    set(copy ${CMAKE_CURRENT_BINARY_DIR}/${bench}-main.cpp)
                    add_custom_command(OUTPUT ${copy}
                        COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${copy} -DNAME=${bench}
                                -P ${KORVANE_CMAKE_DIR}/KorvaneBenchMain.cmake
                        DEPENDS ${file} ${KORVANE_CMAKE_DIR}/KorvaneBenchMain.cmake
                        VERBATIM)
                    set_source_files_properties(${copy} PROPERTIES HEADER_FILE_ONLY ON)
                    list(APPEND program_${p}_copies ${copy})
                    get_filename_component(dir ${file} DIRECTORY)
                    list(APPEND quote_dirs ${dir})
                    string(APPEND text "#include \"${copy}\"\n"
                           "int korvaneBenchRun_${bench}(int argc, char** argv)\n{\n"
                           "    return korvaneBenchCall(&korvaneBenchMain_${bench}, argc, argv);\n}\n")
                else()
                    string(APPEND text "#include \"${file}\"\n")
                endif()
            endwhile()
            list(APPEND program_${p}_batches ${batch})
            set(text_of_${batch} "${text}")
            # A main() that flowed off its end returned 0; a renamed one must return.
            set(options ${group_${g}_options} -Werror=return-type)
            list(REMOVE_DUPLICATES quote_dirs)
            foreach(dir ${quote_dirs})
                list(APPEND options -iquote ${dir})
            endforeach()
            set_source_files_properties(${batch} PROPERTIES
                COMPILE_DEFINITIONS "${group_${g}_definitions}"
                COMPILE_OPTIONS "${options}"
                INCLUDE_DIRECTORIES "${group_${g}_includes}")
        endwhile()
    endforeach()

    foreach(p ${programs})
        if(p EQUAL 1)
            set(program korvane-bench-${folder})
        else()
            set(program korvane-bench-${folder}-${p})
        endif()
        # The entry point goes into the last batch, whose headers it needs anyway.
        set(text "\n// The entry point of the program.\n")
        set(entries "")
        foreach(name ${program_${p}_names})
            string(APPEND text "int korvaneBenchRun_${name}(int argc, char** argv);\n")
            string(APPEND entries "        {\"${name}\", korvaneBenchRun_${name}},\n")
        endforeach()
        string(APPEND text "\nint main(int argc, char** argv)\n{\n    static const KorvaneBenchEntry entries[] = {\n"
               "${entries}    };\n    return korvaneBenchDispatch(entries, \"${version}\", argc, argv);\n}\n")
        list(GET program_${p}_batches -1 last)
        string(APPEND text_of_${last} "${text}")
        foreach(batch ${program_${p}_batches})
            file(CONFIGURE OUTPUT ${batch} CONTENT "${text_of_${batch}}" @ONLY)
        endforeach()

        add_executable(${program} ${program_${p}_batches} ${program_${p}_copies})
        set_target_properties(${program} PROPERTIES UNITY_BUILD OFF)
        list(REMOVE_DUPLICATES program_${p}_links)
        target_link_libraries(${program} PRIVATE ${program_${p}_links})
        target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR})
        if(program_${p}_link_options)
            target_link_options(${program} PRIVATE ${program_${p}_link_options})
        endif()
        if(program_${p}_depends)
            add_dependencies(${program} ${program_${p}_depends})
        endif()
        foreach(name ${program_${p}_names})
            set(link ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
            add_custom_command(OUTPUT ${link}
                COMMAND ${CMAKE_COMMAND} -E rm -f ${link}
                COMMAND ${CMAKE_COMMAND} -E create_hardlink $<TARGET_FILE:${program}> ${link}
                DEPENDS ${program}
                COMMENT "Linking bin/${name} to ${program}"
                VERBATIM)
            target_sources(${name} PRIVATE ${link})
        endforeach()
    endforeach()
endfunction()

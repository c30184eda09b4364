# korvane_unnamed_folders(out root names...): the folders directly under root that hold a
# CMakeLists.txt and are not among the names, sorted.
function(korvane_unnamed_folders out root)
    file(GLOB entries LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
    set(unnamed)
    foreach(entry ${entries})
        if(IS_DIRECTORY ${root}/${entry} AND EXISTS ${root}/${entry}/CMakeLists.txt AND NOT entry IN_LIST ARGN)
            list(APPEND unnamed ${entry})
        endif()
    endforeach()
    list(SORT unnamed)
    set(${out} ${unnamed} PARENT_SCOPE)
endfunction()

# Fails the configure step when a folder under root with a CMakeLists.txt is not named: a folder
# the build would leave out in silence.
function(korvane_require_named_folders root)
    korvane_unnamed_folders(unnamed ${root} ${ARGN})
    if(unnamed)
        list(JOIN unnamed ", " names)
        message(FATAL_ERROR "Folders with a CMakeLists.txt that the folder list of ${root}/CMakeLists.txt "
                            "does not name: ${names}. Add each to the list (or remove its CMakeLists.txt).")
    endif()
endfunction()

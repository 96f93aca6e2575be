# The one definition of a subsystem library, shared by the main build and the fuzz build.
# kov_library(name folder): one static library per subsystem folder; every .cpp in the folder and
# its topic subfolders (a subfolder is part of its folder's library, never a library of its own).
# Include lines name the bare module file, so the folder and every subfolder holding headers are
# on the include path.
function(kov_library target folder)
    file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${folder}/*.cpp)
    file(GLOB_RECURSE _hdr CONFIGURE_DEPENDS ${folder}/*.h)
    add_library(${target} STATIC ${_src})
    set_property(GLOBAL APPEND PROPERTY KOV_LIBRARIES ${target})
    set(_dirs ${folder})
    foreach(_h ${_hdr})
        get_filename_component(_d ${_h} DIRECTORY)
        list(APPEND _dirs ${_d})
    endforeach()
    list(REMOVE_DUPLICATES _dirs)
    target_include_directories(${target} PUBLIC ${_dirs})
    if(KOV_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    endif()
endfunction()

# kov_ship_data(target [SETTINGS_ONLY]): after each build of target, copies beside it the data
# the authoring program reads from its own folder: "Settings.ini" (where its data folders are)
# and, unless SETTINGS_ONLY, the language files (test programs get none: a test that wants
# texts writes its own).
function(kov_ship_data target)
    cmake_parse_arguments(S "SETTINGS_ONLY" "" "" ${ARGN})
    set(_data ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../Data)
    set(_files ${_data}/Settings.ini)
    if(NOT S_SETTINGS_ONLY)
        list(APPEND _files ${_data}/English.ini)
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_files} $<TARGET_FILE_DIR:${target}>
        VERBATIM)
endfunction()

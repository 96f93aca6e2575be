# The object editor's pictures and cursors (drawn by tools/gen-editor-pictures.py) and the two
# sample pictures (tools/gen-sample-pictures.sh), compiled into
# a target as raw resources named after their files.
set(_kov_editor_pictures_dir ${CMAKE_CURRENT_LIST_DIR})
function(kov_editor_pictures target)
    if(NOT TARGET kov_respack)
        add_subdirectory(${_kov_editor_pictures_dir}/../../../../tools/respack
                         ${CMAKE_BINARY_DIR}/tools/respack)
    endif()
    file(GLOB _pictures CONFIGURE_DEPENDS ${_kov_editor_pictures_dir}/*.bmp
         ${_kov_editor_pictures_dir}/*.png ${_kov_editor_pictures_dir}/*.cur
         ${_kov_editor_pictures_dir}/*.jpg)
    set(_args)
    foreach(_p ${_pictures})
        get_filename_component(_n ${_p} NAME)
        list(APPEND _args "${_n}=${_p}")
    endforeach()
    set(_source ${CMAKE_CURRENT_BINARY_DIR}/EditorPictureResources.cpp)
    add_custom_command(OUTPUT ${_source}
        COMMAND kov_respack source ${_source} EditorPictureResources ${_args}
        DEPENDS kov_respack ${_pictures} VERBATIM)
    target_sources(${target} PRIVATE ${_source})
    set_source_files_properties(${_source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

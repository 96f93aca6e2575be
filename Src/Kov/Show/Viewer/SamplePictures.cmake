# The two sample pictures of the transition previews (Data/Samples), compiled into a target as
# raw resources named after their files.
set(_kov_sample_pictures_root ${CMAKE_CURRENT_LIST_DIR}/../../../..)
function(kov_sample_pictures target)
    if(NOT TARGET kov_respack)
        add_subdirectory(${_kov_sample_pictures_root}/tools/respack
                         ${CMAKE_BINARY_DIR}/tools/respack)
    endif()
    set(_dir ${_kov_sample_pictures_root}/Data/Samples)
    set(_files TransitionSampleA.jpg TransitionSampleB.jpg)
    set(_args)
    set(_deps)
    foreach(_n ${_files})
        list(APPEND _args "${_n}=${_dir}/${_n}")
        list(APPEND _deps ${_dir}/${_n})
    endforeach()
    set(_source ${CMAKE_CURRENT_BINARY_DIR}/SamplePictureResources.cpp)
    add_custom_command(OUTPUT ${_source}
        COMMAND kov_respack source ${_source} SamplePictureResources ${_args}
        DEPENDS kov_respack ${_deps} VERBATIM)
    target_sources(${target} PRIVATE ${_source})
    set_source_files_properties(${_source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

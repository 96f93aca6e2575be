# Writes the built-in GLSL sources into one C++ include of raw string literals.
#   cmake -DOUT=<file> -DDIR=<folder> -DNAMES=A.vert,B.frag -P EmbedShaders.cmake
set(_text "// Generated from the GLSL files of Src/3D; do not edit.\n")
string(REPLACE "," ";" _names "${NAMES}")
foreach(_name IN LISTS _names)
    file(READ "${DIR}/${_name}" _glsl)
    get_filename_component(_id "${_name}" NAME_WE)
    string(APPEND _text "constexpr std::string_view kGLSL_${_id} = R\"kovglsl(${_glsl})kovglsl\";\n")
endforeach()
file(WRITE "${OUT}.tmp" "${_text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")

// GLShaderSources - the ten built-in shaders as GLSL code.
//
// Entries 1 and 2 are vertex shaders, 3 to 10 pixel shaders; 6 and 9 are the programs of 4
// and 7. The text lives in the library for the whole run; any thread.
#pragma once
#include <cstdint>
#include <string_view>

namespace kov {

enum : int32_t {
    bsTransformVS = 1,       // (x, y, z, 1) times the renderer's matrix
    bsPixelSpaceVS = 2,      // pixels around the viewport's centre
    bsCopyPS = 3,            // tex
    bsPremulModulatePS = 4,  // premultiplied tex tinted by the colour
    bsPremulAlphaPS = 5,     // premultiplied tex, alpha scaled by the colour's
    bsPremulTexturePS = 6,   // = 4
    bsModulatePS = 7,        // tex x colour
    bsAlphaPS = 8,           // (tex.rgb, tex.a x colour.a)
    bsTexturePS = 9,         // = 7
    bsColorPS = 10,          // colour
};

// The code of an entry; empty for a number outside 1 .. 10.
std::string_view BuiltInShader(int32_t entry);
// Its name ("TransformVS"); empty outside 1 .. 10.
std::string_view BuiltInShaderName(int32_t entry);

}  // namespace kov

// GLShaderSources - the ten built-in shaders as GLSL code.
#include "GLShaderSources.h"

namespace kov {

namespace {

#include "GLShaderSourcesData.inc"

struct TBuiltInShader {
    std::string_view Name;
    std::string_view Code;
};

// A row's position is its number: row i answers entry i + 1 of the header's constants, so
// bsColorPS = 10 reads row 9. Moving or inserting a row changes which code the later constants
// get.
constexpr TBuiltInShader kBuiltInShaders[] = {
    {"TransformVS", kGLSL_TransformVS},
    {"PixelSpaceVS", kGLSL_PixelSpaceVS},
    {"CopyPS", kGLSL_CopyPS},
    {"PremulModulatePS", kGLSL_PremulModulatePS},
    {"PremulAlphaPS", kGLSL_PremulAlphaPS},
    {"PremulTexturePS", kGLSL_PremulModulatePS},
    {"ModulatePS", kGLSL_ModulatePS},
    {"AlphaPS", kGLSL_AlphaPS},
    {"TexturePS", kGLSL_ModulatePS},
    {"ColorPS", kGLSL_ColorPS},
};

}  // namespace

std::string_view BuiltInShader(int32_t entry)
{
    // The test keeps entry - 1 within 0 to 9; entries 0 and 11 give an empty view.
    if (entry < 1 || entry > int32_t(std::size(kBuiltInShaders)))
        return {};
    return kBuiltInShaders[entry - 1].Code;
}

std::string_view BuiltInShaderName(int32_t entry)
{
    if (entry < 1 || entry > int32_t(std::size(kBuiltInShaders)))
        return {};
    return kBuiltInShaders[entry - 1].Name;
}

}  // namespace kov

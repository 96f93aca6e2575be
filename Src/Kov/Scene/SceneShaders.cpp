// SceneShaders - the table of the scene's shaders.
#include "SceneShaders.h"
#include "qyExceptions.h"
#include <utility>

namespace kov {

namespace {
#include "SceneShadersData.inc"

// Rows are matched to TSceneShader by position alone, so a new shader must take the same place
// here as in the enum: ssMotionBlur is 6 and picks the seventh row, "motion_blur". A missing row
// would still compile, leaving the last entry with an empty name and code.
constexpr TSceneShaderInfo kSceneShaders[ssSceneShaderCount] = {
    {"unsharp", 1, 2, kGLSL_unsharp},
    {"color_grading", 0, 1, kGLSL_color_grading},
    {"color_grade_prem", 1, 1, kGLSL_color_grade_prem},
    {"videomask", 0, 1, kGLSL_videomask},
    {"color_grade_linear", 0, 1, kGLSL_color_grade_linear},
    {"color_grade_linear_prem", 1, 1, kGLSL_color_grade_linear_prem},
    {"motion_blur", 0, 1, kGLSL_motion_blur},
    {"premul4", 1, 1, kGLSL_premul4},
    {"blend_modes", 0, 1, kGLSL_blend_modes},
    {"premul3", 0, 1, kGLSL_premul3},
    {"premul_interval", 0, 1, kGLSL_premul_interval},
    {"heightmap", 0, 1, kGLSL_heightmap},
    {"chromamap", 0, 2, kGLSL_chromamap},
    {"normalmap", 0, 1, kGLSL_normalmap},
};
}  // namespace

const TSceneShaderInfo& SceneShaderInfo(TSceneShader shader)
{
    // The enum's underlying type is int32_t, so a cast can bring a negative value;
    // ssSceneShaderCount itself is refused too, being one past the last row.
    KOV_ASSERT_MSG(shader >= 0 && shader < ssSceneShaderCount, "SceneShaderInfo: no such shader");
    return kSceneShaders[shader];
}

std::string ShaderWithDefines(std::string_view code, std::initializer_list<std::string_view> names)
{
    std::string text(code);
    std::string defines;
    for (std::string_view n : names) {
        defines += "#define ";
        defines += n;
        defines += " 1\n";
    }
    // GLSL wants #version ahead of the defines, so they go in after the first newline: with
    // "#version 330\n" eol is 12 and they start at 13. The code must therefore open with its
    // version line.
    const size_t eol = text.find('\n');
    text.insert(eol == std::string::npos ? text.size() : eol + 1, defines);
    return text;
}

std::string_view FilterShaderCode(std::string_view name)
{
    // Unlike kSceneShaders, the order of rows is free here, since the lookup compares names
    // exactly, case included.
    static constexpr std::pair<std::string_view, std::string_view> kFilters[] = {
        {"blur_h7", kGLSL_blur_h7},
        {"blur_v7", kGLSL_blur_v7},
        {"mix_textures", kGLSL_mix_textures},
        {"binomial5h", kGLSL_binomial5h},
        {"binomial5v", kGLSL_binomial5v},
        {"dir_box_average", kGLSL_dir_box_average},
        {"dir_average_max", kGLSL_dir_average_max},
        {"dir_average_max2", kGLSL_dir_average_max2},
        {"dir_average_max2_dual", kGLSL_dir_average_max2_dual},
        {"proxy_output", kGLSL_proxy_output},
    };
    for (const auto& [n, code] : kFilters)
        if (n == name)
            return code;
    return {};
}

}  // namespace kov

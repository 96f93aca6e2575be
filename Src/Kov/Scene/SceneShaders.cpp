// SceneShaders - the table of the scene's shaders.
#include "SceneShaders.h"
#include "qyExceptions.h"

namespace kov {

namespace {
#include "SceneShadersData.inc"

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
    KOV_ASSERT_MSG(shader >= 0 && shader < ssSceneShaderCount, "SceneShaderInfo: no such shader");
    return kSceneShaders[shader];
}

}  // namespace kov

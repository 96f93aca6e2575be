// SceneShaders - the scene drawer's pixel shaders as GLSL code, with the option byte (blend
// mode) and parameter count each is made with.
//
// The text lives in the library for the whole run; any thread.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kov {

// In the order the drawer makes them.
enum TSceneShader : int32_t {
    ssUnsharp,
    ssColorGrading,
    ssColorGradePrem,
    ssVideoMask,
    ssColorGradeLinear,
    ssColorGradeLinearPrem,
    ssMotionBlur,
    ssPremul4,
    ssBlendModes,
    ssPremul3,
    ssPremulInterval,
    ssHeightMap,
    ssChromaMap,
    ssNormalMap,
    ssSceneShaderCount
};

struct TSceneShaderInfo {
    std::string_view Name;  // "unsharp"
    uint8_t Option;         // blend mode: 0 straight, 1 premultiplied, 2 replace
    int32_t Parameters;     // four-float parameters
    std::string_view Code;
};

const TSceneShaderInfo& SceneShaderInfo(TSceneShader shader);

// code with each of names defined (as 1) after its version line: the switches of a shader's
// variants ("ONE_TABLE").
std::string ShaderWithDefines(std::string_view code, std::initializer_list<std::string_view> names);

// The code of a blur filter's or the draw proxy's program by its file name without extension ("blur_h7"); empty
// for an unknown name.
std::string_view FilterShaderCode(std::string_view name);

}  // namespace kov

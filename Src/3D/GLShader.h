// GLShader - shader code, the shader compiler, and the GL objects a draw is made of: vertex and
// pixel shaders with their constant buffers, the pixel-shader parameters of one draw (textures,
// blend state, samplers) and the drawing state that links both shaders into a program.
//
// Code is GLSL text. Text that starts with "#version" is code as the GL takes it (built-in and
// compiled-in shaders) and is stored unchecked; other text is shader text that the compiler
// checks first: it gets "#version 330 core" in front and is compiled once on a context of the
// compiler's own, loaded on first use (so a syntax error shows when the shader is made, not at
// its first draw). The compiler runs under a lock of its own, not the renderer lock; the shader
// objects are used under the renderer lock.
#pragma once
#include "GLBuffers.h"
#include "SysObj.h"
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kov {

class TGLDevice;

// Vertex (0) and pixel (1) code; empty when missing.
struct TShadersCode {
    std::string VertexCode;
    std::string PixelCode;

    bool Has(uint8_t stage) const;
    bool IsComplete() const { return Has(0) && Has(1); }
    // Stores buffer as the stage's code when it is code; otherwise empties the stage (false).
    // Stages above 1 answer false.
    bool SetCodeBuffer(uint8_t stage, std::span<const uint8_t> buffer);
    bool SetCode(uint8_t stage, std::string_view code);
    // SetCode(0, vertexCode), then SetCode(1, pixelCode); answers the second.
    bool Load(std::string_view pixelCode, std::string_view vertexCode);
    // Code is stored as it is; text is compiled into the stage (emptied on failure).
    bool CompileText(uint8_t stage, std::string_view text, std::string_view entryPoint,
                     std::string_view profile);
    bool CompileFile(uint8_t stage, const UnicodeString& fileName, std::string_view entryPoint,
                     std::string_view profile);
};

// True for GLSL the GL takes as it is: longer than its mark "#version".
bool IsCompiledShaderCode(std::string_view code);

// The compiler: on the first call makes its context and answers whether it can compile; later
// calls answer the same without trying again.
bool LoadShaderCompiler();
// Checks text (profile "vs_..." vertex, else pixel) and gives the code to store. The GLSL
// entry is main; another entry point name is defined to it. E_NOTIMPL without compiler;
// failures are logged ("Shader compiled Error: " and the compiler's message).
int32_t CompileShaderText(std::string_view text, std::string_view entryPoint,
                          std::string_view profile, std::string& code);
// The same for a file's text; a missing file fails with "File not Found: ".
int32_t CompileShaderFile(const UnicodeString& fileName, std::string_view entryPoint,
                          std::string_view profile, std::string& code);
// A non-zero result writes "DX11SaderCompiler err: ($" with the code, as CheckGLResult does.
bool CheckCompileResult(int32_t result);
// The GL renderer and vendor strings, asked once on the compiler's context (empty without it).
std::string GLRendererString();
std::string GLVendorString();
// Module end: frees the compiler's context.
void FinishShaderCompiler();

// Constant buffers of one stage; owns one reference on each.
class TGLShaderParams : public TGLResource {
public:
    // Takes over one reference on each buffer.
    TGLShaderParams(TGLDevice* device, std::span<TGLConstantBuffer* const> buffers);
    void Dispose() override;
    bool IsValid() const { return Valid; }
    // Binds buffer i to binding point firstBinding + i.
    void BindBuffers(uint32_t firstBinding);
    std::vector<TGLConstantBuffer*> Buffers;
    uint32_t Shader = 0;  // the GL shader object
};

struct TGLInputElement {
    std::string Name;  // the vertex attribute
    uint8_t Kind = glpt_Vector4;
    int32_t Offset = 0;
};

class TGLVertexShader : public TGLShaderParams {
public:
    TGLVertexShader(TGLDevice* device, const TGLParamsList& layout, std::string_view code,
                    std::span<TGLConstantBuffer* const> buffers);
    bool Apply() override;  // binds its buffers
    std::vector<TGLInputElement> InputElements;
};

struct TShaderTextureParam {
    uint32_t Texture = 0;  // 0: nothing to sample (transparent black)
    uint32_t Target = 0;   // GL texture target
    uint8_t Filter = 0;
    uint8_t AddressU = 0;
    uint8_t AddressV = 0;
    float MipLodBias = 0;
    uint8_t Anisotropic = 0;
};

// Textures, samplers and blending of one draw.
class TGLPixelShaderParams : public TRefObject {
public:
    TGLPixelShaderParams(TGLDevice* device, uint8_t blendMode,
                         std::span<const TShaderTextureParam> textures);
    uint8_t BlendMode = 0;
    float BlendAlpha = 1;  // k of bmConstantAlpha
    std::vector<TShaderTextureParam> Textures;
    std::vector<uint32_t> Samplers;  // the device's cached sampler objects
};

class TGLPixelShader : public TGLShaderParams {
public:
    TGLPixelShader(TGLDevice* device, std::string_view code,
                   std::span<TGLConstantBuffer* const> buffers);
    // Binds its buffers, and the parameters' blend state, samplers and textures when set.
    bool Apply() override;
    TGLPixelShaderParams* Parameters = nullptr;  // borrowed for one draw
};

// First binding point of pixel-stage constant buffers; vertex-stage buffers start at 0.
constexpr uint32_t kPixelBufferBinding = 8;

class TGLDrawingState : public TRefObject {
public:
    // Takes over one reference on each shader; links them when both are valid.
    TGLDrawingState(TGLVertexShader* vertexShader, TGLPixelShader* pixelShader);
    void Dispose() override;
    // Makes the program current with the parameters; true only when everything applied.
    bool Apply(TGLPixelShaderParams* params);
    bool Valid = false;
    TGLVertexShader* VertexShader = nullptr;
    TGLPixelShader* PixelShader = nullptr;
    uint32_t Program = 0;
};

// Nil unless both codes are present and both shaders and the program come out valid. Takes
// over one reference on every buffer in both spans (also on failure).
TRef<TGLDrawingState> CreateDrawingState(TGLDevice* device, const TShadersCode& code,
                                         const TGLParamsList& vertexLayout,
                                         std::span<TGLConstantBuffer* const> vertexBuffers,
                                         std::span<TGLConstantBuffer* const> pixelBuffers);

}  // namespace kov

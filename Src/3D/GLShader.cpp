// GLShader - shader code, the compiler, and the shader objects of a draw.
#include "GLShader.h"
#include "GLClasses.h"
#include "GLPrivate.h"
#include "OsText.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <algorithm>
#include <cctype>
#include <mutex>

namespace kov {

namespace {

// Checks GLSL text on a private offscreen context, keeps accepted text as the shader code, and
// later builds shader and program objects from it on a device. Text gets a version line and an
// entry point define, is test compiled, and lands in a TShadersCode. CreateDrawingState then makes
// the vertex and pixel shaders, and TGLDrawingState links them and fixes attribute, uniform block
// and sampler numbers once, so that Apply only has to bind. The compiler state is shared and
// guarded by its own mutex; device work runs under TRendererLock after Activate has succeeded.
constexpr std::string_view kGLSLCodeMark = "#version";
// Starts with the mark above, which is how generated source later passes IsCompiledShaderCode.
// Changing one without the other would make freshly compiled code be rejected.
constexpr std::string_view kGLSLVersionLine = "#version 330 core\n";
// A shader file larger than this is no shader.
constexpr int64_t kMaxShaderFileBytes = 4 << 20;

// The compiler's own context and the few entry points it uses.
struct TShaderCompiler {
    // Guards the other fields. It is not recursive, so a function holding it must call
    // LoadCompilerLocked and not LoadShaderCompiler, which would lock it a second time.
    std::mutex Lock;
    // Tried says that loading was attempted, Loaded that it succeeded. Tried without Loaded is a
    // remembered failure.
    bool Tried = false;
    bool Loaded = false;
    TRef<TGLContext> Context;
    PFNGLCREATESHADERPROC CreateShader = nullptr;
    PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
    PFNGLCOMPILESHADERPROC CompileShader = nullptr;
    PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog = nullptr;
    PFNGLDELETESHADERPROC DeleteShader = nullptr;
    PFNGLGETSTRINGPROC GetString = nullptr;
    // Filled on first request and kept when FinishShaderCompiler drops the context, so they can
    // still be answered afterwards.
    std::string Renderer, Vendor;
};

// A function-local static is built on first use, and C++ makes that construction thread-safe, so
// no start-up order has to be kept.
TShaderCompiler& Compiler()
{
    static TShaderCompiler compiler;
    return compiler;
}

// Under the compiler's lock.
bool LoadCompilerLocked(TShaderCompiler& c)
{
    // A failed load is answered from memory too, so a machine without the library logs the error
    // once and not for each shader.
    if (c.Tried)
        return c.Loaded;
    // Set before the work starts, so that the early returns below also count as an attempt.
    // FinishShaderCompiler is what clears it again.
    c.Tried = true;
    int32_t error = 0;
    c.Context = CreateOffscreenGLContext(error);
    if (c.Context)
        ExcludeFromLeakReport(c.Context.Get());  // it lives for the run
    if (!c.Context) {
        WriteGLDebug(u"ERROR: Shader compile .dll not loaded: \"" + FromOsText(kEGLLibraryName) +
                         u"\"",
                     kNoGLDebugNumber);
        return false;
    }
    // Field is deduced as a reference, so decltype has to be stripped before the cast; the result
    // is the exact function pointer type of the member passed in.
    auto load = [&](auto& field, const char* name) {
        field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(
            c.Context->GetProcAddress(name));
        return field != nullptr;
    };
    // Every entry is looked up, so the log's context is whole even when one is missing.
    const bool loaded[] = {load(c.CreateShader, "glCreateShader"),
                           load(c.ShaderSource, "glShaderSource"),
                           load(c.CompileShader, "glCompileShader"),
                           load(c.GetShaderiv, "glGetShaderiv"),
                           load(c.GetShaderInfoLog, "glGetShaderInfoLog"),
                           load(c.DeleteShader, "glDeleteShader"),
                           load(c.GetString, "glGetString")};
    // One missing entry fails the whole load. The context is dropped, while pointers already found
    // stay in the fields, so Loaded and not a pointer is the test for whether the compiler can be
    // used.
    if (std::find(std::begin(loaded), std::end(loaded), false) != std::end(loaded)) {
        WriteGLDebug(u"ERROR: Shader compile function not loaded", kNoGLDebugNumber);
        c.Context.Reset();
        return false;
    }
    c.Loaded = true;
    return true;
}

// Runs work with the compiler's context current on this thread (compiler lock held).
template <class F>
bool WithCompilerContext(TShaderCompiler& c, F work)
{
    // False means that work has not run. Callers must preset their result for that case.
    if (!LoadCompilerLocked(c))
        return false;
    // Whatever the renderer lock left current here must not stay bound under our context.
    ReleaseThreadGLContext();
    // Work must not run after a failed MakeCurrent, because its GL calls would have no context of
    // the compiler to act on.
    if (!c.Context->MakeCurrent())
        return false;
    work();
    // A GL context can be current on just one thread at a time. Releasing it here lets the next
    // caller, perhaps on another thread, make it current.
    c.Context->ReleaseCurrent();
    return true;
}

// Looks at the first two letters in either case: "vs_4_0" and "VS" mean vertex. Anything else, an
// empty profile included, is compiled as a fragment shader.
bool IsVertexProfile(std::string_view profile)
{
    return profile.size() >= 2 && (profile[0] == 'v' || profile[0] == 'V') &&
           (profile[1] == 's' || profile[1] == 'S');
}

// GLSL starts at main, so another entry point is renamed by the preprocessor: "PSMain" adds
// "#define PSMain main". The text must not bring its own #version line, since GLSL allows that
// directive only ahead of the other source.
std::string ShaderSourceFor(std::string_view text, std::string_view entryPoint)
{
    std::string source(kGLSLVersionLine);
    if (!entryPoint.empty() && entryPoint != "main") {
        source += "#define ";
        source += entryPoint;
        source += " main\n";
    }
    // Resets line counting after the added lines, so line numbers in compiler messages match the
    // caller's text.
    source += "#line 1\n";
    source += text;
    return source;
}

// An empty message is logged as "Unknown Error". The text goes to both the log and the debug
// output.
void LogCompileFailure(const std::string& message)
{
    const UnicodeString text = UTF8ToUnicode(message.empty() ? "Unknown Error" : message);
    WriteGLLog(u"Shader compiled Error: " + text);
    WriteGLDebug(u"ERR:" + text, kNoGLDebugNumber);
}

// Compiles source on the compiler's context: 0 or E_FAIL with the compiler's message.
int32_t CheckShaderSource(const std::string& source, bool vertex, std::string& message)
{
    TShaderCompiler& c = Compiler();
    std::lock_guard guard(c.Lock);
    // This value survives when WithCompilerContext cannot run the lambda, which keeps a missing
    // compiler apart from a shader that failed to compile.
    int32_t result = kGLNotImpl;
    WithCompilerContext(c, [&] {
        const GLuint shader = c.CreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        const GLchar* text = source.data();
        // With an explicit length GL does not look for a terminating zero.
        const GLint length = GLint(source.size());
        c.ShaderSource(shader, 1, &text, &length);
        c.CompileShader(shader);
        GLint status = 0;
        c.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
        if (status) {
            result = kGLOk;
        } else {
            GLint logLength = 0;
            c.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
            // The reported length counts the terminating zero and is 0 when there is no log.
            // Raising it to 1 keeps the buffer non-empty for the call below.
            message.assign(size_t(std::max(logLength, 1)), '\0');
            GLsizei got = 0;
            c.GetShaderInfoLog(shader, GLsizei(message.size()), &got, message.data());
            // got leaves out the terminator. For the log "bad\n" the length is 5 and got is 4, and
            // the loop below then trims the line end to leave "bad".
            message.resize(size_t(std::max(got, 0)));
            while (!message.empty() && (message.back() == '\n' || message.back() == '\0'))
                message.pop_back();
            result = kGLFail;
        }
        // Reached after success and failure alike. The shader object served just for the check;
        // the device compiles the source again in its own context.
        c.DeleteShader(shader);
    });
    return result;
}

// On success code receives the complete GLSL source, not a binary; on failure it stays empty.
int32_t CompileSource(std::string_view text, std::string_view entryPoint,
                      std::string_view profile, std::string& code, const char* missingText)
{
    code.clear();
    // Takes and releases the compiler's lock before CheckShaderSource takes it again. Holding it
    // across both calls would deadlock.
    if (!LoadShaderCompiler())
        return kGLNotImpl;
    const std::string source = ShaderSourceFor(text, entryPoint);
    std::string message;
    const int32_t result = CheckShaderSource(source, IsVertexProfile(profile), message);
    // True means failure here, and the result code has already been logged by the call.
    if (CheckCompileResult(result)) {
        LogCompileFailure(message.empty() && missingText ? missingText : message);
        return result;
    }
    code = source;
    if (code.size() > 4)
        WriteGLDebug(u"Shader Prefix " + UTF8ToUnicode(code.substr(0, 4)), kNoGLDebugNumber);
    return kGLOk;
}

// GL shader objects

// Compiles code as a shader of the device's context; 0 (logged) on failure.
GLuint CompileGLShader(TGLDevice* device, GLenum type, std::string_view code)
{
    // The caller holds the renderer lock and has activated the device, as the shader constructors
    // do.
    const TGLFunctions& gl = device->GL();
    const GLuint shader = gl.CreateShader(type);
    if (!shader) {
        CheckGLResult(TakeGLResult(gl));
        return 0;
    }
    const GLchar* text = code.data();
    // The code is a string_view and need not end in a zero, so its length has to be passed.
    const GLint length = GLint(code.size());
    gl.ShaderSource(shader, 1, &text, &length);
    gl.CompileShader(shader);
    GLint status = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status)
        return shader;
    GLint logLength = 0;
    gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    std::string message(size_t(std::max(logLength, 1)), '\0');
    GLsizei got = 0;
    gl.GetShaderInfoLog(shader, GLsizei(message.size()), &got, message.data());
    message.resize(size_t(std::max(got, 0)));
    CheckGLResult(kGLFail);
    LogCompileFailure(message);
    // Deleted here because the caller receives 0 and would have no handle left to free.
    gl.DeleteShader(shader);
    return 0;
}

// The texture unit of a sampler uniform: the number its name ends with ("shaderTexture" 0,
// "shaderTexture1" 1), plus the element of an array ("Textures[2]").
GLint SamplerUnitOf(std::string name)
{
    // Examples: "shaderTexture" gives 0, "shaderTexture1" gives 1, and "Textures1[2]" gives 1 + 2
    // = 3.
    GLint element = 0;
    if (const size_t bracket = name.find('['); bracket != std::string::npos) {
        element = GLint(std::atoi(name.c_str() + bracket + 1));
        // The bracket part is cut off first, otherwise the name would end in "]" and its own
        // trailing number would not be found.
        name.resize(bracket);
    }
    size_t digits = name.size();
    // isdigit is undefined for negative values, which a plain char above 127 may have, hence the
    // cast to unsigned char.
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    const GLint base = digits < name.size() ? GLint(std::atoi(name.c_str() + digits)) : 0;
    return base + element;
}

// Decides which uniforms get a texture unit while linking. A sampler kind not listed keeps GLSL's
// initial unit 0, so a shader using a new kind needs a case here.
bool IsSamplerType(GLenum type)
{
    switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_ARRAY:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Code records

bool IsCompiledShaderCode(std::string_view code)
{
    // Requires at least one character beyond the mark, so a bare "#version" fails. The mark must
    // be at the very start; a leading blank or comment makes the text count as uncompiled.
    return code.size() > kGLSLCodeMark.size() && code.substr(0, kGLSLCodeMark.size()) == kGLSLCodeMark;
}

// Stage 0 is vertex and stage 1 is pixel, the numbering used by the other methods too. Any other
// stage is reported as absent.
bool TShadersCode::Has(uint8_t stage) const
{
    if (stage == 0)
        return !VertexCode.empty();
    if (stage == 1)
        return !PixelCode.empty();
    return false;
}

// Refused input clears the stage, so code set earlier does not outlive a failed call. A stage
// above 1 changes nothing.
bool TShadersCode::SetCodeBuffer(uint8_t stage, std::span<const uint8_t> buffer)
{
    if (stage > 1)
        return false;
    std::string& target = stage == 0 ? VertexCode : PixelCode;
    const std::string_view code(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    if (IsCompiledShaderCode(code)) {
        target.assign(code);
        return true;
    }
    target.clear();
    return false;
}

bool TShadersCode::SetCode(uint8_t stage, std::string_view code)
{
    return SetCodeBuffer(stage, {reinterpret_cast<const uint8_t*>(code.data()), code.size()});
}

// The pixel code comes first in the arguments although it is stage 1. The result speaks for the
// pixel stage; whether the vertex code was accepted can be asked with Has(0).
bool TShadersCode::Load(std::string_view pixelCode, std::string_view vertexCode)
{
    SetCode(0, vertexCode);
    return SetCode(1, pixelCode);
}

bool TShadersCode::CompileText(uint8_t stage, std::string_view text, std::string_view entryPoint,
                               std::string_view profile)
{
    // Text that already starts with the version mark is stored as it stands, without a test
    // compile. If it does not, SetCode has emptied the stage by the time compilation starts.
    if (SetCode(stage, text))
        return true;
    if (stage > 1)
        return false;
    std::string& target = stage == 0 ? VertexCode : PixelCode;
    std::string code;
    // Compiles into a local string and moves it over on success, so the stage holds either
    // accepted code or nothing.
    if (CompileShaderText(text, entryPoint, profile, code) == kGLOk &&
        IsCompiledShaderCode(code)) {
        target = std::move(code);
        return true;
    }
    target.clear();
    return false;
}

// Goes through the compiler in any case, without the shortcut that CompileText has for text
// carrying the version mark.
bool TShadersCode::CompileFile(uint8_t stage, const UnicodeString& fileName,
                               std::string_view entryPoint, std::string_view profile)
{
    if (stage > 1)
        return false;
    std::string& target = stage == 0 ? VertexCode : PixelCode;
    std::string code;
    if (CompileShaderFile(fileName, entryPoint, profile, code) == kGLOk &&
        IsCompiledShaderCode(code)) {
        target = std::move(code);
        return true;
    }
    target.clear();
    return false;
}

// Compiler

bool LoadShaderCompiler()
{
    TShaderCompiler& c = Compiler();
    std::lock_guard guard(c.Lock);
    return LoadCompilerLocked(c);
}

int32_t CompileShaderText(std::string_view text, std::string_view entryPoint,
                          std::string_view profile, std::string& code)
{
    return CompileSource(text, entryPoint, profile, code, nullptr);
}

int32_t CompileShaderFile(const UnicodeString& fileName, std::string_view entryPoint,
                          std::string_view profile, std::string& code)
{
    // Cleared before the first early return, so a failing call never leaves the caller with old
    // code.
    code.clear();
    if (!LoadShaderCompiler())
        return kGLNotImpl;
    TRef<TStream> stream = ReadFile(fileName);
    const int64_t size = stream ? stream->GetSize() : -1;
    // The limit of 4 << 20 is 4194304 bytes, and a file of exactly that size is still read. It
    // also keeps the size within the int32_t that Read is given below.
    if (!stream || size < 0 || size > kMaxShaderFileBytes) {
        CheckCompileResult(kGLFail);
        LogCompileFailure(ToOsText(u"File not Found: \"" + fileName + u"\""));
        return kGLFail;
    }
    std::string text(size_t(size), '\0');
    const int32_t got = stream->Read(
        {reinterpret_cast<uint8_t*>(text.data()), text.size()}, 0, int32_t(size));
    // A short read keeps just the bytes that arrived, and a negative count leaves empty text
    // instead of wrapping to a huge size.
    text.resize(size_t(std::max(got, 0)));
    return CompileSource(text, entryPoint, profile, code, nullptr);
}

// Returns true for failure. Unsigned subtraction strips the top bit: 0x80004005 becomes 0x4005,
// logged as "($4005) 16389".
bool CheckCompileResult(int32_t result)
{
    if (result == kGLOk)
        return false;
    const uint32_t c = uint32_t(result) - 0x80000000u;
    WriteGLLog(u"DX11SaderCompiler err: ($" + IntToHex(c, 4) + u") " + IntToStr(int32_t(c)));
    WriteGLDebug(u"DX11SaderCompiler err: ($", int32_t(c));
    return true;
}

namespace {

// The caller holds the compiler's lock. One non-empty string is enough to skip the query, as both
// are read together.
void ReadDriverStrings(TShaderCompiler& c)
{
    if (!c.Renderer.empty() || !c.Vendor.empty())
        return;
    WithCompilerContext(c, [&] {
        auto text = [&](GLenum name) {
            // GL may return null here, and building a std::string from null is undefined, so null
            // becomes an empty string.
            const GLubyte* s = c.GetString(name);
            return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
        };
        c.Renderer = text(GL_RENDERER);
        c.Vendor = text(GL_VENDOR);
    });
}

}  // namespace

// Returns a copy made while the lock is still held, so the caller's string is independent of the
// shared one. It is empty when no compiler context could be used.
std::string GLRendererString()
{
    TShaderCompiler& c = Compiler();
    std::lock_guard guard(c.Lock);
    ReadDriverStrings(c);
    return c.Renderer;
}

std::string GLVendorString()
{
    TShaderCompiler& c = Compiler();
    std::lock_guard guard(c.Lock);
    ReadDriverStrings(c);
    return c.Vendor;
}

// Clearing Tried along with Loaded lets a later call build a new context and look up the entry
// points again. The cached driver strings stay.
void FinishShaderCompiler()
{
    TShaderCompiler& c = Compiler();
    std::lock_guard guard(c.Lock);
    c.Context.Reset();
    c.Tried = false;
    c.Loaded = false;
}

// Shader objects

TGLShaderParams::TGLShaderParams(TGLDevice* device, std::span<TGLConstantBuffer* const> buffers)
    : TGLResource(device), Buffers(buffers.begin(), buffers.end())
{
}

// Owns its constant buffers and frees them here. The handle is zeroed even if the device could not
// be activated, so a repeated call does not delete it twice.
void TGLShaderParams::Dispose()
{
    if (Shader && Device) {
        TRendererLock lock;
        if (Device->Activate())
            Device->GL().DeleteShader(Shader);
    }
    Shader = 0;
    for (TGLConstantBuffer* b : Buffers)
        Free(b);
    Buffers.clear();
    TGLResource::Dispose();
}

// A null buffer is skipped but keeps its slot: with {A, null, C} and a first binding of 0, A goes
// to 0 and C to 2. The order must match the order in which TGLDrawingState numbers the stage's
// blocks.
void TGLShaderParams::BindBuffers(uint32_t firstBinding)
{
    for (size_t i = 0; i < Buffers.size(); ++i)
        if (Buffers[i])
            Buffers[i]->BindTo(firstBinding + uint32_t(i));
}

TGLVertexShader::TGLVertexShader(TGLDevice* device, const TGLParamsList& layout,
                                 std::string_view code,
                                 std::span<TGLConstantBuffer* const> buffers)
    : TGLShaderParams(device, buffers)
{
    // The position in InputElements becomes the attribute number at link time, so elements without
    // a name are kept too.
    for (int32_t i = 0; i < layout.Count; ++i) {
        GLParamComponents(layout.Kinds[size_t(i)]);  // only float vectors feed vertices
        InputElements.push_back(
            {layout.Names[size_t(i)], layout.Kinds[size_t(i)], layout.Offsets[size_t(i)]});
    }
    TRendererLock lock;
    if (device && device->Activate())
        Shader = CompileGLShader(device, GL_VERTEX_SHADER, code);
    // A missing device, a failed activation and a compile error all end as handle 0. Users of the
    // object test IsValid instead of expecting an exception from these cases.
    Valid = Shader != 0;
}

// Does not activate the device itself; TGLDrawingState::Apply has done that before it calls this.
bool TGLVertexShader::Apply()
{
    if (!Valid)
        return false;
    TRendererLock lock;
    BindBuffers(0);
    return true;
}

TGLPixelShaderParams::TGLPixelShaderParams(TGLDevice* device, uint8_t blendMode,
                                           std::span<const TShaderTextureParam> textures)
    : BlendMode(blendMode), Textures(textures.begin(), textures.end())
{
    TRendererLock lock;
    const bool active = device && device->Activate();
    for (const TShaderTextureParam& t : textures) {
        TGLSamplerKey key;
        key.Filter = t.Filter ? tfLinear : tfPoint;
        key.AddressU = t.AddressU;
        key.AddressV = t.AddressV;
        key.MipLodBias = t.MipLodBias;
        key.Anisotropic = t.Anisotropic != 0;
        // Without an active device 0 is stored, which in GL means no sampler object. An entry is
        // pushed either way, because Apply reads Samplers and Textures with the same index.
        const uint32_t sampler = active ? device->SamplerFor(key) : 0;
        KOV_ASSERT_MSG(!active || sampler != 0, "TGLPixelShaderParams: no sampler state");
        Samplers.push_back(sampler);
    }
}

TGLPixelShader::TGLPixelShader(TGLDevice* device, std::string_view code,
                               std::span<TGLConstantBuffer* const> buffers)
    : TGLShaderParams(device, buffers)
{
    TRendererLock lock;
    if (device && device->Activate())
        Shader = CompileGLShader(device, GL_FRAGMENT_SHADER, code);
    Valid = Shader != 0;
}

bool TGLPixelShader::Apply()
{
    if (!Valid || !Device)
        return false;
    TRendererLock lock;
    if (!Device->Activate())
        return false;
    BindBuffers(kPixelBufferBinding);
    TGLPixelShaderParams* p = Parameters;
    // Without parameters just the buffers are bound; blending, colour mask and textures stay as
    // they were.
    if (!p)
        return true;
    const TGLFunctions& gl = Device->GL();
    // Replacing needs no blending at all: the same pixels, and llvmpipe's 2D fast path copies
    // an unblended picture straight into the target.
    if (p->BlendMode == bmReplace)
        gl.Disable(GL_BLEND);
    else
        gl.Enable(GL_BLEND);
    // GL state persists between draws, so the equation is set on each use with parameters and not
    // assumed to be the default.
    gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    switch (p->BlendMode) {
    case bmPremultiplied:
        // The source colour already contains its alpha. Source 0.5 with alpha 0.5 over a target of
        // 1.0 gives 0.5 + 1.0 * 0.5 = 1.0.
        gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case bmReplace:
        gl.BlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
        break;
    case bmConstantAlpha:
        // The constant alpha weighs both sides and the source's own alpha does not: with
        // BlendAlpha 0.25 the result is a quarter source and three quarters target.
        gl.BlendColor(0, 0, 0, p->BlendAlpha);
        gl.BlendFuncSeparate(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA,
                             GL_ONE_MINUS_CONSTANT_ALPHA);
        break;
    default:
        // Colour is weighted by source alpha, but alpha itself uses GL_ONE so that coverage adds
        // up. Alpha 0.5 over 0.5 gives 0.5 + 0.25 = 0.75; weighting it by source alpha would give
        // 0.5.
        gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                             GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
    // A narrower mask left by earlier GL calls would silently drop channels from this draw.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (size_t i = 0; i < p->Textures.size(); ++i) {
        const TShaderTextureParam& t = p->Textures[i];
        // BindTexture acts on the active unit, so the unit is chosen first. BindSampler below
        // takes the plain index i instead of GL_TEXTURE0 + i.
        gl.ActiveTexture(GLenum(GL_TEXTURE0 + i));
        if (t.Texture)
            gl.BindTexture(t.Target ? t.Target : GL_TEXTURE_2D, t.Texture);
        else
            gl.BindTexture(GL_TEXTURE_2D, Device->NullTexture);
        gl.BindSampler(GLuint(i), p->Samplers[i]);
    }
    // Leaves unit 0 active, so that code binding a texture without choosing a unit does not
    // disturb a higher one.
    gl.ActiveTexture(GL_TEXTURE0);
    return true;
}

TGLDrawingState::TGLDrawingState(TGLVertexShader* vertexShader, TGLPixelShader* pixelShader)
    : VertexShader(vertexShader), PixelShader(pixelShader)
{
    // An early return leaves Valid false and Program 0. The shader pointers are already stored, so
    // Dispose frees them in that case too.
    if (!vertexShader || !pixelShader || !vertexShader->IsValid() || !pixelShader->IsValid())
        return;
    // The program is created on the vertex shader's device, so both shaders must come from the
    // same one.
    TGLDevice* device = vertexShader->Device;
    TRendererLock lock;
    if (!device || !device->Activate())
        return;
    const TGLFunctions& gl = device->GL();
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertexShader->Shader);
    gl.AttachShader(program, pixelShader->Shader);
    // Vertex element i feeds attribute i, by its name in the layout.
    for (size_t i = 0; i < vertexShader->InputElements.size(); ++i)
        if (!vertexShader->InputElements[i].Name.empty())
            gl.BindAttribLocation(program, GLuint(i), vertexShader->InputElements[i].Name.c_str());
    // Attribute locations take effect at link time, so the bindings above must come first. After
    // linking, the program no longer needs the shader objects, and detaching them lets a later
    // DeleteShader really free them.
    gl.LinkProgram(program);
    gl.DetachShader(program, vertexShader->Shader);
    gl.DetachShader(program, pixelShader->Shader);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        GLint logLength = 0;
        gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
        std::string message(size_t(std::max(logLength, 1)), '\0');
        GLsizei got = 0;
        gl.GetProgramInfoLog(program, GLsizei(message.size()), &got, message.data());
        message.resize(size_t(std::max(got, 0)));
        CheckGLResult(kGLFail);
        LogCompileFailure(message);
        gl.DeleteProgram(program);
        return;
    }
    // A stage's uniform blocks take that stage's binding points in the order the GL lists
    // them (vertex from 0, pixel from kPixelBufferBinding); GLSL 3.30 cannot name them.
    GLint blocks = 0;
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    uint32_t nextVertex = 0, nextPixel = kPixelBufferBinding;
    for (GLint b = 0; b < blocks; ++b) {
        GLint inVertex = 0;
        gl.GetActiveUniformBlockiv(program, GLuint(b), GL_UNIFORM_BLOCK_REFERENCED_BY_VERTEX_SHADER,
                                   &inVertex);
        // Blocks listed as vertex, pixel, vertex get 0, kPixelBufferBinding and 1. A block used by
        // both stages counts as a vertex block, so its buffer belongs among the vertex buffers.
        gl.UniformBlockBinding(program, GLuint(b), inVertex ? nextVertex++ : nextPixel++);
    }
    GLint uniforms = 0;
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    // Uniform1i writes to the program in use, so it has to be current while the sampler units are
    // assigned.
    gl.UseProgram(program);
    for (GLint u = 0; u < uniforms; ++u) {
        char name[256] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.GetActiveUniform(program, GLuint(u), sizeof name - 1, &length, &size, &type, name);
        if (!IsSamplerType(type))
            continue;
        const GLint location = gl.GetUniformLocation(program, name);
        const GLint unit = SamplerUnitOf(name);
        // An array is reported once with its element count. "Textures[0]" with size 3 gives units
        // 0, 1 and 2 at consecutive locations; a plain sampler has size 1. A location of -1 skips
        // the loop.
        for (GLint e = 0; e < size && location >= 0; ++e)
            gl.Uniform1i(location + e, unit + e);
    }
    gl.UseProgram(0);
    // The error flags have collected over the calls above, so one check covers linking and uniform
    // setup. Program and Valid are set after it, so a rejected program is never published.
    if (CheckGLResult(TakeGLResult(gl))) {
        gl.DeleteProgram(program);
        return;
    }
    Program = program;
    Valid = true;
}

// The program goes first, because its device is reached through VertexShader, which is freed and
// set to null below.
void TGLDrawingState::Dispose()
{
    if (Program && VertexShader && VertexShader->Device) {
        TRendererLock lock;
        if (VertexShader->Device->Activate())
            VertexShader->Device->GL().DeleteProgram(Program);
    }
    Program = 0;
    FreeAndNil(VertexShader);
    FreeAndNil(PixelShader);
    TRefObject::Dispose();
}

bool TGLDrawingState::Apply(TGLPixelShaderParams* params)
{
    if (!Valid)
        return false;
    TRendererLock lock;
    TGLDevice* device = VertexShader->Device;
    if (!device->Activate())
        return false;
    // The constructor left no program in use, and another state may have been applied since, so it
    // is selected on each call.
    device->GL().UseProgram(Program);
    if (!VertexShader->Apply())
        return false;
    // The parameters are lent for the length of this call and reset afterwards, so the pixel
    // shader keeps no pointer to an object the caller may free.
    PixelShader->Parameters = params;
    const bool ok = PixelShader->Apply();
    PixelShader->Parameters = nullptr;
    return ok;
}

TRef<TGLDrawingState> CreateDrawingState(TGLDevice* device, const TShadersCode& code,
                                         const TGLParamsList& vertexLayout,
                                         std::span<TGLConstantBuffer* const> vertexBuffers,
                                         std::span<TGLConstantBuffer* const> pixelBuffers)
{
    // This function takes over the buffers on success and failure alike, so the caller must not
    // free them after passing them in. Here no shader owns them yet, so both lists are freed by
    // hand.
    if (!code.IsComplete()) {
        for (TGLConstantBuffer* b : vertexBuffers)
            Free(b);
        for (TGLConstantBuffer* b : pixelBuffers)
            Free(b);
        return nullptr;
    }
    auto vertex = TRef<TGLVertexShader>::Adopt(
        new TGLVertexShader(device, vertexLayout, code.VertexCode, vertexBuffers));
    if (!vertex->IsValid()) {
        // The vertex buffers already belong to the vertex shader, so just the pixel buffers are
        // left to free. After the pixel shader is built, neither list needs freeing by hand.
        for (TGLConstantBuffer* b : pixelBuffers)
            Free(b);
        return nullptr;
    }
    auto pixel = TRef<TGLPixelShader>::Adopt(new TGLPixelShader(device, code.PixelCode, pixelBuffers));
    if (!pixel->IsValid())
        return nullptr;
    // Detach hands both references to the state, whose Dispose frees the shaders. Keeping them in
    // the local refs as well would release them twice.
    auto state = TRef<TGLDrawingState>::Adopt(new TGLDrawingState(vertex.Detach(), pixel.Detach()));
    if (!state->Valid)
        return nullptr;
    return state;
}

}  // namespace kov

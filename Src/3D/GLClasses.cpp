// GLClasses - the OpenGL device wrapper and the vector and matrix routines.
#include "GLClasses.h"
#include "GLBuffers.h"
#include "GLPrivate.h"
#include "OsText.h"
#include "qyExceptions.h"
#include <cstring>

namespace kov {

// Brings up and tears down a GL context for the renderer and supplies its matrix arithmetic. Load
// resolves the entry points first, then makes the context current through Activate, reads what the
// context supports and makes the objects that draws share. Activate ties the context to the
// calling thread and relies on the renderer lock being held. SamplerFor fills a cache of sampler
// objects that lasts as long as the device, and Dispose deletes those objects while the context
// can still be made current.
TMatrix4 TransposeMatrix4(const TMatrix4& source)
{
    TMatrix4 d;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            d.M[i][j] = source.M[j][i];
    return d;
}

TMatrix4 MultiplyMatrix4(const TMatrix4& a, const TMatrix4& b)
{
    TMatrix4 d;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            // The cast wraps the finished product, so widening happens after the multiplication;
            // casting the operands instead would change the low bits of the result.
            for (int k = 0; k < 4; ++k)
                sum += double(a.M[i][k] * b.M[k][j]);
            d.M[i][j] = float(sum);
        }
    return d;
}

// Tries every entry point even after a failure, but missing keeps the first name that was not
// found. It stays null on success.
bool TGLFunctions::Load(TGLContext* context, const char*& missing)
{
    missing = nullptr;
#define KOV_GL_LOAD(type, field, name)                                        \
    field = reinterpret_cast<type>(context->GetProcAddress(name));            \
    if (!field && !missing)                                                   \
        missing = name;
    KOV_GL_FUNCTIONS(KOV_GL_LOAD)
#undef KOV_GL_LOAD
    return missing == nullptr;
}

TGLDevice::TGLDevice(TRef<TGLContext> context) : FContext(std::move(context)) {}

// GL names can be deleted only while their context is current, so a failed Activate skips the
// deletions and the context's own end has to reclaim them. The function table goes last because
// the deletions call through it.
void TGLDevice::Dispose()
{
    TRendererLock lock;
    if (FGL && FContext && Activate()) {
        for (auto& [key, sampler] : FSamplers)
            FGL->DeleteSamplers(1, &sampler);
        if (VertexArray)
            FGL->DeleteVertexArrays(1, &VertexArray);
        if (NullTexture)
            FGL->DeleteTextures(1, &NullTexture);
    }
    NullTexture = 0;
    FSamplers.clear();
    VertexArray = 0;
    // The platform unbinds and destroys the context; our bookkeeping must forget it first.
    if (FContext && ThreadGLContext() == FContext.Get())
        ReleaseThreadGLContext();
    FContext.Reset();
    delete FGL;
    FGL = nullptr;
    TRefObject::Dispose();
}

bool TGLDevice::Load(int32_t& error)
{
    error = kGLOk;
    if (!FContext) {
        error = kGLFail;
        return false;
    }
    // A repeated Load starts from a fresh table, so no pointer from an earlier attempt survives.
    delete FGL;
    FGL = new TGLFunctions;
    const char* missing = nullptr;
    if (!FGL->Load(FContext.Get(), missing)) {
        WriteGLDebug(u"GL entry point missing: " + FromOsText(missing), 0);
        error = kGLNotImpl;
        return false;
    }
    if (!Activate()) {
        error = GLErrorResult(uint32_t(FContext->LastError));
        return false;
    }
    GLint major = 0, minor = 0;
    FGL->GetIntegerv(GL_MAJOR_VERSION, &major);
    FGL->GetIntegerv(GL_MINOR_VERSION, &minor);
    // Version 4.6 gives 46, which lets the feature checks below compare plain integers.
    FeatureLevel = major * 10 + minor;
    GLint extensions = 0;
    FGL->GetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    // Clearing a texture directly is core from 4.4; older contexts need the extension found in the
    // loop.
    bool clearTexture = FeatureLevel >= 44;
    for (GLint i = 0; i < extensions; ++i) {
        const char* name = reinterpret_cast<const char*>(FGL->GetStringi(GL_EXTENSIONS, GLuint(i)));
        if (name && (std::strcmp(name, "GL_ARB_texture_filter_anisotropic") == 0 ||
                     std::strcmp(name, "GL_EXT_texture_filter_anisotropic") == 0))
            HasAnisotropy = true;
        if (name && std::strcmp(name, "GL_ARB_clear_texture") == 0)
            clearTexture = true;
    }
    // Looked up only where the context has it: a lookup may answer for any name.
    FGL->ClearTexSubImage = clearTexture ? reinterpret_cast<PFNGLCLEARTEXSUBIMAGEPROC>(
                                               FContext->GetProcAddress("glClearTexSubImage"))
                                         : nullptr;
    // Anisotropic filtering became core in 4.6, so such a context need not list the extension.
    if (FeatureLevel >= 46)
        HasAnisotropy = true;
    FGL->GenVertexArrays(1, &VertexArray);
    // An unbound slot would sample opaque black; an empty one must give nothing at all.
    const uint8_t zero[4] = {};
    FGL->GenTextures(1, &NullTexture);
    FGL->BindTexture(GL_TEXTURE_2D, NullTexture);
    FGL->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, zero);
    // The texture has level 0 only. Without this limit the default mipmapped filter would treat it
    // as incomplete.
    FGL->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    FGL->BindTexture(GL_TEXTURE_2D, 0);
    error = TakeGLResult(*FGL);
    return error == kGLOk;
}

bool TGLDevice::Activate()
{
    KOV_ASSERT_MSG(RendererLockHeld(), "TGLDevice.Activate outside the renderer lock");
    if (!FContext)
        return false;
    if (ThreadGLContext() == FContext.Get())
        return true;
    // The old context is let go before the new one is tried and the new one is recorded only after
    // success, so a refusal leaves none recorded and the next call tries again.
    ReleaseThreadGLContext();
    if (!FContext->MakeCurrent())
        return false;
    SetThreadGLContext(FContext.Get());
    return true;
}

// Equal settings share one sampler object. A failed creation is not cached, so a later request
// tries again.
uint32_t TGLDevice::SamplerFor(const TGLSamplerKey& key)
{
    auto it = FSamplers.find(key);
    if (it != FSamplers.end())
        return it->second;
    if (!FGL)
        return 0;
    const TGLFunctions& gl = *FGL;
    GLuint s = 0;
    gl.GenSamplers(1, &s);
    if (!s)
        return 0;
    auto wrap = [](uint8_t mode) -> GLint {
        switch (mode) {
        case amClamp: return GL_CLAMP_TO_EDGE;
        case amMirror: return GL_MIRRORED_REPEAT;
        default: return GL_REPEAT;
        }
    };
    if (key.Filter == tfPoint) {
        gl.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        gl.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    } else {
        gl.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (key.Anisotropic && HasAnisotropy)
            gl.SamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY, 4.0f);
    }
    gl.SamplerParameteri(s, GL_TEXTURE_WRAP_S, wrap(key.AddressU));
    gl.SamplerParameteri(s, GL_TEXTURE_WRAP_T, wrap(key.AddressV));
    // The third axis has no setting of its own and follows V; it matters for volume textures.
    gl.SamplerParameteri(s, GL_TEXTURE_WRAP_R, wrap(key.AddressV));
    gl.SamplerParameterf(s, GL_TEXTURE_LOD_BIAS, key.MipLodBias);
    gl.SamplerParameterf(s, GL_TEXTURE_MIN_LOD, -999.0f);
    gl.SamplerParameterf(s, GL_TEXTURE_MAX_LOD, 999.0f);
    FSamplers.emplace(key, s);
    return s;
}

}  // namespace kov

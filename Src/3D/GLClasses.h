// GLClasses - the OpenGL device wrapper of the 3D back end, and its vector and matrix routines.
//
// A TGLDevice carries one GL context with its entry points and the few objects every draw needs
// (the vertex array object, cached sampler objects). It is used only under the renderer lock
// (GLBuffers.h), whose holder makes the context current on its own thread with Activate.
// The renderer owns its device; resources keep a borrowed pointer.
#pragma once
#include "Dev3DCore.h"
#include "SysObj.h"
#include <cstdint>
#include <map>
#include <tuple>

namespace kov {

class TGLContext;
struct TGLFunctions;

struct TVector4F {
    float X = 0, Y = 0, Z = 0, W = 0;
};
inline TVector4F MakeColor4F(float r, float g, float b, float a) { return {r, g, b, a}; }
inline TVector4F MakeVector4F(float x, float y, float z, float w) { return {x, y, z, w}; }

// dest(i, j) = source(j, i).
TMatrix4 TransposeMatrix4(const TMatrix4& source);
// a x b for row-major matrices: each product in single precision, the sum of each element
// accumulated in double from 0 in increasing k, then stored as single.
TMatrix4 MultiplyMatrix4(const TMatrix4& a, const TMatrix4& b);

// A sampler's settings, the key of the device's sampler cache.
struct TGLSamplerKey {
    uint8_t Filter = 0;  // 0 point, else linear (anisotropic with the flag)
    uint8_t AddressU = 0, AddressV = 0;
    float MipLodBias = 0;
    bool Anisotropic = false;
    friend bool operator<(const TGLSamplerKey& a, const TGLSamplerKey& b)
    {
        return std::tie(a.Filter, a.AddressU, a.AddressV, a.MipLodBias, a.Anisotropic) <
               std::tie(b.Filter, b.AddressU, b.AddressV, b.MipLodBias, b.Anisotropic);
    }
};

class TGLDevice : public TRefObject {
public:
    // Takes over the caller's reference to context.
    explicit TGLDevice(TRef<TGLContext> context);
    // Under the renderer lock: deletes the device's own GL objects, then the context.
    void Dispose() override;

    // Loads the entry points and makes the shared objects; false when an entry point is
    // missing or the context cannot be made current (error: the result code to log).
    // Renderer lock held.
    bool Load(int32_t& error);
    // Makes the context current on the calling thread (the renderer lock must be held; leaving
    // it releases the context again). False when the platform refuses.
    bool Activate();

    const TGLFunctions& GL() const { return *FGL; }
    TGLContext* Context() const { return FContext.Get(); }
    // GL version as major * 10 + minor (33 for 3.3).
    int32_t FeatureLevel = 0;
    bool HasAnisotropy = false;
    uint32_t VertexArray = 0;  // bound for every draw
    uint32_t NullTexture = 0;  // 1 x 1 transparent black: what an empty texture slot samples
    // The sampler object for these settings, made on first request; 0 on failure. Activated.
    uint32_t SamplerFor(const TGLSamplerKey& key);

private:
    TRef<TGLContext> FContext;
    TGLFunctions* FGL = nullptr;  // owned
    std::map<TGLSamplerKey, uint32_t> FSamplers;
};

}  // namespace kov

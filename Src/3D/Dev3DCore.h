// Dev3DCore - the device-independent 3D API: engine, draw devices, renderers, device shaders,
// draw operators, textures with their surfaces, and vertex lists.
//
// Everything here is abstract; the OpenGL back end (GLWrapper) fills the engine factory hook
// at start-up. A renderer draws on one draw device; its owner (the 3D screen) frees it. Every
// renderer operation of a back end runs under that back end's renderer lock, so any thread may
// call them; GetEngine may be called from any thread. Objects handed out as TRef belong to the
// caller; raw pointers are borrowed (the comment says for how long).
#pragma once
#include "Dev3DMath.h"
#include "SysDefs.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kov {

class TPixelFormat;
class TSysBitmap;
class T3DEngine;
class T3DRenderer;
class T3DSurface;
class T3DTexture;
class T3DVertexList;
class TDevShader;
class TDrawOperator;

// A row-major 4 x 4 matrix used with row vectors (a point is multiplied on the left).
struct TMatrix4 {
    float M[4][4] = {};
};
TMatrix4 IdentityMatrix4();

// One vertex of the 3D screen's vertex buffers (96 bytes). The back end reads the position,
// the first two texture-coordinate pairs and the colour.
struct TTexCoordF {
    float U = 0, V = 0;
};
struct TVertexParams {
    float X = 0, Y = 0, Z = 0;
    TTexCoordF Tex[8];    // pair i for texture i
    uint32_t Color = 0;   // A8R8G8B8: blue in the lowest byte
    uint8_t Reserved[16] = {};
};
static_assert(sizeof(TVertexParams) == 96);

// Texture kinds, the byte given to CreateTexture.
enum : uint8_t {
    tkImage = 0,           // uploaded from the CPU; optionally a full mip chain
    tkRenderTarget = 1,    // read back as straight ARGB; the offscreen colour buffer
    tkRenderTargetP = 2,   // read back as premultiplied ARGB
    tkRenderTargetPool = 3,  // read back as premultiplied ARGB
    tkAlpha8 = 4,          // one channel, 8 bits ("A8")
    tkRGB565 = 5,          // "B5G6R5"
    tkRenderTarget16 = 6,  // 16 bits per channel ("A16R16G16B16")
    tkVolume = 7,          // 3D image, made by CreateVolumeTexture
    tkReadBack = 8,        // CPU read-back copy, never bound for drawing
    tkLuma16 = 9,          // one channel, 16 bits ("Y16")
    tkRG8 = 10,            // two channels, 8 bits each, the first in byte 0 ("G8R8")
};
bool IsRenderTargetKind(uint8_t kind);  // 1, 2, 3 and 6

// Blend modes of device shaders. bmConstantAlpha mixes the shader's colour over the target by
// the renderer's blend alpha k on every channel, alpha included: src x k + dst x (1 - k).
enum : uint8_t { bmStraightAlpha = 0, bmPremultiplied = 1, bmReplace = 2, bmConstantAlpha = 3 };

// A display as the engine reports it: bounds, refresh rate (Hz) and bits per pixel.
struct TAdapterInfo {
    TRect Bounds;
    int32_t RefreshRate = 0;
    int32_t BitsPerPixel = 0;
};
struct TRendererInfo {
    TAdapterInfo Info;
    int32_t AdapterIndex = 0;
};

// A drawing target: a window's client area or an offscreen buffer.
class TDrawDevice : public TRefObject {
public:
    // windowHandle: the platform window (0 for none), widened from 32 bits.
    explicit TDrawDevice(uint32_t windowHandle);
    // Frees the owned objects, detaches every renderer (their device becomes nil); the
    // renderers stay alive, their owners free them.
    void Dispose() override;

    // Stores the three values and calls Resize on every renderer, in order, unless nothing
    // changed: equal bounds (or both empty) with the same origin and flag.
    virtual void SetBounds(const TRect& bounds, TPoint origin, bool fullScreen);
    virtual bool IsReady();  // true

    TRect GetClientRect() const;  // the bounds' size placed at the origin
    TSize GetSize() const;

    const TRect& Bounds() const { return FBounds; }
    TPoint Origin() const { return FOrigin; }
    bool FullScreen() const { return FFullScreen; }
    uintptr_t WindowHandle() const { return FWindowHandle; }
    void SetWindowHandle(uintptr_t handle) { FWindowHandle = handle; }
    const std::vector<T3DRenderer*>& Renderers() const { return FRenderers; }

    // Objects the device frees (one reference each) when it is disposed. Add takes over the
    // caller's reference; Remove hands it back (false when the object is not there).
    void AddOwnedObject(TRefObject* obj);
    bool RemoveOwnedObject(TRefObject* obj);

private:
    friend class T3DRenderer;
    std::vector<T3DRenderer*> FRenderers;  // not owned
    bool FFullScreen = false;
    TRect FBounds;
    TPoint FOrigin;
    uintptr_t FWindowHandle = 0;
    std::vector<TRefObject*> FOwnedObjects;
};

// A draw device whose size its owner sets (offscreen buffers).
class TRendererDevice : public TDrawDevice {
public:
    using TDrawDevice::TDrawDevice;
    virtual void SetSize(int32_t width, int32_t height) = 0;
};

// One renderer per draw device; every operation answers false (or nil) when it cannot draw.
class T3DRenderer : public TRefObject {
public:
    // device must not be nil; the renderer joins its list.
    explicit T3DRenderer(TDrawDevice* device);
    // Leaves the device's list.
    void Dispose() override;

    virtual bool IsReady();  // true
    // Called by the device when its bounds change.
    virtual void Resize() = 0;
    virtual bool BeginFrame() = 0;
    virtual bool EndFrame() = 0;
    virtual bool Present(std::span<const TRect> source, std::span<const TRect> dest,
                         int32_t count) = 0;
    // flags: 1 colour only, 3 colour and depth. count must not exceed the span.
    virtual bool Clear(std::span<const TRect> rects, int32_t count, uint32_t color, float depth,
                       uint8_t flags) = 0;
    // Clears only r (texels, rows from the top) of the current render-target texture to
    // color; what lies outside keeps its pixels. False where the renderer cannot (the back
    // buffer, two targets bound): the caller clears another way then.
    virtual bool ClearTargetPart(const TRect& r, uint32_t color) { return false; }
    virtual bool ReservedQuery() = 0;
    // nil selects the renderer's default target.
    virtual bool SetRenderTarget(T3DSurface* surface, uint8_t flag) = 0;
    virtual bool SetRenderTargets(std::span<T3DSurface* const> surfaces, int32_t count) = 0;
    // Borrowed: valid until the target changes or its texture is freed.
    virtual T3DSurface* CurrentTarget() = 0;
    // The default target's surface, borrowed for the renderer's life.
    virtual bool GetBackBuffer(T3DSurface*& surface) = 0;
    virtual bool SetViewport(const TRect& r, float minDepth, float maxDepth) = 0;
    // Draws the list's current primitive range with the textures on sampler slots 0, 1, ...
    virtual bool DrawVertexList(std::span<T3DTexture* const> textures, int32_t count,
                                T3DVertexList* list, TDrawOperator* op) = 0;
    virtual bool SetTexture(int32_t slot, T3DTexture* texture) = 0;
    // Sizes are (width, height); mipChain asks for a full mip chain on kind 0. Empty when the
    // renderer cannot make it.
    virtual TRef<T3DTexture> CreateTexture(uint8_t kind, TSize requested, TSize allocated,
                                           bool mipChain) = 0;
    virtual TRef<T3DTexture> CreateVolumeTexture(int32_t width, int32_t height,
                                                 int32_t depth) = 0;
    // Between these two the back end stays ready for the calling thread (its renderer lock
    // taken, its context current), so that a run of texture uploads does not take and give
    // back the context once for each; other threads wait for the renderer meanwhile. Calls
    // pair up and may nest; the defaults do nothing.
    virtual void EnterUploads();
    virtual void LeaveUploads();
    // Hints: planned vertex count, a kind byte and the texture-slot count.
    virtual TRef<T3DVertexList> CreateVertexList(int32_t vertexCount, uint8_t kind,
                                                 int32_t textureSlots) = 0;
    virtual bool CopyRects(TRefObject* source, TRefObject* dest,
                           std::span<const TRect> sourceRects, std::span<const TRect> destRects,
                           int32_t count) = 0;
    // kind 0 world, 1 view, 2 projection (only 2 changes what the shaders see).
    virtual bool SetTransform(uint8_t kind, const TMatrix4& m) = 0;
    virtual bool SetCullNone(bool enabled) = 0;
    virtual TPointF PixelOffset() = 0;
    // Replaces the operator of later draw calls; nil removes it.
    virtual bool SetOverrideOperator(TDrawOperator* op) = 0;
    // One constant of the override operator's pixel shader.
    virtual bool SetShaderConstant(int32_t index, std::span<const float> values) = 0;
    // The k of later draws whose shader blends with bmConstantAlpha (0 to 1). False when the
    // back end has no such blend (the default): the caller then draws some other way.
    virtual bool SetBlendAlpha(float k);
    // The k SetBlendAlpha set last (1 at first, and always without such a blend).
    virtual float BlendAlpha() const { return 1; }

    TDrawDevice* Device() const { return FDevice; }  // nil once the device is disposed
    // 1: the device is lost (callers treat the renderer as inactive).
    uint8_t State = 0;
    // Draw calls, clears and region copies asked of the back end so far: a caller tells from
    // it whether anything wrote to a target meanwhile (the back ends count).
    uint64_t WriteCalls = 0;
    // Installed by the renderer's owner; called when the device is lost.
    std::function<void()> DeviceKilled;

private:
    friend class TDrawDevice;
    TDrawDevice* FDevice = nullptr;
};

// A draw operator: a device shader bound to one renderer. Holds one reference on its shader.
class TDrawOperator : public TRefObject {
public:
    // Both must be given (assertion failure otherwise).
    TDrawOperator(TDevShader* shader, T3DRenderer* renderer);
    void Dispose() override;
    TDevShader* Shader() const { return FShader; }
    T3DRenderer* Renderer() const { return FRenderer; }

private:
    TDevShader* FShader = nullptr;
    T3DRenderer* FRenderer = nullptr;
};

// Shader code for two stages: 0 vertex, 1 pixel.
class TDevShader : public TRefObject {
public:
    TDevShader(uint8_t blendMode, int32_t constantCount);

    virtual bool IsReady();  // true
    // Compiles code for stage 0 and then stage 1; true only when both succeed.
    virtual bool Compile(std::string_view code);
    // Copies the bytes and compiles them as text.
    virtual bool CompileBuffer(uint8_t stage, std::span<const uint8_t> buffer);
    virtual bool CompileText(uint8_t stage, std::string_view code) = 0;
    // Empty when the renderer is nil or the shader is not ready.
    virtual TRef<TDrawOperator> CreateOperator(T3DRenderer* renderer) = 0;

    uint8_t BlendMode = bmStraightAlpha;
    uint8_t Tag = 0;            // the owner's
    // The owner draws with it only where every pixel it gives has a full alpha: drawn over a
    // full alpha it leaves one, whatever the blend mode.
    bool OpaqueOutput = false;
    int32_t ConstantCount = 0;  // pixel-shader constants it takes
};

// A part of a bitmap to upload: its rectangle in the bitmap and the level pixel it goes to.
struct TSurfaceWrite {
    TRect Source;
    TPoint Dest;
};

// One level of a texture. Lock hands out a bitmap to fill; Unlock uploads it.
class T3DSurface : public TRefObject {
public:
    // Copies the surface's pixels into bitmap (converted to its format).
    virtual bool CopyTo(TSysBitmap* bitmap) = 0;
    virtual TSize GetSize() = 0;
    virtual TPixelFormat* GetPixelFormat() = 0;  // shared; never freed by callers
    // A bitmap of r's size to fill, or empty. The caller gives it back through Unlock.
    virtual TRef<TSysBitmap> Lock(const TRect& r, uint8_t flag) = 0;
    // Uploads the bitmap's pixels and empties the handle.
    virtual bool Unlock(TRef<TSysBitmap>& bitmap) = 0;
    // Uploads each part's Source rectangle of bitmap to its Dest on this level straight from
    // the bitmap's rows, with no lock bitmap in between (a back end that can read the rows as
    // they lie: a pixel format it takes as it is, rows evenly spaced). The pixels go up as
    // they are, straight or premultiplied alike, as through a lock bitmap. Parts are cut to
    // the bitmap and the level. False with nothing uploaded when the back end cannot take the
    // bitmap (the default): the caller then fills a Lock instead.
    virtual bool WriteRects(const TSysBitmap* bitmap, std::span<const TSurfaceWrite> parts);
};

// The surface of a volume texture, filled box by box.
class TVolumeSurface : public T3DSurface {
public:
    // The box's slices one under the other: width right - left, height
    // (bottom - top) x (back - front).
    virtual TRef<TSysBitmap> LockBox(int32_t level, int32_t left, int32_t top, int32_t front,
                                     int32_t right, int32_t bottom, int32_t back) = 0;
    virtual bool UnlockBox(int32_t level, TRef<TSysBitmap>& bitmap) = 0;
};

// Address modes and filters of textures.
enum : uint8_t { amWrap = 0, amClamp = 1, amMirror = 2 };
enum : uint8_t { tfPoint = 0, tfLinear = 1 };  // any non-zero filter is linear

class T3DTexture : public TRefObject {
public:
    // The surface of a level, made on first request; borrowed for the texture's life. Levels
    // are asked for in increasing order from 0.
    virtual T3DSurface* GetSurface(int32_t level) = 0;
    virtual void Restore() = 0;  // makes the device resources again when missing
    virtual int32_t GetLevelCount() = 0;
    virtual void SetAddressMode(uint8_t u, uint8_t v) = 0;
    virtual void GetAddressMode(uint8_t& u, uint8_t& v) = 0;
    virtual void SetFilter(uint8_t filter) = 0;
    virtual void GetFilter(uint8_t& filter) = 0;
    virtual void SetAnisotropic(bool enabled) = 0;
    virtual void SetMipLodBias(float bias) = 0;

    uint8_t Kind = tkImage;
    uint8_t Premultiplied = 0;  // set by the owner; the back end does not read it
    // Every texel's alpha is known to be full. The back end keeps it for 8-bit render
    // targets (a clear to an opaque colour sets it, a draw or copy that may lower an alpha
    // drops it); false when unknown.
    bool Opaque = false;
};

class T3DVertexList : public TRefObject {
public:
    // Selects what the next draw call draws (always a triangle list).
    virtual bool SetPrimitives(int32_t first, int32_t count, int32_t kind) = 0;
    // Stores count vertices from vertices[first] on at position start.
    virtual bool SetVertices(int32_t start, std::span<const TVertexParams> vertices,
                             int32_t first, int32_t count) = 0;
};

// The process-wide engine of a back end.
class T3DEngine : public TRefObject {
public:
    virtual TRef<TRendererDevice> CreateOffscreenDevice(int32_t width, int32_t height) = 0;
    // The display showing the largest part of r (0 when none).
    virtual int32_t AdapterForRect(const TRect& r) = 0;
    // A property of a display adapter; unknown keys give 0.
    virtual int32_t GetAdapterValue(const UnicodeString& key, int32_t adapter) = 0;
    virtual UnicodeString GetAdapterText(const UnicodeString& key, int32_t adapter) = 0;
    virtual bool GetAdapterInfo(TAdapterInfo& info, int32_t adapter) = 0;
    virtual TRef<T3DRenderer> CreateRenderer(TDrawDevice* device, const TRendererInfo& info) = 0;
    virtual TRef<TDevShader> CreateDevShader(uint8_t blendMode, int32_t constantCount) = 0;
    virtual bool IsAvailable();  // true
    // 0: no shaders; 2: the full shader path.
    virtual uint8_t GetShaderLevel(int32_t adapter) = 0;
    // Video frames may go up as separate luminance and chrominance textures.
    virtual bool SupportsPlanarTextures(int32_t adapter) = 0;
};

// A back end of the 3D layer: the table of what it makes. The layer's own back end (OpenGL,
// GLWrapper) selects itself at its start-up; the null twin (kNo3DBackEnd) stands until then.
struct T3DBackEnd {
    const char* Name;
    TRef<T3DEngine> (*CreateEngine)();  // the engine; empty: none
    bool (*IsAvailable)();              // whether windows may draw through it
};
// No back end: no engine, not available.
extern const T3DBackEnd kNo3DBackEnd;
// The back end in use (kNo3DBackEnd until one is selected). Any thread.
const T3DBackEnd& Current3DBackEnd();
// Selects the back end (its module's start-up, the null twin at its end; tests). The engine
// already made stays until the module finishes. Main thread, while nothing draws.
void Select3DBackEnd(const T3DBackEnd& backEnd);

// The engine, made on the first call by the current back end; nil when there is none.
// Borrowed until the module finishes. Any thread.
T3DEngine* GetEngine();

// A draw operator of a new device shader compiled from code; empty when the renderer is nil,
// there is no engine or the shader is not ready. The operator keeps the shader alive.
TRef<TDrawOperator> CreateOperatorFromCode(T3DRenderer* renderer, std::string_view code,
                                           uint8_t blendMode, int32_t constantCount);

// Module start-up and end: the end frees the engine.
void InitDev3DCoreModule();
void FinishDev3DCoreModule();

}  // namespace kov

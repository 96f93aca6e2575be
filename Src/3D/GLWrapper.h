// GLWrapper - the OpenGL back end of the 3D API: engine, offscreen device, renderer, vertex
// lists, textures and surfaces, the surface memory pool, device shaders and draw operators.
//
// Every renderer renders into framebuffer objects whose textures are stored top-down, like the
// pictures the system uploads; a window renderer flips its back buffer once onto the window at
// present. An offscreen renderer has an EGL context without any window; a window renderer has
// the SDL context of its device's window (the device's handle is the SDL window id). All GL
// work runs under the renderer lock (GLBuffers.h), which binds the renderer's context to the
// calling thread: any thread may create, fill and read textures. The start-up step installs
// the engine factory. Objects returned as TRef belong to the caller.
#pragma once
#include "Dev3DCore.h"
#include "GLBuffers.h"
#include "GLShader.h"
#include "SysObj.h"
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kov {

class TGLContext;
class TGLRenderer;
class TGLTexture;

class TGLEngine : public T3DEngine {
public:
    TRef<TRendererDevice> CreateOffscreenDevice(int32_t width, int32_t height) override;
    int32_t AdapterForRect(const TRect& r) override;
    // "vendor": the PCI vendor of the GL's maker (0x10DE, 0x1002, 0x8086; 0 for others).
    int32_t GetAdapterValue(const UnicodeString& key, int32_t adapter) override;
    // "vendor": the GL renderer's description.
    UnicodeString GetAdapterText(const UnicodeString& key, int32_t adapter) override;
    bool GetAdapterInfo(TAdapterInfo& info, int32_t adapter) override;
    TRef<T3DRenderer> CreateRenderer(TDrawDevice* device, const TRendererInfo& info) override;
    TRef<TDevShader> CreateDevShader(uint8_t blendMode, int32_t constantCount) override;
    uint8_t GetShaderLevel(int32_t adapter) override;      // 2
    bool SupportsPlanarTextures(int32_t adapter) override;  // true
};

// An offscreen draw device. It needs no window: its renderer draws on an EGL context.
class TGLOffscreenDevice : public TRendererDevice {
public:
    TGLOffscreenDevice() : TRendererDevice(0) {}
    // Bounds (0, 0, width, height); nothing when unchanged or both empty.
    void SetSize(int32_t width, int32_t height) override;
};

// One vertex list: positions, two texture-coordinate pairs and colours as three four-float
// elements ("POSITION", "TEXCOORD", "COLOR"; 48 bytes), drawn as triangle lists.
class TGLVertexList : public T3DVertexList {
public:
    explicit TGLVertexList(TGLRenderer* renderer);
    void Dispose() override;
    bool SetPrimitives(int32_t first, int32_t count, int32_t kind) override;
    bool SetVertices(int32_t start, std::span<const TVertexParams> vertices, int32_t first,
                     int32_t count) override;

    int32_t StartIndex = 0;
    TGLRenderer* Renderer = nullptr;  // borrowed
    TGLVertexBuffer* VertexBuffer = nullptr;  // owned
    TGLIndexBuffer* IndexBuffer = nullptr;    // owned
    int32_t IndexCount = 0;
};

// The parameters of the vertex lists' GPU vertex.
const TGLParamsList& GLVertexListParams();

// Lock memory: items are reused so that steady uploads of one size allocate nothing.
class TPoolItem : public TRefObject {
public:
    std::vector<uint8_t> Buffer;
};

class TSurfMemoryPool : public TRefObject {
public:
    void Dispose() override;
    // The last item given back, or a new one; its buffer holds size bytes (of no meaning).
    // The caller holds the item until Release.
    TPoolItem* Acquire(size_t size);
    void Release(TPoolItem* item);
    const std::vector<TPoolItem*>& Items() const { return FItems; }

private:
    std::vector<TPoolItem*> FItems;  // owned
};

// The process's pool (made by the start-up step; nil before).
TSurfMemoryPool* SurfMemoryPool();

class TGLSurface : public T3DSurface {
public:
    explicit TGLSurface(int32_t level) : Level(level) {}
    bool CopyTo(TSysBitmap* bitmap) override;
    TSize GetSize() override;
    TPixelFormat* GetPixelFormat() override;
    TRef<TSysBitmap> Lock(const TRect& r, uint8_t flag) override;
    bool Unlock(TRef<TSysBitmap>& bitmap) override;
    // Takes 3- and 4-byte colour formats (the GL reorders them) into 32-bit kinds, from rows
    // evenly spaced top-down.
    bool WriteRects(const TSysBitmap* bitmap, std::span<const TSurfaceWrite> parts) override;

    int32_t Level = 0;
    TGLTexture* Texture = nullptr;  // borrowed; nil for the back-buffer surface
};

// The surface that stands for a renderer's back buffer.
class T3DSurfaceRT : public TGLSurface {
public:
    explicit T3DSurfaceRT(TGLRenderer* renderer) : TGLSurface(0), Renderer(renderer) {}
    TGLRenderer* Renderer = nullptr;  // borrowed
};

class TGLVolumeSurface : public TVolumeSurface {
public:
    bool CopyTo(TSysBitmap* bitmap) override;          // false
    TSize GetSize() override;                          // (0, 0)
    TPixelFormat* GetPixelFormat() override;           // "A8R8G8B8"
    TRef<TSysBitmap> Lock(const TRect& r, uint8_t flag) override;  // empty
    bool Unlock(TRef<TSysBitmap>& bitmap) override;    // false
    TRef<TSysBitmap> LockBox(int32_t level, int32_t left, int32_t top, int32_t front,
                             int32_t right, int32_t bottom, int32_t back) override;
    bool UnlockBox(int32_t level, TRef<TSysBitmap>& bitmap) override;

    TGLTexture* Texture = nullptr;  // borrowed
    std::vector<uint8_t> Buffer;    // the last locked box
    int32_t BoxWidth = 0, BoxHeight = 0, BoxDepth = 0;
};

class TGLTexture : public T3DTexture {
public:
    // renderer must exist and have its device (assertion failures otherwise).
    TGLTexture(TGLRenderer* renderer, int32_t width, int32_t height, int32_t depth,
               uint8_t kind, bool mipChain);
    void Dispose() override;

    T3DSurface* GetSurface(int32_t level) override;
    void Restore() override;  // CreateResources
    int32_t GetLevelCount() override;
    void SetAddressMode(uint8_t u, uint8_t v) override;
    void GetAddressMode(uint8_t& u, uint8_t& v) override;
    void SetFilter(uint8_t filter) override;
    void GetFilter(uint8_t& filter) override;
    void SetAnisotropic(bool enabled) override;
    void SetMipLodBias(float bias) override;

    // Makes the missing GL objects (when the renderer has its device). Render targets get
    // their framebuffer and can be sampled at once; images can be sampled after their first
    // upload.
    void CreateResources();
    // Deletes the GL objects; the texture stays usable and CreateResources makes them anew.
    void ReleaseResources();

    std::vector<T3DSurface*> Surfaces;  // owned, one per level
    TGLRenderer* Renderer = nullptr;    // borrowed; nil once the renderer is gone
    TSize Size;                         // width, height x depth
    int32_t Width = 0, Height = 0, Depth = 0;
    uint32_t TextureName = 0;  // 2D or 3D texture; for kind 8 the pixel-pack buffer
    uint32_t Framebuffer = 0;  // render-target kinds
    bool HasShaderView = false;
    int32_t Levels = 0;
    uint8_t AddressU = amWrap, AddressV = amWrap, Filter = tfPoint;
    bool MipChain = false;
    bool Anisotropic = false;
    float MipLodBias = 0;
};

// A pixel-shader constant waiting for the rest of its set.
class TConstBufferItem : public TRefObject {
public:
    std::vector<float> Values;  // 1 to 4
};

class TGLDevShader : public TDevShader {
public:
    using TDevShader::TDevShader;
    // Needs pixel code; a missing vertex stage becomes the built-in TransformVS.
    bool IsReady() override;
    // The code is for the pixel stage.
    bool Compile(std::string_view code) override;
    bool CompileBuffer(uint8_t stage, std::span<const uint8_t> buffer) override;
    // Pixel text names a file of the developer's shader folder when that file exists.
    bool CompileText(uint8_t stage, std::string_view code) override;
    TRef<TDrawOperator> CreateOperator(T3DRenderer* renderer) override;

    TShadersCode Code;
};

class TGLDrawOperator : public TDrawOperator {
public:
    TGLDrawOperator(TGLDevShader* shader, TGLRenderer* renderer);
    void Dispose() override;

    TGLDevShader* GLShader = nullptr;         // the shader the base holds
    std::vector<TConstBufferItem*> Constants;  // owned, one per index
    TGLParamsList VertexLayout;
    TGLParamsList ConstantLayout;
    TGLConstantBuffer* ConstantsBuffer = nullptr;  // owned
    TGLDrawingState* DrawingState = nullptr;       // owned; made at the first draw
};

class TGLRenderer : public T3DRenderer {
public:
    // device must not be nil. Makes the GL side at once; a failure leaves it not created.
    explicit TGLRenderer(TDrawDevice* device);
    void Dispose() override;

    // Makes context, back buffer and the size-dependent textures for the window (or none for
    // an offscreen device); a result code, logged on failure.
    int32_t CreateDevice(uintptr_t window, int32_t width, int32_t height);
    int32_t ReleaseDevice();
    bool IsCreated() const { return FCreated; }
    bool IsOffscreen() const { return FOffscreen; }

    void Resize() override;
    bool BeginFrame() override;
    bool EndFrame() override;
    bool Present(std::span<const TRect> source, std::span<const TRect> dest,
                 int32_t count) override;
    bool Clear(std::span<const TRect> rects, int32_t count, uint32_t color, float depth,
               uint8_t flags) override;
    bool ClearTargetPart(const TRect& r, uint32_t color) override;
    bool ReservedQuery() override;
    bool SetRenderTarget(T3DSurface* surface, uint8_t flag) override;
    bool SetRenderTargets(std::span<T3DSurface* const> surfaces, int32_t count) override;
    T3DSurface* CurrentTarget() override;
    bool GetBackBuffer(T3DSurface*& surface) override;
    bool SetViewport(const TRect& r, float minDepth, float maxDepth) override;
    bool DrawVertexList(std::span<T3DTexture* const> textures, int32_t count,
                        T3DVertexList* list, TDrawOperator* op) override;
    bool SetTexture(int32_t slot, T3DTexture* texture) override;
    void EnterUploads() override;
    void LeaveUploads() override;
    TRef<T3DTexture> CreateTexture(uint8_t kind, TSize requested, TSize allocated,
                                   bool mipChain) override;
    TRef<T3DTexture> CreateVolumeTexture(int32_t width, int32_t height, int32_t depth) override;
    TRef<T3DVertexList> CreateVertexList(int32_t vertexCount, uint8_t kind,
                                         int32_t textureSlots) override;
    // Copies pixel regions between render targets of this renderer (textures or their level-0
    // surfaces), each source rectangle to the top-left corner of its destination rectangle at
    // the same size. Source and destination may be one texture as long as a region and its copy
    // do not overlap (the caller's duty). False when either is no render target here.
    bool CopyRects(TRefObject* source, TRefObject* dest, std::span<const TRect> sourceRects,
                   std::span<const TRect> destRects, int32_t count) override;
    bool SetTransform(uint8_t kind, const TMatrix4& m) override;
    bool SetCullNone(bool enabled) override;
    TPointF PixelOffset() override;
    bool SetOverrideOperator(TDrawOperator* op) override;
    bool SetShaderConstant(int32_t index, std::span<const float> values) override;
    bool SetBlendAlpha(float k) override;
    float BlendAlpha() const override { return FBlendAlpha; }

    // For the back end's own classes (renderer lock held by the caller where it matters).
    TGLDevice* GLDevice() const { return FGLDevice; }
    // Takes the lock's context for this renderer; false when not created.
    bool ActivateDevice();
    // Binds the framebuffer of the current target(s) again.
    void BindCurrentTargets();
    // A texture is going: targets on its surfaces fall back to the default target.
    void ForgetTexture(TGLTexture* texture);
    // After GL calls of others on this context: the layer's targets, rasterizer state and
    // viewport bound again (later draws set the rest themselves).
    void RestoreLayerState();
    // The textures of this renderer the next draw writes to (the offscreen picture for the
    // default target; a window's back buffer is no texture).
    std::vector<TGLTexture*> TargetTextures();
    std::vector<TGLTexture*> Textures;  // not owned
    TGLTexture* OffscreenTexture = nullptr;  // owned, offscreen only
    TGLTexture* BackBufferCopy = nullptr;    // owned, kind 8
    TGLTexture* SurfaceCopy = nullptr;       // owned, kind 8, made on demand
    T3DSurfaceRT* BackBufferSurface = nullptr;  // owned

private:
    bool CreateBackBuffer(int32_t width, int32_t height);
    void DeleteBackBuffer();
    void ApplyRasterizer();
    void ClearFramebuffer(uint32_t framebuffer, uint32_t color);
    bool ClearRects(std::span<const TRect> rects, int32_t count, uint32_t color);
    uint32_t DefaultFramebuffer() const;

    bool FCreated = false;
    bool FOffscreen = false;
    TRect FViewportRect;
    TGLConstantBuffer* FClearConstants = nullptr;  // owned
    T3DSurface* FCurrentTarget = nullptr;
    T3DSurface* FSecondTarget = nullptr;
    TMatrix4 FWorld, FWorldView, FWorldViewProj;
    TGLConstantBuffer* FMatrixConstants = nullptr;  // owned
    TGLDevice* FGLDevice = nullptr;                 // owned
    uint32_t FBackTexture = 0;      // window renderers: the back buffer's texture
    uint32_t FBackFramebuffer = 0;  // and its framebuffer (the back-buffer view)
    TSize FBackSize;
    bool FCullNone = true;
    TGLVertexList* FClearVertexList = nullptr;  // owned
    TGLDrawOperator* FClearOperator = nullptr;  // owned
    TGLDrawOperator* FOverrideOperator = nullptr;  // owned reference
    uint32_t FTargetsFramebuffer = 0;  // several targets at once
    std::vector<uint32_t> FTargetViews;
    float FBlendAlpha = 1;
};

// Runs work with the renderer lock held and the renderer's context current on this thread,
// for programs that issue their own GL next to the layer's; the layer binds its own targets
// again afterwards and forgets which of them it knew to be opaque. False (work not run) when
// the renderer is no created GL renderer.
bool RunOnRendererContext(T3DRenderer* renderer, void (*work)(void* data, TGLContext* context),
                          void* data);

// The developer's folder of shader sources, relative to the current folder: pixel code that
// names an existing file there is compiled from that file.
extern UnicodeString ShaderSourceFolder;

// Module start-up: the pool and the engine hooks; the end frees the pool and forgets the
// folder.
void InitGLWrapperModule();
void FinishGLWrapperModule();

}  // namespace kov

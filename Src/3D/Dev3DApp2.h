// Dev3DApp2 - the 3D screen: the drawing context bound to one draw device, its view, its stack
// of render targets, frame pacing, the screen objects that hold device resources (textures,
// vertex buffers, shaders) and the quad drawing everything else puts on a screen.
//
// Not a renderer: the screen asks the engine for one and draws through it, and does nothing
// quietly while it has none (IsActive false). A screen and its objects are used by one thread
// at a time (the thread that draws); only the object list is locked, with a lock the objects
// share, so objects may leave it while the screen goes. The screen owns its renderer, its two
// vertex buffers and its quad shaders; screen objects belong to whoever made them. Raw
// pointers handed out are borrowed for as long as the comment says.
#pragma once
#include "Dev3DCore.h"
#include "Dev3DMath.h"
#include "SysBitmap.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace kov {

class TCriticalSection;
class T3DObject;
class T3DScreen;
class TCustomTexture;
class TShader;
class TVertexBuffer;

// tan(30 degrees): the camera's tangent of the screen's perspective and of the camera functions.
extern const double CameraTangent;

// The view of a screen: which part of the scene shows in which pixels.
struct TScreenView {
    TRect Viewport;         // pixels of the current target
    TRectF SceneRect;       // the part of the scene shown, in scene units
    TSizeF PixelSize;       // how many pixels the scene rectangle covers
    TPointF Origin;         // a pixel offset of the picture inside the viewport
    double ShiftX = 0, ShiftY = 0;  // a translation of the view, in clip units at depth 0
};
static_assert(sizeof(TScreenView) == 64);

// One entry of the render-target stack: a target surface (borrowed from its texture or from
// the renderer) and where its top-left corner lies in the screen's own target.
class TRenderTargetWrapper : public TRefObject {
public:
    TRenderTargetWrapper(TPoint offset, T3DSurface* surface) : Offset(offset), Surface(surface) {}
    TPoint Offset;
    T3DSurface* Surface = nullptr;
};

// A listener on a screen's events (code 1: the renderer was released, argument 0). Linked in
// front of the screen's chain when made; unlinks itself when freed.
class TScreenEvent : public TRefObject {
public:
    using TCallback = std::function<void(T3DScreen* screen, uint32_t code, uint64_t arg)>;
    explicit TScreenEvent(T3DScreen* screen);
    void Dispose() override;
    virtual void Notify(uint32_t code, uint64_t arg);  // calls the callback when set

    T3DScreen* Screen = nullptr;  // nil once unlinked
    TScreenEvent* Next = nullptr;
    TCallback Callback;
};

// Lives in the device's owned-object list: when the device goes, it tells the screen.
class TDeviceKilledMessenger : public TRefObject {
public:
    explicit TDeviceKilledMessenger(T3DScreen* screen) : Screen(screen) {}
    void Dispose() override;
    T3DScreen* Screen = nullptr;  // nil once the screen has let go
};

// A 4 x 4 vertex grid numbered row by row: the quad's corners are vertices 5, 6, 9, 10, the
// rest a ring one pixel wide around it (on the edges asked to be feathered).
struct TQuadGrid {
    TVec3F Pos[16];
    TPointF Tex[16];  // texture pixels
};

// Where the screen's frame pacing reads the time and waits; tests put in their own clock.
struct TFrameClock {
    std::function<uint32_t()> Now;          // milliseconds, wrapping
    std::function<void(uint32_t ms)> Sleep;
};
// SysTickCount and SysSleep.
TFrameClock SystemFrameClock();

// The frame interval (ms) for a display's refresh rate: 15 up to 60 Hz (0 or less counts as
// 60), above that 1000 div rate - 1, at least 1.
int32_t FrameIntervalForRefreshRate(int32_t hz);

class T3DScreen : public TRefObject {
public:
    // Reads the display's refresh rate for the frame interval. Without device, inactive.
    T3DScreen();
    void Dispose() override;

    // Binds the screen to device (must not be nil; "DrawDevice=nil"), which must outlive the
    // binding or be disposed (the screen then notices). Rebuilds the renderer when the device,
    // its full-screen flag or the target rectangle changed.
    void SetDevice(TDrawDevice* device);
    TDrawDevice* Device() const { return FDevice; }
    // Follows the device's size, window and flag; run at the start of every outermost scene.
    void CheckDevice();
    bool IsActive() const;
    // Frees the renderer and empties the render-target stack; fires event 1.
    void ReleaseRenderer();
    // Every screen object drops its device resources (they come back on the next use).
    void ReleaseDeviceObjects();

    // Scenes nest; only the outermost pair prepares, counts and presents a frame.
    void BeginScene();
    // present: also shows the frame (PresentRect over the whole target). False when inactive.
    bool EndScene(bool present);
    // Paces (sleeps on the frame clock until one frame interval after the last present) and
    // presents r. False without renderer.
    bool PresentRect(const TRect& r);

    void GetTargetRect(TRect& r);
    // flags: colour and depth when withDepth, else colour only. Covers the whole target.
    void ClearTarget(uint32_t color, bool withDepth);
    void ClearRect(uint32_t color, const TRect& r);
    // Clears only r (texels from the target's top-left) of a render-target texture and leaves
    // the rest; false when inactive or the renderer cannot (the caller clears another way).
    bool ClearTargetPart(uint32_t color, const TRect& r);
    // Clears target, the current render target, to an opaque color where its user reads it:
    // only used when the target is known wholly opaque (the rest keeps opaque pixels that
    // nobody reads), else all of it as ClearTarget does. A render target twice the frame's
    // area (the power-of-two rule) then costs the frame's clear, not the target's. Targets
    // have no depth of their own: withDepth matters only for the whole clear.
    void ClearTargetUsed(uint32_t color, bool withDepth, TCustomTexture* target,
                         const TRect& used);
    void GetView(TScreenView& view) const;
    // Does nothing when inactive or when the viewport is empty.
    void SetView(const TScreenView& view);
    // texture: pushes its level-0 surface as the target, with its top-left at (x, y) of the
    // screen's target; nil pops (the base record stays). The view follows the new target.
    void PushRenderTarget(TCustomTexture* texture, int32_t x, int32_t y, uint8_t flag);
    // Binds count surfaces at once (count >= 1 and the span holding them: assertions); the
    // first one is pushed on the stack. The view is not changed.
    void SetRenderTargets(std::span<T3DSurface* const> surfaces, int32_t count);

    // Quad drawing. Positions are in scene units, texture rectangles in texture pixels; a
    // corner at rectangle coordinates (u, v) lies at origin + (u - ref.x) A + (v - ref.y) B.
    // At most seven textures ("Too Many Textures at T3DScreen.DrawColoredQuad"); rects holds
    // one rectangle per texture (at least one). Colours are A8R8G8B8.
    void DrawColoredQuad(std::span<TCustomTexture* const> textures, int32_t count,
                         TVec3F origin, TPointF ref, TVec3F axisA, TVec3F axisB,
                         std::span<const TRectF> rects, uint32_t colorLB, uint32_t colorLT,
                         uint32_t colorRB, uint32_t colorRT);
    // One texture (not nil) in white at its opacity; nothing at opacity 0.
    void DrawTextureQuad(TCustomTexture* texture, TVec3F origin, TPointF ref, TVec3F axisA,
                         TVec3F axisB, const TRectF& rect);
    // An untextured quad: top-left, top-right, bottom-left, bottom-right.
    void DrawGradientQuad(TVec3F p1, TVec3F p2, TVec3F p3, TVec3F p4, uint32_t c1, uint32_t c2,
                          uint32_t c3, uint32_t c4);

    // Edge flags: 1 left, 2 top, 4 right, 8 bottom.
    void ProjectQuad(TQuadGrid& grid, const TSpaceBasis& basis, TPointF ref, TVec3F camera,
                     const TRectF& rect, uint8_t edges);
    // Draws the grid with the feathered edges fading to transparent; count is 0, 1, 3 or 6
    // (textures 1, 2, 4, 5 take half coordinates: the chroma planes of video frames).
    void DrawFeatheredGrid(std::span<TCustomTexture* const> textures, int32_t count,
                           const TQuadGrid& grid, uint32_t colorTL, uint32_t colorTR,
                           uint32_t colorBL, uint32_t colorBR, uint8_t edges);
    // The built-in pixel shader of a quad kind (7 modulated, 5 one texture, 1 several, 6 no
    // texture; one texture copied as it is: 2 blended, 3 mixed by the renderer's blend alpha,
    // 4 replacing), in its premultiplied variant when the first device texture holds
    // premultiplied colour (or when premultiplied is set; the copies have none); made on first
    // use, kept until the screen goes. Nil for another kind.
    TShader* GetQuadShader(uint8_t kind, std::span<T3DTexture* const> textures, int32_t count,
                           bool premultiplied = false);
    // Draws one small quad of each straight quad kind that pictures and plain colours take
    // (6, 7, 2, 3 and 4) into a target of its own, so that the GL builds those programs, and
    // a software GL its code for them, now rather than in the first frame that shows a
    // picture. The current target, view and the renderer's blend alpha are as before;
    // nothing while inactive. A program calls it while it waits for its first pictures.
    void WarmUpQuadShaders();
    // Each new renderer gets a WarmUpQuadShaders right after its first present: the first
    // frame is on the screen without waiting for it.
    bool WarmUpOnNewRenderer = false;

    // Screen events, newest first; stops at an event that has left the screen.
    void FireEvent(uint32_t code, uint64_t arg);

    // For the screen's own objects and its neighbours (tiled textures). Borrowed for the
    // screen's life.
    T3DRenderer* Renderer() const { return FRenderer; }
    TVertexBuffer* QuadBuffer() const { return FQuadBuffer; }
    TVertexBuffer* GridBuffer() const { return FGridBuffer; }
    TCriticalSection* ObjectLock() const { return FObjectLock; }
    const std::vector<T3DObject*>& Objects() const { return FObjects; }
    // Outermost scenes that ended on an active renderer.
    int32_t FrameCounter() const { return FFrameCounter; }
    int32_t FrameInterval() const { return FFrameInterval; }
    const TRect& TargetRect() const { return FTargetRect; }
    // Scene units per pixel of the current view, and the scene point at the viewport's
    // top-left corner.
    double UnitsPerPixelX() const { return FKx; }
    double UnitsPerPixelY() const { return FKy; }
    void SetFrameClock(TFrameClock clock) { FClock = std::move(clock); }
    bool Ready() const { return FReady; }
    size_t RenderTargetDepth() const { return FTargets.size(); }

private:
    friend class T3DObject;
    friend class TScreenEvent;
    friend class TDeviceKilledMessenger;
    void BuildRenderer();
    void DeviceKilled();
    static TRect WantedTargetRect(const TDrawDevice* device);
    void ApplyTargetView();

    T3DRenderer* FRenderer = nullptr;  // owned
    TDrawDevice* FDevice = nullptr;
    bool FWarmUpDue = false;  // a renderer was built since the last warm-up
    TRect FTargetRect;
    double FInvViewportW = 0, FInvViewportH = 0;
    bool FFullScreen = false;
    int32_t FAdapterIndex = 0;
    uint32_t FWindowHandle = 0;
    TPoint FTargetOffset;
    TVertexBuffer* FGridBuffer = nullptr;  // owned
    TVertexBuffer* FQuadBuffer = nullptr;  // owned
    std::vector<TRenderTargetWrapper*> FTargets;  // owned
    TDeviceKilledMessenger* FMessenger = nullptr;  // owned by the device it is registered with
    TScreenView FView;
    double FKx = 1, FKy = 1, FInvKx = 1, FInvKy = 1, FCx = 0, FCy = 0;
    bool FReady = false;
    TScreenEvent* FEvents = nullptr;
    int32_t FDepth = 0;
    int32_t FFrameInterval = 15;
    uint32_t FLastPresent = 0;
    TShader* FQuadShaders[10] = {};  // owned
    int32_t FFrameCounter = 0;
    std::vector<T3DObject*> FObjects;  // not owned
    TCriticalSection* FObjectLock = nullptr;  // one reference
    TFrameClock FClock;
};

// Something on a screen that holds device resources: it drops them when told (the renderer is
// rebuilt or goes) and makes them again on the next use.
class T3DObject : public TRefObject {
public:
    // screen must not be nil (assertion); registers in its object list.
    explicit T3DObject(T3DScreen* screen);
    // Drops the device resources and leaves the screen's list.
    void Dispose() override;
    virtual void ReleaseDeviceResources() = 0;

    T3DScreen* Screen() const { return FScreen; }  // nil once the screen is gone
    int32_t Index() const { return FIndex; }

private:
    friend class T3DScreen;
    T3DScreen* FScreen = nullptr;
    int32_t FIndex = -1;
    TCriticalSection* FObjectLock = nullptr;  // one reference
};

// Batches triangles for one draw call: up to seven textures per batch, three vertices a
// triangle, texture coordinates given in texture pixels.
class TVertexBuffer : public T3DObject {
public:
    using T3DObject::T3DObject;
    void Dispose() override;
    // Flushes, then makes sure the device list holds triangles; the batch limit becomes that.
    void Reserve(int32_t triangles, int32_t hint);
    // Starts a batch with the first count textures of the span (flushing a pending one).
    void BeginBatch(std::span<TCustomTexture* const> textures, int32_t count);
    // One triangle; t1..t3 hold one coordinate pair per texture (count of them, below 8 and
    // at most the batch's texture count). Nothing while the screen is inactive. A full batch
    // of at most one texture is drawn and started again; a full batch of more is an assertion.
    void AddTriangle(TVec3F p1, TVec3F p2, TVec3F p3, std::span<const TPointF> t1,
                     std::span<const TPointF> t2, std::span<const TPointF> t3, uint32_t c1,
                     uint32_t c2, uint32_t c3, int32_t count);
    // Draws the pending triangles (when the screen is active) and empties the batch.
    void Flush();
    void ReleaseDeviceResources() override;

    int32_t Capacity() const { return FCapacity; }
    int32_t Limit() const { return FLimit; }
    int32_t TriangleCount() const { return FCount; }
    int32_t TextureCount() const { return FTextureCount; }
    const std::vector<TVertexParams>& Vertices() const { return FVertices; }
    // Draws the batch with the modulating shader (set for one batch by the quad drawing).
    bool ColorModulated = false;
    // Takes the textures as premultiplied colour whatever their device textures say: the
    // modulating shader's premultiplied variant (texel made straight, multiplied by the vertex
    // colour, premultiplied again). The owner sets it per batch.
    bool Premultiplied = false;
    // The owner knows that every texel the batch samples has a full alpha (set per batch, like
    // ColorModulated): copies then replace the target's pixels.
    bool OpaqueTexels = false;
    // Draws made since the buffer was created (tests and benchmarks count them).
    int64_t DrawCount() const { return FDraws; }
    // The quad kind the last draw took (GetQuadShader's kinds; tests see which way it went).
    uint8_t LastKind() const { return FLastKind; }

private:
    // The quad kind that draws the pending one-texture batch of kind 7 or 5 as a copy, or
    // kind itself; opaque tells whether the texture is.
    uint8_t CopyKind(uint8_t kind, bool opaque, T3DRenderer* renderer) const;

    TRef<T3DVertexList> FList;
    int32_t FCapacity = 0;
    int32_t FLimit = 0;
    int32_t FCount = 0;
    std::vector<TCustomTexture*> FTextures;  // not owned
    int32_t FTextureCount = 0;
    std::vector<TVertexParams> FVertices;
    int64_t FDraws = 0;
    uint8_t FLastKind = 0;
};

// A texture whose level 0 the program paints (FillBitmap); its device texture comes and goes
// with the renderer and is uploaded again on the next use. Sizes are kept as asked and
// allocated in powers of two (at least 32).
class TCustomTexture : public T3DObject {
public:
    explicit TCustomTexture(T3DScreen* screen);
    void Dispose() override;
    void ReleaseDeviceResources() override;
    // Makes (and uploads) the device texture when needed; nil when none can be made.
    // Borrowed until the next ReleaseDeviceResources.
    virtual T3DTexture* GetDeviceTexture();
    // Makes the device texture when there is none, without filling it (the next
    // GetDeviceTexture does); nil when none can be made.
    T3DTexture* MakeDeviceTexture();
    virtual void SetSize(int32_t width, int32_t height);
    // Paints level 0: bitmap is the requested size, A8R8G8B8 (A8r8g8b8 for a premultiplied
    // texture), or the surface format of the kind.
    virtual void FillBitmap(TSysBitmap* bitmap) = 0;
    // Fills every level (FillBitmap for 0, halving for the rest). Nothing when uploaded.
    virtual void Upload();
    // Makes the device texture ready to draw; false without one.
    virtual bool Restore();

    void SetMipMapped(bool on);
    void SetPremultiplied(bool on);
    void SetKind(uint8_t kind);
    // Pair index of v as texture pixels (u, v) of this texture.
    void SetTexCoord(TVertexParams& v, float u, float w, int32_t index) const;

    T3DTexture* DeviceTexture() const { return FDeviceTexture.Get(); }
    uint8_t Kind() const { return FKind; }
    TSize Size() const { return FSize; }
    TSize AllocatedSize() const { return FAllocated; }
    double InvWidth() const { return FInvWidth; }
    double InvHeight() const { return FInvHeight; }
    bool MipMapped() const { return FMipMapped; }
    bool Premultiplied() const { return FPremultiplied; }
    bool Uploaded() const { return FUploaded; }
    void SetUploaded(bool on) { FUploaded = on; }

    double MipBias = 0;
    bool Nearest = false;    // drawn without filtering
    uint8_t Opacity = 255;

private:
    TRef<T3DTexture> FDeviceTexture;
    uint8_t FKind = tkImage;
    TSize FSize;
    TSize FAllocated;
    double FInvWidth = 0, FInvHeight = 0;
    bool FMipMapped = false;
    bool FMipChangeMark = false;
    bool FPremultiplied = false;
    bool FUploaded = false;
};

// The locked level 0 of a premultiplied texture as FillBitmap sees it: the same rows under the
// premultiplied format A8r8g8b8.
class TSysBitmapPrem : public TRefBitmap {
    KOV_BITMAP_CLASS()
public:
    using TRefBitmap::TRefBitmap;
};

// A device texture made by a subclass (a colour-grading volume, for instance).
class TCustomColoringTexture : public T3DObject {
public:
    using T3DObject::T3DObject;
    void ReleaseDeviceResources() override;
    // The device texture, made on first use; nil while the screen is inactive.
    T3DTexture* GetDeviceTexture();

protected:
    // Makes the device texture on the screen's renderer.
    virtual TRef<T3DTexture> CreateDeviceTexture(T3DRenderer* renderer) = 0;

private:
    TRef<T3DTexture> FDeviceTexture;
};

// A device shader with its operator on the screen's current renderer.
class TShader : public T3DObject {
public:
    // Takes a reference on shader; makes the operator at once when the screen is active.
    TShader(T3DScreen* screen, TDevShader* shader);
    // Compiles pixel code into a new device shader of the engine; the shader may be unusable
    // (GetDeviceObject then answers nil). Nil without engine.
    static TRef<TShader> CreateFromCode(T3DScreen* screen, std::string_view code,
                                        uint8_t blendMode, int32_t constantCount);
    void Dispose() override;
    void ReleaseDeviceResources() override;  // the operator only
    // The operator on the screen's renderer, made on first use; nil while inactive. Borrowed
    // until the next ReleaseDeviceResources.
    TDrawOperator* GetDeviceObject();
    TDevShader* DevShader() const { return FShader.Get(); }

private:
    TRef<TDevShader> FShader;
    TRef<TDrawOperator> FOperator;
};

// The power of two a texture side is allocated with: NextPowerOfTwo(n), at least 32; 0 (and
// inverse 0) when there is none. inverse = 1 / the result.
int32_t TexturePow2Size(int32_t n, double& inverse);

// dest := source halved: 2 x 2 averages when source is exactly twice dest, else a bilinear
// resample. Both A8R8G8B8 or both A8r8g8b8 (assertion).
void HalveBitmap(const TSysBitmap* source, TSysBitmap* dest);

// Camera functions. A camera (cx, cy, cz) looks at the plane z = 0 from cz / t away; callers
// pass t = CameraTangent.
// Where the line from the camera through point meets the plane.
TPointF ProjectToCameraPlane(TVec3F point, TVec3F camera, double t);
bool IsFacingCamera(const TSpaceBasis& basis, TVec3F camera);
// The point of the basis's plane seen through screen point s. camera.Z must not be 0
// ("  Camera.Z = 0  ").
void UnprojectToPlane(TVec3F& point, TPointF s, const TSpaceBasis& basis, TVec3F camera,
                      double t);
// Nearly parallel (either way), or either vector shorter than 0.1.
bool SameDirection2F(TVec2F a, TVec2F b);

// The engine (nil without back end).
T3DEngine* GetEngine3D();
// The graphics maker for video-encoder choices: 2 AMD, 1 NVIDIA, 0 Intel, 3 other or unknown.
int32_t GetGPUVendorKind();

}  // namespace kov

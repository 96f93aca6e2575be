// DrawManager3D3 - the scene drawer of one 3D screen: draws trees of draw items with their
// blur, sharpen and layer passes, on pooled targets, with the scene's shaders and primitives.
//
// The composition of whole slides (transitions, masks, motion blur, screen sharpening, layers,
// hider bars) is in DrawManager3D3Passes.cpp, on the same fields. A drawer is used by one thread at a time, the one that owns its screen,
// under its owner's lock; its own lock serialises InitShaders only. The screen must outlive
// the drawer; everything else the drawer makes, it owns.
#pragma once
#include "Dev3DMath.h"
#include "DrawItems.h"
#include "SceneShaders.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kov {

namespace Dev3DFilters2 {
class TBlurFilter;
class TDirectionBlurFilter;
class TNormalMapEnlargeFilter;
}  // namespace Dev3DFilters2
using Dev3DFilters2::TBlurFilter;
using Dev3DFilters2::TDirectionBlurFilter;
using Dev3DFilters2::TNormalMapEnlargeFilter;

class T3DScreen;
class TBoxAntialiaser;
class TCustomD3DEffecter;
class TKovFilter;
class TCustomTexture;
class TEffController;
class T3DRenderer;
struct TScreenView;
class TRenderTargetManager;
class TRenderTargetTexture;
class TShader;
class TSysBitmap;
class TTextureSource;

// A throw-away item that draws one slide through a transition renderer for one
// DrawTransition call. Neither pointer is owned.
class TEffectItem : public TDrawItem {
public:
    bool Draw(TDrawer& drawer) override;  // Filter->Draw(Controller); false without a filter
    TDrawFilter* Filter = nullptr;
    TEffController* Controller = nullptr;
};

class T3DDrawer : public TDrawer {
public:
    // screen must outlive the drawer. Shaders, filters and pools come with InitShaders.
    explicit T3DDrawer(T3DScreen* screen);
    void Dispose() override;

    // Makes what is missing of the 14 shaders and three filters, then prepares the frame.
    // Called whenever the screen's device was made (again).
    void InitShaders();
    bool IsActive() override;
    // The engine's shader level for the screen's device (2: masks, motion blur and the export
    // conversion); 0 without engine or device.
    int32_t GetCapabilityLevel();
    bool DrawItem(TDrawItem* item, const TDrawView& view) override;
    bool DrawWithEffects(TDrawItem* item) override;
    TRect GetContentRect() override;
    void ReportQuad(TVec3F origin, TPointF anchor, TVec3F axisX, TVec3F axisY,
                    const TRectF& rect) override;
    void DrawBitmap(TImage* image, TVec3F origin, TPointF anchor, TVec3F axisX, TVec3F axisY,
                    const TBitmapDrawParams& params) override;
    void DrawBox(TVec3F origin, TPointF anchor, TVec3F axisX, TVec3F axisY,
                 const TBoxDrawParams& params) override;
    void PrepareBitmap(TImage* image, const TBitmapDrawParams& params) override;
    // Lets go of the renderer the frame holds while wait runs (video decoders upload into
    // their planes meanwhile).
    void WaitOutsideFrame(const std::function<void()>& wait) override;

    // Pushing binds the shader (with its parameters as last set); nil pops and binds the new
    // top, or the screen's own shaders when the stack is empty.
    void PushShader(TShader* shader);
    // Sets parameter index of the bound shader to four floats.
    void SetShaderParam(int32_t index, float x, float y = 0, float z = 0, float w = 0);
    // Binds a texture's device texture to a sampler slot; nil unbinds.
    void SetTextureSlot(int32_t slot, TCustomColoringTexture* texture);
    // Clears a rectangle of the current target.
    void ClearRect(uint32_t color, const TRect& rect);
    // With Offscreen set, copies the current target into bitmap (false when it cannot);
    // without, does nothing and answers true.
    bool ReadBack(TSysBitmap* bitmap);
    // The current frame as an image of the screen's size (nil when Offscreen is set and the
    // read-back fails). The caller owns it.
    TRef<TImage> Snapshot();

    // Composition of whole slides (DrawManager3D3Passes.cpp). Each pass takes its work targets
    // from the pools and gives them back; Begin/End pairs hold theirs until End, in the same
    // frame (what a frame leaves open is closed and given back when it ends).
    // The moment of a slide transition: outgoing drawn with view, the incoming slide centred in
    // the same rectangle at its own size (IncomingSlideView). Without a state, or outside the
    // renderer's length, the incoming slide alone (without a state: the outgoing one). The
    // state's renderer is made on first use and kept there while the rectangle stays.
    bool DrawTransition(TDrawItem* outgoing, TDrawItem* incoming, TKovFilter* state,
                        const TDrawView& view, TSizeF incomingSize);
    // Renders item (drawn with view) into the effecter's first target and returns the
    // effecter's controller; nil when the effecter has no target out. pad: the renderer's
    // PadEdges.
    TEffController* RenderToTexture(TDrawItem* item, bool pad, const TDrawView& view);
    // Draws content through map by a mask mode: 0 alpha mask, 1 displacement by a normal map,
    // 2 chromatic displacement (rgbs scale it per channel), 3 luminance interval (coeff.X the
    // soft band in percent), 4 blend mode blendMode. opacity in percent; tileImage (may be nil)
    // is tiled under the content. Draws nothing below capability level 2, for another mode or
    // for numbers that are not finite. Everything is borrowed for the call.
    void DrawMasked(TDrawItem* map, TDrawItem* content, TImage* tileImage, double opacity,
                    int32_t mode, int32_t blendMode, TPointF coeff, TVec3F rgbs);
    // Motion blur: the sub-frames drawn between Begin and End add up as
    // (sum + sub-frame x weight) x scale at each Accumulate.
    void BeginAccumulation();
    void Accumulate(double weight, double scale);
    void EndAccumulation();
    // Sharpening of everything drawn between Begin and End; amount in percent.
    void BeginScreenSharpen();
    void EndScreenSharpen(float amount);
    // The view moved into the open screen-sharpen target (the view itself when none is open).
    TDrawView SharpenTargetView(const TDrawView& view) const;
    // A layer whose content is blurred by radius (pixels at scale 1) when it is closed, over
    // the current view's visible rectangle or, with wholeViewport, the whole viewport. A second
    // Begin while one is open does nothing.
    void BeginBlurredLayer();
    void EndBlurredLayer(float radius, bool wholeViewport);
    // Slide layers (the objects' interface): Begin pushes a cleared layer of the viewport's size
    // and moves the view into it, End pops it, DrawLayer composes the last closed layer at the
    // view it was opened with, its alpha scaled by alpha (0..255). Layers nest.
    bool BeginLayer() override;
    void EndLayer() override;
    void DrawLayer(int32_t alpha) override;
    // Fills the screen outside the current view's visible rectangle; color is 0x00RRGGBB.
    void DrawHiderBars(uint32_t color);

    // Whether a picture placed so (its pixel (u, v) at origin + ax (u - ref.x) + ay (v - ref.y))
    // lands 1:1 on whole pixels of the current view: its texel centres on pixel centres.
    bool IsPixelExact(TVec3F origin, TPointF ref, TVec3F ax, TVec3F ay) const;

    T3DScreen* Screen() const { return FScreen; }
    TShader* Shader(TSceneShader s) const { return FShaders[s]; }
    TTextureSource* Textures() const { return FTextures; }
    TRenderTargetManager* TargetsA() const { return FTargetsA; }
    TRenderTargetManager* TargetsB() const { return FTargetsB; }
    TRenderTargetManager* TargetsC() const { return FTargetsC; }
    TBlurFilter* BlurFilter() const { return FBlurFilter; }
    TDirectionBlurFilter* DirectionBlurFilter() const { return FDirectionBlurFilter; }
    TNormalMapEnlargeFilter* EnlargeFilter() const { return FEnlargeFilter; }
    TBoxAntialiaser* BoxAntialiaser() const { return FBoxAntialiaser; }
    size_t ShaderDepth() const { return FShaderStack.size(); }
    TVec3F Camera() const { return FCamera; }
    const TRect& Viewport() const { return FViewport; }
    // Nesting of content draws: 1 in the outermost item's Draw.
    int32_t Depth() const { return FDepth; }

    // Set by owners that read frames back (export, grabs): the frame is not presented.
    bool Offscreen = false;
    // The size ratio of a slide drawn as a transition; divides device-texture geometry.
    double ScaleX = 1, ScaleY = 1;
    TSizeF ContentSize;
    // While a blurred layer is open its covered area grows here too.
    bool LayerBlurOpen = false;
    TRect LayerBounds;
    // Open blur passes, innermost last (not owned).
    std::vector<TDrawItem*> OpenBlurs;
    // Set by the screen-sharpen pass while it is open.
    bool ScreenSharpenOpen = false;
    // Times a quad was refused for non-finite geometry or opacity (each logged once a frame).
    int32_t RefusedDraws = 0;
    // Cross-fade moments drawn as the outgoing slide and the incoming slide's one picture
    // mixed straight over it (DrawTransition), without the effecter's target; for tests.
    int32_t DirectDissolves = 0;
    // The effecter and the state of the composition passes (see the passes above).
    TCustomD3DEffecter* Effecter() const { return FEffecter; }
    TDrawItem* EffecterItem = nullptr;
    TDrawView EffecterView;
    uint8_t SlideEffectActive = 0;
    TPointF MaskCoeff;
    TDrawView SharpenSavedView, LayerSavedView, AccumSavedView;
    TRenderTargetTexture* ScreenSharpenTarget = nullptr;
    TRenderTargetTexture* LayerTarget = nullptr;
    TRenderTargetTexture* AccumCurrent = nullptr;
    TRenderTargetTexture* Accum = nullptr;
    // Slide layers opened and not yet composed, innermost last.
    size_t OpenLayerCount() const { return FLayers.size(); }

private:
    void PrepareFrame();
    bool DrawContent(TDrawItem* item);
    bool DrawFrame(TDrawItem* item, bool (T3DDrawer::*draw)(TDrawItem*));
    void SetCurrentView(const TDrawView& view);
    void SetScreenView(const TScreenView& view);
    void BlurPass(TDrawItem* item, float radius);
    void SharpenPass(TDrawItem* item, float amount);
    void LayerPass(TDrawItem* item);
    void PushGrade(const TColorGrade& grade, bool premultiplied);
    void PopGrade();
    void Refuse(const char* what);
    void DrawDeviceTexture(TCustomTexture* texture, TVec3F origin, TPointF anchor, TVec3F axisX,
                           TVec3F axisY, const TBitmapDrawParams& p);
    // The unsharp program over target, drawn back at view's pixel origin.
    void DrawUnsharp(TRenderTargetTexture* target, const TDrawView& view, float amount);
    void DrawThroughRenderer(TDrawFilter* renderer, TDrawItem* a, const TDrawView& viewA,
                             TDrawItem* b, const TDrawView& viewB);
    void DrawSlideEffect(TSlideEffFilter* renderer, TKovFilter* state, TDrawItem* a,
                         const TDrawView& viewA, TDrawItem* b, const TDrawView& viewB,
                         const TRect& rect, TSizeF size);
    void DrawMaskedInFrame(TDrawItem* map, TDrawItem* content, TImage* tileImage,
                           double opacity, int32_t mode, int32_t blendMode, TPointF coeff,
                           TVec3F rgbs);
    void CompositeLayer(TRenderTargetTexture* target, const TDrawView& view, uint32_t color);

    // What a slide draws, found by drawing it with its bitmaps and boxes noted instead of
    // drawn (the probe). Plain: nothing else wrote to a target and no nested transition was
    // asked for. Picture: the last draw was a bitmap, kept here with the view it was drawn in.
    struct TSlideProbe {
        bool Plain = true;
        bool HasPicture = false;
        TRef<TImage> Image;
        TVec3F Origin, AxisX, AxisY;
        TPointF Anchor;
        TBitmapDrawParams Params;
        TDrawView View;
    };
    // Probes item drawn with view, with sink as the current target (anything drawn directly
    // lands there), and answers whether the slide is one opaque, untinted, unturned bitmap
    // covering the view's pixel rectangle, drawn last: then that bitmap alone gives every
    // pixel the slide gives.
    bool ProbeCoveringPicture(TDrawItem* item, const TDrawView& view,
                              TRenderTargetTexture* sink, TSlideProbe& probe);
    // Draws a probed picture as the slide drew it, at alpha (255: as it was).
    void DrawProbedPicture(const TSlideProbe& probe, uint8_t alpha);
    // A plain cross-fade where the incoming slide is one covering picture: the outgoing slide
    // (its picture alone where it is one too), then the incoming picture mixed over it by the
    // renderer's alpha, the same blend the effecter's pass makes. False, having drawn
    // nothing, where that does not apply.
    bool DrawDirectDissolve(TDrawFilter* renderer, TDrawItem* a, const TDrawView& viewA,
                            TDrawItem* b, const TDrawView& viewB, const TRect& rect);
    // Gives back what passes left open when a frame ends.
    void CloseOpenPasses(size_t targetDepth);
    bool InFrameCall(const TDrawView& view, const std::function<bool()>& call);

    struct TLayer {
        TRenderTargetTexture* Target = nullptr;
        TDrawView Saved;
        bool Open = true;
    };
    std::vector<TLayer> FLayers;
    TCustomD3DEffecter* FEffecter = nullptr;  // owned

    std::mutex FLock;
    T3DScreen* FScreen = nullptr;
    TRenderTargetManager* FTargetsA = nullptr;  // owned
    TRenderTargetManager* FTargetsB = nullptr;  // owned
    TRenderTargetManager* FTargetsC = nullptr;  // owned
    TTextureSource* FTextures = nullptr;        // owned
    TBoxAntialiaser* FBoxAntialiaser = nullptr;  // owned
    TBlurFilter* FBlurFilter = nullptr;                   // owned
    TDirectionBlurFilter* FDirectionBlurFilter = nullptr;  // owned
    TNormalMapEnlargeFilter* FEnlargeFilter = nullptr;     // owned
    TShader* FShaders[ssSceneShaderCount] = {};  // owned
    // Owned: color_grading and color_grade_prem through one table (blends at either end).
    TShader* FGradeOneTable[2] = {};
    std::vector<TShader*> FShaderStack;          // not owned
    TRect FViewport;
    TVec3F FCamera;
    int32_t FDepth = 0;
    bool FInFrame = false;  // inside the outermost scene bracket
    TSlideProbe* FProbe = nullptr;  // while a slide is probed
    int32_t FPictureAlpha = -1;     // 0..255: the alpha of tiled bitmaps drawn meanwhile
    // The renderer held through the frame (nil outside one). Tiled textures take their own lock
    // and then the renderer's on loader threads, so the drawer lets go of the renderer while it
    // makes or draws them.
    T3DRenderer* FHeld = nullptr;
    std::thread::id FHeldBy;
    friend class TRendererRelease;
};

}  // namespace kov

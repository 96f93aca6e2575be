// DrawItems - what the scene drawer draws and the drawer's face towards the objects: draw
// items, the view record, the bitmap and box requests, the abstract drawer, and the bases of
// transition renderers.
//
// Not the drawer itself: the scene library implements TDrawer on the 3D layer; object tests
// use a recording drawer. Items are drawn on the thread that owns the drawer, under the lock
// of whoever draws; nothing here locks. The texture pointers in requests and grades are
// borrowed for the call.
#pragma once
#include "Dev3DMath.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>

namespace kov {

class TCustomColoringTexture;
class TDrawer;
class TEffController;
class TImage;
class TRenderTargetTexture;

// The view every draw of an item carries. PixelRect: the viewport in the current target's
// pixels. Visible: the pixels the scene fills (a letterboxed part of the viewport), in the
// same pixel space. SceneSize: the scene's size in units, mapped onto Visible. SceneOffset:
// pixels the picture is moved by (a view moved into an offscreen target). The last two values
// are kept for the record's shape and always 0.
struct TDrawView {
    TRect PixelRect;
    TRectF Visible;
    TSizeF SceneSize;
    TPointF SceneOffset;
    double Reserved1 = 0, Reserved2 = 0;
};
static_assert(sizeof(TDrawView) == 64);

// A colour grade: two lookup textures mixed by Blend. Mode 0 none, 1 a 32 x 32 x 32 table,
// 2 per-channel curve tables (256 x 16).
struct TColorGrade {
    float Blend = 0;
    TCustomColoringTexture* LutA = nullptr;
    TCustomColoringTexture* LutB = nullptr;
    uint8_t Mode = 0;
};

// A bitmap draw request, as the objects fill it.
struct TBitmapDrawParams {
    uint8_t EdgeAntialias = 0;
    uint8_t Premultiplied = 0;  // the image has alpha and goes up and is drawn premultiplied
    float Opacity = 100;        // percent
    uint8_t Smoothing = 2;      // 0: no texture filtering
    TRectF SourceRect;          // image pixels; empty: the whole image
    uint8_t TintOn = 0;
    uint8_t TintColor[3] = {255, 255, 255};  // red, green, blue
    int32_t Level = 0;          // mip level: drawn from level n at 2^n times its geometry
    int32_t Frame = 0;          // cell of a frame atlas
    uint8_t Tiled = 0;          // the image is an atlas of Columns x Rows cells
    int32_t Columns = 1, Rows = 1;
    uint32_t BorderColor = 0xFFFFFFFF;
    float GradeBlend = 0;
    TCustomColoringTexture* GradeLutA = nullptr;
    TCustomColoringTexture* GradeLutB = nullptr;
    uint8_t GradeMode = 0;      // 0 none, 1 grade, 2 linear grade
    int32_t Shading = 0;        // 2: through the height-map shader
};

// A box draw request.
struct TBoxDrawParams {
    uint8_t AALeft = 0, AATop = 0, AARight = 0, AABottom = 0;
    uint8_t FillMode = 8;  // corner scheme 0..8
    uint32_t Color1 = 0xFF000000, Color2 = 0xFF000000;  // A8R8G8B8
    float ScaleX = 1, ScaleY = 1;
    float Opacity = 100;
    TColorGrade Grade;
};

// Everything the drawer draws. The drawer asks the questions and calls Draw; the scratch
// fields belong to the drawer during one DrawItem call.
class TDrawItem : public TRefObject {
public:
    virtual bool IsChanged();             // Changed or ChildChanged
    virtual float GetBlur();              // radius; negative sharpens. 0
    virtual float GetOpacity();           // percent. 100
    virtual bool HasNestedOpacity();      // opacity applies to the whole item. false
    virtual bool HasNestedColorisation(); // graded as a whole. false
    virtual int32_t GetBlendMode();       // 0
    virtual bool IsFullScreen();          // laid out against the whole screen. false
    virtual int32_t GetBlurMode();        // 1
    virtual double GetBokeh();            // 0..1. 0.5
    virtual double GetBlurDir();          // radians. 0
    virtual void GetColorGrade(TColorGrade& grade);  // none
    // Draws the content into the drawer's current target with its current view; true when it
    // drew. Called by the drawer only, while its screen is active.
    virtual bool Draw(TDrawer& drawer) = 0;
    // Lets the item get ready for the times (ms) ahead; the base does nothing.
    virtual void Prefetch(TDrawer& drawer, double timeA, double timeB);

    // Scratch of the drawer.
    TRenderTargetTexture* SharpenTarget = nullptr;
    TRect BlurBounds;
    uint8_t Busy = 0;
    TDrawView SharpenView;
    TDrawView BlurView;
    // Set by the subclasses when their data change.
    uint8_t Changed = 0;
    uint8_t ChildChanged = 0;
    uint8_t SlideEffectFlag = 0;
};

// The bounds an open blur starts from: nothing covered.
constexpr TRect kEmptyBlurBounds = {2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};

// The drawer the items draw into. DrawBoxFrame and DrawParallelogram are built on DrawBox.
class TDrawer : public TRefObject {
public:
    // The drawer and its screen exist and the screen can draw.
    virtual bool IsActive() = 0;
    // Draws an item tree with a view; the view is restored afterwards.
    virtual bool DrawItem(TDrawItem* item, const TDrawView& view) = 0;
    // The path choice of DrawItem with the view already set (children placed by their parent).
    virtual bool DrawWithEffects(TDrawItem* item) = 0;
    // The visible rectangle of the current view, rounded.
    virtual TRect GetContentRect() = 0;
    // The quad's corners origin + axisX (x - anchor.x) + axisY (y - anchor.y) for the corners of
    // rect, for the bounds of open blurs.
    virtual void ReportQuad(TVec3F origin, TPointF anchor, TVec3F axisX, TVec3F axisY,
                            const TRectF& rect) = 0;
    // Image pixel (u, v) lands at origin + axisX (u - anchor.x) + axisY (v - anchor.y).
    // image is borrowed for the call; its textures stay with its store.
    virtual void DrawBitmap(TImage* image, TVec3F origin, TPointF anchor, TVec3F axisX,
                            TVec3F axisY, const TBitmapDrawParams& params) = 0;
    // A rectangle with corner (0, 0) at origin - axisX anchor.x - axisY anchor.y and sides
    // axisX ScaleX, axisY ScaleY. An invalid fill mode is an assertion failure.
    virtual void DrawBox(TVec3F origin, TPointF anchor, TVec3F axisX, TVec3F axisY,
                         const TBoxDrawParams& params) = 0;
    // Uploads the image's texture for the request now; nothing before the drawer has textures.
    virtual void PrepareBitmap(TImage* image, const TBitmapDrawParams& params) = 0;
    // An offscreen layer of the current view's size: draws go into it until EndLayer, and
    // DrawLayer composes it into the target with an alpha (0..255). A drawer without layers
    // answers false and callers draw straight into the target.
    virtual bool BeginLayer() { return false; }
    virtual void EndLayer() {}
    virtual void DrawLayer(int32_t alpha) {}
    // Runs wait with what the drawing frame holds that other threads' uploads need (the
    // renderer) let go meanwhile: a video object waiting for its decoder inside a draw. The
    // default runs it as it is.
    virtual void WaitOutsideFrame(const std::function<void()>& wait) { wait(); }

    // 1 while a single frame is rendered on request (a capture, a frame of a stepped run): video
    // objects position their clips and wait for the frame of the time on every draw. 0 plays
    // ahead without waiting.
    uint8_t VideoFrameMode = 0;

    // Four boxes that do not overlap; nothing unless both frame sides are above 0.
    void DrawBoxFrame(TVec3F origin, TPointF anchor, TSizeF size, TSizeF frameSize,
                      uint32_t color, float opacity, bool antialias);
    // The parallelogram p0, p1, p2, p1 + p2 - p0 in the plane z = 0, in one colour.
    void DrawParallelogram(TPointF p0, TPointF p1, TPointF p2, uint32_t color);

    const TDrawView& CurrentView() const { return FCurrentView; }

    // The view moved into a render target at its origin: pixel rectangle (0, 0, w, h), the
    // picture moved by minus the old rectangle's left and top.
    static TDrawView ViewForTarget(const TDrawView& view);

protected:
    TDrawView FCurrentView;
};

// Which slides the drawer sends through a renderer, and in which order: one slide plainly and
// the other through it; only the slide of the current half (overturn); both, the order chosen
// by the half (two slides).
enum class TFilterSlideOrder : uint8_t { PlainThenThrough, Overturn, TwoSlides };

// The base of every transition renderer.
class TDrawFilter : public TRefObject {
public:
    // The drawer's order for this renderer's slides; push renderers are told by their class.
    virtual TFilterSlideOrder SlideOrder() const { return TFilterSlideOrder::PlainThenThrough; }
    // Stores the rectangle, edge width and duration; progress back to 0.
    virtual void Setup(const TRect& rect, float duration, float edgeWidth);
    // Progress := t, clamped to 0..Duration.
    virtual void SetProgress(float t);
    // Draws this moment through the controller; returns at once without one.
    virtual bool Draw(TEffController* controller) = 0;
    // Progress x InvDuration, in double.
    double Phase() const { return double(Progress) * InvDuration; }

    float Duration = 0;
    double InvDuration = 0;
    float Progress = 0;
    float EdgeWidth = 0;
    TRect FilterRect;
    uint8_t Reverse = 0;
    uint8_t PadEdges = 0;
    TRect DrawRect;
};

// Renderers that draw a transition as a slide tree of their own (object-tree transitions).
class TSlideEffFilter : public TDrawFilter {
public:
    virtual void Prepare(TRefObject* effecter) = 0;  // both slides are in the textures
    virtual void Finish() = 0;                       // RootItem was drawn
    virtual void ObjectModelHook() = 0;              // the object model's own; never the drawer
    virtual void SetPhase(float phase) = 0;          // 0..1, first each frame
    virtual void SetSlides(TDrawItem* outgoing, TDrawItem* incoming) = 0;

    uint8_t SlideFlag = 0;
    TDrawItem* RootItem = nullptr;  // not owned
    uint8_t Playing = 0;
};

}  // namespace kov

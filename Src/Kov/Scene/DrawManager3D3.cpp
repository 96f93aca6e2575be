// DrawManager3D3 - the scene drawer: shaders, frames, the item path and its passes, bounds of
// open blurs, shader stack, read-back.
#include "DrawManager3D3.h"
#include "Dev3DApp2.h"
#include "Dev3DBoxExt2.h"
#include "Dev3DCore.h"
#include "Dev3DRTPool.h"
#include "Dev3DEffects2.h"
#include "Dev3DTexStore.h"
#include "SceneBlurFilters.h"
#include "SceneView.h"
#include "SysBitmap.h"
#include "SysLog.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace kov {

namespace {

// Restores a value on every way out.
template <class T>
class TRestore {
public:
    // FOld is copied while the members are initialised, before the body overwrites ref.
    TRestore(T& ref, T value) : FRef(ref), FOld(ref) { ref = value; }
    ~TRestore() { FRef = FOld; }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& FRef;
    T FOld;
};

int32_t ToPixel(double x)
{
    // Written as a negation so that a NaN lands here too and becomes the lower limit. Both limits
    // fit in int32_t, which keeps the cast below defined.
    if (!(x > -1e9))
        return -1000000000;
    if (!(x < 1e9))
        return 1000000000;
    // The cast drops the fraction towards zero, so callers round the way they need beforehand.
    return int32_t(x);
}

}  // namespace

bool TEffectItem::Draw(TDrawer& drawer)
{
    return Filter ? Filter->Draw(Controller) : false;
}

T3DDrawer::T3DDrawer(T3DScreen* screen) : FScreen(screen), FTextures(new TTextureSource(screen))
{
}

void T3DDrawer::Dispose()
{
    for (TShader*& s : FShaders)
        FreeAndNil(s);
    for (TShader*& s : FGradeOneTable)
        FreeAndNil(s);
    // The stack only borrows the shaders freed just above, so its pointers must not outlive them.
    FShaderStack.clear();
    // The effecter gives its targets back to the pools, so it goes first.
    FreeAndNil(FEffecter);
    FreeAndNil(FBlurFilter);
    FreeAndNil(FDirectionBlurFilter);
    FreeAndNil(FEnlargeFilter);
    FreeAndNil(FTargetsA);
    FreeAndNil(FTargetsB);
    FreeAndNil(FTargetsC);
    FreeAndNil(FBoxAntialiaser);
    FreeAndNil(FTextures);
    FScreen = nullptr;
    TDrawer::Dispose();
}

void T3DDrawer::InitShaders()
{
    // Each slot is filled only while empty, so a call after a partly failed one makes just what is
    // still missing.
    std::lock_guard<std::mutex> guard(FLock);
    auto make = [&](TSceneShader s) {
        if (FShaders[s])
            return;
        const TSceneShaderInfo& info = SceneShaderInfo(s);
        FShaders[s] = TShader::CreateFromCode(FScreen, info.Code, info.Option, info.Parameters)
                          .Detach();
    };
    make(ssUnsharp);
    make(ssColorGrading);
    make(ssColorGradePrem);
    // The same grading code built with ONE_TABLE defined, one for straight and one for
    // premultiplied colour; PushGrade picks these when a single table decides the result.
    for (int32_t prem = 0; prem < 2; ++prem)
        if (!FGradeOneTable[prem]) {
            const TSceneShaderInfo& info =
                SceneShaderInfo(prem ? ssColorGradePrem : ssColorGrading);
            FGradeOneTable[prem] =
                TShader::CreateFromCode(FScreen, ShaderWithDefines(info.Code, {"ONE_TABLE"}),
                                        info.Option, info.Parameters)
                    .Detach();
        }
    if (!FBlurFilter)
        FBlurFilter = new TBlurFilter(FScreen);
    if (!FDirectionBlurFilter)
        FDirectionBlurFilter = new TDirectionBlurFilter(FScreen);
    if (!FEnlargeFilter)
        FEnlargeFilter = new TNormalMapEnlargeFilter(FScreen);
    for (int32_t s = ssVideoMask; s < ssSceneShaderCount; ++s)
        make(TSceneShader(s));
    // Comes last so that the new filters get their Prepare. It also creates FTargetsA, whose
    // presence tells DrawFrame that the shaders have been made.
    PrepareFrame();
}

bool T3DDrawer::IsActive()
{
    return FScreen && FScreen->IsActive();
}

int32_t T3DDrawer::GetCapabilityLevel()
{
    T3DEngine* engine = GetEngine3D();
    TDrawDevice* device = FScreen ? FScreen->Device() : nullptr;
    if (!engine || !device)
        return 0;
    // The level belongs to the adapter that the device's bounds fall on; without an engine or a
    // device it is 0.
    return engine->GetShaderLevel(engine->AdapterForRect(device->Bounds()));
}

void T3DDrawer::PrepareFrame()
{
    const TRect& r = FScreen->TargetRect();
    const int32_t w = r.Width(), h = r.Height();
    FViewport = {0, 0, w, h};
    // The eye sits over the middle of the target, one target height in front: a 1920 by 1080
    // target at 0, 0 gives {960, 540, -1080}.
    FCamera = {float((r.Left + r.Right) * 0.5), float((r.Top + r.Bottom) * 0.5), float(-h)};
    if (!FTargetsA)
        FTargetsA = new TRenderTargetManager(true, false, true);
    if (!FTargetsB)
        FTargetsB = new TRenderTargetManager(true, true, false);
    if (!FTargetsC)
        FTargetsC = new TRenderTargetManager(true, false, true);
    // Called on every frame, but a pool drops its free targets only when the size rounded to
    // powers of two changes.
    FTargetsA->SetSize(w, h);
    FTargetsB->SetSize(w, h);
    FTargetsC->SetSize(256, 256);
    if (FBlurFilter)
        FBlurFilter->Prepare();
    if (FDirectionBlurFilter)
        FDirectionBlurFilter->Prepare();
    if (FEnlargeFilter)
        FEnlargeFilter->Prepare();
    if (!FEffecter)
        FEffecter = new TCustomD3DEffecter(FScreen, FTargetsA);
    const TRect& e = FEffecter->EffectRect();
    const bool same = e.Left == FViewport.Left && e.Top == FViewport.Top &&
                      e.Right == FViewport.Right && e.Bottom == FViewport.Bottom;
    // Two empty rectangles count as equal even when their edges differ, so an empty viewport does
    // not reset the effecter each frame.
    if (!same && !(e.IsEmpty() && FViewport.IsEmpty()))
        FEffecter->SetRect(FViewport);
    FEffecter->SetClipRect(GetContentRect());
}

void T3DDrawer::SetScreenView(const TScreenView& view)
{
    // The screen's view mirrors what its renderer was last given (targets and scenes set it
    // through SetView too), so an equal view needs no new matrices.
    TScreenView now;
    FScreen->GetView(now);
    if (std::memcmp(&now, &view, sizeof view) == 0)
        return;
    FScreen->SetView(view);
}

void T3DDrawer::SetCurrentView(const TDrawView& view)
{
    // View, screen matrices and camera change together: ReportQuad projects with FCamera and then
    // maps by FCurrentView, so a mismatch would misplace the blur bounds.
    FCurrentView = view;
    SetScreenView(ScreenViewOf(view));
    FCamera = {view.SceneSize.Width * 0.5f, view.SceneSize.Height * 0.5f, -view.SceneSize.Height};
}

bool T3DDrawer::DrawContent(TDrawItem* item)
{
    // Outside a frame the call goes round through DrawFrame, which sets FInFrame and calls back
    // here.
    if (!FInFrame)
        return DrawFrame(item, &T3DDrawer::DrawContent);
    TRestore<int32_t> depth(FDepth, FDepth + 1);
    // The result says only that the item was asked to draw; what Draw itself returns is ignored.
    return IsActive() ? (item->Draw(*this), true) : false;
}

// The outermost draw brackets the scene: the offscreen passes push their targets inside it,
// since beginning a frame binds the screen's own target again.
bool T3DDrawer::DrawFrame(TDrawItem* item, bool (T3DDrawer::*draw)(TDrawItem*))
{
    // Set before the draw is called back, or DrawContent and DrawWithEffects would lead to a
    // second frame inside this one.
    TRestore<bool> inFrame(FInFrame, true);
    if (!FTargetsA)
        InitShaders();
    else
        PrepareFrame();
    FScreen->BeginScene();
    // The frame holds the renderer (its lock taken, its context current) from here to the end
    // of the scene: a frame makes a dozen renderer calls an item, and taking the context for
    // each cost more than the drawing on a loaded machine.
    T3DRenderer* held = IsActive() ? FScreen->Renderer() : nullptr;
    TRestore<T3DRenderer*> holding(FHeld, held);
    // The holder's thread is kept beside the renderer; both fall back to their old values on every
    // way out.
    TRestore<std::thread::id> holder(FHeldBy, std::this_thread::get_id());
    if (held)
        held->EnterUploads();
    // Passes that an error leaves open are found by comparing with this depth, so it is taken
    // before the item draws.
    const size_t depth = FScreen->RenderTargetDepth();
    try {
        if (IsActive()) {
            // Beginning a scene puts the screen's own view back; the item draws with ours.
            SetScreenView(ScreenViewOf(FCurrentView));
            (this->*draw)(item);
        }
    } catch (...) {
        // Undone in the same order as on the normal way: passes, then the hold on the renderer,
        // then the scene. Only after that does the error travel on.
        CloseOpenPasses(depth);
        if (held)
            held->LeaveUploads();
        FScreen->EndScene(false);
        throw;
    }
    CloseOpenPasses(depth);
    if (held)
        held->LeaveUploads();
    return FScreen->EndScene(!Offscreen);
}

bool T3DDrawer::DrawItem(TDrawItem* item, const TDrawView& view)
{
    if (!item || !IsActive())
        return false;
    // Checked before any state is touched, so a refused view leaves camera, matrices and
    // ContentSize alone.
    if (!IsUsableView(view)) {
        Refuse("view");
        return false;
    }
    TScreenView savedScreen;
    FScreen->GetView(savedScreen);
    const TDrawView savedCurrent = FCurrentView;
    const TVec3F savedCamera = FCamera;
    // Puts view and camera back on return and on error alike. S and C refer to locals declared
    // earlier, which outlive this object.
    struct TBack {
        T3DDrawer* D;
        const TScreenView& S;
        const TDrawView& C;
        TVec3F Cam;
        ~TBack()
        {
            D->FCurrentView = C;
            D->FCamera = Cam;
            if (D->FScreen->IsActive())
                D->SetScreenView(S);
        }
    } back{this, savedScreen, savedCurrent, savedCamera};
    // DrawUnsharp needs the size of what was drawn to find its area on screen. SharpenPass sets
    // SharpenTarget before it draws the item, so the nested call arrives here.
    if (ScreenSharpenOpen || item->SharpenTarget)
        ContentSize = item->IsFullScreen()
                          ? TSizeF{float(FViewport.Width()), float(FViewport.Height())}
                          : view.SceneSize;
    SetCurrentView(view);
    if (!FInFrame)
        return DrawFrame(item, &T3DDrawer::DrawWithEffects);
    return DrawWithEffects(item);
}

bool T3DDrawer::DrawWithEffects(TDrawItem* item)
{
    const TDrawView& v = FCurrentView;
    // Effect strengths follow the scale on screen: a scene 1920 wide shown 960 wide gives 0.5. A
    // scene without width counts as unscaled.
    const double s = v.SceneSize.Width > 0 ? RectFWidth(v.Visible) / v.SceneSize.Width : 1.0;
    const float b = item->GetBlur();
    // The passes draw the item through DrawItem, which leads back here; Busy sends that inner call
    // on to the opacity and grading checks instead of blurring without end. Values from 0 up to
    // 0.00001 count as no blur.
    if (!item->Busy && (b >= 0.00001f || b < 0)) {
        TRestore<uint8_t> busy(item->Busy, 1);
        if (b > 0) {
            // While the item is on this list ReportQuad grows its BlurBounds, so the bounds start
            // empty and are complete once BlurPass has drawn the content.
            OpenBlurs.push_back(item);
            item->BlurBounds = kEmptyBlurBounds;
            try {
                // A blur of 50 at scale 0.5 gives a radius of 50 / 1000 * 0.5 = 0.025.
                BlurPass(item, float(b / 1000.0 * s));
            } catch (...) {
                OpenBlurs.pop_back();
                throw;
            }
            OpenBlurs.pop_back();
        } else {
            // The sign is turned round: a blur of -50 at scale 1 sharpens by 0.5.
            SharpenPass(item, float(-(b / 100.0) * s));
        }
        return true;
    }
    const float opacity = item->GetOpacity();
    // A layer is needed where opacity or grading has to act on the finished picture of the item,
    // not on each of its parts.
    if ((item->HasNestedOpacity() && opacity < 100) || item->HasNestedColorisation()) {
        if (opacity <= 0 && !item->HasNestedColorisation())
            return DrawContent(item);
        LayerPass(item);
        return true;
    }
    return DrawContent(item);
}

void T3DDrawer::BlurPass(TDrawItem* item, float radius)
{
    // Kept with the item, because the filters and the final view need the view from before the
    // target was pushed.
    item->BlurView = FCurrentView;
    TRenderTargetTexture* t = FTargetsA->Acquire(FScreen);
    FScreen->PushRenderTarget(t, 0, 0, 0);
    FScreen->ClearTarget(0x00000000, false);
    try {
        // This draw also fills item->BlurBounds by way of ReportQuad, so the filters can be set up
        // only after it.
        DrawItem(item, ViewForTarget(item->BlurView));
    } catch (...) {
        FScreen->PushRenderTarget(nullptr, 0, 0, 0);
        FTargetsA->Release(t);
        throw;
    }
    // A null target ends the push above; the filters must draw into the target that was bound
    // before, not into t.
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);
    // The part of the view that lies on the viewport: a view from -100 to 2000 on a 1920 wide
    // viewport gives 0 to 1920.
    const TRectF& vis = item->BlurView.Visible;
    const TRectF frame{std::max(0.0f, vis.Left), std::max(0.0f, vis.Top),
                       std::min(vis.Right, float(FViewport.Width())),
                       std::min(vis.Bottom, float(FViewport.Height()))};
    const int32_t m = item->GetBlurMode();
    const bool full = item->IsFullScreen();
    if (m <= 1) {
        FBlurFilter->Setup(radius, item->BlurBounds, frame, m == 1, full);
        FBlurFilter->Apply(t, item->BlurView);
    } else if (m <= 5) {
        // Indexed by mode - 2: modes 2, 3, 4 and 5 become kinds 2, 0, 3 and 4.
        static constexpr int32_t kKinds[4] = {2, 0, 3, 4};
        FDirectionBlurFilter->Setup(radius, item->BlurBounds, frame, kKinds[m - 2],
                                    item->GetBokeh(), item->GetBlurDir(), m <= 3, full);
        FDirectionBlurFilter->Apply(t, item->BlurView);
    } else {
        // Above 5: the direction blur as it was last set up.
        FDirectionBlurFilter->Apply(t, item->BlurView);
    }
    FScreen->SetView(ScreenViewOf(item->BlurView));
    // Released only after the filter has read it; from here on another pass may draw over it.
    FTargetsA->Release(t);
}

void T3DDrawer::SharpenPass(TDrawItem* item, float amount)
{
    item->SharpenView = FCurrentView;
    TRenderTargetTexture* t = FTargetsA->Acquire(FScreen);
    // Besides lending the target, a set SharpenTarget makes DrawItem record ContentSize for
    // DrawUnsharp.
    item->SharpenTarget = t;
    // Returns the target and clears the field on every way out, but not before DrawUnsharp has
    // drawn from it.
    struct TGiveBack {
        T3DDrawer* D;
        TDrawItem* I;
        ~TGiveBack()
        {
            D->FTargetsA->Release(I->SharpenTarget);
            I->SharpenTarget = nullptr;
        }
    } giveBack{this, item};
    FScreen->PushRenderTarget(t, 0, 0, 0);
    FScreen->ClearTarget(0x00000000, false);
    try {
        DrawItem(item, ViewForTarget(item->SharpenView));
    } catch (...) {
        FScreen->PushRenderTarget(nullptr, 0, 0, 0);
        throw;
    }
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);

    DrawUnsharp(t, item->SharpenView, amount);
}

void T3DDrawer::DrawUnsharp(TRenderTargetTexture* t, const TDrawView& view, float amount)
{
    const double cw = ContentSize.Width, ch = ContentSize.Height;
    const double vw = FViewport.Width(), vh = FViewport.Height();
    // The whole viewport serves when a size is missing; otherwise the content's shape is fitted
    // into it and centred.
    double x0 = 0, y0 = 0, x1 = vw, y1 = vh;
    if (cw > 0 && ch > 0 && vh > 0) {
        // A viewport wider than the content leaves bars left and right: 1920 by 1080 with 4:3
        // content gives a width of 1440, so x runs from 240 to 1680.
        if (vw / vh >= cw / ch) {
            const double width = vh * cw / ch;
            x0 = (vw - width) * 0.5;
            x1 = (vw + width) * 0.5;
        } else {
            const double height = vw * ch / cw;
            y0 = (vh - height) * 0.5;
            y1 = (vh + height) * 0.5;
        }
    }
    // The pool rounds sides up, so the target can exceed the viewport: 1920 by 1080 lies in 2048
    // by 2048. Texture coordinates therefore divide by the target's size.
    const TSize ts = t->Size();
    const float tw = float(ts.Width), th = float(ts.Height);
    PushShader(FShaders[ssUnsharp]);
    // The step of one texel each way, then the strength; a strength that is no finite number
    // becomes 0.
    SetShaderParam(0, 1 / tw, 1 / th, 0, std::isfinite(amount) ? amount / 100 : 0.0f);
    // Half a pixel inwards on each side puts the limits on the centres of the outermost content
    // pixels, so sampling kept within them takes nothing from the bars. With x0 = 240 the left
    // limit is 240.5 / 2048.
    SetShaderParam(1, float((x0 + 0.5) / tw), float((y0 + 0.5) / th), float((x1 - 0.5) / tw),
                   float((y1 - 0.5) / th));
    FScreen->SetView(ScreenViewOf(PixelOriginView(view, ts)));
    DrawTargetQuad(FScreen, t, 0xFFFFFFFF);
    FScreen->SetView(ScreenViewOf(view));
    PushShader(nullptr);
}

void T3DDrawer::LayerPass(TDrawItem* item)
{
    const TDrawView saved = FCurrentView;
    TRenderTargetTexture* l = FTargetsA->Acquire(FScreen);
    // Releases the layer on every way out, after the quad that reads it has been drawn.
    struct TGiveBack {
        T3DDrawer* D;
        TRenderTargetTexture* L;
        ~TGiveBack() { D->FTargetsA->Release(L); }
    } giveBack{this, l};
    FScreen->PushRenderTarget(l, 0, 0, 0);
    FScreen->ClearTarget(0x00000000, false);
    try {
        SetCurrentView(ViewForTarget(saved));
        // DrawContent and not DrawWithEffects, whose check for nested opacity would start another
        // layer for the same item.
        DrawContent(item);
    } catch (...) {
        FScreen->PushRenderTarget(nullptr, 0, 0, 0);
        // This pass changes the view without DrawItem, so nothing else would put it back after an
        // error.
        SetCurrentView(saved);
        throw;
    }
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);
    SetCurrentView(saved);
    // Only the screen's matrices switch to target pixels for the quad; FCurrentView keeps the
    // item's view.
    FScreen->SetView(ScreenViewOf(PixelOriginView(saved, l->Size())));
    const float opacity = item->GetOpacity();
    uint32_t c = 0xFFFFFFFF;
    // Opacity becomes the alpha byte over white: 50 gives 127, so the colour is 0x7FFFFFFF. The
    // clamp keeps a negative opacity from spilling into other bits.
    if (item->HasNestedOpacity() && opacity < 100)
        c = (uint32_t(std::clamp(int32_t(opacity * 2.55f), 0, 255)) << 24) | 0xFFFFFFu;
    bool graded = false;
    if (item->HasNestedColorisation()) {
        TColorGrade g;
        item->GetColorGrade(g);
        // Mode 0 means no grading, and the layer is drawn plain. The true passed on fits
        // FTargetsA, whose targets hold premultiplied colour.
        if (g.Mode != 0) {
            PushGrade(g, true);
            graded = true;
        }
    }
    DrawTargetQuad(FScreen, l, c);
    if (graded)
        PopGrade();
    SetCurrentView(saved);
}

void T3DDrawer::PushGrade(const TColorGrade& g, bool premultiplied)
{
    const TSceneShader s = g.Mode == 1
                               ? (premultiplied ? ssColorGradePrem : ssColorGrading)
                               : (premultiplied ? ssColorGradeLinearPrem : ssColorGradeLinear);
    // A table grade with its blend at either end (or no number) looks up that end's table
    // alone, bound first; the mix is for blends inside 0..1.
    TShader* one = g.Mode == 1 ? FGradeOneTable[premultiplied] : nullptr;
    const bool oneTable = one && !(g.Blend > 0 && g.Blend < 1);
    // The shader goes first: PushShader sets all its parameters to 0, which would wipe a blend set
    // earlier.
    PushShader(oneTable ? one : FShaders[s]);
    // Blend 1 or more puts LutB in slot 1; blend 0, a negative one or NaN puts LutA there. For a
    // mix slot 1 is LutA and slot 2 LutB.
    SetTextureSlot(1, oneTable && g.Blend >= 1 ? g.LutB : g.LutA);
    SetTextureSlot(2, g.LutB);
    SetShaderParam(0, g.Blend);
}

void T3DDrawer::PopGrade()
{
    PushShader(nullptr);
    SetTextureSlot(1, nullptr);
    SetTextureSlot(2, nullptr);
}

void T3DDrawer::PushShader(TShader* shader)
{
    // Null pops, and popping an empty stack does nothing. The stack changes even without a
    // renderer, so pushes and pops stay paired when the device is away.
    if (shader) {
        FShaderStack.push_back(shader);
    } else if (!FShaderStack.empty()) {
        FShaderStack.pop_back();
    }
    T3DRenderer* r = FScreen->Renderer();
    if (!r)
        return;
    // The shader now on top takes effect, so a pop brings back the enclosing one, or none when the
    // stack has run empty.
    TShader* top = FShaderStack.empty() ? nullptr : FShaderStack.back();
    r->SetOverrideOperator(top ? top->GetDeviceObject() : nullptr);
    // Every parameter gets a value before the first draw: the constant buffer is made from
    // the set.
    if (shader && shader->DevShader())
        for (int32_t i = 0; i < shader->DevShader()->ConstantCount; ++i)
            SetShaderParam(i, 0);
}

void T3DDrawer::SetShaderParam(int32_t index, float x, float y, float z, float w)
{
    if (T3DRenderer* r = FScreen->Renderer()) {
        const float v[4] = {x, y, z, w};
        r->SetShaderConstant(index, v);
    }
}

void T3DDrawer::SetTextureSlot(int32_t slot, TCustomColoringTexture* texture)
{
    // A null texture empties the slot, which PopGrade uses to let go of the tables.
    if (T3DRenderer* r = FScreen->Renderer())
        r->SetTexture(slot, texture ? texture->GetDeviceTexture() : nullptr);
}

TRect T3DDrawer::GetContentRect()
{
    const TRectF& v = FCurrentView.Visible;
    // Rounds to the nearest pixel, halves away from zero: 10.5 becomes 11 and -0.5 becomes -1.
    return {int32_t(std::lround(v.Left)), int32_t(std::lround(v.Top)),
            int32_t(std::lround(v.Right)), int32_t(std::lround(v.Bottom))};
}

void T3DDrawer::ReportQuad(TVec3F origin, TPointF anchor, TVec3F axisX, TVec3F axisY,
                           const TRectF& rect)
{
    // The bounds matter only to an open blur, so other quads skip the projection.
    if (OpenBlurs.empty() && !LayerBlurOpen)
        return;
    const TDrawView& v = FCurrentView;
    // Pixels per scene unit: a scene 1920 wide shown from 100 to 1060 gives kx = 0.5, so a
    // projected x of 400 lands at 0.5 * 400 + 100 = 300.
    const double kx = v.SceneSize.Width > 0 ? RectFWidth(v.Visible) / v.SceneSize.Width : 1;
    const double ky = v.SceneSize.Height > 0 ? RectFHeight(v.Visible) / v.SceneSize.Height : 1;
    const double vw = FViewport.Width(), vh = FViewport.Height();
    const float xs[2] = {rect.Left, rect.Right}, ys[2] = {rect.Top, rect.Bottom};
    // Starts inside out, so the first corner replaces all the limits.
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300, minZ = 1e300;
    for (float cy : ys)
        for (float cx : xs) {
            const TVec3F p = Combine3Vec3F(origin, axisX, axisY, 1, cx - anchor.X, cy - anchor.Y);
            double x, y;
            // Dividing by depth gives no usable point for such corners. The negation sends a NaN
            // depth this way too.
            if (!(p.Z > FCamera.Z)) {
                // At or behind the eye: the corner stands for the screen edge on its side.
                x = p.X > FCamera.X ? vw : 0;
                y = p.Y > FCamera.Y ? vh : 0;
            } else {
                const TPointF q = ProjectToCameraPlane(p, FCamera, CameraTangent);
                x = kx * q.X + v.Visible.Left;
                y = ky * q.Y + v.Visible.Top;
            }
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            minZ = std::min(minZ, double(p.Z));
        }
    const double cz = FCamera.Z;
    // How far the nearest corner comes forward of the plane z = 0, but no further than the eye.
    // With the eye at -1080, a nearest z of -270 stays -270 and one of 50 becomes 0. The inner min
    // keeps the clamp's limits in order for a positive camera z.
    const double d = std::clamp(minZ, std::min(cz, 0.0), 0.0);
    auto grow = [&](TRect& b) {
        // Joins the quad to the bounds so far, rounding outwards and staying on the viewport.
        // ToPixel keeps huge coordinates from overflowing the integer.
        b.Left = std::max(0, std::min(b.Left, ToPixel(std::trunc(minX))));
        b.Top = std::max(0, std::min(b.Top, ToPixel(std::trunc(minY))));
        b.Right = std::min(int32_t(vw), std::max(b.Right, ToPixel(std::ceil(maxX))));
        b.Bottom = std::min(int32_t(vh), std::max(b.Bottom, ToPixel(std::ceil(maxY))));
        // The widening below divides by the camera's z.
        if (cz == 0)
            return;
        // Content near the eye widens the blurred area towards the screen's edges.
        b.Left = ToPixel(std::nearbyint((1 - d / cz) * b.Left));
        b.Top = ToPixel(std::nearbyint((1 - d / cz) * b.Top));
        // With d = -270 and cz = -1080 each edge moves a quarter of its way to the screen's edge:
        // on a 1920 wide viewport Left goes from 400 to 300 and Right from 1520 to 1620. With d =
        // 0 nothing moves.
        b.Right = b.Right + ToPixel(std::nearbyint((vw - b.Right) / cz * d));
        b.Bottom = b.Bottom + ToPixel(std::nearbyint((vh - b.Bottom) / cz * d));
    };
    // Blurs can nest, and a quad drawn in the inner one is also part of every outer one, so all of
    // them grow.
    for (TDrawItem* item : OpenBlurs)
        grow(item->BlurBounds);
    if (LayerBlurOpen)
        grow(LayerBounds);
}

void T3DDrawer::ClearRect(uint32_t color, const TRect& rect)
{
    if (IsActive())
        FScreen->ClearRect(color, rect);
}

bool T3DDrawer::ReadBack(TSysBitmap* bitmap)
{
    // Without Offscreen the call reports success and leaves the bitmap untouched.
    if (!Offscreen)
        return true;
    T3DRenderer* r = FScreen ? FScreen->Renderer() : nullptr;
    T3DSurface* s = r ? r->CurrentTarget() : nullptr;
    return s && s->CopyTo(bitmap);
}

TRef<TImage> T3DDrawer::Snapshot()
{
    const TRect& r = FScreen->TargetRect();
    // An empty target rectangle still yields a bitmap of one by one pixel.
    TRef<TSysBitmap> b = CreateSysBitmap(std::max(1, r.Width()), std::max(1, r.Height()),
                                         A8R8G8B8);
    if (!ReadBack(b.Get()))
        return nullptr;
    return CreateImageFromBitmap(b.Get(), true, u"");
}

void T3DDrawer::Refuse(const char* what)
{
    // A probed slide is drawn again the general way, which refuses the same once.
    if (FProbe) {
        // The probe only learns that the slide is not plain; counting and logging wait for the
        // general draw, so one refusal is not reported twice.
        FProbe->Plain = false;
        return;
    }
    ++RefusedDraws;
    GetLog()->WriteLine(u"T3DDrawer: nothing drawn for a non-finite or missing " +
                        UTF8ToUnicode(what));
}

}  // namespace kov

// The composition passes of the scene drawer: transitions between whole slides, masked
// content, motion-blur accumulation, screen sharpening, slide layers, blurred layers and hider
// bars.
//
// Every pass leaves the render-target stack, the shader stack and the screen's view as it found
// them and gives back what it took from the pools; the Begin/End pairs hold their targets until
// End, and a frame that ends with one still open has it closed by the frame.
#include "DrawManager3D3.h"
#include "Dev3DApp2.h"
#include "Dev3DEffects2.h"
#include "Dev3DRTPool.h"
#include "SceneBlurFilters.h"
#include "SceneView.h"
#include "qxDrawFilter.h"
#include "qxImage.h"
#include "qxKovTypes2.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <typeinfo>

namespace kov {

namespace {

// An item that runs a call: lets a pass that needs a frame start one through DrawItem.
class TPassCallItem : public TDrawItem {
public:
    std::function<bool()> Call;
    bool Draw(TDrawer&) override { return Call ? Call() : false; }
};

// The largest number of tiles a mask's tile image is repeated in: a tiny image on a large
// target stops here instead of drawing millions of quads.
constexpr int64_t kMaxMaskTiles = 16384;

// A band narrower than this is a hard edge: the interval program gets a steep finite slope.
constexpr double kMinMaskBand = 1e-6;

// Turns a percentage into a white modulation colour whose top byte is the alpha. An opacity of 40
// gives 40 x 2.55 = 102, so 0x66FFFFFF; 120 is clamped to 255 and -5 to 0. The value must be a
// number, because a NaN would pass the clamp and then be cast to an integer.
uint32_t AlphaColor(double opacity)
{
    const double a = std::clamp(std::nearbyint(opacity * 2.55), 0.0, 255.0);
    return (uint32_t(a) << 24) | 0xFFFFFFu;
}

// A view one unit a texel over a target, at the target's origin.
TDrawView TargetOriginView(TSize size)
{
    return PixelOriginView(TDrawView{}, size);
}

// Draws two targets on one quad, a on stage 0 and b on stage 1, each over its own size.
void DrawTwoTargets(T3DScreen* screen, TCustomTexture* a, TCustomTexture* b, uint32_t color)
{
    // The two targets may come from different pools, so each stage gets a rectangle of its own
    // size instead of sharing one.
    const TSize sa = a->Size(), sb = b->Size();
    TCustomTexture* const textures[2] = {a, b};
    const TRectF rects[2] = {{0, 0, float(sa.Width), float(sa.Height)},
                             {0, 0, float(sb.Width), float(sb.Height)}};
    screen->DrawColoredQuad(textures, 2, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, rects, color,
                            color, color, color);
}

}  // namespace

// Wraps the call in an item and sends it through DrawItem, which sets up the frame and the view
// around it. The callers' lambdas capture their arguments by reference, so the item must not be
// kept beyond this call.
bool T3DDrawer::InFrameCall(const TDrawView& view, const std::function<bool()>& call)
{
    auto item = TRef<TPassCallItem>::Adopt(new TPassCallItem);
    item->Call = call;
    return DrawItem(item.Get(), view);
}

// ---- Transitions ----

bool T3DDrawer::DrawTransition(TDrawItem* outgoing, TDrawItem* incoming, TKovFilter* state,
                               const TDrawView& view, TSizeF incomingSize)
{
    if (!IsActive())
        return false;
    if (FProbe) {
        // A transition inside a probed slide would share the effecter: the slide is drawn
        // the general way.
        FProbe->Plain = false;
        return false;
    }
    // Outside a frame the method enters one and calls itself again; the second call finds FInFrame
    // set and goes on below. The passes need this because their targets are tied to the frame.
    if (!FInFrame)
        return InFrameCall(view, [&] {
            return DrawTransition(outgoing, incoming, state, view, incomingSize);
        });
    const TDrawView viewB = IncomingSlideView(view, incomingSize);
    // From here on both state and outgoing are set; the next test does the same for incoming, so
    // the code further down uses all three without checks.
    if (!state || !outgoing)
        return outgoing ? DrawItem(outgoing, view) : incoming && DrawItem(incoming, viewB);
    if (!incoming)
        return DrawItem(outgoing, view);
    const TRect rect = TransitionRect(view);
    auto* renderer = dynamic_cast<TDrawFilter*>(state->Renderer.Get());
    // The old renderer is dropped before the new one is made, so a throw while making it leaves
    // the state with none rather than one for the wrong rectangle. The raw pointer stays valid
    // because the state keeps a reference.
    if (!renderer || !CanReuseTransitionFilter(renderer, rect)) {
        state->Renderer.Reset();
        TRef<TDrawFilter> made = CreateTransitionFilter(rect, state->Effect.Get(), state->Time,
                                                        state->Smoothness, incoming);
        renderer = made.Get();
        state->Renderer = made;
    }
    const float progress = float(state->Progress);
    if (renderer)
        renderer->SetProgress(progress);
    // Before its start, from its end on, or at a time that is no time: the incoming slide.
    if (!renderer || !std::isfinite(progress) || progress < 0 || !(progress < renderer->Duration))
        return DrawItem(incoming, viewB);
    // This branch comes before the effecter's targets are taken, because DrawSlideEffect acquires
    // them itself, with a different argument, and gives them back on its own.
    if (auto* slideEffect = dynamic_cast<TSlideEffFilter*>(renderer)) {
        DrawSlideEffect(slideEffect, state, outgoing, view, incoming, viewB, rect, incomingSize);
        return true;
    }
    FEffecter->SetClipRect(rect);
    FEffecter->AcquireTargets(false);
    // Gives the effecter's targets back on both returns below and on a throw.
    struct TGiveBack {
        TCustomD3DEffecter* E;
        ~TGiveBack() { E->ReleaseTargets(); }
    } giveBack{FEffecter};
    if (DrawDirectDissolve(renderer, outgoing, view, incoming, viewB, rect)) {
        ++DirectDissolves;
        return true;
    }
    DrawThroughRenderer(renderer, outgoing, view, incoming, viewB);
    return true;
}

// Replays the noted bitmap in an item of its own, so that DrawItem first restores the view the
// picture was probed in. The alpha travels in FPictureAlpha, not in the draw parameters.
void T3DDrawer::DrawProbedPicture(const TSlideProbe& probe, uint8_t alpha)
{
    auto item = TRef<TPassCallItem>::Adopt(new TPassCallItem);
    item->Call = [&] {
        // The picture covers the view's pixels, so its soft edges fall outside them; drawn
        // texel for pixel it needs no filtering either (the same pixels, a plain copy).
        TBitmapDrawParams p = probe.Params;
        // Converts the geometry into texels of the picture's level, each 2^Level units wide. At
        // level 1 an anchor of 10 and an axis of 0.5 become an anchor of 5 and an axis of 1, which
        // is the 1:1 case IsPixelExact looks for.
        const float s = std::ldexp(1.0f, p.Level);
        if (p.EdgeAntialias &&
            IsPixelExact(probe.Origin, {probe.Anchor.X / s, probe.Anchor.Y / s},
                         ScaleVec3F(probe.AxisX, s), ScaleVec3F(probe.AxisY, s)))
            p.EdgeAntialias = 0;
        DrawBitmap(probe.Image.Get(), probe.Origin, probe.Anchor, probe.AxisX, probe.AxisY, p);
        return true;
    };
    // The previous value is put back on a throw as well; otherwise later bitmaps would go on being
    // drawn with this picture's alpha.
    const int32_t saved = FPictureAlpha;
    FPictureAlpha = alpha;
    try {
        DrawItem(item.Get(), probe.View);
    } catch (...) {
        FPictureAlpha = saved;
        throw;
    }
    FPictureAlpha = saved;
}

bool T3DDrawer::DrawDirectDissolve(TDrawFilter* renderer, TDrawItem* a, const TDrawView& viewA,
                                   TDrawItem* b, const TDrawView& viewB, const TRect& rect)
{
    // The typeid test demands TAlphaFilter itself: the cast alone would also accept a derived
    // filter, which may draw differently. A nil renderer fails the first test, so it is never
    // dereferenced.
    auto* fade = dynamic_cast<TAlphaFilter*>(renderer);
    if (!fade || typeid(*renderer) != typeid(TAlphaFilter) || fade->Reverse != 0 ||
        fade->SlideOrder() != TFilterSlideOrder::PlainThenThrough)
        return false;
    // The effecter's pass mixes its whole target over the transition rectangle (its left and
    // top vertices 2 pixels further out); where that rectangle covers the incoming slide's
    // pixels, the mix reads nothing but the incoming picture.
    const TRect& pr = viewB.PixelRect;
    // The transition rectangle is relative to the slide's pixel rectangle, so it is moved by that
    // corner before comparing. With rect {0,0,800,600} and pr {100,50,900,650} it becomes
    // {100,50,900,650} and covers; with a right edge of 700 it would end at 800 and the short cut
    // is refused.
    const TRect abs{rect.Left + pr.Left, rect.Top + pr.Top, rect.Right + pr.Left,
                    rect.Bottom + pr.Top};
    // Both slides must also occupy the same pixels, otherwise a covering incoming picture would
    // not lie exactly over the outgoing one.
    if (abs.Left > pr.Left || abs.Top > pr.Top || abs.Right < pr.Right ||
        abs.Bottom < pr.Bottom || std::memcmp(&viewA.PixelRect, &pr, sizeof pr) != 0)
        return false;
    // What the probes draw directly (video frames, passes of their own) goes to a small
    // target given back unread: a slide that draws so is drawn again the general way, and
    // little of the first drawing is rasterized.
    struct TSink {
        TRenderTargetManager* Pool;
        TRenderTargetTexture* Target;
        ~TSink() { Pool->Release(Target); }
    } sink{FTargetsC, FTargetsC->Acquire(FScreen)};
    TSlideProbe incoming;
    // The incoming slide is probed first, while nothing has reached the real target yet, so
    // returning false here leaves the caller free to draw the whole transition the general way.
    if (!ProbeCoveringPicture(b, viewB, sink.Target, incoming))
        return false;
    TSlideProbe outgoing;
    // A failed probe of the outgoing slide costs only the short cut for that slide: it is then
    // drawn in full, since the probe's own output went to the sink.
    if (ProbeCoveringPicture(a, viewA, sink.Target, outgoing))
        DrawProbedPicture(outgoing, 255);
    else
        DrawItem(a, viewA);
    // The alpha follows from the progress that DrawTransition set on the renderer. At 51 of 255 a
    // pixel ends up one fifth incoming and four fifths outgoing, so the outgoing slide has to be
    // on the target already.
    DrawProbedPicture(incoming, fade->Alpha());
    return true;
}

// Chooses which slide is drawn plainly, which goes through the effect, and in what order. What is
// drawn later lies over what came before, so the order of the calls is part of the effect.
void T3DDrawer::DrawThroughRenderer(TDrawFilter* r, TDrawItem* a, const TDrawView& viewA,
                                    TDrawItem* b, const TDrawView& viewB)
{
    auto effect = TRef<TEffectItem>::Adopt(new TEffectItem);
    effect->Filter = r;
    // Renders a slide into the effecter's target and draws that through the renderer straight
    // away. The target is shared, so one slide must be finished before the next begins; the
    // borrowed controller is cleared so that the item does not hold it in between.
    auto through = [&](TDrawItem* x, const TDrawView& v) {
        effect->Controller = RenderToTexture(x, r->PadEdges != 0, v);
        DrawItem(effect.Get(), EffectView(v));
        effect->Controller = nullptr;
    };
    const double phase = r->Phase();
    const bool reverse = r->Reverse != 0;
    if (auto* push = dynamic_cast<TPushFilter*>(r)) {
        if (reverse) {
            DrawItem(a, viewA);
            through(a, viewA);
            return;
        }
        // The outgoing slide leaves the way the incoming one comes in.
        push->InvertForOutgoing();
        try {
            through(a, viewA);
        } catch (...) {
            push->InvertForOutgoing();
            throw;
        }
        // InvertForOutgoing is a toggle, so this second call undoes the first before the incoming
        // slide is drawn. The catch above does the same, because the state keeps the renderer for
        // later frames and it would otherwise stay inverted.
        push->InvertForOutgoing();
        through(b, viewB);
        return;
    }
    switch (r->SlideOrder()) {
    case TFilterSlideOrder::Overturn:
        // One slide a half: the one turning away first, then the one turning in.
        if ((phase < 0.5) != reverse)
            through(a, viewA);
        else
            through(b, viewB);
        // During the first half the slide that is not showing yet is told to prepare. At phase
        // 0.3, not reversed, a is drawn and b is prefetched; a duration of 2 gives it 1 for both
        // arguments.
        if (phase < 0.5) {
            const double half = double(r->Duration) * 0.5;
            (reverse ? a : b)->Prefetch(*this, half, half);
        }
        return;
    case TFilterSlideOrder::TwoSlides:
        // The slide drawn last is on top, and the order changes at the half: not reversed, phase
        // 0.3 puts a over b and phase 0.7 puts b over a.
        if ((phase < 0.5) != reverse) {
            through(b, viewB);
            through(a, viewA);
        } else {
            through(a, viewA);
            through(b, viewB);
        }
        return;
    case TFilterSlideOrder::PlainThenThrough:
        // The plain slide is the background and the other one appears over it through the effect;
        // reversing swaps these roles.
        if (reverse) {
            DrawItem(b, viewB);
            through(a, viewA);
        } else {
            DrawItem(a, viewA);
            through(b, viewB);
        }
        return;
    }
}

// Renders both slides into the effecter's targets first, then lets the renderer's own item tree
// draw from them. Flags and targets are undone by the guard, whichever way the method is left.
void T3DDrawer::DrawSlideEffect(TSlideEffFilter* r, TKovFilter* state, TDrawItem* a,
                                const TDrawView& viewA, TDrawItem* b, const TDrawView& viewB,
                                const TRect& rect, TSizeF size)
{
    a->SlideEffectFlag = r->SlideFlag;
    b->SlideEffectFlag = r->SlideFlag;
    SlideEffectActive = 1;
    FEffecter->AcquireTargets(true);
    struct TGiveBack {
        T3DDrawer* D;
        TDrawItem *A, *B;
        ~TGiveBack()
        {
            D->EffecterItem = nullptr;
            D->SlideEffectActive = 0;
            A->SlideEffectFlag = 0;
            B->SlideEffectFlag = 0;
            D->FEffecter->ReleaseTargets();
        }
    } giveBack{this, a, b};
    const TRect savedClip = FEffecter->ClipRect();
    // The slides are drawn from the target's origin, so the clip keeps only the size of the
    // rectangle: {100,50,900,650} becomes {0,0,800,600}. The caller's clip is put back after the
    // loop.
    FEffecter->SetClipRect({0, 0, rect.Width(), rect.Height()});
    for (auto [x, v] : {std::pair{a, &viewA}, {b, &viewB}}) {
        EffecterItem = x;
        EffecterView = ViewForTarget(*v);
        FEffecter->RenderToTarget([this](const TRect&) { DrawItem(EffecterItem, EffecterView); });
        // Swapping after each render makes b land in another target than a, so the first picture
        // is not overwritten.
        FEffecter->SwapTargets();
    }
    FEffecter->SetClipRect(savedClip);
    // These are cleared here and not left to the guard, since the root item is drawn below and
    // must not be taken for a slide being rendered into a target.
    EffecterItem = nullptr;
    SlideEffectActive = 0;
    a->SlideEffectFlag = 0;
    b->SlideEffectFlag = 0;
    r->Playing = state->Playing ? 1 : 0;
    // Progress is turned into a fraction of the duration: 0.5 with an InvDuration of 0.5 gives
    // phase 0.25. Phase and slides are set before Prepare, and Prepare runs only once both targets
    // are filled.
    r->SetPhase(float(double(r->Progress) * r->InvDuration));
    r->SetSlides(a, b);
    r->Prepare(FEffecter);
    // An incoming slide 1600 wide in a rectangle 800 wide gives 2. The factors are divisors
    // elsewhere, so an empty rectangle or a result that is not finite and positive falls back to
    // 1.
    ScaleX = rect.Width() > 0 ? double(size.Width) / rect.Width() : 1.0;
    ScaleY = rect.Height() > 0 ? double(size.Height) / rect.Height() : 1.0;
    if (!std::isfinite(ScaleX) || !(ScaleX > 0))
        ScaleX = 1;
    if (!std::isfinite(ScaleY) || !(ScaleY > 0))
        ScaleY = 1;
    if (r->RootItem)
        DrawItem(r->RootItem, viewB);
    r->Finish();
}

TEffController* T3DDrawer::RenderToTexture(TDrawItem* item, bool pad, const TDrawView& view)
{
    if (!FEffecter || !FEffecter->GetTarget(0) || !item)
        return nullptr;
    // The callback reads item and view from these fields, so they are set before RenderSlide runs.
    // The guard forgets the borrowed item afterwards, also on a throw.
    EffecterItem = item;
    EffecterView = ViewForTarget(view);
    struct TForget {
        T3DDrawer* D;
        ~TForget() { D->EffecterItem = nullptr; }
    } forget{this};
    return FEffecter->RenderSlide([this](const TRect&) { DrawItem(EffecterItem, EffecterView); },
                                  pad);
}

// ---- Masks ----

void T3DDrawer::DrawMasked(TDrawItem* map, TDrawItem* content, TImage* tileImage,
                           double opacity, int32_t mode, int32_t blendMode, TPointF coeff,
                           TVec3F rgbs)
{
    if (!map || !content || !IsActive() || GetCapabilityLevel() != 2)
        return;
    // The mode and the numbers come from show files: anything else draws nothing.
    if (mode < 0 || mode > 4)
        return;
    // Checked before any target is taken. The opacity is later cast to an integer and the other
    // numbers go into shader parameters and geometry, where a NaN would spread.
    for (double x : {opacity, double(coeff.X), double(coeff.Y), double(rgbs.X), double(rgbs.Y),
                     double(rgbs.Z)})
        if (!std::isfinite(x))
            return;
    if (!FInFrame) {
        InFrameCall(FCurrentView, [&] {
            DrawMaskedInFrame(map, content, tileImage, opacity, mode, blendMode, coeff, rgbs);
            return true;
        });
        return;
    }
    DrawMaskedInFrame(map, content, tileImage, opacity, mode, blendMode, coeff, rgbs);
}

void T3DDrawer::DrawMaskedInFrame(TDrawItem* map, TDrawItem* content, TImage* tileImage,
                                  double opacity, int32_t mode, int32_t blendMode,
                                  TPointF coeff, TVec3F rgbs)
{
    MaskCoeff = coeff;
    const TDrawView V = FCurrentView;
    // The map's pool depends on the mode and is remembered in the guard, because a target has to
    // go back to the pool it came from.
    TRenderTargetManager* mapPool = mode == 3 ? FTargetsB : FTargetsA;
    TRenderTargetTexture* C = FTargetsA->Acquire(FScreen);
    TRenderTargetTexture* M = mapPool->Acquire(FScreen);
    TRenderTargetTexture* E = nullptr;
    size_t shaders = FShaderStack.size();
    // Holds references to the three pointers, not copies: C and E are swapped in the displacement
    // modes, and whatever they hold at the end is released. Both come from FTargetsA, so the swap
    // cannot mix up pools. E stays nil in the other modes.
    struct TGiveBack {
        T3DDrawer* D;
        TRenderTargetManager* MapPool;
        TRenderTargetTexture *&C, *&M, *&E;
        size_t Shaders;
        TDrawView V;
        ~TGiveBack()
        {
            // The switch below pushes one shader and does not pop it; this loop does, going by the
            // depth noted at the start.
            while (D->FShaderStack.size() > Shaders)
                D->PushShader(nullptr);
            D->SetCurrentView(V);
            D->FTargetsA->Release(C);
            D->FTargetsA->Release(E);
            MapPool->Release(M);
        }
    } giveBack{this, mapPool, C, M, E, shaders, V};

    // The content, over the tiles of the tile image when there is one.
    FScreen->PushRenderTarget(C, 0, 0, 0);
    FScreen->ClearTarget(0x00000000, false);
    const TSize cs = C->Size();
    if (tileImage && tileImage->Params.Width > 0 && tileImage->Params.Height > 0) {
        const int64_t iw = tileImage->Params.Width, ih = tileImage->Params.Height;
        // Division rounded up, so that a partly visible tile counts: a target 1920 wide with tiles
        // of 500 needs 1919 / 500 + 1 = 4 columns. The 64-bit counts keep the product from
        // overflowing.
        const int64_t columns = (cs.Width - 1) / iw + 1, rows = (cs.Height - 1) / ih + 1;
        // Above the limit no tile is drawn at all and the content stands alone. A 1x1 image on a
        // 1920x1080 target would need 2073600 tiles.
        if (columns * rows <= kMaxMaskTiles) {
            SetCurrentView(TargetOriginView(cs));
            const TBitmapDrawParams p;
            for (int64_t i = 0; i < columns; ++i)
                for (int64_t j = 0; j < rows; ++j)
                    DrawBitmap(tileImage, {float(i * iw), float(j * ih), 0}, {0, 0}, {1, 0, 0},
                               {0, 1, 0}, p);
            SetCurrentView(V);
        }
    }
    DrawItem(content, ViewForTarget(V));
    // Pushing nil takes the top target off, making the previous one current again.
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);

    // The map.
    static constexpr uint32_t kMapClear[5] = {0xFF000000, 0xFF8080FF, 0xFF8080FF, 0xFF000000,
                                              0x00000000};
    FScreen->PushRenderTarget(M, 0, 0, 0);
    // Where the map draws nothing, this colour acts as the map. Modes 1 and 2 get the usual flat
    // normal (128, 128, 255). DrawMasked has limited mode to 0..4, which keeps the index inside
    // the table.
    FScreen->ClearTarget(kMapClear[mode], false);
    DrawItem(map, ViewForTarget(V));
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);

    uint32_t c = AlphaColor(opacity);
    TDrawView at = PixelOriginView(V, cs);
    switch (mode) {
    case 0:
        PushShader(FShaders[ssPremul3]);
        break;
    case 3: {
        // A band of 0 (or less) is a hard edge at the threshold, not a division by zero.
        const double b = std::max(0.0, double(coeff.X) * 0.01);
        // Opacity moves the band across the whole range of map values. With a coeff.X of 20, b is
        // 0.2: at 0 percent the band is 1 to 1.2, at 50 percent 0.4 to 0.6, at 100 percent -0.2 to
        // 0. The slope handed over is 1 / 0.2 = 5.
        const double t = 1 - (1 + b) * (opacity * 0.01);
        PushShader(FShaders[ssPremulInterval]);
        SetShaderParam(0, float(t), float(t + b), float(b < kMinMaskBand ? 1 / kMinMaskBand : 1 / b));
        // The opacity is already in the threshold, so the quad's colour stays opaque; otherwise it
        // would count twice.
        c = 0xFFFFFFFF;
        break;
    }
    case 4:
        PushShader(FShaders[ssBlendModes]);
        SetShaderParam(0, float(blendMode));
        break;
    default: {  // 1 and 2: displacement
        const TRectF& vis = V.Visible;
        const TSize vp{FViewport.Width(), FViewport.Height()};
        const bool full = content->IsFullScreen();
        if (full) {
            // Outside the visible rectangle the content shows as it is.
            const int32_t l = int32_t(std::lround(std::clamp(vis.Left, -1e9f, 1e9f)));
            const int32_t t = int32_t(std::lround(std::clamp(vis.Top, -1e9f, 1e9f)));
            const int32_t r = int32_t(std::lround(std::clamp(vis.Right, -1e9f, 1e9f)));
            const int32_t b = int32_t(std::lround(std::clamp(vis.Bottom, -1e9f, 1e9f)));
            // Four strips around the visible rectangle that do not overlap: left and right at full
            // height, top and bottom only between them. For a visible {240,0,1680,1080} in
            // 1920x1080 they are {0,0,240,1080}, an empty one, {1680,0,1920,1080} and an empty
            // one. The edges were clamped before rounding so that they fit an int32_t.
            const TRect strips[4] = {{0, 0, l, vp.Height},
                                     {l, 0, r, t},
                                     {r, 0, vp.Width, vp.Height},
                                     {l, b, r, vp.Height}};
            for (const TRect& s : strips) {
                const TRect clip = IntersectRect(s, {0, 0, vp.Width, vp.Height});
                if (clip.IsEmpty())
                    continue;
                FScreen->SetView(ScreenViewOf(ClippedView(at, clip)));
                DrawTargetQuad(FScreen, C, 0xFFFFFFFF);
            }
        }
        // Turns a displacement in scene units into a fraction of the target. With 1920 scene units
        // shown on 960 pixels, a coeff.X of 40 is 20 pixels, and on a target 1920 wide that gives
        // about 0.0104. A scene without size gives no displacement instead of a division by zero.
        const double kx = V.SceneSize.Width > 0
                              ? RectFWidth(vis) * (coeff.X / double(cs.Width)) / V.SceneSize.Width
                              : 0;
        const double ky = V.SceneSize.Height > 0 ? RectFHeight(vis) * (coeff.Y / double(cs.Height)) /
                                                       V.SceneSize.Height
                                                 : 0;
        const TRectF frame{std::max(0.0f, vis.Left), std::max(0.0f, vis.Top),
                           std::min(vis.Right, float(vp.Width)),
                           std::min(vis.Bottom, float(vp.Height))};
        E = FTargetsA->Acquire(FScreen);
        FScreen->PushRenderTarget(E, 0, 0, 0);
        FScreen->ClearTarget(0x00000000, false);
        // The strength goes back to pixels here, 1920 x 0.0104 = 20 in the example above, and the
        // larger of the two axes is used.
        FEnlargeFilter->Setup(float(std::max(cs.Height * ky, cs.Width * kx)), FViewport, frame);
        FEnlargeFilter->Apply(C, ViewForTarget(V));
        FScreen->PushRenderTarget(nullptr, 0, 0, 0);
        // From here C names the filtered content, so the final draw is the same for all modes.
        std::swap(C, E);
        // The strips already show the rest, so the displaced draw is cut to the visible part.
        // Rounding outwards lets it overlap a strip by a pixel at a fractional edge rather than
        // leave a gap.
        if (full)
            at = ClippedView(at, {int32_t(std::floor(frame.Left)), int32_t(std::floor(frame.Top)),
                                  int32_t(std::ceil(frame.Right)),
                                  int32_t(std::ceil(frame.Bottom))});
        PushShader(FShaders[mode == 1 ? ssNormalMap : ssChromaMap]);
        // Parameters go to the bound shader, so this has to follow the push.
        SetShaderParam(0, float(kx), float(ky));
        if (mode == 2)
            SetShaderParam(1, rgbs.X, rgbs.Y, rgbs.Z);
        break;
    }
    }
    if (!at.PixelRect.IsEmpty()) {
        FScreen->SetView(ScreenViewOf(at));
        // The map is on stage 0 and the content on stage 1, the order used for every mode's
        // shader.
        DrawTwoTargets(FScreen, M, C, c);
    }
}

// ---- Motion blur ----

void T3DDrawer::BeginAccumulation()
{
    // A second Begin while one is open is ignored, so the saved view and the open target are not
    // overwritten.
    if (AccumCurrent || !IsActive() || !FTargetsB)
        return;
    AccumSavedView = FCurrentView;
    AccumCurrent = FTargetsB->Acquire(FScreen);
    FScreen->PushRenderTarget(AccumCurrent, 0, 0, 0);
    FScreen->ClearTarget(0xFF000000, false);
    SetCurrentView(AccumSavedView);
}

void T3DDrawer::Accumulate(double weight, double scale)
{
    if (!AccumCurrent)
        return;
    // One bad factor zeroes both, so the formula yields 0 instead of spreading a NaN through the
    // running sum.
    if (!std::isfinite(weight) || !std::isfinite(scale))
        weight = scale = 0;
    // The new sum is written to a third target, because the old sum and the sub-frame are both
    // being read. It then replaces the old sum, which goes back to the pool. Sub-frames of 0.8
    // (weight 1, scale 1) and 0.4 (weight 1, scale 0.5) give 0.8 and then (0.8 + 0.4) x 0.5 = 0.6,
    // their mean.
    TRenderTargetTexture* t = FTargetsB->Acquire(FScreen);
    FScreen->PushRenderTarget(t, 0, 0, 0);
    FScreen->ClearTarget(0xFF000000, false);
    // The first call starts from a black sum. It is cleared on top of t and taken off again, so
    // that t is the target for the draw below.
    if (!Accum) {
        Accum = FTargetsB->Acquire(FScreen);
        FScreen->PushRenderTarget(Accum, 0, 0, 0);
        FScreen->ClearTarget(0xFF000000, false);
        FScreen->PushRenderTarget(nullptr, 0, 0, 0);
    }
    PushShader(FShaders[ssMotionBlur]);
    SetShaderParam(0, float(weight), float(scale));
    FScreen->SetView(ScreenViewOf(TargetOriginView(t->Size())));
    DrawTwoTargets(FScreen, Accum, AccumCurrent, 0xFFFFFFFF);
    PushShader(nullptr);
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);
    FTargetsB->Release(Accum);
    Accum = t;
    // The pass set its view directly on the screen; this puts the drawer's current view back for
    // the next sub-frame.
    SetCurrentView(FCurrentView);
}

void T3DDrawer::EndAccumulation()
{
    if (!AccumCurrent)
        return;
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);
    // Without any Accumulate in between there is no sum, and the one picture drawn is shown as it
    // is. Either way a single target remains, which is released after the draw.
    if (Accum)
        FTargetsB->Release(AccumCurrent);
    else
        Accum = AccumCurrent;
    AccumCurrent = nullptr;
    // The sub-frames were drawn at the pixels they have on the screen.
    FScreen->SetView(ScreenViewOf(TargetOriginView(Accum->Size())));
    DrawTargetQuad(FScreen, Accum, 0xFFFFFFFF);
    FTargetsB->Release(Accum);
    Accum = nullptr;
    SetCurrentView(AccumSavedView);
}

// ---- Screen sharpening ----

void T3DDrawer::BeginScreenSharpen()
{
    if (ScreenSharpenTarget || !IsActive() || !FTargetsA)
        return;
    SharpenSavedView = FCurrentView;
    ScreenSharpenTarget = FTargetsA->Acquire(FScreen);
    FScreen->PushRenderTarget(ScreenSharpenTarget, 0, 0, 0);
    FScreen->ClearTarget(0x00000000, false);
    ScreenSharpenOpen = true;
    SetCurrentView(FCurrentView);
}

void T3DDrawer::EndScreenSharpen(float amount)
{
    if (!ScreenSharpenTarget)
        return;
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);
    // Closed before the drawing below, so that SharpenTargetView answers with unmoved views again.
    ScreenSharpenOpen = false;
    TRenderTargetTexture* t = ScreenSharpenTarget;
    ScreenSharpenTarget = nullptr;
    DrawUnsharp(t, SharpenSavedView, amount);
    SetCurrentView(SharpenSavedView);
    // Released only after DrawUnsharp, which still reads from it.
    FTargetsA->Release(t);
}

TDrawView T3DDrawer::SharpenTargetView(const TDrawView& view) const
{
    return ScreenSharpenOpen ? ViewForTarget(view) : view;
}

// ---- Layers ----

bool T3DDrawer::BeginLayer()
{
    // False means that nothing was pushed. The caller must then not call EndLayer, which would
    // close an enclosing open layer instead.
    if (!FInFrame || !IsActive() || !FTargetsA)
        return false;
    TLayer layer;
    layer.Target = FTargetsA->Acquire(FScreen);
    layer.Saved = FCurrentView;
    FLayers.push_back(layer);
    FScreen->PushRenderTarget(layer.Target, 0, 0, 0);
    FScreen->ClearTarget(0x00000000, false);
    SetCurrentView(ViewForTarget(layer.Saved));
    return true;
}

void T3DDrawer::EndLayer()
{
    // Only the innermost layer is looked at, so a closed inner layer must be composed by DrawLayer
    // before the outer one can be ended: Begin, Begin, End, Draw, End, Draw.
    if (FLayers.empty() || !FLayers.back().Open)
        return;
    FLayers.back().Open = false;
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);
    SetCurrentView(FLayers.back().Saved);
}

void T3DDrawer::DrawLayer(int32_t alpha)
{
    if (FLayers.empty() || FLayers.back().Open)
        return;
    // Copied, since the entry is removed before the layer is composed. The alpha is clamped, so
    // 300 counts as 255.
    const TLayer layer = FLayers.back();
    FLayers.pop_back();
    const uint32_t a = uint32_t(std::clamp(alpha, 0, 255));
    CompositeLayer(layer.Target, layer.Saved, (a << 24) | 0xFFFFFFu);
}

// Takes the target over and gives it back to FTargetsA, so it must come from that pool. The quad
// is placed by the view saved at BeginLayer, while the current view is only set again afterwards.
void T3DDrawer::CompositeLayer(TRenderTargetTexture* target, const TDrawView& view,
                               uint32_t color)
{
    FScreen->SetView(ScreenViewOf(PixelOriginView(view, target->Size())));
    PushShader(FShaders[ssPremul4]);
    DrawTargetQuad(FScreen, target, color);
    PushShader(nullptr);
    SetCurrentView(FCurrentView);
    FTargetsA->Release(target);
}

void T3DDrawer::BeginBlurredLayer()
{
    if (LayerBlurOpen || !FInFrame || !IsActive() || !FTargetsA)
        return;
    LayerSavedView = FCurrentView;
    // Starts from empty bounds, which grow with what is drawn until the layer is closed;
    // EndBlurredLayer passes them to the filter.
    LayerBounds = kEmptyBlurBounds;
    LayerTarget = FTargetsA->Acquire(FScreen);
    FScreen->PushRenderTarget(LayerTarget, 0, 0, 0);
    FScreen->ClearTarget(0x00000000, false);
    SetCurrentView(ViewForTarget(LayerSavedView));
    LayerBlurOpen = true;
}

void T3DDrawer::EndBlurredLayer(float radius, bool wholeViewport)
{
    if (!LayerBlurOpen)
        return;
    FScreen->PushRenderTarget(nullptr, 0, 0, 0);
    // Cleared before the filter runs, so that its own draws do not enlarge the bounds it was
    // given.
    LayerBlurOpen = false;
    const TDrawView& s = LayerSavedView;
    const float vw = float(FViewport.Width()), vh = float(FViewport.Height());
    const TRectF frame =
        wholeViewport ? TRectF{0, 0, vw, vh}
                      : TRectF{std::clamp(s.Visible.Left, 0.0f, vw), std::clamp(s.Visible.Top, 0.0f, vh),
                               std::clamp(s.Visible.Right, 0.0f, vw),
                               std::clamp(s.Visible.Bottom, 0.0f, vh)};
    SetCurrentView(LayerSavedView);
    // Converts the radius to pixels of the view: 1920 scene units shown on 960 pixels give 0.5, so
    // a radius of 10 becomes 5. A scene without width keeps the radius as it is.
    const double scale = s.SceneSize.Width > 0 ? RectFWidth(s.Visible) / s.SceneSize.Width : 1.0;
    FBlurFilter->Setup(float(radius * scale), LayerBounds, frame, false, false);
    FBlurFilter->Apply(LayerTarget, LayerSavedView);
    SetCurrentView(LayerSavedView);
    FTargetsA->Release(LayerTarget);
    LayerTarget = nullptr;
}

// ---- Hider bars ----

void T3DDrawer::DrawHiderBars(uint32_t color)
{
    if (!IsActive())
        return;
    // The caller's top byte is dropped and the bars are opaque: 0x80123456 becomes 0xFF123456.
    const uint32_t c = 0xFF000000u | (color & 0xFFFFFFu);
    const int32_t l = 0, t = 0, r = FViewport.Width(), b = FViewport.Height();
    const TRectF& v = FCurrentView.Visible;
    TRect k{l, t, l, t};  // a rectangle that is not a number hides everything
    if (std::isfinite(v.Left) && std::isfinite(v.Top) && std::isfinite(v.Right) &&
        std::isfinite(v.Bottom)) {
        auto px = [](float x, int32_t lo, int32_t hi) {
            return int32_t(std::clamp(std::nearbyint(double(x)), double(lo), double(hi)));
        };
        // Edges may lie at most one pixel outside the viewport, which also keeps huge values
        // within the range of the integer cast.
        k = {px(v.Left, l - 1, r + 1) + l, px(v.Top, t - 1, b + 1) + t,
             px(v.Right, l - 1, r + 1) + l, px(v.Bottom, t - 1, b + 1) + t};
    }
    // The bars enclose k: top and bottom over the full width, left and right between them. For a
    // visible {240,0,1680,1080} in 1920x1080 only the sides {0,0,240,1080} and {1680,0,1920,1080}
    // remain after clipping. With the empty k from above, the bottom bar alone covers the
    // viewport.
    const TRect bars[4] = {{l - 1, t - 1, r + 1, k.Top},
                           {l - 1, k.Top, k.Left, k.Bottom},
                           {k.Right, k.Top, r + 1, k.Bottom},
                           {l - 1, k.Bottom, r + 1, b + 1}};
    for (const TRect& bar : bars) {
        const TRect clipped = IntersectRect(bar, {l, t, r, b});
        if (!bar.IsEmpty() && !clipped.IsEmpty())
            ClearRect(c, clipped);
    }
}

// ---- End of frame ----

void T3DDrawer::CloseOpenPasses(size_t targetDepth)
{
    if (!FScreen)
        return;
    // Without an active device the target stack is left alone, but the pools still get their
    // targets back and the fields are reset.
    const bool active = FScreen->IsActive();
    // Stops at the depth the frame started with and never removes the last entry. This comes
    // before the releases below, so that no target returns to its pool while it is still on the
    // stack.
    while (active && FScreen->RenderTargetDepth() > targetDepth &&
           FScreen->RenderTargetDepth() > 1)
        FScreen->PushRenderTarget(nullptr, 0, 0, 0);
    while (!FShaderStack.empty())
        PushShader(nullptr);
    // Includes layers that were closed but never composed, since those hold their targets too.
    for (const TLayer& l : FLayers)
        FTargetsA->Release(l.Target);
    FLayers.clear();
    // The pass fields are nil where a pass was not open. Each is cleared after its release, so a
    // later End call finds nothing to do and the target is not given back twice.
    FTargetsA->Release(ScreenSharpenTarget);
    ScreenSharpenTarget = nullptr;
    ScreenSharpenOpen = false;
    FTargetsA->Release(LayerTarget);
    LayerTarget = nullptr;
    LayerBlurOpen = false;
    FTargetsB->Release(AccumCurrent);
    FTargetsB->Release(Accum);
    AccumCurrent = Accum = nullptr;
    if (FEffecter)
        FEffecter->ReleaseTargets();
    EffecterItem = nullptr;
    SlideEffectActive = 0;
}

}  // namespace kov

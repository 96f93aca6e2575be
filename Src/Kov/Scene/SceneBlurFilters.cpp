// SceneBlurFilters - the GPU blur filters.
#include "SceneBlurFilters.h"
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "Dev3DRTPool.h"
#include "SceneShaders.h"
#include "SceneView.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace kov {

namespace {

// Below this the round blur is the sharp item; from it up to 1 a fade to the half copy.
constexpr double kMixStart = 0.00001;
// Spacings beyond 2^14 texels reach past any work target: more passes change nothing.
constexpr int32_t kMaxFullPasses = 15;
// The largest radius any filter works with (the round blur's last useful spacing).
constexpr double kMaxRadius = 7.0 * (1 << kMaxFullPasses);
// Levels of the multi-level directional passes (taps grow 20 times a level).
constexpr int32_t kMaxLevels = 16;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr double kBlurPi = std::numbers::pi;

using TParam = std::array<float, 4>;

// A radius the passes can use: not a number or below 0 counts as 0, huge ones are capped.
double UsableRadius(double r)
{
    return std::isfinite(r) ? std::clamp(r, 0.0, kMaxRadius) : (r > 0 ? kMaxRadius : 0.0);
}

// Binds shader (nil: none) and gives it params, in register order. False when it cannot draw.
bool UseShader(T3DScreen* screen, TShader* shader, std::initializer_list<TParam> params = {})
{
    T3DRenderer* r = screen->Renderer();
    if (!r)
        return false;
    TDrawOperator* op = shader ? shader->GetDeviceObject() : nullptr;
    r->SetOverrideOperator(op);
    int32_t i = 0;
    for (const TParam& p : params)
        r->SetShaderConstant(i++, p);
    return op != nullptr;
}

// One scene unit a pixel with scene (0, 0) at pixel (x, y) of the current target, drawing
// clipped to clip.
void SetPixelView(T3DScreen* screen, float x, float y, TSize size, const TRect& clip)
{
    TDrawView v;
    v.PixelRect = clip;
    v.Visible = {x, y, x + float(size.Width), y + float(size.Height)};
    v.SceneSize = {float(size.Width), float(size.Height)};
    screen->SetView(ScreenViewOf(v));
}

// Draws rectangle r0 of t0 (with r1 of t1 on the second coordinates when t1 is set) so that
// r0's point ref lands on origin, scaled by (sx, sy).
void Quad(T3DScreen* screen, TCustomTexture* t0, const TRectF& r0, TPointF origin, TPointF ref,
          float sx, float sy, TCustomTexture* t1 = nullptr, const TRectF& r1 = {})
{
    if (IsEmptyRectF(r0))
        return;
    TCustomTexture* const textures[2] = {t0, t1};
    const TRectF rects[2] = {r0, r1};
    screen->DrawColoredQuad(textures, t1 ? 2 : 1, {origin.X, origin.Y, 0}, ref, {sx, 0, 0},
                            {0, sy, 0}, rects, kWhite, kWhite, kWhite, kWhite);
}

TRectF WholeOf(const TCustomTexture* t)
{
    return {0, 0, float(t->Size().Width), float(t->Size().Height)};
}

// Makes target current, cleared to transparent black, one unit a texel.
void BeginPass(T3DScreen* screen, TRenderTargetTexture* target)
{
    screen->PushRenderTarget(target, 0, 0, 0);
    screen->ClearTarget(0x00000000, false);
    const TSize s = target->Size();
    SetPixelView(screen, 0, 0, s, {0, 0, s.Width, s.Height});
}

void EndPass(T3DScreen* screen)
{
    screen->PushRenderTarget(nullptr, 0, 0, 0);
}

// The targets an Apply took, given back to their pools however it ends.
struct TTaken {
    std::vector<std::pair<TRenderTargetManager*, TRenderTargetTexture*>> List;
    T3DScreen* Screen;
    explicit TTaken(T3DScreen* screen) : Screen(screen) {}
    TRenderTargetTexture* Take(TRenderTargetManager* pool)
    {
        TRenderTargetTexture* t = pool->Acquire(Screen);
        List.push_back({pool, t});
        return t;
    }
    ~TTaken()
    {
        UseShader(Screen, nullptr);
        for (auto it = List.rbegin(); it != List.rend(); ++it)
            it->first->Release(it->second);
    }
};

// The item's bounds (pixels of the caller's target) in the pixels of its source texture;
// empty when nothing was drawn.
TRect BoundsInSource(const TRect& r, const TDrawView& view, TSize s)
{
    if (r.IsEmpty())
        return {};
    const int64_t x = view.PixelRect.Left, y = view.PixelRect.Top;
    auto at = [](int64_t v, int32_t hi) { return int32_t(std::clamp<int64_t>(v, 0, hi)); };
    return {at(r.Left - x, s.Width), at(r.Top - y, s.Height), at(r.Right - x, s.Width),
            at(r.Bottom - y, s.Height)};
}

// The sides of frame f an item at r widened by R reaches past: 1 left, 2 top, 4 right,
// 8 bottom.
uint8_t SidesToExtend(const TRectF& r, const TRectF& f, double R)
{
    uint8_t sides = 0;
    if (r.Left - R < f.Left)
        sides |= 1;
    if (r.Top - R < f.Top)
        sides |= 2;
    if (f.Right < r.Right + R)
        sides |= 4;
    if (f.Bottom < r.Bottom + R)
        sides |= 8;
    return sides;
}

// Repeats the 2-texel strips along the edges of frame f of texture t (and its 2 x 2 corners)
// over the R pixels beyond those edges, a texel (x, y) of t landing at (x + dx, y + dy).
void ExtendFrameEdges(T3DScreen* screen, TCustomTexture* t, const TRectF& f, double radius,
                 uint8_t sides, float dx, float dy)
{
    if (radius <= 0 || IsEmptyRectF(f))
        return;
    const float R = float(radius), k = R / 2;
    const float l = f.Left, tp = f.Top, r = f.Right, b = f.Bottom;
    const bool L = sides & 1, T = sides & 2, Rt = sides & 4, B = sides & 8;
    if (L)
        Quad(screen, t, {l, tp, l + 2, b}, {l - R + dx, tp + dy}, {l, tp}, k, 1);
    if (Rt)
        Quad(screen, t, {r - 2, tp, r, b}, {r + dx, tp + dy}, {r - 2, tp}, k, 1);
    if (T)
        Quad(screen, t, {l, tp, r, tp + 2}, {l + dx, tp - R + dy}, {l, tp}, 1, k);
    if (B)
        Quad(screen, t, {l, b - 2, r, b}, {l + dx, b + dy}, {l, b - 2}, 1, k);
    if (L && T)
        Quad(screen, t, {l, tp, l + 2, tp + 2}, {l - R + dx, tp - R + dy}, {l, tp}, k, k);
    if (Rt && T)
        Quad(screen, t, {r - 2, tp, r, tp + 2}, {r + dx, tp - R + dy}, {r - 2, tp}, k, k);
    if (L && B)
        Quad(screen, t, {l, b - 2, l + 2, b}, {l - R + dx, b + dy}, {l, b - 2}, k, k);
    if (Rt && B)
        Quad(screen, t, {r - 2, b - 2, r, b}, {r + dx, b + dy}, {r - 2, b - 2}, k, k);
}

// The frame (pixels of the caller's target) in the pixels of the source texture.
TRectF FrameInSource(const TRectF& frame, const TDrawView& view)
{
    const float x = float(view.PixelRect.Left), y = float(view.PixelRect.Top);
    return {frame.Left - x, frame.Top - y, frame.Right - x, frame.Bottom - y};
}

TRectF ToRectF(const TRect& r)
{
    return {float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
}

TRectF Scaled(const TRectF& r, float k)
{
    return {r.Left * k, r.Top * k, r.Right * k, r.Bottom * k};
}

TShader* MakeShader(T3DScreen* screen, std::string_view name, uint8_t option, int32_t params)
{
    return TShader::CreateFromCode(screen, FilterShaderCode(name), option, params).Detach();
}

}  // namespace

TBlurPassPlan PlanBlurPasses(double radius)
{
    TBlurPassPlan p;
    if (!(radius >= kMixStart)) {
        // Also below the mix's start: the sharp end of the fade, never the half copy.
        p.Mix = true;
        return p;
    }
    if (radius < 1) {
        p.Mix = true;
        p.MixT = (radius - kMixStart) / (1 - kMixStart);
        return p;
    }
    if (radius <= 7) {
        p.LastStrength = (radius - 1) / 6;
        return p;
    }
    const double d = std::log2(std::min(radius, kMaxRadius) / 7);
    int32_t n = int32_t(std::trunc(d));
    double s = d - n;
    if (s > 0)
        ++n;
    else
        s += 1;
    p.FullPasses = std::min(n, kMaxFullPasses);
    p.LastStrength = s;
    p.LastSpacing = 1 << p.FullPasses;
    return p;
}

void BlurKernelWeights(double s, float w[4])
{
    w[0] = float(s * 0.065722);
    w[1] = float(s * 0.108356);
    w[2] = float(s * 0.17865);
    w[3] = float(1 - s + s * 0.294544);
}

namespace Dev3DFilters2 {

// Common

void TCommonFilter::Dispose()
{
    FreeAndNil(Targets);
    TRefObject::Dispose();
}

void TCommonFilter::Prepare()
{
    ++PrepareCount;
    const TRect& r = Screen->TargetRect();
    Rect = {0, 0, std::max(r.Width(), 0), std::max(r.Height(), 0)};
    if (!Targets)
        Targets = new TRenderTargetManager(true, false, true);
    Targets->SetSize(Rect.Width(), Rect.Height());
}

bool TCommonFilter::CanRun(TRenderTargetTexture* source) const
{
    return source && Screen && Screen->IsActive() && Targets && Targets->Size().Width > 0 &&
           Targets->Size().Height > 0;
}

void TCommonFilter::DrawPlain(TRenderTargetTexture* source, const TDrawView& view)
{
    if (!source || !Screen || !Screen->IsActive())
        return;
    UseShader(Screen, nullptr);
    const TDrawView at = PixelOriginView(view, source->Size());
    Screen->SetView(ScreenViewOf(at));
    DrawTargetQuad(Screen, source, kWhite);
}

// The view of a filter's last pass: one unit a pixel from the caller's origin, over the filter
// rectangle, or clipped to the frame when the item shows the whole frame.
static void SetOutputView(T3DScreen* screen, const TDrawView& view, const TRect& rect,
                          bool frameView, const TRectF& frame)
{
    const int32_t x = view.PixelRect.Left, y = view.PixelRect.Top;
    TRect clip{x, y, x + rect.Width(), y + rect.Height()};
    if (frameView && !IsEmptyRectF(frame))
        clip = {int32_t(std::lround(frame.Left)), int32_t(std::lround(frame.Top)),
                int32_t(std::lround(frame.Right)), int32_t(std::lround(frame.Bottom))};
    SetPixelView(screen, float(x), float(y), {rect.Width(), rect.Height()}, clip);
}

// Round blur

void TBlurFilter::Dispose()
{
    FreeAndNil(HalfTargets);
    FreeAndNil(ShaderH);
    FreeAndNil(ShaderV);
    FreeAndNil(ShaderMix);
    TCommonFilter::Dispose();
}

void TBlurFilter::Prepare()
{
    TCommonFilter::Prepare();
    if (!HalfTargets)
        HalfTargets = new TRenderTargetManager(true, false, true);
    HalfTargets->SetSize(Rect.Width() / 2, Rect.Height() / 2);
    if (!ShaderH)
        ShaderH = MakeShader(Screen, "blur_h7", bmPremultiplied, 2);
    if (!ShaderV)
        ShaderV = MakeShader(Screen, "blur_v7", bmPremultiplied, 2);
    if (!ShaderMix)
        ShaderMix = MakeShader(Screen, "mix_textures", bmPremultiplied, 1);
}

void TBlurFilter::Setup(float radius, const TRect& bounds, const TRectF& frame, bool extendEdges,
                        bool frameView)
{
    ++SetupCount;
    LastSetup = {radius, bounds, frame, 0, 0, 0, extendEdges, frameView};
    Radius = double(radius) * 0.5;
    SourceRect = bounds;
    FrameRect = frame;
    ExtendEdges = extendEdges;
    FrameView = frameView;
}

void TBlurFilter::Apply(TRenderTargetTexture* source, const TDrawView& view)
{
    ++ApplyCount;
    if (!CanRun(source) || !HalfTargets || HalfTargets->Size().Width <= 0 ||
        HalfTargets->Size().Height <= 0 || !ShaderH || !ShaderV || !ShaderMix) {
        DrawPlain(source, view);
        return;
    }
    const TRect src = BoundsInSource(SourceRect, view, source->Size());
    if (src.IsEmpty())
        return;  // nothing was drawn
    const double R = UsableRadius(Radius);
    const TBlurPassPlan plan = PlanBlurPasses(R);
    const TRectF srcF = ToRectF(src);
    const float sw = float(src.Width()), sh = float(src.Height());
    TTaken taken(Screen);
    TRenderTargetTexture *h, *t = nullptr;
    TPointF anchor;
    if (!ExtendEdges) {
        h = taken.Take(HalfTargets);
        const TSize hs = h->Size();
        anchor = {std::trunc((hs.Width - sw / 2) / 2), std::trunc((hs.Height - sh / 2) / 2)};
        BeginPass(Screen, h);
        UseShader(Screen, nullptr);
        Quad(Screen, source, srcF, anchor, {srcF.Left, srcF.Top}, 0.5f, 0.5f);
        EndPass(Screen);
    } else {
        // The frame's edge pixels go outward first, so the blur pulls in no transparency
        // across the frame. The item lies at (R, R) of the padded image.
        TRenderTargetTexture* b = taken.Take(Targets);
        h = taken.Take(Targets);
        BeginPass(Screen, b);
        UseShader(Screen, nullptr);
        Quad(Screen, source, WholeOf(source), {0, 0}, {0, 0}, 0.5f, 0.5f);
        EndPass(Screen);
        const TRectF s = Scaled(srcF, 0.5f), f = Scaled(FrameInSource(FrameRect, view), 0.5f);
        const TSize as = h->Size();
        const float pad = float(R);
        anchor = {std::trunc((as.Width - (s.Right - s.Left) - 2 * pad) / 2) + pad,
                  std::trunc((as.Height - (s.Bottom - s.Top) - 2 * pad) / 2) + pad};
        const float dx = anchor.X - s.Left, dy = anchor.Y - s.Top;
        BeginPass(Screen, h);
        Quad(Screen, b, s, anchor, {s.Left, s.Top}, 1, 1);
        ExtendFrameEdges(Screen, b, f, R, SidesToExtend(s, f, R), dx, dy);
        EndPass(Screen);
        t = b;  // the half image's old home becomes the ping-pong partner
    }
    const TRectF halfRect{anchor.X, anchor.Y, anchor.X + sw / 2, anchor.Y + sh / 2};

    if (plan.Mix) {
        SetOutputView(Screen, view, Rect, FrameView, FrameRect);
        UseShader(Screen, ShaderMix, {TParam{float(plan.MixT), 0, 0, 0}});
        Quad(Screen, source, srcF, {srcF.Left, srcF.Top}, {srcF.Left, srcF.Top}, 1, 1, h,
             halfRect);
        return;
    }
    if (!t)
        t = taken.Take(HalfTargets);

    // One 7-tap pass from s into d (nil: the output) with taps m texels apart.
    auto gauss = [&](TRenderTargetTexture* s, TRenderTargetTexture* d, int32_t m, bool vertical,
                     double strength) {
        float w[4];
        BlurKernelWeights(strength, w);
        const TSize ss = s->Size();
        const float step = float(m) / float(vertical ? ss.Height : ss.Width);
        const TParam data{w[0], w[1], w[2], w[3]}, data2{step, 0, 0, 0};
        if (d) {
            BeginPass(Screen, d);
            UseShader(Screen, vertical ? ShaderV : ShaderH, {data, data2});
            Quad(Screen, s, WholeOf(s), {0, 0}, {0, 0}, 1, 1);
            UseShader(Screen, nullptr);
            EndPass(Screen);
            return;
        }
        // Only what the kernel reaches from the item's half image.
        const float reach = 7.0f * float(m);
        const TRectF part{std::max(0.0f, halfRect.Left - reach),
                          std::max(0.0f, halfRect.Top - reach),
                          std::min(float(ss.Width), halfRect.Right + reach),
                          std::min(float(ss.Height), halfRect.Bottom + reach)};
        SetOutputView(Screen, view, Rect, FrameView, FrameRect);
        UseShader(Screen, vertical ? ShaderV : ShaderH, {data, data2});
        Quad(Screen, s, part, {srcF.Left, srcF.Top}, anchor, 2, 2);
    };
    int32_t m = 1;
    for (int32_t i = 0; i < plan.FullPasses; ++i, m *= 2) {
        gauss(h, t, m, false, 1.0);
        gauss(t, h, m, true, 1.0);
    }
    gauss(h, t, m, false, plan.LastStrength);
    gauss(t, nullptr, m, true, plan.LastStrength);
}

// Directional and bokeh blur

void TDirectionBlurFilter::Dispose()
{
    for (TShader*& s : Shaders)
        FreeAndNil(s);
    TCommonFilter::Dispose();
}

void TDirectionBlurFilter::Prepare()
{
    TCommonFilter::Prepare();
    struct TMake {
        std::string_view Name;
        uint8_t Option;
        int32_t Params;
    };
    static constexpr TMake kMake[shCount] = {
        {"dir_box_average", bmPremultiplied, 2}, {"mix_textures", bmPremultiplied, 1},
        {"binomial5v", bmReplace, 1},            {"binomial5h", bmPremultiplied, 1},
        {"dir_average_max", bmPremultiplied, 2}, {"dir_average_max2", bmPremultiplied, 2},
        {"dir_average_max2_dual", bmPremultiplied, 2}};
    for (int32_t i = 0; i < shCount; ++i)
        if (!Shaders[i])
            Shaders[i] = MakeShader(Screen, kMake[i].Name, kMake[i].Option, kMake[i].Params);
}

void TDirectionBlurFilter::Setup(float radius, const TRect& bounds, const TRectF& frame,
                                 int32_t kind, double bokeh, double dir, bool extendEdges,
                                 bool frameView)
{
    ++SetupCount;
    LastSetup = {radius, bounds, frame, kind, bokeh, dir, extendEdges, frameView};
    Radius = double(radius) * 0.5;
    if (kind == 2)
        Radius *= 0.5;
    SourceRect = bounds;
    FrameRect = frame;
    Kind = kind;
    Bokeh = std::isfinite(bokeh) ? bokeh : 0;
    Angle = std::isfinite(dir) ? dir : 0;
    ExtendEdges = extendEdges;
    FrameView = frameView;
}

void TDirectionBlurFilter::Apply(TRenderTargetTexture* source, const TDrawView& view)
{
    ++ApplyCount;
    bool ready = CanRun(source);
    for (TShader* s : Shaders)
        ready = ready && s;
    const double R = UsableRadius(Radius);
    if (!ready || R <= 0 || (Kind != 0 && Kind != 2 && Kind != 3 && Kind != 4)) {
        DrawPlain(source, view);
        return;
    }
    const TRect src = BoundsInSource(SourceRect, view, source->Size());
    if (src.IsEmpty())
        return;
    const TRectF srcF = ToRectF(src);
    TTaken taken(Screen);
    TRenderTargetTexture* a = taken.Take(Targets);
    const TSize size = a->Size();
    const float w = float(size.Width), h = float(size.Height);
    const TPointF at{std::trunc((w - srcF.Right + srcF.Left) / 2),
                     std::trunc((h - srcF.Bottom + srcF.Top) / 2)};

    BeginPass(Screen, a);
    const bool preBlur = R > 1 && Kind == 2;
    if (preBlur) {
        const TSize ss = source->Size();
        UseShader(Screen, Shaders[shBinV], {TParam{1.0f / ss.Width, 1.0f / ss.Height, 0, 0}});
    } else {
        UseShader(Screen, nullptr);
    }
    Quad(Screen, source, srcF, at, {srcF.Left, srcF.Top}, 1, 1);
    if (ExtendEdges) {
        const TRectF f = FrameInSource(FrameRect, view);
        ExtendFrameEdges(Screen, source, f, R, SidesToExtend(srcF, f, R), at.X - srcF.Left,
                         at.Y - srcF.Top);
    }
    UseShader(Screen, nullptr);
    EndPass(Screen);

    // A pass of shader over s (and s2 on the second coordinates) into d, or into the output
    // with the item's image back on its place when d is nil.
    auto pass = [&](TShader* shader, std::initializer_list<TParam> params, TRenderTargetTexture* s,
                    TRenderTargetTexture* d, TRenderTargetTexture* s2 = nullptr) {
        if (d) {
            BeginPass(Screen, d);
            UseShader(Screen, shader, params);
            Quad(Screen, s, WholeOf(s), {0, 0}, {0, 0}, 1, 1, s2, s2 ? WholeOf(s2) : TRectF{});
            UseShader(Screen, nullptr);
            EndPass(Screen);
            return;
        }
        SetOutputView(Screen, view, Rect, FrameView, FrameRect);
        UseShader(Screen, shader, params);
        Quad(Screen, s, WholeOf(s), {srcF.Left, srcF.Top}, at, 1, 1, s2,
             s2 ? WholeOf(s2) : TRectF{});
        UseShader(Screen, nullptr);
    };
    // Into two targets at once.
    auto pass2 = [&](TShader* shader, std::initializer_list<TParam> params,
                     TRenderTargetTexture* s, TRenderTargetTexture* s2, TRenderTargetTexture* d0,
                     TRenderTargetTexture* d1) {
        for (TRenderTargetTexture* d : {d0, d1}) {
            BeginPass(Screen, d);
            EndPass(Screen);
        }
        T3DTexture* t0 = d0->GetDeviceTexture();
        T3DTexture* t1 = d1->GetDeviceTexture();
        if (!t0 || !t1)
            return;
        T3DSurface* const surfaces[2] = {t0->GetSurface(0), t1->GetSurface(0)};
        Screen->SetRenderTargets(surfaces, 2);
        SetPixelView(Screen, 0, 0, size, {0, 0, size.Width, size.Height});
        UseShader(Screen, shader, params);
        Quad(Screen, s, WholeOf(s), {0, 0}, {0, 0}, 1, 1, s2, s2 ? WholeOf(s2) : TRectF{});
        UseShader(Screen, nullptr);
        EndPass(Screen);
    };
    auto direction = [&](double angle, double qx, double qy) {
        return TParam{float(std::cos(angle) * qx), float(std::sin(angle) * qy), 0, 0};
    };
    auto box = [&](TRenderTargetTexture* s, TRenderTargetTexture* d, double angle, double q,
                   double k, double k2) {
        pass(Shaders[shBox], {direction(angle, q / w, q / h), TParam{float(k), float(k2), 0, 0}},
             s, d);
    };
    TRenderTargetTexture* t = taken.Take(Targets);

    // Box passes along one angle at spacings growing by the taps (at most 20 a pass).
    auto multiBox = [&](TRenderTargetTexture*& cur, TRenderTargetTexture*& other, double angle) {
        const double L = R + 1;
        double k = std::min(L, 20.0), q = 1;
        for (int32_t level = 0; level < kMaxLevels && q < L && std::abs(q - L) > 0.001;
             ++level) {
            const double k2 = level == 0 ? k : std::trunc(k) + std::sqrt(k - std::trunc(k));
            box(cur, other, angle, q, k, k2);
            std::swap(cur, other);
            q *= k;
            k = std::min(L / q, 20.0);
        }
    };
    // One bokeh pass along angle from s into d (nil: the output).
    auto bokeh = [&](TRenderTargetTexture* s, TRenderTargetTexture* d, double angle) {
        const double ux = 2.0 / std::max(1.0f, w - 1), uy = 2.0 / std::max(1.0f, h - 1);
        if (R <= 20) {
            pass(Shaders[shAvgMax], {direction(angle, ux, uy), TParam{float(R), float(Bokeh), 0, 0}},
                 s, d);
            return;
        }
        TRenderTargetTexture* avg = taken.Take(Targets);
        TRenderTargetTexture* top = taken.Take(Targets);
        TRenderTargetTexture* avg2 = taken.Take(Targets);
        TRenderTargetTexture* top2 = taken.Take(Targets);
        double k = std::min(R, 20.0), q = 1;
        for (int32_t level = 0; level < kMaxLevels && q < R && std::abs(q - R) > 0.001;
             ++level) {
            const TParam dir = direction(angle, ux * q, uy * q);
            if (level == 0) {
                pass2(Shaders[shAvgMax2], {dir, TParam{float(k), float(k), 0, 0}}, s, nullptr,
                      avg, top);
            } else {
                const double k2 = std::trunc(k) + std::sqrt(k - std::trunc(k));
                pass2(Shaders[shAvgMax2Dual], {dir, TParam{float(k), float(k2), 0, 0}}, avg,
                      top, avg2, top2);
                std::swap(avg, avg2);
                std::swap(top, top2);
            }
            q *= k;
            k = std::min(R / q, 20.0);
        }
        pass(Shaders[shMix], {TParam{float(Bokeh), 0, 0, 0}}, avg, d, top);
    };

    switch (Kind) {
    case 0:
        if (R <= 20) {
            const double q = std::min(R, 1.0);
            box(a, t, Angle, q, R, R);
            box(t, nullptr, Angle + kBlurPi, q, R, R);
        } else {
            TRenderTargetTexture *cur = a, *other = t;
            multiBox(cur, other, Angle);
            multiBox(cur, other, Angle + kBlurPi);
            pass(nullptr, {}, cur, nullptr);
        }
        break;
    case 2:
        if (R <= 1) {
            const TParam inv{float(R / w), float(R / h), 0, 0};
            pass(Shaders[shBinV], {inv}, a, t);
            pass(Shaders[shBinH], {inv}, t, nullptr);
        } else {
            pass(Shaders[shBinH], {TParam{1 / w, 1 / h, 0, 0}}, a, t);
            bokeh(t, a, Angle + kBlurPi / 2);
            bokeh(a, t, Angle - kBlurPi / 6);
            bokeh(t, nullptr, Angle - 5 * kBlurPi / 6);
        }
        break;
    case 3:
        box(a, t, kBlurPi / 2, R / 15, 15, 15);
        box(t, a, -kBlurPi / 6, R / 15, 15, 15);
        box(a, nullptr, -5 * kBlurPi / 6, R / 15, 15, 15);
        break;
    case 4:
        box(a, t, kBlurPi / 2, R / 25, 5, 5);
        box(t, a, kBlurPi / 2, R / 5, 5, 5);
        box(a, t, -kBlurPi / 6, R / 25, 5, 5);
        box(t, a, -kBlurPi / 6, R / 5, 5, 5);
        box(a, t, -5 * kBlurPi / 6, R / 25, 5, 5);
        box(t, nullptr, -5 * kBlurPi / 6, R / 5, 5, 5);
        break;
    }
}

// Normal-map enlargement

void TNormalMapEnlargeFilter::Setup(float amount, const TRect& viewport, const TRectF& frame)
{
    ++SetupCount;
    LastSetup = {amount, viewport, frame, 0, 0, 0, false, false};
    Radius = amount;
    SourceRect = viewport;
    FrameRect = frame;
}

void TNormalMapEnlargeFilter::Apply(TRenderTargetTexture* source, const TDrawView& view)
{
    ++ApplyCount;
    if (!CanRun(source)) {
        DrawPlain(source, view);
        return;
    }
    const TRect src = BoundsInSource(SourceRect, view, source->Size());
    if (src.IsEmpty())
        return;
    const TRectF srcF = ToRectF(src);
    const double R = UsableRadius(Radius) * 0.5;
    TTaken taken(Screen);
    TRenderTargetTexture* a = taken.Take(Targets);
    BeginPass(Screen, a);
    UseShader(Screen, nullptr);
    Quad(Screen, source, srcF, {0, 0}, {srcF.Left, srcF.Top}, 1, 1);
    const TRectF f = FrameInSource(FrameRect, view);
    ExtendFrameEdges(Screen, source, f, R, SidesToExtend(srcF, f, R), -srcF.Left, -srcF.Top);
    EndPass(Screen);
    const int32_t x = view.PixelRect.Left, y = view.PixelRect.Top;
    SetPixelView(Screen, float(x), float(y), {Rect.Width(), Rect.Height()},
                 {x, y, x + Rect.Width(), y + Rect.Height()});
    Quad(Screen, a, WholeOf(a), {srcF.Left, srcF.Top}, {0, 0}, 1, 1);
}

}  // namespace Dev3DFilters2

}  // namespace kov

// KovRootItem - the root item of a frame.
#include "KovRootItem.h"
#include "SceneView.h"
#include "qxKovSlideUtils3.h"
#include "qxKovSourceIntf.h"
#include "DrawManager3D3.h"
#include "qxKovSlide.h"
#include "qxKovTypes2.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// The scene drawer's passes.
class TDrawerRootPasses final : public TRootPasses {
public:
    // Keeps only a reference, so the adapter must not outlive the drawer; the callers build one on
    // the stack for a single call.
    explicit TDrawerRootPasses(T3DDrawer& d) : D(d) {}
    int32_t GetCapabilityLevel() override { return D.GetCapabilityLevel(); }
    bool DrawItem(TDrawItem* item, const TDrawView& view) override
    {
        return D.DrawItem(item, view);
    }
    bool DrawTransition(TDrawItem* outgoing, TDrawItem* incoming, TKovFilter* state,
                        const TDrawView& view, TSizeF incomingSize) override
    {
        return D.DrawTransition(outgoing, incoming, state, view, incomingSize);
    }
    void BeginAccumulation() override { D.BeginAccumulation(); }
    void Accumulate(double weight, double scale) override { D.Accumulate(weight, scale); }
    void EndAccumulation() override { D.EndAccumulation(); }
    void BeginScreenSharpen() override { D.BeginScreenSharpen(); }
    void EndScreenSharpen(float amount) override { D.EndScreenSharpen(amount); }
    TDrawView SharpenTargetView(const TDrawView& view) override
    {
        return D.SharpenTargetView(view);
    }
    void DrawHiderBars(uint32_t color) override { D.DrawHiderBars(color); }

private:
    T3DDrawer& D;
};

// Any other drawer draws the items plainly; a transition shows its incoming slide.
class TPlainRootPasses final : public TRootPasses {
public:
    explicit TPlainRootPasses(TDrawer& d) : D(d) {}
    // Level 0 keeps DrawWith out of its sharpening and motion-blur branches, which ask for level
    // 2, so the empty overrides below have nothing to balance.
    int32_t GetCapabilityLevel() override { return 0; }
    bool DrawItem(TDrawItem* item, const TDrawView& view) override
    {
        return D.DrawItem(item, view);
    }
    bool DrawTransition(TDrawItem*, TDrawItem* incoming, TKovFilter*, const TDrawView& view,
                        TSizeF incomingSize) override
    {
        // Only the scene size is replaced; the visible rectangle and the clip stay those of the
        // view passed in for the outgoing slide.
        TDrawView v = view;
        v.SceneSize = incomingSize;
        return D.DrawItem(incoming, v);
    }
    void BeginAccumulation() override {}
    void Accumulate(double, double) override {}
    void EndAccumulation() override {}
    void BeginScreenSharpen() override {}
    void EndScreenSharpen(float) override {}
    TDrawView SharpenTargetView(const TDrawView& view) override { return view; }
    void DrawHiderBars(uint32_t) override {}

private:
    TDrawer& D;
};

// Doubles from 1, so 5 gives 8, 64 gives 64 and anything up to 1 gives 1.
double SmallestPowerOfTwoNotBelow(int32_t n)
{
    double p = 1;
    while (p < n)
        p *= 2;
    return p;
}

}  // namespace

TRootItem::TRootItem(bool drawHider) : DrawHider(drawHider) {}

void TRootItem::Dispose()
{
    // The lists hold borrowed pointers, so clearing them releases no slide.
    Slides.clear();
    PrevSlides.clear();
    FLoopOffsets.clear();
    Effect = nullptr;
    TDrawItem::Dispose();
}

bool TRootItem::IsChanged()
{
    if (Changed || ChildChanged)
        return true;
    // The overlay is the last entry of Slides, so a change in it counts here too.
    for (TDrawItem* s : Slides)
        if (s && s->IsChanged())
            return true;
    return false;
}

void TRootItem::Reset()
{
    // The old list must be saved before it is cleared, because SetSlideAt compares each new item
    // with the one at the same index in PrevSlides. EffectProgress is left alone for the same
    // reason: SetEffect compares the new progress with it.
    PrevSlides = Slides;
    Slides.clear();
    FLoopOffsets.clear();
    Effect = nullptr;
    InTransition = false;
    Changed = ChildChanged = 0;
}

void TRootItem::SetSlideAt(int32_t index, TDrawItem* item, double loopOffset)
{
    // Slides and FLoopOffsets grow and change together, so an index is valid in both. After a
    // Reset the entries must be set in order from 0, as an index can only replace an entry or
    // append the next one.
    KOV_ASSERT_MSG(index >= 0 && size_t(index) <= Slides.size(), "TRootItem.SetSlide index");
    if (size_t(index) == Slides.size()) {
        Slides.push_back(item);
        FLoopOffsets.push_back(loopOffset);
    } else {
        Slides[size_t(index)] = item;
        FLoopOffsets[size_t(index)] = loopOffset;
    }
    // An index past the end of the previous frame compares with null, so a null item there is no
    // change.
    TDrawItem* before = size_t(index) < PrevSlides.size() ? PrevSlides[size_t(index)] : nullptr;
    if (item != before)
        Changed = 1;
}

void TRootItem::SetSlide(int32_t index, TDrawItem* item) { SetSlideAt(index, item, 0); }

void TRootItem::SetEffect(TKovFilter* state)
{
    // Progress is compared with the stored value, not with the old state object, since the same
    // object may be handed in again with its Progress already moved on.
    if (state && state->Progress != EffectProgress)
        Changed = 1;
    EffectProgress = state ? state->Progress : 0.0;
    Effect = state;
}

bool TRootItem::SetSlides(TDrawContainer* const* containers, int32_t count, TDrawItem* overlay,
                          bool playing)
{
    // Runs before the early returns, so a frame without a visible slide keeps none of the last
    // frame's slides.
    Reset();
    if (count <= 0 || !containers) {
        EffectProgress = 0;
        return false;
    }
    auto timeOf = [&](const TDrawContainer* c) { return c->GetTime() + TimeOffset; };
    // The newest slide that has started; a time that is no number starts none.
    int32_t i = count - 1;
    while (i >= 0 && !(containers[i] && timeOf(containers[i]) >= containers[i]->Window.SlideStart))
        --i;
    if (i < 0) {
        EffectProgress = 0;
        return false;
    }
    TDrawContainer* in = containers[i];
    // The one before it stays while the newest one's transition runs over its window (which
    // holds its start, not its end, unless the show stands held at that end).
    int32_t j = i;
    if (i > 0 && in->Effect && containers[i - 1]) {
        const TDrawContainer* out = containers[i - 1];
        // The time is read from the outgoing container's own clock. If its window ends at 6000 and
        // the newest slide starts at 5000, both are picked at 5500; at 6000 only the newest is,
        // unless the clock is held at that end.
        const double t = timeOf(out);
        const double end = GetTimingOutEnd(out->Window);
        const bool held = out->Clock && out->Clock->HeldAtEnd();
        if (t >= out->Window.SlideStart && (t < end || (held && t == end)))
            j = i - 1;
    }
    // Goes from the outgoing slide to the newest, so CurrentTime ends up as the newest one's time.
    // Only the newest is limited to its window's end, where it then stands still.
    for (int32_t k = j; k <= i; ++k) {
        double t = timeOf(containers[k]);
        const double end = GetTimingOutEnd(containers[k]->Window);
        if (k == i && t > end)
            t = end;
        // SetTime also sets the progress of the container's transition, so this loop has to run
        // before SetEffect reads it below.
        containers[k]->SetTime(t, playing);
        CurrentTime = t;
    }
    TDrawContainer* out = containers[j];
    auto slideOf = [](TDrawContainer* c) -> TDrawItem* { return c->Item.Get(); };
    // The order of the entries matters to DrawSlides: outgoing, incoming, overlay in a transition,
    // otherwise slide, overlay. A container whose slide was not built still takes its place with a
    // null item. When the state holds no effect, the outgoing slide is shown alone until its
    // window ends.
    if (j < i && in->Effect->Effect) {
        SetSlideAt(0, slideOf(out), out->LoopOffset);
        SetSlideAt(1, slideOf(in), in->LoopOffset);
        SetSlideAt(2, overlay, 0);
        in->Effect->Playing = playing;
        InTransition = true;
        SetEffect(in->Effect);
    } else {
        SetSlideAt(0, slideOf(out), out->LoopOffset);
        SetSlideAt(1, overlay, 0);
        SetEffect(nullptr);
    }
    return true;
}

TDrawView TRootItem::SlideView(TDrawItem* item) const
{
    TDrawView v = View;
    if (auto* slide = dynamic_cast<TKovSlide*>(item)) {
        if (!(slide->NativeSize.Width > 0) || !(slide->NativeSize.Height > 0))
            return v;
        // A slide of another size than the owner's frame is centred at the frame's scale, as
        // the transition pass draws an incoming slide, so that it does not jump when its
        // transition ends. Without a frame size of its own the view shows the slide's units.
        if (View.SceneSize.Width > 0 && View.SceneSize.Height > 0)
            return IncomingSlideView(View, slide->NativeSize);
        v.SceneSize = slide->NativeSize;
    }
    return v;
}

void TRootItem::DrawHiderIfAny(TRootPasses& passes)
{
    // Packs red, green and blue from the high byte down: {255, 128, 0} becomes 0xFF8000.
    if (DrawHider)
        passes.DrawHiderBars(uint32_t(HiderColor[0]) << 16 | uint32_t(HiderColor[1]) << 8 |
                             HiderColor[2]);
}

void TRootItem::DrawHiderIfAny(TDrawer& drawer)
{
    if (auto* d3 = dynamic_cast<T3DDrawer*>(&drawer)) {
        TDrawerRootPasses passes(*d3);
        DrawHiderIfAny(passes);
    }
}

bool TRootItem::Draw(TDrawer& drawer)
{
    if (auto* d3 = dynamic_cast<T3DDrawer*>(&drawer)) {
        TDrawerRootPasses passes(*d3);
        return DrawWith(passes);
    }
    TPlainRootPasses passes(drawer);
    return DrawWith(passes);
}

void TRootItem::SetSubFrameTime(double t, double progress0)
{
    // Progress is set from the frame's starting value each time, not added to, so sub-frames do
    // not pile up rounding errors.
    if (Effect && Slides.size() >= 2)
        Effect->Progress = progress0 + t;
    // Stops before the last entry: the overlay keeps its time through all sub-frames.
    for (size_t k = 0; k + 1 < Slides.size(); ++k) {
        auto* slide = dynamic_cast<TKovSlide*>(Slides[k]);
        if (!slide)
            continue;
        // Slides live in their own (first-run) time: the container's loop offset comes off.
        const double own = CurrentTime + t - FLoopOffsets[k];
        const double end = slide->NextStart + slide->EffectOut;
        // An end that is finite limits the time, so late sub-frames do not run past the slide's
        // window; otherwise the time is used as it is.
        slide->UpdateAndPlace(std::isfinite(end) ? std::min(end, own) : own, false, true);
    }
}

bool TRootItem::DrawWith(TRootPasses& passes)
{
    const int32_t level = passes.GetCapabilityLevel();
    // A NaN amount fails the first comparison and an infinite one the second, so neither reaches
    // the sharpening pass.
    const bool sharpen = UnsharpAmount > 0 && std::isfinite(UnsharpAmount) && level == 2;
    const int32_t n = std::min(BlurFrames, kMaxBlurFrames);
    if (n < 2 || level != 2 || BlurSpan <= 0) {
        DrawSlides(passes, sharpen);
        return true;
    }
    // Sub-frame k shows time k x span / n: counted as whole sub-frames, so rounding never
    // adds one. Each adds 1 / pow2 of itself; the last rescales the sum into the mean (a power
    // of two keeps the sums exact in the accumulation target).
    const double pow2 = SmallestPowerOfTwoNotBelow(n);
    // With 5 sub-frames pow2 is 8: each adds 0.125 of itself, and the last scale of 8 / 5 = 1.6
    // brings the sum of 0.625 back to 1.
    const double w = 1 / pow2;
    const double p0 = Effect ? Effect->Progress : 0.0;
    passes.BeginAccumulation();
    for (int32_t k = 0; k < n; ++k) {
        // A span of 40 over 5 sub-frames gives 0, 8, 16, 24 and 32; the end of the span itself is
        // not drawn. Converting k first avoids integer division.
        SetSubFrameTime(double(k) * BlurSpan / n, p0);
        DrawSlides(passes, sharpen);
        passes.Accumulate(w, k + 1 < n ? 1.0 : pow2 / n);
    }
    passes.EndAccumulation();
    return true;
}

void TRootItem::DrawSlides(TRootPasses& passes, bool sharpen)
{
    // While sharpening, the slides' views must go through SharpenTargetView. The overlay is drawn
    // after the pass has ended and so uses its plain view.
    auto viewOf = [&](TDrawItem* item) {
        const TDrawView v = SlideView(item);
        return sharpen ? passes.SharpenTargetView(v) : v;
    };
    if (sharpen)
        passes.BeginScreenSharpen();
    const size_t count = Slides.size();
    size_t start = 0;
    if (Effect && count >= 2) {
        TDrawItem* out = Slides[0];
        TDrawItem* in = Slides[1];
        if (out && in) {
            const TDrawView v = viewOf(out);
            // The view is the outgoing slide's, so the incoming size is passed beside it; an
            // incoming item that is not a slide object takes the outgoing scene size.
            TSizeF size = v.SceneSize;
            if (auto* slide = dynamic_cast<TKovSlide*>(in))
                size = slide->NativeSize;
            passes.DrawTransition(out, in, Effect, v, size);
        } else if (TDrawItem* one = out ? out : in) {
            // A slide without content in a transition: the other one plainly.
            passes.DrawItem(one, viewOf(one));
        }
        // The first two entries are used up here even when both are null.
        start = 2;
    }
    // Written as k + 1 < count because count - 1 would wrap round for an empty list.
    for (size_t k = start; k + 1 < count; ++k)
        if (Slides[k])
            passes.DrawItem(Slides[k], viewOf(Slides[k]));
    if (sharpen)
        passes.EndScreenSharpen(UnsharpAmount);
    // The overlay and the hider bars come after the sharpening pass, so they stay unsharpened. The
    // bars are drawn only when there is no overlay.
    TDrawItem* overlay = count > 0 ? Slides[count - 1] : nullptr;
    if (!overlay)
        DrawHiderIfAny(passes);
    else
        passes.DrawItem(overlay, SlideView(overlay));
}

}  // namespace kov

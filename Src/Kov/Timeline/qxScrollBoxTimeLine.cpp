/*
 * Draws a time ruler in a scroll box's top panel, plus a thin vertical line control. For the
 * ruler, Paint takes a geometry record from Geometry, lets RulerPass run RulerTicks once per tick
 * level to gather marks and labels, then draws the marks first and the labels over them. Events
 * from the scroll box only resize or invalidate it, so ticks are worked out anew in the next
 * Paint. Whether labels fit depends on widths measured in RefreshStyle, which the constructor
 * therefore calls. The line control keeps a fractional rectangle for drawing and a whole-pixel one
 * around it for its client area.
 */
#include "qxScrollBoxTimeLine.h"
#include "qxFrameScrollBox.h"
#include "qxKovTimeText.h"
#include "qxDrawFrames.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxTextElement.h"
#include "qxTextServices.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Clamps before the cast because converting an out-of-range double to int32_t is undefined. In the
// default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundHalfEven(double v)
{
    return int32_t(std::nearbyint(std::clamp(v, -2e9, 2e9)));
}

// Runs inside the base-class initialiser, ahead of the constructor body, so the assertion has to
// sit here, before box is first used.
TDrawFrame* RulerFrameOf(TFrameScrollBox* box)
{
    KOV_ASSERT_MSG(box, "qxScrollBoxTimeLine: a ruler needs its scroll box");
    return box->GetTopPanel()->CreateChildFrame();
}

TFColor ColorOf32(TColor32 c)
{
    return MakeColor3(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
}

}  // namespace

int32_t RulerTicks(TRulerPass& pass, const TRulerGeometry& g, int32_t step, int32_t length,
                   int32_t bottom, uint8_t alpha, int32_t font, const TRulerMeasure& measure)
{
    if (g.Scale <= 0 || step <= 0)
        return 0;
    const double p = step * g.Scale;
    if (p < 3)
        return 0;
    // Steps of 100 ms and less need the wide format. With widths 40 and 65, a spacing of 50 pixels
    // fits labels at step 1000 but not at step 100.
    const bool labelsFit = step > 100 ? p >= g.ShortLabelWidth : p >= g.LongLabelWidth;
    // Kept apart from labelsFit so that a call with rfNone can still report that labels would fit;
    // RulerPass uses this to probe the level of seconds.
    const bool labels = labelsFit && font != rfNone && measure;
    // The integer division rounds down, so the loop can start one tick left of the view. Offset
    // 520 at Scale 0.5 is 1040 ms, which gives tick 1 at x = -20: its mark is rejected, but its
    // label may still reach into view.
    const int64_t first = int64_t(std::ceil(g.Offset / g.Scale)) / step;
    const int64_t last = int64_t(std::trunc((g.Offset + g.Width) / g.Scale)) / step;
    for (int64_t i = first; i <= last; ++i) {
        const int64_t t = i * step;
        if (!(step < 1000 && t % 1000 == 0)) {
            if (p > 5) {
                const int32_t x = RoundHalfEven(double(t) * g.Scale) - g.Offset;
                if (x >= 0 && x < g.Width)
                    pass.Marks.push_back({x, length, bottom, alpha});
            } else {
                // Dense ticks fall between pixels: share the mark between two columns.
                const double xf = double(t) * g.Scale - g.Offset;
                // Position 10.25 with alpha 64 gives column 10 an alpha of 48 and column 11 the
                // other 16.
                const int32_t xi = int32_t(std::trunc(xf));
                const double f = xf - xi;
                const auto a = [&](double w) { return uint8_t(std::lround(alpha * w)); };
                if (xi >= 0 && xi < g.Width)
                    pass.Marks.push_back({xi, length, bottom, a(1 - f)});
                if (xi + 1 >= 0 && xi + 1 < g.Width)
                    pass.Marks.push_back({xi + 1, length, bottom, a(f)});
            }
        }
        if (!labels)
            continue;
        UnicodeString text = FormatRulerLabel(t, step);
        if (text.empty())
            continue;
        const TSize size = measure(text, font);
        const int32_t x = RoundHalfEven(double(t) * g.Scale) - g.Offset;
        // The label of time 0 starts at its tick, since centring would push half of it left of the
        // content.
        int32_t left = i > 0 ? x - size.Width / 2 : x;
        // Minute labels are pulled left to end inside the content: ContentWidth 1000, Offset 200
        // and a 40 pixel label allow a left of at most 760.
        if (step >= 60000)
            left = std::min(left, g.ContentWidth - g.Offset - size.Width);
        const int32_t top = std::max(0, bottom - length - size.Height - g.LabelGap);
        pass.Labels.push_back({std::move(text), left, top, font});
    }
    // One tick index in range also reports 0, even if its mark was pushed, which sends RulerPass
    // into its branch for unlabelled seconds.
    if (last <= first)
        return 0;
    return labelsFit ? 2 : 1;
}

void RulerPass(TRulerPass& pass, const TRulerGeometry& g, uint8_t lineAlpha,
               const TRulerMeasure& measure)
{
    const int32_t h = g.Height;
    RulerTicks(pass, g, 60000, 17, h, lineAlpha, rfLabel, measure);
    // Draws plain second ticks and also selects the branch below: 2 redraws them longer with
    // labels, 1 labels the ten-second ticks instead.
    const int32_t r = RulerTicks(pass, g, 1000, 10, h, 128, rfNone, measure);
    if (r == 2) {
        RulerTicks(pass, g, 1000, 12, h, lineAlpha, rfDim, measure);
        RulerTicks(pass, g, 10000, 12, h, 128, rfNone, measure);
    } else if (r == 1) {
        RulerTicks(pass, g, 10000, 12, h, 128, rfDim, measure);
    }
    if (r == 1 || r == 2)
        RulerTicks(pass, g, 10000, 2, h - 10, 128, rfNone, measure);
    else
        RulerTicks(pass, g, 10000, 12, h, 192, rfNone, measure);
    // These three levels rely on RulerTicks to drop what is too dense. At Scale 0.04 their
    // spacings are 0.04, 0.4 and 4 pixels, so only the 100 ms ticks appear.
    RulerTicks(pass, g, 1, 8, h, 64, rfFaint, measure);
    RulerTicks(pass, g, 10, 8, h, 64, rfFaint, measure);
    RulerTicks(pass, g, 100, 8, h, 64, rfFaint, measure);
}

// --- TScrollBoxTimeLine --------------------------------------------------------------------

TScrollBoxTimeLine::TScrollBoxTimeLine(TFrameScrollBox* box)
    : TFrameControl(RulerFrameOf(box)), ScrollBox(box)
{
    if (TControlStyles* s = GetStyles()) {
        BackColor = s->TxtFone;
        // The alpha byte is forced to opaque because Paint hands it to RulerPass as the strength
        // of the main ticks.
        LineColor = (s->Shadow3D & 0xFFFFFF) | 0xFF000000;
    }
    box->GetEvents()->Add(fcResize, this);
    box->GetEvents()->Add(fcChange, this);
    TopMargin = 7;
    RefreshStyle();
}

void TScrollBoxTimeLine::Dispose()
{
    TextCache.Clear();
    TFrameControl::Dispose();
}

TFontParams TScrollBoxTimeLine::LabelFont(int32_t font)
{
    TFontParams f;
    TControlStyles* s = GetStyles();
    if (!s)
        return f;
    f = s->DefFont;
    if (font != rfLabel) {
        const int32_t w = font == rfDim ? 80 : 120;
        f.Colors.Color = BlendColor3(f.Colors.Color, ColorOf32(s->TxtFone), w);
    }
    return f;
}

void TScrollBoxTimeLine::RefreshStyle()
{
    TFrameControl::RefreshStyle();
    FitHeight();
    TDrawFrame* f = Frame();
    TControlStyles* s = GetStyles();
    if (!f || !s)
        return;
    auto widthOf = [&](const UnicodeString& text) {
        TRef<TTextElement> e = f->CreateTextElement(text, 1, int32_t(text.size()), s->DefFont, 0);
        return (e ? e->GetExtent().Advance : 0) + 5;
    };
    const int32_t shortW = widthOf(u"00:00"), longW = widthOf(u"00:00.000");
    // Comparing first spares the cached texts and a repaint when a style refresh leaves both
    // widths unchanged.
    if (shortW != ShortLabelWidth || longW != LongLabelWidth) {
        ShortLabelWidth = shortW;
        LongLabelWidth = longW;
        TextCache.Clear();
        f->Invalidate();
    }
}

void TScrollBoxTimeLine::FitHeight()
{
    TTopPanel* panel = ScrollBox ? ScrollBox->TopPanel : nullptr;
    if (!panel || !Frame())
        return;
    TFontMetrics m;
    if (TControlStyles* s = GetStyles())
        Frame()->GetFontMetrics(m, s->TxtFont);
    panel->SetSize(panel->Width(), LineWidth + LabelGap + TopMargin + m.Height + 18);
    SetSize(panel->Width(), panel->Height());
}

void TScrollBoxTimeLine::SetScale(double scale)
{
    if (scale == Scale)
        return;
    Scale = scale;
    Change(nullptr);
    if (Frame())
        Frame()->Invalidate();
}

void TScrollBoxTimeLine::SetLine(int32_t width, TColor32 color)
{
    LineWidth = std::max(0, width);
    LineColor = color;
    FitHeight();
}

void TScrollBoxTimeLine::SetTopMargin(int32_t value)
{
    value = std::max(0, value);
    if (value == TopMargin)
        return;
    TopMargin = value;
    FitHeight();
}

void TScrollBoxTimeLine::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameControl::HandleEvent(sender, code, param);
    // The second test matters once the box is gone: a null sender would otherwise equal the null
    // ScrollBox and pass.
    if (sender != ScrollBox || !ScrollBox)
        return;
    if (code == fcChange && Frame())
        Frame()->Invalidate();
    else if (code == fcResize && ScrollBox->TopPanel)
        SetSize(ScrollBox->TopPanel->Width(), ScrollBox->TopPanel->Height());
    else if (code == fcDestroy)
        ScrollBox = nullptr;
}

TRulerGeometry TScrollBoxTimeLine::Geometry()
{
    TRulerGeometry g;
    g.Scale = Scale;
    if (ScrollBox && ScrollBox->Content) {
        // Scrolled content sits at a negative X, so a position of -120 becomes an Offset of 120.
        g.Offset = -ScrollBox->Content->GetPosition().X;
        g.ContentWidth = ScrollBox->Content->Width();
    }
    g.Width = Width();
    g.Height = Height();
    g.ShortLabelWidth = ShortLabelWidth;
    g.LongLabelWidth = LongLabelWidth;
    g.LabelGap = LabelGap;
    g.LineWidth = LineWidth;
    return g;
}

void TScrollBoxTimeLine::Paint(TDrawSurfaceEx* surface)
{
    const int32_t w = Width(), h = Height();
    TextCache.BeginPass();
    surface->FillRect({0, 0, w, h - LineWidth}, BackColor);
    surface->FillRect({0, h - LineWidth, w, h}, LineColor);
    if (Scale != 0) {
        TFontParams fonts[3] = {LabelFont(rfLabel), LabelFont(rfDim), LabelFont(rfFaint)};
        TDrawFrame* frame = Frame();
        // Measuring and drawing both fetch their element here, so a label is placed by the size of
        // the very text and font that is drawn.
        auto element = [&](const UnicodeString& text, int32_t font) {
            return TextCache.Get(frame, text, fonts[std::clamp(font, 0, 2)]);
        };
        TRulerPass pass;
        RulerPass(pass, Geometry(), uint8_t(LineColor >> 24),
                  [&](const UnicodeString& text, int32_t font) -> TSize {
                      TTextElement* e = element(text, font);
                      if (!e)
                          return {0, 0};
                      return {e->GetExtent().Advance, e->GetMetrics().Height};
                  });
        for (const TRulerMark& m : pass.Marks)
            surface->FillRect({m.X, m.Bottom - m.Length, m.X + 1, m.Bottom},
                              (LineColor & 0xFFFFFF) | (TColor32(m.Alpha) << 24));
        for (const TRulerLabel& l : pass.Labels)
            if (TTextElement* e = element(l.Text, l.Font))
                surface->DrawText(e, {l.Left, l.Top}, {0, 0, w, h});
    }
    TextCache.EndPass();
}

// --- TTimeLineTrack ------------------------------------------------------------------------

TTimeLineTrack::TTimeLineTrack(TDrawFrame* frame, float width) : TFrameControl(frame)
{
    // Widths up to 1.5 become 1; others become a whole number plus a half: 2.0 gives 2.5 and 3.7
    // gives 3.5.
    LineWidth = width <= 1.5f ? 1.0f : std::max(std::trunc(width), 1.0f) + 0.5f;
}

void TTimeLineTrack::PlaceAt(float x, int32_t y, int32_t height)
{
    SetPosition(RoundHalfEven(x), y);
    SetSize(1, height);
    // The frame is one pixel wide and the line overhangs it evenly. Width 2.5 spans -0.75 to 1.75,
    // which SetLineRect rounds outwards to -1 and 2.
    const float left = -(LineWidth - 1) / 2;
    SetLineRect({left, 0, left + LineWidth, float(height)});
}

void TTimeLineTrack::SetLineRect(const TRectF& r)
{
    LineRect = r;
    LineBounds = {int32_t(std::floor(r.Left)), int32_t(std::floor(r.Top)),
                  int32_t(std::ceil(r.Right)), int32_t(std::ceil(r.Bottom))};
    if (Frame())
        Frame()->Invalidate();
}

void TTimeLineTrack::GetClientRect(TRect& r)
{
    TFrameControl::GetClientRect(r);
    // Adds the overhang, which the one-pixel frame alone would leave out.
    r = UnionRect(r, LineBounds);
}

void TTimeLineTrack::Paint(TDrawSurfaceEx* surface)
{
    surface->FillRectF(LineRect, Color | 0xFF000000);
}

int32_t TTimeLineTrack::HitTest(int32_t, int32_t)
{
    return 0;
}

}  // namespace kov

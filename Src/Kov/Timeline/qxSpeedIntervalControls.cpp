// qxSpeedIntervalControls - the speed graph, its guide lines and its mouse editing.
#include "qxSpeedIntervalControls.h"
#include "qxFrameSegmentEditor.h"
#include "qxKovTimeText.h"
#include "VideoSpeedHelper.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "SysDevDrawer.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxNinePatchUtils.h"
#include "qxUTF8.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace kov {

namespace {

// Neighbouring speeds whose sum is no larger than this make a freeze stretch.
constexpr double kFreezeSum = 1.0 / 3.4e38;
// Pixel distances of the mouse rules: the dot snap and the handle margin are not scaled.
constexpr int32_t kSnapPixels = 5;
constexpr int32_t kHandleMargin = 5;
// Times far beyond any video keep pixel arithmetic inside int32.
constexpr double kMaxDotTime = 1e9;
// Stands for "no hover marker". Paint and SetHover test only X, so a real marker must never have
// this X.
constexpr TPoint kParked{-10000, -10000};

// Loaded and dragged speeds are held within 0 to 2, so a sum this small needs both to be
// practically 0. Speeds 0 and 0 form a freeze; 0 and 0.001 do not.
bool IsFreezeSum(double a, double b)
{
    return std::fabs(a + b) <= kFreezeSum;
}

// NaN fails the comparison with itself and becomes 0. The clamp comes before the cast because an
// out-of-range conversion to int32_t is undefined.
int32_t SpeedPixel(double v)
{
    if (!(v == v))
        return 0;
    return int32_t(std::nearbyint(std::clamp(v, -1e9, 1e9)));
}

bool SameSpeedPoint(TPoint a, TPoint b)
{
    return a.X == b.X && a.Y == b.Y;
}

// A field of a speed list: "." decimals in any locale; false when it is not a finite number.
bool ReadSpeedField(const UnicodeString& field, double& value)
{
    const std::string s = UnicodeToUTF8(field);
    const char* b = s.c_str();
    const char* e = b + s.size();
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    // Text after the number is ignored: "12abc" reads as 12.
    while (b < e && (*b == ' ' || *b == '\t'))
        ++b;
    if (b < e && *b == '+')
        ++b;
    value = 0;
    const auto r = std::from_chars(b, e, value);
    if (r.ec != std::errc())
        return false;
    // std::from_chars also parses "inf" and "nan"; this turns them into a failure.
    return std::isfinite(value);
}

TRef<TImage> MakeDiscImage(int32_t size, TColor32 color)
{
    size = std::max(size, 1);
    auto b = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(size, size, A8R8G8B8));
    // size / 4 is an integer division. Size 12 gives centre 6 and radius 4, so the disc is 8
    // pixels across and the square around it, which DotRect also uses for mouse hits, is larger
    // than what is seen.
    const double c = size / 2.0, r = size / 4 + 1;
    for (int32_t y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(b->Row(y));
        for (int32_t x = 0; x < size; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            if (dx * dx + dy * dy <= r * r)
                row[x] = color;
        }
    }
    return ImageFromBitmap(b.Get(), true, u"SpeedDot");
}

// The bar: one opaque row (the drawn quad is no wider than the line, which keeps the fill of
// 500 steep bars small).
TRef<TImage> MakeBarImage(TColor32 color)
{
    auto b = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(64, 1, A8R8G8B8));
    std::fill_n(reinterpret_cast<uint32_t*>(b->Row(0)), 64, color);
    return ImageFromBitmap(b.Get(), true, u"SpeedBar");
}

// The images every graph of one scale shares.
struct TSpeedImages : public TRefObject {
    TRef<TImage> Dot, Hover, Bar;
};

// The bar image from a to b, width pixels wide, centred on the line.
void DrawBar(TDrawSurfaceEx* s, TImage* bar, TPoint a, TPoint b, float width)
{
    // Coinciding points have length 0, and the division by len below would fail.
    if (!bar || SameSpeedPoint(a, b))
        return;
    const float dx = float(b.X - a.X), dy = float(b.Y - a.Y);
    const float len = std::sqrt(dx * dx + dy * dy);
    TImageDrawParams p;
    // The image is 64 columns long, so its X axis is the line's vector over 64, while its Y axis
    // is perpendicular to the line and width long. From (0,0) to (128,0) the axes are (2,0) and
    // (0,width), and the position moves up by half the width to centre the bar.
    InitDrawTransform(p, {dx / 64, dy / 64}, {-dy / len * width, dx / len * width});
    p.Position = {float(a.X) - 0.5f * p.AxisY.X, float(a.Y) - 0.5f * p.AxisY.Y};
    s->DrawImage(bar, kNoClipRect, p);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The guide lines.

TLayerLines::TLayerLines(TDrawFrame* frame, TSpeedRoot* root) : TFrameControl(frame), Root(root)
{
    KOV_ASSERT(root);
}

int32_t TLayerLines::HitTest(int32_t, int32_t)
{
    return 0;
}

// Keeps one moment in three forms that must change together: time on the graph's axis, video time
// without freezes, and an unrounded pixel. SetStartMs and SetEndMs do the same. A negative
// Duration counts as 0, which keeps the clamp range valid.
void TLayerLines::SetPositionMs(double t)
{
    PositionMs = std::clamp(t, 0.0, double(std::max(Root->Duration, 0)));
    PositionVideoMs = Root->RemoveFreezes(PositionMs);
    PositionX = Root->GraphRect.Left + Root->PixelsPerMs * PositionMs;
    Invalidate();
}

void TLayerLines::SetStartMs(double t)
{
    StartMs = std::clamp(t, 0.0, double(std::max(Root->Duration, 0)));
    StartVideoMs = Root->RemoveFreezes(StartMs);
    StartX = Root->GraphRect.Left + Root->PixelsPerMs * StartMs;
    Invalidate();
}

void TLayerLines::SetEndMs(double t)
{
    EndMs = std::clamp(t, 0.0, double(std::max(Root->Duration, 0)));
    EndVideoMs = Root->RemoveFreezes(EndMs);
    EndX = Root->GraphRect.Left + Root->PixelsPerMs * EndMs;
    Invalidate();
}

void TLayerLines::Resize()
{
    TFrameControl::Resize();
    // Setting the same times again recomputes their pixels, video times and limits from the root's
    // current scale, dots and duration. LoadSpeeds calls Resize for this reason too, without any
    // change of size.
    SetPositionMs(PositionMs);
    SetStartMs(StartMs);
    SetEndMs(EndMs);
}

void TLayerLines::Paint(TDrawSurfaceEx* s)
{
    const int32_t w = Width(), h = Height();
    // The translucent areas come first, so the guide rows and the vertical lines drawn later stay
    // visible on top of them.
    s->FillRect({0, 0, w, h}, RGBAToColor32(0, 192, 64, 64));
    s->FillRect({SpeedPixel(StartX), 0, SpeedPixel(EndX), h}, RGBAToColor32(64, 192, 0, 96));
    for (const TFreezeLabel& f : Freezes)
        s->FillRect({f.X1, 0, f.X2, h}, RGBAToColor32(0, 64, 192, 64));
    const int32_t t = std::max(1, ScaleY(1));
    const TColor32 guide = RGBAToColor32(128, 128, 128, 255);
    const int32_t mid = Root->MiddleRow();
    s->FillRect({0, mid - t / 2, w, mid - t / 2 + t}, guide);
    const int32_t zero = h - ScaleY(12) / 2;
    s->FillRect({0, zero - t / 2, w, zero - t / 2 + t}, guide);
    const int32_t lw = std::max(1, ScaleX(1));
    const auto line = [&](double x, TColor32 c) {
        const int32_t px = SpeedPixel(x) - lw / 2;
        s->FillRect({px, 0, px + lw, h}, c);
    };
    line(StartX, 0xFFFFFFFF);
    line(EndX, 0xFFFFFFFF);
    line(PositionX, RGBAToColor32(255, 0, 0, 255));
}

// ---------------------------------------------------------------------------------------------
// The root.

TSpeedRoot::TSpeedRoot(TDrawFrame* frame) : TFrameControl(frame)
{
    // Both layers must exist before UpdateLine runs at the end of the constructor, because it
    // invalidates areas through MouseLayer.
    LinesLayer = HandToParent(new TLayerLines(CreateChildFrame(), this), u"");
    MouseLayer = HandToParent(new TLayerMouse(CreateChildFrame(), this), u"");
    TControlStyles* st = GetStyles();
    const double sx = st ? st->ScaleX : 1.0, sy = st ? st->ScaleY : 1.0;
    const bool dark = st && st->IsDark();
    const TColor32* ramp = st ? st->Store->Ramp : nullptr;
    FStartHandle = ImageFromBitmap(
        MakeScaledSegmentPart(spStartHandle, sx, sy, dark, ramp).Get(), true, u"StartHandle");
    FEndHandle = ImageFromBitmap(MakeScaledSegmentPart(spEndHandle, sx, sy, dark, ramp).Get(),
                                 true, u"EndHandle");
    SetTabStop(true);
    // Starts the rule that Lines holds one entry more than Dots: bar i ends at dot i, and the last
    // bar runs to the right edge. An empty graph therefore has one bar.
    Lines.push_back({});
    UpdateLine(0);
}

void TSpeedRoot::Dispose()
{
    FUndo.clear();
    Dots.clear();
    Lines.clear();
    FStartHandle.Reset();
    FEndHandle.Reset();
    TFrameControl::Dispose();
}

// Geometry ------------------------------------------------------------------------------------

int32_t TSpeedRoot::TimeToX(double t) const
{
    return GraphRect.Left + SpeedPixel(PixelsPerMs * t);
}

double TSpeedRoot::XToTime(double x) const
{
    return PixelsPerMs != 0 ? (x - GraphRect.Left) / PixelsPerMs : 0;
}

int32_t TSpeedRoot::SpeedToY(double s) const
{
    // Speed 2 lies on the top row, 1 in the middle and 0 on the bottom. With Top 6 and a height of
    // 200, speed 1.5 gives 6 + 200 * 0.25 = 56.
    return GraphRect.Top + SpeedPixel((GraphRect.Bottom - GraphRect.Top) * (1 - s / 2));
}

double TSpeedRoot::YToSpeed(int32_t y) const
{
    // The middle row must give exactly 1, as dots snap to it; the division below could leave a
    // value slightly off.
    if (y == MiddleRow())
        return 1.0;
    const int32_t h = GraphRect.Bottom - GraphRect.Top;
    return h != 0 ? (1 - double(y - GraphRect.Top) / h) * 2 : 1.0;
}

TPoint TSpeedRoot::DotPoint(int32_t i) const
{
    const TSpeedDot& d = Dots[size_t(i)];
    return {TimeToX(d.Time), SpeedToY(d.Speed)};
}

int32_t TSpeedRoot::DotSize() const
{
    TControlStyles* st = const_cast<TSpeedRoot*>(this)->GetStyles();
    return std::max(1, SpeedPixel(12 * (st ? st->ScaleX : 1.0)));
}

TRect TSpeedRoot::DotRect(int32_t i) const
{
    const TPoint p = DotPoint(i);
    const int32_t sz = DotSize();
    return {p.X - sz / 2, p.Y - sz / 2, p.X - sz / 2 + sz, p.Y - sz / 2 + sz};
}

bool TSpeedRoot::OnZeroRow(int32_t i) const
{
    // Tests the rounded pixel, not the speed. With a height of 200, speed 0.004 lands at 199.6,
    // which rounds onto the bottom row, so the dot counts here while IsFreezeSum would reject it.
    return DotPoint(i).Y >= GraphRect.Bottom;
}

TPoint TSpeedRoot::LeftEndPoint() const
{
    // The outer bar runs level with the first dot. A first dot at speed 0, or no dot at all, puts
    // the edge at the middle row, which is normal speed.
    if (!Dots.empty() && Dots.front().Speed > 0)
        return {GraphRect.Left, DotPoint(0).Y};
    return {GraphRect.Left, MiddleRow()};
}

TPoint TSpeedRoot::RightEndPoint() const
{
    if (!Dots.empty() && Dots.back().Speed > 0)
        return {GraphRect.Right, DotPoint(int32_t(Dots.size()) - 1).Y};
    return {GraphRect.Right, MiddleRow()};
}

int32_t TSpeedRoot::LayerHeight() const
{
    return Height() - const_cast<TSpeedRoot*>(this)->ScaleY(8);
}

TRect TSpeedRoot::StartHandleRect() const
{
    const int32_t w = FStartHandle ? FStartHandle->Params.Width : 0;
    const int32_t h = FStartHandle ? FStartHandle->Params.Height : 0;
    // The start handle hangs to the left of its line and the end handle to the right of its own,
    // so they share only a sliver when both lines meet. A start at 100, width 10 and ScaleX(1) of
    // 1 give 91 to 101.
    const int32_t right = SpeedPixel(LinesLayer->StartX) + const_cast<TSpeedRoot*>(this)->ScaleX(1);
    const int32_t top = LayerHeight();
    return {right - w, top, right, top + h};
}

TRect TSpeedRoot::EndHandleRect() const
{
    const int32_t w = FEndHandle ? FEndHandle->Params.Width : 0;
    const int32_t h = FEndHandle ? FEndHandle->Params.Height : 0;
    const int32_t left = SpeedPixel(LinesLayer->EndX);
    const int32_t top = LayerHeight();
    return {left, top, left + w, top + h};
}

void TSpeedRoot::PlaceHandles()
{
    // Nothing is stored: Paint and MouseEvent derive the handle rectangles from StartX and EndX,
    // so a repaint is enough after these change.
    Invalidate();
}

void TSpeedRoot::Resize()
{
    TFrameControl::Resize();
    // GraphRect and PixelsPerMs come first because the layers, bars and labels updated below all
    // compute their pixels from them.
    GraphRect = {ScaleX(8), 6, Width() - ScaleX(8), Height() - ScaleY(8) - 6};
    PixelsPerMs = Duration > 0 ? double(GraphRect.Right - GraphRect.Left) / Duration : 0;
    const TRect layers{0, 0, Width(), std::max(0, LayerHeight())};
    LinesLayer->SetBoundsRect(layers);
    MouseLayer->SetBoundsRect(layers);
    LinesLayer->Resize();
    MouseLayer->Invalidate();
    UpdateAllLines();
    UpdateFreezeLabels();
    PlaceHandles();
}

void TSpeedRoot::Paint(TDrawSurfaceEx* s)
{
    if (FStartHandle) {
        const TRect r = StartHandleRect();
        s->DrawImageAt(FStartHandle.Get(), kNoClipRect, r.Left, r.Top);
    }
    if (FEndHandle) {
        const TRect r = EndHandleRect();
        s->DrawImageAt(FEndHandle.Get(), kNoClipRect, r.Left, r.Top);
    }
}

// Freeze arithmetic ---------------------------------------------------------------------------

bool TSpeedRoot::FreezeAtTime(double t, double& start, double& added) const
{
    start = 0;
    added = 0;
    bool in = false;
    for (size_t i = 0; i + 1 < Dots.size(); ++i) {
        if (!IsFreezeSum(Dots[i].Speed, Dots[i + 1].Speed))
            continue;
        const double a = Dots[i].Time, b = Dots[i + 1].Time;
        // The interval is half open: at exactly b the freeze is over and counts as added time
        // instead. Only pairs that end at or before t are added, so the freeze around t is
        // reported through start alone.
        if (!in && t >= a && t < b) {
            in = true;
            start = a;
        }
        if (b <= t)
            added += b - a;
    }
    return in;
}

// Inside a freeze the video stands still, so its start is used. With a freeze from 1000 to 1500,
// axis time 1200 gives 1000 and 2000 gives 1500. With zero-speed dots at 1000, 1500 and 1800, time
// 1600 gives 1500 - 500 = 1000.
double TSpeedRoot::RemoveFreezes(double t) const
{
    double start = 0, added = 0;
    return (FreezeAtTime(t, start, added) ? start : t) - added;
}

bool TSpeedRoot::HasFreezeAt(double v, double& added) const
{
    added = 0;
    bool found = false;
    for (size_t i = 0; i + 1 < Dots.size(); ++i) {
        if (!IsFreezeSum(Dots[i].Speed, Dots[i + 1].Speed))
            continue;
        if (v == Dots[i].VideoTime)
            found = true;
        // The strict comparison leaves out a freeze that sits at v itself, so AxisTime lands on
        // its first dot. For a freeze from 1000 to 1500, video time 1000 stays at 1000 on the
        // axis, while 1200 becomes 1700.
        if (Dots[i + 1].VideoTime < v)
            added += Dots[i + 1].Time - Dots[i].Time;
    }
    return found;
}

double TSpeedRoot::AxisTime(double v) const
{
    double added = 0;
    HasFreezeAt(v, added);
    return v + added;
}

double TSpeedRoot::OutputTimeAt(double videoMs) const
{
    // The curve is rebuilt from the dots on each call, so the answer follows an edit at once
    // without a cache to renew. VideoTimeAt does the same for the opposite direction.
    std::vector<TSpeedPoint> points(Dots.size());
    for (size_t i = 0; i < Dots.size(); ++i)
        points[i] = {0, Dots[i].Time, Dots[i].Speed};
    TSpeedHelper helper(nullptr);
    helper.SetCurve(std::move(points));
    return helper.VideoToShow(videoMs);
}

double TSpeedRoot::VideoTimeAt(double outputMs) const
{
    std::vector<TSpeedPoint> points(Dots.size());
    for (size_t i = 0; i < Dots.size(); ++i)
        points[i] = {0, Dots[i].Time, Dots[i].Speed};
    TSpeedHelper helper(nullptr);
    helper.SetCurve(std::move(points));
    return helper.ShowToVideo(outputMs);
}

// Dots and bars -------------------------------------------------------------------------------

void TSpeedRoot::SetDot(int32_t i, double time, double speed)
{
    TSpeedDot& d = Dots[size_t(i)];
    const bool moved = d.Time != time || d.Speed != speed;
    // The dot's square is invalidated before and after the change, once at the old place and once
    // at the new one.
    if (moved)
        MouseLayer->InvalidateArea(DotRect(i));
    d.Time = time;
    d.Speed = speed;
    // RemoveFreezes reads Dots, so the new time and speed must be stored first. Only this dot's
    // video time is renewed; the later dots get theirs from ShiftDots.
    d.VideoTime = RemoveFreezes(time);
    if (moved)
        MouseLayer->InvalidateArea(DotRect(i));
}

void TSpeedRoot::SetDotFromPixel(int32_t i, TPoint p)
{
    double t = XToTime(p.X);
    // A pixel rounds; the time stays between the neighbours' so the list stays sorted.
    if (i > 0)
        t = std::max(t, Dots[size_t(i) - 1].Time);
    if (size_t(i) + 1 < Dots.size())
        t = std::min(t, Dots[size_t(i) + 1].Time);
    SetDot(i, std::max(0.0, t), std::clamp(YToSpeed(p.Y), 0.0, 2.0));
}

// Leaves a blank dot and one bar too few. The caller must then place the dot and call InsertLine,
// in that order, since InsertLine already measures bars and reports the change.
void TSpeedRoot::InsertDot(int32_t i)
{
    Dots.insert(Dots.begin() + std::clamp<ptrdiff_t>(i, 0, ptrdiff_t(Dots.size())), TSpeedDot{});
}

void TSpeedRoot::InsertLine(int32_t i)
{
    i = std::clamp(i, 0, int32_t(Lines.size()));
    Lines.insert(Lines.begin() + i, TSpeedLine{});
    MouseLayer->Invalidate();
    UpdateLine(i);
    UpdateFreezeLabels();
    FireChange(true);
}

void TSpeedRoot::UpdateLine(int32_t i)
{
    if (i < 0 || size_t(i) >= Lines.size())
        return;
    const int32_t n = int32_t(Dots.size());
    // The test against n covers calls made while the bar list is out of step with the dots.
    TPoint a = i == 0 || i - 1 >= n ? LeftEndPoint() : DotPoint(i - 1);
    TPoint b = i >= n ? RightEndPoint() : DotPoint(i);
    // An outer bar beside a dot on the bottom row is drawn level at normal speed, so both of its
    // ends move to the middle. BarAt repeats this rule for the mouse, and the two must agree.
    if (n > 0 && i == 0 && OnZeroRow(0))
        a.Y = b.Y = MiddleRow();
    if (n > 0 && i == n && OnZeroRow(n - 1))
        a.Y = b.Y = MiddleRow();
    TSpeedLine& l = Lines[size_t(i)];
    // Leaving early for an unchanged bar keeps UpdateAllLines and ShiftDots from repainting bars
    // that did not move.
    if (SameSpeedPoint(l.A, a) && SameSpeedPoint(l.B, b))
        return;
    // Only the pixels of the bar as it was and as it is are painted again.
    const int32_t m = 2 + 2 * ScaleY(1);
    for (const TSpeedLine& box : {l, TSpeedLine{a, b}})
        MouseLayer->InvalidateArea({std::min(box.A.X, box.B.X) - m, std::min(box.A.Y, box.B.Y) - m,
                                    std::max(box.A.X, box.B.X) + m + 1,
                                    std::max(box.A.Y, box.B.Y) + m + 1});
    l = {a, b};
}

void TSpeedRoot::UpdateAllLines()
{
    for (int32_t i = 0; i < int32_t(Lines.size()); ++i)
        UpdateLine(i);
}

void TSpeedRoot::ShiftDots(int32_t start, double delta)
{
    // Every dot after start moves, never to before the dot at start (a freeze dissolved while
    // its first dot moved right would otherwise pull the later dots past it). The video times
    // of all dots follow in one pass: freeze stretches that end at or before a dot count
    // against it.
    const int32_t n = int32_t(Dots.size());
    // Limits a move to the left: with start at 500 and the next dot at 800, a delta of -400
    // becomes -300. A start of -1 has no such dot and moves the whole list.
    if (start >= 0 && start + 1 < n)
        delta = std::max(delta, Dots[size_t(start)].Time - Dots[size_t(start) + 1].Time);
    double added = 0;
    for (int32_t i = 0; i < n; ++i) {
        TSpeedDot& d = Dots[size_t(i)];
        if (i > start) {
            d.Time = std::clamp(d.Time + delta, 0.0, kMaxDotTime);
            if (i > 0)  // not even by a rounding of the sum
                d.Time = std::max(d.Time, Dots[size_t(i) - 1].Time);
        }
        // The gap is added after this dot's time is final and before its video time is taken, so
        // the second dot of a freeze gets the same video time as the first.
        if (i > 0 && IsFreezeSum(Dots[size_t(i) - 1].Speed, d.Speed))
            added += d.Time - Dots[size_t(i) - 1].Time;
        d.VideoTime = d.Time - added;
    }
    for (int32_t i = std::max(start, 0); i < int32_t(Lines.size()); ++i)
        UpdateLine(i);
}

void TSpeedRoot::DeleteDot(int32_t c, bool keepTimes)
{
    const int32_t n = int32_t(Dots.size());
    if (c < 0 || c >= n)
        return;
    double e = 0;
    const TSpeedDot& d = Dots[size_t(c)];
    if (!keepTimes && d.Speed == 0) {
        // Axis time minus video time is the total of the freezes that end at or before a dot. The
        // difference between two neighbours is the freeze between them.
        const auto o = [](const TSpeedDot& x) { return x.Time - x.VideoTime; };
        if (c + 1 < n && Dots[size_t(c) + 1].Speed == 0)
            e = o(Dots[size_t(c) + 1]) - o(d);
        // Between two other zero-speed dots nothing is lost, as the outer ones still span the
        // freeze. With dots at 1000, 1500 and 1800, deleting the middle one first sets e to 300
        // and then to 0. Deleting the second of a lone pair at 1000 and 1500 gives 500, and the
        // later dots move left by that much.
        if (c > 0 && Dots[size_t(c) - 1].Speed == 0)
            e = std::fabs(e) >= 0.00001 ? 0 : o(d) - o(Dots[size_t(c) - 1]);
    }
    Dots.erase(Dots.begin() + c);
    // The two bars that met at the dot become one: entry c + 1 goes, and entry c stays and is
    // measured again below.
    Lines.erase(Lines.begin() + c + 1);
    MouseLayer->Invalidate();
    ShiftDots(c - 1, keepTimes ? 0 : -e);
    UpdateLine(c);
    UpdateFreezeLabels();
    FireChange(true);
}

// Drops dots that share a pixel with their right neighbour, and the middle one of three on the
// bottom row, where the outer two mark the same freeze. It walks backwards so that a deletion
// leaves the indexes still to be visited valid, and it passes keepTimes so that the other dots
// stay where they are.
void TSpeedRoot::RemoveDuplicates()
{
    for (int32_t i = int32_t(Dots.size()) - 2; i >= 0; --i) {
        if (i + 1 >= int32_t(Dots.size()))
            continue;
        if (SameSpeedPoint(DotPoint(i), DotPoint(i + 1)))
            DeleteDot(i, true);
        else if (i + 2 < int32_t(Dots.size()) && OnZeroRow(i) && OnZeroRow(i + 1) &&
                 OnZeroRow(i + 2))
            DeleteDot(i + 1, true);
    }
}

void TSpeedRoot::UpdateFreezeLabels()
{
    std::vector<TFreezeLabel> runs;
    const int32_t n = int32_t(Dots.size());
    for (int32_t i = 0; i < n;) {
        if (!OnZeroRow(i)) {
            ++i;
            continue;
        }
        int32_t j = i;
        while (j + 1 < n && OnZeroRow(j + 1))
            ++j;
        // A single dot on the bottom row is no freeze; it takes two or more in a row. The run's
        // length comes from the dot times, while the stripe uses their pixels.
        if (j > i) {
            const int32_t x1 = DotPoint(i).X, x2 = DotPoint(j).X;
            if (x1 > 0 && x1 < x2)
                runs.push_back({x1, x2, SpeedPixel(Dots[size_t(j)].Time - Dots[size_t(i)].Time), {}, nullptr});
        }
        i = j + 1;
    }
    std::vector<TFreezeLabel>& old = LinesLayer->Freezes;
    // Captions are reused in order; the surplus goes.
    for (size_t k = runs.size(); k < old.size(); ++k)
        if (old[k].Caption)
            Free(old[k].Caption);
    TControlStyles* st = GetStyles();
    const uint8_t grey = st && st->IsDark() ? 200 : 55;
    for (size_t k = 0; k < runs.size(); ++k) {
        TFramePanel* cap = k < old.size() ? old[k].Caption : nullptr;
        if (!cap) {
            cap = HandToParent(new TFramePanel(CreateChildFrame()), u"");
            cap->SetColor(0);
            cap->SetHitMode(0);
            TFontParams font;
            cap->GetFont(font);
            font.Colors.Color = MakeColor3(grey, grey, grey);
            cap->SetFont(font);
        }
        runs[k].Caption = cap;
        runs[k].Text = FormatSpeedTime(runs[k].Duration);
        cap->SetCaption(runs[k].Text);
        const int32_t w = cap->GetPreferredWidth(), h = cap->GetHeightForWidth(w);
        cap->SetBoundsRect({(runs[k].X1 + runs[k].X2 - w) / 2, Height() * 3 / 4 - h / 2,
                            (runs[k].X1 + runs[k].X2 - w) / 2 + w, Height() * 3 / 4 - h / 2 + h});
    }
    // The lines layer paints only the stripes, so it needs a repaint just when an edge has moved.
    // The comparison must come before runs is moved into old.
    const bool same = std::equal(runs.begin(), runs.end(), old.begin(), old.end(),
                                 [](const TFreezeLabel& a, const TFreezeLabel& b) {
                                     return a.X1 == b.X1 && a.X2 == b.X2;
                                 });
    old = std::move(runs);
    if (!same)
        LinesLayer->Invalidate();
}

// Loading, text, undo -------------------------------------------------------------------------

void TSpeedRoot::ResetDots()
{
    // Empties the graph without reporting a change or renewing the freeze labels; Clear adds both,
    // and Undo goes on to load a snapshot instead.
    MouseLayer->Invalidate();
    Dots.clear();
    Lines.assign(1, TSpeedLine{});
    UpdateLine(0);
}

void TSpeedRoot::Clear()
{
    ResetDots();
    UpdateFreezeLabels();
    FireChange(true);
}

void TSpeedRoot::LoadSpeeds(const std::vector<UnicodeString>& fields, int32_t duration)
{
    if (duration < 1) {
        // A video whose length reads as 0 has no axis: an empty graph that takes no edits.
        Duration = 0;
        PixelsPerMs = 0;
        ResetDots();
        UpdateFreezeLabels();
        SetEnabled(false);
        return;
    }
    SetEnabled(true);
    Duration = duration;
    PixelsPerMs = double(GraphRect.Right - GraphRect.Left) / Duration;
    std::vector<TSpeedDot> loaded;
    const size_t pairs = std::min(fields.size() / 2, kMaxSpeedDots);  // an odd last field: cut
    loaded.reserve(pairs);
    for (size_t k = 0; k < pairs; ++k) {
        double t = 0, s = 0;
        // An unreadable time or speed drops the whole pair, so the pairs after it stay aligned.
        if (!ReadSpeedField(fields[2 * k], t) || !ReadSpeedField(fields[2 * k + 1], s))
            continue;
        loaded.push_back({0, std::clamp(t, 0.0, kMaxDotTime), std::clamp(s, 0.0, 2.0)});
    }
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const TSpeedDot& a, const TSpeedDot& b) { return a.Time < b.Time; });
    // Loading merges with the dots already present. A caller that wants to replace them must empty
    // the list first, as Undo does with ResetDots. The stable sort puts existing dots before
    // loaded ones of equal time.
    Dots.insert(Dots.end(), loaded.begin(), loaded.end());
    std::stable_sort(Dots.begin(), Dots.end(),
                     [](const TSpeedDot& a, const TSpeedDot& b) { return a.Time < b.Time; });
    Lines.resize(Dots.size() + 1);
    MouseLayer->Invalidate();
    // Moves nothing: a start of -1 with delta 0 serves to compute the video time of each dot and
    // to measure the bars.
    ShiftDots(-1, 0);
    UpdateFreezeLabels();
    // Has to follow ShiftDots, because the start, end and position lines take their video times
    // from the finished dots and their limits from the new Duration.
    LinesLayer->Resize();
    FireChange(true);
}

void TSpeedRoot::LoadSpeedsText(const UnicodeString& text, int32_t duration)
{
    std::vector<UnicodeString> fields;
    if (!text.empty()) {
        size_t start = 0;
        for (;;) {
            const size_t comma = text.find(u',', start);
            fields.push_back(text.substr(start, comma == UnicodeString::npos ? comma : comma - start));
            // Stops soon after the limit, so an overlong text is not split to its end. A trailing
            // comma only adds an empty last field: "0,1," still yields one pair.
            if (comma == UnicodeString::npos || fields.size() > 2 * kMaxSpeedDots)
                break;
            start = comma + 1;
        }
    }
    LoadSpeeds(fields, duration);
}

UnicodeString TSpeedRoot::GetSpeedsText() const
{
    UnicodeString text;
    for (const TSpeedDot& d : Dots) {
        text += FloatToStrTrim(d.Time, 3);
        text += u',';
        text += FloatToStrTrim(d.Speed, 3);
        text += u',';
    }
    // Removes the last comma. The test is needed because pop_back on an empty string is undefined.
    if (!text.empty())
        text.pop_back();
    return text;
}

void TSpeedRoot::SetDuration(int32_t ms)
{
    const double factor = Duration > 0 ? double(ms) / Duration : 1.0;
    Duration = ms;
    // The width grows with the duration, so the pixels per millisecond stay about the same: from
    // 10000 to 15000 ms, 800 pixels become 1200. The dots keep their times.
    SetSize(SpeedPixel(Width() * factor), Height());
    Resize();
}

void TSpeedRoot::PushUndo()
{
    const auto two = [](double v) { return std::round(v * 100) / 100; };
    // Saves the state as it is now, so it must be called before an edit. Start, end and position
    // are kept as pixels rounded to hundredths, not as times.
    FUndo.push_back({GetSpeedsText(), Duration, two(LinesLayer->StartX), two(LinesLayer->EndX),
                     two(LinesLayer->PositionX)});
}

void TSpeedRoot::Undo()
{
    if (FUndo.empty())
        return;
    // The drag ends first, because DragDot is an index into the list that is about to be replaced.
    MouseLayer->EndDotDrag();
    // A copy, since pop_back destroys the stored snapshot before it is used.
    const TSnapshot snap = FUndo.back();
    FUndo.pop_back();
    ResetDots();
    LoadSpeedsText(snap.Speeds, snap.Duration);
    RemoveDuplicates();
    // The end first at the right, so that neither clamps the other on the way back.
    MouseLayer->SetEndPixel(GraphRect.Right);
    MouseLayer->SetStartPixel(SpeedPixel(snap.StartX));
    MouseLayer->SetEndPixel(SpeedPixel(snap.EndX));
    MouseLayer->SetPositionPixel(SpeedPixel(snap.PositionX));
    FireChange(true);
}

void TSpeedRoot::CancelDrag()
{
    TLayerMouse* m = MouseLayer;
    if (m->DragDot >= 0 && m->DragDot < int32_t(Dots.size()))
        Undo();
    // The mouse layer has its own flags for dragging the lines, and the root has another pair for
    // the handles. Undo restores the snapshot pushed when the button went down. A drag of the
    // position pushes none, so it is left alone here.
    for (bool* flag : {&m->DraggingStart, &DraggingStart, &m->DraggingEnd, &DraggingEnd}) {
        if (*flag) {
            Undo();
            *flag = false;
        }
    }
}

void TSpeedRoot::BubbleKey(TKeyboardData& key)
{
    TFrameControl::BubbleKey(key);
    if (key.Handled || key.Kind != kdKeyDown)
        return;
    if (key.Key == vkEscape) {
        CancelDrag();
        key.Handled = true;
    } else if (key.Key == u'Z' && KeyModifiersOf(key.Shift) == ssCtrl) {
        Undo();
        key.Handled = true;
    }
}

// Start, end and position ---------------------------------------------------------------------

void TSpeedRoot::SetStart(int32_t videoMs)
{
    // Takes video time and converts it to the axis, where the freezes take up room. SetEnd does
    // the same, whereas SetPosition expects axis time already.
    LinesLayer->SetStartMs(std::nearbyint(AxisTime(videoMs)));
    PlaceHandles();
}

void TSpeedRoot::SetEnd(int32_t videoMs)
{
    LinesLayer->SetEndMs(std::nearbyint(AxisTime(videoMs)));
    PlaceHandles();
}

void TSpeedRoot::SetPosition(int32_t axisMs)
{
    LinesLayer->SetPositionMs(axisMs);
}

// The flag switches the unit as well: true gives milliseconds of video time, cut to whole numbers,
// and false gives a pixel column. GetEnd follows the same rule.
int32_t TSpeedRoot::GetStart(bool asVideoTime) const
{
    return asVideoTime ? int32_t(std::clamp(std::trunc(LinesLayer->StartVideoMs), -2e9, 2e9))
                       : SpeedPixel(LinesLayer->StartX);
}

int32_t TSpeedRoot::GetEnd(bool asVideoTime) const
{
    return asVideoTime ? int32_t(std::clamp(std::trunc(LinesLayer->EndVideoMs), -2e9, 2e9))
                       : SpeedPixel(LinesLayer->EndX);
}

// The hint ------------------------------------------------------------------------------------

void TSpeedRoot::ShowSpeedHint(TPoint p, double t, double s)
{
    // The hint lives two levels up when there are such parents, which is why its place is later
    // converted through screen coordinates. If that ancestor is no longer the hint's parent, the
    // panels are made again.
    TFrameControl* host = this;
    if (Parent() && Parent()->Parent())
        host = Parent()->Parent();
    if (!Hint || Hint->Parent() != host) {
        if (Hint)
            Free(Hint);
        Hint = HandToParent(new TFramePanel(host->CreateChildFrame()), u"SpeedHint");
        Hint->SetHitMode(0);
        Hint->SetCaptionAlignment(1);
        TControlStyles* st = GetStyles();
        if (st) {
            Hint->SetColor(st->InfoFone);
        }
        FHintSpeed = HandToParent(new TFramePanel(Hint->CreateChildFrame()), u"");
        FHintSpeed->SetColor(0);
        FHintSpeed->SetHitMode(0);
        TFontParams font;
        FHintSpeed->GetFont(font);
        font.Colors.Color = MakeColor3(131, 66, 0);
        FHintSpeed->SetFont(font);
    }
    double start = 0, added = 0;
    const bool inFreeze = FreezeAtTime(t, start, added);
    const double v = RemoveFreezes(t);
    // Within a freeze v stays at its start, so the time already spent there is added. For a freeze
    // from 1000 to 1500 and t = 1200, that is 200 ms on top of the output time of 1000.
    double o = OutputTimeAt(v);
    if (inFreeze)
        o += t - start;
    HintText = u" " + FormatSpeedTime(SpeedPixel(v)) + u" (" + FormatSpeedTime(SpeedPixel(o)) + u")";
    HintSpeedText.clear();
    // A negative s means that there is no speed to show, as for the vertical lines. The percentage
    // is cut, not rounded: 1.299 shows 129.
    if (s >= 0)
        HintSpeedText = u"- " + UTF8ToUnicode(std::to_string(int64_t(std::trunc(s * 100)))) +
                        u"%" + u" ";
    Hint->SetCaption(HintText);
    FHintSpeed->SetCaption(HintSpeedText);
    FHintSpeed->SetVisible(s >= 0);
    const int32_t gap = SpeedPixel(8 * (GetStyles() ? GetStyles()->ScaleX : 1.0));
    const int32_t tw = Hint->GetPreferredWidth();
    const int32_t sw = s >= 0 ? FHintSpeed->GetPreferredWidth() : 0;
    const int32_t w = tw + (s >= 0 ? gap + sw : 0);
    const int32_t h = Hint->GetHeightForWidth(w) + SpeedPixel(4 * (GetStyles() ? GetStyles()->ScaleY : 1.0));
    const TPoint screen = ClientToScreen(p.X, p.Y);
    const TPoint local = host == this ? p : host->ScreenToClient(screen.X, screen.Y);
    Hint->SetBoundsRect({local.X, local.Y, local.X + w, local.Y + h});
    const int32_t sh = FHintSpeed->GetHeightForWidth(sw);
    FHintSpeed->SetBoundsRect({tw + gap, (h - sh) / 2, tw + gap + sw, (h - sh) / 2 + sh});
    Hint->SetVisible(true);
}

void TSpeedRoot::HideHint()
{
    if (Hint)
        Hint->SetVisible(false);
}

// The handle strip ----------------------------------------------------------------------------

void TSpeedRoot::MouseEvent(TMouseEx& mouse)
{
    TFrameControl::MouseEvent(mouse);
    const int32_t x = mouse.Pos.X, y = mouse.Pos.Y;
    switch (mouse.Kind) {
    case fkDown: {
        // Takes the focus so that Escape and Ctrl+Z reach BubbleKey.
        SetFocus();
        if (mouse.Button != fbLeft)
            return;
        const TRect s = StartHandleRect(), e = EndHandleRect();
        const bool inY = y > s.Top - kHandleMargin && y < s.Bottom + kHandleMargin;
        DraggingStart = inY && x > s.Left - kHandleMargin && x < s.Right + kHandleMargin;
        DraggingEnd = inY && x > e.Left - kHandleMargin && x < e.Right + kHandleMargin;
        if (DraggingStart || DraggingEnd) {
            PushUndo();
            if (DraggingStart) {
                MouseLayer->StartDragX = SpeedPixel(LinesLayer->StartX);
                // Remembers where inside the handle it was gripped. With a handle from 91 to 101
                // and the start line at 100, a press at 95 stores 4; moving to 105 then gives 105
                // - 4 + 10 - 1 = 110, so the line moves by the same 10 pixels.
                HandleGrab = x - s.Left;
            } else {
                MouseLayer->EndDragX = SpeedPixel(LinesLayer->EndX);
                HandleGrab = x - e.Left;
            }
        }
        return;
    }
    case fkMove:
        // The handle's right edge sits a pixel right of the start line: keep the grab point.
        if (DraggingStart)
            MouseLayer->SetStartPixel(x - HandleGrab + StartHandleRect().Right -
                                      StartHandleRect().Left - ScaleX(1));
        else if (DraggingEnd)
            MouseLayer->SetEndPixel(x - HandleGrab);
        return;
    case fkUp: {
        const bool dragged = DraggingStart || DraggingEnd;
        DraggingStart = DraggingEnd = false;
        HandleGrab = 0;
        // The flags are cleared before this point, so the earlier result is kept in dragged. A
        // plain click on the strip reports no change.
        if (dragged)
            FireChange(true);
        return;
    }
    case fkWheel:
        if (OnWheel)
            OnWheel(mouse);
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// The mouse layer.

TLayerMouse::TLayerMouse(TDrawFrame* frame, TSpeedRoot* root) : TFrameControl(frame), Root(root)
{
    KOV_ASSERT(root);
}

void TLayerMouse::Paint(TDrawSurfaceEx* s)
{
    auto* images = FindTag<TSpeedImages>();
    const int32_t size = Root->DotSize();
    // The images are kept as a tag and made again when the dot size differs, which happens when
    // the style's scale changes. A replaced tag is removed first, and images is pointed at the new
    // set before any drawing.
    if (!images || !images->Dot || images->Dot->Params.Width != size) {
        if (images)
            RemoveTag(images);
        auto made = New<TSpeedImages>();
        made->Dot = MakeDiscImage(size, RGBAToColor32(0, 0, 255, 255));
        made->Hover = MakeDiscImage(size, RGBAToColor32(255, 128, 0, 128));
        made->Bar = MakeBarImage(RGBAToColor32(255, 128, 0, 255));
        AddTag(made.Get());
        images = made.Get();
    }
    const float width = float(ScaleY(1)) * 1.5f;
    // Bars go first so that the dots cover their joints, and the hover marker is drawn last, over
    // both.
    for (const TSpeedLine& l : Root->Lines)
        DrawBar(s, images->Bar.Get(), l.A, l.B, width);
    for (int32_t i = 0; i < int32_t(Root->Dots.size()); ++i) {
        const TRect r = Root->DotRect(i);
        s->DrawImageAt(images->Dot.Get(), kNoClipRect, r.Left, r.Top);
    }
    if (HoverMarker.X != kParked.X)
        s->DrawImageAt(images->Hover.Get(), kNoClipRect, HoverMarker.X - size / 2,
                       HoverMarker.Y - size / 2);
}

void TLayerMouse::InvalidateArea(const TRect& r)
{
    TDrawFrame* f = Frame();
    if (!f || !f->Device() || !f->ClipRef() || !(f->Flags() & dfExposed))
        return;  // not on screen: the next layout paints it whole
    // Converts from layer to device coordinates and cuts to the visible part, so an area scrolled
    // out of view causes no painting.
    const TRect d = IntersectRects(OffsetRect(r, f->DeviceOrigin().X, f->DeviceOrigin().Y),
                                   f->ClipRef()->Rect);
    if (!d.IsEmpty())
        f->Device()->InvalidateRect(d);
}

void TLayerMouse::SetHover(TPoint p)
{
    if (SameSpeedPoint(p, HoverMarker))
        return;
    const int32_t size = Root->DotSize();
    // Both the old and the new place need painting, except for the parked one, which is on no
    // screen pixel.
    for (const TPoint c : {HoverMarker, p})
        if (c.X != kParked.X)
            InvalidateArea({c.X - size / 2 - 1, c.Y - size / 2 - 1, c.X + size, c.Y + size});
    HoverMarker = p;
}

void TLayerMouse::SetPositionPixel(int32_t x)
{
    // std::clamp is undefined when its upper limit is below the lower one, which a very narrow
    // control could cause; the inner max prevents that.
    x = std::clamp(x, Root->GraphRect.Left, std::max(Root->GraphRect.Left, Root->GraphRect.Right));
    Root->LinesLayer->SetPositionMs(Root->XToTime(x));
    if (Root->OnPositionChange)
        Root->OnPositionChange(SpeedPixel(Root->LinesLayer->PositionMs));
}

void TLayerMouse::SetStartPixel(int32_t x)
{
    // The end line is applied last and so has the final word: the start cannot be dragged past it.
    // SetEndPixel mirrors this. Both callbacks receive video time, while the one for the position
    // receives axis time.
    x = std::min(std::max(x, Root->GraphRect.Left), SpeedPixel(Root->LinesLayer->EndX));
    Root->LinesLayer->SetStartMs(Root->XToTime(x));
    Root->PlaceHandles();
    if (Root->OnStartChange)
        Root->OnStartChange(Root->GetStart(true));
}

void TLayerMouse::SetEndPixel(int32_t x)
{
    x = std::min(std::max(x, SpeedPixel(Root->LinesLayer->StartX)), Root->GraphRect.Right);
    Root->LinesLayer->SetEndMs(Root->XToTime(x));
    Root->PlaceHandles();
    if (Root->OnEndChange)
        Root->OnEndChange(Root->GetEnd(true));
}

// Where squares overlap, the dot with the lowest index wins; -1 means that no dot is there.
int32_t TLayerMouse::DotAt(TPoint m) const
{
    for (int32_t i = 0; i < int32_t(Root->Dots.size()); ++i)
        if (PointInRect(Root->DotRect(i), m.X, m.Y))
            return i;
    return -1;
}

int32_t TLayerMouse::BarAt(TPoint m, TPoint& out) const
{
    const int32_t tol = const_cast<TLayerMouse*>(this)->Scale(6);
    const int32_t n = int32_t(Root->Dots.size());
    const int32_t bottom = Root->GraphRect.Bottom, mid = Root->MiddleRow();
    out = m;
    TPoint p = Root->LeftEndPoint();
    for (int32_t i = 0; i <= n; ++i) {
        TPoint c = i < n ? Root->DotPoint(i) : Root->RightEndPoint();
        // Only the local copy is lifted to the middle row. p keeps the dot's true point, which the
        // following bar starts from.
        TPoint a = p;
        if (i == 0 && c.Y >= bottom)
            c.Y = mid;
        if (i == n && n > 0 && a.Y >= bottom)
            a.Y = mid;
        p = i < n ? Root->DotPoint(i) : p;
        if (SameSpeedPoint(a, c))
            continue;
        const TRect box{std::min(a.X, c.X), std::min(a.Y, c.Y), std::max(a.X, c.X),
                        std::max(a.Y, c.Y)};
        if (!(m.X > box.Left - tol && m.X < box.Right + tol && m.Y > box.Top - tol &&
              m.Y < box.Bottom + tol))
            continue;
        // Level and upright bars are handled apart because the slope formulas below would divide
        // by zero for them.
        if (a.Y == c.Y) {
            if (std::abs(m.Y - a.Y) < tol) {
                out = {m.X, a.Y};
                return i;
            }
            continue;
        }
        if (a.X == c.X) {
            if (std::abs(m.X - a.X) < tol) {
                out = {a.X, m.Y};
                return i;
            }
            continue;
        }
        // Measures the distance along the mouse's row and along its column, and the shorter one
        // decides. For a bar from (0,0) to (100,50) and the mouse at (40,24), lineX is 48 and
        // lineY is 20, so the distances are 8 and 4. With a tolerance of 6 the bar is hit, at
        // (40,20).
        const double lineX = a.X + double(m.Y - a.Y) * (c.X - a.X) / (c.Y - a.Y);
        const double lineY = a.Y + double(m.X - a.X) * (c.Y - a.Y) / (c.X - a.X);
        const double A = std::fabs(m.X - lineX), C = std::fabs(m.Y - lineY);
        if (A >= tol && C >= tol)
            continue;
        if (A <= C)
            out = {std::clamp(SpeedPixel(lineX), box.Left, box.Right), m.Y};
        else
            out = {m.X, std::clamp(SpeedPixel(lineY), box.Top, box.Bottom)};
        return i;
    }
    return -1;
}

bool TLayerMouse::IsOnFreezeBar(TPoint p, int32_t bar) const
{
    const int32_t n = int32_t(Root->Dots.size());
    // Only a bar between two bottom-row dots qualifies; the outer bars, 0 and n, never do. Callers
    // use this to refuse the hover marker and new dots inside a freeze.
    return p.Y >= Root->GraphRect.Bottom && bar > 0 && bar < n && Root->OnZeroRow(bar - 1) &&
           Root->OnZeroRow(bar);
}

bool TLayerMouse::IsFreezeStart(int32_t i) const
{
    const int32_t n = int32_t(Root->Dots.size());
    if (i < 0 || i >= n || !Root->OnZeroRow(i))
        return false;
    // A bottom-row dot to the left means that the run began earlier, so only the leftmost dot of a
    // run is its start.
    if (i > 0 && Root->OnZeroRow(i - 1))
        return false;
    return i + 1 < n && Root->OnZeroRow(i + 1);
}

double TLayerMouse::FreezeLengthAt(int32_t i) const
{
    if (!IsFreezeStart(i) || Root->PixelsPerMs == 0)
        return 0;
    return (Root->DotPoint(i + 1).X - Root->DotPoint(i).X) / Root->PixelsPerMs;
}

void TLayerMouse::EndDotDrag()
{
    DragDot = -1;
    FreezeLength = 0;
    FreezeBroken = false;
}

void TLayerMouse::MoveDot(int32_t i, TPoint target, bool cascade)
{
    TSpeedRoot& r = *Root;
    const int32_t n = int32_t(r.Dots.size());
    if (i < 0 || i >= n)
        return;
    // The old time and speed are needed after the move, to see whether the dot entered or left
    // speed 0 and how far it went.
    const double t0 = r.Dots[size_t(i)].Time, s0 = r.Dots[size_t(i)].Speed;
    const TRect g = r.GraphRect;
    int32_t x = target.X, y = target.Y;
    const int32_t mid = r.MiddleRow();
    // Within 4 pixels the dot jumps to the middle or the bottom row, so that exactly normal speed
    // and a true freeze can be hit by hand.
    if (std::abs(y - mid) < kSnapPixels)
        y = mid;
    else if (std::abs(y - g.Bottom) < kSnapPixels)
        y = g.Bottom;
    x = std::max(x, i > 0 ? r.DotPoint(i - 1).X : g.Left);
    const bool hasN = i + 1 < n;
    int32_t limit = hasN ? r.DotPoint(i + 1).X : g.Right;
    if (s0 == 0) {
        int32_t j = i + 1;
        while (j < n && r.OnZeroRow(j))
            ++j;
        const int32_t far = j < n ? r.DotPoint(j).X : r.RightEndPoint().X;
        const int32_t gaps = j - 1 > i + 1 ? r.DotPoint(j - 1).X - r.DotPoint(i + 1).X : 0;
        limit = far - gaps;
        if (hasN)
            limit = std::min(limit, r.DotPoint(i + 1).X);
    }
    x = std::min(x, limit);
    x = std::clamp(x, g.Left, std::max(g.Left, g.Right));
    y = std::clamp(y, g.Top, std::max(g.Top, g.Bottom));
    if (g.Right <= g.Left || g.Bottom <= g.Top)
        return;
    const TSpeedDot& d = r.Dots[size_t(i)];
    // Freeze time in front of the dot before the move. It has to be read here, because
    // SetDotFromPixel rewrites both values behind the reference d.
    const double o0 = d.Time - d.VideoTime;
    r.SetDotFromPixel(i, {x, y});
    const double s1 = d.Speed;
    const bool nZero = hasN && r.Dots[size_t(i) + 1].Speed == 0;
    if (cascade) {
        if ((s0 == 0) != (s1 == 0) && nZero) {
            const TSpeedDot& nd = r.Dots[size_t(i) + 1];
            // Later dots move so that their video times survive. With D at 1000 and N at 1500,
            // dropping D to 0 beside a zero N pushes the dots after N right by 500. Raising D
            // again gives 0 - 500, so N and the dots after it go back left. N's video time still
            // holds the old value here, since only D has been renewed.
            if (s1 == 0)
                r.ShiftDots(i + 1, nd.Time - d.Time);  // a freeze D..N forms
            else
                r.ShiftDots(i, o0 - (nd.Time - nd.VideoTime));  // the freeze D..N dissolves
        } else {
            // Covers a dot that ends a freeze: dragging it from 1500 to 1700, with the freeze
            // starting at 1000, raises the freeze time from 500 to 700, and the dots behind it
            // move right by 200.
            r.ShiftDots(i, (d.Time - d.VideoTime) - o0);
        }
    }
    r.UpdateLine(i);
    r.UpdateLine(i + 1);
    if (s0 == 0 && s1 == 0 && nZero) {
        // Moved inside a freeze: its other end follows, so the freeze keeps its length.
        const TPoint np = r.DotPoint(i + 1);
        // Passes false so that the later dots are not shifted a second time. Returning right after
        // leaves the labels and the change report to the last dot of the run, so they happen once.
        MoveDot(i + 1, {np.X + SpeedPixel((d.Time - t0) * r.PixelsPerMs), np.Y}, false);
        return;
    }
    r.UpdateFreezeLabels();
    r.FireChange(false);
}

void TLayerMouse::Feedback(TMouseEx& mouse)
{
    TSpeedRoot& r = *Root;
    const TPoint m = mouse.Pos;
    const int32_t over = DotAt(m);
    // Dots take precedence over bars, and bars over the vertical lines, in the same order as a
    // press in MouseEvent picks its target.
    if (over >= 0) {
        const TRect dr = r.DotRect(over);
        r.ShowSpeedHint({dr.Right, dr.Top}, r.Dots[size_t(over)].Time, r.Dots[size_t(over)].Speed);
        return;
    }
    if (DragDot >= 0)
        return;
    TPoint out;
    const int32_t bar = BarAt(m, out);
    if (bar >= 0 && !IsOnFreezeBar(out, bar)) {
        SetHover(out);
        r.ShowSpeedHint({out.X + ScaleX(12), out.Y}, r.XToTime(out.X), r.YToSpeed(out.Y));
        return;
    }
    const int32_t tol = Scale(6);
    const TLayerLines* l = r.LinesLayer;
    // Negative means that no line is near. Later tests overwrite earlier ones, so the end line
    // wins over the start line, and that one over the position.
    double t = -1;
    if (std::fabs(l->PositionX - m.X) < tol)
        t = l->PositionMs;
    if (std::fabs(l->StartX - m.X) < tol) {
        t = l->StartMs;
        mouse.Cursor = 1;
    }
    if (std::fabs(l->EndX - m.X) < tol) {
        t = l->EndMs;
        mouse.Cursor = 1;
    }
    if (t >= 0)
        r.ShowSpeedHint({m.X + Scale(10), m.Y - Scale(5)}, t, -1);
}

void TLayerMouse::MouseEvent(TMouseEx& mouse)
{
    TFrameControl::MouseEvent(mouse);
    TSpeedRoot& r = *Root;
    // Each event starts without marker and hint; a move brings them back through Feedback if
    // something is under the mouse.
    SetHover(kParked);
    r.HideHint();
    if (r.PixelsPerMs == 0 && mouse.Kind != fkWheel)
        return;  // an empty, disabled graph takes no edits
    const TPoint m = mouse.Pos;
    const int32_t tol = Scale(6);
    switch (mouse.Kind) {
    case fkDown: {
        r.SetFocus();
        if (mouse.Button == fbRight) {
            const int32_t dot = DotAt(m);
            if (dot >= 0) {
                // A delete is an edit of its own: Ctrl+Z brings the dot back.
                r.PushUndo();
                r.DeleteDot(dot, false);
            }
            return;
        }
        if (mouse.Button != fbLeft)
            return;
        GrabOffset = {0, 0};
        DragDot = DotAt(m);
        if (DragDot >= 0) {
            const TPoint p = r.DotPoint(DragDot);
            r.PushUndo();
            FreezeLength = FreezeLengthAt(DragDot);
            // Keeps the dot from jumping to the pointer: a dot at 100 pressed at 103 stores -3,
            // and a move to 113 puts it at 110.
            GrabOffset = {p.X - m.X, p.Y - m.Y};
            return;
        }
        TPoint out;
        const int32_t bar = BarAt(m, out);
        if (bar >= 0 && !IsOnFreezeBar(out, bar)) {
            r.PushUndo();
            // Bar 2 lies between dots 1 and 2, so the new dot becomes index 2. Entry 2 is then the
            // left half of the split bar and a new entry 3 the right half. The dot must be placed
            // before InsertLine measures that half, and DragDot lets the same press go on as a
            // drag.
            r.InsertDot(bar);
            r.SetDotFromPixel(bar, out);
            r.InsertLine(bar + 1);
            r.UpdateLine(bar);
            DragDot = bar;
            return;
        }
        if (std::fabs(r.LinesLayer->StartX - m.X) < tol) {
            r.PushUndo();
            StartDragX = SpeedPixel(r.LinesLayer->StartX);
            DraggingStart = true;
            GrabOffset.X = SpeedPixel(r.LinesLayer->StartX - m.X);
        } else if (std::fabs(r.LinesLayer->EndX - m.X) < tol) {
            r.PushUndo();
            EndDragX = SpeedPixel(r.LinesLayer->EndX);
            DraggingEnd = true;
            GrabOffset.X = SpeedPixel(r.LinesLayer->EndX - m.X);
        } else {
            // Moving the position is no edit of the graph, so it pushes no undo step.
            DraggingPosition = true;
            SetPositionPixel(m.X);
        }
        if (DraggingStart || DraggingEnd)
            mouse.Cursor = 1;
        return;
    }
    case fkMove:
        // The upper bound matters because an Undo or a deletion may have shortened the list since
        // the press.
        if (DragDot >= 0 && DragDot < int32_t(r.Dots.size())) {
            MoveDot(DragDot, {m.X + GrabOffset.X, m.Y + GrabOffset.Y}, true);
            if (IsFreezeStart(DragDot)) {
                // While the freeze is whole, each move saves a snapshot, so the newest one holds
                // its last intact state. Once the dot has left the bottom row no more are saved,
                // and Undo can return to that state when the dot comes back.
                if (!FreezeBroken) {
                    r.PushUndo();
                    FreezeLength = FreezeLengthAt(DragDot);
                } else {
                    // Back on the zero row after leaving the freeze it started: the freeze
                    // comes back as it was and the drag ends.
                    FreezeLength = FreezeLengthAt(DragDot);
                    r.Undo();
                    FreezeBroken = false;
                }
            } else if (FreezeLength > 0) {
                FreezeBroken = true;
            }
        } else if (DraggingPosition) {
            SetPositionPixel(m.X);
        } else if (DraggingStart) {
            SetStartPixel(m.X + GrabOffset.X);
            mouse.Cursor = 1;
        } else if (DraggingEnd) {
            SetEndPixel(m.X + GrabOffset.X);
            mouse.Cursor = 1;
        }
        // Runs after the move so that the hint shows the dot's new time and speed.
        Feedback(mouse);
        return;
    case fkUp: {
        mouse.Cursor = 0;
        GrabOffset = {0, 0};
        // Ends the drag before RemoveDuplicates, whose deletions would make the index in DragDot
        // point to another dot.
        EndDotDrag();
        r.RemoveDuplicates();
        DraggingStart = DraggingEnd = false;
        // A released position drag reports no change here, as OnPositionChange was already called
        // at each step.
        if (!DraggingPosition)
            r.FireChange(true);
        DraggingPosition = false;
        return;
    }
    case fkWheel:
        // The root hands the wheel on to OnWheel. This is also why the wheel passes the early
        // return for a graph without a scale.
        r.MouseEvent(mouse);
        return;
    default:
        return;
    }
}

void TLayerMouse::MouseLeave()
{
    // No further move arrives here after the mouse has left, so marker and hint must be cleared
    // now or they would stay.
    SetHover(kParked);
    Root->HideHint();
    TFrameControl::MouseLeave();
}

}  // namespace kov

/*
 * Draws and edits a clip's volume curve and its two fades. LoadClipEnvelope fills the control,
 * SetZoom sets the scales, and StoreClipEnvelope writes the result back to a clip. Points hold X
 * in units of 44.1 per millisecond of the sound file and Y as gain times 65536. HitTest leaves its
 * find in HitIndex and HitPos, and MouseEvent builds on them, so it must run after the hit test
 * for the same position. A drag changes the graph at once but only counts its changes; OnChange
 * follows on release.
 */
#include "qxKovWaveEnvelope.h"
#include "qxKovTimeText.h"
#include "qxKovMusicUtils.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxColors.h"
#include "qxCommFrameControls.h"
#include "qxPathData.h"
#include "qxRasterizerUtils.h"
#include "qxDrawFrames.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxControlsCommon.h"
#include "qxImage.h"
#include "qxTextElement.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kov {

namespace {

// Gain 1 in the points' fixed-point levels: 32768 is half, 131072 double.
constexpr int32_t kUnity = 65536;
// X of the single point that stands for a plain level without a curve. It is negative, so a press
// on the line that adds a real point removes it.
constexpr int32_t kLevelOnlyX = -67108863;

// Clamps before the cast, because converting a double outside the int range is undefined. Halves
// go to the even number in the default rounding mode: 2.5 gives 2.
int32_t RoundEnv(double v)
{
    return int32_t(std::nearbyint(std::clamp(v, -2147483647.0, 2147483647.0)));
}

// Widens byte by byte, so it fits plain ASCII only.
UnicodeString Ascii(const char* s)
{
    UnicodeString r;
    for (; *s; ++s)
        r += char16_t(*s);
    return r;
}

}  // namespace

// A gain of 0.5 reads "50%" or "-6.021 dB", a gain of 2 "200%" or "+6.021 dB".
UnicodeString FormatEnvelopeLevel(double gain, bool decibels)
{
    char buf[64];
    if (!decibels) {
        std::snprintf(buf, sizeof buf, "%.0f%%", std::nearbyint(gain * 100));
        return Ascii(buf);
    }
    // Close to unity the logarithm would print as a signed zero, so a fixed text stands in.
    if (std::fabs(gain - 1) < 0.0001)
        return u" 0.0 dB";
    // Zero has no finite logarithm, so it is answered before log10 is called.
    if (gain <= 0)
        return u"-inf dB";
    std::snprintf(buf, sizeof buf, "%.3f", 20 * std::log10(gain));
    UnicodeString t = Ascii(buf);
    if (t.empty() || t[0] != u'-')
        t.insert(t.begin(), u'+');
    return t + u" dB";
}

// Keeps a single picture, for the last colour and scale. The pointer is borrowed: a call with
// another colour or scale replaces the image, so a caller that needs it longer must hold its own
// reference.
TImage* EnvelopeMarkerImage(TColor32 color, double scale)
{
    static TRef<TImage> image;  // for the run, shared by every envelope
    static TColor32 madeColor = 0;
    static double madeScale = 0;
    // A scale that isn't finite counts as 1, and the clamp keeps the bitmap between 2 and 56
    // pixels a side.
    const double s = std::clamp(std::isfinite(scale) ? scale : 1.0, 0.25, 8.0);
    if (image && madeColor == color && madeScale == s)
        return image.Get();
    const int32_t n = int32_t(std::ceil(7 * s));
    auto raster = New<TRasterHelper>();
    raster->BeginPaint(n, n);
    TPathData disc;
    AddPathEllipse(disc, n / 2.0f, n / 2.0f, float(3 * s), float(3 * s));
    raster->Color = color;
    raster->DrawPath(disc, false);
    TRef<TDirectBitmap> bmp = raster->EndPaint();
    image = CreateImageFromBitmap(bmp.Get(), true, u"EnvelopeAddMarker");
    madeColor = color;
    madeScale = s;
    return image.Get();
}

TWaveEnvelope::TWaveEnvelope(TDrawFrame* frame) : TFrameControl(frame)
{
    Graph = New<TGraphPointList>();
    if (TControlStyles* s = GetStyles()) {
        Graph->LineWidth = float(Graph->LineWidth * s->ScaleX);
        Graph->PointRadius = float(Graph->PointRadius * s->ScaleX);
    }
}

void TWaveEnvelope::Dispose()
{
    // Must come before the handlers are cleared, or OnDragEnd would not be told.
    if (DragState != 0)
        EndDrag();  // gone mid-drag: whoever scrolls for it stops
    OnDragEnd = nullptr;
    AddMarker = nullptr;  // a child: freed with the others
    HintText.Reset();
    LineCache.reset();
    Graph.Reset();
    OnWheel = nullptr;
    OnAutoScroll = nullptr;
    OnGetTimes = nullptr;
    OnChange = nullptr;
    TFrameControl::Dispose();
}

// The control's bounds widened for dots at the edges and for levels above 131072, which lie over
// the top. With Height 100 and TopLevel 196608 that is 50 pixels more, plus the margin of 5. The
// product is made in 64 bits so it can't overflow.
TRect TWaveEnvelope::PaintRect() const
{
    const int32_t over =
        5 + std::max(0, int32_t(int64_t(Height()) * (TopLevel - 131072) / 131072));
    return {-4, -over, Width() + 4, Height() + 5};
}

// Gives the same widened area that HitTest accepts, so dots outside the bounds can be grabbed.
void TWaveEnvelope::GetClientRect(TRect& r)
{
    r = PaintRect();
}

void TWaveEnvelope::SetEnvelope(const UnicodeString& text, float factor)
{
    if (Graph && Graph->Count > 0) {
        auto fresh = New<TGraphPointList>();
        fresh->ScaleX = Graph->ScaleX;
        fresh->ScaleY = Graph->ScaleY;
        Graph = fresh;
    }
    // A factor that is negative or not finite counts as 1.
    if (!std::isfinite(factor) || factor < 0)
        factor = 1;
    if (!text.empty()) {
        TopLevel = kUnity;
        auto read = New<TGraphPointList>();
        ReadVolumeParams(read.Get(), text);
        for (int32_t i = 0; i < read->Count; ++i) {
            const TGraphPoint p = read->Get(i);
            const int32_t y = RoundEnv(float(float(p.Y) * factor));
            Graph->Add(p.X, y);
            TopLevel = std::max(TopLevel, y);
        }
    } else {
        // Without curve text the factor becomes one level-only point: 0.8 gives 52429. GetEnvelope
        // turns it back into a factor.
        const int32_t y = RoundEnv(float(factor * 65536.0f));
        Graph->Add(kLevelOnlyX, y);
        TopLevel = std::max(y, kUnity);
    }
    // TopLevel decides how far PaintRect reaches up, so it stops at the highest level the graph
    // allows.
    TopLevel = std::min(TopLevel, Graph->MaxY);
    // Loading isn't an edit: a count left over would fire OnChange at the next release.
    ChangeCount = 0;
    if (Frame())
        Frame()->Invalidate();
}

void TWaveEnvelope::GetEnvelope(UnicodeString& text, float& factor) const
{
    text = WriteVolumeParams(Graph.Get());
    // The factor matters only when there is no text; it is then the first point's level, 52429
    // giving about 0.8. With text the levels are in the points and the factor stays 1.
    factor = 1.0f;
    if (Graph->Count > 0 && text.empty())
        factor = float(Graph->Get(0).Y) / 65536.0f;
}

void TWaveEnvelope::SetColors(TColor32 point, TColor32 line, TColor32 fill)
{
    Graph->PointColor = point;
    Graph->LineColor = line;
    Graph->FillColor = fill;
}

// Takes pixels per millisecond. It must run again after a change of height or file offset, since
// the vertical scale and ScrollX are worked out here.
void TWaveEnvelope::SetZoom(double zoom)
{
    Zoom = zoom;
    Graph->ScaleX = zoom / 44.1;
    // Level 131072 lies Height - 2 pixels above zero, so at a height of 102 unity sits 50 pixels
    // up.
    Graph->ScaleY = double(Height() - 2) / 131072;
    ScrollX = RoundEnv(FileOffsetMs * Zoom);
    UpdateFadeX();
    int32_t left = -4;
    // The viewport's left edge in this control's coordinates, no less than the paint margin of -4.
    // An unchanged value means nothing scrolled, and a drag needs no correction.
    if (ScrollBox)
        left = std::max(ScrollBox->ClientToScreen(0, 0).X - ClientToScreen(0, 0).X, -4);
    if (left == VisibleLeft)
        return;
    VisibleLeft = left;
    // The list scrolled under a drag: the dragged item goes back under the mouse.
    if (DragState != 0) {
        // The mouse was kept in screen coordinates because the local ones shift as the control
        // scrolls.
        const TPoint m = ScreenToClient(LastMouseScreen.X, LastMouseScreen.Y);
        if (DragState == 1)
            DragPoint(m.X, m.Y);
        else
            DragFadeHandle(m.X);
    }
}

void TWaveEnvelope::UpdateFadeX()
{
    const int32_t last = std::max(0, Width() - 1);
    FadeInX = std::clamp(RoundEnv(FadeInMs * Zoom), 0, last);
    // Measured back from the last column: at width 500 and zoom 0.1 a fade of 1000 ms gives 399,
    // and no fade gives 499. DragFadeHandle uses the reverse.
    FadeOutX = std::clamp(Width() - RoundEnv(FadeOutMs * Zoom) - 1, 0, last);
}

void TWaveEnvelope::UpdateTopLevel()
{
    // Starts at unity, so the top doesn't sink below it when all points are lower.
    int32_t top = kUnity;
    for (int32_t i = 0; i < Graph->Count; ++i)
        top = std::max(top, Graph->Get(i).Y);
    TopLevel = std::min(top, Graph->MaxY);
    if (Frame())
        Frame()->Invalidate();
}

void TWaveEnvelope::Paint(TDrawSurfaceEx* surface)
{
    if (!Graph)
        return;
    const int32_t w = Width(), h = Height();
    surface->FillRect({0, h / 2, w, h / 2 + 1}, 0x40000000);
    // The owner supplies the current zoom, start and file offset at each paint, before the fades
    // and the line are placed with them.
    if (OnGetTimes) {
        Zoom = OnGetTimes(this, StartMs, FileOffsetMs);
        ScrollX = RoundEnv(FileOffsetMs * Zoom);
    }
    UpdateFadeX();
    // The line with its dots and shading over the columns the viewport shows.
    const TRect pr = PaintRect();
    TRect vis = pr;
    if (ScrollBox) {
        const TPoint s = ScrollBox->ClientToScreen(0, 0), me = ClientToScreen(0, 0);
        vis.Left = std::max(vis.Left, s.X - me.X);
        vis.Right = std::min(vis.Right, s.X + ScrollBox->Width() - me.X);
    }
    // Limits the width of the bitmap LineImage makes.
    vis.Right = std::min(vis.Right, vis.Left + kMaxEnvelopeColumns);
    if (vis.Left < vis.Right && vis.Top < vis.Bottom) {
        if (TImage* image = LineImage(vis, h))
            surface->DrawImageAt(image, vis, vis.Left, vis.Top);
    } else {
        // Nothing is in view, so the cached picture's memory is given back.
        LineCache.reset();
    }
    surface->FillRect({0, 0, FadeInX, 2}, HandleColor);
    surface->FillRect({FadeOutX, 0, w, 2}, HandleColor);
    // The corner handles, where the hit test finds them.
    const double sc = GetStyles() ? GetStyles()->ScaleX : 1.0;
    // At scale 1 each handle spans 7 columns, the left one from FadeInX - 2 to FadeInX + 4.
    // HitTest repeats these sizes but starts b pixels higher, so change both together.
    const int32_t a = RoundEnv(6 * sc), b = RoundEnv(2 * sc);
    surface->FillRect({FadeInX - b, 0, FadeInX - b + a + 1, a + 1 - b}, HandleColor);
    surface->FillRect({FadeOutX + b - a - 1, 0, FadeOutX + b, a + 1 - b}, HandleColor);
    if (HintVisible)
        PaintHint(surface);
}

void TWaveEnvelope::PaintHint(TDrawSurfaceEx* surface)
{
    const UnicodeString text = HintLeft + HintRight;
    if (text.empty() || !Frame())
        return;
    // The text element is made again only when the wording changes; moving the mouse merely moves
    // the box.
    if (!HintText || text != HintTextFor) {
        TFontParams font;
        GetFont(font);
        HintText = Frame()->CreateTextElement(text, 1, int32_t(text.size()), font, 0);
        HintTextFor = text;
    }
    if (!HintText)
        return;
    // Above the mouse and right of it, or left where the editor ends; kept inside the editor.
    const TRect line = HintText->GetLineRect({0, 0});
    const int32_t w = HintText->GetWidth() + 8, h = line.Height() + 4;
    const TPoint me = ClientToScreen(0, 0);
    const TPoint m{LastMouseScreen.X - me.X, LastMouseScreen.Y - me.Y};
    int32_t x = m.X + 12;
    if (x + w > Width())
        x = m.X - 12 - w;
    x = std::clamp(x, 0, std::max(0, Width() - w));
    const int32_t y = std::clamp(m.Y - h - 4, 0, std::max(0, Height() - h));
    const TRect box{x, y, x + w, y + h};
    surface->FillRect(box, 0xF0FFFFE8);
    surface->FillRect({box.Left, box.Top, box.Right, box.Top + 1}, 0xFF808080);
    surface->FillRect({box.Left, box.Bottom - 1, box.Right, box.Bottom}, 0xFF808080);
    surface->FillRect({box.Left, box.Top, box.Left + 1, box.Bottom}, 0xFF808080);
    surface->FillRect({box.Right - 1, box.Top, box.Right, box.Bottom}, 0xFF808080);
    // The offsets of 4 and 2 are half the padding added to the box. The line's own top is taken
    // off because it need not be 0.
    surface->DrawText(HintText.Get(), {x + 4, y + 2 - line.Top}, box);
}

// Repaints even when the flag is unchanged, since ShowHint may have put in new text.
void TWaveEnvelope::SetHintVisible(bool visible)
{
    HintVisible = visible;
    if (Frame())
        Frame()->Invalidate();
}

TImage* TWaveEnvelope::LineImage(const TRect& vis, int32_t h)
{
    // The picture is made again only when what it shows changed.
    uint64_t key = 1469598103934665603ull;
    // Folds each value into the key by xor and multiply, so order counts. Anything new that alters
    // the picture must be mixed in as well, or the old one stays on screen.
    const auto mix = [&key](uint64_t v) {
        key = (key ^ v) * 1099511628211ull;
    };
    for (const int64_t v : {int64_t(vis.Left), int64_t(vis.Top), int64_t(vis.Right),
                            int64_t(vis.Bottom), int64_t(h), int64_t(ScrollX),
                            int64_t(Graph->PointColor), int64_t(Graph->LineColor),
                            int64_t(Graph->FillColor), int64_t(Graph->Count)})
        mix(uint64_t(v));
    // The scales are fractions, so they enter as whole billionths.
    mix(uint64_t(std::llround(Graph->ScaleX * 1e9)));
    mix(uint64_t(std::llround(Graph->ScaleY * 1e9)));
    // X fills the upper 32 bits and Y the lower. Going through uint32_t keeps a negative value's
    // sign from spreading into the other half.
    for (int32_t i = 0; i < Graph->Count; ++i)
        mix((uint64_t(uint32_t(Graph->Points[size_t(i)].X)) << 32) |
            uint32_t(Graph->Points[size_t(i)].Y));
    if (LineCache && LineCache->Key == key)
        return LineCache->Image.Get();
    if (!LineCache)
        LineCache = std::make_unique<TLineCache>();
    LineCache->Key = key;
    // The key is already set, so an empty graph is remembered as "no picture" and isn't worked out
    // again at each paint.
    LineCache->Image.Reset();
    if (Graph->Count == 0)
        return nullptr;
    // Only the points on these columns and one on either side are drawn.
    const double sx = Graph->ScaleX;
    // The margin takes in dots whose centre is outside the columns but whose edge reaches in.
    const double from = ScrollX + vis.Left - Graph->PointRadius - 2;
    const double to = ScrollX + vis.Right + Graph->PointRadius + 2;
    int32_t first = 0, last = Graph->Count - 1;
    // Moves on while the next point is still left of the view, which keeps one point before it.
    // With points at pixels 0, 100 and 300 and a view from 150, first stops at the one at 100, so
    // the line enters at the right slope.
    while (first < Graph->Count - 1 && double(Graph->Points[size_t(first) + 1].X) * sx < from)
        ++first;
    while (last > first && double(Graph->Points[size_t(last) - 1].X) * sx > to)
        --last;
    // The line and its shading end at the clip's edges; dots may reach over them.
    Graph->ClipLeft = ScrollX;
    // Added in 64 bits and capped, as a long file at high zoom could pass the int range.
    Graph->ClipRight = int32_t(std::min<int64_t>(int64_t(ScrollX) + Width(), 2147483647));
    auto bmp = New<TDirectBitmap>(vis.Width(), vis.Height(), A8R8G8B8);
    // The two offsets turn file pixels into bitmap pixels: the leftmost column shown, and the row
    // where level 0 lies.
    Graph->Draw(bmp.Get(), float(ScrollX + vis.Left), float(h - 1 - vis.Top), first, last);
    LineCache->Image = CreateImageFromBitmap(bmp.Get(), true, u"");
    return LineCache->Image.Get();
}

// Gives the ends of the piece after point h. Piece -1 runs level from the left edge to the first
// point, and the last one level from the last point to the right edge. False for an empty graph or
// an index outside these; ShowAddMarker and the line press both depend on that.
bool TWaveEnvelope::GetSegment(int32_t h, TGraphPoint& a, TGraphPoint& b) const
{
    if (h < -1 || h >= Graph->Count || Graph->Count == 0)
        return false;
    const double sx = Graph->ScaleX;
    // Dividing by the scale turns the edge's pixels into point units; without a scale the edge
    // can't be placed and 0 is used.
    if (h == -1)
        a = {sx > 0 ? RoundEnv(ScrollX / sx) : 0, Graph->Get(0).Y};
    else
        a = Graph->Get(h);
    if (h + 1 < Graph->Count)
        b = Graph->Get(h + 1);
    else
        b = sx > 0 ? TGraphPoint{RoundEnv((ScrollX + Width()) / sx), a.Y} : a;
    return true;
}

// Points win over lines and lines over the fade handles. HitPos depends on the result: for a point
// or handle its offset from the mouse, for a line the place along the segment from 0 to 1 and the
// distance from it.
int32_t TWaveEnvelope::HitTest(int32_t x, int32_t y)
{
    if (!Graph || !PointInRect(PaintRect(), x, y))
        return ehNone;
    int32_t result = ehNone;
    const float radius = Graph->PointRadius;
    const int32_t base = Height() - 1 - y;
    // A mouse in the frame of the segment start + t d, offset s along the unit normal.
    auto onSegment = [&](std::pair<float, float> s, std::pair<float, float> e, float limit,
                         std::pair<float, float>& hit) {
        const double dx = e.first - s.first, dy = e.second - s.second;
        // Refuses a segment too short to have a direction, which would divide by zero below. A
        // vertical one passes.
        if (!(dx > 0.00001 || std::fabs(dy) > 0.00001))
            return false;
        const double len2 = dx * dx + dy * dy, len = std::sqrt(len2);
        const double mx = -s.first, my = -s.second;  // the mouse relative to the start
        // The mouse projected onto the segment: from -10 to 10 on a level line with the mouse at
        // 0, t is 0.5. n is the distance at right angles.
        const double t = (mx * dx + my * dy) / len2;
        const double n = (-mx * dy + my * dx) / len;
        if (t < 0 || t > 1 || std::fabs(n) > limit)
            return false;
        hit = {float(t), float(n)};
        return true;
    };
    for (int32_t i = 0; i < Graph->Count; ++i) {
        // Positions are relative to the mouse, so the mouse is the origin in the tests that
        // follow.
        const auto v = Graph->PointPos(i, ScrollX + x, base);
        const double ax = v.first - 0.5, ay = v.second - 0.5;
        // The reach is about 1.4 times the radius plus 1, wider than the dot: a radius of 3 can be
        // caught from some 5.7 pixels.
        if (ax * ax + ay * ay <= 2.0 * (radius + 1) * (radius + 1)) {
            HitPos = v;
            HitIndex = i;
            result = ehPoint;
            // The loop goes on, so of two dots on the same spot the later one is taken, and a dot
            // still beats a line found earlier.
            continue;
        }
        if (result != ehNone)
            continue;
        const std::pair<float, float> start =
            i == 0 ? std::pair<float, float>{float(-x), v.second}
                   : Graph->PointPos(i - 1, ScrollX + x, base);
        std::pair<float, float> hit;
        if (onSegment(start, v, radius + 2, hit)) {
            HitPos = hit;
            // Names the point left of the segment, -1 before the first one, as GetSegment expects.
            HitIndex = i - 1;
            result = ehLine;
        }
    }
    // The level tail from the last point to the right edge isn't covered by the loop.
    if (result == ehNone && Graph->Count > 0) {
        const auto s = Graph->PointPos(Graph->Count - 1, ScrollX + x, base);
        const std::pair<float, float> e{float(Width() - x), s.second};
        std::pair<float, float> hit;
        if (onSegment(s, e, radius + 1, hit)) {
            HitPos = hit;
            HitIndex = Graph->Count - 1;
            result = ehLine;
        }
    }
    // The handles come last, so a point lying in a corner can still be grabbed.
    if (result == ehNone) {
        const double sc = GetStyles() ? GetStyles()->ScaleX : 1.0;
        const int32_t a = RoundEnv(6 * sc), b = RoundEnv(2 * sc);
        const TRect out{FadeOutX + b - a - 1, -b, FadeOutX + b, -b + a + 1};
        const TRect in{FadeInX - b, -b, FadeInX - b + a + 1, -b + a + 1};
        if (PointInRect(out, x, y)) {
            HitPos = {float(FadeOutX - x), 0};
            result = ehFadeOut;
        } else if (PointInRect(in, x, y)) {
            HitPos = {float(FadeInX - x), 0};
            result = ehFadeIn;
        }
    }
    return result;
}

// Takes pixels from the file's start and from level 0. The point stays between its neighbours and
// inside the clip, so the order by X holds during a drag. dropped tells that it was pulled off the
// curve.
bool TWaveEnvelope::MovePointTo(int32_t i, double px, double py, bool& dropped)
{
    dropped = false;
    const double sx = Graph->ScaleX, sy = Graph->ScaleY;
    if (i < 0 || i >= Graph->Count || !(sx > 0) || !(sy > 0))
        return false;
    int32_t y = std::clamp(RoundEnv(py / sy), 0, Graph->MaxY);
    if (std::abs(y - kUnity) <= RoundEnv(3 / sy))
        y = kUnity;  // unity snaps within three pixels
    int32_t x = RoundEnv(px / sx);
    const bool hasPrev = i > 0, hasNext = i + 1 < Graph->Count;
    int32_t lower = RoundEnv(ScrollX / sx);
    if (hasPrev)
        lower = std::max(lower, Graph->Get(i - 1).X);
    if (x < lower) {
        // Up to 32 pixels past the bound the point sticks to it; further out it counts as pulled
        // off.
        if ((double(lower) - x) * sx >= 32) {
            dropped = true;
            if (hasPrev || hasNext) {
                // A dropped point is laid exactly on a neighbour, so it makes no bend of its own.
                // It still exists, and moving the mouse back within the same drag brings it out
                // again.
                const TGraphPoint n = Graph->Get(hasPrev ? i - 1 : 1);
                x = n.X;
                y = n.Y;
            } else {
                // With no neighbour to hide on, the only point goes to a negative X and keeps its
                // level.
                x = std::min(x, -1);
            }
        } else {
            x = lower;
        }
    }
    if (!dropped) {
        int32_t upper = RoundEnv((ScrollX + Width()) / sx);
        if (hasNext)
            upper = std::min(upper, Graph->Get(i + 1).X);
        if (x > upper) {
            if ((double(x) - upper) * sx >= 32) {
                dropped = true;
                if (hasNext || hasPrev) {
                    const TGraphPoint n = Graph->Get(hasNext ? i + 1 : i - 1);
                    x = n.X;
                    y = n.Y;
                } else {
                    x = RoundEnv(ScrollX - 5 / sx);
                }
            } else {
                x = upper;
            }
        }
    }
    // DragPoint counts a change only when this answers true.
    return Graph->SetPoint(i, x, y);
}

void TWaveEnvelope::DragPoint(int32_t x, int32_t y)
{
    double k = 1;
    // With this bit set the drag holds to the axis on which the mouse has moved further since the
    // press. Held vertical, it also slows to a third for fine levels.
    if (MouseShift & 2) {
        const int32_t dx = std::abs(x - MouseDownPos.X), dy = std::abs(y - MouseDownPos.Y);
        if (dx <= dy) {
            x = MouseDownPos.X;
            k = 1.0 / 3;
        } else {
            y = MouseDownPos.Y;
        }
    }
    HideAddMarker();
    const double sy = Graph->ScaleY;
    double h = Height() - 1 - y;
    if (k != 1 && sy > 0) {
        const double g = GrabOffset.second, o = DragOrigin.Y;
        // Works in levels: only the distance from the level at the press is reduced. From 65536, a
        // mouse asking for 98304 gets 76459.
        h = g + (o + ((h - g) / sy - o) * k) * sy;
    }
    bool dropped = false;
    if (MovePointTo(DragIndex, ScrollX + x + GrabOffset.first, h - GrabOffset.second, dropped)) {
        if (dropped)
            SetHintVisible(false);
        else
            ShowHint(DragIndex);
        UpdateTopLevel();
        ++ChangeCount;
    }
}

void TWaveEnvelope::DragFadeHandle(int32_t x)
{
    // Pixels are divided by Zoom below to get milliseconds.
    if (!(Zoom > 0))
        return;
    const int32_t p = x + RoundEnv(GrabOffset.first);
    const int32_t oldIn = FadeInMs, oldOut = FadeOutMs;
    if (DragIndex == -1) {
        // Each handle stops at the other, so the fades can't cross.
        FadeInX = p < 0 ? 0 : std::min(p, FadeOutX);
        FadeInMs = RoundEnv(FadeInX / Zoom);
    } else {
        FadeOutX = p < FadeInX ? FadeInX : std::min(p, Width() - 1);
        FadeOutMs = RoundEnv((Width() - 1 - FadeOutX) / Zoom);
    }
    ShowHint(DragIndex);
    if (Frame())
        Frame()->Invalidate();
    // Compared in milliseconds, so pressing a handle without moving it reports no change.
    if (FadeInMs != oldIn || FadeOutMs != oldOut)
        ++ChangeCount;
}

// An index from 0 on is a point, -1 the fade in and -2 the fade out, the codes DragIndex uses too;
// any other hides the hint.
void TWaveEnvelope::ShowHint(int32_t index)
{
    const bool db = Settings && Settings->ShowDecibels;
    if (index >= 0 && index < Graph->Count) {
        const TGraphPoint p = Graph->Get(index);
        // From file time to timeline time: X 88200 is 2000 ms in the file, and with StartMs 5000
        // and a file offset of 500 the hint shows 6500 ms.
        const int64_t ms = int64_t(StartMs) + RoundEnv(p.X / 44.1) - FileOffsetMs;
        HintLeft = FormatEnvelopeTime(ms, true) + (db ? u" " : u" - ");
        HintRight = FormatEnvelopeLevel(p.Y / 65536.0, db);
    } else if (index == -1 || index == -2) {
        const bool in = index == -1;
        HintLeft = (Settings ? (in ? Settings->FadeInCaption : Settings->FadeOutCaption)
                             : UnicodeString(in ? u"Fade In" : u"Fade Out")) +
                   u" - ";
        HintRight = FormatEnvelopeTime(in ? FadeInMs : FadeOutMs, false);
    } else {
        SetHintVisible(false);
        return;
    }
    SetHintVisible(true);
}

void TWaveEnvelope::FireChange()
{
    if (OnChange)
        OnChange(this);
}

// Mixes the segment's ends by t as the press in MouseEvent does, so the marker shows where a new
// point would go.
void TWaveEnvelope::ShowAddMarker(int32_t h, float t)
{
    TGraphPoint a, b;
    if (!GetSegment(h, a, b)) {
        HideAddMarker();
        return;
    }
    a.Y = std::min(a.Y, Graph->MaxY);
    b.Y = std::min(b.Y, Graph->MaxY);
    const int32_t mx = RoundEnv((1 - t) * float(a.X) + t * float(b.X));
    const int32_t my = RoundEnv((1 - t) * float(a.Y) + t * float(b.Y));
    const double scale = GetStyles() ? GetStyles()->ScaleX : 1.0;
    TImage* image = EnvelopeMarkerImage(BlendColor32(Graph->LineColor, 0xFF000000, 80), scale);
    if (!image || !Frame())
        return;
    if (!AddMarker) {
        // Made on first need and owned as a child; afterwards it is only moved, shown and hidden.
        AddMarker = HandToParent(new TFrameImage(CreateChildFrame()), u"addmarker");
        AddMarker->SetHitThreshold(256);  // the press goes to the line below it
    }
    if (AddMarker->GetImage() != image)
        AddMarker->SetImage(image, false, 0);
    // The disc's centre on the pixel of the new point.
    const double cx = RoundEnv(mx * Graph->ScaleX - ScrollX) + 0.5;
    const double cy = RoundEnv(Height() - 1 - my * Graph->ScaleY) + 0.5;
    AddMarker->SetPosition(int32_t(std::floor(cx - AddMarker->Width() / 2.0)),
                           int32_t(std::floor(cy - AddMarker->Height() / 2.0)));
    if (!AddMarker->GetVisible())
        AddMarker->SetVisible(true);
}

void TWaveEnvelope::HideAddMarker()
{
    if (AddMarker && AddMarker->GetVisible())
        AddMarker->SetVisible(false);
}

void TWaveEnvelope::EndDrag()
{
    // Cleared first, so a handler that looks at the control finds the drag over.
    DragState = 0;
    if (OnDragEnd)
        OnDragEnd(this);
}

void TWaveEnvelope::MouseLeave()
{
    HideAddMarker();
    // During a drag the mouse may leave the control, and the hint stays with the dragged item.
    if (DragState == 0 && HintVisible)
        SetHintVisible(false);
    TFrameControl::MouseLeave();
}

void TWaveEnvelope::MouseEvent(TMouseEx& mouse)
{
    // A handler called below may drop the last other reference; this one keeps the object alive to
    // the end of the method.
    auto keep = TRef<TWaveEnvelope>::Share(this);
    // Noted before anything else, as DragPoint, PaintHint and SetZoom read these instead of the
    // event.
    LastMouseScreen = mouse.ScreenPos;
    MouseShift = mouse.Shift;
    if (mouse.Kind == fkWheel && OnWheel) {
        OnWheel(mouse);
        return;
    }
    const int32_t x = mouse.Pos.X, y = mouse.Pos.Y;
    switch (mouse.Kind) {
    case fkDown:
        // Another button pressed during a drag must not start a second action.
        if (mouse.Captured)
            break;
        if (mouse.Button == fbLeft && mouse.HitResult == ehPoint) {
            HideAddMarker();
            DragState = 1;
            MouseDownPos = mouse.Pos;
            // The distance from mouse to point is kept through the drag, so the point doesn't jump
            // to the mouse when it is first moved.
            GrabOffset = HitPos;
            DragIndex = HitIndex;
            DragOrigin = Graph->Get(DragIndex);
        } else if (mouse.Button == fbLeft && mouse.HitResult == ehLine) {
            HideAddMarker();
            TGraphPoint a, b;
            if (!GetSegment(HitIndex, a, b) || !OnChange)
                break;
            const float t = HitPos.first;
            // The new point lies on the line, so adding it leaves the curve's shape as it was:
            // between levels 65536 and 32768 at t 0.25 it gets 57344.
            const int32_t nx = RoundEnv((1 - t) * float(a.X) + t * float(b.X));
            const int32_t ny = RoundEnv((1 - t) * float(a.Y) + t * float(b.Y));
            Graph->Insert(HitIndex + 1, nx, ny);
            DragIndex = HitIndex + 1;
            // Points before the file's start, such as the level-only one, go once there is a real
            // point. Each removal shifts the new point down by one.
            while (Graph->Count > 0 && Graph->Get(0).X < 0 && Graph->Delete(0))
                --DragIndex;
            // The new point had a negative X itself and was removed too. There is nothing to drag,
            // so the change is reported at once.
            if (DragIndex < 0) {
                Graph->Sort();
                FireChange();
                ChangeCount = 0;
                break;
            }
            // Measured again because HitPos describes the line, not the point just added.
            GrabOffset = Graph->PointPos(DragIndex, ScrollX + x, Height() - 1 - y);
            ShowHint(DragIndex);
            DragState = 1;
            MouseDownPos = mouse.Pos;
            UpdateTopLevel();
            // The insertion counts by itself, so releasing without a move still fires OnChange.
            ++ChangeCount;
            DragOrigin = Graph->Get(DragIndex);
        } else if (mouse.Button == fbRight && mouse.HitResult == ehPoint && OnChange) {
            if (Graph->Count >= 2) {
                if (Graph->Delete(HitIndex))
                    FireChange();
            } else if (Graph->Count == 1) {
                // The only point keeps its level as a level-only point.
                Graph->SetPoint(0, -2147483647, Graph->Get(0).Y);
                FireChange();
            }
            // Already reported above, so the next release must not report it again.
            ChangeCount = 0;
        } else if (mouse.Button == fbLeft &&
                   (mouse.HitResult == ehFadeIn || mouse.HitResult == ehFadeOut)) {
            DragState = 2;
            DragIndex = mouse.HitResult == ehFadeIn ? -1 : -2;
            GrabOffset = HitPos;
        }
        break;
    case fkMove:
        if (mouse.Captured && DragState != 0) {
            // The position is relative to the viewport, which lets the owner see how far past an
            // edge the mouse is.
            if (OnAutoScroll && ScrollBox)
                OnAutoScroll(this, mouse.ScreenPos.X - ScrollBox->ClientToScreen(0, 0).X);
            if (DragState == 1)
                DragPoint(x, y);
            else
                DragFadeHandle(x);
        } else {
            DragState = 0;
            if (mouse.HitResult == ehLine)
                ShowAddMarker(HitIndex, HitPos.first);
            else
                HideAddMarker();
            if (mouse.HitResult == ehPoint)
                ShowHint(HitIndex);
            else if (mouse.HitResult == ehFadeIn || mouse.HitResult == ehFadeOut)
                ShowHint(mouse.HitResult == ehFadeIn ? -1 : -2);
            else if (HintVisible)
                SetHintVisible(false);
        }
        break;
    case fkUp:
        if (mouse.Button == fbLeft && DragState != 0) {
            // The drag ends before OnChange fires, so its handler sees an idle control. A press
            // that changed nothing fires nothing.
            EndDrag();
            if (ChangeCount > 0) {
                FireChange();
                ChangeCount = 0;
            }
        }
        break;
    default:
        break;
    }
    if (mouse.HitResult == ehPoint || mouse.HitResult == ehFadeIn ||
        mouse.HitResult == ehFadeOut || DragState != 0)
        mouse.Cursor = 4;
    TFrameControl::MouseEvent(mouse);
}

// Curve text carries its own levels, so it loads with factor 1 and the clip's Volume isn't read.
// Without text the volume in percent becomes the level, 80 giving 0.8 and a negative one 0.
void LoadClipEnvelope(TWaveEnvelope* envelope, const TTrackFile& clip)
{
    if (clip.VolumeParams.empty())
        envelope->SetEnvelope(u"", float(std::max(0, clip.Volume)) / 100.0f);
    else
        envelope->SetEnvelope(clip.VolumeParams, 1.0f);
    envelope->FadeInMs = clip.FadeIn;
    envelope->FadeOutMs = clip.FadeOut;
}

void StoreClipEnvelope(const TWaveEnvelope* envelope, TTrackFile& clip)
{
    UnicodeString text;
    float factor = 1;
    envelope->GetEnvelope(text, factor);
    clip.VolumeParams = text;
    // Volume is rewritten only when there is no curve, rounded to whole percent and held between 0
    // and 10000; with a curve the clip's old value stays.
    if (text.empty())
        clip.Volume = std::clamp(RoundEnv(double(factor) * 100), 0, 10000);
    clip.FadeIn = envelope->FadeInMs;
    clip.FadeOut = envelope->FadeOutMs;
}

}  // namespace kov

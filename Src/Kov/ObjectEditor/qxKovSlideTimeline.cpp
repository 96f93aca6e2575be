// qxKovSlideTimeline - the slide timeline's sizes, time axis and scroll numbers.
#include "qxKovSlideTimeline.h"

#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Computes the pixel sizes, the mapping between time and pixels and the scroll fractions of a
// timeline from plain numbers. An axis is used in order: Reset to the duration, Widen by each
// object's times, then Fit, whose scale and offset TimeToX and XToTime read. While no span fits,
// the offset puts times off screen.
constexpr double kMinPixelsPerMs = 0.0001;
constexpr int32_t kAxisMargin = 64;
constexpr int32_t kOffScreen = 1000000;

int32_t ClampToMs(double v)
{
    // NaN passes through clamp, and casting it to an integer is undefined, so it becomes 0 first.
    if (std::isnan(v))
        return 0;
    return int32_t(std::clamp(v, -2147483647.0, 2147483647.0));
}

int32_t RoundScaled(double v)
{
    return int32_t(std::lround(std::clamp(v, -1e9, 1e9)));
}

}  // namespace

TSlideTimelineMetrics MakeSlideTimelineMetrics(double scale, int32_t markScale)
{
    TSlideTimelineMetrics m;
    m.Scale = scale;
    m.MarkScale = markScale;
    m.HeaderHeight = RoundScaled(32 * scale);
    m.LineHeight = RoundScaled(25 * scale);
    m.MarkWidth = RoundScaled(markScale * 7 * scale / 100);
    // An odd width has a middle pixel column: 120 percent at scale 1 gives 8.4, rounded to 8, then
    // 9.
    if (m.MarkWidth % 2 == 0)
        ++m.MarkWidth;
    m.MarkHeight = m.LineHeight - RoundScaled(scale);
    return m;
}

void TSlideTimeAxis::Reset(double duration)
{
    MinTime = 0;
    MaxTime = std::max(0, ClampToMs(duration));
}

void TSlideTimeAxis::Widen(double first, double last)
{
    MinTime = std::min(MinTime, ClampToMs(std::trunc(first)));
    MaxTime = std::max(MaxTime, ClampToMs(std::ceil(last)));
}

bool TSlideTimeAxis::Fit(int32_t width)
{
    const double n = double(MaxTime) - MinTime + 1;
    const double ppm =
        n <= 1 ? 0 : (double(width) - NameWidth - kAxisMargin - kAxisMargin) / n;
    int32_t offset = kOffScreen;
    if (ppm > kMinPixelsPerMs) {
        offset = kAxisMargin;
        // Moves time 0 right so that MinTime lands on the margin: at 1 pixel per ms a MinTime of
        // -100 gives 64 + 100 = 164.
        if (MinTime < 0)
            offset -= RoundScaled(MinTime * ppm);
    }
    const bool changed = std::fabs(ppm - PixelsPerMs) > kMinPixelsPerMs || offset != TimeOffsetX;
    PixelsPerMs = ppm;
    TimeOffsetX = offset;
    return changed;
}

int32_t TSlideTimeAxis::TimeToX(double t) const
{
    return ClampToMs(double(RoundScaled(t * PixelsPerMs)) + NameWidth + TimeOffsetX);
}

double TSlideTimeAxis::XToTime(double x) const
{
    if (PixelsPerMs <= kMinPixelsPerMs)
        return 0;
    return (x - NameWidth - TimeOffsetX) / PixelsPerMs;
}

TSlideTimelineScroll SlideTimelineScroll(int32_t linesHeight, int32_t clipHeight,
                                         int32_t offset, int32_t lineHeight)
{
    TSlideTimelineScroll s;
    const int32_t visible = clipHeight - 1;
    if (linesHeight <= visible || linesHeight <= 0)
        return s;
    // At least 1 after the check above, so the divisions hold: 300 pixels of lines in a 101 pixel
    // box at offset 50 give 50 / 200 = 0.25.
    const double range = double(linesHeight) - visible;
    s.Shown = true;
    s.Position = std::clamp(offset / range, 0.0, 1.0);
    s.Page = double(visible) / linesHeight;
    s.SmallStep = lineHeight / range;
    s.LargeStep = visible / range;
    return s;
}

}  // namespace kov

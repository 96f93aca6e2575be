// qxKovSlideTimeline - the object editor's slide timeline: for now the numbers it is drawn
// by: the sizes of its theme, the time axis fitted to the control's width, and its lines'
// scroll bar.
//
// Values only, no controls; any thread. Keyframe times far outside the slide (or not finite)
// are clamped into 32-bit milliseconds so the axis never overflows.
#pragma once
#include <cstdint>

namespace kov {

// Sizes of a timeline at a style set's scale (pixels per inch / 96) and a mark size percent.
struct TSlideTimelineMetrics {
    double Scale = 1;
    int32_t MarkScale = 100;
    int32_t HeaderHeight = 32;
    int32_t LineHeight = 25;
    int32_t MarkWidth = 7;   // always odd
    int32_t MarkHeight = 24;
};
TSlideTimelineMetrics MakeSlideTimelineMetrics(double scale, int32_t markScale);

// The time axis: it spans MinTime..MaxTime over the control's width right of the name column,
// with margins of 64 pixels on both sides.
struct TSlideTimeAxis {
    int32_t NameWidth = 200;
    int32_t MinTime = 0, MaxTime = 0;  // ms
    double PixelsPerMs = 0;
    int32_t TimeOffsetX = 1000000;     // everything off screen until fitted

    // MinTime := 0 and MaxTime := duration (negative durations count as 0).
    void Reset(double duration);
    // Widens the span by an object's first and last keyframe times.
    void Widen(double first, double last);
    // Fits the span to the width; true when the scale or the offset changed.
    bool Fit(int32_t width);
    int32_t TimeToX(double t) const;
    double XToTime(double x) const;  // 0 while nothing fits
};

// The lines' scroll bar for lines of total height linesHeight in a clip box of clipHeight
// (one pixel of it is the header's edge) scrolled by offset.
struct TSlideTimelineScroll {
    bool Shown = false;
    double Position = 0, Page = 1, SmallStep = 0, LargeStep = 0;
};
TSlideTimelineScroll SlideTimelineScroll(int32_t linesHeight, int32_t clipHeight,
                                         int32_t offset, int32_t lineHeight);

}  // namespace kov

// qxTextElement - text elements and the font list.
#include "qxTextElement.h"
#include "qxStrings.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cstdlib>

namespace kov {

// Answers width, fit, caret and rectangle questions about a run of text from the measurements its
// subclasses supply, and keeps a font list that is published once ready and then read by other
// threads. FitCount asks RangeWidth for each try, and RangeWidth remembers ranges touching either
// end of the text. PublishFontList and GetFontNames both work on FFontList between Enter and
// Leave, and a reader waits there until a list exists or a stop was asked.
TTextElement::TTextElement(const TFontParams& font, int32_t direction)
    : FDirection(direction), FFont(font)
{
}

void TTextElement::Dispose()
{
    ClearWidthCaches();
    TRefObject::Dispose();
}

void TTextElement::ClearWidthCaches()
{
    FPrefixWidths.clear();
    FSuffixWidths.clear();
}

int32_t TTextElement::RangeWidth(int32_t start, int32_t count)
{
    if (count == 0)
        return 0;
    if (start <= 1 && count == FLength)
        return GetWidth();
    if (start < 1)
        start = 1;
    // Cuts the range to the text: with length 10, start 8 and count 5 become count 3. A start past
    // the end leaves 0 and fails the assertion.
    count = std::min(count, FLength - start + 1);
    KOV_ASSERT(count > 0);
    // Only a changed length is noticed here; a change that keeps the length needs
    // ClearWidthCaches. The fill of -1 means not measured, and a width of 0 is measured again each
    // time.
    if (FPrefixWidths.size() != size_t(FLength)) {
        FPrefixWidths.assign(size_t(FLength), -1);
        FSuffixWidths.assign(size_t(FLength), -1);
    }
    const bool atStart = start == 1;
    const bool atEnd = start + count - 1 == FLength;
    if (atStart && FPrefixWidths[size_t(count - 1)] > 0)
        return FPrefixWidths[size_t(count - 1)];
    if (atEnd && FSuffixWidths[size_t(count - 1)] > 0)
        return FSuffixWidths[size_t(count - 1)];
    const int32_t w = MeasureRange(start, count);
    if (atStart)
        FPrefixWidths[size_t(count - 1)] = w;
    if (atEnd)
        FSuffixWidths[size_t(count - 1)] = w;
    return w;
}

int32_t TTextElement::FitCount(int32_t start, int32_t maxWidth, TStepBackFunc stepBack)
{
    const int32_t s = start < 1 ? 1 : std::min(start, FLength);
    int32_t n = FLength - s + 1;
    // An empty text needs its own test: start 1 is clamped to s = 0, which makes n 1, not 0.
    if (FLength == 0 || n <= 0)
        return 0;
    if (s == 1 && GetWidth() <= maxWidth)
        return n;
    if (!stepBack) {
        // Character by character: a halving search over the count (a range is as wide as its
        // text laid out, so each try lays out up to the whole rest; stepping back one
        // character at a time laid a long caption out once per character it lost).
        int32_t fits = 0, over = n;  // the widest count known to fit, the narrowest too wide
        if (RangeWidth(s, n) <= maxWidth)
            return n;
        // fits always fits and over never does, so the gap closes on the answer. With n = 10 and
        // room for 6, mid goes 5, 7, 6 and the result is 6.
        while (over - fits > 1) {
            const int32_t mid = fits + (over - fits) / 2;
            if (RangeWidth(s, mid) <= maxWidth)
                fits = mid;
            else
                over = mid;
        }
        return fits;
    }
    while (n > 0 && RangeWidth(s, n) > maxWidth) {
        const int32_t next = stepBack ? stepBack(this, n, false) : n - 1;
        // A step-back that does not shrink the count would never end.
        n = next < n ? next : n - 1;
    }
    return std::max(n, 0);
}

bool TTextElement::FindNearestCaret(int32_t x, int32_t& index)
{
    int64_t best = 2147483647;
    bool found = false;
    index = 0;
    // The strict comparisons keep the lowest index on a tie, so where one character's end is the
    // next one's start, the earlier character wins.
    for (int32_t i = 0; i <= FLength; ++i) {
        const TIntPair e = GetCharEdges(i);
        const int64_t da = std::llabs(int64_t(x) - e.First);
        if (da < best) {
            best = da;
            index = i;
            found = true;
        }
        const int64_t db = std::llabs(int64_t(x) - e.Second);
        if (db < best) {
            best = db;
            index = i;
            found = true;
        }
    }
    return found;
}

TRect TTextElement::GetInkRect(TPoint origin)
{
    const TFontMetrics m = GetMetrics();
    const TTextExtent e = GetExtent();
    TRect r;
    r.Top = origin.Y;
    r.Bottom = origin.Y + m.Height;
    if (IsTransparentFont(FFont) && !(FFont.Style & (fsUnderline | fsStrikeOut))) {
        r.Left = origin.X + e.LeftBearing;
        r.Right = r.Left + e.InkWidth;
    } else {
        // The box also covers the origin, and a negative right bearing cannot cut off ink. Origin
        // 10, left bearing -2, ink 20 and right bearing 3 give 8 to 31, then 32 with the extra
        // pixel.
        r.Left = std::min(origin.X + e.LeftBearing, origin.X);
        r.Right = std::max(origin.X + e.LeftBearing + e.InkWidth + e.RightBearing,
                           origin.X + e.LeftBearing + e.InkWidth);
    }
    r.Right += 1;
    // The position counts upward from the baseline, hence the minus: ascent 12, position -2 and
    // thickness 1 reach 15 below the top, past a height of 14.
    if (FFont.Style & fsUnderline)
        r.Bottom = std::max(r.Bottom,
                            r.Top + m.Ascent - GetUnderlinePosition() + GetUnderlineThickness());
    return r;
}

TRect TTextElement::GetLineRect(TPoint origin)
{
    return {origin.X, origin.Y, origin.X + GetWidth(), origin.Y + GetMetrics().Height};
}

void TFontThread::Dispose()
{
    if (FFontList) {
        FFontList->ClearObjects(true);
        FreeAndNil(FFontList);
    }
    TActiveMonitor::Dispose();
}

void TFontThread::TerminateAndWait()
{
    // The stop request comes first, as the wait would otherwise be for a worker nobody told to
    // end.
    Terminate();
    WaitFor();
}

int32_t TFontThread::GetFontNames(TStringList* list, bool scalableOnly, bool allowFixedPitch)
{
    KOV_ASSERT(list);
    Enter();
    // An entry wakes one waiter only: look again now and then, so every reader sees the list.
    while (!FFontList && !Terminated())
        WaitMs(50);
    int32_t added = 0;
    // Still null when a stop ended the wait before anything was published; the result is then 0.
    if (FFontList) {
        for (int32_t i = 0; i < FFontList->GetCount(); ++i) {
            auto* info = dynamic_cast<TFontInfo*>(FFontList->GetObject(i));
            if (info && !((!scalableOnly || info->Scalable) &&
                          (allowFixedPitch || !info->FixedPitch)))
                continue;
            list->Add(FFontList->GetString(i));
            ++added;
        }
    }
    Leave();
    return added;
}

void TFontThread::PublishFontList(TStringList* list)
{
    KOV_ASSERT(list);
    Enter();
    if (!FFontList)
        FFontList = New<TStringList>().Detach();
    else
        FFontList->ClearObjects(true);
    FFontList->Clear();
    for (int32_t i = 0; i < list->GetCount(); ++i)
        FFontList->AddObject(list->GetString(i), list->GetObject(i));
    // Only the entries are dropped, without ClearObjects, because the objects now belong to
    // FFontList.
    list->Clear();
    Leave();
}

}  // namespace kov

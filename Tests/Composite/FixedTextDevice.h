// A frame device whose text has a fixed advance per character (7 pixels, lines 16 high), beside
// the real FreeType device of ControlsTestUtil.h: layouts become exact numbers, and the device
// counts every character it is asked to measure.
#pragma once
#include "KovTest.h"
#include "qxDrawFrames.h"
#include "qxTextElement.h"
#include <algorithm>

namespace kov::test {

constexpr int32_t kFixedAdvance = 7, kFixedLineHeight = 16, kFixedAscent = 12;

// Characters given to new elements and to MeasureRange, program-wide.
inline int64_t& MeasuredChars()
{
    static int64_t n = 0;
    return n;
}

class TFixedTextElement : public TTextElement {
public:
    TFixedTextElement(int32_t length, const TFontParams& font, int32_t direction)
        : TTextElement(font, direction)
    {
        FLength = length;
        MeasuredChars() += length;
    }
    TFontMetrics GetMetrics() override
    {
        return {kFixedAscent, kFixedLineHeight - kFixedAscent, kFixedLineHeight};
    }
    TIntPair GetCharEdges(int32_t index) override
    {
        index = std::clamp(index, 0, FLength);
        if (index == 0)
            return {0, 0};
        return {(index - 1) * kFixedAdvance, index * kFixedAdvance};
    }
    bool IsInsideCluster(int32_t) override { return false; }
    int32_t GetUnderlineThickness() override { return 1; }
    int32_t GetUnderlinePosition() override { return 2; }
    int32_t MeasureRange(int32_t start, int32_t count) override
    {
        start = std::clamp(start, 1, FLength + 1);
        count = std::clamp(count, 0, FLength - start + 1);
        MeasuredChars() += count;
        return count * kFixedAdvance;
    }
    TTextExtent GetExtent() override
    {
        return {0, FLength * kFixedAdvance, 0, FLength * kFixedAdvance};
    }
    TRef<TTextElement> CreateRange(int32_t start, int32_t count) override
    {
        return New<TFixedTextElement>(std::max(0, count), Font(), Direction());
    }
};

class TFixedTextDevice : public TFrameDevice {
public:
    explicit TFixedTextDevice(float ppi = 96) : TFrameDevice(ppi, ppi) {}
    void UpdatePendingChanged(bool) override {}
    TPoint GetScreenOrigin(TDrawFrame*) override { return {0, 0}; }
    void InvalidateRect(const TRect&) override { ++Invalidations; }
    TRef<TTextElement> CreateTextElement(const UnicodeString&, int32_t, int32_t count,
                                         const TFontParams& font, int32_t direction) override
    {
        return New<TFixedTextElement>(std::max(0, count), font, direction);
    }
    void GetFontMetrics(TFontMetrics& m, const TFontParams&) override
    {
        m = {kFixedAscent, kFixedLineHeight - kFixedAscent, kFixedLineHeight};
    }
    int32_t Invalidations = 0;  // areas the frames asked to repaint
};

}  // namespace kov::test

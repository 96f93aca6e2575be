// A frame device whose text needs no font, for the fuzz targets that drive edits and memos:
// 7 pixels a character, lines 16 high, and a timer that never fires on its own. Each including
// file gets its own copy (anonymous namespace), as the replay program links every target.
#pragma once
#include "qxDrawFrames.h"
#include "qxTextElement.h"
#include "qxTimer2.h"
#include <algorithm>

namespace {

class TFuzzTextElement : public kov::TTextElement {
public:
    TFuzzTextElement(int32_t n, const kov::TFontParams& f) : TTextElement(f, 0) { FLength = n; }
    kov::TFontMetrics GetMetrics() override { return {12, 4, 16}; }
    kov::TIntPair GetCharEdges(int32_t i) override
    {
        i = std::clamp(i, 0, FLength);
        return i == 0 ? kov::TIntPair{0, 0} : kov::TIntPair{(i - 1) * 7, i * 7};
    }
    bool IsInsideCluster(int32_t) override { return false; }
    int32_t GetUnderlineThickness() override { return 1; }
    int32_t GetUnderlinePosition() override { return 2; }
    int32_t MeasureRange(int32_t, int32_t count) override { return std::max(0, count) * 7; }
    kov::TTextExtent GetExtent() override { return {0, FLength * 7, 0, FLength * 7}; }
    kov::TRef<kov::TTextElement> CreateRange(int32_t, int32_t count) override
    {
        return kov::New<TFuzzTextElement>(std::max(0, count), Font());
    }
};

class TFuzzDevice : public kov::TFrameDevice {
public:
    TFuzzDevice() : TFrameDevice(96, 96) {}
    void UpdatePendingChanged(bool) override {}
    kov::TPoint GetScreenOrigin(kov::TDrawFrame*) override { return {0, 0}; }
    void InvalidateRect(const kov::TRect&) override {}
    kov::TRef<kov::TTextElement> CreateTextElement(const kov::UnicodeString&, int32_t,
                                                   int32_t count, const kov::TFontParams& f,
                                                   int32_t) override
    {
        return kov::New<TFuzzTextElement>(std::max(0, count), f);
    }
    void GetFontMetrics(kov::TFontMetrics& m, const kov::TFontParams&) override
    {
        m = {12, 4, 16};
    }
};

class TFuzzTimer : public kov::TCustomTimer {
public:
    TFuzzTimer() : TCustomTimer(1000) {}
    static kov::TCustomTimer* Create() { return new TFuzzTimer; }
};

}  // namespace

// The volume envelope editor over hostile envelope texts and level factors: loading, writing
// back, reloading what was written, point drags, hit tests and paints (its line picture) on the
// result. Checks that what the editor writes reads back to the same text.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "qxDrawFrames.h"
#include "qxDrawSurface.h"
#include "qxKovWaveEnvelope.h"
#include "qxTextElement.h"
#include <cstring>

using namespace kov;

namespace {

// Stands in for a window's device, so the control tree can be built with no display: invalidations
// are dropped, the screen origin stays at 0,0 and font metrics come back zeroed.
class TEnvelopeFuzzDevice : public TFrameDevice {
public:
    TEnvelopeFuzzDevice() : TFrameDevice(96, 96) {}
    void UpdatePendingChanged(bool) override {}
    TPoint GetScreenOrigin(TDrawFrame*) override { return {0, 0}; }
    void InvalidateRect(const TRect&) override {}
    TRef<TTextElement> CreateTextElement(const UnicodeString&, int32_t, int32_t,
                                         const TFontParams&, int32_t) override
    {
        // An empty reference is enough here, since the surface below ignores the element passed to
        // DrawText.
        return {};
    }
    void GetFontMetrics(TFontMetrics& m, const TFontParams&) override { m = {}; }
};

// Takes every paint call and draws nothing.
class TEnvelopeFuzzSurface : public TDrawSurfaceEx {
public:
    void FillRect(const TRect&, TColor32, double) override {}
    void DrawText(TTextElement*, TPoint, const TRect&) override {}
    void DrawImageAt(TImage*, const TRect&, int32_t, int32_t) override {}
    void DrawImage(TImage*, const TRect&, TImageDrawParams&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        GuiModuleSteps(), ControlLibModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    float factor;
    // Copies the raw bits, so NaN, infinities and negative factors reach SetEnvelope too.
    std::memcpy(&factor, data, 4);
    UnicodeString text;
    // Each byte becomes one character from 0 to 255, so no decoding step can reject the input;
    // four bytes of input give an empty text.
    for (size_t i = 4; i < size; ++i)
        text += char16_t(data[i]);
    auto device = New<TEnvelopeFuzzDevice>();
    TRef<TDrawFrame> rootFrame = TDrawFrame::CreateRoot(device.Get());
    auto root = New<TFrameControl>(rootFrame.Get());
    root->SetSize(400, 100);
    BeginFrameUpdate();
    {
        auto env = TRef<TWaveEnvelope>::Adopt(new TWaveEnvelope(root->CreateChildFrame()));
        env->SetBoundsRect({0, 0, 300, 60});
        env->SetZoom(0.05);
        env->SetEnvelope(text, factor);
        UnicodeString out;
        float level = 0;
        env->GetEnvelope(out, level);
        // Only the editor's own output has to round-trip: the fuzzed text may be changed on the
        // first load, so out is compared with again, never with text.
        env->SetEnvelope(out, 1.0f);
        UnicodeString again;
        env->GetEnvelope(again, level);
        if (again != out)
            fuzz::FuzzFail("the written envelope does not read back the same");
        TEnvelopeFuzzSurface surface;
        env->Paint(&surface);
        // Probes x from -5 to 291 and y from -5 to 60, so some points fall outside the 300 by 60
        // control.
        for (int32_t x = -5; x < 305; x += 37)
            for (int32_t y = -5; y < 65; y += 13)
                env->HitTest(x, y);
        bool dropped = false;
        // Count is read again on each pass, and at most eight points move. A byte of 255 gives x =
        // 665 and 0 gives -100, both far outside the control; the modulo keeps short inputs in
        // range.
        for (int32_t i = 0; i < env->Graph->Count && i < 8; ++i)
            env->MovePointTo(i, double(data[i % size]) * 3 - 100, double(data[(i + 1) % size]),
                             dropped);
        env->DragIndex = -1;
        env->DragFadeHandle(data[size - 1]);
        env->Paint(&surface);
        env->GetEnvelope(out, level);
        root->FreeChildren();
    }
    EndFrameUpdate();
    // The control goes before the frame it was built on; device, declared first, outlives both.
    root.Reset();
    rootFrame.Reset();
    return 0;
}

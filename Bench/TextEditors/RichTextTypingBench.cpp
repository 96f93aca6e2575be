// Typing into the rich text view as the editor shows it: one character typed into the middle of
// a 500-paragraph document (every third paragraph bold, DejaVu Sans 16) in an 800 x 600 window
// scrolled to the caret, through the undo record, the layout of the changed paragraph and the
// repaint of what the view invalidated, drawn on the CPU drawer; then undone. The peer is the
// GtkTextView row (GtkTextViewBench.cpp).
#include "RichTextUndoUtils.h"
#include "SysDevDrawer.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxDrawForm.h"
#include "qxDrawFrames.h"
#include "qxFrameRichText.h"
#include "qxImageTextElement.h"
#include "qxTextServices.h"
#include <benchmark/benchmark.h>

namespace kov {
namespace {

constexpr int32_t kW = 800, kH = 600;

class TBenchDrawer : public TSysDevDrawer {
protected:
    TRef<TDirectBitmap> CreateBuffer(int32_t w, int32_t h) override
    {
        return New<TDirectBitmap>(w, h, R8G8B8);
    }
};

// Text as a form's device makes it; the invalidated area gathered for the next paint.
class TBenchDevice : public TFrameDevice {
public:
    TBenchDevice() : TFrameDevice(96, 96) {}
    TRect Dirty{};
    void UpdatePendingChanged(bool) override {}
    TPoint GetScreenOrigin(TDrawFrame*) override { return {0, 0}; }
    void InvalidateRect(const TRect& r) override { Dirty = UnionRect(Dirty, r); }
    TRef<TTextElement> CreateTextElement(const UnicodeString& text, int32_t start, int32_t count,
                                         const TFontParams& font, int32_t direction) override
    {
        return CreateImageTextElement(text, start, count, font, direction);
    }
    void GetFontMetrics(TFontMetrics& m, const TFontParams& font) override
    {
        m = FontUtils->GetFontMetrics(font);
    }
};

void BM_TypeOneCharUndoLayoutRepaint(benchmark::State& state)
{
    auto device = New<TBenchDevice>();
    auto rootFrame = TDrawFrame::CreateRoot(device.Get());
    BeginFrameUpdate();
    {
        auto root = New<TFrameControl>(rootFrame.Get());
        root->SetSize(kW, kH);
        auto view = New<TFrameRichText>(root->CreateChildFrame(), false);
        view->PageColor = 0xFFFFFFFF;
        view->AutoHeight = true;
        view->SetSize(kW, kH);
        auto* store = view->Store.Get();
        store->StyleFactory->SetFont("DejaVu Sans", 16, 0);
        for (int p = 0; p < 500; ++p) {
            store->StyleFactory->SetFontStyleBit(0, p % 3 == 0);
            store->InsertText(u"The quick brown fox jumps over the lazy dog, paragraph text\r");
        }
        view->FormatText(false);
        // Scrolled so that paragraph 250 sits in the middle of the window.
        view->SetPosition(0, kH / 2 - store->GetBlock(250)->Top);
        auto undo = New<TRichTextUndoHelper>();
        store->Listener = undo.Get();
        auto drawer = New<TBenchDrawer>();
        drawer->SetBounds(0, {0, 0, kW, kH});
        auto surface = New<TDevDrawSurface>(drawer.Get());
        surface->SetPaintCallback([&](TDevDrawSurface* s) {
            TRect clip;
            s->GetPaintArea(clip);
            device->PaintFrames(s, rootFrame.Get(), {0, 0}, clip);
        });
        const auto repaint = [&] {
            device->UpdateRegions(rootFrame.Get(), {0, 0}, {0, 0, kW, kH});
            const TRect dirty = IntersectRects(device->Dirty, {0, 0, kW, kH});
            device->Dirty = {};
            if (dirty.Right > dirty.Left && dirty.Bottom > dirty.Top)
                surface->Paint(dirty);
            return dirty;
        };
        repaint();
        int64_t painted = 0;
        for (auto _ : state) {
            store->SetSelection({10, 250}, {10, 250});
            store->InsertText(u"x");
            view->FormatText(false);
            const TRect d = repaint();
            painted += int64_t(d.Right - d.Left) * (d.Bottom - d.Top);
            benchmark::DoNotOptimize(drawer->Bitmap()->Row(kH / 2)[kW]);
            undo->UndoStep(false);
            view->FormatText(false);
        }
        state.counters["px_painted"] =
            benchmark::Counter(double(painted), benchmark::Counter::kAvgIterations);
        store->Listener = nullptr;
        view.Reset();
        root.Reset();
    }
    rootFrame.Reset();
    EndFrameUpdate();
}
BENCHMARK(BM_TypeOneCharUndoLayoutRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kov

// A 1920 x 1080 form of 500 controls (plain fills, photo images, text images with alpha) painted
// through the frame tree onto the CPU drawer, against pixman compositing the same rectangles
// and images into a 24-bit image of the same size.
#include "SysDevDrawer.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxDrawForm.h"
#include "qxDrawFrames.h"
#include "qxFrameControls.h"
#include "qxImage.h"
#include "qxTextElement.h"
#include "qxTextServices.h"
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <vector>

namespace {

using namespace kov;

// Two timed functions paint the same grid scene by different routes. In the first, each surface
// paint runs a callback that hands the paint area to the device, which walks the frames and lets
// every control fill itself or draw its image. The second issues one pixman composite call for the
// background and one per cell, without any frames. Positions, colours and image patterns are
// written out in both, so a change on one side has to be made on the other.
constexpr int32_t kW = 1920, kH = 1080, kCols = 25, kRows = 20;
// Integer division gives cells of 76 x 54, so 25 columns cover 1900 pixels and the last 20 on the
// right show background alone.
constexpr int32_t kCellW = kW / kCols, kCellH = kH / kRows;
// Controls are 70 x 48: with the offset of 3 used when placing them, neighbours stay 6 pixels
// apart and never overlap.
constexpr int32_t kCtlW = kCellW - 6, kCtlH = kCellH - 6;

class TBenchDrawer : public TSysDevDrawer {
protected:
    // A 24-bit buffer keeps the pixel layout comparable with the PIXMAN_r8g8b8 target of the other
    // benchmark.
    TRef<TDirectBitmap> CreateBuffer(int32_t w, int32_t h) override
    {
        return New<TDirectBitmap>(w, h, R8G8B8);
    }
};

// Stub device: invalidation and pending updates do nothing, so painting is driven by the benchmark
// loop, and text creation returns an empty reference, so text has to come as ready images.
class TBenchDevice : public TFrameDevice {
public:
    TBenchDevice() : TFrameDevice(96, 96) {}
    void UpdatePendingChanged(bool) override {}
    TPoint GetScreenOrigin(TDrawFrame*) override { return {0, 0}; }
    void InvalidateRect(const TRect&) override {}
    TRef<TTextElement> CreateTextElement(const UnicodeString&, int32_t, int32_t,
                                         const TFontParams&, int32_t) override
    {
        return {};
    }
    void GetFontMetrics(TFontMetrics& m, const TFontParams&) override { m = {}; }
};

class TBenchControl : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    // Straight alpha, unlike the premultiplied colours given to pixman; ignored once Image is set.
    TColor32 Fill = 0;
    // Not owned: the TScene holding the image has to outlive the control.
    TImage* Image = nullptr;
    void Paint(TDrawSurfaceEx* s) override
    {
        if (Image)
            s->DrawImageAt(Image, {0, 0, Width(), Height()}, 0, 0);
        else
            s->FillRect({0, 0, Width(), Height()}, Fill);
    }
};

struct TScene {
    TRef<TImage> Photo, Text;
    TRef<TDirectBitmap> PhotoBits, TextBits;
    TScene()
    {
        PhotoBits = New<TDirectBitmap>(32, 32, R8G8B8);
        // One pixel at a time: red grows with x and green with y, up to 31 * 8 = 248, so neither
        // spills into the next channel.
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                PhotoBits->FillRect({x, y, x + 1, y + 1}, 0xFF000000 | uint32_t(x * 8) << 16 |
                                                              uint32_t(y * 8) << 8 | 0x40);
        TextBits = New<TDirectBitmap>(80, 16, A8R8G8B8);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 80; ++x)
                TextBits->FillRect({x, y, x + 1, y + 1},
                                   ((x / 3 + y / 4) % 2) ? 0xFF101010 : 0x00101010);
        Photo = CreateImageFromBitmap(PhotoBits.Get(), false, u"photo");
        Text = CreateImageFromBitmap(TextBits.Get(), false, u"text");
    }
};

void BM_FormOnCpuDrawer(benchmark::State& state)
{
    TScene scene;
    auto device = New<TBenchDevice>();
    auto rootFrame = TDrawFrame::CreateRoot(device.Get());
    // The update stays open across building, timing and teardown, and is closed after the root
    // frame is released.
    BeginFrameUpdate();
    {
        auto root = New<TBenchControl>(rootFrame.Get());
        root->SetSize(kW, kH);
        root->Fill = 0xFFF0F0F0;
        for (int32_t i = 0; i < kCols * kRows; ++i) {
            auto c = New<TBenchControl>(root->CreateChildFrame());
            // For i = 26, column 1 and row 1, the bounds are 79, 57, 149, 105.
            c->SetBoundsRect({(i % kCols) * kCellW + 3, (i / kCols) * kCellH + 3,
                              (i % kCols) * kCellW + 3 + kCtlW, (i / kCols) * kCellH + 3 + kCtlH});
            if (i % 3 == 0)
                c->Fill = i % 2 ? 0xFF1080C0 : 0x80FF8000;
            else
                c->Image = i % 3 == 1 ? scene.Photo.Get() : scene.Text.Get();
        }
        // Done once before timing, so the loop measures painting and not the region update.
        device->UpdateRegions(rootFrame.Get(), {0, 0}, {0, 0, kW, kH});
        auto drawer = New<TBenchDrawer>();
        drawer->SetBounds(0, {0, 0, kW, kH});
        auto surface = New<TDevDrawSurface>(drawer.Get());
        surface->SetPaintCallback([&](TDevDrawSurface* s) {
            TRect clip;
            s->GetPaintArea(clip);
            device->PaintFrames(s, rootFrame.Get(), {0, 0}, clip);
        });
        for (auto _ : state) {
            surface->Paint({0, 0, kW, kH});
            benchmark::DoNotOptimize(drawer->Bitmap()->Row(kH / 2)[kW]);
        }
        // Released inside the block, while the root frame still exists; the surface and drawer
        // then go at the closing brace, before that frame is reset.
        root.Reset();
    }
    rootFrame.Reset();
    EndFrameUpdate();
    // Counts the 500 cells; the background fill is left out, as in the pixman version.
    state.SetItemsProcessed(int64_t(state.iterations()) * kCols * kRows);
}

void BM_FormPixman(benchmark::State& state)
{
    TScene scene;
    std::vector<uint32_t> photo(32 * 32), text(80 * 16);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            photo[size_t(y * 32 + x)] = 0xFF000000 | uint32_t(x * 8) << 16 |
                                        uint32_t(y * 8) << 8 | 0x40;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 80; ++x)
            text[size_t(y * 80 + x)] = ((x / 3 + y / 4) % 2) ? 0xFF101010 : 0;  // premultiplied
    // The x8 format ignores the top byte, so the photo is opaque and can be copied with SRC.
    pixman_image_t* src1 =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, 32, 32, photo.data(), 32 * 4);
    pixman_image_t* src2 =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, 80, 16, text.data(), 80 * 4);
    // Row length in bytes rounded up to a multiple of 4, as pixman requires: 1920 * 3 = 5760
    // already fits, giving 1440 words a row.
    const int stride = ((kW * 3 + 3) / 4) * 4;
    std::vector<uint32_t> dstBits(size_t(stride / 4) * kH);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_r8g8b8, kW, kH, dstBits.data(), stride);
    const pixman_color_t back{0xF0F0, 0xF0F0, 0xF0F0, 0xFFFF};
    const pixman_color_t blue{0x1010, 0x8080, 0xC0C0, 0xFFFF};
    // 0x80FF8000 with red and green scaled by alpha 0x80: FF becomes 80 and 80 becomes 40, each
    // byte then doubled to 16 bits.
    const pixman_color_t orange{0x8080, 0x4040, 0x0000, 0x8080};  // premultiplied
    pixman_image_t* fillBack = pixman_image_create_solid_fill(&back);
    pixman_image_t* fillBlue = pixman_image_create_solid_fill(&blue);
    pixman_image_t* fillOrange = pixman_image_create_solid_fill(&orange);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, fillBack, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        for (int32_t i = 0; i < kCols * kRows; ++i) {
            const int32_t x = (i % kCols) * kCellW + 3, y = (i / kCols) * kCellH + 3;
            if (i % 3 == 0)
                pixman_image_composite32(PIXMAN_OP_OVER, i % 2 ? fillBlue : fillOrange, nullptr,
                                         dst, 0, 0, 0, 0, x, y, kCtlW, kCtlH);
            else if (i % 3 == 1)
                pixman_image_composite32(PIXMAN_OP_SRC, src1, nullptr, dst, 0, 0, 0, 0, x, y,
                                         std::min(32, kCtlW), std::min(32, kCtlH));
            else
                pixman_image_composite32(PIXMAN_OP_OVER, src2, nullptr, dst, 0, 0, 0, 0, x, y,
                                         std::min(80, kCtlW), std::min(16, kCtlH));
        }
        benchmark::DoNotOptimize(dstBits[dstBits.size() / 2]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCols * kRows);
    // The images point into the vectors' memory without owning it, so they are released before the
    // vectors go out of scope.
    for (pixman_image_t* im : {src1, src2, dst, fillBack, fillBlue, fillOrange})
        pixman_image_unref(im);
}

BENCHMARK(BM_FormOnCpuDrawer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormPixman)->Unit(benchmark::kMillisecond);

}  // namespace

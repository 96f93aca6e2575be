// The draw proxy: device sizing, the output conversions of solid frames, and interlaced frames
// made of two drawn fields.
#include "DrawManager3D3.h"
#include "KovDrawProxy3.h"
#include "ProxyConfig.h"
#include "SceneTestUtil.h"
#include <algorithm>
#include <cmath>

namespace kov::test {
namespace {

// 64 x 36 meets what the planes need: a width that is a multiple of 4 and an even height.
constexpr int PW = 64, PH = 36;

TRef<TDrawProxy> MakeProxy()
{
    return TRef<TDrawProxy>::Adopt(new TDrawProxy(new T3DWrapper));
}

// Tests Drawer before using it. Callers ask after Resize and skip when no device came up.
bool Active(TDrawProxy* p)
{
    return p->Wrapper()->Drawer && p->Wrapper()->Drawer->IsActive();
}

TEST(GlProxy, ResizesOnceAndDrawsOnlyWithADevice)
{
    auto proxy = MakeProxy();
    auto root = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, PW, PH, 0xFFFFFFFF); });
    EXPECT_FALSE(proxy->Draw(root.Get()));  // no device yet
    EXPECT_FALSE(proxy->NeedsResize({0, 0, 0, 0}));  // both empty
    const TRect r{0, 0, PW, PH};
    EXPECT_TRUE(proxy->NeedsResize(r));
    proxy->Resize(r, FullView(PW, PH));
    if (!Active(proxy.Get()))
        GTEST_SKIP() << "no EGL renderer";
    EXPECT_FALSE(proxy->NeedsResize(r));
    EXPECT_TRUE(proxy->NeedsResize({0, 0, PW, PH + 1}));
    // An empty rectangle leaves no device, and no drawing.
    proxy->Resize({0, 0, 0, 0}, FullView(PW, PH));
    EXPECT_FALSE(proxy->Draw(root.Get()));
    EXPECT_TRUE(proxy->NeedsResize(r));
}

struct TRow {
    bool Interlaced, LineFilter, YCbCr, Sd;
};

// What a solid straight colour (r, g, b in 0..1, opaque) becomes, as R, G, B.
void ProxyExpected(const TRow& row, double r, double g, double b, double out[3])
{
    // The order of the branches matters: for YCbCr, interlacing or the line filter comes first and
    // makes Sd irrelevant. Luma is taken from the full-range colour and scaled once at the end, so
    // white gives 0.9213, 0.5, 0.5.
    if (row.YCbCr && (row.Interlaced || row.LineFilter)) {
        const double y0 = 0.299 * r + 0.587 * g + 0.114 * b;
        out[0] = y0 * 0.8588 + 0.0625, out[1] = (b - y0) * 0.4955 + 0.5;
        out[2] = (r - y0) * 0.6266 + 0.5;
    } else if (row.YCbCr && row.Sd) {
        // The colour is scaled before the luma is taken, so the colour differences shrink as well.
        // Pure blue gives 0.877 for out[1] here, but 0.939 in the branch above.
        const double rs = r * 0.8588 + 0.0625, gs = g * 0.8588 + 0.0625, bs = b * 0.8588 + 0.0625;
        const double y = 0.299 * rs + 0.587 * gs + 0.114 * bs;
        out[0] = y, out[1] = (bs - y) * 0.4955 + 0.5, out[2] = (rs - y) * 0.6266 + 0.5;
    } else if (row.YCbCr) {
        // BT.709 weights, with Sd off: white gives 0.8588 + 0.0627 = 0.9215, and both colour
        // differences rest at 0.50196.
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        out[0] = y * 0.8588 + 0.0627, out[1] = (b - y) * 0.47337 + 0.50196;
        out[2] = (r - y) * 0.557784 + 0.50196;
    } else if (row.Sd && !row.Interlaced && !row.LineFilter) {
        // For RGB, Sd counts only without interlacing and line filter; with either of them the
        // colour passes through unchanged.
        out[0] = r * 0.8588 + 0.0625, out[1] = g * 0.8588 + 0.0625, out[2] = b * 0.8588 + 0.0625;
    } else {
        out[0] = r, out[1] = g, out[2] = b;
    }
}

TEST(GlProxy, SolidFramesComeOutAsEachOutputRowSays)
{
    auto proxy = MakeProxy();
    proxy->Resize({0, 0, PW, PH}, FullView(PW, PH));
    if (!Active(proxy.Get()))
        GTEST_SKIP() << "no EGL renderer";
    TDeviceWrapper* w = proxy->Wrapper();
    TRef<TSysBitmap> target = CreateSysBitmap(PW, PH, A8R8G8B8);
    struct TColor {
        uint32_t Argb;
        double R, G, B;
    };
    const TColor colors[] = {{0xFFFFFFFF, 1, 1, 1}, {0xFF336699, 0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0}};
    // Bits 8, 4, 2 and 1 stand for the four switches, so all 16 combinations run: 10 is interlaced
    // YCbCr.
    for (int bits = 0; bits < 16; ++bits) {
        const TRow row{bool(bits & 8), bool(bits & 4), bool(bits & 2), bool(bits & 1)};
        w->Setup({PW, PH}, row.Interlaced, row.LineFilter, true, row.YCbCr, row.Sd);
        SetOffscreen(w, true);
        ASSERT_TRUE(w->Ready);
        w->Target = target.Get();
        for (const TColor& c : colors) {
            SCOPED_TRACE(testing::Message() << "interlaced " << row.Interlaced << " filter "
                                            << row.LineFilter << " ycbcr " << row.YCbCr << " sd "
                                            << row.Sd << " colour " << std::hex << c.Argb);
            auto root = MakeItem([&](TDrawer& d) { SolidBox(d, 0, 0, PW, PH, c.Argb); });
            // An interlaced frame needs two draws, field 1 and then field 2, and the second fills
            // the target. Both draw the same solid item, so all lines must match.
            if (row.Interlaced) {
                w->Field = 1;
                ASSERT_TRUE(proxy->Draw(root.Get()));
                w->Field = 2;
            } else {
                w->Field = 0;
            }
            ASSERT_TRUE(proxy->Draw(root.Get()));
            double want[3];
            ProxyExpected(row, c.R, c.G, c.B, want);
            // ProxyExpected gives R, G, B and TPix takes B, G, R, so the order turns round here.
            // For YCbCr that puts Y in red, Cb in green and Cr in blue.
            const TPix want8{int(std::lround(want[2] * 255)), int(std::lround(want[1] * 255)),
                             int(std::lround(want[0] * 255)), 255};
            for (auto [x, y] : {std::pair{0, 0}, {PW / 2, PH / 2}, {PW - 1, PH - 1}, {5, 6}, {5, 7}})
                EXPECT_TRUE(NearPix(PixelAt(target.Get(), x, y), {want8.B, want8.G, want8.R,
                                                                  PixelAt(target.Get(), x, y).A}, 1))
                    << x << ", " << y;
        }
    }
    // Limited-range white: 0.8588 + 0.0625 of full scale.
    w->Setup({PW, PH}, false, false, false, false, true);
    SetOffscreen(w, true);
    w->Target = target.Get();
    w->Field = 0;
    auto white = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, PW, PH, 0xFFFFFFFF); });
    ASSERT_TRUE(proxy->Draw(white.Get()));
    EXPECT_EQ(PixelAt(target.Get(), 10, 10).R, int(std::lround(0.9213 * 255)));
}

TEST(GlProxy, InterlacedFramesInterleaveTheTwoFieldsInEitherOrder)
{
    auto proxy = MakeProxy();
    proxy->Resize({0, 0, PW, PH}, FullView(PW, PH));
    if (!Active(proxy.Get()))
        GTEST_SKIP() << "no EGL renderer";
    TDeviceWrapper* w = proxy->Wrapper();
    TRef<TSysBitmap> target = CreateSysBitmap(PW, PH, A8R8G8B8);
    auto first = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, PW, PH, 0xFFFF0000); });
    auto second = MakeItem([](TDrawer& d) { SolidBox(d, 0, 0, PW, PH, 0xFF0000FF); });
    for (bool firstOdd : {true, false}) {
        SCOPED_TRACE(firstOdd);
        w->Setup({PW, PH}, true, false, firstOdd, false, false);
        SetOffscreen(w, true);
        w->Target = target.Get();
        // Fills the target with a value neither box produces, so that a write by the first field
        // alone would show.
        for (int y = 0; y < PH; ++y)
            std::fill_n(target->ScanLine(y), PW * 4, uint8_t(7));
        w->Field = 1;
        ASSERT_TRUE(proxy->Draw(first.Get()));
        // The first field alone converts nothing.
        EXPECT_TRUE(NearPix(PixelAt(target.Get(), 3, 3), {7, 7, 7, 7}, 0));
        w->Field = 2;
        ASSERT_TRUE(proxy->Draw(second.Get()));
        const TPix red{0, 0, 255, 255}, blue{255, 0, 0, 255};
        // Lines counted from 1: the first field's picture on the odd ones when firstOdd.
        for (int y = 0; y < PH; ++y) {
            const bool odd = (y + 1) % 2 == 1;
            const TPix want = odd == firstOdd ? red : blue;
            EXPECT_TRUE(NearPix(PixelAt(target.Get(), 20, y), want, 1)) << "line " << y;
        }
    }
}

TEST(GlProxy, PlanesHoldTheYCbCrFrameByteForByte)
{
    auto proxy = MakeProxy();
    proxy->Resize({0, 0, PW, PH}, FullView(PW, PH));
    if (!Active(proxy.Get()))
        GTEST_SKIP() << "no EGL renderer";
    TDeviceWrapper* w = proxy->Wrapper();
    // Boxes of 3 x 5 pixels in distinct colours: edges inside the 2 x 2 chroma blocks.
    auto root = MakeItem([](TDrawer& d) {
        for (int y = 0; y < PH; y += 5)
            for (int x = 0; x < PW; x += 3) {
                // The unsigned product wraps, which scatters the colours. The upper 24 bits become
                // RGB, and alpha is set to opaque.
                const uint32_t h = uint32_t(x * 2654435761u + y * 40503u);
                SolidBox(d, float(x), float(y), 3, 5, 0xFF000000u | (h >> 8));
            }
    });
    TRef<TSysBitmap> frame = CreateSysBitmap(PW, PH, A8R8G8B8);
    for (bool sd : {false, true}) {
        SCOPED_TRACE(sd ? "limited-range colour" : "BT.709");
        w->Setup({PW, PH}, false, false, false, true, sd);
        SetOffscreen(w, true);
        ASSERT_TRUE(w->Ready);
        w->Field = 0;
        w->Target = frame.Get();
        // The scene is drawn twice, first into Target alone as the reference and then into
        // PlanesTarget alone, so that the two outputs can be compared byte by byte.
        w->PlanesTarget = nullptr;
        ASSERT_TRUE(proxy->Draw(root.Get()));
        const TSize size = w->PlanesSize();
        // Each 4-byte pixel of the planes bitmap carries 4 plane bytes, so 64 luma bytes need a
        // width of at least 16. Below the 36 luma lines come 18 chroma lines.
        ASSERT_GE(size.Width * 4, PW);
        ASSERT_GE(size.Height, PH + PH / 2);
        TRef<TSysBitmap> planes = CreateSysBitmap(size.Width, size.Height, A8R8G8B8);
        w->Target = nullptr;
        w->PlanesTarget = planes.Get();
        ASSERT_TRUE(proxy->Draw(root.Get()));
        w->PlanesTarget = nullptr;
        // A8R8G8B8 memory is blue, green, red, alpha: Cr, Cb, Y of the pool frame.
        int wrong = 0;
        for (int y = 0; y < PH; ++y)
            for (int x = 0; x < PW; ++x) {
                const uint8_t* px = frame->ScanLine(y) + x * 4;
                wrong += planes->ScanLine(y)[x] != px[2];
                if (x % 2 == 0 && y % 2 == 0) {
                    const uint8_t* c = planes->ScanLine(PH + y / 2);
                    wrong += c[x / 2] != px[1];
                    wrong += c[size.Width * 2 + x / 2] != px[0];
                }
            }
        EXPECT_EQ(wrong, 0);
    }
    // The forms the planes do not cover keep to Target alone.
    struct TCase {
        TSize Size;
        bool Interlaced, LineFilter, YCbCr;
        const char* Why;
    };
    // Each row breaks one condition and keeps the rest. Setup alone decides, with no draw: a width
    // of 0 from PlanesSize says that there are no planes.
    for (const TCase& c : {TCase{{PW, PH}, true, false, true, "interlaced"},
                           TCase{{PW, PH}, false, true, true, "line filter"},
                           TCase{{PW, PH}, false, false, false, "RGB"},
                           TCase{{PW - 2, PH}, false, false, true, "a width not a multiple of 4"},
                           TCase{{PW, PH - 1}, false, false, true, "an odd height"}}) {
        SCOPED_TRACE(c.Why);
        w->Setup(c.Size, c.Interlaced, c.LineFilter, false, c.YCbCr, false);
        EXPECT_EQ(w->PlanesSize().Width, 0);
    }
}

}  // namespace
}  // namespace kov::test

// Device drawers and draw surfaces without a window: the CPU drawer's arithmetic, the image-draw
// record, the surface's clipping, tiling and antialiased fills, and the refresh margin.
#include "KovTest.h"
#include "SDLDrawSurface.h"
#include "SysDevDrawer.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxDrawForm.h"
#include "qxDrawFrames.h"
#include "qxImage.h"
#include <map>
#include <vector>

namespace kov {
namespace {

// A CPU drawer over a bitmap of the format asked for; presents are counted.
class TTestSysDrawer : public TSysDevDrawer {
public:
    // Keeps the bare format pointer, which CreateBuffer uses later, so the format must outlive the
    // drawer. The tests pass the global format objects.
    explicit TTestSysDrawer(TPixelFormat* format) : Format(format) {}
    TPixelFormat* Format;
    std::vector<TRect> Presented;
    // Records the rectangle and reports success without showing anything, so a test can check both
    // how often and with what area a pass was presented.
    bool Present(TRefreshParams* p) override
    {
        Presented.push_back(p->Rect);
        return true;
    }

protected:
    // Supplies an ordinary memory bitmap, so what the drawer painted can be read back byte by byte
    // through Px.
    TRef<TDirectBitmap> CreateBuffer(int32_t w, int32_t h) override
    {
        return New<TDirectBitmap>(w, h, Format);
    }
};

// Gives the address of a pixel's first byte. The step of 3 fits only 24-bit formats, and neither
// coordinate is checked against the bitmap's size.
const uint8_t* Px(TDirectBitmap* b, int32_t x, int32_t y)
{
    return b->Row(y) + size_t(x) * 3;
}

TEST(SysDevDrawer, TranslucentFillsBlendInIntegerSteps)
{
    struct Case {
        TPixelFormat** Format;
        TColor32 Color;
        uint8_t B0, B1, B2;  // memory bytes
        const char* Why;
    };
    // The blend truncates: 128 x 255 = 32640, and div 256 gives 127, not 128. Alpha 255 skips the
    // blend, so the last row keeps its exact bytes.
    const Case cases[] = {
        {&R8G8B8, 0x80FFFFFF, 127, 127, 127, "alpha 128 white on black: (128 x 255) div 256"},
        {&R8G8B8, 0x80FF0000, 0, 0, 127, "red is the third byte"},
        {&B8G8R8, 0x80FF0000, 127, 0, 0, "swapped bitmaps blend too, red first"},
        {&R8G8B8, 0x00FFFFFF, 0, 0, 0, "alpha 0 draws nothing"},
        {&R8G8B8, 0xFF102030, 0x30, 0x20, 0x10, "opaque is written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto d = New<TTestSysDrawer>(*c.Format);
        d->SetBounds(1, {0, 0, 4, 4});
        d->Bitmap()->FillRect({0, 0, 4, 4}, 0xFF000000);
        // Fills only the middle 2 x 2 pixels, so (2, 2) shows the blend while (0, 0) must keep the
        // black background.
        d->FillRect({1, 1, 3, 3}, c.Color);
        const uint8_t* p = Px(d->Bitmap(), 2, 2);
        EXPECT_EQ(p[0], c.B0);
        EXPECT_EQ(p[1], c.B1);
        EXPECT_EQ(p[2], c.B2);
        EXPECT_EQ(Px(d->Bitmap(), 0, 0)[0], 0);
    }
}

TEST(SysDevDrawer, BoundsRemakeTheBufferOnlyWhenTheyChange)
{
    auto d = New<TTestSysDrawer>(R8G8B8);
    d->SetBounds(1, {0, 0, 4, 4});
    TDirectBitmap* first = d->Bitmap();
    // Same rectangle, other window number: the buffer is kept, yet the new window must still be
    // taken over.
    d->SetBounds(2, {0, 0, 4, 4});
    EXPECT_EQ(d->Bitmap(), first);
    EXPECT_EQ(d->Window, 2u);
    d->SetBounds(2, {0, 0, 0, 4});
    EXPECT_EQ(d->Bitmap(), nullptr) << "no buffer below 1 x 1";
    // A buffer with an alpha channel is refused, and the refusal comes from SetBounds, since that
    // is where the buffer gets made.
    auto bad = New<TTestSysDrawer>(A8R8G8B8);
    EXPECT_THROW(bad->SetBounds(1, {0, 0, 2, 2}), EAssertionFailed);
    EXPECT_THROW(WithAlphaFormat(A8R8G8B8), EAssertionFailed);
    EXPECT_EQ(WithAlphaFormat(B8G8R8), A8B8G8R8);
}

TEST(ImageDrawParams, TransformKindsAndBounds)
{
    TImageDrawParams p;
    InitDrawTransform(p, {2, 0}, {0, 2});
    EXPECT_EQ(p.Kind, 1);
    // A deviation this small still counts as no transform, so rounding noise does not push an
    // image off the plain path of kind 0.
    InitDrawTransform(p, {1, 0.0000001f}, {0, 1});
    EXPECT_EQ(p.Kind, 0);
    // Both axes have length 1 (0.64 + 0.36), so this is a pure rotation. The non-zero cross terms
    // make it kind 2, where scaling along the axes is kind 1.
    InitDrawTransform(p, {0.8f, 0.6f}, {-0.6f, 0.8f});
    EXPECT_EQ(p.Kind, 2);
    InitDrawTransform(p, {-1, 0}, {0, 1});
    p.Position = {10, 5};
    const TRect b = DrawParamsBounds(p, 4, 3);
    EXPECT_TRUE(SameRect(b, {6, 5, 10, 8})) << "X.x = -1 spans from x - w to x";
    ResetDrawTransform(p);
    p.Position = {0.5f, 0.5f};
    // The image spans 0.5 to 2.5 on both axes; the bounds round outwards to 0 and 3, so partly
    // covered pixels are included.
    EXPECT_TRUE(SameRect(DrawParamsBounds(p, 2, 2), {0, 0, 3, 3}));
}

TEST(SysDevDrawer, ImagesBlendByOpacityAndAlpha)
{
    auto src = New<TDirectBitmap>(2, 1, A8R8G8B8);
    src->FillRect({0, 0, 1, 1}, 0xFFFFFFFF);
    src->FillRect({1, 0, 2, 1}, 0x80FFFFFF);
    auto image = CreateImageFromBitmap(src.Get(), true, u"test");
    auto d = New<TTestSysDrawer>(R8G8B8);
    d->SetBounds(1, {0, 0, 4, 2});
    d->Bitmap()->FillRect({0, 0, 4, 2}, 0xFF000000);
    d->Invalidate({0, 0, 4, 2});
    TImageDrawParams p;
    // Puts the opaque source pixel at x = 1 and the half transparent one at x = 2, leaving x = 0
    // and the second row to prove that nothing spills over.
    p.Position = {1, 0};
    d->DrawImage(image.Get(), {0, 0, 4, 2}, p);
    // Unlike an opaque FillRect, an image with alpha blends even at 255: 65025 div 256 is 254, so
    // white comes out one step darker.
    EXPECT_EQ(Px(d->Bitmap(), 1, 0)[0], 254) << "alpha 255 blends: 255 x 255 div 256";
    EXPECT_EQ(Px(d->Bitmap(), 2, 0)[0], 127) << "alpha 128";
    EXPECT_EQ(Px(d->Bitmap(), 0, 0)[0], 0);
    EXPECT_EQ(Px(d->Bitmap(), 1, 1)[0], 0);
}

// Records what reaches a surface's drawing operations.
class TTileRecorder : public TDrawSurfaceEx {
public:
    struct TCall {
        int32_t X, Y;
        TRect Clip;
    };
    std::vector<TCall> Calls;
    std::vector<std::pair<TRect, TColor32>> Fills;
    // Keeps the rectangle and colour and drops the last argument, so tests see the pieces
    // FillRectF splits a fill into, not pixels.
    void FillRect(const TRect& r, TColor32 c, double) override { Fills.push_back({r, c}); }
    void DrawText(TTextElement*, TPoint, const TRect&) override {}
    void DrawImageAt(TImage*, const TRect& clip, int32_t x, int32_t y) override
    {
        Calls.push_back({x, y, clip});
    }
    void DrawImage(TImage*, const TRect&, TImageDrawParams&) override {}
};

TEST(DrawSurface, TileImageCoversFromTheGridCellOfTheCorner)
{
    auto bmp = New<TDirectBitmap>(10, 10, R8G8B8);
    auto image = CreateImageFromBitmap(bmp.Get(), true, u"tile");
    auto s = New<TTileRecorder>();
    // The corner (15, 5) lies in the grid cell starting at (10, 0). Columns 10, 20 and 30 start
    // before 32 and rows 0 and 10 before 12, which makes six tiles, row by row.
    s->TileImage({15, 5, 32, 12}, image.Get(), {0, 0});
    ASSERT_EQ(s->Calls.size(), 6u);
    const int32_t xs[] = {10, 20, 30, 10, 20, 30}, ys[] = {0, 0, 0, 10, 10, 10};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(s->Calls[i].X, xs[i]);
        EXPECT_EQ(s->Calls[i].Y, ys[i]);
        // Every tile gets the whole target rectangle as its clip; that clip is what trims the
        // tiles sticking out at the edges.
        EXPECT_TRUE(SameRect(s->Calls[i].Clip, {15, 5, 32, 12}));
    }
    // Before the origin: floor division, so the strip left of the origin is covered too.
    s->Calls.clear();
    // -5 div 10 rounded down is -1, so tiling starts at -10. Rounding towards zero would start at
    // 0 and leave -5 to 0 bare.
    s->TileImage({-5, 0, 5, 5}, image.Get(), {0, 0});
    ASSERT_EQ(s->Calls.size(), 2u);
    EXPECT_EQ(s->Calls[0].X, -10);
    EXPECT_EQ(s->Calls[1].X, 0);
}

TEST(DrawSurface, FillRectFScalesTheEdgesByCoverage)
{
    auto s = New<TTileRecorder>();
    // Half of row 0 is covered. The outer columns are also half covered, giving 255 x 0.25 = 63,
    // and the middle one gives 255 x 0.5 = 127, both truncated.
    s->FillRectF({0.5f, 0.5f, 2.5f, 1.0f}, 0xFF00FF00);
    ASSERT_EQ(s->Fills.size(), 3u);
    std::map<int32_t, uint32_t> alphaAt;
    for (auto& [r, c] : s->Fills) {
        EXPECT_EQ(r.Top, 0);
        EXPECT_EQ(r.Bottom, 1);
        // Spreads each fill over its columns, so the check does not depend on the order of the
        // three fills.
        for (int32_t x = r.Left; x < r.Right; ++x)
            alphaAt[x] = c >> 24;
    }
    EXPECT_EQ(alphaAt[0], 63u);
    EXPECT_EQ(alphaAt[1], 127u);
    EXPECT_EQ(alphaAt[2], 63u);
    s->Fills.clear();
    s->FillRectF({1, 1, 3, 3}, 0xFF00FF00);
    ASSERT_EQ(s->Fills.size(), 1u) << "whole pixels: one plain fill";
    EXPECT_TRUE(SameRect(s->Fills[0].first, {1, 1, 3, 3}));
    EXPECT_EQ(s->Fills[0].second, 0xFF00FF00u);
}

TEST(DevDrawSurface, ClipsToTheUpdateRectangleAndPresentsWhatWasPainted)
{
    auto d = New<TTestSysDrawer>(R8G8B8);
    d->SetBounds(7, {0, 0, 20, 10});
    auto s = New<TDevDrawSurface>(d.Get());
    EXPECT_FALSE(s->IsVisible({0, 0, 20, 10})) << "outside a paint pass";
    s->Refresh({});
    EXPECT_TRUE(d->Presented.empty()) << "an empty refresh does nothing";
    bool visibleInside = false;
    s->SetPaintCallback([&](TDevDrawSurface* surface) {
        visibleInside = surface->IsVisible({2, 2, 3, 3});
        // The fill is far larger than the update rectangle even when shifted by the origin, so
        // only the clip decides which pixels turn white.
        surface->Origin = {1, 1};
        surface->FillRect({0, 0, 100, 100}, 0xFFFFFFFF);
    });
    s->Paint({2, 2, 6, 6});
    EXPECT_TRUE(visibleInside);
    ASSERT_EQ(d->Presented.size(), 1u);
    EXPECT_TRUE(SameRect(d->Presented[0], {2, 2, 6, 6}));
    // Right and bottom edges are exclusive: with an update rectangle ending at 6, pixel 5 is the
    // last one painted.
    EXPECT_EQ(Px(d->Bitmap(), 5, 5)[0], 255);
    EXPECT_EQ(Px(d->Bitmap(), 6, 6)[0], 0) << "outside the update rectangle";
    // The pass leaves no update rectangle behind once it has been presented.
    EXPECT_TRUE(d->UpdateRect.IsEmpty());
}

TEST(SDLDrawSurface, RefreshGrowsByTheMarginCutToTheDrawer)
{
    auto d = New<TSDLDevDrawer>();
    d->SetBounds(0, {3, 4, 103, 104});
    auto s = New<TSDLDrawSurface>(d.Get());
    // The area is relative to the drawer and grows by 32 pixels a side: 5 - 32 is cut to 0 and 15
    // + 32 = 47. The drawer's corner (3, 4) is then added.
    EXPECT_TRUE(SameRect(s->RefreshArea({5, 5, 15, 15}), {3, 4, 3 + 47, 4 + 47}));
    // At the far end 90 - 32 = 58 stays, while 95 + 32 = 127 is cut to the drawer's size of 100,
    // giving 103 and 104.
    EXPECT_TRUE(SameRect(s->RefreshArea({90, 90, 95, 95}), {3 + 58, 4 + 58, 103, 104}));
}

}  // namespace
}  // namespace kov

// Region copies between and within render targets, and clears of a part of one, on
// EGL/llvmpipe.
#include "GlTestUtil.h"
#include "qyExceptions.h"

namespace kov {
namespace {

using test::NearPix;
using test::PixelAt;
using test::Put32;
using test::TOffscreen;
using test::TPix;

// Texel (x, y) of the source: its coordinates as colour.
TPix Texel(int x, int y)
{
    return {x * 8, y * 8, 200, 255};
}

TEST(GlCopyRects, CopiesRegionsBetweenAndWithinRenderTargets)
{
    TOffscreen s(32, 32);
    if (!s.Ready())
        GTEST_SKIP() << "no EGL renderer";
    auto fill = [](int x, int y, uint8_t* p) { Put32(p, Texel(x, y)); };
    TRef<T3DTexture> a = s.Texture(tkRenderTarget, 32, 32, fill);
    TRef<T3DTexture> b = s.Texture(tkRenderTarget, 32, 32, [](int, int, uint8_t* p) {
        Put32(p, {0, 0, 0, 255});
    });
    ASSERT_TRUE(a && b);
    // Two regions into the other texture, one through its surface.
    const TRect src[2] = {{2, 3, 6, 5}, {10, 10, 12, 20}};
    const TRect dst[2] = {{20, 20, 24, 22}, {0, 0, 2, 10}};
    EXPECT_TRUE(s.Renderer->CopyRects(a.Get(), b->GetSurface(0), src, dst, 2));
    TRef<TSysBitmap> got = s.Read(b->GetSurface(0));
    ASSERT_TRUE(got);
    EXPECT_TRUE(NearPix(PixelAt(got.Get(), 20, 20), Texel(2, 3), 0));
    EXPECT_TRUE(NearPix(PixelAt(got.Get(), 23, 21), Texel(5, 4), 0));
    EXPECT_TRUE(NearPix(PixelAt(got.Get(), 24, 21), {0, 0, 0, 255}, 0)) << "the size of the source";
    EXPECT_TRUE(NearPix(PixelAt(got.Get(), 1, 9), Texel(11, 19), 0));
    // Within one texture: a column next to its source.
    const TRect col[1] = {{7, 0, 8, 32}}, next[1] = {{8, 0, 9, 32}};
    EXPECT_TRUE(s.Renderer->CopyRects(a.Get(), a.Get(), col, next, 1));
    got = s.Read(a->GetSurface(0));
    EXPECT_TRUE(NearPix(PixelAt(got.Get(), 8, 17), Texel(7, 17), 0));
    EXPECT_TRUE(NearPix(PixelAt(got.Get(), 9, 17), Texel(9, 17), 0));
    // Only render targets take part; the count must fit the lists.
    TRef<T3DTexture> image = s.Texture(tkImage, 4, 4, fill);
    EXPECT_FALSE(s.Renderer->CopyRects(image.Get(), b.Get(), src, dst, 1));
    EXPECT_FALSE(s.Renderer->CopyRects(a.Get(), nullptr, src, dst, 1));
    EXPECT_THROW(s.Renderer->CopyRects(a.Get(), b.Get(), src, dst, 3), EAssertionFailed);
}

// A part clear replaces the part's texels, alpha included, rows counted from the top like
// copies, keeps every other texel and what is known about their alpha; it refuses the back
// buffer, where the caller clears the whole target instead.
TEST(GlCopyRects, APartClearReplacesThePartOnly)
{
    TOffscreen s(32, 32);
    if (!s.Ready())
        GTEST_SKIP() << "no EGL renderer";
    auto fill = [](int x, int y, uint8_t* p) { Put32(p, Texel(x, y)); };
    TRef<T3DTexture> a = s.Texture(tkRenderTarget, 32, 32, fill);
    ASSERT_TRUE(a);
    struct TCase {
        uint32_t Color;
        bool OpaqueAfter;
        const char* Why;
    };
    const TCase cases[] = {{0xFF102030, true, "an opaque colour keeps the whole opaque"},
                           {0x80102030, false, "a translucent one does not"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        a->Opaque = true;
        ASSERT_TRUE(s.Renderer->SetRenderTarget(a->GetSurface(0), 0));
        // Partly outside the texture: only the inside part is cleared.
        EXPECT_TRUE(s.Renderer->ClearTargetPart({4, 2, 40, 10}, c.Color));
        EXPECT_EQ(a->Opaque, c.OpaqueAfter);
        ASSERT_TRUE(s.Renderer->SetRenderTarget(nullptr, 0));
        TRef<TSysBitmap> got = s.Read(a->GetSurface(0));
        ASSERT_TRUE(got);
        const TPix cleared{0x30, 0x20, 0x10, int(c.Color >> 24)};
        EXPECT_TRUE(NearPix(PixelAt(got.Get(), 4, 2), cleared, 0));
        EXPECT_TRUE(NearPix(PixelAt(got.Get(), 31, 9), cleared, 0));
        EXPECT_TRUE(NearPix(PixelAt(got.Get(), 3, 5), Texel(3, 5), 0)) << "left of the part";
        EXPECT_TRUE(NearPix(PixelAt(got.Get(), 8, 1), Texel(8, 1), 0)) << "above it";
        EXPECT_TRUE(NearPix(PixelAt(got.Get(), 8, 10), Texel(8, 10), 0)) << "below it";
    }
    a->Opaque = false;
    ASSERT_TRUE(s.Renderer->SetRenderTarget(a->GetSurface(0), 0));
    EXPECT_TRUE(s.Renderer->ClearTargetPart({0, 0, 4, 4}, 0xFF000000));
    EXPECT_FALSE(a->Opaque) << "the rest is still unknown";
    ASSERT_TRUE(s.Renderer->SetRenderTarget(nullptr, 0));
    EXPECT_FALSE(s.Renderer->ClearTargetPart({0, 0, 4, 4}, 0xFF000000)) << "the back buffer";
}

}  // namespace
}  // namespace kov

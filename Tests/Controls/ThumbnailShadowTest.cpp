// Thumbnail shadows: one cached store per size while thumbnails use it, the holder's change
// report, and a picture that is dark under the thumbnail and clear at the far corners.
#include "SysBitmap.h"
#include "qxImage.h"
#include "qxImageCache.h"
#include "qxKovSelectionTheme.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

TEST(ThumbnailShadow, OneStorePerSizeSharedByTheThumbnails)
{
    const TRect margins{6, 4, 6, 10};
    TShadowHolder a, b, c;
    EXPECT_TRUE(GetShadowWithMargins(a, {10, 10, 110, 90}, margins));
    EXPECT_TRUE(GetShadowWithMargins(b, {130, 10, 230, 90}, margins));
    ASSERT_TRUE(a.Image && b.Image);
    EXPECT_EQ(a.Image->Store(), b.Image->Store());
    EXPECT_EQ(ShadowCache()->Count(), 1);
    EXPECT_EQ(ShadowCache()->Find(u"112,94"), a.Image->Store()) << "named width,height";
    EXPECT_EQ(a.Offset.X, 4);
    EXPECT_EQ(a.Offset.Y, 6);

    EXPECT_FALSE(GetShadowWithMargins(a, {10, 10, 110, 90}, margins)) << "nothing changed";
    EXPECT_TRUE(GetShadowWithMargins(a, {20, 10, 120, 90}, margins)) << "moved";
    EXPECT_TRUE(GetShadowWithMargins(c, {0, 0, 50, 50}, margins));
    EXPECT_EQ(ShadowCache()->Count(), 2);

    // The picture: dark under the middle, clear in the far corner.
    TSysBitmap* px = GetImageSysBitmap(a.Image.Get(), true, false, false);
    EXPECT_GT(px->Row32(47)[56].a, 80);
    EXPECT_EQ(px->Row32(0)[0].a, 0);
    EXPECT_GT(px->Row32(47)[4].a, 10) << "visible just left of the thumbnail";
    EXPECT_GT(px->Row32(86)[56].a, 10) << "and below it";

    EXPECT_TRUE(GetShadowWithMargins(c, {0, 0, -20, -20}, margins)) << "no room: no image";
    EXPECT_FALSE(c.Image);
    a.Image.Reset();
    b.Image.Reset();
    EXPECT_EQ(ShadowCache()->Count(), 0) << "entries go with their stores";
    EXPECT_FALSE(ShadowImage(0, 5));
}

}  // namespace
}  // namespace kov

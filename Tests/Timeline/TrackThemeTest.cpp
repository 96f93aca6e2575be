// The track item painter: tinted pieces built once per height and colour, the built-in shape's
// transparent corners, and painting limited to the visible part of an item.
#include "TimelineTestUtil.h"
#include "qxBitmap.h"
#include "qxFrameTrackListTheme.h"

namespace kov {
namespace {

TFColorA PixelOf(TImage* image, int32_t x, int32_t y)
{
    TDirectBitmap* b = image->GetDirectBitmap();
    // A row is raw bytes, so it is read as whole pixels before indexing. Nothing checks x and y
    // here: they must lie inside the image.
    return reinterpret_cast<const TFColorA*>(b->Row(y))[x];
}

TEST(TrackTheme, BuildsThePiecesOncePerHeightAndColour)
{
    TRef<TTrackTheme> theme = CreateDefaultTrackTheme();
    TRef<TParts> parts;
    struct TStep {
        TColor32 Color;
        int32_t Height;
        bool Built;
        const char* Why;
    };
    // The steps share one set of pieces and must run in this order, since each result depends on
    // what the step before left behind. The return value tells whether the pieces changed, so
    // releasing them counts as true as well.
    const TStep steps[] = {
        {0xFF7A9FCB, 40, true, "first use builds"},
        {0xFF7A9FCB, 40, false, "same height and colour reuse the pieces"},
        {0x807A9FCB, 40, true, "only the alpha changed: rebuilt"},
        {0x807A9FCB, 41, true, "another height: rebuilt"},
        {0x807A9FCB, 0, true, "height 0 releases the pieces"},
        {0x807A9FCB, 0, false, "nothing left to release"},
    };
    int32_t builds = 0;
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Why);
        EXPECT_EQ(theme->PrepareParts(parts, s.Color, s.Height), s.Built);
        if (s.Height > 0) {
            // Adds 1 for a real build only. Releasing at height 0 returns true but must not raise
            // the build count, which ends at 3.
            builds += s.Built;
            ASSERT_TRUE(parts);
            EXPECT_EQ(parts->Height, s.Height);
            EXPECT_EQ(parts->Color, s.Color);
        } else {
            EXPECT_FALSE(parts);
        }
    }
    EXPECT_EQ(theme->BuildCount, builds);
}

TEST(TrackTheme, PiecesHeldElsewhereAreReplacedNotReused)
{
    TRef<TTrackTheme> theme = CreateDefaultTrackTheme();
    TRef<TParts> parts;
    theme->PrepareParts(parts, 0xFF112233, 20);
    TRef<TParts> other = parts;  // a painter still holds the old pieces
    theme->PrepareParts(parts, 0xFF445566, 20);
    // Both references point at one set after the copy. Rebuilding in place would change the colour
    // under the other holder, so a set that is still shared has to be left alone and a new one
    // made.
    EXPECT_NE(parts.Get(), other.Get());
    EXPECT_EQ(other->Color, 0xFF112233u) << "the other holder's pieces are untouched";
    ASSERT_TRUE(other->Left);
}

TEST(TrackTheme, AnOpaqueTintKeepsTheCornersTransparent)
{
    TRef<TTrackTheme> theme = CreateDefaultTrackTheme();
    TRef<TParts> parts;
    theme->PrepareParts(parts, 0xFF7A9FCB, 30);
    ASSERT_TRUE(parts && parts->Left && parts->Middle && parts->Right);
    // The end pieces keep their 3 pixels at any item width, and only the middle is repeated to
    // fill the space between them.
    EXPECT_EQ(parts->Left->Params.Width, 3);
    EXPECT_EQ(parts->Right->Params.Width, 3);
    EXPECT_EQ(parts->Middle->Params.Width, 58);
    struct TSpot {
        TImage* Image;
        int32_t X, Y;
        uint8_t Alpha;
        const char* Why;
    };
    // At height 30 the last row is 29, and the last column of a 3 pixel piece is 2. The rounded
    // corner comes from alpha: 0 in the corner, 128 beside it and 255 along the outline.
    const TSpot spots[] = {
        {parts->Left.Get(), 0, 0, 0, "top left corner"},
        {parts->Left.Get(), 0, 29, 0, "bottom left corner"},
        {parts->Right.Get(), 2, 0, 0, "top right corner"},
        {parts->Right.Get(), 2, 29, 0, "bottom right corner"},
        {parts->Left.Get(), 1, 0, 128, "the corner's neighbour on the outline"},
        {parts->Left.Get(), 0, 1, 128, "the corner's other neighbour"},
        {parts->Left.Get(), 0, 15, 255, "the outline"},
        {parts->Middle.Get(), 10, 0, 255, "the outline along the top"},
        {parts->Middle.Get(), 10, 1, 64, "the inner ring"},
    };
    for (const TSpot& s : spots) {
        SCOPED_TRACE(s.Why);
        const TFColorA p = PixelOf(s.Image, s.X, s.Y);
        EXPECT_EQ(p.a, s.Alpha);
        if (s.Alpha) {
            // The colour is the full tint even where alpha is 128 or 64, so it is not multiplied
            // by alpha. Where alpha is 0 the colour cannot be seen and is not compared.
            EXPECT_TRUE(p.r == 0x7A && p.g == 0x9F && p.b == 0xCB) << "tinted";
        }
    }
    // The fill darkens downwards.
    EXPECT_LT(PixelOf(parts->Middle.Get(), 10, 3).a, PixelOf(parts->Middle.Get(), 10, 26).a);
}

TEST(TrackTheme, ATranslucentTintScalesTheAlpha)
{
    TRef<TTrackTheme> theme = CreateDefaultTrackTheme();
    TRef<TParts> parts;
    theme->PrepareParts(parts, 0x80102030, 30);
    // The tint's alpha scales the shape's: 255 x 128 / 256 = 127, and 64 for the pixel beside the
    // corner. The same formula would turn an opaque tint's outline into 254, yet that one has to
    // stay at 255.
    EXPECT_EQ(PixelOf(parts->Middle.Get(), 10, 0).a, 255 * 0x80 / 256);
    EXPECT_EQ(PixelOf(parts->Left.Get(), 1, 0).a, 128 * 0x80 / 256);
    EXPECT_EQ(PixelOf(parts->Left.Get(), 0, 0).a, 0);
}

TEST(TrackTheme, PaintsOnlyTheVisiblePartAndReturnsTheContentRect)
{
    TRef<TTrackTheme> theme = CreateDefaultTrackTheme();
    test::TRecordingSurface s;
    const TRect item{0, 0, 10000, 40};
    TRect c = theme->DrawItem(&s, false, 0x00FFFFFF, item, item, {500, 0, 900, 40});
    // The content rectangle is the item less 3 pixels on every side. It is returned even when
    // nothing is drawn, and it depends on the item, not on the visible part.
    EXPECT_RECT(c, 3, 3, 9997, 37);
    EXPECT_TRUE(s.Images.empty() && s.Tiles.empty()) << "alpha 0 draws nothing";
    EXPECT_EQ(theme->BuildCount, 0);

    c = theme->DrawItem(&s, true, 0xFF204060, item, item, {500, 0, 900, 40});
    EXPECT_RECT(c, 3, 3, 9997, 37);
    ASSERT_EQ(s.Tiles.size(), 1u);
    EXPECT_RECT(s.Tiles[0].Clip, 500, 0, 900, 40) << "the strip is cut to the visible part";
    // The strip starts after the 3 pixel left piece. Were it to start at the visible edge, the
    // pattern would shift while the item is scrolled.
    EXPECT_EQ(s.Tiles[0].At.X, 3) << "tiled from the item's own origin";
    // Both end pieces are passed on although they lie outside 500 to 900. The clip is what keeps
    // them from showing.
    ASSERT_EQ(s.Images.size(), 2u);
    for (const auto& im : s.Images)
        EXPECT_RECT(im.Clip, 500, 0, 900, 40);
    EXPECT_TRUE(theme->Parts[1] && !theme->Parts[0]) << "only the selected set was built";
}

}  // namespace
}  // namespace kov

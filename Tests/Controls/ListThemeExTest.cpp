// The gradient list theme as pixel tables: the bar's two halves, the outline rules between
// neighbours, unfocused grey at half alpha, disabled items, images per item height, and the dark
// style set asking the theme that was installed before.
#include "ControlsSeam.h"
#include "ControlLibTestUtil.h"
#include "qxBitmap.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include "qxFrameListThemeEx.h"
#include "qxImage.h"

namespace kov {
namespace {

// A pixel grid that also takes tiled images.
class TImageGrid : public test::TPixelSurface {
public:
    using TPixelSurface::TPixelSurface;
    // Places one copy of the image with its corner at x, y. The caller does the tiling by repeated
    // calls; this method only cuts each copy to the clip.
    void DrawImageAt(TImage* image, const TRect& clip, int32_t x, int32_t y) override
    {
        TDirectBitmap* b = image->GetDirectBitmap();
        for (int32_t j = 0; j < b->Height(); ++j)
            for (int32_t i = 0; i < b->Width(); ++i) {
                const int32_t px = x + i, py = y + j;
                // The clip's right and bottom edges are exclusive. The test against W and H keeps
                // the index below inside Pixels when a clip reaches beyond the grid.
                if (px < clip.Left || px >= clip.Right || py < clip.Top || py >= clip.Bottom ||
                    px < 0 || py < 0 || px >= W || py >= H)
                    continue;
                // The pixel is overwritten, not blended, so half-transparent colours arrive
                // unchanged and can be compared with the image's own.
                Pixels[size_t(py * W + px)] = PixelOf(b, i, j);
            }
    }
    static TColor32 PixelOf(TDirectBitmap* b, int32_t x, int32_t y)
    {
        // Four bytes per pixel, the first in the lowest bits: 10 20 30 FF (hex) gives 0xFF302010.
        // Neither x nor y is checked here, so callers keep them inside the bitmap.
        const uint8_t* p = b->Row(y) + size_t(x) * 4;
        return TColor32(p[0]) | TColor32(p[1]) << 8 | TColor32(p[2]) << 16 | TColor32(p[3]) << 24;
    }
};

// Each test makes its own theme directly instead of through ListThemeOf, so it starts without
// images painted by another test. Styles stands before Theme and is therefore released after it.
struct TThemeCase {
    TThemeCase() : Styles(New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f))
    {
        Theme = New<TMyListTheme>(Styles.Get());
    }
    TRef<TControlStyles> Styles;
    TRef<TMyListTheme> Theme;
};

// Channel 0 is the lowest byte and 3 the alpha: Channel(0x40646464, 3) is 0x40, or 64.
int32_t Channel(TColor32 c, int k)
{
    return int32_t((c >> (8 * k)) & 0xFF);
}

// Within one step per channel of the straight line from a to b at t.
testing::AssertionResult Near(TColor32 got, TColor32 a, TColor32 b, double t)
{
    for (int k = 0; k < 4; ++k) {
        // Each channel, alpha included, is interpolated on its own: from 100 to 200 at 0.5 the
        // line gives 150, and 149 to 151 pass.
        const double want = Channel(a, k) + (Channel(b, k) - Channel(a, k)) * t;
        // The bit above 1 keeps floating-point error from failing a difference of exactly one
        // step.
        if (std::abs(Channel(got, k) - want) > 1.01)
            return testing::AssertionFailure() << std::hex << "got " << got << " channel " << k
                                               << " want " << want;
    }
    return testing::AssertionSuccess();
}

TEST(GradientListTheme, BarRunsThroughBothHalvesForEachStateAndFocus)
{
    TThemeCase c;
    constexpr int32_t w = 100, h = 20;
    for (bool current : {false, true})
        for (bool focused : {false, true}) {
            SCOPED_TRACE(testing::Message() << "current " << current << " focused " << focused);
            TImageGrid g(w, h);
            // Selection is set in all four rounds because the bar belongs to it; lsFocused only
            // marks the current item and draws no bar alone.
            const uint8_t state = uint8_t(lsSelected | (current ? lsFocused : 0));
            // Painting has to come first: the theme makes an image when an item needs it, and
            // GradientImage returns null until then.
            c.Theme->PaintItem(focused, true, state, 0, 0, &g, {0, 0, w, h});
            TImage* img = c.Theme->GradientImage(current, focused);
            ASSERT_NE(img, nullptr);
            EXPECT_EQ(img->Params.Width, 64);
            EXPECT_EQ(img->Params.Height, h);
            // The three stops of the bar: top to mid over the upper half, mid to bottom over the
            // lower.
            const TColor32 top = c.Theme->HighlightColor(220, 235, 252, current, focused);
            const TColor32 mid = c.Theme->HighlightColor(209, 229, 252, current, focused);
            const TColor32 bottom = c.Theme->HighlightColor(194, 220, 252, current, focused);
            TDirectBitmap* b = img->GetDirectBitmap();
            // Each half has 10 of the 20 rows: row 5 is 5/10 into the upper one, row 10 begins the
            // lower one at mid, and row 19 is 9/10 into it, so the bottom colour itself is not
            // quite reached.
            EXPECT_TRUE(Near(TImageGrid::PixelOf(b, 0, 0), top, mid, 0));
            EXPECT_TRUE(Near(TImageGrid::PixelOf(b, 0, 5), top, mid, 0.5)) << "upper half";
            EXPECT_TRUE(Near(TImageGrid::PixelOf(b, 0, 10), mid, bottom, 0)) << "lower half";
            EXPECT_TRUE(Near(TImageGrid::PixelOf(b, 0, 19), mid, bottom, 0.9));
            // A selected item that isn't current has half the alpha of a current one, and a list
            // without focus halves it again: 255, 128, 127 and 64.
            EXPECT_EQ(Channel(top, 3), focused ? (current ? 255 : 128) : (current ? 127 : 64));
            // Tiled from x = 1: column 1 + 64 repeats column 1; the middle rows show the bar.
            EXPECT_EQ(g.At(1 + 64, 5), g.At(1, 5));
            // The shift by one makes grid column 40 show image column 39.
            EXPECT_EQ(g.At(40, 5), TImageGrid::PixelOf(b, 39, 5));
        }
    // The mean of 200, 100 and 0 is 100, which is 0x64 in all three colour channels, under an
    // alpha of 0x40.
    EXPECT_EQ(c.Theme->HighlightColor(200, 100, 0, false, false),
              RampRemapColor(0x40646464u, c.Styles->Store->Ramp))
        << "grey of the mean, half of half alpha, through the ramp";
}

TEST(GradientListTheme, OutlinesJoinSelectedNeighboursAndRingTheCurrentItem)
{
    TThemeCase c;
    constexpr int32_t w = 50, h = 16;
    // The outline is two lines deep: dark on the item's edge and light one pixel inside it. Both
    // colours are asked for a focused list and a non-current item, as the cases below are painted.
    const TColor32 dark = c.Theme->HighlightColor(125, 162, 206, false, true);
    const TColor32 light = c.Theme->HighlightColor(175, 199, 227, false, true);
    struct Case {
        uint8_t State, Above, Below;
        bool Top, Bottom;
        const char* Why;
    };
    // In these cases the top edge is left out when the row above is the current one, and the
    // bottom edge when the row below is selected. Two selected rows thus share one line, drawn by
    // the lower row.
    constexpr Case kCases[] = {
        {lsSelected, 0, 0, true, true, "alone"},
        {lsSelected, 0, lsSelected, true, false, "upper of two: no bottom edge"},
        {lsSelected, lsSelected, 0, true, true, "lower of two: its top edge is the one line"},
        {lsSelected, lsFocused | lsSelected, lsSelected, false, false, "under the current item"},
        {lsSelected, lsFocused, 0, false, true, "under a current, unselected item"},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.Why);
        TImageGrid g(w, h);
        c.Theme->PaintItem(true, true, k.State, k.Above, k.Below, &g, {0, 0, w, h});
        // Comparing the match with the flag checks both ways: a line where one is due and none
        // where it isn't.
        EXPECT_EQ(g.At(10, 0) == dark, k.Top);
        EXPECT_EQ(g.At(1, 1) == light, k.Top);
        EXPECT_EQ(g.At(10, h - 1) == dark, k.Bottom);
        EXPECT_EQ(g.At(w - 2, h - 2) == light, k.Bottom);
        EXPECT_EQ(g.At(0, 5), dark) << "left side";
        EXPECT_EQ(g.At(w - 1, 5), dark) << "right side";
        // With a top edge the corner pixel stays unpainted; without one the side line runs up
        // through row 0 to meet the row above.
        EXPECT_EQ(g.At(0, 0), k.Top ? 0u : dark) << "corners stay open";
    }
    // The current item: outlined on all sides whatever its neighbours.
    const TColor32 cdark = c.Theme->HighlightColor(125, 162, 206, true, true);
    TImageGrid g(w, h);
    // These neighbours would cost a merely selected item its bottom edge; the current one keeps
    // all four.
    c.Theme->PaintItem(true, true, lsFocused, lsSelected, lsSelected, &g, {0, 0, w, h});
    EXPECT_EQ(g.At(10, 0), cdark);
    EXPECT_EQ(g.At(10, h - 1), cdark);
    EXPECT_EQ(g.At(0, 8), cdark);
    EXPECT_EQ(g.At(w - 1, 8), cdark);
    EXPECT_EQ(g.At(10, 8), 0u) << "current without selection: no bar";
    TImageGrid plain(w, h);
    c.Theme->PaintItem(true, true, 0, lsSelected, lsSelected, &plain, {0, 0, w, h});
    EXPECT_EQ(std::count(plain.Pixels.begin(), plain.Pixels.end(), 0u), w * h)
        << "a plain item paints nothing";
}

TEST(GradientListTheme, DisabledItemsArePlainWithShadowText)
{
    TThemeCase c;
    TImageGrid g(40, 16);
    // Both state bits are set, yet nothing is painted: being disabled outranks them.
    c.Theme->PaintItem(true, false, lsFocused | lsSelected, 0, 0, &g, {0, 0, 40, 16});
    EXPECT_EQ(std::count(g.Pixels.begin(), g.Pixels.end(), 0u), 40 * 16);
    // GetItemFont changes the font passed in, so each call starts from a new copy of the default.
    TFontParams f = c.Styles->DefFont;
    c.Theme->GetItemFont(true, false, lsSelected, f);
    EXPECT_TRUE(SameColor3(f.Colors.Color, Color32ToColor3(c.Styles->Shadow3D)));
    TFontParams e = c.Styles->DefFont;
    c.Theme->GetItemFont(true, true, lsFocused | lsSelected, e);
    EXPECT_TRUE(SameColor3(e.Colors.Color, c.Styles->DefFont.Colors.Color))
        << "enabled items keep the list's font";
}

TEST(GradientListTheme, ImagesAreRemadeForEachItemHeight)
{
    TThemeCase c;
    TImageGrid g(40, 40);
    // The return to 20 matters: an image is looked up by current and focused only, not by height,
    // so it has to follow the latest item painted.
    for (int32_t h : {20, 30, 20}) {
        c.Theme->PaintItem(true, true, lsSelected, 0, 0, &g, {0, 0, 40, h});
        EXPECT_EQ(c.Theme->GradientImage(false, true)->Params.Height, h);
    }
    EXPECT_EQ(c.Theme->GradientImage(true, true), nullptr) << "made only when painted";
}

TEST(GradientListTheme, TheListsTakeItOnLightStylesAndThePlainThemeOnDark)
{
    // No factory in the controls seam: the library's own.
    TSeamScope<TControlsSeam> none(ControlsSeam(), {});
    auto dark = New<TControlStyles>(GetStylesStore(1), 96.0f, 96.0f);
    auto light = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
    EXPECT_NE(dynamic_cast<TMyListTheme*>(ListThemeOf(light.Get())), nullptr);
    TListTheme* onDark = ListThemeOf(dark.Get());
    // Needed before the cast below, since a null theme would also cast to null and pass as the
    // plain one.
    ASSERT_NE(onDark, nullptr);
    EXPECT_EQ(dynamic_cast<TMyListTheme*>(onDark), nullptr) << "the plain theme";
}

}  // namespace
}  // namespace kov

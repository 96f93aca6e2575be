// Vector text: glyph ink boxes, line metrics, the block's extent, bitmap sizes and line tops,
// over given glyphs and over the fixture fonts.
#include "KovTest.h"
#include "TextTestUtil.h"
#include "VectorTestUtil.h"
#include "qxVectorText.h"

namespace kov {
namespace {

using test::BoxGlyph;
using test::FakeMetrics;
using test::TFakeGlyph;
using test::TFakeVectorText;

// The outer list holds lines and the inner ones glyphs, so an empty outer list is a text without
// lines. The default metrics, ascent 10 and descent 3, give the line height of 13 that the
// expected numbers below rest on.
TRef<TFakeVectorText> Fake(std::vector<std::vector<TFakeGlyph>> lines,
                           TOutlineMetrics m = FakeMetrics())
{
    return New<TFakeVectorText>(m, std::move(lines));
}

TEST(VectorText, EmptyTextIsTwoByTwo)
{
    auto t = Fake({});
    TTextExtentInfo e;
    const TSizeF s = t->GetTextExtent(1.0, 0, e);
    EXPECT_EQ(s.Width, 0);
    EXPECT_EQ(s.Height, 0);
    // With no text at all the bitmap still gets the fixed 2 pixels on each axis; the later tests
    // add the same 2 to real extents.
    const TSizeF b = t->GetBitmapSize(1.0, 0);
    EXPECT_EQ(b.Width, 2);
    EXPECT_EQ(b.Height, 2);
}

// Negative y lies above the baseline. The top of -12.2 rounds up to an ascent of 13, which
// replaces the given 10, and with descent 3 the height becomes 16. Left bearing 1, ink 7 and right
// bearing 2 add up to the advance of 10.
TEST(VectorText, GlyphInkBoxComesFromItsOutline)
{
    auto t = Fake({{BoxGlyph(0, 10, 1.5f, -12.2f, 7.3f, 2.5f)}});
    const TGlyphInfoEx* g = t->GetGlyphInfo(0, 0);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Metrics.LeftBearing, 1);   // truncated
    EXPECT_EQ(g->Metrics.InkWidth, 7);      // ceil(7.3) - 1
    EXPECT_EQ(g->Metrics.RightBearing, 2);  // 10 - 8
    EXPECT_EQ(g->Metrics.Advance, 10);
    EXPECT_EQ(g->Metrics.Ascent, 13);       // above the given 10
    EXPECT_EQ(g->Metrics.Descent, 3);       // ceil(2.5) = 3 = the given
    EXPECT_EQ(g->Metrics.Height, 16);
    EXPECT_EQ(t->GetGlyphInfo(0, 0), g) << "made once";
    EXPECT_EQ(t->GetGlyphInfo(0, 1), nullptr);
    EXPECT_EQ(t->GetGlyphInfo(1, 0), nullptr);
    EXPECT_EQ(t->GetGlyphInfo(-1, 0), nullptr);
}

struct LineCase {
    const char* Why;
    std::vector<TFakeGlyph> Glyphs;
    // The numbers in the cases read as left bearing, ink width, right bearing, advance, ascent,
    // descent and height.
    TGlyphMetrics Want;
};

// A line's box runs from the leftmost pen or ink to the rightmost advance or ink. Ink from -3
// under an advance of 10 gives bearing -3, width 13 and right bearing 0. Ink that starts at 1
// still gives bearing 0, because the pen at 0 lies further left.
TEST(VectorText, LineMetricsSpanPensAndInk)
{
    const LineCase cases[] = {
        {"no glyphs: the font's ascent and descent", {}, {0, 0, 0, 0, 10, 3, 13}},
        {"spaces only: from the first pen to the last advance, the glyphs' heights",
         {BoxGlyph(0, 5, 0, 0, 0, 0, 8, 2), BoxGlyph(5, 5, 0, 0, 0, 0, 8, 2)},
         {0, 10, 0, 10, 8, 2, 10}},
        {"ink overhanging left",
         {BoxGlyph(0, 10, -3, -5, 9, 0)},
         {-3, 13, 0, 10, 10, 3, 13}},
        {"two glyphs, second pen at 10",
         {BoxGlyph(0, 10, 1, -5, 9, 0), BoxGlyph(10, 10, 2, -5, 8, 0)},
         {0, 20, 0, 20, 10, 3, 13}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto t = Fake({c.Glyphs});
        TGlyphMetrics m;
        t->GetLineInfo(0, m);
        EXPECT_EQ(m.LeftBearing, c.Want.LeftBearing);
        EXPECT_EQ(m.InkWidth, c.Want.InkWidth);
        EXPECT_EQ(m.RightBearing, c.Want.RightBearing);
        EXPECT_EQ(m.Advance, c.Want.Advance);
        EXPECT_EQ(m.Ascent, c.Want.Ascent);
        EXPECT_EQ(m.Descent, c.Want.Descent);
        EXPECT_EQ(m.Height, c.Want.Height);
    }
}

TEST(VectorText, LineInfoOutsideTheLinesIsZero)
{
    auto t = Fake({{BoxGlyph(0, 10, 0, -5, 9, 0)}});
    for (int32_t line : {-1, 1, -2147483647}) {
        TGlyphMetrics m;
        // The preset 99 shows that the call clears the result for a bad line instead of leaving it
        // untouched.
        m.Advance = 99;
        t->GetLineInfo(line, m);
        EXPECT_EQ(m.Advance, 0);
        EXPECT_EQ(m.Height, 0);
    }
}

struct SpacingCase {
    const char* Why;
    float Spacing;
    float Height;     // of two lines at scale 2
    float SecondTop;  // of line 1
};

TEST(VectorText, LineSpacingAddsHalfPercentsOfTheLineHeight)
{
    // Font line height 13, at scale 2: 26.
    const SpacingCase cases[] = {
        {"0 stacks at the font's line height", 0, 52, 26},
        {"100 adds half a line", 100, 65, 39},
        {"200 adds a whole line", 200, 78, 52},
    };
    for (const SpacingCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // The second line is narrower, so the width comes from the first: 10 * 2 = 20.
        auto t = Fake({{BoxGlyph(0, 10, 0, -5, 9, 0)}, {BoxGlyph(0, 4, 0, -5, 3, 0)}});
        TTextExtentInfo e;
        const TSizeF s = t->GetTextExtent(2.0, c.Spacing, e);
        EXPECT_EQ(s.Width, 20);
        EXPECT_FLOAT_EQ(s.Height, c.Height);
        EXPECT_FLOAT_EQ(t->GetLineTop(1, 2.0, c.Spacing), c.SecondTop);
        EXPECT_FLOAT_EQ(t->GetLineTop(0, 2.0, c.Spacing), 0);
        const TSizeF b = t->GetBitmapSize(2.0, c.Spacing);
        // The 2 pixels are not scaled: at scale 2 the bitmap is 20 + 2 wide.
        EXPECT_EQ(b.Width, 22);
        EXPECT_EQ(b.Height, c.Height + 2);
    }
}

TEST(VectorText, InkAboveTheAscentRaisesTheBitmapAndTheTextRect)
{
    auto plain = Fake({{BoxGlyph(0, 10, 0, -5, 9, 0)}});
    auto tall = Fake({{BoxGlyph(0, 10, 0, -14.5f, 9, 0)}});
    EXPECT_EQ(plain->GetBitmapSize(1, 0).Height, 15);
    EXPECT_EQ(tall->GetBitmapSize(1, 0).Height, 20);  // 13 + (15 - 10) + 2
    TRectF r;
    // Ink up to -14.5 needs 15 above the baseline, 5 more than the font's ascent. The rectangle
    // therefore starts at 5 and ends at 5 + 13 = 18.
    tall->GetTextRect(r, 1, 0);
    EXPECT_EQ(r.Top, 5);
    EXPECT_EQ(r.Bottom, 18);
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Right, 10);
}

TEST(VectorText, OverhangsWidenTheBitmap)
{
    auto t = Fake({{BoxGlyph(0, 10, -2.5f, -5, 13.5f, 0)}});
    TTextExtentInfo e;
    t->GetTextExtent(1, 0, e);
    EXPECT_FLOAT_EQ(e.LeftOverhang, 2);   // the bearing is truncated to -2
    EXPECT_FLOAT_EQ(e.RightOverhang, 4);  // ceil(13.5) = 14 past the advance 10
    EXPECT_EQ(t->GetBitmapSize(1, 0).Width, 10 + 2 + 4 + 2);
    TRectF r;
    t->GetTextRect(r, 1, 0);
    EXPECT_EQ(r.Left, 2);
}

// Pen plus advance is 4294966000, beyond 32 bits, and the outline reaches 1e30. Sums and
// conversions must stop at the largest value, since a wrapped one could pass for a small, valid
// size.
TEST(VectorText, HostileNumbersSaturate)
{
    auto t = Fake({{BoxGlyph(2147483000, 2147483000, 0, -1e30f, 1e30f, 1e30f)}});
    TGlyphMetrics m;
    t->GetLineInfo(0, m);
    EXPECT_EQ(m.Ascent, 2147483647);
    const TSizeF b = t->GetBitmapSize(1e30, 0);
    EXPECT_GT(b.Width, 1e9f);  // callers refuse it; nothing wrapped to a small size
    EXPECT_GT(b.Height, 1e9f);
}

TEST(SimpleVectorText, LinesOfTheFixtureFont)
{
    const TFontParams f = test::Font(u"DejaVu Sans", 72);
    TRef<TVectorText> t = CreateVectorText(f, {u"Hello", u"", u"   "});
    ASSERT_EQ(t->LineCount, 3);
    EXPECT_GT(t->Metrics.Ascent, 50);
    EXPECT_EQ(t->GetGlyphCount(0), 5);
    EXPECT_EQ(t->GetGlyphCount(1), 0);
    EXPECT_EQ(t->GetGlyphCount(2), 3);
    const TGlyphInfoEx* h = t->GetGlyphInfo(0, 0);
    ASSERT_TRUE(h);
    EXPECT_GT(h->Path.Count, 4);
    EXPECT_GT(h->Metrics.InkWidth, 30);
    TGlyphMetrics spaces;
    t->GetLineInfo(2, spaces);
    const TGlyphInfoEx* last = t->GetGlyphInfo(2, 2);
    EXPECT_EQ(spaces.Advance, last->PenX + last->Metrics.Advance);
    // The bearings and the ink must add up to the advance even when the line has no visible ink.
    EXPECT_EQ(spaces.InkWidth + spaces.LeftBearing + spaces.RightBearing, spaces.Advance);
    TTextExtentInfo e;
    const TSizeF s = t->GetTextExtent(0.5, 0, e);
    // The empty line counts as a full line, so the height is three line heights.
    EXPECT_FLOAT_EQ(s.Height, float(t->GetLineHeight(0.5)) * 3);
}

}  // namespace
}  // namespace kov

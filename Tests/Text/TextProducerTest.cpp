// The text producer: image sizes, colours, alignment, stopping, and per-glyph items that
// composite back into the whole block.
#include "KovTest.h"
#include "TextTestUtil.h"
#include "VectorTestUtil.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxTextProducer2.h"
#include "qxVectorText.h"
#include <cmath>

namespace kov {
namespace {

using test::BoxGlyph;
using test::FakeMetrics;
using test::TFakeVectorText;

// Builds the producer that the tests below drive. The reference is detached and handed over with
// the text, so a test that needs the text later keeps a reference of its own or goes through
// p->VectorText. Alignment and spacing are set before any rendering, because they decide where the
// lines go.
TRef<TTextProducer> ProducerOf(TRef<TVectorText> text, uint8_t align = 0, float spacing = 0)
{
    auto p = New<TTextProducer>();
    p->SetVectorText(text.Detach(), true);
    p->Alignment = align;
    p->LineSpacing = spacing;
    return p;
}

// Text in a real font, whose exact pixels depend on the installed file. Tests that use it compare
// sizes, counts or two renderings; those that need exact coordinates use TFakeVectorText.
TRef<TVectorText> Dejavu(const std::vector<UnicodeString>& lines, float size = 72)
{
    return CreateVectorText(test::Font(u"DejaVu Sans", size), lines);
}

using test::PixelAt;

// Counts the pixels in rows y0 up to but not including y1 whose alpha, the top byte, isn't 0. The
// range is cut to the bitmap, so a caller may pass 100 for "to the end".
int32_t InkedPixels(const TDirectBitmap* b, int32_t y0, int32_t y1)
{
    int32_t n = 0;
    for (int32_t y = std::max(y0, 0); y < std::min(y1, b->Height()); ++y)
        for (int32_t x = 0; x < b->Width(); ++x)
            n += (PixelAt(b, x, y) >> 24) != 0;
    return n;
}

struct SizeCase {
    const char* Why;
    std::vector<UnicodeString> Lines;
    double Scale;
    float Spacing;
    TPointF Offset;
};

// The image must have the size that GetBitmapSize promises, with fractions cut off. Offset and
// bars are not part of that call, so neither may make the image grow.
TEST(TextProducer, WholeBlockHasExactlyTheBitmapSize)
{
    const SizeCase cases[] = {
        {"no lines", {}, 1, 0, {0, 0}},
        {"one empty line", {u""}, 1, 0, {0, 0}},
        {"one word", {u"Hello"}, 1, 0, {0, 0}},
        {"two lines, spacing 200", {u"Hello", u"gy"}, 0.5, 200, {0, 0}},
        {"small scale", {u"Wide text here"}, 0.05, 0, {0, 0}},
        {"large scale, offset", {u"Ag"}, 3, 50, {0.4f, 0.7f}},
        {"italic overhangs", {u"fff"}, 1, 0, {0, 0}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TVectorText> t = Dejavu(c.Lines);
        const TSizeF want = t->GetBitmapSize(c.Scale, c.Spacing);
        auto p = ProducerOf(t, 1, c.Spacing);
        TRef<TImage> img = p->RenderBitmap(0xFFFFFFFF, 0x00FFFFFF, c.Scale, true, true,
                                           c.Offset, u"name");
        EXPECT_EQ(img->Params.Width, int32_t(want.Width));
        EXPECT_EQ(img->Params.Height, int32_t(want.Height));
    }
}

// The text is white and so is the transparent background, so the colour must be white in all
// pixels and only alpha may vary. Premultiplied storage would fail here: a half covered pixel
// would hold about 0x808080.
TEST(TextProducer, WhiteOnTransparentWhiteKeepsStraightCoverage)
{
    auto p = ProducerOf(Dejavu({u"Hello"}));
    TRef<TImage> img = p->GetBitmap(0xFFFFFFFF, 0x00FFFFFF, 0.5);
    const TDirectBitmap* b = img->GetDirectBitmap();
    int32_t partial = 0, full = 0;
    for (int32_t y = 0; y < b->Height(); ++y)
        for (int32_t x = 0; x < b->Width(); ++x) {
            const uint32_t px = PixelAt(b, x, y);
            EXPECT_EQ(px & 0xFFFFFF, 0xFFFFFFu);
            partial += (px >> 24) > 0 && (px >> 24) < 255;
            full += (px >> 24) == 255;
        }
    // Edges give partial coverage and the insides of strokes full coverage. Asking for more than
    // ten of both keeps a blank image from passing.
    EXPECT_GT(partial, 10);
    EXPECT_GT(full, 10);
}

TEST(TextProducer, BackgroundPassPutsTheTextOverTheBackColour)
{
    auto p = ProducerOf(Dejavu({u"Ho"}));
    int32_t rows = 0;
    // With an opaque background OnLine is called in two passes: once per text line, then once per
    // image row while the text is laid over the background. A progress display must expect both.
    p->OnLine = [&](TTextProducer*, bool&) { ++rows; };
    TRef<TImage> img = p->GetBitmap(0xFF000000, 0xFFFFFFFF, 0.5);
    const TDirectBitmap* b = img->GetDirectBitmap();
    EXPECT_EQ(rows, 1 + b->Height()) << "one line, then every row";
    // The corner lies in the margin, where no glyph reaches, so it shows the background unchanged.
    EXPECT_EQ(PixelAt(b, 0, 0), 0xFFFFFFFFu);
    bool dark = false;
    for (int32_t y = 0; y < b->Height(); ++y)
        for (int32_t x = 0; x < b->Width(); ++x) {
            EXPECT_EQ(PixelAt(b, x, y) >> 24, 255u);
            // Looks at the lowest colour byte only, which is enough for black on white: below 40
            // is nearly full text colour.
            dark |= (PixelAt(b, x, y) & 0xFF) < 40;
        }
    EXPECT_TRUE(dark);
}

// Setting the flag in the callback ends the drawing after the current line. The size is fixed
// before that, so the caller still gets a whole image with the rest left transparent.
TEST(TextProducer, StopAfterTheFirstLineStillGivesTheFullSize)
{
    auto p = ProducerOf(Dejavu({u"One", u"Two"}));
    p->OnLine = [](TTextProducer*, bool& stop) { stop = true; };
    TRef<TImage> img = p->GetBitmap(0xFFFFFFFF, 0x00FFFFFF, 0.5);
    const TDirectBitmap* b = img->GetDirectBitmap();
    const TSizeF want = p->VectorText->GetBitmapSize(0.5, 0);
    EXPECT_EQ(b->Width(), int32_t(want.Width));
    EXPECT_EQ(b->Height(), int32_t(want.Height));
    const int32_t half = b->Height() / 2;
    EXPECT_GT(InkedPixels(b, 0, half), 0);
    // The two extra rows leave room for the first line to reach slightly past the middle.
    EXPECT_EQ(InkedPixels(b, half + 2, b->Height()), 0) << "the second line is not drawn";
    // A line that isn't drawn leaves no rectangle either.
    EXPECT_EQ(p->LineRects.Count, 1);
}

struct AlignCase {
    const char* Why;
    uint8_t Align;
    int32_t ShortLeft;  // of the short line's rectangle; the long one stays at 1
};

TEST(TextProducer, AlignmentMovesShorterLines)
{
    // Lines of 40 and 10 pixels; the block is 40 wide and the margin 1.
    const AlignCase cases[] = {
        {"left", 0, 1},
        {"centre: half the difference", 1, 16},
        {"right: the whole difference", 2, 31},
    };
    // The lines differ by 30 pixels and the margin is 1: left gives 1, centre 1 + 30 / 2 = 16,
    // right 1 + 30 = 31. The long line fills the block, so its rectangle is 1 to 41 for all three.
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // Both boxes reach 8 pixels up from the baseline and are as wide as their advance, so
        // rectangle and ink start at the same column.
        auto t = New<TFakeVectorText>(
            FakeMetrics(), std::vector<std::vector<test::TFakeGlyph>>{
                               {BoxGlyph(0, 40, 0, -8, 40, 0)}, {BoxGlyph(0, 10, 0, -8, 10, 0)}});
        auto p = ProducerOf(t, c.Align);
        TRef<TImage> img = p->GetBitmap(0xFFFFFFFF, 0x00FFFFFF, 1);
        ASSERT_EQ(p->LineRects.Count, 2);
        EXPECT_EQ(p->LineRects.Items[0].Left, 1);
        EXPECT_EQ(p->LineRects.Items[0].Right, 41);
        EXPECT_EQ(p->LineRects.Items[1].Left, c.ShortLeft);
        EXPECT_EQ(p->LineRects.Items[1].Right - p->LineRects.Items[1].Left, 10);
        EXPECT_EQ(p->LineRects.Items[1].Top, 1 + 13) << "one font line height down";
        const TDirectBitmap* b = img->GetDirectBitmap();
        // Row 20 crosses the second box: its line starts at 14, the baseline is 10 further down at
        // 24, and the box covers rows 16 to 23.
        EXPECT_EQ(PixelAt(b, c.ShortLeft, 20) >> 24, 255u);
        EXPECT_EQ(PixelAt(b, c.ShortLeft - 1, 20) >> 24, 0u);
    }
}

// Two of the three lines have glyphs, so one rendering adds two rectangles and the second, without
// a clear between them, makes four. A caller that renders again must clear the list, or an index
// will point to an old rectangle.
TEST(TextProducer, EmptyLinesLeaveNoLineRectangle)
{
    auto p = ProducerOf(Dejavu({u"a", u"", u"b"}));
    p->GetBitmap(0xFFFFFFFF, 0x00FFFFFF, 0.25);
    EXPECT_EQ(p->LineRects.Count, 2);
    p->GetBitmap(0xFFFFFFFF, 0x00FFFFFF, 0.25);
    EXPECT_EQ(p->LineRects.Count, 4) << "rectangles add up until the caller clears them";
}

struct WordCase {
    const char* Why;
    std::vector<UnicodeString> Lines;
    std::vector<int32_t> Words;  // per item
    std::vector<int32_t> LinesOf;
};

// The word number runs on through the whole block and goes up at a line change as well as at a
// blank. For "a ", "" and "b" that means: a is 0, the trailing blank, the line change and the
// empty line add one each, and b is 3. A leading blank adds nothing.
TEST(TextProducer, ItemsCountWordsAcrossLines)
{
    const WordCase cases[] = {
        {"two lines of two words", {u"ab cd", u"ef gh"}, {0, 0, 1, 1, 2, 2, 3, 3},
         {0, 0, 0, 0, 1, 1, 1, 1}},
        {"consecutive blanks count once", {u"a   b"}, {0, 1}, {0, 0}},
        {"a trailing blank and an empty line use one index each", {u"a ", u"", u"b"},
         {0, 3}, {0, 2}},
        {"leading blank", {u" a"}, {0}, {0}},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto p = ProducerOf(Dejavu(c.Lines));
        TTxtBmpList items;
        p->RenderItems(0xFFFFFFFF, 0x00FFFFFF, 0.5, false, false, {0, 0}, items);
        // An assert and not an expect, because the loop below indexes the expected lists by item.
        ASSERT_EQ(items.Count(), int32_t(c.Words.size()));
        for (int32_t i = 0; i < items.Count(); ++i) {
            EXPECT_EQ(items.Items(i)->Word, c.Words[size_t(i)]) << i;
            EXPECT_EQ(items.Items(i)->Line, c.LinesOf[size_t(i)]) << i;
        }
        // An index just past the end gives null, not an error.
        EXPECT_EQ(items.Items(items.Count()), nullptr);
        items.Clear();
        EXPECT_EQ(items.Count(), 0);
    }
}

TEST(TextProducer, ItemsCarryGlyphIndexesAndCells)
{
    auto p = ProducerOf(Dejavu({u"a b"}));
    TTxtBmpList items;
    p->RenderItems(0xFFFFFFFF, 0x00FFFFFF, 1, false, false, {0, 0}, items);
    ASSERT_EQ(items.Count(), 2) << "a space makes no item";
    EXPECT_EQ(items.Items(0)->Glyph, 0);
    // Glyph counts the glyphs of the line, spaces included, so b is 2 although it is only the
    // second item.
    EXPECT_EQ(items.Items(1)->Glyph, 2);
    const TTxtBmpItem* b = items.Items(1);
    const TRect r = b->GetRect();
    // The rectangle is in whole pixels and must hold the fractional cell, hence floor on the left
    // and ceil on the right.
    EXPECT_LE(r.Left, int32_t(std::floor(b->CellTopLeft.X)));
    EXPECT_GE(r.Right, int32_t(std::ceil(b->CellBottomRight.X)));
    EXPECT_LT(b->CellTopLeft.Y, b->CellBottomRight.Y);
    auto none = New<TTxtBmpItem>(nullptr);
    // An item without an image gives an inside-out rectangle, left at the largest integer and
    // right at the smallest. Joining it to another by minimum and maximum leaves the other
    // unchanged.
    EXPECT_EQ(none->GetRect().Left, 2147483647);
    // Written as a subtraction because 2147483648 doesn't fit an int, so the minus sign would
    // apply to a wider type.
    EXPECT_EQ(none->GetRect().Right, -2147483647 - 1);
}

// Straight-alpha source-over of item pixels onto a transparent canvas of the block's size.
void CompositeOver(TDirectBitmap* dst, const TTxtBmpItem& item)
{
    const TDirectBitmap* src = item.Image->GetDirectBitmap();
    for (int32_t y = 0; y < src->Height(); ++y)
        for (int32_t x = 0; x < src->Width(); ++x) {
            // There is no clipping here: the item must lie wholly on the canvas, which
            // ItemsOffTheCanvasAreCutToIt checks for the producer.
            uint8_t* d = dst->Row(item.Pos.Y + y) + size_t(item.Pos.X + x) * 4;
            // Puts the four bytes together with the lowest first and alpha on top, so the result
            // doesn't depend on the byte order of the machine; the writes below take it apart the
            // same way.
            TColor32 out = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 |
                           uint32_t(d[3]) << 24;
            BlendColor32Over(out, PixelAt(src, x, y));
            d[0] = uint8_t(out);
            d[1] = uint8_t(out >> 8);
            d[2] = uint8_t(out >> 16);
            d[3] = uint8_t(out >> 24);
        }
}

// Drawing the items one after another must give the same coverage as rendering the block at once.
// Kerned pairs such as "AV" can overlap, so the items are blended in list order and not copied.
TEST(TextProducer, ItemsCompositedInOrderEqualTheWholeBlock)
{
    const std::vector<UnicodeString> lines = {u"Kerning AV To", u"fij  wavy", u"x"};
    // The second offset has fractions, which checks that items and block place their glyphs at the
    // same part of a pixel.
    for (const TPointF offset : {TPointF{0, 0}, TPointF{0.3f, 0.6f}}) {
        auto p = ProducerOf(Dejavu(lines), 1, 40);
        TRef<TImage> whole = p->RenderBitmap(0xFFFFFFFF, 0x00FFFFFF, 0.6, false, false,
                                             offset, u"");
        TTxtBmpList items;
        p->RenderItems(0xFFFFFFFF, 0x00FFFFFF, 0.6, false, false, offset, items);
        ASSERT_GT(items.Count(), 10);
        const TDirectBitmap* w = whole->GetDirectBitmap();
        // The canvas takes size and format from the whole image, so that equal coordinates mean
        // the same pixel, and starts with the same transparent white.
        auto canvas = New<TDirectBitmap>(w->Width(), w->Height(), w->PixelFormat());
        canvas->FillRect({0, 0, w->Width(), w->Height()}, 0x00FFFFFF);
        for (int32_t i = 0; i < items.Count(); ++i)
            CompositeOver(canvas.Get(), *items.Items(i));
        int32_t worst = 0;
        for (int32_t y = 0; y < w->Height(); ++y)
            for (int32_t x = 0; x < w->Width(); ++x)
                worst = std::max(worst, std::abs(int32_t(PixelAt(w, x, y) >> 24) -
                                                 int32_t(PixelAt(canvas.Get(), x, y) >> 24)));
        // One step of 255 is allowed for the rounding of separate 8-bit blends.
        EXPECT_LE(worst, 1);
    }
}

// Moving the text 20 pixels left pushes part of it off the image. The items must be cut to the
// image size, so that their positions can be used for copying without another check.
TEST(TextProducer, ItemsOffTheCanvasAreCutToIt)
{
    auto p = ProducerOf(Dejavu({u"Hi"}));
    TTxtBmpList items;
    p->RenderItems(0xFFFFFFFF, 0x00FFFFFF, 0.5, false, false, {-20, 3}, items);
    const TSizeF size = p->VectorText->GetBitmapSize(0.5, 0);
    for (int32_t i = 0; i < items.Count(); ++i) {
        const TRect r = items.Items(i)->GetRect();
        EXPECT_GE(r.Left, 0);
        EXPECT_GE(r.Top, 0);
        EXPECT_LE(r.Right, int32_t(size.Width));
        EXPECT_LE(r.Bottom, int32_t(size.Height));
    }
    TTxtBmpList none;
    p->RenderItems(0xFFFFFFFF, 0x00FFFFFF, 0.5, false, false, {-5000, 0}, none);
    EXPECT_EQ(none.Count(), 0) << "wholly off the canvas: nothing to copy";
}

TEST(TextProducer, UnderlineAndStrikeOutDrawBars)
{
    // The glyph has an advance of 20 but an empty box, so the plain image has no ink, and whatever
    // appears later comes from the bars.
    auto t = New<TFakeVectorText>(FakeMetrics(), std::vector<std::vector<test::TFakeGlyph>>{
                                                     {BoxGlyph(0, 20, 0, 0, 0, 0)}});
    auto p = ProducerOf(t);
    TRef<TImage> plain = p->GetBitmap(0xFFFFFFFF, 0x00FFFFFF, 1);
    EXPECT_EQ(InkedPixels(plain->GetDirectBitmap(), 0, 100), 0);
    TRef<TImage> barred = p->RenderBitmap(0xFFFFFFFF, 0x00FFFFFF, 1, true, true, {0, 0}, u"");
    const TDirectBitmap* b = barred->GetDirectBitmap();
    // Baseline at 1 + 10: the underline 2 below it, the strike-out 4 above, 1 pixel each.
    EXPECT_EQ(InkedPixels(b, 13, 14), 20);
    EXPECT_EQ(InkedPixels(b, 7, 8), 20);
    // Two bars of 20 pixels are all the ink there is, so they follow the advance and don't run
    // into the margin.
    EXPECT_EQ(InkedPixels(b, 0, 100), 40);
}

// A float too large for an integer has no defined conversion in C++, so the size has to be refused
// while it is still a float. The second call on the same producer shows that the error leaves it
// usable.
TEST(TextProducer, HostileScaleIsAnImageErrorNotAnAllocation)
{
    for (double scale : {1e6, 1e30, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(scale);
        auto p = ProducerOf(Dejavu({u"x"}));
        EXPECT_THROW(p->GetBitmap(0xFFFFFFFF, 0x00FFFFFF, scale), EImageError);
        EXPECT_NO_THROW(p->GetBitmap(0xFFFFFFFF, 0x00FFFFFF, 0.1)) << "the producer recovers";
    }
}

}  // namespace
}  // namespace kov

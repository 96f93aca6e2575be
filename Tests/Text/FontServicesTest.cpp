// The font services against the fixture fonts: pixel sizes, metrics and ABC widths computed
// here from the fonts' own tables, widths, images and text shadows.
#include "KovTest.h"
#include "qxImageTextElement.h"
#include "FCFontRanges.h"
#include "FTFontUtils.h"
#include "SysPixelFormat.h"
#include "TextTestUtil.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxTextServices.h"
#include FT_OUTLINE_H
#include FT_BBOX_H
#include <cmath>
#include <limits>

namespace kov {
namespace {

using test::Font;

// Checks font sizes, metrics, glyph widths, rendered text and text shadows against values worked
// out here with FreeType from the same font files. Sizes in points become pixels through the
// screen's DPI, metrics and widths follow from the pixel size, and RenderText returns an image
// with an origin that places it relative to the start of the text. The tests go through the global
// FontUtils, and those that replace or clear it must put it back, since later tests use the same
// object. TTextShadow is tested on top of the real services, with a subclass that counts the
// renderings.
TEST(FontPixelSize, RoundsHalvesToEvenAndRefusesUnusableSizes)
{
    struct Case {
        float Size;
        int32_t Dpi, Pixels;
        const char* Why;
    };
    // Pixels are points * dpi / 72: 9 * 96 / 72 = 12 and 9 * 120 / 72 = 15. The two halves show
    // the rounding to even, 4.875 giving 6.5 and then 6, 5.625 giving 7.5 and then 8. A size that
    // cannot be used gives 0, while a tiny positive one is raised to 1.
    const Case cases[] = {
        {9, 96, 12, "9 points at 96 dpi"},
        {9, 120, 15, "9 points at 120 dpi"},
        {4.875f, 96, 6, "6.5 pixels round to even 6"},
        {5.625f, 96, 8, "7.5 pixels round to even 8"},
        {0.1f, 96, 1, "a tiny size is one pixel"},
        {0, 96, 0, "zero"},
        {-9, 96, 0, "negative"},
        {std::numeric_limits<float>::quiet_NaN(), 96, 0, "NaN"},
        {std::numeric_limits<float>::infinity(), 96, 0, "infinity"},
        {1e6f, 96, 0, "beyond the pixel cap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(FontPixelSize(c.Size, c.Dpi), c.Pixels);
    }
}

TEST(FontMetrics, EqualTheWindowsValuesOfTheFontTablesScaledUp)
{
    test::TTestFace face(test::kDejaVuSansFile);
    for (const int32_t dpi : {96, 120}) {
        SCOPED_TRACE(dpi);
        test::TDpiScope scope(dpi);
        // Nine points are 12 pixels at 96 dpi and 15 at 120. The expected pixel size is written
        // out, so an error in FontPixelSize cannot cancel itself out on both sides.
        const int32_t px = dpi == 96 ? 12 : 15;
        const double s = face.Scale(px);
        const TFontMetrics m = GetFontMetrics(Font(u"DejaVu Sans", 9));
        // Ascent and descent are each rounded up before they are added, so the height can exceed
        // the rounded sum of the unrounded values by a pixel.
        EXPECT_EQ(m.Ascent, int32_t(std::ceil(face.OS2().usWinAscent * s)));
        EXPECT_EQ(m.Descent, int32_t(std::ceil(face.OS2().usWinDescent * s)));
        EXPECT_EQ(m.Height, m.Ascent + m.Descent);
        int32_t pos = 0, thick = 0;
        FontUtils->GetUnderlineMetrics(Font(u"DejaVu Sans", 9), pos, thick);
        EXPECT_EQ(pos, int32_t(std::lround(face.Post().underlinePosition * s)));
        // A thin line at a small size could round to 0 and vanish, so the thickness is at least
        // one pixel.
        EXPECT_EQ(thick, std::max(1, int32_t(std::lround(face.Post().underlineThickness * s))));
    }
}

TEST(FontMetrics, ArialMeasuresAsLiberationSans)
{
    const TFontParams arial = Font(u"Arial", 11);
    const TFontParams liberation = Font(u"Liberation Sans", 11);
    EXPECT_EQ(GetFontMetrics(arial), GetFontMetrics(liberation));
    const UnicodeString text = u"Hello, World";
    EXPECT_EQ(FontUtils->GetTextWidth(arial, text, 1, 12),
              FontUtils->GetTextWidth(liberation, text, 1, 12));
    // Equal widths would also result if both fonts measured as nothing; the lower bound rules that
    // out.
    EXPECT_GT(FontUtils->GetTextWidth(arial, text, 1, 12), 40);
}

TEST(FontMetrics, UnusableSizesMeasureAsEightPoints)
{
    // FontPixelSize gives 0 for these sizes, but measuring falls back to 8 points, so a control
    // with a bad font size still gets a usable line height.
    const TFontMetrics eight = GetFontMetrics(Font(u"DejaVu Sans", 8));
    for (const float size : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 1e7f}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(GetFontMetrics(Font(u"DejaVu Sans", size)), eight);
    }
}

TEST(GlyphABCWidths, ComeFromTheUnhintedInkBox)
{
    test::TTestFace face(test::kDejaVuSansFile);
    // Twelve pixels are 9 points at 96 dpi, the size asked of GetGlyphABCWidths below. The two
    // sides match only while the screen's DPI is 96.
    FT_Set_Pixel_Sizes(face.Face(), 0, 12);
    for (const char32_t ch : {U'A', U'j', U'f', U'O', U' '}) {
        SCOPED_TRACE(uint32_t(ch));
        const FT_UInt g = FT_Get_Char_Index(face.Face(), ch);
        ASSERT_EQ(FT_Load_Glyph(face.Face(), g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        // FreeType gives linearHoriAdvance in 16.16 fixed point, hence the division by 65536,
        // while the outline's box is in 1/64 pixel.
        const int32_t advance =
            int32_t(std::lround(face.Face()->glyph->linearHoriAdvance / 65536.0));
        TABCWidths want;
        // A blank has no outline and so no ink box; its whole advance goes into C.
        if (face.Face()->glyph->outline.n_points == 0) {
            want = {0, 0, advance};
        } else {
            FT_BBox box;
            FT_Outline_Get_BBox(&face.Face()->glyph->outline, &box);
            // The left edge is rounded down and the right edge up, so that the ink fits inside B.
            // An xMin of -40 is -0.625 pixel and gives A = -1. C takes what is left, which keeps A
            // + B + C equal to the advance and makes C negative when the ink passes it.
            want.A = int32_t(std::floor(box.xMin / 64.0));
            want.B = int32_t(std::ceil(box.xMax / 64.0)) - want.A;
            want.C = advance - want.A - want.B;
        }
        const TGlyphID ids[] = {TGlyphID(g)};
        TABCWidths got;
        ASSERT_TRUE(GetGlyphABCWidths(Font(u"DejaVu Sans", 9), ids, 0, 1, &got));
        EXPECT_EQ(got.A, want.A);
        EXPECT_EQ(got.B, want.B);
        EXPECT_EQ(got.C, want.C);
    }
}

TEST(MeasureText, EmptyRangesMeasureZero)
{
    const TFontParams f = Font(u"DejaVu Sans", 12);
    struct Case {
        int32_t Start, Count;
        const char* Why;
    };
    const Case cases[] = {
        {1, 0, "no characters"}, {4, 2, "start beyond the text"}, {0, 2, "start before 1"},
        {2, -1, "negative count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // The overhangs start at 7 to show that MeasureText sets them to 0 itself, even when there
        // is nothing to measure.
        int32_t l = 7, r = 7;
        EXPECT_EQ(FontUtils->MeasureText(f, u"abc", c.Start, c.Count, l, r), 0);
        EXPECT_EQ(l, 0);
        EXPECT_EQ(r, 0);
        TPoint origin{5, 5};
        EXPECT_FALSE(FontUtils->RenderText(f, u"abc", c.Start, c.Count, origin) && c.Start >= 1);
    }
}

TEST(MeasureText, CountIsCutToTheTextAndOverhangsAreNeverPositive)
{
    const TFontParams f = Font(u"DejaVu Sans", 20, fsItalic);
    int32_t l = 0, r = 0;
    // Measuring returns the width and gives the left and right overhangs as zero or negative
    // numbers. A count of 400 is cut to the four characters, and GetTextWidth must agree with the
    // width that includes the overhang.
    const int32_t all = FontUtils->MeasureText(f, u"jord", 1, 4, l, r);
    int32_t l2 = 0, r2 = 0;
    EXPECT_EQ(FontUtils->MeasureText(f, u"jord", 1, 400, l2, r2), all);
    EXPECT_LE(l, 0);
    EXPECT_LE(r, 0);
    // A j hangs left of its pen: the width grows by that part.
    EXPECT_LT(l, 0);
    EXPECT_EQ(FontUtils->GetTextWidth(f, u"jord", 1, 4), all);
}

uint32_t PixelOf(TImage* image, int32_t x, int32_t y)
{
    TBitmap* b = image->GetBitmap();
    // The bytes are stored blue first, so the result reads 0xAARRGGBB. The buffer starts as zeros,
    // and the alpha in the top byte has a meaning only for a format of four bytes per pixel.
    uint8_t buf[4] = {};
    b->GetPixels(buf, 0, x, y, 1);
    return uint32_t(buf[0]) | uint32_t(buf[1]) << 8 | uint32_t(buf[2]) << 16 |
           uint32_t(buf[3]) << 24;
}

TEST(RenderText, TransparentFontCarriesCoverageInAlpha)
{
    TFontParams f = Font(u"DejaVu Sans", 24, fsBold);
    f.Colors.Color = MakeColor3(200, 10, 30);
    TPoint origin;
    TRef<TImage> img = FontUtils->RenderText(f, u"HI", 1, 2, origin);
    ASSERT_TRUE(img);
    TBitmap* b = img->GetBitmap();
    EXPECT_EQ(b->PixelFormat(), A8R8G8B8);
    EXPECT_EQ(b->Height(), GetFontMetrics(f).Height);
    int32_t opaque = 0, clear = 0;
    for (int32_t y = 0; y < b->Height(); ++y)
        for (int32_t x = 0; x < b->Width(); ++x) {
            const uint32_t p = PixelOf(img.Get(), x, y);
            // Each pixel, clear ones included, holds the font's full colour, 200, 10, 30 being C8
            // 0A 1E; only the alpha varies. The colour is thus not multiplied by the coverage.
            EXPECT_EQ(p & 0xFFFFFF, 0xC80A1Eu);
            opaque += (p >> 24) == 255;
            clear += (p >> 24) == 0;
        }
    EXPECT_GT(opaque, 50) << "the stems of H and I";
    EXPECT_GT(clear, 50);
    // The image is as high as the line, not as the ink, so its first row lies above the capitals.
    EXPECT_EQ(PixelOf(img.Get(), 0, 0) >> 24, 0u) << "above the capitals";
}

TEST(RenderText, ColourEmojiDrawsItsSilhouette)
{
    // Mount Fuji: only the bitmap-only colour emoji face has it.
    TPoint origin;
    // The character lies outside the first 65536 codes and takes two UTF-16 units, hence the count
    // of 2 for a single glyph.
    TRef<TImage> img = FontUtils->RenderText(Font(u"Liberation Sans", 24), u"\U0001F5FB", 1, 2,
                                             origin);
    ASSERT_TRUE(img);
    TBitmap* b = img->GetBitmap();
    int32_t covered = 0;
    for (int32_t y = 0; y < b->Height(); ++y)
        for (int32_t x = 0; x < b->Width(); ++x)
            covered += (PixelOf(img.Get(), x, y) >> 24) > 128;
    // More than a quarter of the image must be more than half covered, which a missing glyph or a
    // thin placeholder box would hardly reach.
    EXPECT_GT(covered, b->Width() * b->Height() / 4);
}

TEST(RenderText, OpaqueFontDrawsOnItsBackColour)
{
    // The last argument makes the font opaque. The image then has three bytes per pixel and no
    // alpha, with Color2 as its ground.
    TFontParams f = Font(u"DejaVu Sans", 24, fsBold, false);
    f.Colors.Color = MakeColor3(0, 0, 0);
    f.Colors.Color2 = MakeColor3(10, 200, 250);
    TPoint origin;
    TRef<TImage> img = FontUtils->RenderText(f, u"HI", 1, 2, origin);
    ASSERT_TRUE(img);
    TBitmap* b = img->GetBitmap();
    EXPECT_EQ(b->PixelFormat(), R8G8B8);
    uint8_t px[3];
    b->GetPixels(px, 0, 0, 0, 1);
    // Blue comes first in memory, so the ground of 10, 200, 250 is read as 250, 200, 10.
    EXPECT_EQ(px[0], 250);
    EXPECT_EQ(px[1], 200);
    EXPECT_EQ(px[2], 10);
    bool black = false;
    for (int32_t y = 0; y < b->Height() && !black; ++y)
        for (int32_t x = 0; x < b->Width() && !black; ++x) {
            b->GetPixels(px, 0, x, y, 1);
            black = px[0] == 0 && px[1] == 0 && px[2] == 0;
        }
    EXPECT_TRUE(black);
}

TEST(RenderText, UnderlineIsDrawnBelowTheBaseline)
{
    const TFontParams plain = Font(u"DejaVu Sans", 30);
    const TFontParams under = Font(u"DejaVu Sans", 30, fsUnderline);
    TPoint o1, o2;
    TRef<TImage> a = FontUtils->RenderText(plain, u"nn", 1, 2, o1);
    TRef<TImage> b = FontUtils->RenderText(under, u"nn", 1, 2, o2);
    ASSERT_TRUE(a && b);
    const int32_t row = GetFontMetrics(under).Ascent + 2 - o2.Y;  // just under the baseline
    int32_t pos = 0, thick = 0;
    FontUtils->GetUnderlineMetrics(under, pos, thick);
    // The underline position is negative below the baseline, so subtracting it moves down from the
    // ascent. Subtracting the origin's Y turns the line's row into a row of the image.
    const int32_t lineRow = GetFontMetrics(under).Ascent - pos - o2.Y;
    EXPECT_GE(row, 0);
    // Column 5 counted from the pen lies within the two letters, and subtracting the origin's X
    // makes it an image column. The same spot without the underline must be clear, as n has
    // nothing below the baseline.
    EXPECT_EQ(PixelOf(b.Get(), 5 - o2.X, lineRow) >> 24, 255u);
    EXPECT_EQ(PixelOf(a.Get(), 5 - o1.X, lineRow) >> 24, 0u);
}

// Each glyph's coverage is its outline rendered with FreeType where its pen puts it, on the
// image's first drawing of the glyph and when the glyph is drawn again.
TEST(RenderText, GlyphCoverageIsTheOutlineRenderedAtItsPen)
{
    const TFontParams f = Font(u"DejaVu Sans", 17);
    int32_t dpi = 0, dpiY = 0;
    GetScreenDpi(dpi, dpiY);
    test::TTestFace face(test::kDejaVuSansFile);
    FT_Set_Pixel_Sizes(face.Face(), 0, FT_UInt(FontPixelSize(f.Size, dpi)));
    // The second j asks for a glyph that has been drawn before, so a result kept from the first
    // drawing must give the same coverage.
    for (const char16_t ch : {u'j', u'g', u'W', u'j'}) {
        SCOPED_TRACE(uint32_t(ch));
        const UnicodeString text(1, ch);
        TPoint origin;
        TRef<TImage> img = FontUtils->RenderText(f, text, 1, 1, origin);
        ASSERT_TRUE(img);
        const int32_t w = img->GetBitmap()->Width(), h = img->GetBitmap()->Height();
        // The glyph is loaded anew for each character, because the translation below changes the
        // outline in the face's slot.
        ASSERT_EQ(FT_Load_Glyph(face.Face(), FT_Get_Char_Index(face.Face(), ch),
                                FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP),
                  0);
        std::vector<uint8_t> want(size_t(w) * size_t(h), 0);
        FT_Outline* outline = &face.Face()->glyph->outline;
        const int32_t baseline = GetFontMetrics(f).Ascent - origin.Y;
        // FreeType's y axis points up and starts at the bottom row, so the baseline is lifted by
        // the rows below it: with h = 20 and the baseline at 16 that is 4 pixels, or 256 units of
        // 1/64. The shift to the left edge uses the origin's X.
        FT_Outline_Translate(outline, FT_Pos(-origin.X) * 64, FT_Pos(h - baseline) * 64);
        FT_Bitmap target{};
        target.rows = unsigned(h);
        target.width = unsigned(w);
        // A positive pitch stores the top row first, which is the row order PixelOf uses in the
        // comparison below.
        target.pitch = w;
        target.buffer = want.data();
        target.num_grays = 256;
        target.pixel_mode = FT_PIXEL_MODE_GRAY;
        ASSERT_EQ(FT_Outline_Get_Bitmap(face.Face()->glyph->library, outline, &target), 0);
        int32_t covered = 0, differ = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t a = PixelOf(img.Get(), x, y) >> 24;
                covered += a > 0;
                differ += a != want[size_t(y) * size_t(w) + size_t(x)];
            }
        // Two blank images would also show no difference, so the glyph must cover some pixels
        // first.
        EXPECT_GT(covered, 20);
        EXPECT_EQ(differ, 0);
    }
}

// Counts RenderText calls of the real services.
class TCountingFontUtils : public TFTFontUtils {
public:
    int32_t Renders = 0;
    TRef<TImage> RenderText(const TFontParams& font, const UnicodeString& text, int32_t start,
                            int32_t count, TPoint& origin) override
    {
        ++Renders;
        return TFTFontUtils::RenderText(font, text, start, count, origin);
    }
};

struct TTextShadowTest : ::testing::Test {
    // The services are saved by the member's initialiser, which runs before the constructor's body
    // installs the counting ones.
    TRef<TFontUtils> Saved = FontUtils;
    TRef<TCountingFontUtils> Counting = New<TCountingFontUtils>();
    TTextShadow Shadow;
    TTextShadowTest() { FontUtils = Counting; }
    ~TTextShadowTest() override
    {
        // The shadow is cleared while the counting services that made its image are still
        // installed; the member itself is destroyed only after this body.
        Shadow.Clear();
        FontUtils = Saved;
    }
};

TEST_F(TTextShadowTest, SameTextRendersOnceAndEmptyTextFreesTheImage)
{
    Shadow.SetFont(Font(u"DejaVu Sans", 12));
    Shadow.SetText(u"Publish");
    Shadow.SetText(u"Publish");
    // One rendering in all: setting the font while the text is empty makes none, and setting the
    // same text again makes none either.
    EXPECT_EQ(Counting->Renders, 1);
    ASSERT_TRUE(Shadow.Image);
    EXPECT_GT(Shadow.TextWidth, 0);
    Shadow.SetText(u"");
    EXPECT_FALSE(Shadow.Image);
    EXPECT_EQ(Shadow.TextWidth, 0);
}

TEST_F(TTextShadowTest, ColourChangeRebuildsWithTheSameAlpha)
{
    Shadow.SetFont(Font(u"DejaVu Sans", 12));
    Shadow.SetText(u"Go");
    ASSERT_TRUE(Shadow.Image);
    const int32_t w = Shadow.Image->GetBitmap()->Width();
    const int32_t h = Shadow.Image->GetBitmap()->Height();
    // The alpha is kept row by row, and the loop after the colour change walks in the same order,
    // so alpha[i++] belongs to the same pixel. A new colour may change the lower three bytes only.
    std::vector<uint8_t> alpha;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            alpha.push_back(uint8_t(PixelOf(Shadow.Image.Get(), x, y) >> 24));
    Shadow.SetColor(MakeColor3(255, 0, 0));
    ASSERT_TRUE(Shadow.Image);
    ASSERT_EQ(Shadow.Image->GetBitmap()->Width(), w);
    size_t i = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = PixelOf(Shadow.Image.Get(), x, y);
            EXPECT_EQ(p >> 24, alpha[i++]);
            EXPECT_EQ(p & 0xFFFFFF, 0xFF0000u);
        }
}

TEST_F(TTextShadowTest, WideShadowMovesTheOffsets)
{
    const TFontParams f = Font(u"DejaVu Sans", 12);
    TPoint origin;
    TRef<TImage> plain = FontUtils->RenderText(f, u"Go", 1, 2, origin);
    Shadow.SetFont(f);
    Shadow.SetText(u"Go");
    // The plain shadow is placed 3 to the left of the text's own origin and 5 above it. The wide
    // one is placed at 2 and 6, and its image is 8 pixels wider.
    EXPECT_EQ(Shadow.ImageX, origin.X - 3);
    EXPECT_EQ(Shadow.ImageY, origin.Y - 5);
    Shadow.SetWide(true);
    EXPECT_EQ(Shadow.ImageX, origin.X - 2);
    EXPECT_EQ(Shadow.ImageY, origin.Y - 6);
    EXPECT_EQ(Shadow.Image->GetBitmap()->Width(), plain->GetBitmap()->Width() + 8);
}

TEST_F(TTextShadowTest, OpaqueFontStillGivesAnAlphaShadow)
{
    Shadow.SetFont(Font(u"DejaVu Sans", 12, 0, false));
    Shadow.SetText(u"Go");
    ASSERT_TRUE(Shadow.Image);
    // The shadow needs coverage in the alpha, so an opaque font must not lead to the three-byte
    // format that RenderText gives it.
    EXPECT_EQ(Shadow.Image->GetBitmap()->PixelFormat(), A8R8G8B8);
    EXPECT_EQ(PixelOf(Shadow.Image.Get(), 0, 0) >> 24, 0u) << "the corner is clear";
}

TEST_F(TTextShadowTest, ImagePosCentresTheCaption)
{
    Shadow.SetFont(Font(u"DejaVu Sans", 12));
    Shadow.SetText(u"A long caption");
    const TPoint p = Shadow.GetImagePos({10, 10, 20, 40});
    EXPECT_LT(p.X, 10) << "narrower than the text";
    // The rectangle runs from 10 to 20 across and 10 to 40 down, so it is 10 wide and 30 high. A
    // caption of 70 would start at 10 + (10 - 70) / 2 = -20 before ImageX is added: a text that is
    // too wide sticks out on both sides.
    EXPECT_EQ(p.X, 10 + (10 - Shadow.TextWidth) / 2 + Shadow.ImageX);
    EXPECT_EQ(p.Y, 10 + (30 - Shadow.Metrics.Height) / 2 + Shadow.ImageY);
}

// Gives the least a services class must define and leaves GetDefaultFont to the base class, which
// is the method the next test is about.
class TBareFontUtils : public TFontUtils {
public:
    TFontMetrics GetFontMetrics(const TFontParams&) override { return {}; }
    void GetUnderlineMetrics(const TFontParams&, int32_t& p, int32_t& t) override { p = t = 0; }
    int32_t MeasureText(const TFontParams&, const UnicodeString&, int32_t, int32_t, int32_t& l,
                        int32_t& r) override
    {
        l = r = 0;
        return 0;
    }
    TRef<TImage> RenderText(const TFontParams&, const UnicodeString&, int32_t, int32_t,
                            TPoint&) override
    {
        return nullptr;
    }
};

TEST(FontUtilsBase, DefaultFontIsArialNineBlackOnWhiteTransparent)
{
    const TFontParams f = New<TBareFontUtils>()->GetDefaultFont();
    EXPECT_EQ(f.FontName, u"Arial");
    EXPECT_EQ(f.Size, 9.0f);
    EXPECT_EQ(f.Style, 0);
    EXPECT_TRUE(SameColor3(f.Colors.Color, MakeColor3(0, 0, 0)));
    EXPECT_TRUE(SameColor3(f.Colors.Color2, MakeColor3(255, 255, 255)));
    EXPECT_TRUE(IsTransparentFont(f));
}

TEST(FontUtilsBase, FrontRoutinesAnswerEmptyWithoutServices)
{
    // The services are held here while the global is empty. The checks are EXPECT and not ASSERT,
    // so a failure does not leave the test before the last line puts them back.
    TRef<TFontUtils> saved = FontUtils;
    FontUtils.Reset();
    TPoint origin{3, 3};
    EXPECT_FALSE(RenderFontText(u"x", Font(u"DejaVu Sans", 9), 1, 1, origin));
    // The origin is set to 0 even when no image is made, so a caller does not go on with the old
    // position.
    EXPECT_EQ(origin.X, 0);
    EXPECT_EQ(GetFontMetrics(Font(u"DejaVu Sans", 9)), TFontMetrics{});
    EXPECT_FALSE(CreateImageTextElement(u"x", 1, 1, Font(u"DejaVu Sans", 9), 0));
    FontUtils = saved;
}

TEST(FontUtilsFT, DefaultFontIsFontconfigsSansSerifAtNinePoints)
{
    const TFontParams f = FontUtils->GetDefaultFont();
    // The family is the one fontconfig chooses in the test setup, unlike the fixed Arial of the
    // base class; other installed fonts or rules could change it.
    EXPECT_EQ(f.FontName, u"Liberation Sans");
    EXPECT_EQ(f.Size, 9.0f);
    EXPECT_TRUE(IsTransparentFont(f));
}

}  // namespace
}  // namespace kov

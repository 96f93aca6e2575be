// Glyph outlines: paths of the fixture fonts' glyphs, outline metrics, font keys, and the
// vectorizer hook.
#include "KovTest.h"
#include "qxImageTextElement.h"
#include "FTFaces.h"
#include "FTVectorizer.h"
#include "TextBackEnd.h"
#include "FTVectorizer.h"
#include "HBTextElement.h"
#include "TextTestUtil.h"
#include "qxTextVectorizer.h"

namespace kov {
namespace {

using test::Font;

// Returns the glyph info by value, so a test can pass it to GetGlyphOutline after the line made
// here has gone out of scope. The index is not checked, so callers must use a text that yields at
// least index + 1 glyphs.
TGlyphInfo GlyphOf(TVectorizer& v, const TFontParams& font, const UnicodeString& text,
                   int32_t index = 0)
{
    TRef<TTextElementEx> line = v.CreateLine(font, text);
    return line->GetGlyphInfo(index);
}

TEST(TextBackEnd, NothingIsMadeUntilTheFreeTypeModuleStarts)
{
    // Stopping the module changes state shared by the whole process, so it has to be started again
    // before the test ends: other tests call CreateVectorizer themselves. The checks in between
    // are EXPECT and not ASSERT, so a failing one still lets the restart run.
    FinishFTVectorizerModule();
    EXPECT_STREQ(CurrentTextBackEnd().Name, "none");
    EXPECT_FALSE(CreateVectorizer());
    EXPECT_FALSE(CreateFontThread());
    InitFTVectorizerModule();
    EXPECT_STREQ(CurrentTextBackEnd().Name, "freetype");
    EXPECT_TRUE(CreateVectorizer());
}

TEST(GlyphOutline, LetterOIsTwoContoursInsideItsInkBox)
{
    TRef<TVectorizer> v = CreateVectorizer();
    const TFontParams f = Font(u"DejaVu Sans", 36);
    const TGlyphInfo info = GlyphOf(*v, f, u"O");
    TPath path;
    ASSERT_TRUE(v->GetGlyphOutline(info, path));
    // Guards the read of Points[0] further down as well as showing that a round letter needs more
    // than a few points.
    ASSERT_GT(path.Count, 8);
    int32_t moves = 0;
    // The start values lie far outside any real coordinate, so the first point replaces both.
    float minY = 1e9f, maxY = -1e9f;
    for (int32_t i = 0; i < path.Count; ++i) {
        const TPathPoint& p = path.Points[size_t(i)];
        // The comparison adds 1 or 0, which counts contours, as each one opens with a move. An O
        // has an outer and an inner contour, hence the 2 expected below.
        moves += p.Kind == pkMoveTo;
        EXPECT_TRUE(p.Kind == pkMoveTo || p.Kind == pkLineTo || p.Kind == pkQuadratic);
        // Control points are checked along with points on the curve, so the horizontal ink range
        // has to hold the whole control polygon.
        EXPECT_GE(p.X, float(info.Metrics.LeftBearing));
        EXPECT_LE(p.X, float(info.Metrics.LeftBearing + info.Metrics.InkWidth));
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(path.Points[0].Kind, pkMoveTo);
    // y runs downward: the letter stands above the baseline.
    EXPECT_LT(minY, -20.0f);
    // The O rests on the baseline at y = 0, and round letters may dip slightly below it. The
    // lowest point may therefore lie anywhere between -1 and 2.
    EXPECT_GT(maxY, -1.0f);
    EXPECT_LT(maxY, 2.0f);
    // Ascent is a positive distance, while y above the baseline is negative, so the limit is the
    // negated ascent.
    EXPECT_GE(minY, float(-info.Metrics.Ascent));
}

TEST(GlyphOutline, SpaceIsEmptyAndStillAnswered)
{
    TRef<TVectorizer> v = CreateVectorizer();
    const TGlyphInfo info = GlyphOf(*v, Font(u"DejaVu Sans", 12), u" ");
    TPath path;
    // A point left in the path beforehand shows that the call empties it. If it only appended
    // nothing, the count would stay 1.
    AddPathPoint(path, 1, 1, pkMoveTo);
    EXPECT_TRUE(v->GetGlyphOutline(info, path));
    EXPECT_EQ(path.Count, 0);
}

TEST(GlyphOutline, BitmapOnlyFaceGivesAnEmptyPath)
{
    TRef<TVectorizer> v = CreateVectorizer();
    EXPECT_FALSE(v->IsOutlineFont(Font(u"Noto Color Emoji", 12)));
    EXPECT_TRUE(v->IsOutlineFont(Font(u"DejaVu Sans", 12)));
    // This info is filled by hand and not taken from a line, so the outline call must work from
    // the key, glyph id and size alone. The key ends in a colon because MakeFontKey writes one
    // even without style words.
    TGlyphInfo info;
    info.FontKey = u"Noto Color Emoji:";
    info.GlyphId = 5;
    info.Size = 12;
    TPath path;
    // True with no points means the request was answered, just as for the space; a face without
    // outlines is not an error.
    EXPECT_TRUE(v->GetGlyphOutline(info, path));
    EXPECT_EQ(path.Count, 0);
}

TEST(GlyphOutline, KindsAreThoseOfThePathRecord)
{
    TRef<TVectorizer> v = CreateVectorizer();
    const TGlyphInfo info = GlyphOf(*v, Font(u"Liberation Sans", 20, fsBold), u"S");
    TPath path;
    ASSERT_TRUE(v->GetGlyphOutline(info, path));
    for (int32_t i = 0; i < path.Count; ++i) {
        const int32_t k = path.Points[size_t(i)].Kind;
        EXPECT_TRUE(k == pkMoveTo || k == pkLineTo || k == pkQuadratic || k == pkCubic);
    }
}

TEST(OutlineMetrics, MatchTheFontMetrics)
{
    TRef<TVectorizer> v = CreateVectorizer();
    const TFontParams f = Font(u"DejaVu Sans", 9);
    const TOutlineMetrics m = v->GetOutlineMetrics(f);
    const TFontMetrics fm = GetFontMetrics(f);
    EXPECT_EQ(m.Ascent, fm.Ascent);
    EXPECT_EQ(m.Descent, fm.Descent);
    int32_t pos = 0, thick = 0;
    // The underline values arrive here as integers, so the float fields of the outline metrics
    // must hold the same whole numbers.
    FontUtils->GetUnderlineMetrics(f, pos, thick);
    EXPECT_EQ(m.UnderlinePosition, float(pos));
    EXPECT_EQ(m.UnderlineThickness, float(thick));
    // Strike-out is only held to bounds: a positive position and a thickness of at least 1.
    EXPECT_GT(m.StrikeOutPosition, 0.0f);
    EXPECT_GE(m.StrikeOutThickness, 1.0f);
}

TEST(FontKey, ParsesNameAndStyleWords)
{
    struct Case {
        const char16_t* Key;
        const char16_t* Name;
        uint8_t Style;
        const char* Why;
    };
    // Style is a sum of bits: Bold 1, Italic 2, Underline 4, StrikeOut 8. Bold,Italic gives 3 and
    // Underline,StrikeOut gives 12. In the row with five words the fifth is dropped, so Italic
    // adds nothing and the result stays 1.
    const Case cases[] = {
        {u"Arial:Bold,Italic", u"Arial", 3, "two words"},
        {u"Arial: Bold", u"Arial", 1, "a space before the word"},
        {u"Arial:\tItalic", u"Arial", 2, "a tab before the word"},
        {u"Arial:bold", u"Arial", 0, "lower case is no style"},
        {u"Arial", u"Arial", 0, "no style field"},
        {u"Arial:Underline,StrikeOut:Bold", u"Arial", 12, "further fields ignored"},
        {u"Arial:Bold,Bold,Bold,Bold,Italic", u"Arial", 1, "at most four items"},
        {u":Bold", u"", 1, "empty name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        UnicodeString name;
        // 99 matches no expected style, so a parser that left the argument alone for a key without
        // a style field would be noticed.
        uint8_t style = 99;
        ParseFontKey(c.Key, name, style);
        EXPECT_EQ(name, c.Name);
        EXPECT_EQ(style, c.Style);
    }
    EXPECT_EQ(MakeFontKey(u"X", fsBold | fsStrikeOut), u"X:Bold,StrikeOut");
    EXPECT_EQ(MakeFontKey(u"X", 0), u"X:");
}

TEST(GlyphOutline, FallbackGlyphsOutlineInTheirOwnFont)
{
    TRef<TVectorizer> v = CreateVectorizer();
    TRef<TTextElementEx> line = v->CreateLine(Font(u"DejaVu Sans", 20), u"a\u4E2D");
    // Stops the test before glyph 1 is read from a line that has fewer than two glyphs.
    ASSERT_EQ(line->GetGlyphCount(), 2);
    const TGlyphInfo cjk = line->GetGlyphInfo(1);
    // Only the start of the key is compared, colon included, so the family must match exactly
    // while style words may follow.
    EXPECT_TRUE(cjk.FontKey.starts_with(u"WenQuanYi Micro Hei:"));
    TPath path;
    ASSERT_TRUE(v->GetGlyphOutline(cjk, path));
    EXPECT_GT(path.Count, 10);
    // The pen runs on across the change of font: the second glyph starts where the first one's
    // advance ends.
    EXPECT_EQ(cjk.PenX, line->GetGlyphInfo(0).Metrics.Advance);
}

}  // namespace
}  // namespace kov

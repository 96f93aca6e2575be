// Text elements: the shared caching and geometry, the image element over the font services, and
// the shaping element's runs, clusters and carets.
#include "KovTest.h"
#include "HBTextElement.h"
#include "TextBackEnd.h"
#include "TextTestUtil.h"
#include "qxImage.h"
#include "qxImageTextElement.h"
#include "qxStrings.h"
#include "qxCaseFolding.h"
#include <limits>
#include <thread>

namespace kov {
namespace {

using test::Font;

// Counts MeasureRange calls.
class TCountingElement : public THBTextElement {
public:
    using THBTextElement::THBTextElement;
    int32_t Measures = 0;
    int32_t MeasureRange(int32_t start, int32_t count) override
    {
        // Counts the call and then measures for real, so the widths stay genuine while the tests
        // see whether a cached value was used.
        ++Measures;
        return THBTextElement::MeasureRange(start, count);
    }
};

// Shapes a whole string in one step. Insert position and source start both count from 1, so 1,
// text, 1, size puts all of the text into an empty element.
TRef<THBTextElement> Shaped(const UnicodeString& text, const TFontParams& font,
                            int32_t direction = 0)
{
    auto e = New<THBTextElement>(font, direction);
    e->InsertText(1, text, 1, int32_t(text.size()));
    return e;
}

// Ranges are start and count: (1, 3) is "abc" and (4, 3) is "def". Each is asked for twice, and
// the counter shows that the second answer came from the cache.
TEST(TextElementCache, WholeTextIsTheWidthAndPrefixesAreMeasuredOnce)
{
    auto e = New<TCountingElement>(Font(u"DejaVu Sans", 12), 0);
    e->InsertText(1, u"abcdef", 1, 6);
    EXPECT_EQ(e->RangeWidth(1, 6), e->GetWidth());
    // The range covering the whole text is answered from the element's width, without a call to
    // MeasureRange.
    EXPECT_EQ(e->Measures, 0);
    const int32_t w = e->RangeWidth(1, 3);
    EXPECT_EQ(e->RangeWidth(1, 3), w);
    EXPECT_EQ(e->Measures, 1);
    const int32_t tail = e->RangeWidth(4, 3);
    EXPECT_EQ(e->RangeWidth(4, 3), tail);
    EXPECT_EQ(e->Measures, 2);
    // The two parts add up to the full width exactly, so no pixel is lost or counted twice at the
    // cut between c and d.
    EXPECT_EQ(w + tail, e->GetWidth());
    EXPECT_EQ(e->RangeWidth(2, 0), 0);
}

TEST(TextElementCache, InsertTextDropsTheCachedWidths)
{
    auto e = New<TCountingElement>(Font(u"DejaVu Sans", 12), 0);
    e->InsertText(1, u"iiii", 1, 4);
    // Puts the width of "ii" in the cache. After the next insertion the same range covers "WW",
    // and a stale entry would still give the narrow value.
    const int32_t narrow = e->RangeWidth(1, 2);
    e->InsertText(1, u"WW", 1, 2);
    EXPECT_GT(e->RangeWidth(1, 2), narrow);
    EXPECT_EQ(e->Length(), 6);
}

// Step-back callback for FitCount: takes a count that is too wide and returns the next one to try.
// For "mmmm" in the width of two letters the counts go 4, 3, 2.
int32_t StepBackOne(TTextElement*, int32_t count, bool flag)
{
    EXPECT_FALSE(flag);
    return count - 1;
}

TEST(TextElementFit, CountsWhatFitsAndClipsTheStart)
{
    TRef<THBTextElement> e = Shaped(u"mmmm", Font(u"DejaVu Sans", 12));
    const int32_t one = e->RangeWidth(1, 1);
    EXPECT_EQ(e->FitCount(1, e->GetWidth(), &StepBackOne), 4);
    // A range exactly as wide as the space still fits: two letter widths give 2, not 1.
    EXPECT_EQ(e->FitCount(1, one * 2, &StepBackOne), 2);
    EXPECT_EQ(e->FitCount(1, 0, &StepBackOne), 0);
    EXPECT_EQ(e->FitCount(9, one, &StepBackOne), 1) << "start clipped to the last character";
    // Start 0 lies before the first character and is moved to 1, so one letter width again holds
    // one letter.
    EXPECT_EQ(e->FitCount(0, one, &StepBackOne), 1);
}

TEST(TextElementFit, WithoutAStepBackALongTextIsMeasuredAFewTimes)
{
    // A caption of 2,000 characters cut to a narrow button: each count tried lays its range
    // out, and stepping back one character at a time tried almost 2,000 of them (a list of
    // such items stepped with the wheel took seconds).
    const UnicodeString text(2000, u'm');
    auto e = New<TCountingElement>(Font(u"DejaVu Sans", 12), 0);
    e->InsertText(1, text, 1, int32_t(text.size()));
    for (int32_t k : {1, 7, 1000, 1999}) {
        SCOPED_TRACE(k);
        const int32_t width = e->RangeWidth(1, k);  // each "m" widens the text
        // RangeWidth above may have measured too, so the counter restarts here and covers just the
        // two FitCount calls.
        e->Measures = 0;
        EXPECT_EQ(e->FitCount(1, width, nullptr), k);
        // One pixel less than k letters need must give k - 1, which for k = 1 means that nothing
        // fits.
        EXPECT_EQ(e->FitCount(1, width - 1, nullptr), k - 1);
        // Halving 2,000 candidates takes about 11 steps, as 2 to the 11th is 2,048. Two searches
        // therefore stay within 30 measurements, while stepping one character at a time would go
        // far beyond it.
        EXPECT_LE(e->Measures, 30);
    }
    EXPECT_EQ(e->FitCount(1, 0, nullptr), 0);
    EXPECT_EQ(e->FitCount(1, e->GetWidth(), nullptr), 2000);
    // The count is relative to the start: characters 1995 to 2000 remain, and the width of three
    // of them gives 3, not 1997.
    EXPECT_EQ(e->FitCount(1995, e->RangeWidth(1995, 3), nullptr), 3);
}

TEST(TextElementCaret, NearestCaretKeepsTheEarlierOnTies)
{
    TRef<THBTextElement> e = Shaped(u"ab", Font(u"DejaVu Sans", 12));
    int32_t index = -1;
    // The index is the number of characters before the caret: 0 stands before a, 1 between the
    // letters, 2 after b. Positions outside the text go to the nearer end.
    EXPECT_TRUE(e->FindNearestCaret(-100, index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(e->FindNearestCaret(e->GetWidth() + 50, index));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(e->FindNearestCaret(e->GetCharEdges(1).Second, index));
    EXPECT_EQ(index, 1) << "the end of a is the start of b; the earlier wins";
}

TEST(TextElementRects, InkAndLineRects)
{
    const TFontParams f = Font(u"DejaVu Sans", 12);
    TRef<THBTextElement> e = Shaped(u"Hx", f);
    const TFontMetrics m = e->GetMetrics();
    // The line rectangle is made of the advance width and the font height, whatever the letters
    // cover; the ink rectangle below follows the bearings instead.
    const TRect line = e->GetLineRect({10, 20});
    EXPECT_EQ(line.Left, 10);
    EXPECT_EQ(line.Right, 10 + e->GetWidth());
    EXPECT_EQ(line.Bottom, 20 + m.Height);
    const TTextExtent x = e->GetExtent();
    const TRect ink = e->GetInkRect({10, 20});
    EXPECT_EQ(ink.Left, 10 + x.LeftBearing);
    // The right side lies one pixel beyond the ink width. With a left bearing of 1 and an ink
    // width of 14, ink drawn at 10 runs from 11 to 26.
    EXPECT_EQ(ink.Right, 10 + x.LeftBearing + x.InkWidth + 1);
    TRef<THBTextElement> u = Shaped(u"Hx", Font(u"DejaVu Sans", 12, fsUnderline));
    const TRect uink = u->GetInkRect({0, 0});
    // The underline starts at the origin, so it can widen the ink to the left: a bearing of 1
    // gives 0, a bearing of -1 stays -1.
    EXPECT_EQ(uink.Left, std::min(0, x.LeftBearing));
    // The underline position is subtracted from the ascent, so a negative one lies below the
    // baseline. Ascent 11, position -2 and thickness 1 need a bottom of at least 14.
    EXPECT_GE(uink.Bottom, m.Ascent - u->GetUnderlinePosition() + u->GetUnderlineThickness());
}

TEST(ImageTextElement, EdgesComeFromPrefixWidths)
{
    // Start 3 and count 3 take "abc" out of the longer string; the x and y around it must not
    // affect length or edges.
    TRef<TTextElement> e = CreateImageTextElement(u"xxabcyy", 3, 3, Font(u"DejaVu Sans", 12), 2);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Length(), 3);
    EXPECT_EQ(e->Direction(), 2);
    EXPECT_EQ(e->GetCharEdges(0).First, 0);
    EXPECT_EQ(e->GetCharEdges(0).Second, 0);
    const TIntPair b = e->GetCharEdges(2);
    // The edges of b are the widths of "a" and "ab": the end of the prefix before it and the end
    // of the prefix with it.
    EXPECT_EQ(b.First, e->MeasureRange(1, 1));
    EXPECT_EQ(b.Second, e->MeasureRange(1, 2));
    // An index past the end is taken as the last character, so its right edge is the width of all
    // three.
    EXPECT_EQ(e->GetCharEdges(99).Second, e->MeasureRange(1, 3));
    EXPECT_FALSE(e->IsInsideCluster(2));
    // Positions in CreateRange count within the element, not within the source string: 2 is b. The
    // direction is handed on to the new element.
    TRef<TTextElement> r = e->CreateRange(2, 1);
    EXPECT_EQ(static_cast<TImageTextElement*>(r.Get())->Text(), u"b");
    EXPECT_EQ(r->Direction(), 2);
}

TEST(ImageTextElement, KeepsThreeColouringsMostRecentFirst)
{
    auto e = New<TImageTextElement>(u"Hi", 1, 2, Font(u"DejaVu Sans", 12), 0);
    const TFColor colours[] = {MakeColor3(1, 0, 0), MakeColor3(2, 0, 0), MakeColor3(3, 0, 0),
                               MakeColor3(4, 0, 0)};
    // These pointers serve as identities: the same pointer later means that the cached image was
    // used again. Just the first two are compared, because the slot of the third is given to
    // another colour.
    std::vector<TImage*> images;
    for (const TFColor& c : colours) {
        TFontColors k = e->Font().Colors;
        k.Color = c;
        e->SetFontColors(k);
        TPoint origin;
        images.push_back(e->GetImage(origin));
        ASSERT_TRUE(images.back());
    }
    // The third slot went to the fourth colour; the first two are still there.
    TFontColors k = e->Font().Colors;
    k.Color = colours[0];
    e->SetFontColors(k);
    TPoint origin;
    EXPECT_EQ(e->GetImage(origin), images[0]);
    // Reading the first colour again must not have pushed out the second.
    k.Color = colours[1];
    e->SetFontColors(k);
    EXPECT_EQ(e->GetImage(origin), images[1]);
    // A transparent font ignores the back colour in the key.
    k.Color2 = MakeColor3(9, 9, 9);
    e->SetFontColors(k);
    EXPECT_EQ(e->GetImage(origin), images[1]);
    auto empty = New<TImageTextElement>(u"", 1, 0, Font(u"DejaVu Sans", 12), 0);
    // Text without characters has no image at all, so callers have to expect null.
    EXPECT_FALSE(empty->GetImage(origin));
}

TEST(ShapedElement, EmptyTextHasNothing)
{
    auto e = New<THBTextElement>(Font(u"DejaVu Sans", 12), 0);
    e->InsertText(1, u"", 1, 0);
    EXPECT_EQ(e->Length(), 0);
    EXPECT_EQ(e->GetGlyphCount(), 0);
    EXPECT_EQ(e->GetExtent().Advance, 0);
    // With no characters there is nothing to clip an index to, so the edges are zero whatever the
    // index.
    EXPECT_EQ(e->GetCharEdges(3).First, 0);
    EXPECT_EQ(e->GetCharEdges(3).Second, 0);
    EXPECT_EQ(e->MeasureRange(1, 5), 0);
}

TEST(ShapedElement, OneFontIsOneRunWithCaretsLeftToRight)
{
    TRef<THBTextElement> e = Shaped(u"Kovalite", Font(u"DejaVu Sans", 12));
    EXPECT_EQ(e->RunCount(), 1);
    EXPECT_TRUE(e->Run(0).Found);
    int32_t sum = 0;
    for (int32_t i = 1; i <= e->Length(); ++i) {
        const TIntPair edges = e->GetCharEdges(i);
        EXPECT_LE(edges.First, edges.Second);
        // GetCharEdges counts characters from 1 and CharAdvance from 0, hence i - 1. Mixing the
        // two shifts every result by one character.
        sum += e->CharAdvance(i - 1);
    }
    EXPECT_EQ(sum, e->GetWidth());
    EXPECT_EQ(e->GetCharEdges(e->Length()).Second, e->GetWidth());
    // Length() is one past the last zero-based index, and -1 marks it as out of range; 0 would be
    // a valid advance, as a combining mark has.
    EXPECT_EQ(e->CharAdvance(e->Length()), -1);
}

TEST(ShapedElement, UnusableSizesBecomeEightPoints)
{
    // NaN makes every ordered comparison false, so a check for size <= 0 alone lets it through.
    // 3e9 is finite but larger than a signed 32-bit integer can hold.
    for (const float size : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 3e9f}) {
        SCOPED_TRACE(size);
        auto e = New<THBTextElement>(Font(u"DejaVu Sans", size), 0);
        EXPECT_EQ(e->Font().Size, 8.0f);
    }
}

TEST(ShapedElement, LigatureIsOneClusterWithOneCaret)
{
    TRef<THBTextElement> e = Shaped(u"fi", Font(u"DejaVu Sans", 20));
    // The checks below make sense just for a joined glyph, so the test stops here if the font
    // keeps the letters apart.
    ASSERT_EQ(e->GetGlyphCount(), 1) << "DejaVu Sans joins f and i";
    EXPECT_FALSE(e->IsInsideCluster(1));
    EXPECT_TRUE(e->IsInsideCluster(2));
    EXPECT_EQ(e->CharGlyph(0), e->CharGlyph(1));
    // Both characters start at the glyph's left edge, and the second one takes the whole width. No
    // caret can stand in the middle of the glyph.
    EXPECT_EQ(e->GetCharEdges(1).First, e->GetCharEdges(2).First);
    EXPECT_EQ(e->GetCharEdges(2).Second, e->GetWidth());
    // The first character's bounds collapse to the second's left edge.
    EXPECT_EQ(e->CharBounds(0).First, e->CharBounds(0).Second);
    EXPECT_EQ(e->MeasureRange(1, 2), e->GetWidth());
}

TEST(ShapedElement, CombiningMarkStaysWithItsLetter)
{
    // Character 2 is e, 3 is the combining acute and 4 is y. IsInsideCluster is true for a
    // character that continues the cluster before it.
    TRef<THBTextElement> e = Shaped(u"xe\u0301y", Font(u"DejaVu Sans", 20));
    EXPECT_FALSE(e->IsInsideCluster(2));
    EXPECT_TRUE(e->IsInsideCluster(3)) << "the acute belongs to the e";
    EXPECT_FALSE(e->IsInsideCluster(4));
    // Zero-based index 2 is the acute: the whole advance of the cluster is counted at the e.
    EXPECT_EQ(e->CharAdvance(2), 0);
    EXPECT_EQ(e->GetCharEdges(2).First, e->GetCharEdges(3).First);
}

TEST(ShapedElement, HebrewWordRunsRightToLeft)
{
    // The letters are stored in reading order, so character 1 is the one read first and drawn at
    // the far right.
    TRef<THBTextElement> e = Shaped(u"\u05E9\u05DC\u05D5\u05DD", Font(u"DejaVu Sans", 20));
    ASSERT_EQ(e->Length(), 4);
    // The first character stands at the right: every caret lies left of the one before.
    EXPECT_EQ(e->GetCharEdges(1).First, e->GetWidth());
    // First is the edge where reading enters a character and Second the edge where it leaves, so
    // in right-to-left text First is the larger.
    for (int32_t i = 1; i <= 4; ++i)
        EXPECT_GT(e->GetCharEdges(i).First, e->GetCharEdges(i).Second);
    EXPECT_EQ(e->GetCharEdges(4).Second, 0);
    EXPECT_GT(e->CharBounds(0).First, e->CharBounds(0).Second) << "right before left";
}

TEST(ShapedElement, ArabicWordJoinsAndRunsRightToLeft)
{
    const UnicodeString word = u"\u0633\u0644\u0627\u0645";  // salaam: lam-alef joins
    TRef<THBTextElement> e = Shaped(word, Font(u"DejaVu Sans", 20));
    EXPECT_EQ(e->GetGlyphCount(), 3) << "lam and alef make one glyph";
    // Character 3 is the alef, which continues the cluster started by the lam before it. That is
    // why four characters give three glyphs.
    EXPECT_TRUE(e->IsInsideCluster(3));
    EXPECT_EQ(e->GetCharEdges(1).First, e->GetWidth());
    EXPECT_GT(e->GetCharEdges(1).First, e->GetCharEdges(4).Second);
    // The initial seen is not the isolated one.
    TRef<THBTextElement> alone = Shaped(u"\u0633", Font(u"DejaVu Sans", 20));
    // Glyph ids are compared because the character is the same in both elements; joining shows in
    // the form that shaping picks.
    EXPECT_NE(e->GetGlyphInfo(e->CharGlyph(0)).GlyphId, alone->GetGlyphInfo(0).GlyphId);
}

TEST(ShapedElement, RightToLeftOverrideSetsEveryCaretAtTheRightEdge)
{
    TRef<THBTextElement> e = Shaped(u"abc", Font(u"DejaVu Sans", 20), tdRTLOverride);
    // Drawn as "cba": a is rightmost.
    EXPECT_EQ(e->GetCharEdges(1).First, e->GetWidth());
    for (int32_t i = 0; i < 3; ++i) {
        const TIntPair b = e->CharBounds(i);
        // The caret before a character is its right side here. The larger bound is taken because
        // CharBounds may give the two sides in either order.
        EXPECT_EQ(e->GetCharEdges(i + 1).First, std::max(b.First, b.Second));
    }
    EXPECT_EQ(e->GetCharEdges(3).Second, 0);
}

// These letters run right to left anyway, so forcing that direction must change neither the width
// nor a caret. Index 0 is included to cover the position before the first character.
TEST(ShapedElement, RightToLeftWordsUnderOverrideKeepTheirCarets)
{
    const UnicodeString words[] = {u"\u05E9\u05DC\u05D5\u05DD", u"\u0633\u0644\u0627\u0645"};
    for (const UnicodeString& w : words) {
        TRef<THBTextElement> plain = Shaped(w, Font(u"DejaVu Sans", 20));
        TRef<THBTextElement> over = Shaped(w, Font(u"DejaVu Sans", 20), tdRTLOverride);
        EXPECT_EQ(over->GetWidth(), plain->GetWidth());
        for (int32_t i = 0; i <= int32_t(w.size()); ++i) {
            EXPECT_EQ(over->GetCharEdges(i).First, plain->GetCharEdges(i).First);
            EXPECT_EQ(over->GetCharEdges(i).Second, plain->GetCharEdges(i).Second);
        }
        // Embedded left-to-right, the word still reads right to left.
        TRef<THBTextElement> ltr = Shaped(w, Font(u"DejaVu Sans", 20), tdLTREmbed);
        // The embedding sets the direction around the word, not that of its strong right-to-left
        // letters, so the first caret stays at the right edge.
        EXPECT_EQ(ltr->GetCharEdges(1).First, ltr->GetWidth());
    }
}

TEST(ShapedElement, GlyphsAreSizedByGlyphsNotCharacters)
{
    // A Tamil two-part vowel splits into glyphs on both sides of its consonant.
    TRef<THBTextElement> e = Shaped(u"\u0B95\u0BCA", Font(u"Noto Sans Tamil", 20));
    // Two characters give at least three glyphs here, so anything stored per glyph must be sized
    // by GetGlyphCount(); Length() would be too small.
    EXPECT_GT(e->GetGlyphCount(), e->Length());
    // The key of each glyph is checked to show that no fallback font supplied part of the cluster.
    for (int32_t i = 0; i < e->GetGlyphCount(); ++i)
        EXPECT_TRUE(e->GetGlyphInfo(i).FontKey.starts_with(u"Noto Sans Tamil"));
    EXPECT_TRUE(e->IsInsideCluster(2));
}

TEST(ShapedElement, GlyphInfoCarriesFontKeyMetricsAndPen)
{
    TRef<THBTextElement> e = Shaped(u"AB", Font(u"DejaVu Sans", 9, fsBold | fsItalic));
    const TGlyphInfo a = e->GetGlyphInfo(0);
    const TGlyphInfo b = e->GetGlyphInfo(1);
    EXPECT_EQ(a.FontKey, u"DejaVu Sans:Bold,Italic");
    EXPECT_EQ(a.Size, 9.0f);
    // Glyph 0 is a font's missing-glyph entry, so a real letter must have another id.
    EXPECT_NE(a.GlyphId, 0);
    EXPECT_EQ(a.PenX, 0);
    // The pen of B is where the advance of A ends.
    EXPECT_EQ(b.PenX, e->CharAdvance(0));
    EXPECT_EQ(a.Metrics.Advance,
              a.Metrics.LeftBearing + a.Metrics.InkWidth + a.Metrics.RightBearing);
    EXPECT_EQ(a.Metrics.Height, a.Metrics.Ascent + a.Metrics.Descent);
    // An index past the last glyph still gets the element's font key, but zero metrics and pen.
    const TGlyphInfo past = e->GetGlyphInfo(5);
    EXPECT_EQ(past.FontKey, u"DejaVu Sans:Bold,Italic");
    EXPECT_EQ(past.Metrics.Advance, 0);
    EXPECT_EQ(past.PenX, 0);
}

TEST(ShapedElement, InsertTextClipsItsArguments)
{
    auto e = New<THBTextElement>(Font(u"DejaVu Sans", 12), 0);
    e->InsertText(1, u"world", 1, 5);
    // Position -4 becomes 1. The source starts at its third character, where 6 remain, so the
    // count of 100 shrinks to 6 and "hello " goes in front.
    e->InsertText(-4, u"xxhello ", 3, 100);
    EXPECT_EQ(e->Text(), u"hello world");
    // Position 99 becomes the end of the text, and source start 0 becomes 1.
    e->InsertText(99, u"!", 0, 1);
    EXPECT_EQ(e->Text(), u"hello world!");
    // Source start 7 lies beyond the three characters of "abc", so nothing is inserted.
    e->InsertText(1, u"abc", 7, 1);
    EXPECT_EQ(e->Text(), u"hello world!");
    TRef<TTextElement> r = e->CreateRange(7, 5);
    EXPECT_EQ(static_cast<THBTextElement*>(r.Get())->Text(), u"world");
}

TEST(FontThread, ListsTheInstalledFamiliesSortedOnce)
{
    TRef<TFontThread> t = CreateFontThread();
    ASSERT_TRUE(t) << "the text start-up selects the FreeType back end";
    auto names = New<TStringList>();
    // With the flags false, true the list includes bitmap-only and fixed-pitch families; true,
    // false below leaves both out.
    const int32_t n = t->GetFontNames(names.Get(), false, true);
    EXPECT_EQ(n, names->GetCount());
    for (const char16_t* want :
         {u"DejaVu Sans", u"Liberation Sans", u"WenQuanYi Micro Hei", u"Noto Color Emoji"})
        EXPECT_GE(names->IndexOf(want), 0) << std::string(want, want + 3);
    // The comparison is strict, so it shows the order and also that no family is listed twice.
    for (int32_t i = 1; i < names->GetCount(); ++i)
        EXPECT_LT(CompareTextPart(names->GetString(i - 1), names->GetString(i), 1, 1, 1000, 1000),
                  0);
    auto scalable = New<TStringList>();
    t->GetFontNames(scalable.Get(), true, false);
    EXPECT_LT(scalable->IndexOf(u"Noto Color Emoji"), 0) << "bitmap only";
    EXPECT_LT(scalable->IndexOf(u"DejaVu Sans Mono"), 0) << "fixed pitch";
    EXPECT_GE(scalable->IndexOf(u"DejaVu Sans"), 0);
    t->TerminateAndWait();
}

TEST(FontThread, ReadersWaitUntilTheListIsPublished)
{
    auto t = New<TFontThread>();
    // Starts at a value that no list size can give, so a reader that never stored a result is
    // noticed.
    int32_t got = -1;
    // The reader may ask before or after the list is published; both orders must end with the full
    // list.
    std::thread reader([&] {
        auto names = New<TStringList>();
        got = t->GetFontNames(names.Get(), false, true);
    });
    auto list = New<TStringList>();
    auto info = New<TFontInfo>();
    // Detach gives up the local reference as the object goes into the list. The second entry has
    // no object, so both kinds are covered.
    list->AddObject(u"Only", info.Detach());
    list->Add(u"Plain");
    t->PublishFontList(list.Get());
    // Joining comes before the check of got, which the other thread writes without a lock.
    reader.join();
    EXPECT_EQ(got, 2);
    // Publishing takes the entries out of the caller's list and leaves it empty.
    EXPECT_EQ(list->GetCount(), 0);
}

}  // namespace
}  // namespace kov

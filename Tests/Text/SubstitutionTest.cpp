// Font coverage and substitution: code-point pages, runs of fallback fonts, size matching,
// the fallback order and the character table's marks.
#include "KovTest.h"
#include "qxImageTextElement.h"
#include "FCFontRanges.h"
#include "FCFontSubstitute.h"
#include "FTVectorizer.h"
#include "HBTextElement.h"
#include "TextTestUtil.h"
#include "qxUnicodeTable.h"
#include <vector>

namespace kov {
namespace {

using test::Font;

// Checks how text is divided among fonts when one font lacks some of its characters. Coverage is
// kept as pages of code points, ClusterLength keeps marks and surrogate pairs together, and
// FontReplacer offers runs to a handler that may refuse a font and so send the run on to the next
// fallback. The same refusal lets the vectorizer pass over fonts without outlines. Text positions
// count UTF-16 units from 1. The expected names depend on the installed fonts and on fontconfig's
// order, so another font set changes the results.
TEST(FontUnicodeChars, RangesAndPages)
{
    auto c = New<TFontUnicodeChars>();
    c->AddRange(0x41, 0x5A);
    EXPECT_FALSE(c->Contains(0x40));
    EXPECT_TRUE(c->Contains(0x41));
    EXPECT_TRUE(c->Contains(0x5A));
    EXPECT_FALSE(c->Contains(0x5B));
    // A page spans 256 code points, so A to Z needs only page 0. The table has grown to 4 entries
    // at once.
    EXPECT_EQ(c->PageCount(), 4);
    EXPECT_FALSE(c->Contains(0x10FFFF));
    EXPECT_EQ(c->PageCount(), 4) << "a lookup beyond the pages does not grow them";

    // This range fills pages 1 and 2 exactly, from 0x100 to 0x2FF, so both can point to the one
    // shared full page and need no bitmap of their own.
    c->AddRange(0x100, 0x2FF);
    EXPECT_EQ(c->Page(1), fcranges::SharedFullPage());
    EXPECT_EQ(c->Page(2), fcranges::SharedFullPage());
    // The page is shared, so writing to it would touch every range that uses it. All its bits are
    // set already, so there is nothing to add.
    c->AddRange(0x180, 0x190);
    EXPECT_EQ(c->Page(1), fcranges::SharedFullPage()) << "a full page is left as it is";
    c->AddRange(0x1F600, 0x1F601);
    // 0x1F600 lies on page 0x1F6, so the table needs at least 0x1F7 entries.
    EXPECT_GT(c->PageCount(), 0x1F6);
    EXPECT_TRUE(c->Contains(0x1F601));
    EXPECT_FALSE(c->Contains(0x1F602));
}

TEST(FontUnicodeChars, FontconfigCoverageOfAFixtureFont)
{
    auto c = New<TFontUnicodeChars>();
    ASSERT_TRUE(GetFontconfigCoverage(Font(u"DejaVu Sans", 9), c.Get(), 0, 0));
    EXPECT_TRUE(c->Contains('A'));
    EXPECT_TRUE(c->Contains(0x05D0)) << "Hebrew alef";
    EXPECT_FALSE(c->Contains(0x4E2D)) << "no CJK in DejaVu";
    EXPECT_FALSE(c->Contains(0x0378)) << "unassigned";
    EXPECT_FALSE(IsDirectWriteUsable());
}

TEST(UnicodeTable, MarksAttachToTheCharacterBefore)
{
    EXPECT_TRUE(IsCombiningMark(0x0301));
    // 0x0300 and 0x036F are the first and last code points of the combining diacritical marks
    // block, so both ends are checked.
    EXPECT_TRUE(IsCombiningMark(0x0300));
    EXPECT_TRUE(IsCombiningMark(0x036F));
    EXPECT_TRUE(IsCombiningMark(0x0BCA)) << "a spacing mark";
    EXPECT_FALSE(IsCombiningMark('e'));
    EXPECT_FALSE(IsCombiningMark(0x4E2D));
}

TEST(ClusterLength, PairsAndMarksBelongTogether)
{
    // Pos and Last are both positions in the text, with Last included. Length is the expected size
    // of the cluster in UTF-16 units.
    struct Case {
        const char16_t* Text;
        int32_t Pos, Last, Length;
        const char* Why;
    };
    const Case cases[] = {
        {u"ab", 1, 2, 1, "one letter"},
        {u"e\u0301\u0302x", 1, 4, 3, "a letter and two marks"},
        {u"e\u0301\u0302x", 1, 2, 2, "never past last"},
        {u"\U0001F600!", 1, 3, 2, "a surrogate pair"},
        {u"\xD83D!", 1, 2, 1, "a lone high surrogate"},
        {u"ab", 1, 0, 0, "nothing before last"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ClusterLength(c.Text, c.Pos, c.Last), c.Length);
    }
    // Marks are counted only up to kMaxClusterMarks, so a letter with 1000 marks gives a cluster
    // of bounded length; the remaining marks fall outside it.
    UnicodeString many = u"a";
    many.append(1000, u'\u0301');
    EXPECT_EQ(ClusterLength(many, 1, int32_t(many.size())), 1 + kMaxClusterMarks);
}

// One run as the handler received it. Found is false when no font covers the characters.
struct TRunRecord {
    int32_t Start, Count;
    UnicodeString Font;
    float Size;
    bool Found;
};

struct TRunRecorder {
    std::vector<TRunRecord> Runs;
    UnicodeString Refuse;  // covered runs of this font are refused
    // Only a covered run can be refused. A run that no font covers is recorded even in the refused
    // font, so the uncovered text still shows up in the results. Refused runs leave no record.
    void OnRun(const UnicodeString&, int32_t start, int32_t count, const TFontParams& font,
               bool found, bool& accept)
    {
        if (found && font.FontName == Refuse) {
            accept = false;
            return;
        }
        Runs.push_back({start, count, font.FontName, font.Size, found});
    }
};

std::vector<TRunRecord> Split(const UnicodeString& text, const TFontParams& base,
                              const UnicodeString& refuse = u"")
{
    TRunRecorder rec;
    rec.Refuse = refuse;
    // The handler points to the local recorder, so it is only valid while this call runs.
    FontReplacer->SplitIntoRuns(text, 1, int32_t(text.size()), base,
                                TRunHandler(&rec, &TRunRecorder::OnRun));
    return rec.Runs;
}

TEST(FontReplacer, CoveredTextIsOneRunInTheBaseFont)
{
    const auto runs = Split(u"Hello", Font(u"DejaVu Sans", 12));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Start, 1);
    EXPECT_EQ(runs[0].Count, 5);
    EXPECT_EQ(runs[0].Font, u"DejaVu Sans");
    EXPECT_EQ(runs[0].Size, 12.0f);
    EXPECT_TRUE(runs[0].Found);
}

TEST(FontReplacer, OneCjkCharacterTakesWenQuanYiAtAMatchedSize)
{
    const TFontParams base = Font(u"DejaVu Sans", 12);
    const auto runs = Split(u"ab\u4E2Dcd", base);
    // The text splits as "ab" at 1, the Chinese character at 3 and "cd" at 4. The base font is
    // taken up again as soon as it covers the text.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].Font, u"DejaVu Sans");
    EXPECT_EQ(runs[1].Font, u"WenQuanYi Micro Hei");
    EXPECT_EQ(runs[1].Start, 3);
    EXPECT_EQ(runs[1].Count, 1);
    EXPECT_EQ(runs[2].Start, 4);
    EXPECT_EQ(runs[2].Font, u"DejaVu Sans");
    // The largest pixel size whose ascent stays within the base font's.
    const int32_t baseAscent = GetFontMetrics(base).Ascent;
    TFontParams run = base;
    run.FontName = runs[1].Font;
    run.Size = runs[1].Size;
    EXPECT_LE(GetFontMetrics(run).Ascent, baseAscent);
    // Sizes are in points, 72 to the inch, so at 96 pixels per inch one pixel is 0.75 points.
    // Exceeding the base ascent with that step proves that the chosen size is the largest that
    // fits.
    run.Size = runs[1].Size + 72.0f / 96.0f;  // one pixel more
    EXPECT_GT(GetFontMetrics(run).Ascent, baseAscent);
}

TEST(FontReplacer, SupplementaryCharacterIsFoundByItsPair)
{
    // Mount Fuji: only the colour emoji face has it.
    const auto runs = Split(u"a\U0001F5FBb", Font(u"Liberation Sans", 12));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].Start, 2);
    // The character takes two UTF-16 units, so the run has length 2 and "b" follows at position 4.
    // Looking up the halves one by one would find no font.
    EXPECT_EQ(runs[1].Count, 2);
    EXPECT_EQ(runs[1].Font, u"Noto Color Emoji");
    EXPECT_TRUE(runs[1].Found);
}

TEST(FontReplacer, MarkAfterAnUncoveredLetterStaysInItsRun)
{
    const auto runs = Split(u"x\u4E2D\u0301y", Font(u"DejaVu Sans", 12));
    // Without this flag the loop would also pass if no run began at the Chinese character at all.
    bool seen = false;
    for (const TRunRecord& r : runs) {
        if (r.Start == 2) {
            seen = true;
            EXPECT_EQ(r.Count, 2);
        }
        EXPECT_NE(r.Start, 3) << "no run starts at the mark";
    }
    EXPECT_TRUE(seen);
}

TEST(FontReplacer, UnassignedCodePointIsNotFound)
{
    const auto runs = Split(u"a\u0378b", Font(u"DejaVu Sans", 12));
    ASSERT_EQ(runs.size(), 3u);
    // With no font to switch to, the run keeps the base font at its own size of 12; no size
    // matching takes place.
    EXPECT_FALSE(runs[1].Found);
    EXPECT_EQ(runs[1].Font, u"DejaVu Sans") << "the base font draws the missing glyph";
    EXPECT_EQ(runs[1].Size, 12.0f);
}

TEST(FontReplacer, RefusedRunGoesToTheNextFallback)
{
    // DejaVu Sans does cover these letters, so only the handler's refusal can move them to another
    // font.
    const auto runs = Split(u"ab", Font(u"DejaVu Sans", 12), u"DejaVu Sans");
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].Font, u"Liberation Sans") << "the first fallback";
    EXPECT_EQ(runs[0].Count, 2);
}

TEST(FontReplacer, DirectionChangesSplitRuns)
{
    const auto runs = Split(u"ab \u05D0\u05D1", Font(u"DejaVu Sans", 12));
    ASSERT_GE(runs.size(), 2u);
    // The Hebrew starts at position 4. A run of "ab " ends at 1 + 3 = 4 and passes, while one with
    // a Hebrew letter added would end at 5. DejaVu Sans has both scripts, so the split comes from
    // direction and not from coverage.
    for (const TRunRecord& r : runs)
        EXPECT_FALSE(r.Start < 4 && r.Start + r.Count > 4) << "no run crosses into Hebrew";
}

TEST(FallbackOrder, FollowsFontconfigsSansSerif)
{
    const std::vector<UnicodeString> f = DefaultFallbackFamilies("en_US.UTF-8");
    ASSERT_GE(f.size(), 5u);
    EXPECT_EQ(f[0], u"Liberation Sans");
    EXPECT_EQ(f[1], u"Noto Color Emoji");
    EXPECT_EQ(f[2], u"DejaVu Sans");
    EXPECT_EQ(FontReplacer->FallbackFamilies()[0], f[0]);
}

TEST(FallbackOrder, TheLocalesOwnScriptGoesFirst)
{
    struct Case {
        const char* Locale;
        const char* Lang;
    };
    // An encoding such as .UTF-8 makes no difference, and Hong Kong shares the entry of Taiwan.
    // Locales without a preferred script, and a null locale, give a null pointer.
    const Case cases[] = {{"zh_CN.UTF-8", "zh-cn"}, {"zh_TW", "zh-tw"}, {"zh_HK.UTF-8", "zh-tw"},
                          {"ja_JP.UTF-8", "ja"},    {"ko_KR", "ko"},    {"en_US", nullptr},
                          {"C", nullptr},           {nullptr, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Locale ? c.Locale : "null");
        const char* got = PreferredFallbackLanguage(c.Locale);
        if (!c.Lang)
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_STREQ(got, c.Lang);
    }
    const std::vector<UnicodeString> zh = DefaultFallbackFamilies("zh_CN.UTF-8");
    ASSERT_FALSE(zh.empty());
    // Only the start of the name is compared, so a longer family name that begins this way passes
    // too.
    EXPECT_TRUE(zh[0].starts_with(u"WenQuanYi Micro Hei"));
}

TEST(FontReplacer, VectorLinesSkipBitmapOnlyFallbacks)
{
    // The globe: for a fixed-pitch base the colour emoji face comes first, an outline face of
    // symbols later.
    const UnicodeString text = u"a\U0001F30Db";
    const TFontParams base = Font(u"DejaVu Sans Mono", 12);
    auto plain = New<THBTextElement>(base, 0);
    // The globe is a surrogate pair, so the text has 4 units: "a", two for the globe, and "b".
    plain->InsertText(1, text, 1, 4);
    ASSERT_EQ(plain->RunCount(), 3);
    EXPECT_EQ(plain->Run(1).Font.FontName, u"Noto Color Emoji");
    TRef<TVectorizer> v = CreateVectorizer();
    ASSERT_TRUE(v);
    TRef<TTextElementEx> line = v->CreateLine(base, text);
    // The cast is unchecked and relies on CreateLine making a THBTextElement. The pointer holds no
    // reference and is good only as long as line lives.
    auto* e = static_cast<THBTextElement*>(line.Get());
    ASSERT_EQ(e->RunCount(), 3);
    EXPECT_EQ(e->Run(1).Font.FontName, u"Noto Sans Symbols2");
    EXPECT_FALSE(e->OnAddRun) << "the handler is the vectorizer's only while it lays out";
}

}  // namespace
}  // namespace kov

// Bidirectional levels and visual order of the controls' text, with FriBidi as the oracle.
#include "KovTest.h"
#include "qxBiDiUtils.h"
#include <fribidi.h>
#include <algorithm>
#include <random>
#include <vector>

namespace kov {
namespace {

// Checks the bidirectional text routines in two ways: against small hand-worked tables, and
// against FriBidi on random text. A text becomes one TBiDiRun per character, ResolveLevels writes
// levels into those records, and ReorderLine turns the levels into a visual order, so records must
// be classified and resolved before they are reordered. The oracle half draws its characters from
// a pool on which both class tables agree, so a mismatch points at the rules and not at the table.
// Texts with embedding codes are compared after the codes are dropped, and level differences are
// accepted just at the edges of embeddings.
std::vector<TBiDiRun> RunsOf(const UnicodeString& text)
{
    std::vector<TBiDiRun> runs(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        runs[i].BiDiType = BiDiClassOf(text[i]);
    return runs;
}

// The levels come back in logical order, one per character, explicit codes included. ResolveLevels
// must report the full count, so a text resolved only in part fails here, whichever test asked for
// it.
std::vector<int> LevelsOf(const UnicodeString& text, int kind)
{
    std::vector<TBiDiRun> runs = RunsOf(text);
    EXPECT_EQ(ResolveLevels(runs, 0, int(runs.size()), kind), int(runs.size()));
    std::vector<int> levels;
    for (const TBiDiRun& r : runs)
        levels.push_back(r.Level);
    return levels;
}

// The result maps a screen position to a character index, from left to right: three Arabic letters
// at level 1 give {2, 1, 0}, the last letter standing leftmost. The levels must be in the records
// before ReorderLine runs, because the reversal goes by them.
std::vector<int> OrderOf(const UnicodeString& text, int kind)
{
    std::vector<TBiDiRun> runs = RunsOf(text);
    ResolveLevels(runs, 0, int(runs.size()), kind);
    std::vector<int> order(runs.size());
    ReorderLine(runs, 0, int(runs.size()), order);
    return order;
}

TEST(BiDiClassTable, HoldsOnlyTheShortList)
{
    struct Case { char16_t C; uint8_t Class; };
    // Neighbouring codes pin both sides of a range's edge: 0x02A8 is still a letter and 0x02A9
    // already neutral, 0x064A is an Arabic letter and 0x064B a mark. Some classes differ from
    // Unicode's, such as bdON for 0x00F8, and the test holds them as they stand.
    constexpr Case kCases[] = {
        {u'A', bdL}, {u'z', bdL}, {0x00C0, bdL}, {0x00F6, bdL}, {0x00F7, bdON}, {0x00F8, bdON},
        {0x00F9, bdL}, {0x02A8, bdL}, {0x02A9, bdON}, {0x0400, bdON}, {0x0401, bdL},
        {0x0450, bdON}, {0x045C, bdL}, {0x045D, bdON}, {0x045F, bdON}, {u'!', bdON},
        {u',', bdCS}, {u'.', bdCS}, {u'/', bdCS}, {0x202F, bdCS}, {u'-', bdON}, {u'$', bdON},
        {u'0', bdEN}, {u'9', bdEN}, {u' ', bdWS}, {u'\t', bdON}, {0x0300, bdNSM},
        {0x037F, bdNSM}, {0x0591, bdR}, {0x05F4, bdR}, {0x0621, bdAL}, {0x064A, bdAL},
        {0x064B, bdNSM}, {0x0652, bdNSM}, {0x0660, bdAN}, {0x06F9, bdAN}, {0x066E, bdAL},
        {0x06D3, bdAL}, {0x202A, bdLRE}, {0x202B, bdRLE}, {0x202C, bdPDF}, {0x202D, bdLRO},
        {0x202E, bdRLO}, {0xFFFF, bdON},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.C));
        EXPECT_EQ(BiDiClassOf(c.C), c.Class);
    }
}

TEST(BiDiBaseLevel, FollowsTheFirstStrongCharacter)
{
    // Start counts from 1, and a range without a strong character gives level 0. With Start 0 and
    // Count 1 the range covers just the place before the text, so the Hebrew letter in first
    // position is not seen.
    struct Case { const char16_t* Text; int Start, Count; int Level; const char* Why; };
    constexpr Case kCases[] = {
        {u"", 1, 0, 0, "empty"},
        {u"abc", 1, 3, 0, "Latin"},
        {u"\u05D0\u05D1", 1, 2, 1, "Hebrew"},
        {u"\u0627\u0644", 1, 2, 1, "Arabic"},
        {u"12 .,!\u05D0a", 1, 8, 1, "numbers and neutrals are skipped"},
        {u"\u0660\u0661", 1, 2, 0, "Arabic-Indic digits are not strong"},
        {u"\u00F8", 1, 1, 0, "o with stroke is outside the table: no strong character"},
        {u"a\u05D0", 2, 1, 1, "the range starts at the Hebrew letter"},
        {u"\u05D0a", 2, 5, 0, "a count past the end is clipped"},
        {u"\u05D0a", 0, 1, 0, "a start before the text is clipped (nothing left)"},
        {u"\u05D0a", 9, 3, 0, "a start past the end gives nothing"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(BaseLevel(c.Text, c.Start, c.Count), c.Level);
        EXPECT_EQ(IsRightToLeftText(c.Text, c.Start, c.Count), c.Level == 1);
        // RunsOf classifies the whole text, so the record version can be compared only where the
        // case covers the whole text too. It takes a 0-based start, against the 1-based start of
        // the string version.
        if (c.Start == 1 && c.Count == int(std::char_traits<char16_t>::length(c.Text))) {
            const std::vector<TBiDiRun> runs = RunsOf(c.Text);
            EXPECT_EQ(BaseLevelOfRuns(runs, 0, int(runs.size())), c.Level);
        }
    }
}

TEST(BiDiLevels, LevelOperations)
{
    // The result is strictly greater than the level given, so an embedding of the same direction
    // rises by two: 1 goes to 3, while 0 goes to 1. The parity carries the direction, odd for
    // right-to-left and even for left-to-right.
    EXPECT_EQ(GreaterOdd(0), 1);
    EXPECT_EQ(GreaterOdd(1), 3);
    EXPECT_EQ(GreaterEven(0), 2);
    EXPECT_EQ(GreaterEven(1), 2);
    EXPECT_EQ(EmbeddingDirection(3), bdR);
    EXPECT_EQ(EmbeddingDirection(2), bdL);
}

TEST(BiDiLevels, ResolvesTheStandardCases)
{
    struct Case { const char16_t* Text; int Kind; std::vector<int> Levels; const char* Why; };
    // Kind sets the outermost level: 0 takes it from the first strong letter, 2 makes it a level-1
    // paragraph, and 3 and 4 also force the direction of the letters. A letter that runs against
    // its level's direction rises by one, as does a number at an odd level. In the text with 12.3
    // the Hebrew letter makes the paragraph level 1, so the number gets 2.
    const Case kCases[] = {
        {u"abc", 0, {0, 0, 0}, "Latin alone stays at level 0"},
        {u"\u0627\u0644\u0643", 0, {1, 1, 1}, "an Arabic word alone is level 1"},
        // The embedding is level 1; left-to-right letters in it rise to 2.
        {u"a\u202Bbc\u202Cd", 0, {0, 1, 2, 2, 1, 0}, "right-to-left embedding and its end"},
        {u"\u05D012.3", 0, {1, 2, 2, 2, 2}, "a full stop between digits joins the number"},
        {u"\u05D0$$1", 0, {1, 1, 1, 2}, "dollar signs are neutrals between R and a number"},
        {u"a \u05D0", 0, {0, 0, 1}, "a blank between L and R takes the paragraph's direction"},
        {u"\u05D0 \u05D1", 0, {1, 1, 1}, "a blank between two R letters is R"},
        {u"\u0627\u064B1", 0, {1, 1, 2}, "a mark follows its letter; a digit after AL is AN"},
        {u"\u05D0 1,", 0, {1, 1, 2, 1}, "a separator after the last number is a neutral"},
        {u"abc", 2, {2, 2, 2}, "right-to-left paragraph"},
        {u"abc", 1, {2, 2, 2}, "kind 1 is a level-2 paragraph"},
        {u"ab\u05D0", 3, {2, 2, 2}, "left-to-right override"},
        {u"ab\u05D0", 4, {1, 1, 1}, "right-to-left override"},
        {u"a\u202Ebc\u202Cd", 0, {0, 1, 1, 1, 1, 0}, "override inside a paragraph"},
        {u"\u202Cab", 0, {0, 0, 0}, "a closing code without an opening one is ignored"},
    };
    // Codes take the level of the embedding they open, or of the one they close.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(LevelsOf(c.Text, c.Kind), c.Levels);
    }
}

TEST(BiDiLevels, EmbeddingsStopAtLevel62)
{
    // Each left-to-right embedding goes to the next even level, so code i, counted from 0, sits at
    // 2 * (i + 1): 2, 4 and so on up to 62 for i = 30. The text has 32 codes and a letter, one
    // code more than can raise the level.
    UnicodeString text(32, char16_t(0x202A));
    text += u"a";
    const std::vector<int> levels = LevelsOf(text, 0);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(levels[size_t(i)], 2 * (i + 1)) << i;
    EXPECT_EQ(levels[31], 62);  // the 32nd no longer raises the level
    EXPECT_EQ(levels[32], 62);
}

// In the first text only the comma may change its class. It stands between a number, which counts
// as R for neutrals, and a left-to-right letter, so it takes the paragraph's level 1. The digit
// and the last letter are both at 2.
TEST(BiDiLevels, ALeadingBoundaryNeutralDoesNotJoinALaterDeferredRun)
{
    // A stray closing code first, then R, a number and a separator: only the separator waits
    // for the letter after it; the digit and the R letter keep their classes.
    EXPECT_EQ(LevelsOf(u"\u202C\u05D01,a", 0), (std::vector<int>{1, 1, 2, 1, 2}));
    // The same with a terminator (not in the table, but a valid class of a record).
    std::vector<TBiDiRun> runs(4);
    const uint8_t kClasses[] = {bdPDF, bdR, bdET, bdL};
    for (size_t i = 0; i < 4; ++i)
        runs[i].BiDiType = kClasses[i];
    // Kind 2 fixes the paragraph at level 1, which makes the check below telling: a record still
    // classed R stays at 1, while one turned into a left-to-right character would rise to 2.
    ResolveLevels(runs, 0, 4, 2);
    EXPECT_EQ(runs[1].Level, 1);  // the R letter stays right-to-left
}

TEST(BiDiLevels, PendingSeparatorsAndTerminatorsAtTheEndResolve)
{
    // A separator before a trailing boundary neutral, and terminators at the end, are closed as
    // neutrals instead of reaching the neutral pass unresolved.
    EXPECT_EQ(LevelsOf(u"\u05D01,\u202C", 0)[2], 1);
    std::vector<TBiDiRun> runs(3);
    const uint8_t kClasses[] = {bdR, bdET, bdET};
    for (size_t i = 0; i < 3; ++i)
        runs[i].BiDiType = kClasses[i];
    // No letter follows the two terminators, so only the end of the text can close them. After an
    // R letter, in a paragraph that this letter makes right-to-left, they end as neutrals of level
    // 1.
    EXPECT_NO_THROW(ResolveLevels(runs, 0, 3, 0));
    EXPECT_EQ(runs[2].Level, 1);
}

TEST(BiDiLevels, WorksOnASubrangeAndChecksBounds)
{
    // ResolveLevels and ReorderLine take a 0-based start and a count. Records outside the range
    // are left alone: record 1 keeps the level 0 it was created with.
    std::vector<TBiDiRun> runs = RunsOf(u"xx\u05D0\u05D1xx");
    EXPECT_EQ(ResolveLevels(runs, 2, 2, 0), 2);
    EXPECT_EQ(runs[1].Level, 0);
    EXPECT_EQ(runs[2].Level, 1);
    std::vector<int> order(2);
    EXPECT_EQ(ReorderLine(runs, 2, 2, order), 2);
    // The order holds indices into the whole record vector, not offsets within the range, so the
    // Hebrew letters at 2 and 3 come out as 3, 2.
    EXPECT_EQ(order, (std::vector<int>{3, 2}));
    // Two records from index 5 would end at 7, past the six there are. Ranges of records are
    // refused with an exception, whereas BaseLevel clips its range to the text.
    EXPECT_THROW(ResolveLevels(runs, 5, 2, 0), EAssertionFailed);
    EXPECT_THROW(ReorderLine(runs, 0, 6, order), EAssertionFailed);  // order too short
    EXPECT_THROW(BaseLevelOfRuns(runs, -1, 1), EAssertionFailed);
}

// The levels of the second text are 0 0 0 1 1 1 2 2. Reversing the level-2 stretch gives 7 6, then
// reversing all from level 1 up turns 3 4 5 7 6 into 6 7 5 4 3. The digits are thus turned twice
// and read forwards again.
TEST(BiDiReorder, ReversesRightToLeftStretchesFromTheHighestLevel)
{
    EXPECT_EQ(OrderOf(u"\u0627\u0644\u0643", 0), (std::vector<int>{2, 1, 0}));
    // "ab" then Hebrew "AB" and "12": the number keeps its order inside the reversed run.
    EXPECT_EQ(OrderOf(u"ab \u05D0\u05D1 12", 0), (std::vector<int>{0, 1, 2, 6, 7, 5, 4, 3}));
    EXPECT_EQ(OrderOf(u"", 0), std::vector<int>{});
}

TEST(BiDiClassRuns, SplitsIntoRunsOfOneClass)
{
    struct Run { int Pos, Len; uint8_t Class; };
    std::vector<Run> seen;
    // ClassRuns fills BaseClass with the run's own class. The paragraph's class, which RunOverride
    // weighs the run against, has to come from the caller.
    const TBiDiRunEvent collect = [&](int pos, int len, TBiDiRunInfo info) {
        EXPECT_EQ(info.Word, 0);
        EXPECT_EQ(info.RunClass, info.BaseClass);
        seen.push_back({pos, len, info.RunClass});
    };
    // Marks form no runs of their own: the leading one joins the letters after it, which gives {1,
    // 4}, and the later ones join the letter before. Without that rule the mark inside the Hebrew
    // word would split positions 6 to 8 into three runs.
    const UnicodeString text = u"\u0301ab\u0301 \u05D0\u0301\u05D112";
    EXPECT_EQ(ClassRuns(text, 1, int(text.size()), collect), int(text.size()));
    const std::vector<std::tuple<int, int, uint8_t>> expected = {
        {1, 4, bdL}, {5, 1, bdWS}, {6, 3, bdR}, {9, 2, bdEN}};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].Pos, std::get<0>(expected[i])) << i;
        EXPECT_EQ(seen[i].Len, std::get<1>(expected[i])) << i;
        EXPECT_EQ(seen[i].Class, std::get<2>(expected[i])) << i;
    }
    // The callback appends to the same vector, so it is emptied before the second call. Positions
    // remain those of the whole text: a range that starts at 6 reports 6, not 1.
    seen.clear();
    EXPECT_EQ(ClassRuns(text, 6, 2, collect), 2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Pos, 6);
    // The return value counts the characters covered, and it is 0 when there is no callback to
    // take the runs.
    EXPECT_EQ(ClassRuns(text, 1, 3, nullptr), 0);
}

TEST(BiDiClassRuns, RunOverrideKeepsARunAgainstItsParagraph)
{
    // The codes 3 and 4 are the override kinds that ResolveLevels takes, and 0 asks for no
    // override. An R run gets 4 even against a neutral base, while the Arabic run and the number
    // run listed here get 0.
    struct Case { uint8_t Run, Base; int Code; };
    constexpr Case kCases[] = {
        {bdL, bdR, 3}, {bdL, bdAL, 3}, {bdR, bdAL, 0}, {bdEN, bdR, 0},
        {bdR, bdL, 4}, {bdR, bdON, 4}, {bdAL, bdL, 0}, {bdL, bdL, 0},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RunOverride(TBiDiRunInfo{0, c.Run, c.Base}), c.Code) << int(c.Run) << int(c.Base);
}

// --- FriBidi as the oracle ------------------------------------------------------------------

uint8_t ClassOfFriBidi(FriBidiCharType t)
{
    // Types with no counterpart in this list, terminators and isolates among them, give 0xFF.
    // OracleCharacterPool compares the result with our class, so such characters drop out of the
    // random texts.
    switch (t) {
    case FRIBIDI_TYPE_LTR: return bdL;
    case FRIBIDI_TYPE_RTL: return bdR;
    case FRIBIDI_TYPE_AL: return bdAL;
    case FRIBIDI_TYPE_EN: return bdEN;
    case FRIBIDI_TYPE_AN: return bdAN;
    case FRIBIDI_TYPE_NSM: return bdNSM;
    case FRIBIDI_TYPE_CS: return bdCS;
    case FRIBIDI_TYPE_WS: return bdWS;
    case FRIBIDI_TYPE_ON: return bdON;
    case FRIBIDI_TYPE_LRE: return bdLRE;
    case FRIBIDI_TYPE_RLE: return bdRLE;
    case FRIBIDI_TYPE_LRO: return bdLRO;
    case FRIBIDI_TYPE_RLO: return bdRLO;
    case FRIBIDI_TYPE_PDF: return bdPDF;
    default: return 0xFF;
    }
}

bool IsExplicitClass(uint8_t c)
{
    // Relies on the explicit classes having consecutive values from bdRLO to bdPDF. Another class
    // numbered between them would be taken for a code.
    return c >= bdRLO && c <= bdPDF;
}

struct TOracleResult {
    std::vector<int> Levels;
    std::vector<int> Order;
};

TOracleResult FriBidiResolve(const UnicodeString& text, int kind)
{
    // Only kinds 0 and 2 can be compared with FriBidi: 2 is passed as a right-to-left paragraph,
    // and any other kind lets FriBidi find the direction from the text. The spare element keeps
    // the output arrays from being empty when the text is.
    const int n = int(text.size());
    std::vector<FriBidiChar> chars(text.begin(), text.end());
    std::vector<FriBidiCharType> types(size_t(n) + 1);
    std::vector<FriBidiBracketType> brackets(size_t(n) + 1);
    std::vector<FriBidiLevel> levels(size_t(n) + 1);
    fribidi_get_bidi_types(chars.data(), n, types.data());
    fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
    FriBidiParType dir = kind == 2 ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_ON;
    // A result of 0 means failure. The direction is input and output: the call replaces
    // FRIBIDI_PAR_ON by the direction it found, and fribidi_reorder_line below needs that resolved
    // value.
    EXPECT_NE(fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &dir,
                                                  levels.data()), 0);
    TOracleResult r;
    // The levels are copied before the reordering call, which works on the same array and may
    // reset the levels of blanks at the line's end.
    r.Levels.assign(levels.begin(), levels.begin() + n);
    std::vector<FriBidiStrIndex> map(size_t(n) + 1);
    // The map starts as the identity and is permuted in place, which leaves at each visual
    // position the index of the character shown there, the same form as ReorderLine's order. Flags
    // of 0 leave out FriBidi's optional reordering of marks.
    for (int i = 0; i < n; ++i)
        map[size_t(i)] = i;
    EXPECT_NE(fribidi_reorder_line(0, types.data(), n, 0, dir, levels.data(), nullptr,
                                   map.data()), 0);
    r.Order.assign(map.begin(), map.begin() + n);
    return r;
}

// Characters whose class in our table is their Unicode class, grouped by class; brackets left
// out (the pairing rule is newer than our algorithm).
std::vector<std::vector<char16_t>> OracleCharacterPool()
{
    std::vector<std::vector<char16_t>> pool(bdPDF + 1);
    // The counter is wider than char16_t, which would wrap to 0 and never end the loop. Surrogates
    // are skipped because alone they are no characters.
    for (uint32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const uint8_t ours = BiDiClassOf(char16_t(c));
        // A character classed differently by the two tables would make texts differ for that
        // reason alone. U+06F9, for one, is bdAN in our table and a European number in Unicode.
        if (ClassOfFriBidi(fribidi_get_bidi_type(c)) != ours)
            continue;
        if (fribidi_get_bracket(c) != FRIBIDI_NO_BRACKET)
            continue;
        pool[ours].push_back(char16_t(c));
    }
    return pool;
}

UnicodeString RandomOracleText(std::mt19937& rng, const std::vector<std::vector<char16_t>>& pool,
                               bool withExplicit)
{
    static constexpr uint8_t kPlain[] = {bdL, bdR, bdAL, bdEN, bdAN, bdNSM, bdCS, bdWS, bdON};
    static constexpr uint8_t kExplicit[] = {bdLRE, bdRLE, bdLRO, bdRLO, bdPDF, bdPDF};
    auto pick = [&](uint8_t cls) {
        // The class must have characters in the pool: for an empty vector size() - 1 wraps and the
        // index falls outside it. PoolCoversEveryClassOfTheTable checks this for the classes drawn
        // here.
        const std::vector<char16_t>& chars = pool[cls];
        return chars[std::uniform_int_distribution<size_t>(0, chars.size() - 1)(rng)];
    };
    const int length = std::uniform_int_distribution<int>(1, 20)(rng);
    UnicodeString text;
    int depth = 0;
    for (int i = 0; i < length; ++i) {
        // About one position in four gets a code, and a third of the codes drawn are closings, as
        // bdPDF stands twice among the six.
        if (withExplicit && std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
            uint8_t cls = kExplicit[std::uniform_int_distribution<size_t>(0, 5)(rng)];
            // Thirty open codes bring a level-1 paragraph to 61 at most, within the limit of 62.
            // FriBidi follows a higher limit, so deeper nesting would differ for that reason
            // alone.
            if (cls != bdPDF && depth >= 30)
                cls = bdPDF;
            // A closing code at depth 0 leaves the depth at 0, so stray closing codes occur in the
            // texts as well.
            depth = cls == bdPDF ? std::max(depth - 1, 0) : depth + 1;
            text += pick(cls);
            continue;
        }
        text += pick(kPlain[std::uniform_int_distribution<size_t>(0, 8)(rng)]);
    }
    // No blanks or codes at the end: the line-end rule is the caller's, not ours.
    static constexpr uint8_t kLast[] = {bdL, bdR, bdAL, bdEN, bdAN, bdON};
    text += pick(kLast[std::uniform_int_distribution<size_t>(0, 5)(rng)]);
    return text;
}

// Positions of non-explicit characters, and the visual order without the explicit codes.
std::vector<int> WithoutExplicit(const UnicodeString& text, const std::vector<int>& order)
{
    // FriBidi's order includes the codes, so they are filtered out before it is compared with an
    // order built without them.
    std::vector<int> r;
    for (int p : order)
        if (!IsExplicitClass(BiDiClassOf(text[size_t(p)])))
            r.push_back(p);
    return r;
}

TEST(BiDiOracle, PoolCoversEveryClassOfTheTable)
{
    const auto pool = OracleCharacterPool();
    for (uint8_t cls : {bdL, bdR, bdAL, bdEN, bdAN, bdNSM, bdCS, bdWS, bdON, bdLRE, bdRLE, bdLRO,
                        bdRLO, bdPDF})
        EXPECT_FALSE(pool[cls].empty()) << int(cls);
    // Extended Arabic-Indic digits are European numbers in Unicode: left out.
    EXPECT_EQ(std::count(pool[bdAN].begin(), pool[bdAN].end(), char16_t(0x06F0)), 0);
}

TEST(BiDiOracle, PlainTextMatchesFriBidi)
{
    const auto pool = OracleCharacterPool();
    // The fixed seed gives the same texts on each run with the same standard library, so the round
    // number is enough to find a failing text again.
    std::mt19937 rng(53);
    for (int round = 0; round < 3000; ++round) {
        const UnicodeString text = RandomOracleText(rng, pool, false);
        for (int kind : {0, 2}) {
            const TOracleResult want = FriBidiResolve(text, kind);
            ASSERT_EQ(LevelsOf(text, kind), want.Levels) << "round " << round << " kind " << kind;
            ASSERT_EQ(OrderOf(text, kind), want.Order) << "round " << round << " kind " << kind;
        }
    }
}

// Positions of the explicit codes dropped: the levels and the visual order of the rest.
struct TPlainResult {
    std::vector<int> Levels;
    std::vector<int> Order;  // logical positions, left to right
};

TPlainResult DropExplicit(const UnicodeString& text, const std::vector<int>& levels)
{
    // The kept characters are reordered as a line of their own, and the result is mapped back to
    // positions in the full text. For levels {0, 1, 1, 1, 1, 0} with codes at 1 and 4, the kept
    // positions are 0, 2, 3, 5 and the order becomes {0, 3, 2, 5}.
    TPlainResult r;
    std::vector<int> positions;
    std::vector<TBiDiRun> kept;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsExplicitClass(BiDiClassOf(text[i])))
            continue;
        positions.push_back(int(i));
        r.Levels.push_back(levels[i]);
        kept.push_back(TBiDiRun{uint16_t(levels[i]), bdON});
    }
    std::vector<int> order(kept.size());
    ReorderLine(kept, 0, int(kept.size()), order);
    for (int k : order)
        r.Order.push_back(positions[size_t(k)]);
    return r;
}

bool IsStrongClass(uint8_t c)
{
    return c == bdL || c == bdR || c == bdAL;
}

// Whether the character at p lies in a stretch between explicit codes that meets a code with a
// character that is not a strong letter. Only there do the direction at the start and at the
// end of an embedding decide, and there the two sets of rules take them differently.
bool MeetsACodeWithAWeakEnd(const UnicodeString& text, size_t p)
{
    // Both ends are moved out from p until a code or the end of the text is met. For a, an opening
    // code, b, a blank and a closing code, p = 2 gives the stretch 2 to 3. It ends with a blank
    // before a code, so the answer is true.
    size_t first = p, last = p;
    while (first > 0 && !IsExplicitClass(BiDiClassOf(text[first - 1])))
        --first;
    while (last + 1 < text.size() && !IsExplicitClass(BiDiClassOf(text[last + 1])))
        ++last;
    const bool codeBefore = first > 0, codeAfter = last + 1 < text.size();
    return (codeBefore && !IsStrongClass(BiDiClassOf(text[first]))) ||
           (codeAfter && !IsStrongClass(BiDiClassOf(text[last])));
}

TEST(BiDiOracle, WithEmbeddingsOnlyTheirBoundariesDiffer)
{
    const auto pool = OracleCharacterPool();
    std::mt19937 rng(5353);
    int differing = 0, total = 0;
    for (int round = 0; round < 4000; ++round) {
        const UnicodeString text = RandomOracleText(rng, pool, true);
        for (int kind : {0, 2}) {
            ++total;
            const TOracleResult want = FriBidiResolve(text, kind);
            const TPlainResult ours = DropExplicit(text, LevelsOf(text, kind));
            const TPlainResult theirs = DropExplicit(text, want.Levels);
            // Once the levels agree, the order has to agree as well, although FriBidi reorders
            // with the codes in place and our side drops them first.
            if (ours.Levels == theirs.Levels) {
                ASSERT_EQ(ours.Order, WithoutExplicit(text, want.Order)) << round;
                continue;
            }
            ++differing;
            const std::vector<int> levels = LevelsOf(text, kind);
            for (size_t i = 0; i < text.size(); ++i) {
                if (IsExplicitClass(BiDiClassOf(text[i])) || levels[i] == want.Levels[i])
                    continue;
                ASSERT_TRUE(MeetsACodeWithAWeakEnd(text, i))
                    << "round " << round << " kind " << kind << " position " << i;
            }
        }
    }
    // Most texts with codes agree; the rest differ only where the list below explains.
    EXPECT_LT(differing, total / 10);
}

// Texts where the older embedding rules we keep give other levels than FriBidi, the reason, and
// our levels.
TEST(BiDiOracle, TheOlderEmbeddingRulesHoldWhereTheyDiffer)
{
    struct Case { const char16_t* Text; int Kind; std::vector<int> Levels; const char* Why; };
    // In the first case the paragraph is level 1 and the embedding level 2. The blank takes the
    // paragraph's right-to-left direction, which at an even level means 3; with the embedding's
    // own direction it would stay at 2.
    const Case kCases[] = {
        {u"\u202A \u202C!", 2, {2, 3, 2, 1},
         "a closing code back to the paragraph level is no boundary: the blank in the embedding "
         "and the neutral after it resolve together, to the paragraph's direction (newer rules: "
         "the end of the embedding takes the embedding's direction)"},
        {u"\u202A\u0662,\u202C\u05D9\u0667", 0, {2, 4, 3, 2, 1, 2},
         "a separator ending an embedding that closes to the paragraph level meets the R letter "
         "after the code"},
        {u"a\u202B\u202D\u0661\u202C b", 0, {0, 1, 2, 2, 1, 1, 2},
         "a closing code into an outer embedding starts the next stretch with the outer level's "
         "direction (newer rules: the higher of the two levels)"},
        {u"\u202A\u202B\u05D0\u202C\u202C\u202A1", 2, {2, 3, 3, 3, 2, 2, 2},
         "an opening code right after a deeper embedding closes starts the new one with its own "
         "direction (newer rules: the higher of the two levels)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        const std::vector<int> levels = LevelsOf(c.Text, c.Kind);
        EXPECT_EQ(levels, c.Levels);
        // A case on which both sides agree fails here, so the list holds true differences only.
        // The codes are dropped first, because a difference in their own levels would not count as
        // one.
        EXPECT_NE(DropExplicit(c.Text, levels).Levels,
                  DropExplicit(c.Text, FriBidiResolve(c.Text, c.Kind).Levels).Levels);
    }
}

}  // namespace
}  // namespace kov

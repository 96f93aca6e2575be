// Tests of rich-text layout: line breaking, alignment, line breaks inside a paragraph, empty
// blocks, incremental layout, caret points and hit tests. The fixed store measures 10 pixels
// per character with fonts 20 high (ascent 16): a line advances round(20 x 1.15) = 23 and a
// paragraph ends with round(10 x 1.33333) = 13.
#include "RichTextStore.h"
#include "RichTextTestUtil.h"
#include <gtest/gtest.h>
#include <climits>
#include <string>

namespace kov::RichTextStore::test {
namespace {

// The store comes back filled but not laid out, so each test must call Layout before reading lines
// or placements. In these tests alignment 0 is left, 1 right and 2 centred.
TRef<TFixedStore> FixedStore(const UnicodeString& text, uint8_t alignment = 0)
{
    auto store = New<TFixedStore>();
    store->BlockParams->Alignment = alignment;
    store->InsertText(text);
    return store;
}

// Returns a copy of the placement, which means something only after Layout. Block and run are not
// checked, so both must exist.
TRunPlacement Place(const TTextStore& store, int32_t block, int32_t run)
{
    return store.GetBlock(block)->GetRun(run)->GetPlacement();
}

TEST(RichTextLayout, AnOverflowingWordStandsAloneOnItsLine)
{
    auto store = FixedStore(u"abcdefgh ij kl");
    // A width of 50 holds five characters and the first word has eight. It is kept whole on a line
    // of its own, which gives two lines and the paragraph end, 59 in all.
    EXPECT_EQ(store->Layout(50), 2 * 23 + 13);
    const TTextBlock* b = store->GetBlock(0);
    ASSERT_EQ(b->Lines.size(), 2u);
    // EndRun is the index one past the line's last run: the word is run 0 and its space run 1. The
    // second line therefore starts at run 2 and ends at 5, the run count.
    EXPECT_EQ(b->Lines[0].EndRun, 2) << "the word and its space";
    EXPECT_EQ(b->Lines[0].Baseline, 16);
    EXPECT_EQ(b->Lines[1].Baseline, 23 + 16);
    EXPECT_EQ(b->Lines[1].EndRun, 5);
    EXPECT_EQ(Place(*store, 0, 2).X, 0);
    EXPECT_EQ(Place(*store, 0, 2).Line, 1);
    EXPECT_EQ(Place(*store, 0, 4).X, 30) << "ij, a space, kl fit in 50";
}

TEST(RichTextLayout, AlignmentIgnoresTrailingSpaces)
{
    auto right = FixedStore(u"ab ", 1);
    right->Layout(100);
    // Only the 20 pixels of ab are aligned, so they start at 100 - 20 = 80 and the space hangs
    // over the edge at 100. Centred, abc starts at (100 - 30) / 2 = 35.
    EXPECT_EQ(Place(*right, 0, 0).X, 80);
    EXPECT_EQ(Place(*right, 0, 1).X, 100);
    auto centred = FixedStore(u"abc ", 2);
    centred->Layout(100);
    EXPECT_EQ(Place(*centred, 0, 0).X, 35);
    auto odd = FixedStore(u"abc", 7);
    odd->Layout(100);
    EXPECT_EQ(Place(*odd, 0, 0).X, 0) << "unknown alignments are left";
}

TEST(RichTextLayout, ALineBreakBlockHasTwoLines)
{
    auto store = New<TFixedStore>();
    store->InsertLineBreak();
    // The break closes the first line and opens an empty one that still takes full height, so the
    // total is 59.
    EXPECT_EQ(store->Layout(100), 23 + 23 + 13);
    const TTextBlock* b = store->GetBlock(0);
    ASSERT_EQ(b->Lines.size(), 2u);
    EXPECT_EQ(b->Lines[0].Baseline, 16);
    EXPECT_EQ(b->Lines[0].LineAscent, 16);
    EXPECT_EQ(b->Lines[0].LineDescent, 4);
    EXPECT_EQ(b->Lines[1].Baseline, 23 + 16);
    // The break is the block's only run, so the line after it holds none and its EndRun is simply
    // the run count.
    EXPECT_EQ(b->Lines[1].EndRun, 1);
}

TEST(RichTextLayout, AnEmptyBlockTakesItsStyleMetrics)
{
    auto store = New<TTextStore>();
    // The values are height 36 and ascent 29, set on the style before the block is added. 36 x
    // 1.15 is 41.4, rounded to 41, and the paragraph end adds 13.
    store->StyleFactory->GetStyle()->Font->SetMetrics({36, 29});
    store->AddBlock();
    EXPECT_EQ(store->Layout(100), 54) << "round(36 x 1.15) + round(10 x 1.33333)";

    // Here the font has no metrics beforehand, so layout has to ask the store, which answers 20
    // and 16.
    auto unmeasured = New<TFixedStore>();
    TTextBlock* b = unmeasured->AddBlock();
    EXPECT_EQ(unmeasured->Layout(100), 23 + 13);
    TTextFontMetrics m;
    EXPECT_TRUE(b->BlockStyle->Font->GetMetrics(m)) << "the store's measurement is kept";
    EXPECT_EQ(m, (TTextFontMetrics{20, 16}));
}

TEST(RichTextLayout, LettersOfTwoDirectionsMayBreakDigitsStayWithTheirWord)
{
    auto store = FixedStore(u"abc\u05D0\u05D1");
    // abc takes 30 and the two Hebrew letters 20, which is 50 in a width of 40. The break may fall
    // between the two directions although there is no space.
    store->Layout(40);
    EXPECT_EQ(store->GetBlock(0)->Lines.size(), 2u);
    EXPECT_EQ(Place(*store, 0, 1).Line, 1);

    auto digits = FixedStore(u"xy abc12,");
    ASSERT_EQ(RunTexts(digits->GetBlock(0)).size(), 5u);
    // "xy abc" would fill the 60 pixels exactly, yet the digits and the comma may not be parted
    // from abc. The whole group, itself 60 wide, moves to the second line, where the comma starts
    // at 50.
    digits->Layout(60);
    EXPECT_EQ(Place(*digits, 0, 2).Line, 1);
    EXPECT_EQ(Place(*digits, 0, 3).Line, 1);
    EXPECT_EQ(Place(*digits, 0, 4).Line, 1);
    EXPECT_EQ(Place(*digits, 0, 4).X, 50);
}

TEST(RichTextLayout, AfterAnEditOnlyTheChangedBlockIsLaidOutAgain)
{
    auto store = FixedStore(u"aaa\rbbb bbb bbb\rccc");
    store->Layout(50);
    // The count is kept before the edit so it can be compared afterwards, when the same block has
    // index 3 and not 2.
    const int32_t laidOut2 = store->GetBlock(2)->LaidOutCount;
    store->MoveCaret({3, 1}, false);
    store->InsertText(u"\rx");  // one more block in the middle
    const int32_t height = store->Layout(50);
    EXPECT_EQ(store->GetBlock(3)->LaidOutCount, laidOut2) << "the last block was only moved";

    // The same text laid out from nothing gives the reference. Equal tops show that the block
    // which was only moved ended up in the right place.
    auto fresh = FixedStore(u"aaa\rbbb\rx bbb bbb\rccc");
    EXPECT_EQ(fresh->Layout(50), height);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(store->GetBlock(i)->Top, fresh->GetBlock(i)->Top) << i;
}

TEST(RichTextLayout, HitTestsPickTheNearestBoundaryAndTheLeftOnATie)
{
    auto store = FixedStore(u"ab cd\rxy ");
    store->Layout(1000);
    struct Row {
        int32_t X, Y;
        TTextPosition Expected;
        const char* Why;
    };
    // Boundaries lie 10 pixels apart, so 15 is exactly halfway between offsets 1 and 2. The first
    // block is 23 + 13 = 36 high, which puts y = 40 in the second one.
    const Row rows[] = {
        {14, 5, {1, 0}, "nearer the left boundary"},
        {15, 5, {1, 0}, "a tie picks the left boundary"},
        {16, 5, {2, 0}, "nearer the right boundary"},
        {-40, 5, {0, 0}, "left of the line"},
        {500, 5, {5, 0}, "right of the line"},
        {500, 40, {2, 1}, "right of a line ending with a space: before the space"},
        {0, 5000, {0, 1}, "below everything: the last block"},
        {0, -50, {0, 0}, "above everything: the first block"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        EXPECT_EQ(store->PositionFromPoint(r.X, r.Y), r.Expected);
    }
    // A store without blocks answers with the default position.
    EXPECT_EQ(New<TFixedStore>()->PositionFromPoint(5, 5), (TTextPosition{}));
}

TEST(RichTextLayout, HitTestsFindTheLineUnderThePoint)
{
    auto store = FixedStore(u"aa bb cc");
    // "aa bb" fills 50 exactly and still fits; the space after it stays on the first line. The
    // second line therefore begins with run 4, at offset 6.
    store->Layout(50);
    const TTextBlock* b = store->GetBlock(0);
    ASSERT_EQ(b->Lines.size(), 2u);
    EXPECT_EQ(store->LineAtY(b, 22), 0);
    EXPECT_EQ(store->LineAtY(b, 23), 1);
    // On the second line x = 12 is nearest to the boundary at 10, one letter after offset 6.
    EXPECT_EQ(store->PositionFromPoint(12, 30), (TTextPosition{7, 0}));
    EXPECT_EQ(store->LineOfOffset(b, 6), 1);
    EXPECT_EQ(store->LineOfOffset(b, 99), 1);
    int32_t first = 0, end = 0;
    store->LineRunRange(b, 1, first, end);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(end, 5);
    // A line number past the last one gives an empty range at the run count, and a negative one
    // ends at 0, so a loop over the range does nothing.
    store->LineRunRange(b, 9, first, end);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(end, 5);
    store->LineRunRange(b, -1, first, end);
    EXPECT_EQ(end, 0);
}

TEST(RichTextLayout, CaretPoints)
{
    auto store = FixedStore(u"ab cd\rxy\u2028");
    store->Layout(1000);
    const int32_t top1 = store->GetBlock(1)->Top;
    EXPECT_EQ(top1, 23 + 13);
    struct Row {
        TTextPosition Pos;
        int32_t X, Y;
        const char* Why;
    };
    // The y values are baselines, not line tops: the block's top plus the ascent of 16, and
    // another 23 for a second line.
    const Row rows[] = {
        {{0, 0}, 0, 16, "start"},
        {{4, 0}, 40, 16, "inside a run"},
        {{5, 0}, 50, 16, "end of the block"},
        {{2, 1}, 20, top1 + 16, "before the line break"},
        {{3, 1}, 0, top1 + 23 + 16, "after a closing line break: the empty line"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        int32_t x = -1, y = -1;
        store->CaretPoint(r.Pos, x, y);
        EXPECT_EQ(x, r.X);
        EXPECT_EQ(y, r.Y);
    }
    int32_t x = -1, y = -1;
    // Block 7 does not exist, and the outputs are still set, so the -1 values must be gone.
    store->CaretPoint({0, 7}, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 16) << "no such block: the current style's ascent";
}

TEST(RichTextLayout, HostileStoredWidthsSaturate)
{
    auto store = New<TTextStore>();
    // The widths, height and line values are at the limits of int32, so adding them up plainly
    // would overflow, which is undefined for signed integers. One run also has a negative width.
    ASSERT_TRUE(store->LoadFromJSON(
        Json(R"({size:[2147483647,1],storesize:1,styles:[[2147483647,-2147483648,"A",1]],)"
             R"(blocks:[{runs:[[2147483647,"a",1],[2147483647,"b"],[2147483647," "],[-5,"c"]]}]})")
            .Get(),
        true));
    EXPECT_EQ(store->LayoutWidth, INT32_MAX);
    // A sum that wrapped round would show up as a negative height.
    EXPECT_GE(store->LayoutHeight, 0);
    EXPECT_LE(store->Layout(1), INT32_MAX);
}

}  // namespace
}  // namespace kov::RichTextStore::test

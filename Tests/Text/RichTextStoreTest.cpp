// Tests of the rich-text store: blocks, positions, character classes and the JSON form.
#include "RichTextStore.h"
#include "RichTextTestUtil.h"
#include "qxJSON.h"
#include <gtest/gtest.h>
#include <string>

namespace kov::RichTextStore::test {
namespace {

// Exercises the store through its public calls: text comes in by LoadFromJSON or InsertText,
// Layout gives it a size, and SaveToJSON turns it back into a tree that is compared as text.
// Loading fills blocks with runs, and a style read for one run carries on to later runs and blocks
// until another style number replaces it. Token positions count from 1, whereas carets and flat
// indexes count from 0. No store is shared between tests, but several tests reuse their own store,
// so the order of calls inside them matters.
TEST(RichTextStore, SampleLaysOutAtItsStoredSizeAndSavesBackTheSameValues)
{
    auto tree = Json(kSampleJson);
    auto store = New<TTextStore>();
    ASSERT_TRUE(store->LoadFromJSON(tree.Get(), false));
    // Words and the spaces between them are separate runs: nine words and eight spaces make 17,
    // and "Text sample." makes 3.
    ASSERT_EQ(store->BlockCount(), 2);
    EXPECT_EQ(store->GetBlock(0)->RunCount(), 17);
    EXPECT_EQ(store->GetBlock(1)->RunCount(), 3);
    EXPECT_EQ(store->LayoutHeight, 0) << "no layout without applySize";
    // The stored run widths add up to 561 + 8 * 9 = 633 in the first block and 696 in the second,
    // so at 1024 neither block has to wrap.
    EXPECT_EQ(store->Layout(1024), 185);
    EXPECT_EQ(store->GetBlock(1)->Top, 54);
    auto saved = store->SaveToJSON(true);
    EXPECT_EQ(JsonText(saved.Get()), JsonText(tree.Get()));

    auto again = New<TTextStore>();
    ASSERT_TRUE(again->LoadFromJSON(tree.Get(), true));
    EXPECT_EQ(again->LayoutWidth, 1024);
    EXPECT_EQ(again->LayoutHeight, 185);
    // "Text sample." has 4 + 1 + 7 = 12 characters, so the end of the text is character 12 of
    // block 1.
    EXPECT_EQ(again->Caret, (TTextPosition{12, 1})) << "caret at the end";
    EXPECT_EQ(again->Anchor, again->Caret);
    const TTextStyle* big = again->GetBlock(1)->GetRun(0)->Style.Get();
    EXPECT_EQ(big->ToString(), u"\"Courier New\";72;[];FFFFFF;;");
    EXPECT_EQ(again->GetBlock(1)->GetRun(1)->Style.Get(), big) << "a bare width: previous style";
}

// Whatever a project holds, the text saved after loading and laying it out loads and saves
// back byte for byte: sizes and metrics beyond what the layout uses are brought into its range
// once, on reading, and a store that never measured writes the metrics it laid out with.
TEST(RichTextStore, ASavedTextLoadsAndSavesBackTheSame)
{
    const char* const kTexts[] = {
        kSampleJson,
        R"({styles:[["A",1e30]],blocks:[{runs:[["x",1]]}]})",
        R"({styles:[["A",1.0E+30]],blocks:[{runs:[["x",1]]}]})",
        R"({styles:[["A",1000000000000000000000000000000]],blocks:[{runs:[["x",1]]}]})",
        R"({styles:[["A",3.4e38]],blocks:[{runs:[["x",1]]},{}]})",
        R"({styles:[["A",1e-30]],blocks:[{runs:[["x",1]]}]})",
        R"({storesize:1,styles:[[2147483647,2147483647,"A",1e30]],blocks:[{runs:[[5,"x",1]]}]})",
        R"({storesize:1,styles:[[1e30,-1e30,"A",12]],blocks:[{runs:[[5,"x",1]]}]})",
        R"({storesize:1,styles:[[2147483647,-2147483648,"A",1]],blocks:[{runs:[[5,"x",1],[5," "]]},{runs:[[1,"\u2028"]]}]})",
        R"({storesize:1,blocks:[{runs:[[5]]},{}]})",
        R"({blocks:[{runs:[["a\u000bb"]]}]})",
    };
    // Loads without applying the stored size, so that the width passed in is the one that decides
    // the layout before saving.
    auto saved = [](const TRef<TJSONItem>& tree, int32_t width) {
        auto store = New<TTextStore>();
        EXPECT_TRUE(store->LoadFromJSON(tree.Get(), false));
        store->Layout(width);
        return JsonText(store->SaveToJSON(true).Get());
    };
    // The widths run from one too narrow for any word to the largest int32_t, so both heavy
    // wrapping and sums near the integer limit are laid out.
    for (const char* text : kTexts)
        for (int32_t width : {1, 100, 1024, INT32_MAX}) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(width));
            // The first save may differ from the literal, because values get clamped on reading.
            // From there on the text must be a fixed point, so the second and third passes are
            // compared with the pass before them.
            const std::string first = saved(Json(text), width);
            const std::string second = saved(Json(first), width);
            EXPECT_EQ(second, first);
            EXPECT_EQ(saved(Json(second), width), second);
        }
}

TEST(RichTextStore, BareNumberIsAWidthOnlyWithStoredSizes)
{
    // With storesize:1 the first number of a run is its width, and a run with nothing after it is
    // a space. So [5] becomes the text " " with width 5.
    auto with = New<TTextStore>();
    ASSERT_TRUE(with->LoadFromJSON(Json(R"({storesize:1,blocks:[{runs:[[5]]}]})").Get(), false));
    const TTextRun* run = with->GetBlock(0)->GetRun(0);
    EXPECT_EQ(run->Text, u" ");
    EXPECT_EQ(run->Width, 5);
    EXPECT_EQ(run->Flags, rfLeadingSpace);

    // Without stored sizes the same [5] can only be text, so it reads as "5", and the width stays
    // -1, which means not measured.
    auto without = New<TTextStore>();
    ASSERT_TRUE(without->LoadFromJSON(Json(R"({blocks:[{runs:[[5]]}]})").Get(), false));
    EXPECT_EQ(without->GetBlock(0)->GetRun(0)->Text, u"5");
    EXPECT_EQ(without->GetBlock(0)->GetRun(0)->Width, -1);

    auto literal = New<TTextStore>();
    ASSERT_TRUE(literal->LoadFromJSON(Json(R"({storesize:true,blocks:[{runs:[[5]]}]})").Get(), false));
    EXPECT_EQ(literal->GetBlock(0)->GetRun(0)->Text, u"5") << "only the text 1 turns sizes on";
}

TEST(RichTextStore, StyleNumbersOutsideTheListKeepThePreviousStyle)
{
    // Style numbers count from 1 and the list has one entry. "a" has no number and gets the
    // default style, "b" takes style 1, and 0, 2 and -4 all miss the list, so "c", "d" and "e"
    // stay red.
    auto store = New<TTextStore>();
    ASSERT_TRUE(store->LoadFromJSON(
        Json(R"({styles:[["Red",10,0,16711680]],blocks:[{runs:[["a"],["b",1],["c",0],["d",2]]},)"
             R"({runs:[["e",-4],["f",1]]}]})")
            .Get(),
        false));
    const TTextBlock* b0 = store->GetBlock(0);
    EXPECT_EQ(b0->GetRun(0)->Style->ToString(), u"\"Arial\";12;[];FFFFFF;;") << "default style";
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(b0->GetRun(i)->Style->ToString(), u"\"Red\";10;[];FF0000;;") << i;
    EXPECT_EQ(store->GetBlock(1)->GetRun(0)->Style->FontName(), "Red") << "across blocks too";
}

TEST(RichTextStore, LoadingOddShapes)
{
    // The same store takes every load in turn, so each one also has to replace what the load
    // before left behind.
    auto store = New<TTextStore>();
    EXPECT_TRUE(store->LoadFromJSON(Json("{}").Get(), true));
    EXPECT_EQ(store->BlockCount(), 0);
    EXPECT_TRUE(store->IsEmpty());

    EXPECT_TRUE(store->LoadFromJSON(Json(R"({blocks:[{}, {runs:[[""]]}]})").Get(), true));
    ASSERT_EQ(store->BlockCount(), 2);
    EXPECT_EQ(store->GetBlock(0)->RunCount(), 0);
    EXPECT_EQ(store->GetBlock(1)->GetRun(0)->Text, u" ") << "an empty text is one space";

    // The load before left two blocks, which is what makes the zero count below prove that a
    // refused tree still empties the store.
    EXPECT_FALSE(store->LoadFromJSON(Json(R"("text")").Get(), true));
    EXPECT_EQ(store->BlockCount(), 0) << "cleared all the same";
    EXPECT_FALSE(store->LoadFromJSON(nullptr, true));

    // Members of the wrong type count as absent: the tree itself is an object, so the load
    // succeeds, only without blocks.
    EXPECT_TRUE(store->LoadFromJSON(Json(R"({size:"wide",blocks:7,styles:[5]})").Get(), true));
    EXPECT_EQ(store->BlockCount(), 0);
}

TEST(RichTextStore, RepeatedStylesAreWrittenAgainPerBlock)
{
    auto store = New<TTextStore>();
    // The carriage return ends the paragraph, so this makes two blocks, "one two" and "three".
    store->InsertText(u"one two\rthree");
    auto saved = store->SaveToJSON(false);
    // Within a block a style number is written only when the style changes, so "two" has none. The
    // second block starts afresh and adds the same Arial entry again as number 2.
    EXPECT_EQ(JsonText(saved.Get()),
              R"({styles:[["Arial",12,0,16777215],["Arial",12,0,16777215]],)"
              R"(blocks:[{runs:[["one",1],{},["two"]]},{runs:[["three",2]]}]})");
    // An empty run array prints as {} (an empty container is both); it reads back as a space.
    auto reread = New<TTextStore>();
    ASSERT_TRUE(reread->LoadFromJSON(saved.Get(), true));
    EXPECT_EQ(reread->LayoutWidth, 0) << "no size: no layout";
    EXPECT_EQ(RunTexts(reread->GetBlock(0)), (std::vector<std::u16string>{u"one", u" ", u"two"}));
}

TEST(RichTextStore, SpaceOpeningABlockWritesAnEmptyTextBeforeItsStyle)
{
    auto store = New<TTextStore>();
    // The space is the first run of its block and so must name its style. The style number comes
    // after the text, hence an empty text is written to hold the place. Both widths are -1 and the
    // size is [0,0] because nothing was laid out.
    store->InsertText(u" x");
    auto saved = store->SaveToJSON(true);
    EXPECT_EQ(JsonText(saved.Get()),
              R"({size:[0,0],storesize:1,styles:[[0,0,"Arial",12,0,16777215]],)"
              R"(blocks:[{runs:[[-1,"",1],[-1,"x"]]}]})");
}

TEST(RichTextStore, ClearKeepsTheColours)
{
    auto store = New<TTextStore>();
    ASSERT_TRUE(store->LoadFromJSON(
        Json(R"({styles:[["Mono",30,1,16711680]],blocks:[{runs:[["red",1]]}]})").Get(), false));
    // The font falls back to Arial 12 without style bits, while the red read from the JSON
    // (16711680 is 0xFF0000) stays the current text colour.
    store->Clear();
    EXPECT_EQ(store->BlockCount(), 0);
    EXPECT_EQ(store->StyleFactory->GetStyle()->ToString(), u"\"Arial\";12;[];FF0000;;");
}

// One text with the tokens it must be cut into, in order. Lengths count UTF-16 units.
struct TokenCase {
    const char16_t* Text;
    std::vector<std::pair<int32_t, int32_t>> Tokens;  // length, class
    const char* Why;
};

TEST(RichTextStore, NextTokenCutsByCharacterClass)
{
    const TokenCase cases[] = {
        {u"a\r\nb", {{1, ccLetter}, {2, ccParagraphBreak}, {1, ccLetter}}, "CR LF is one break"},
        {u"\n\r", {{2, ccParagraphBreak}}, "LF CR is one break"},
        {u"\r\r", {{1, ccParagraphBreak}, {1, ccParagraphBreak}}, "CR CR is two"},
        {u"\u2028\u2028", {{1, ccLineBreak}, {1, ccLineBreak}}, "line breaks are single"},
        {u"ab12.,  \u05D0\u05D1x", {{2, ccLetter}, {2, ccDigit}, {2, ccPunctuation}, {2, ccSpace},
                                     {2, ccRTLLetter}, {1, ccLetter}},
         "classes"},
        {u"\u2200\u2600\x01\t\u00A0", {{2, ccSymbol}, {1, ccControl}, {2, ccSpace}}, "more"},
        {u"", {}, "empty"},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const UnicodeString text = c.Text;
        std::vector<std::pair<int32_t, int32_t>> got;
        int32_t at = 1, length = 0, cls = 0;
        // NextToken does not move the position itself; the caller adds the length. For "a\r\nb"
        // the position goes 1, 2, 4, 5, and at 5 the call returns false and ends the loop.
        while (NextToken(text, at, length, cls)) {
            got.push_back({length, cls});
            at += length;
        }
        EXPECT_EQ(got, c.Tokens);
    }
    // The 7s are there to show that a failed call resets the length to 0. Positions 0 and 3 lie
    // just outside the valid 1 to 2 of "ab".
    int32_t length = 7, cls = 7;
    EXPECT_FALSE(NextToken(u"ab", 0, length, cls));
    EXPECT_FALSE(NextToken(u"ab", 3, length, cls));
    EXPECT_EQ(length, 0);
}

TEST(RichTextStore, PositionsAndFlatIndexes)
{
    auto store = New<TTextStore>();
    // Makes the blocks "abc", "" and "de". A break takes one flat index, so 3 is the end of the
    // first block, 4 the empty block and 5 the start of "de".
    store->InsertText(u"abc\r\rde");
    ASSERT_EQ(store->BlockCount(), 3);
    const std::pair<int32_t, TTextPosition> rows[] = {
        {0, {0, 0}}, {3, {3, 0}}, {4, {0, 1}}, {5, {0, 2}}, {7, {2, 2}},
    };
    for (const auto& [index, pos] : rows) {
        EXPECT_EQ(store->PositionFromIndex(index), pos) << index;
        EXPECT_EQ(store->IndexFromPosition(pos), index) << index;
    }
    EXPECT_EQ(store->PositionFromIndex(99), (TTextPosition{2, 2})) << "clamped in the last block";
    EXPECT_EQ(store->ClampPosition({99, 99}), (TTextPosition{2, 2}));
    EXPECT_EQ(store->ClampPosition({-5, -1}), (TTextPosition{0, 0}));
    // The block number decides first: character 9 of block 0 still comes before character 0 of
    // block 1.
    EXPECT_LT(TTextStore::ComparePositions({9, 0}, {0, 1}), 0);
    EXPECT_EQ(TTextStore::EarlierPosition({2, 1}, {1, 1}), (TTextPosition{1, 1}));
    // With true the length is two more than the three letters, although the break takes only one
    // flat index. The two ways of counting must not be mixed.
    EXPECT_EQ(store->GetBlock(0)->Length(true), 5);
}

TEST(RichTextStore, FreeingABlockInTheStoreDetachesIt)
{
    auto store = New<TTextStore>();
    store->InsertText(u"a\rb\rc");
    TTextBlock* middle = store->GetBlock(1);
    // Free takes the block out of the store as well, and the blocks behind it move up: "c" goes
    // from index 2 to 1. The pointer must not be used after this.
    Free(middle);
    ASSERT_EQ(store->BlockCount(), 2);
    EXPECT_EQ(store->GetBlock(1)->Index, 1);
    EXPECT_EQ(store->GetBlock(1)->GetRun(0)->Text, u"c");
}

}  // namespace
}  // namespace kov::RichTextStore::test

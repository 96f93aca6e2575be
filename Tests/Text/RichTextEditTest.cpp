// Tests of rich-text editing: the listener's calls, how typed text is cut into runs and joined
// again, paragraph breaks, word moves and the style at a position.
#include "RichTextStore.h"
#include "RichTextTestUtil.h"
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace kov::RichTextStore::test {
namespace {

using Texts = std::vector<std::u16string>;

TEST(RichTextEdit, DeletingAcrossThreeBlocksReportsEveryRunAndBreakInOrder)
{
    auto store = New<TTextStore>();
    // Each \r ends a paragraph, giving three blocks, and words and spaces become runs of their
    // own. The listener is attached only after this, so that it records the deletion alone.
    store->InsertText(u"aa bb\rcc dd\ree ff");
    auto listener = New<TRecordingListener>();
    store->Listener = listener.Get();
    // Positions are written offset first, then block: {4, 0} lies between the two letters of bb
    // and {1, 2} between those of ee.
    store->SetSelection({4, 0}, {1, 2});  // from inside "bb" to inside "ee"
    store->InsertText(u"");
    // The store was given a plain pointer. The listener is declared after the store and so
    // destroyed before it, which is why it is detached first.
    store->Listener = nullptr;
    // The last block has moved up to index 1 when its head runs go; its own break stays.
    const std::vector<std::string> expected = {
        "begin", "run 0:b", "break 0", "run 1:cc", "run 1: ", "run 1:dd", "break 1", "run 1:e",
        "insert", "end"};
    // Runs cut by the selection are reported with only their deleted letters, b and e, and every
    // break comes after the runs before it. The insert call is made even though the new text is
    // empty.
    EXPECT_EQ(listener->Calls, expected);
    ASSERT_EQ(store->BlockCount(), 1);
    EXPECT_EQ(RunTexts(store->GetBlock(0)), (Texts{u"aa", u" ", u"be", u" ", u"ff"}))
        << "the letters at the seam join into one word";
}

// A paste arrives as one insertion per run, each starting where the last one left the caret;
// the store remembers that run rather than walking the paragraph again. Two stores take the
// same random edits, one of them with every block marked changed before each edit so that it
// finds every position by walking: runs, styles, caret and selection stay the same.
TEST(RichTextEdit, RememberedCaretRunsGiveWhatAWalkGives)
{
    // The pieces mix what the store treats differently: letters, digits, spaces, line separators,
    // paragraph breaks, and mixtures that must be cut into several runs. The empty one only
    // deletes the selection.
    const std::u16string pieces[] = {u"a",  u"bb", u" ",   u"\u2028", u"\r", u"x y", u"\r\n",
                                     u"7", u"",   u"c.d", u"\u2028\u2028", u"  "};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // All draws are made before either store is touched, so both read the same numbers. Each
        // edit uses four of them, whether it needs them or not, which keeps the two sequences in
        // step: 400 draws make 100 edits.
        std::vector<uint32_t> draws(400);
        for (uint32_t& d : draws)
            d = random();
        TRef<TTextStore> stores[2] = {New<TTextStore>(), New<TTextStore>()};
        for (int32_t k = 0; k < 2; ++k) {
            TTextStore* store = stores[k].Get();
            store->InsertText(u"one two\rthree");
            for (size_t i = 0; i + 3 < draws.size(); i += 4) {
                if (k == 1)
                    for (TTextBlock* b : store->BlocksList)
                        b->Touch();
                // Out of 20 outcomes, 0 moves the caret, 1 selects, 2 changes the style and the
                // other 17 insert. Insertions therefore often follow each other directly, which is
                // when a remembered run is used.
                const uint32_t what = draws[i] % 20;
                // The huge offset is brought back to the end of the last block, so this is the
                // last valid index plus one. It is at least 1, which keeps the remainders below
                // from dividing by zero.
                const int32_t n = store->IndexFromPosition(
                                      {INT32_MAX, store->BlockCount() - 1}) + 1;
                if (what == 0) {
                    store->MoveCaret(store->PositionFromIndex(int32_t(draws[i + 1] % uint32_t(n))),
                                     false);
                } else if (what == 1) {
                    store->SetSelection(
                        store->PositionFromIndex(int32_t(draws[i + 1] % uint32_t(n))),
                        store->PositionFromIndex(int32_t(draws[i + 2] % uint32_t(n))));
                } else if (what == 2) {
                    // Switches between no style and bold, so neighbouring runs sometimes may not
                    // be joined.
                    store->StyleFactory->SetFontStyle(uint8_t(draws[i + 1] % 2));
                } else {
                    store->InsertText(pieces[draws[i + 3] % std::size(pieces)]);
                }
            }
        }
        // Must hold before the loop, which reads both stores with the block numbers of the first.
        ASSERT_EQ(stores[0]->BlockCount(), stores[1]->BlockCount());
        for (int32_t b = 0; b < stores[0]->BlockCount(); ++b)
            EXPECT_EQ(RunTexts(stores[0]->GetBlock(b)), RunTexts(stores[1]->GetBlock(b))) << b;
        // RunTexts compares only the letters; the saved form brings the styles into the
        // comparison.
        EXPECT_EQ(JsonText(stores[0]->SaveToJSON(false).Get()),
                  JsonText(stores[1]->SaveToJSON(false).Get()));
        EXPECT_EQ(stores[0]->Caret, stores[1]->Caret);
        EXPECT_EQ(stores[0]->Anchor, stores[1]->Anchor);
    }
}

TEST(RichTextEdit, TypingIntoAWordLeavesOneRun)
{
    auto store = New<TTextStore>();
    store->InsertText(u"hello");
    store->MoveCaret({2, 0}, false);
    // The two letters go in at offset 2, so the caret ends at 4 in the same block. The pointer
    // returned must be the run that is still in the block after joining, not a piece that was
    // merged away.
    const TTextRun* last = store->InsertText(u"xy");
    EXPECT_EQ(RunTexts(store->GetBlock(0)), (Texts{u"hexyllo"}));
    EXPECT_EQ(last, store->GetBlock(0)->GetRun(0)) << "the joined run is handed back";
    EXPECT_EQ(store->Caret, (TTextPosition{4, 0}));
    EXPECT_FALSE(store->HasSelection());
}

TEST(RichTextEdit, TypingASpaceSplitsTheWordInThree)
{
    auto store = New<TTextStore>();
    store->InsertText(u"hello");
    store->MoveCaret({2, 0}, false);
    // Spaces never share a run with letters here, so the word is cut at the caret and the two
    // halves stay separate.
    store->InsertText(u" ");
    EXPECT_EQ(RunTexts(store->GetBlock(0)), (Texts{u"he", u" ", u"llo"}));
}

TEST(RichTextEdit, TypingAtTheEndJoinsTheRunBefore)
{
    auto store = New<TTextStore>();
    store->InsertText(u"hello");
    // The caret was left at the end by the first insertion, so no move is needed before typing on.
    const TTextRun* last = store->InsertText(u"x");
    ASSERT_EQ(store->GetBlock(0)->RunCount(), 1);
    EXPECT_EQ(last, store->GetBlock(0)->GetRun(0));
    EXPECT_EQ(last->Text, u"hellox");
}

TEST(RichTextEdit, OtherStylesStayApart)
{
    auto store = New<TTextStore>();
    store->InsertText(u"ab");
    // Changes the style for text inserted from now on; the run already there keeps its own.
    store->StyleFactory->SetColor(0xFF0000);
    store->InsertText(u"cd");
    EXPECT_EQ(RunTexts(store->GetBlock(0)), (Texts{u"ab", u"cd"}));
    store->StyleFactory->SetColor(0xFFFFFF);
    // Only the run next to the caret matters for joining. That is cd, whose colour differs, so a
    // third run is made.
    store->InsertText(u"ef");
    EXPECT_EQ(store->GetBlock(0)->RunCount(), 3);
}

TEST(RichTextEdit, CRLFMakesOneParagraph)
{
    auto store = New<TTextStore>();
    store->InsertText(u"ab\r\ncd");
    // Treating the two characters as two breaks would give three blocks with an empty one between.
    ASSERT_EQ(store->BlockCount(), 2);
    EXPECT_EQ(RunTexts(store->GetBlock(0)), (Texts{u"ab"}));
    EXPECT_EQ(RunTexts(store->GetBlock(1)), (Texts{u"cd"}));
    EXPECT_EQ(store->Caret, (TTextPosition{2, 1}));

    // Breaking between a and b moves b into a new block 1, pushes cd to block 2 and puts the caret
    // at the start of the new block.
    store->MoveCaret({1, 0}, false);
    store->InsertParagraphBreak();
    ASSERT_EQ(store->BlockCount(), 3);
    EXPECT_EQ(RunTexts(store->GetBlock(1)), (Texts{u"b"}));
    EXPECT_EQ(store->Caret, (TTextPosition{0, 1}));
}

TEST(RichTextEdit, EmptyTextWithoutListenerOnlyDeletesTheSelection)
{
    auto store = New<TTextStore>();
    store->InsertText(u"one two");
    const int32_t changes = store->ChangeCount;
    store->InsertText(u"");
    EXPECT_EQ(store->ChangeCount, changes) << "nothing selected: nothing changes";
    // Offsets 1 to 5 cover "ne t", leaving o and wo. With the space gone the two rests join into
    // one run.
    store->SetSelection({1, 0}, {5, 0});
    store->InsertText(u"");
    EXPECT_EQ(RunTexts(store->GetBlock(0)), (Texts{u"owo"}));
    EXPECT_EQ(store->Caret, (TTextPosition{1, 0}));
    EXPECT_EQ(store->Anchor, store->Caret);
}

TEST(RichTextEdit, ListenerTextReplacesTheTypedTextWithItsStyles)
{
    auto store = New<TTextStore>();
    auto listener = New<TRecordingListener>();
    auto f = New<TFormatedText>();
    store->StyleFactory->SetColor(0x00FF00);
    // A reference is kept before the factory moves on to another colour. The insertion then
    // happens with a different current style, so a green run can only have got its style from the
    // listener's text.
    TRef<TTextStyle> green = TRef<TTextStyle>::Share(store->StyleFactory->GetStyle());
    store->StyleFactory->SetColor(0xFFFFFF);
    f->AddRun(green.Get(), u"pasted");
    f->NewBlock();
    f->AddRun(green.Get(), u"text");
    listener->Replacement = f;
    store->Listener = listener.Get();
    store->InsertText(u"ignored");
    store->Listener = nullptr;
    ASSERT_EQ(store->BlockCount(), 2);
    EXPECT_EQ(RunTexts(store->GetBlock(0)), (Texts{u"pasted"}));
    // Compares pointers: the run must use the very style object given, not an equal copy.
    EXPECT_EQ(store->GetBlock(1)->GetRun(0)->Style.Get(), green.Get());
    // The caret ends after the four letters of the last inserted block, as it would after typing
    // the text.
    EXPECT_EQ(store->Caret, (TTextPosition{4, 1}));
}

TEST(RichTextEdit, WordMoves)
{
    auto store = New<TTextStore>();
    store->InsertText(u"one two\r  three");
    struct Row {
        TTextPosition From, Left, Right;
    };
    // Each row holds the start and then the targets to the left and right. A move ends at the
    // start of a word, so from inside "two" the right move passes the break and both leading
    // spaces to reach {2, 1}. With no word further on, the position stays at the start or the end
    // of the text.
    const Row rows[] = {
        {{1, 0}, {0, 0}, {4, 0}},   // inside the first word
        {{5, 0}, {4, 0}, {2, 1}},   // inside the last word: right goes to the next block's word
        {{0, 0}, {0, 0}, {4, 0}},   // the very start
        {{0, 1}, {4, 0}, {2, 1}},   // start of a block beginning with spaces
        {{7, 1}, {2, 1}, {7, 1}},   // the very end
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.From.Offset << "," << r.From.Block);
        EXPECT_EQ(store->WordLeft(r.From), r.Left);
        EXPECT_EQ(store->WordRight(r.From), r.Right);
    }
    EXPECT_EQ(store->WordLeft({3, 9}), (TTextPosition{3, 9})) << "no such block";
}

TEST(RichTextEdit, StyleAtPositionTakesTheRunBeforeABoundary)
{
    auto store = New<TTextStore>();
    store->InsertText(u"ab");
    store->StyleFactory->SetColor(0xFF0000);
    store->InsertText(u"cd");
    // Leaves an empty second block, which the check on BlockStyle below needs.
    store->InsertParagraphBreak();
    const TTextBlock* b = store->GetBlock(0);
    // Nothing comes before offset 0, so the first run is used instead.
    EXPECT_EQ(store->StyleAtPosition({0, 0}), b->GetRun(0)->Style.Get());
    EXPECT_EQ(store->StyleAtPosition({2, 0}), b->GetRun(0)->Style.Get()) << "end of a run";
    EXPECT_EQ(store->StyleAtPosition({3, 0}), b->GetRun(1)->Style.Get());
    // An offset past the end takes the last run.
    EXPECT_EQ(store->StyleAtPosition({9, 0}), b->GetRun(1)->Style.Get());
    // A block without runs answers with its own style, and a block that does not exist with the
    // factory's current one.
    EXPECT_EQ(store->StyleAtPosition({0, 1}), store->GetBlock(1)->BlockStyle.Get());
    EXPECT_EQ(store->StyleAtPosition({0, 5}), store->StyleFactory->GetStyle());
}

TEST(RichTextEdit, SelectionHelpers)
{
    auto store = New<TTextStore>();
    store->InsertText(u"abc\rdefg\rhi");
    // The selection is made backwards, from block 2 up to block 0. SelectionEnd still gives the
    // later position, not the one set last.
    store->SetSelection({2, 2}, {1, 0});
    EXPECT_EQ(store->SelectionEnd(), (TTextPosition{2, 2}));
    int32_t start = 0, length = 0;
    // Each row is block, start, length. Block 0 is covered from offset 1 for 2 letters, block 1 in
    // full, and block 2 up to its offset 2; block 3 does not exist and gives an empty range.
    const int32_t rows[][3] = {{0, 1, 2}, {1, 0, 4}, {2, 0, 2}, {3, 0, 0}};
    for (const auto& r : rows) {
        store->SelectedRangeInBlock(r[0], start, length);
        EXPECT_EQ(start, r[1]) << r[0];
        EXPECT_EQ(length, r[2]) << r[0];
    }
    // With true the anchor stays and only the caret moves. With false, below, both move, and the
    // offset 99 is cut to the length of "defg", 4.
    store->MoveCaret({3, 1}, true);
    EXPECT_EQ(store->Anchor, (TTextPosition{2, 2}));
    store->MoveCaret({99, 1}, false);
    EXPECT_EQ(store->Caret, (TTextPosition{4, 1}));
    EXPECT_FALSE(store->HasSelection());
}

TEST(RichTextEdit, LineBreakIsARunOfItsOwn)
{
    auto store = New<TTextStore>();
    store->InsertText(u"ab");
    store->InsertLineBreak();
    // The letters typed after the break start a run of their own and are not added to the break's
    // run.
    store->InsertText(u"cd");
    EXPECT_EQ(RunTexts(store->GetBlock(0)), (Texts{u"ab", u"\u2028", u"cd"}));
    EXPECT_EQ(store->GetBlock(0)->GetRun(1)->Flags, rfEndsLine | rfInvisible);
}

}  // namespace
}  // namespace kov::RichTextStore::test

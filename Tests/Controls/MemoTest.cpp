// The memo: paragraph layout on the fixed-advance device (7 pixels a character, lines 16 high)
// and on FreeType with Hebrew, the text model, the undo list, the caret keys, the mouse and the
// blink. Time runs on the manual clock.
#include "ClipbrdTestScope.h"
#include "ControlLibTestUtil.h"
#include "SysLock.h"
#include "qxFrameMemo.h"
#include "qxFrameScrollBox.h"
#include "qxStream.h"
#include "qyClock.h"

namespace kov {
namespace {

// Checks a single paragraph on its own and then a whole memo, entering text as edits or key events
// and reading back lines, caret and selection. Memo positions are written column first, then
// paragraph, both counted from 0 and in UTF-16 units; GetCaretRect counts characters from 1, so
// conversions add one. In flat indexes a paragraph break counts as one, whichever characters wrote
// it. Undo scenarios start from a fresh fixture, because the list carries the history of earlier
// input.
constexpr int32_t A = test::kFixedAdvance;
constexpr int32_t LH = test::kFixedLineHeight;

// One paragraph on the fixed device.
struct TParaFixture {
    TParaFixture(const UnicodeString& text, int32_t width, bool wrap)
    {
        P = HandToParent(new TFrameMultiline(Tree.Root->CreateChildFrame()), u"");
        // Wrap and size are set before the text, so the first line break already uses them.
        P->SetWordWrap(wrap);
        P->SetSize(width, 10 * LH);
        UnicodeString old;
        P->ReplaceSelText(old, text);
    }
    std::vector<UnicodeString> LineTexts() const
    {
        std::vector<UnicodeString> r;
        for (size_t k = 0; k < P->Lines.size(); ++k) {
            // First counts from 1, and the last line ends one past the text. For "ab cd" broken in
            // two, First is 1 and 4, which gives lengths 4 - 1 = 3 and 6 - 4 = 2.
            const int32_t first = P->Lines[k].First;
            const int32_t end = k + 1 < P->Lines.size() ? P->Lines[k + 1].First
                                                        : P->GetTextLength() + 1;
            r.push_back(P->Text.substr(size_t(first - 1), size_t(end - first)));
        }
        return r;
    }
    test::TFixedTree Tree;
    TFrameMultiline* P = nullptr;
};

TEST(MemoParagraph, BreaksLinesAtSpaceRunsAndInsideLongWords)
{
    struct Case {
        const char16_t* Text;
        int32_t Width;
        bool Wrap;
        std::vector<UnicodeString> Lines;
        // A line that ends inside a word reports the paragraph's full width when at least one
        // character fits: at 20 pixels "ab" takes 14 but reports 20, and the last piece reports
        // its own 14. Spaces at a break are not counted.
        std::vector<int32_t> Widths;
        const char* Why;
    };
    const Case cases[] = {
        {u"", 100, true, {}, {}, "an empty paragraph has no lines"},
        {u"ab cd", 3 * A, true, {u"ab ", u"cd"}, {2 * A, 2 * A},
         "break after the space run; the first line's width is the first word's"},
        {u"abcdefgh", 3 * A - 1, true, {u"ab", u"cd", u"ef", u"gh"}, {3 * A - 1, 3 * A - 1,
                                                                    3 * A - 1, 2 * A},
         "a long word splits at the last character that fits"},
        {u"abc", A - 1, true, {u"a", u"b", u"c"}, {0, 0, 0},
         "not even one character fits: one character a line"},
        {u"a\U0001F600b", A, true, {u"a", u"\U0001F600", u"b"}, {A, 0, A},
         "a surrogate pair is never split"},
        {u"a\U0001F600\U0001F600", 2 * A + 1, true, {u"a", u"\U0001F600", u"\U0001F600"},
         {2 * A + 1, 2 * A + 1, 2 * A}, "nor at the end of a split word"},
        {u"ab cd ef", 2, false, {u"ab cd ef"}, {8 * A}, "without wrap one line however narrow"},
        {u"ab   cd", 3 * A, true, {u"ab   ", u"cd"}, {2 * A, 2 * A},
         "trailing spaces stay on their line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TParaFixture f(c.Text, c.Width, c.Wrap);
        EXPECT_EQ(f.LineTexts(), c.Lines);
        std::vector<int32_t> widths;
        for (const TMemoLine& l : f.P->Lines)
            widths.push_back(l.Width);
        EXPECT_EQ(widths, c.Widths);
    }
}

TEST(MemoParagraph, EmptyParagraphAndResizeRules)
{
    TParaFixture empty(u"", 100, true);
    EXPECT_TRUE(empty.P->Runs.empty());
    EXPECT_EQ(empty.P->GetHeightForWidth(50), LH);
    EXPECT_RECT(empty.P->GetCaretRect(1), 0, 0, 0, 0);

    TParaFixture f(u"ab cd ef", 3 * A, true);
    ASSERT_EQ(f.P->Lines.size(), 3u);
    EXPECT_EQ(f.P->GetHeightForWidth(6 * A), 2 * LH) << "counted for another width";
    EXPECT_EQ(f.P->GetHeightForWidth(3 * A), 3 * LH);
    // A mark that breaking the lines again would overwrite, so its survival shows that Resize
    // skipped the work.
    f.P->Lines[0].Width = 999;
    f.P->Resize();
    EXPECT_EQ(f.P->Lines[0].Width, 999) << "the same width does not break again";
    f.P->SetSize(6 * A, LH);
    EXPECT_EQ(f.LineTexts(), (std::vector<UnicodeString>{u"ab cd ", u"ef"}));
}

TEST(MemoParagraph, SelectionAndCaretGeometry)
{
    TParaFixture f(u"abcd", 100, true);
    f.P->SetSelRange(2, 2);  // characters 2 and 3
    test::TPixelSurface s(100, LH);
    f.P->Paint(&s);
    const TColor32 sel = SetColor32Alpha(f.P->GetStyles()->SelFone, 255);
    // Characters are 7 wide, so 2 and 3 cover x from 7 to 20; the checks look at the pixels on
    // both sides of each edge.
    EXPECT_NE(s.At(A - 1, 2), sel);
    EXPECT_EQ(s.At(A, 2), sel) << "from the leading edge of character 2";
    EXPECT_EQ(s.At(3 * A - 1, 2), sel);
    EXPECT_NE(s.At(3 * A, 2), sel) << "to the leading edge of character 4";

    EXPECT_RECT(f.P->GetCaretRect(2), A, 0, 2 * A, LH);
    EXPECT_RECT(f.P->GetCaretRect(5), 4 * A, 0, 4 * A, LH) << "the end: zero width";
    EXPECT_RECT(f.P->GetCaretRect(7), 0, 0, 0, 0);

    TParaFixture w(u"ab cd", 3 * A, true);
    int32_t caret = -1;
    bool after = false;
    const TPoint o = w.P->ClientToScreen(0, 0);
    // The result counts the characters before the caret from 0. Position 3 is both the end of the
    // first line and the start of the second, and the after flag says it belongs to the first. At
    // the end of the text there is no next line, so the flag stays false.
    ASSERT_TRUE(w.P->PosFromPoint({o.X + 40, o.Y + 2}, caret, after));
    EXPECT_EQ(caret, 3);
    EXPECT_TRUE(after) << "beyond the end of a wrapped line";
    w.P->PosFromPoint({o.X + 40, o.Y + LH + 2}, caret, after);
    EXPECT_EQ(caret, 5);
    EXPECT_FALSE(after) << "the paragraph's end is no line end";
    w.P->PosFromPoint({o.X + A + 2, o.Y + LH + 2}, caret, after);
    EXPECT_EQ(caret, 4);
}

TEST(MemoParagraph, LatinAndHebrewInVisualOrderOnFreeType)
{
    test::TControlTree tree;
    auto* p = HandToParent(new TFrameMultiline(tree.Root->CreateChildFrame()), u"");
    p->SetSize(300, 20);
    UnicodeString old;
    // "ab " then two Hebrew letters then " cd": the Hebrew run is drawn right to left.
    const UnicodeString text = u"ab \u05D0\u05D1 cd";
    p->ReplaceSelText(old, text);
    ASSERT_EQ(p->Lines.size(), 1u);
    // The runs are "ab", a space, the Hebrew pair, a space and "cd", so run 2 is the one drawn
    // right to left. Their order on the line stays as written; the reversal is inside the run.
    ASSERT_EQ(p->Runs.size(), 5u);
    EXPECT_TRUE(p->IsRightToLeftRun(2));
    EXPECT_FALSE(p->IsRightToLeftRun(0));
    EXPECT_EQ(p->VisualRuns(0), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    const TRect alef = p->GetCaretRect(4), bet = p->GetCaretRect(5);
    EXPECT_GT(alef.Left, bet.Left) << "alef stands right of bet";
    EXPECT_LT(alef.Left, alef.Right);
    const TRect c = p->GetCaretRect(7);
    EXPECT_GT(c.Left, alef.Right) << "the Latin after the Hebrew follows it";
    int32_t caret = -1;
    bool after = true;
    const TPoint o = p->ClientToScreen(0, 0);
    // The point is near the middle of bet, so depending on the font's widths either edge may be
    // nearer; position 4 is its right edge and 5 its left.
    p->PosFromPoint({o.X + (bet.Left + bet.Right) / 2 - 1, o.Y + 5}, caret, after);
    EXPECT_TRUE(caret == 4 || caret == 5) << caret;
    EXPECT_FALSE(after);
    p->PosFromPoint({o.X + 299, o.Y + 5}, caret, after);
    EXPECT_EQ(caret, int32_t(text.size()));
    EXPECT_FALSE(after);
}

// A memo of 300 x 200 on the fixed device, focused.
struct TMemoFixture {
    explicit TMemoFixture(const UnicodeString& text = u"")
    {
        Memo = CreateMemo(Tree.Root->CreateChildFrame(), u"memo");
        Memo->SetBoundsRect({10, 10, 310, 210});
        Memo->SetFocus();
        // An empty text is not inserted, so the undo list of such a memo holds no step yet.
        if (!text.empty()) {
            Memo->ReplaceSelection(text);
            Memo->CaretToStart();
        }
    }
    bool Key(uint16_t key, TShiftState shift = 0)
    {
        TKeyboardData k{key, shift, kdKeyDown, false};
        Tree.Root->DispatchKey(k);
        return k.Handled;
    }
    // Typed characters arrive as kdChar events, one for each UTF-16 unit, while Key sends
    // kdKeyDown; the memo edits on both.
    void Type(const UnicodeString& s)
    {
        for (char16_t c : s) {
            TKeyboardData k{c, 0, kdChar, false};
            Tree.Root->DispatchKey(k);
        }
    }
    std::vector<UnicodeString> Lines() const
    {
        std::vector<UnicodeString> r;
        for (int32_t i = 0; i < Memo->GetLineCount(); ++i)
            r.push_back(Memo->GetLine(i));
        return r;
    }
    // The screen point of caret position c of paragraph p.
    TPoint At(int32_t p, int32_t c)
    {
        TFrameMultiline* m = Memo->GetParagraph(p);
        // The argument c counts from 0 and GetCaretRect from 1. The 2 pixels down put the point
        // inside the line and not on its edge.
        const TRect r = m->GetCaretRect(c + 1);
        return m->ClientToScreen(r.Left, r.Top + 2);
    }
    test::TFixedTree Tree;
    TFrameMemo* Memo = nullptr;
};

using Lines = std::vector<UnicodeString>;

TEST(MemoText, InsertsBreaksDeletesAcrossParagraphsAndSaves)
{
    TMemoFixture f;
    // The text has 8 units, but CR LF counts as one break, so the result is 7.
    EXPECT_EQ(f.Memo->InsertText({0, 0}, u"a\r\nb\rc\nd"), 7);
    EXPECT_EQ(f.Lines(), (Lines{u"a", u"b", u"c", u"d"}));
    TMemoFixture g;
    g.Memo->InsertText({0, 0}, u"a\n\rb");
    EXPECT_EQ(g.Lines(), (Lines{u"a", u"b"})) << "LF CR is one break";

    TMemoFixture h(u"head0\r\nmid1\r\ntail2");
    h.Memo->SetSelection({2, 0}, {2, 2});
    EXPECT_EQ(h.Memo->GetSelText(), u"ad0\r\nmid1\r\nta");
    // The removed text comes back with a single CR for each break, unlike GetSelText, which writes
    // CR LF. What is left of the first and last paragraph, "he" and "il2", is joined.
    EXPECT_EQ(h.Memo->DeleteRange({2, 0}, {2, 2}), u"ad0\rmid1\rta");
    EXPECT_EQ(h.Lines(), (Lines{u"heil2"}));

    TMemoFixture e(u"x\r\n");
    EXPECT_EQ(e.Memo->GetText(), u"x\r\n") << "an empty last paragraph";
    auto s = New<TMemoryStream>();
    TMemoFixture u(u"\u00E4\r\nb");
    u.Memo->SaveToStream(s.Get(), true);
    std::vector<uint8_t> bytes(size_t(s->GetSize()));
    s->SetPosition(0);
    s->Read(std::span(bytes), 0, int32_t(bytes.size()));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xEF, 0xBB, 0xBF, 0xC3, 0xA4, 0x0D, 0x0A, 'b'}));
    auto s2 = New<TMemoryStream>();
    u.Memo->SaveToStream(s2.Get(), false);
    EXPECT_EQ(s2->GetSize(), 5);
}

TEST(MemoText, FlatIndexesInsertLineAndAutoHeight)
{
    TMemoFixture f(u"ab\r\ncd");
    struct Case {
        int32_t Index;
        TMemoPos Pos;
        const char* Why;
    };
    // The text is "ab", a break that counts as one, and "cd", so index 3 is the start of the
    // second paragraph and 5 the end. One past the end is still taken as the end; the other values
    // outside the range give the start.
    const Case cases[] = {
        {0, {0, 0}, "start"},
        {2, {2, 0}, "end of the first paragraph"},
        {3, {0, 1}, "just after the break"},
        {5, {2, 1}, "end of the text"},
        {6, {2, 1}, "one past the end: the end"},
        {7, {0, 0}, "two past the end"},
        {-1, {0, 0}, "below zero"},
        {INT32_MAX, {0, 0}, "far beyond"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(f.Memo->IndexToPosition(c.Index), c.Pos);
    }
    EXPECT_EQ(f.Memo->PositionToIndex({1, 1}), 4);

    f.Memo->SetSelection({1, 1}, {2, 1});
    f.Memo->InsertLine(2, u"after");
    EXPECT_EQ(f.Memo->Anchor, (TMemoPos{1, 1})) << "a line after the selection leaves it";
    f.Memo->InsertLine(1, u"before");
    EXPECT_EQ(f.Lines(), (Lines{u"ab", u"before", u"cd", u"after"}));
    EXPECT_EQ(f.Memo->Anchor, (TMemoPos{1, 2}));
    EXPECT_EQ(f.Memo->GetSelText(), u"d") << "the same characters stay selected";
    EXPECT_FALSE(f.Memo->InsertLine(9, u"x"));

    TMemoFixture a;
    a.Memo->AutoHeight = true;
    a.Memo->ReplaceSelection(u"1\r\n2\r\n3");
    const int32_t three = a.Memo->Height();
    EXPECT_EQ(three, 3 * LH + 2 * 5 + 2) << "lines, margins and the border";
    a.Memo->SelectAll();
    a.Memo->ReplaceSelection(u"1");
    EXPECT_EQ(a.Memo->Height(), LH + 2 * 5 + 2) << "shrinks again";

    TMemoFixture s;
    // Thirteen lines of 16 are 208 pixels, more than the memo's height of 200.
    s.Memo->ReplaceSelection(u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13");
    EXPECT_EQ(s.Memo->Height(), 200) << "without AutoHeight the box scrolls";
    EXPECT_LT(s.Memo->ScrollBox->Content->GetPosition().Y, 0) << "the caret was scrolled to";
}

TEST(MemoText, TwoUpdateBracketsGiveOneLayoutAndOneChangeEvent)
{
    TMemoFixture f;
    test::TEventCounter changes(f.Memo, fcChange);
    test::TEventCounter layouts(f.Memo->Container, fcResize);
    f.Memo->BeginUpdate();
    f.Memo->BeginUpdate();
    f.Memo->ReplaceSelection(u"one");
    f.Memo->ReplaceSelection(u"\r\ntwo");
    f.Memo->InsertLine(0, u"zero");
    f.Memo->EndUpdate();
    // The inner EndUpdate leaves the outer bracket open, so nothing may be announced yet.
    EXPECT_EQ(changes.Count, 0);
    f.Memo->EndUpdate();
    EXPECT_EQ(changes.Count, 1);
    EXPECT_EQ(layouts.Count, 1);
    EXPECT_EQ(f.Memo->Container->Height(), 3 * LH);
}

TEST(MemoUndo, MergesTypingAndDeletionsAndReplaysBothWays)
{
    TMemoFixture f;
    f.Type(u"abc");
    f.Key(vkLeft);
    f.Type(u"X");
    EXPECT_EQ(f.Memo->GetText(), u"abXc");
    // An untouched list already counts 1, as the suspended case at the end of this test shows, so
    // 3 means two steps: "abc" and "X".
    EXPECT_EQ(f.Memo->Undo->Count, 3) << "a caret move starts a new step";
    f.Key('Z', ssCtrl);
    EXPECT_EQ(f.Memo->GetText(), u"abc");
    f.Key('Z', ssCtrl);
    EXPECT_EQ(f.Memo->GetText(), u"");
    f.Key('Y', ssCtrl);
    EXPECT_EQ(f.Memo->GetText(), u"abc");
    EXPECT_EQ(f.Memo->Caret, (TMemoPos{3, 0})) << "the caret after the redone typing";

    TMemoFixture b;
    b.Type(u"abc");
    for (int i = 0; i < 3; ++i)
        b.Key(vkBack);
    EXPECT_EQ(b.Memo->GetText(), u"");
    b.Key('Z', ssCtrl);
    EXPECT_EQ(b.Memo->GetText(), u"abc") << "the Backspace run comes back in order";
    b.Key('Z', ssCtrl);
    EXPECT_EQ(b.Memo->GetText(), u"");

    TMemoFixture r(u"one two");
    // The anchor lies behind the caret here. Typing over the selection removes it and inserts the
    // letter as one step, so a single undo brings "two" back.
    r.Memo->SetSelection({7, 0}, {4, 0});  // "two", right to left
    r.Type(u"X");
    EXPECT_EQ(r.Memo->GetText(), u"one X");
    r.Key('Z', ssCtrl);
    EXPECT_EQ(r.Memo->GetText(), u"one two");
    r.Type(u"Z");
    EXPECT_EQ(r.Memo->Undo->RedoCount, 0) << "a new change clears the redo list";
    r.Key('Y', ssCtrl);
    EXPECT_EQ(r.Memo->GetText(), u"one twoZ") << "nothing to redo";

    // A word deleted right after typing keeps its own step: undoing both gives the start.
    TMemoFixture w(u"ab cd");
    w.Type(u"*");
    w.Key(vkDelete, ssCtrl);
    EXPECT_EQ(w.Memo->GetText(), u"*cd");
    w.Key('Z', ssCtrl);
    w.Key('Z', ssCtrl);
    EXPECT_EQ(w.Memo->GetText(), u"ab cd");

    TMemoFixture s;
    s.Memo->SetUndoSuspended(true);
    s.Type(u"ab");
    s.Key('Z', ssCtrl);
    EXPECT_EQ(s.Memo->GetText(), u"ab");
    s.Memo->SetUndoSuspended(false);
    EXPECT_EQ(s.Memo->Undo->Count, 1) << "nothing was recorded";
}

TEST(MemoKeys, NavigationEditingAndReadOnlyRows)
{
    TMemoFixture f(u"ab cd\r\nx\U0001F600y");
    f.Key(vkDown, ssCtrl);
    f.Key(vkUp, ssCtrl);
    EXPECT_EQ(f.Memo->Caret, (TMemoPos{0, 0})) << "Ctrl+Up and Ctrl+Down do not move";
    f.Key(vkRight, ssCtrl);
    EXPECT_EQ(f.Memo->Caret, (TMemoPos{3, 0})) << "word right: the next word's start";
    f.Key(vkEnd);
    EXPECT_EQ(f.Memo->Caret, (TMemoPos{5, 0}));
    f.Key(vkRight, ssShift);
    EXPECT_EQ(f.Memo->Caret, (TMemoPos{0, 1})) << "Shift+Right selects the break";
    EXPECT_EQ(f.Memo->GetSelText(), u"\r\n");
    f.Key(vkEnd);
    // The pair takes columns 1 and 2 of this paragraph. From the end at 4, the first Left goes to
    // 3, before the y, and the second to 1, since column 2 would lie inside the pair.
    f.Key(vkLeft);
    f.Key(vkLeft);
    EXPECT_EQ(f.Memo->Caret, (TMemoPos{1, 1})) << "Left passes the pair at once";
    f.Key(vkHome, ssCtrl);
    // Selects the "a", which the Enter key then replaces by a break, leaving an empty first
    // paragraph.
    f.Key(vkRight, ssShift);
    f.Key(vkReturn);
    EXPECT_EQ(f.Memo->GetText(), u"\r\nb cd\r\nx\U0001F600y");
    EXPECT_EQ(f.Memo->Caret, (TMemoPos{0, 1})) << "Enter leaves the caret on the new paragraph";
    f.Key(vkEnd, ssCtrl);
    EXPECT_EQ(f.Memo->Caret, (TMemoPos{4, 2}));

    test::TClipbrdScope clip(New<TProcessClipbrd>());
    TMemoFixture p;
    Clipbrd()->SetData(u"1\r\n2\r\n3");
    p.Key('V', ssCtrl);
    EXPECT_EQ(p.Memo->Caret, (TMemoPos{1, 2})) << "just after the third letter";
    EXPECT_EQ(p.Memo->GetText(), u"1\r\n2\r\n3");

    TMemoFixture ro(u"read only");
    ro.Memo->ReadOnly = true;
    ro.Memo->SetSelection({0, 0}, {4, 0});
    // Something to paste has to be there, or Ctrl+V would leave the text as it is for the wrong
    // reason.
    Clipbrd()->SetData(u"-");
    struct Row {
        uint16_t Key;
        TShiftState Shift;
        const char* Why;
    };
    const Row rows[] = {{vkBack, 0, "Backspace"}, {vkDelete, 0, "Delete"},
                        {'V', ssCtrl, "Ctrl+V"}, {'X', ssCtrl, "Ctrl+X"},
                        {vkDelete, ssShift, "Shift+Delete"}, {'Z', ssCtrl, "Ctrl+Z"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        ro.Key(r.Key, r.Shift);
        ro.Type(u"q");
        EXPECT_EQ(ro.Memo->GetText(), u"read only");
        EXPECT_EQ(ro.Memo->GetSelText(), u"read");
    }
    // The deletion is made while editing is allowed, so there is a step to undo and Ctrl+Z below
    // is refused for ReadOnly and not for lack of one.
    ro.Memo->ReadOnly = false;
    ro.Key(vkDelete);
    ro.Memo->ReadOnly = true;
    ro.Key('Z', ssCtrl);
    EXPECT_EQ(ro.Memo->GetText(), u" only") << "no undo in a read-only memo either";
    ro.Memo->SetSelection({0, 0}, {5, 0});
    EXPECT_TRUE(ro.Key('C', ssCtrl));
    EXPECT_EQ(Clipbrd()->GetText(), u" only");
}

TEST(MemoKeys, UpAndDownKeepTheGoalColumn)
{
    TMemoFixture f(u"abcdef\r\nab\r\nabcdef");
    f.Key(vkRight);
    f.Key(vkRight);
    f.Key(vkRight);
    f.Key(vkRight);
    // The caret is at column 4 now. The line "ab" holds it at 2, but the column to aim for is kept
    // through vertical moves, so the next line gets 4 again.
    f.Key(vkDown);
    EXPECT_EQ(f.Memo->Caret, (TMemoPos{2, 1})) << "the short line's end";
    f.Key(vkDown);
    EXPECT_EQ(f.Memo->Caret, (TMemoPos{4, 2})) << "back at the starting column";
    f.Key(vkUp);
    f.Key(vkUp);
    EXPECT_EQ(f.Memo->Caret, (TMemoPos{4, 0}));
}

TEST(MemoMouse, ClicksTripleClickWheelAndBlink)
{
    SetManualTime(true);
    SetManualTimeMs(100000);
    {
        TMemoFixture f(u"one two\r\nthree");
        const TPoint p = f.At(0, 5);
        f.Tree.Mouse(p, fkDown, fbLeft, ssLeft);
        f.Tree.Mouse(p, fkUp, fbLeft, 0);
        EXPECT_EQ(f.Memo->Caret, (TMemoPos{5, 0}));
        f.Tree.Mouse(p, 3, fbLeft, ssLeft);
        EXPECT_EQ(f.Memo->GetSelText(), u"two") << "a double click selects the run";
        // A press at the same point 100 ms after the double click counts as the third click.
        // Advancing by 600 before the next press gets past the 500 ms limit, so that one places
        // the caret and anchor as a plain click.
        AdvanceManualTime(100);
        f.Tree.Mouse(p, fkDown, fbLeft, ssLeft);
        EXPECT_EQ(f.Memo->GetSelText(), u"one two\r\nthree") << "a triple click selects all";
        AdvanceManualTime(600);
        f.Tree.Mouse(f.At(1, 2), fkDown, fbLeft, ssLeft);
        EXPECT_EQ(f.Memo->Caret, (TMemoPos{2, 1}));
        EXPECT_EQ(f.Memo->Anchor, (TMemoPos{2, 1}));
        f.Tree.Mouse(f.At(0, 1), fkMove, 0, ssLeft);
        EXPECT_EQ(f.Memo->GetSelText(), u"ne two\r\nth") << "a drag selects";

        // The other point within 500 ms of a double click places the caret normally.
        f.Tree.Mouse(p, 3, fbLeft, ssLeft);
        AdvanceManualTime(100);
        f.Tree.Mouse(f.At(1, 1), fkDown, fbLeft, ssLeft);
        EXPECT_EQ(f.Memo->Caret, (TMemoPos{1, 1}));
        EXPECT_EQ(f.Memo->Anchor, (TMemoPos{1, 1}));

        TFrameMemoCaret* caret = f.Memo->CaretControl;
        caret->RestartBlink();
        // Update is called by hand to make the caret look at the clock. It is shown for 500 ms and
        // hidden for 500, counted from RestartBlink.
        caret->Update();
        EXPECT_TRUE(caret->Shown);
        AdvanceManualTime(500);
        caret->Update();
        EXPECT_FALSE(caret->Shown) << "hidden in the second half";
        AdvanceManualTime(500);
        caret->Update();
        EXPECT_TRUE(caret->Shown);
        TFrameMemo* other = CreateMemo(f.Tree.Root->CreateChildFrame(), u"other");
        other->SetFocus();
        ASSERT_FALSE(f.Memo->Focused());
        EXPECT_FALSE(caret->GetVisible()) << "no caret without focus";
        const bool before = caret->Shown;
        AdvanceManualTime(500);
        caret->Update();
        EXPECT_EQ(caret->Shown, before) << "the phase stands still unfocused";
    }
    {
        UnicodeString many;
        for (int i = 0; i < 40; ++i)
            many += u"line\r\n";
        TMemoFixture f(many);
        TFramePanel* content = f.Memo->ScrollBox->Content;
        EXPECT_EQ(content->GetPosition().Y, 0);
        TMouseEx wheel;
        wheel.Kind = fkWheel;
        wheel.WheelData.Delta = -1;
        // The wheel event goes straight to the caret control and still scrolls the box, by 64
        // pixels or four lines of 16.
        f.Memo->CaretControl->HandleMouse(wheel);
        EXPECT_EQ(content->GetPosition().Y, -64) << "one large step";
        wheel.WheelData.Delta = 1;
        f.Memo->CaretControl->HandleMouse(wheel);
        f.Memo->CaretControl->HandleMouse(wheel);
        EXPECT_EQ(content->GetPosition().Y, 0) << "never above the top";
        wheel.WheelData.Delta = -1;
        // A hundred steps ask for 6400 pixels, far more than the 41 lines hold, so the last
        // position shows the lower limit: the content's bottom edge on the viewport's.
        for (int i = 0; i < 100; ++i)
            f.Memo->CaretControl->HandleMouse(wheel);
        EXPECT_EQ(content->GetPosition().Y,
                  f.Memo->ScrollBox->Viewport->Height() - content->Height());
    }
    // Follows both blocks, so the memos are gone before the clock runs normally again.
    SetManualTime(false);
}

TEST(MemoText, LargeAndHostileInputStaysLinear)
{
    TMemoFixture f;
    UnicodeString big;
    const char16_t* breaks[] = {u"\r", u"\n", u"\r\n"};
    // Each of these lines ends in a high surrogate without its partner and a right-to-left
    // override that is never closed; the breaks take turns among CR, LF and CR LF.
    for (int i = 0; i < 20000; ++i) {
        big += u"line \xD800\x202E";
        big += breaks[i % 3];
    }
    big += UnicodeString(100000, u'w');
    f.Memo->ReplaceSelection(big);
    EXPECT_EQ(f.Memo->GetLineCount(), 20001);
    // A CR LF counts as one, and every third of the 20000 breaks is one, which takes 20000 / 3 =
    // 6666 units off the length.
    EXPECT_EQ(f.Memo->FlatLength(), int32_t(big.size()) - 20000 / 3);
    EXPECT_EQ(f.Memo->Caret, (TMemoPos{100000, 20000}));
    f.Memo->SetWordWrap(true);
    // At 7 pixels a character the last paragraph needs 700000 pixels, so in a memo 300 wide it
    // fills more than 2300 lines.
    EXPECT_GT(f.Memo->GetParagraph(20000)->Lines.size(), 1000u);
    // The whole text went in by one ReplaceSelection, so one undo takes it all out.
    f.Key('Z', ssCtrl);
    EXPECT_EQ(f.Memo->GetText(), u"");
}

}  // namespace
}  // namespace kov

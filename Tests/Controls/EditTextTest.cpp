// The single-line editor and its undo on a windowless tree with fixed-advance text (7 pixels a
// character, lines 16 high): the key table, mouse, scrolling, alignment and the merged undo.
#include "ClipbrdTestScope.h"
#include "ControlLibTestUtil.h"
#include "SysLock.h"
#include "qxStdFrameEdit.h"

namespace kov {
namespace {

// An editor of the given width and 16 pixels high, focused from the start; a test that needs it
// unfocused has to take the focus away. Counter hears the editor's change events.
struct TEditFixture {
    explicit TEditFixture(int32_t width = 100)
    {
        Edit = CreateEditText(Tree.Root->CreateChildFrame(), u"e");
        Edit->SetBoundsRect({0, 0, width, 16});
        Edit->GetEvents()->Add(fcChange, &Counter);
        Edit->SetFocus();
    }
    // Takes the caret first and the anchor second, so 3, 1 is a selection made from right to left
    // and caret... anchor order matters in the checks. The counter is cleared last, so the setup
    // itself is not counted.
    void Set(const UnicodeString& text, int32_t caret, int32_t anchor)
    {
        Edit->SetText(text);
        Edit->Select(caret, anchor);
        Counter.Changes = 0;
    }
    // Hands the event straight to the editor without going through the tree, and returns whether
    // the editor marked it as handled.
    bool Key(uint16_t key, TShiftState shift = 0, uint8_t kind = kdKeyDown)
    {
        TKeyboardData k{key, shift, kind, false};
        Edit->KeyEvent(k);
        return k.Handled;
    }
    // Sends character events alone, with no key-down or key-up around them.
    void Type(const UnicodeString& s)
    {
        for (char16_t c : s)
            Key(c, 0, kdChar);
    }
    struct TCounter : TEventHandler {
        void HandleEvent(TRefObject*, int32_t code, void*) override
        {
            if (code == fcChange)
                ++Changes;
        }
        int32_t Changes = 0;
    };
    test::TFixedTree Tree;
    TCounter Counter;
    TFrameEditText* Edit = nullptr;
};

// One key event with the state before and after it. Caret and Anchor are kept apart because the
// direction of a selection matters: Shift+Left from 2 gives caret 1 and anchor 2.
struct TKeyRow {
    const char16_t* Text;
    int32_t Caret, Anchor;
    uint8_t Kind;
    uint16_t Key;
    TShiftState Shift;
    bool ReadOnly;
    const char16_t* WantText;
    int32_t WantCaret, WantAnchor;
    const char16_t* WantClip;  // the clipboard starts as "clip"
    bool Handled;
    bool NeedsClip;  // without a clipboard object: nothing happens, not handled
    const char* Why;
};

// Short names for the table below. K stands for Ctrl, as C already names the character kind.
constexpr uint8_t D = kdKeyDown, C = kdChar, U = kdKeyUp;
constexpr TShiftState S = ssShift, A = ssAlt, K = ssCtrl;

// The two flags near the end of a row are Handled and then NeedsClip. As an example, Ctrl+Delete
// at 0 in "ab cd" removes the word and its space, three characters, and leaves "cd". A refused key
// may still count as handled, as Ctrl+H in a read-only editor does, and then it does not bubble.
const TKeyRow kKeyRows[] = {
    {u"ab", 2, 2, C, 'x', 0, false, u"abx", 3, 3, u"clip", true, false, "typing inserts"},
    {u"abc", 3, 1, C, 'x', S, false, u"ax", 2, 2, u"clip", true, false, "typing replaces the selection"},
    {u"ab", 2, 2, C, 'x', 0, true, u"ab", 2, 2, u"clip", false, false, "read-only: typing refused"},
    {u"ab", 2, 2, C, 'x', A, false, u"ab", 2, 2, u"clip", true, false, "Alt+char swallowed"},
    {u"ab", 2, 2, C, 'x', K, false, u"ab", 2, 2, u"clip", false, false, "Ctrl+char passes on"},
    {u"ab", 2, 2, C, 13, 0, false, u"ab", 2, 2, u"clip", false, false, "Enter bubbles"},
    {u"abc", 3, 3, C, 8, K, false, u"ab", 2, 2, u"clip", true, false, "Ctrl+H deletes back"},
    {u"abc", 3, 3, C, 8, K, true, u"abc", 3, 3, u"clip", true, false, "Ctrl+H refused when read-only"},
    {u"abc", 3, 1, C, 8, K, false, u"abc", 3, 1, u"clip", true, false, "Ctrl+H on a selection"},
    {u"abc", 3, 3, D, 'H', K, false, u"ab", 2, 2, u"clip", true, false, "Ctrl+H's key-down"},
    {u"abc", 3, 3, U, vkBack, A, false, u"abc", 3, 3, u"clip", true, false, "Alt+Backspace up"},
    {u"abc", 3, 3, D, vkBack, 0, false, u"ab", 2, 2, u"clip", true, false, "Backspace"},
    {u"abc", 0, 0, D, vkBack, 0, false, u"abc", 0, 0, u"clip", true, false, "Backspace at 0"},
    {u"abc", 1, 1, D, vkDelete, 0, false, u"ac", 1, 1, u"clip", true, false, "Delete"},
    {u"abc", 2, 2, D, vkDelete, S, false, u"ac", 1, 1, u"clip", true, false, "Shift+Delete: back"},
    {u"abc", 3, 1, D, vkBack, 0, false, u"a", 1, 1, u"clip", true, false, "Backspace on a selection keeps the clipboard"},
    {u"abc", 1, 3, D, vkDelete, 0, false, u"a", 1, 1, u"clip", true, false, "Delete on a selection keeps the clipboard"},
    {u"abc", 1, 3, D, vkDelete, S, false, u"a", 1, 1, u"bc", true, false, "Shift+Delete cuts"},
    {u"abc", 3, 3, D, vkBack, 0, true, u"abc", 3, 3, u"clip", false, false, "read-only Backspace"},
    {u"abc", 1, 1, D, vkDelete, 0, true, u"abc", 1, 1, u"clip", false, false, "read-only Delete"},
    {u"ab cd", 5, 5, D, vkBack, K, false, u"ab ", 3, 3, u"clip", true, false, "Ctrl+Backspace: word"},
    {u"ab cd", 0, 0, D, vkDelete, K, false, u"cd", 0, 0, u"clip", true, false, "Ctrl+Delete: word and space"},
    {u"ab cd", 1, 4, D, vkDelete, K, false, u"ad", 1, 1, u"clip", true, false, "Ctrl+Delete: selection"},
    {u"ab cd", 1, 4, D, vkBack, K, false, u"ab cd", 1, 4, u"clip", true, false, "Ctrl+Backspace on a selection"},
    {u"ab cd", 5, 5, D, vkBack, K | S, false, u"ab cd", 5, 5, u"clip", true, false, "Ctrl+Shift+Backspace"},
    {u"ab cd", 0, 0, D, vkDelete, K | S, false, u"ab cd", 0, 0, u"clip", true, false, "Ctrl+Shift+Delete"},
    {u"abc", 1, 1, D, 'A', K, false, u"abc", 3, 0, u"clip", true, false, "Ctrl+A"},
    {u"abc", 1, 3, D, 'C', K, false, u"abc", 1, 3, u"bc", true, true, "Ctrl+C"},
    {u"abc", 1, 3, D, vkInsert, K, false, u"abc", 1, 3, u"bc", true, true, "Ctrl+Insert"},
    {u"abc", 1, 1, D, 'C', K, false, u"abc", 1, 1, u"clip", true, true, "Ctrl+C, nothing selected"},
    {u"abc", 1, 3, D, 'V', K, false, u"aclip", 5, 5, u"clip", true, true, "Ctrl+V"},
    {u"abc", 3, 3, D, vkInsert, S, false, u"abcclip", 7, 7, u"clip", true, true, "Shift+Insert"},
    {u"abc", 3, 3, D, 'V', K, true, u"abc", 3, 3, u"clip", false, true, "read-only Ctrl+V"},
    {u"abc", 2, 2, D, vkLeft, 0, false, u"abc", 1, 1, u"clip", true, false, "Left"},
    {u"abc", 2, 0, D, vkLeft, 0, false, u"abc", 1, 1, u"clip", true, false, "Left collapses"},
    {u"abc", 2, 2, D, vkLeft, S, false, u"abc", 1, 2, u"clip", true, false, "Shift+Left extends"},
    {u"abc", 3, 3, D, vkRight, 0, false, u"abc", 3, 3, u"clip", true, false, "Right at the end"},
    {u"ab cd", 5, 5, D, vkLeft, K, false, u"ab cd", 3, 3, u"clip", true, false, "Ctrl+Left"},
    {u"ab cd", 0, 0, D, vkRight, K, false, u"ab cd", 3, 3, u"clip", true, false, "Ctrl+Right"},
    {u"ab cd", 2, 2, D, vkHome, 0, false, u"ab cd", 0, 0, u"clip", true, false, "Home"},
    {u"ab cd", 2, 2, D, vkEnd, S, false, u"ab cd", 5, 2, u"clip", true, false, "Shift+End"},
    {u"ab cd", 2, 2, D, vkEnd, K, false, u"ab cd", 5, 5, u"clip", true, false, "Ctrl+End"},
    {u"abc", 1, 1, D, vkUp, 0, false, u"abc", 1, 1, u"clip", false, false, "Up bubbles"},
    {u"abc", 1, 1, D, vkNext, K, false, u"abc", 1, 1, u"clip", false, false, "Ctrl+PgDn bubbles"},
    {u"abc", 1, 1, D, vkLeft, A, false, u"abc", 1, 1, u"clip", false, false, "Alt+Left bubbles"},
};

TEST(EditText, KeyTableWithAndWithoutAClipboard)
{
    for (bool withClip : {true, false}) {
        // Each pass installs its own clipboard; the empty reference in the second pass means that
        // there is none.
        test::TClipbrdScope scope(withClip ? New<TProcessClipbrd>() : TRef<TClipbrd>());
        for (const TKeyRow& r : kKeyRows) {
            SCOPED_TRACE(std::string(r.Why) + (withClip ? "" : " (no clipboard)"));
            // A new editor for each row keeps text, selection and undo steps of one row out of the
            // next.
            TEditFixture f;
            // Filled again for each row, because the copy and cut rows replace the content.
            if (withClip)
                Clipbrd()->SetData(u"clip");
            f.Set(r.Text, r.Caret, r.Anchor);
            f.Edit->SetReadOnly(r.ReadOnly);
            const bool handled = f.Key(r.Key, r.Shift, r.Kind);
            // Rows without NeedsClip must give the same text and selection in both passes.
            // Shift+Delete on a selection is one of them: the key removes the text even when there
            // is no clipboard to take it.
            const bool skip = r.NeedsClip && !withClip;
            EXPECT_EQ(f.Edit->GetText(), skip ? UnicodeString(r.Text) : UnicodeString(r.WantText));
            EXPECT_EQ(f.Edit->Caret, skip ? r.Caret : r.WantCaret);
            EXPECT_EQ(f.Edit->Anchor, skip ? r.Anchor : r.WantAnchor);
            EXPECT_EQ(handled, skip ? false : r.Handled);
            if (withClip) {
                EXPECT_EQ(Clipbrd()->GetText(), UnicodeString(r.WantClip));
            }
        }
    }
}

TEST(EditText, PasswordFieldsNeverReachTheClipboardAndKeepTheirText)
{
    test::TClipbrdScope scope(New<TProcessClipbrd>());
    Clipbrd()->SetData(u"mine");
    TEditFixture f;
    f.Set(u"secret", 6, 0);
    f.Edit->SetPasswordChar(u'*');
    // The key counts as handled although nothing is copied, so it does not travel on to a parent.
    EXPECT_TRUE(f.Key('C', ssCtrl));
    // On a selection this is the cut key. In a password field it still deletes the text, but the
    // clipboard keeps "mine".
    EXPECT_TRUE(f.Key(vkDelete, ssShift));
    EXPECT_EQ(Clipbrd()->GetText(), u"mine");
    EXPECT_EQ(f.Edit->GetText(), u"");
    f.Type(u"pw");
    EXPECT_EQ(f.Edit->GetText(), u"pw");
    // The text element holds one character for each character typed, which keeps caret positions
    // and text indexes in step.
    EXPECT_EQ(f.Edit->Store->Element()->Length(), 2);
    f.Edit->SetPasswordChar(u'\t');
    EXPECT_EQ(f.Edit->PasswordChar, 0) << "a control character means none";
}

TEST(EditText, ReadOnlyRefusesTheMenusChangesAndNoClipboardDisablesItsCommands)
{
    test::TClipbrdScope scope(New<TProcessClipbrd>());
    Clipbrd()->SetData(u"x");
    TEditFixture f;
    f.Set(u"abc", 3, 0);
    f.Edit->SetReadOnly(true);
    // As the calls below show, 3 cuts and 5 pastes. Copying, 4, changes no text and so stays
    // enabled in a read-only editor.
    for (int32_t tag : {3, 5, 6})
        EXPECT_FALSE(f.Edit->MenuItemEnabled(tag)) << tag;
    EXPECT_TRUE(f.Edit->MenuItemEnabled(4));
    // The commands are called although their items are disabled: the refusal has to sit in the
    // command too, not just in the menu.
    for (int32_t tag : {3, 5, 6})
        f.Edit->MenuCommand(tag);
    EXPECT_EQ(f.Edit->GetText(), u"abc");
    f.Edit->SetReadOnly(false);
    EXPECT_FALSE(f.Edit->MenuItemEnabled(7)) << "all selected already";
    f.Edit->MenuCommand(3);
    EXPECT_EQ(f.Edit->GetText(), u"");
    EXPECT_EQ(Clipbrd()->GetText(), u"abc");
    // The first paste goes into the empty editor and the second one after it. The two do not
    // merge, so the single undo below takes back one "abc" and leaves the other.
    f.Edit->MenuCommand(5);
    f.Edit->MenuCommand(5);
    EXPECT_EQ(f.Edit->GetText(), u"abcabc");
    f.Edit->MenuCommand(1);
    EXPECT_EQ(f.Edit->GetText(), u"abc") << "undo";
    SetClipbrd(nullptr);
    // With everything selected, the missing clipboard is the one reason left for cut and copy to
    // be disabled.
    f.Edit->Select(3, 0);
    for (int32_t tag : {3, 4, 5})
        EXPECT_FALSE(f.Edit->MenuItemEnabled(tag)) << tag;
    f.Edit->MenuCommand(3);
    EXPECT_EQ(f.Edit->GetText(), u"abc") << "no cut without a clipboard";
    EXPECT_TRUE(f.Edit->MenuItemEnabled(6));
}

TEST(EditText, WordRulesAndDoubleClickWord)
{
    EXPECT_EQ(NextWordStart(u"ab cd", 0), 3);
    EXPECT_EQ(PrevWordStart(u"ab cd", 5), 3);
    // Index 4 is the start of "cd". The walk back skips the space and the comma as delimiters and
    // then the letters of "ab", which ends at 0.
    EXPECT_EQ(PrevWordStart(u"ab, cd", 4), 0);
    // Five letters and one space are passed, which gives 6. A test for ASCII letters alone would
    // stop inside the word.
    EXPECT_EQ(NextWordStart(u"Grüße x", 0), 6) << "letters beyond ASCII are word characters";
    EXPECT_TRUE(IsWordDelimiter(u'_')) << "in 91..96";
    EXPECT_FALSE(IsWordDelimiter(u'7'));
    TEditFixture f;
    f.Set(u"ab cd", 0, 0);
    // Pixel 8 is nearest to index 1, in the middle of "ab", so the selection has to grow both
    // ways, to 0 and to 3.
    f.Tree.Mouse({8, 4}, fkDown, fbLeft, ssLeft);
    f.Tree.Mouse({8, 4}, 3, fbLeft, ssLeft);
    f.Tree.Mouse({8, 4}, fkUp, fbLeft, 0);
    EXPECT_EQ(f.Edit->Anchor, 0);
    EXPECT_EQ(f.Edit->Caret, 3) << "the word with the space after it";
}

TEST(EditText, ClickIntoAnUnfocusedEditorSelectsAllAndASecondClickPlacesTheCaret)
{
    TEditFixture f;
    f.Set(u"hello", 0, 0);
    // The fixture gives the editor the focus, so it is taken away first; otherwise the press would
    // just place the caret.
    f.Tree.Root->SetActiveControl(nullptr);
    ASSERT_FALSE(f.Edit->Focused());
    f.Tree.Mouse({15, 4}, fkDown, fbLeft, ssLeft);
    f.Tree.Mouse({30, 4}, fkMove, 0, ssLeft);  // no drag selection after the focusing press
    f.Tree.Mouse({30, 4}, fkUp, fbLeft, 0);
    EXPECT_TRUE(f.Edit->Focused());
    EXPECT_EQ(f.Edit->Anchor, 0);
    EXPECT_EQ(f.Edit->Caret, 5);
    // The editor has the focus now. Pixel 15 is nearest to the boundary at 14, which is index 2,
    // and the selection collapses there.
    f.Tree.Mouse({15, 4}, fkDown, fbLeft, ssLeft);
    EXPECT_EQ(f.Edit->Caret, 2);
    EXPECT_EQ(f.Edit->Anchor, 2);
    f.Tree.Mouse({29, 4}, fkMove, 0, ssLeft);  // a drag now selects
    f.Tree.Mouse({29, 4}, fkUp, fbLeft, 0);
    EXPECT_EQ(f.Edit->Anchor, 2);
    EXPECT_EQ(f.Edit->Caret, 4);
    // The anchor stays at 2 from the earlier press, so the selection now runs leftwards from 2 to
    // 0.
    f.Tree.Mouse({1, 4}, fkDown, fbLeft, ssLeft | ssShift);
    EXPECT_EQ(f.Edit->Caret, 0) << "Shift+click extends";
    EXPECT_EQ(f.Edit->Anchor, 2);
    f.Tree.Mouse({1, 4}, fkUp, fbLeft, 0);
}

TEST(EditText, CaretIndexAtTiesGoLeft)
{
    TEditFixture f;
    f.Set(u"abcd", 0, 0);
    // Boundaries lie at multiples of 7 and the nearest one wins: 10 is closer to 7 and gives 1, 11
    // is closer to 14 and gives 2. The result can lie one outside the text at either end, -1 or 5
    // for four characters, so a caller has to clamp it.
    const struct {
        int32_t X, Want;
    } rows[] = {{-5, -1}, {0, -1}, {3, 0}, {4, 1}, {7, 1}, {10, 1}, {11, 2}, {28, 4}, {99, 5}};
    for (const auto& r : rows)
        EXPECT_EQ(f.Edit->CaretIndexAt(r.X), r.Want) << r.X;
}

TEST(EditText, ScrollsIn64PixelStepsBothWaysAndAlignsOnlyWhileUnscrolled)
{
    // One pixel of the width does not count as visible, so the scroll range of a 280 pixel text
    // ends at 280 - 100 = 180.
    TEditFixture f(101);  // 100 visible pixels
    f.Edit->Alignment = 1;
    f.Set(u"abc", 3, 3);
    EXPECT_EQ(f.Edit->ScrollX, 0);
    EXPECT_EQ(f.Edit->AlignmentOffset(), f.Edit->PaintRect().Width() - 21 - 1);
    f.Edit->SetText(UnicodeString(40, u'x'));  // 280 pixels: 180 too wide
    EXPECT_EQ(f.Edit->ScrollX, 180) << "the caret ends after the new text";
    f.Edit->MoveTo(0, 0);
    EXPECT_EQ(f.Edit->ScrollX, 0);
    // A scroll of 64 puts the caret at 140 - 64 = 76, inside the 100 visible pixels, so no second
    // step follows.
    f.Edit->MoveTo(0, 20);  // caret at 140: one step
    EXPECT_EQ(f.Edit->ScrollX, 64);
    EXPECT_EQ(f.Edit->AlignmentOffset(), 0) << "scrolled: no alignment";
    // The caret is at 280. Whole steps from 64 would lead to 128 and then 192, and the limit cuts
    // the last one to 180.
    f.Edit->MoveTo(0, 40);
    EXPECT_EQ(f.Edit->ScrollX, 180) << "never past the end";
    // The caret at 140 is now left of the view. One step back gives 180 - 64 = 116 and shows it at
    // pixel 24.
    f.Edit->MoveTo(0, 20);  // back by one step
    EXPECT_EQ(f.Edit->ScrollX, 116);
    f.Edit->MoveTo(0, 0);
    EXPECT_EQ(f.Edit->ScrollX, 0);
    EXPECT_EQ(f.Edit->CaretPixel, 0);
}

TEST(EditText, SelectionCallsThatChangeNothingFireNothingAndIndexesClamp)
{
    TEditFixture f;
    f.Set(u"abc", 1, 1);
    f.Edit->MoveCaret(1, 0);
    EXPECT_EQ(f.Counter.Changes, 0);
    // Moving the caret alone is reported while this flag is set, and then just when the position
    // really changes.
    f.Edit->NotifySelection = true;
    f.Edit->MoveCaret(1, 0);
    EXPECT_EQ(f.Counter.Changes, 0);
    f.Edit->MoveCaret(2, 0);
    EXPECT_EQ(f.Counter.Changes, 1);
    // The indexes are clamped to 0 and 3 before they are compared with the current selection. The
    // later call with -1 and 3 clamps to the same pair and therefore returns false.
    EXPECT_TRUE(f.Edit->SetSelection(-5, 99));
    EXPECT_EQ(f.Edit->Caret, 0);
    EXPECT_EQ(f.Edit->Anchor, 3);
    EXPECT_FALSE(f.Edit->SetSelection(-1, 3));
}

TEST(EditText, UpAndDownBubbleToTheParent)
{
    TEditFixture f;
    int32_t bubbled = 0;
    struct TListener : TEventHandler {
        int32_t* N;
        void HandleEvent(TRefObject*, int32_t code, void* p) override
        {
            auto* k = static_cast<TKeyboardData*>(p);
            // Counting key-downs alone keeps a bubbling key-up of the same press from being
            // counted twice.
            if (code == fcBubbleKey && k->Kind == kdKeyDown && (k->Key == vkUp || k->Key == vkDown))
                ++*N;
        }
    } l;
    l.N = &bubbled;
    f.Edit->GetEvents()->Add(fcBubbleKey, &l);
    // These keys go through the tree, so they reach the editor by way of the focus. Left is the
    // counterexample: the editor uses it up and it must not bubble.
    f.Tree.Key(vkUp);
    f.Tree.Key(vkDown);
    f.Tree.Key(vkLeft);
    EXPECT_EQ(bubbled, 2);
}

TEST(EditText, BlinkRunsOnTheClockOnlyWhileFocused)
{
    // The clock stands still between the calls to AdvanceManualTime, so the result does not depend
    // on how fast the test runs. The inner block destroys the editor before the real clock
    // returns.
    SetManualTime(true);
    {
        TEditFixture f;
        f.Set(u"ab", 1, 1);
        EXPECT_TRUE(f.Edit->CaretVisible);
        // The caret is hidden 600 after the start and visible again at 1100. The state is worked
        // out in Update, so each step of the clock needs a call to it.
        AdvanceManualTime(600);
        f.Edit->Update();
        EXPECT_FALSE(f.Edit->CaretVisible);
        AdvanceManualTime(500);
        f.Edit->Update();
        EXPECT_TRUE(f.Edit->CaretVisible);
        EXPECT_EQ(f.Edit->UpdateLoops, 1);
        f.Tree.Root->SetActiveControl(nullptr);
        // Losing the focus must give back the update loop that the focus started; otherwise an
        // idle editor would go on updating.
        EXPECT_EQ(f.Edit->UpdateLoops, 0);
        EXPECT_FALSE(f.Edit->CaretVisible);
    }
    SetManualTime(false);
}

TEST(EditText, PaintsSelectionAndAnInvertedCaret)
{
    TEditFixture f;
    f.Edit->Color = 0xFF204060;
    // The selection from 1 to 3 covers pixels 7 to 21. So x = 10 lies inside it, x = 5 before it,
    // and the caret is drawn at 21.
    f.Set(u"abcd", 3, 1);
    test::TPixelSurface s(110, 16);
    f.Edit->Paint(&s);
    const TColor32 sel = SetColor32Alpha(f.Tree.Styles->SelFone, 255);
    EXPECT_EQ(s.At(10, 8), sel);
    EXPECT_EQ(s.At(5, 8), 0xFF204060u);
    // Each colour byte is subtracted from FF: 20 becomes DF, 40 becomes BF and 60 becomes 9F.
    // Alpha stays FF.
    EXPECT_EQ(s.At(21, 8), 0xFFDFBF9Fu) << "red, green and blue inverted";
}

// --- undo ----------------------------------------------------------------------------------

TEST(EditUndo, TypingAndBackspaceMergeDeleteStepsApartArrowsSplit)
{
    TEditFixture f;
    f.Set(u"", 0, 0);
    TEditTextUndo* u = f.Edit->GetUndo();
    f.Type(u"abc");
    EXPECT_TRUE(f.Key('Z', ssCtrl));
    EXPECT_EQ(f.Edit->GetText(), u"");
    EXPECT_TRUE(f.Key('Z', ssCtrl | ssShift));
    EXPECT_EQ(f.Edit->GetText(), u"abc");
    EXPECT_EQ(f.Edit->Caret, 0) << "redo selects them, caret before";
    EXPECT_EQ(f.Edit->Anchor, 3);
    // Drops the selection that the redo left behind. With it, the first Backspace would remove all
    // three characters at once and the merging would go untested.
    f.Edit->MoveTo(0, 3);
    for (int i = 0; i < 3; ++i)
        f.Key(vkBack);
    EXPECT_EQ(f.Edit->GetText(), u"");
    EXPECT_TRUE(u->Undo(false));
    EXPECT_EQ(f.Edit->GetText(), u"abc") << "three Backspaces are one step";
    EXPECT_EQ(f.Edit->Caret, 3);
    EXPECT_EQ(f.Edit->Anchor, 0);
    // The undo selected the restored text, so the caret is set to the start without a selection
    // before Delete is pressed.
    f.Edit->MoveTo(0, 0);
    f.Key(vkDelete);
    f.Key(vkDelete);
    // The two Deletes went from "abc" to "bc" to "c", and one undo takes back just the second.
    EXPECT_TRUE(u->Undo(false));
    EXPECT_EQ(f.Edit->GetText(), u"bc") << "Delete steps apart";
    f.Edit->MoveTo(0, 2);
    f.Type(u"x");
    f.Key(vkLeft);
    f.Type(u"y");
    EXPECT_EQ(f.Edit->GetText(), u"bcyx");
    EXPECT_TRUE(u->Undo(false));
    EXPECT_EQ(f.Edit->GetText(), u"bcx") << "the arrow split the typing";
    EXPECT_TRUE(u->CanUndo(true));
    f.Type(u"z");
    EXPECT_FALSE(u->CanUndo(true)) << "a new edit drops the redo";
    // There is nothing to redo at this point, and Ctrl+Y is left unhandled.
    EXPECT_TRUE(f.Key('Y', ssCtrl) == false);
}

TEST(EditUndo, LeftToRightReplacementComesBackWithTheCaretAfterIt)
{
    TEditFixture f;
    f.Set(u"hello world", 11, 6);  // "world" selected left to right
    // The first typed character replaces the selection. Undo must bring back the text together
    // with the direction of the selection, anchor 6 and caret 11.
    f.Type(u"W");
    EXPECT_EQ(f.Edit->GetText(), u"hello W");
    EXPECT_TRUE(f.Edit->GetUndo()->Undo(false));
    EXPECT_EQ(f.Edit->GetText(), u"hello world");
    EXPECT_EQ(f.Edit->Anchor, 6);
    EXPECT_EQ(f.Edit->Caret, 11);
}

TEST(EditUndo, AnUndoObjectThatRefusesLeavesEverythingAlone)
{
    // An undo object can veto an edit: the editor asks BeforeReplace first, and false must stop
    // the change before text, selection or events are touched.
    struct TRefuse : TEditTextUndo {
        using TEditTextUndo::TEditTextUndo;
        bool BeforeReplace(const UnicodeString&) override { return false; }
        void SelectionChanging(int32_t, int32_t) override {}
        bool Undo(bool) override { return false; }
        bool CanUndo(bool) override { return false; }
    };
    TEditFixture f;
    f.Set(u"abc", 1, 2);
    // The temporary reference ends with this statement, so the editor has to hold one of its own
    // for the typing below.
    auto old = f.Edit->SetUndo(New<TRefuse>(f.Edit).Get());
    f.Type(u"x");
    EXPECT_EQ(f.Edit->GetText(), u"abc");
    EXPECT_EQ(f.Edit->Caret, 1);
    EXPECT_EQ(f.Edit->Anchor, 2);
    EXPECT_EQ(f.Counter.Changes, 0);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(EditText, ALongTextDrawsOnlyTheCharactersInView)
{
    // Records the length and x position of each text run in place of drawing it.
    struct TRecord : test::TPixelSurface {
        TRecord() : TPixelSurface(120, 16) {}
        void DrawText(TTextElement* e, TPoint p, const TRect&) override
        {
            Lengths.push_back(e->Length());
            Xs.push_back(p.X);
        }
        std::vector<int32_t> Lengths, Xs;
    };
    TEditFixture f(101);
    f.Set(UnicodeString(1000, u'x'), 500, 500);  // the caret at 3500 pixels
    TRecord s;
    f.Edit->Paint(&s);
    ASSERT_FALSE(s.Lengths.empty());
    // 101 / 7 is 14 whole characters, and 4 more are allowed for those cut at the edges, so at
    // most 18 of the 1000 may be drawn.
    EXPECT_LE(s.Lengths[0], 101 / 7 + 4) << "only what meets the paint rectangle";
    // Adding ScrollX turns the surface position into a position in the text. The division drops
    // any remainder, so the next check holds just when the run starts exactly on a character
    // boundary.
    const int32_t firstChar = (s.Xs[0] + f.Edit->ScrollX) / 7;
    EXPECT_EQ(s.Xs[0] + f.Edit->ScrollX, firstChar * 7) << "placed at its first character";
    // Together with the next check this shows that the shortened run still covers the view from
    // its left edge past its right one, with no gap.
    EXPECT_LE(s.Xs[0], 0);
    EXPECT_GT(s.Xs[0] + s.Lengths[0] * 7, 101);
}

}  // namespace
}  // namespace kov

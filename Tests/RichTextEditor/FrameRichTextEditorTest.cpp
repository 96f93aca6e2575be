// The editing engine on a view over a device with 7-pixel characters, in a form without a
// window: keys and characters go through the control tree, the form records what the engine
// tells it about input methods.
#include "ClipbrdTestScope.h"
#include "ControlLibTestUtil.h"
#include "RichEditTestUtil.h"
#include "qxClipbrd.h"
#include "qxFrameRichText.h"
#include "qxFrameRichTextEditor.h"
#include <gtest/gtest.h>
#include <ostream>
#include <initializer_list>
#include <string>

namespace kov {
namespace {

using namespace richedit::test;
using RichTextStore::TTextPosition;

// Plays the form's part for the focused view. It stores what it is handed and returns the same
// client, so a test can ask which input client is attached at a given moment.
class TImeServices : public test::TScriptedServices {
public:
    TImeServices() : TScriptedServices(0) {}
    void SetTextInputClient(TTextInputClient* client) override { Client = client; }
    TTextInputClient* GetTextInputClient() override { return Client; }
    TTextInputClient* Client = nullptr;
    void SetImeParams(const TImeParams& p) override
    {
        // The last parameters overwrite the earlier ones, and the count tells a fresh report from
        // an old one that happens to hold the same values.
        Ime = p;
        ++ImeCalls;
    }
    TImeParams Ime;
    int32_t ImeCalls = 0;
};

// A clipboard that may also hold RTF, as another program leaves it.
class TRtfClipbrd : public TProcessClipbrd {
public:
    void SetText(const UnicodeString& text) override
    {
        // Plain text replaces the whole content, so RTF from an earlier PutRtf must go first.
        // Otherwise a later paste would still find it beside the new text.
        Rtf.clear();
        TProcessClipbrd::SetText(text);
    }
    bool GetCustomData(int32_t kind, std::vector<uint8_t>& data) override
    {
        // Other kinds, and an empty Rtf, are answered with false and leave the caller's buffer as
        // it was.
        if (kind != kClipRichText || Rtf.empty())
            return false;
        data = Rtf;
        return true;
    }
    void PutRtf(const std::string& rtf, const UnicodeString& text)
    {
        // The text goes in first because SetText clears Rtf. In the other order the RTF would be
        // lost at once.
        SetText(text);
        Rtf.assign(rtf.begin(), rtf.end());
    }
    std::vector<uint8_t> Rtf;
};

// Shift defaults to 0, so {vkLeft} in the tables below is the bare key.
struct TKeyPress {
    uint16_t Key;
    TShiftState Shift = 0;
};

// Members are built in this order and destroyed in reverse: ClipScope takes Clip, so it must come
// after it and is gone before the fixture's reference to the clipboard is. View is a plain pointer
// into the frame tree that Form holds, and it dangles once Form is released.
struct FrameRichTextEditor : ::testing::Test {
    TRef<TRtfClipbrd> Clip = New<TRtfClipbrd>();
    test::TClipbrdScope ClipScope{Clip};
    TRef<TImeServices> Form = New<TImeServices>();
    TFrameRichText* View = nullptr;
    TRef<TFrameRichTextEditor> Editor = New<TFrameRichTextEditor>();
    int32_t Changes = 0;

    // Builds the view, gives its store a known font, then joins the engine to the store and to the
    // view. The view has the focus before AttachView, so the engine meets a view that is already
    // focused.
    void SetUp() override
    {
        View = New<TFrameRichText>(Form->Tree.Root->CreateChildFrame(), false).Get();
        View->SetSize(400, 200);
        View->Store->StyleFactory->SetFont("Arial", 10, 0);
        Editor->OnChange = [this](TFrameRichTextEditor*, bool) { ++Changes; };
        Editor->AttachStore(View->Store.Get());
        View->SetFocus();
        Editor->AttachView(View, 1, 1);
        // The rich copy is reached through free functions and is not part of the fixture, so one
        // left by an earlier test would be seen here. It is cleared on both sides of each test.
        SetRichCopy(nullptr);
    }
    // Takes things apart from the engine outwards. The engine lets go of the view before it is
    // released, and the store's listener is cleared while Form still keeps the view alive. Nothing
    // may touch View after Form.Reset.
    void TearDown() override
    {
        SetRichCopy(nullptr);
        Editor->AttachView(nullptr, 1, 1);
        Editor.Reset();
        BeginFrameUpdate();
        View->Store->Listener = nullptr;
        Form.Reset();
        EndFrameUpdate();
    }
    // Sends one key event to the root control, which passes it on as a real form would, and
    // returns whether some control marked it handled. For kdChar the key field carries the
    // character itself.
    bool Press(uint16_t key, TShiftState shift = 0, uint8_t kind = kdKeyDown)
    {
        TKeyboardData k{key, shift, kind, false};
        Form->Tree.Root->DispatchKey(k);
        return k.Handled;
    }
    // Enter is sent as a key press because the engine splits paragraphs on vkReturn. The other
    // characters go as kdChar, one UTF-16 unit at a time.
    void Type(const std::u16string& text)
    {
        for (char16_t c : text) {
            if (c == u'\r')
                Press(vkReturn);
            else
                Press(c, 0, kdChar);
        }
    }
    // Writes the selection straight into the store, behind the engine's back, so SyncSelection
    // must follow to bring the engine up to date. The anchor may lie after the caret, which makes
    // a backward selection.
    void Select(int32_t anchor, int32_t caret)
    {
        View->Store->SetSelection(Editor->PositionOf(anchor), Editor->PositionOf(caret));
        Editor->SyncSelection();
    }
    // Offsets run through the whole text and a paragraph break counts as one: in "ab" | "cd" the c
    // begins at 3.
    int32_t Anchor() const { return Editor->OffsetOf(View->Store->Anchor); }
    int32_t Caret() const { return Editor->OffsetOf(View->Store->Caret); }
};

// One row of the caret table: a starting selection, the keys pressed in turn and the selection
// expected at the end. DownThroughAShortLine starts at column 6, is held at 11, the end of "ab",
// and reaches 18 (12 + 6) on the next Down, so the wanted column outlives the short line.
// LeftCollapsesASelection goes from caret 8 to 7, not to the selection's start at 3.
struct TMoveCase {
    const char* Name;
    int32_t Anchor, Caret;
    std::initializer_list<TKeyPress> Keys;
    int32_t EndAnchor, EndCaret;
};

// Failures name the case.
void PrintTo(const TMoveCase& c, std::ostream* os)
{
    *os << c.Name;
}

// "abcdefgh" | "ab" | "abcdefgh": offsets 0..8, 9..11, 12..20.
const TMoveCase kMoveCases[] = {
    {"LeftCollapsesASelection", 3, 8, {{vkLeft}}, 7, 7},
    {"ShiftRightExtends", 2, 2, {{vkRight, ssShift}, {vkRight, ssShift}}, 2, 4},
    {"DownUpKeepTheColumn", 6, 6, {{vkDown}, {vkDown}, {vkUp}, {vkUp}}, 6, 6},
    {"DownThroughAShortLine", 6, 6, {{vkDown}, {vkDown}}, 18, 18},
    {"UpOnTheFirstLine", 4, 4, {{vkUp}}, 4, 4},
    {"DownOnTheLastLine", 15, 15, {{vkDown}}, 15, 15},
    {"HomeEnd", 5, 5, {{vkEnd}}, 8, 8},
    {"Home", 14, 14, {{vkHome}}, 12, 12},
    {"CtrlHomeEnd", 5, 5, {{vkEnd, ssCtrl}}, 20, 20},
    {"CtrlHome", 15, 15, {{vkHome, ssCtrl | ssShift}}, 15, 0},
    {"CtrlDown", 5, 5, {{vkDown, ssCtrl}}, 9, 9},
    {"CtrlDownInLast", 14, 14, {{vkDown, ssCtrl}}, 20, 20},
    {"CtrlUpTwice", 10, 10, {{vkUp, ssCtrl}, {vkUp, ssCtrl}}, 0, 0},
    {"PageDownClamps", 5, 5, {{vkNext}}, 11, 11},
    {"PageUp", 17, 17, {{vkPrior}}, 11, 11},
};

class FrameRichTextEditorMoves : public FrameRichTextEditor,
                                 public ::testing::WithParamInterface<TMoveCase> {};

TEST_P(FrameRichTextEditorMoves, Keys)
{
    const TMoveCase& c = GetParam();
    Type(u"abcdefgh\rab\rabcdefgh");
    Select(c.Anchor, c.Caret);
    // A key must be reported as handled even where the caret cannot move, as with Up on the first
    // line.
    for (const TKeyPress& k : c.Keys)
        EXPECT_TRUE(Press(k.Key, k.Shift));
    EXPECT_EQ(Anchor(), c.EndAnchor);
    EXPECT_EQ(Caret(), c.EndCaret);
    // Moving and selecting must leave the text as typed.
    EXPECT_EQ(PlainText(View->Store.Get()), "abcdefgh|ab|abcdefgh");
}

// The Name field becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FrameRichTextEditorMoves, ::testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TEditCase {
    const char* Name;
    int32_t Anchor, Caret;
    TKeyPress Key;
    const char* Text;
    int32_t EndCaret;
};

// Failures name the case.
void PrintTo(const TEditCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Starting from "ab" | "cd".
const TEditCase kEditCases[] = {
    {"BackspaceJoinsParagraphs", 3, 3, {vkBack}, "abcd", 2},
    {"DeleteJoinsParagraphs", 2, 2, {vkDelete}, "abcd", 2},
    {"BackspaceAtTheStart", 0, 0, {vkBack}, "ab|cd", 0},
    {"DeleteAtTheEnd", 5, 5, {vkDelete}, "ab|cd", 5},
    {"BackspaceSelection", 1, 4, {vkBack}, "ad", 1},
    {"ShiftEnterBreaksTheLine", 1, 1, {vkReturn, ssShift}, "a\u2028b|cd", 2},
    {"EnterSplitsTheParagraph", 1, 1, {vkReturn}, "a|b|cd", 2},
    {"CtrlEnterLeftToTheDialog", 1, 1, {vkReturn, ssCtrl}, "ab|cd", 1},
    {"CtrlXCuts", 0, 2, {'X', ssCtrl}, "|cd", 0},
};

class FrameRichTextEditorEdits : public FrameRichTextEditor,
                                 public ::testing::WithParamInterface<TEditCase> {};

TEST_P(FrameRichTextEditorEdits, Key)
{
    const TEditCase& c = GetParam();
    Type(u"ab\rcd");
    Select(c.Anchor, c.Caret);
    // The handled flag is not checked here, since the table also holds a key that the editor is to
    // leave to others.
    Press(c.Key.Key, c.Key.Shift);
    EXPECT_EQ(PlainText(View->Store.Get()), c.Text);
    EXPECT_EQ(Caret(), c.EndCaret);
    EXPECT_EQ(Anchor(), c.EndCaret);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameRichTextEditorEdits, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Deleting a selection must not work like a cut: the clipboard keeps its text and no rich copy
// appears.
TEST_F(FrameRichTextEditor, DeleteWithASelectionLeavesTheClipboardAlone)
{
    Type(u"abcd");
    Clipbrd()->SetData(u"the user's");
    Select(1, 3);
    EXPECT_TRUE(Press(vkDelete));
    EXPECT_EQ(PlainText(View->Store.Get()), "ad");
    EXPECT_EQ(Clipbrd()->GetText(), u"the user's");
    EXPECT_EQ(ValidRichCopy(), nullptr);
}

TEST_F(FrameRichTextEditor, CopyThenPasteKeepsTheStyles)
{
    Type(u"ab");
    Select(0, 1);
    // Bold and red go to the a alone, so the copied range holds two runs and a paste that
    // flattened the styles would show in the dump.
    Editor->SetStyleBit(0, true);
    Editor->SetTextColor(RGBAToColor32(255, 0, 0, 255));
    Select(0, 2);
    EXPECT_TRUE(Press('C', ssCtrl));
    EXPECT_EQ(Clipbrd()->GetText(), u"ab");
    ASSERT_NE(ValidRichCopy(), nullptr);
    // Pasting at the end, with nothing selected, puts the second pair after the first, so the
    // source and its copy can be compared in one dump.
    Select(2, 2);
    EXPECT_TRUE(Press('V', ssCtrl));
    EXPECT_EQ(Dump(View->Store.Get()),
              "<Arial 10 B #FF0000>a<Arial 10 #FFFFFF>b<Arial 10 B #FF0000>a<Arial 10 #FFFFFF>b");
    // Another program's copy moves the clipboard on: its text is pasted instead.
    Clipbrd()->SetData(u"xy");
    // The rich copy counts while the clipboard still holds what was copied with it. Once other
    // text is set, it is no longer returned and Ctrl+V falls back to plain text.
    EXPECT_EQ(ValidRichCopy(), nullptr);
    Select(4, 4);
    EXPECT_TRUE(Press('V', ssCtrl));
    EXPECT_EQ(PlainText(View->Store.Get()), "ababxy");
}

TEST_F(FrameRichTextEditor, PastesAnotherProgramsRtf)
{
    Type(u"ab");
    Select(1, 1);
    // The RTF names no size, so the run takes the format's default of 24 half-points, which is the
    // 12 in the dump. \cf1 picks the first colour after the empty automatic entry, red 255, giving
    // #FF0000.
    Clip->PutRtf("{\\rtf1{\\fonttbl{\\f0 DejaVu Sans;}}{\\colortbl;\\red255;}\\f0\\cf1\\b Hi}", u"Hi");
    EXPECT_TRUE(Press(vkInsert, ssShift));
    EXPECT_EQ(Dump(View->Store.Get()),
              "<Arial 10 #FFFFFF>a<DejaVu Sans 12 B #FF0000>Hi<Arial 10 #FFFFFF>b");
    EXPECT_EQ(Caret(), 3);
    // The paste is one step.
    EXPECT_TRUE(Press('Z', ssCtrl));
    EXPECT_EQ(PlainText(View->Store.Get()), "ab");
}

TEST_F(FrameRichTextEditor, CopyWithoutASelectionLeavesNoRichCopy)
{
    Type(u"ab");
    Select(0, 2);
    Press('C', ssCtrl);
    ASSERT_NE(ValidRichCopy(), nullptr);
    Select(1, 1);
    // Copying nothing drops the rich copy but leaves the clipboard's text. The paste at 1
    // therefore puts "ab" between a and b, giving "aabb".
    Press('C', ssCtrl);
    EXPECT_EQ(ValidRichCopy(), nullptr);
    EXPECT_EQ(Clipbrd()->GetText(), u"ab");
    Press('V', ssCtrl);
    EXPECT_EQ(PlainText(View->Store.Get()), "aabb");
}

TEST_F(FrameRichTextEditor, SizeChangeRestylesTheSelectionInOneStep)
{
    Type(u"abc def");
    // Taken after the typing, so the comparison after the undo shows that the restyling had added
    // exactly one step.
    const size_t steps = Editor->Undo->UndoStack.size();
    Select(1, 5);
    Editor->SetFontSize(40);
    EXPECT_EQ(Dump(View->Store.Get()), "<Arial 10 #FFFFFF>a<Arial 40 #FFFFFF>bc d<Arial 10 #FFFFFF>ef");
    EXPECT_EQ(Anchor(), 1);
    EXPECT_EQ(Caret(), 5);
    EXPECT_TRUE(Press('Z', ssCtrl));
    EXPECT_EQ(Dump(View->Store.Get()), "<Arial 10 #FFFFFF>abc def");
    EXPECT_EQ(Editor->Undo->UndoStack.size(), steps);
    // Without a selection only what is typed next takes the size.
    Select(7, 7);
    // With nothing selected the size is held for the next insertion: the g comes out at 30 and the
    // earlier text stays at 10.
    Editor->SetFontSize(30);
    Type(u"g");
    EXPECT_EQ(Dump(View->Store.Get()), "<Arial 10 #FFFFFF>abc def<Arial 30 #FFFFFF>g");
}

TEST_F(FrameRichTextEditor, RestylesASelectionMadeEitherWay)
{
    struct TCase {
        int32_t Anchor, Caret;
        const char* Why;
    };
    for (const TCase& c : {TCase{2, 6, "forwards"}, TCase{6, 2, "backwards, as Shift+Up makes it"},
                           TCase{1, 8, "forwards across the break"},
                           TCase{8, 1, "backwards across the break"}}) {
        SCOPED_TRACE(c.Why);
        View->Store->Clear();
        // Sets the starting font again for each round, so that no style from the round before
        // reaches the text typed next.
        View->Store->StyleFactory->SetFont("Arial", 10, 0);
        Type(u"abcd\refgh");
        Select(c.Anchor, c.Caret);
        Editor->SetStyleBit(0, true);
        // The dump runs from left to right whichever way the selection was made, so the bounds are
        // sorted for it. The anchor and caret are compared unsorted below, as a restyle must keep
        // the direction.
        const int32_t a = std::min(c.Anchor, c.Caret), b = std::max(c.Anchor, c.Caret);
        std::string expected = "<Arial 10 #FFFFFF>";
        const std::string text = "abcd|efgh";
        // The bar in the text stands for the break and takes one place, so i is also the document
        // offset. For {8, 1} bold starts at i = 1 and ends at i = 8: a plain, "bcd|efg" bold, h
        // plain.
        for (int32_t i = 0; i < int32_t(text.size()); ++i) {
            if (i == a)
                expected += "<Arial 10 B #FFFFFF>";
            if (i == b)
                expected += "<Arial 10 #FFFFFF>";
            expected += text[size_t(i)];
        }
        EXPECT_EQ(Dump(View->Store.Get()), expected);
        EXPECT_EQ(Anchor(), c.Anchor);
        EXPECT_EQ(Caret(), c.Caret);
        Editor->SetStyleBit(0, false);
    }
}

TEST_F(FrameRichTextEditor, UndoRedoKeys)
{
    Type(u"abc");
    // Characters typed in a row form one undo step, so a single Ctrl+Z removes all three.
    EXPECT_TRUE(Press('Z', ssCtrl));
    EXPECT_EQ(PlainText(View->Store.Get()), "");
    EXPECT_TRUE(Press('Y', ssCtrl));
    EXPECT_EQ(PlainText(View->Store.Get()), "abc");
    EXPECT_EQ(Caret(), 3);
    EXPECT_TRUE(Press('A', ssCtrl));
    EXPECT_EQ(Anchor(), 0);
    EXPECT_EQ(Caret(), 3);
}

TEST_F(FrameRichTextEditor, CaretBlinksThroughItsColoursOnTheClock)
{
    uint32_t now = 1000;
    ASSERT_TRUE(Editor->Caret);
    // Time moves only when the test changes now, so the phases can be checked to the millisecond
    // without waiting.
    Editor->Caret->Clock = [&] { return now; };
    Type(u"a");  // places the caret and restarts the blink
    const TColor32 blue = RGBAToColor32(66, 133, 244, 255), red = RGBAToColor32(234, 67, 53, 255),
                   yellow = RGBAToColor32(251, 188, 0, 255), green = RGBAToColor32(52, 168, 83, 255);
    // One entry for each half second, where 0 is the gap between two colours. The ninth entry
    // repeats the first to show that the cycle starts over.
    const TColor32 expected[] = {blue, 0, red, 0, yellow, 0, green, 0, blue};
    EXPECT_TRUE(Editor->Caret->GetVisible());
    EXPECT_EQ(Editor->Caret->GetColor(), expected[0]);
    for (size_t i = 1; i < std::size(expected); ++i) {
        // Stops one millisecond short of the switch, where the old colour must still show, then
        // crosses it. Typing restarted the blink at 1000, so the first switch comes at 1500 and
        // not at 1499.
        now += 499;
        Editor->Caret->Update();
        EXPECT_EQ(Editor->Caret->GetColor(), expected[i - 1]) << i;
        now += 1;
        Editor->Caret->Update();
        EXPECT_EQ(Editor->Caret->GetColor(), expected[i]) << i;
    }
}

TEST_F(FrameRichTextEditor, InputMethodCommitAndCaretRectangle)
{
    Type(u"ab");
    EXPECT_EQ(Form->GetTextInputClient(), Editor->InputClient.Get());
    // Typing has already reported to the form, so the commit is measured against this count and
    // not against zero.
    const int32_t calls = Form->ImeCalls;
    EXPECT_TRUE(Editor->InputClient->ReplaceText(u"日本", 0, 0));
    EXPECT_EQ(PlainText(View->Store.Get()), "ab日本");
    EXPECT_GT(Form->ImeCalls, calls);
    int32_t x = 0, y = 0;
    View->Store->CaretPoint(View->Store->Caret, x, y);
    // CaretPoint gives the baseline, while the input method is told the top of the line, so the
    // ascent is taken off first. The four characters, the two Japanese ones included, are 7 pixels
    // wide each, which puts x at 28.
    const TPoint screen = View->ClientToScreen(x, y - test::kFixedAscent);
    EXPECT_EQ(Form->Ime.X, screen.X);
    EXPECT_EQ(Form->Ime.Y, screen.Y);
    EXPECT_EQ(x, 4 * test::kFixedAdvance);
    EXPECT_EQ(Form->Ime.Font.FontName, u"Arial");
    // The caret control stands there too, above the view.
    const TPoint at = View->GetPosition();
    // The caret's position is in the same coordinates as the view's own, so the view's left edge
    // is added to x.
    EXPECT_EQ(Editor->Caret->GetPosition().X, at.X + x);
    EXPECT_EQ(Editor->Caret->Height(), test::kFixedLineHeight);
    // Losing the focus detaches the client and hides the caret.
    TFrameControl* other = New<TFrameControl>(Form->Tree.Root->CreateChildFrame()).Get();
    other->SetTabStop(true);
    other->SetFocus();
    EXPECT_FALSE(View->Focused());
    EXPECT_NE(Form->GetTextInputClient(), Editor->InputClient.Get());
    EXPECT_FALSE(Editor->Caret->GetVisible());
}

}  // namespace
}  // namespace kov

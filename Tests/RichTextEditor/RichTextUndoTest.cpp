// Undo, redo, the formatted copy, paste and restyling on a store with fixed metrics, driven by
// small scripts of the edits the editing engine makes.
#include "RichEditTestUtil.h"
#include "RichTextTestUtil.h"
#include "RichTextUndoUtils.h"
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>

namespace kov {
namespace {

using namespace richedit::test;
using RichTextStore::TTextPosition;
using RichTextStore::TTextStore;

// Runs a script of space-separated commands:
//   t:TEXT  types TEXT ("_" a space, "^" a paragraph break) one character per change
//   c:N     clicks: the caret to flat index N       s:A-B  selects flat A to B
//   bs, del Backspace, Delete as the engine does them
//   B, red  restyles the selection bold, red      copy, paste  the formatted copy and paste
//   u, r    undo, redo (results appended to Results as 1 or 0)
struct TScript {
    // Declared before Undo, so it is destroyed after it; the destructor therefore has to cut the
    // listener link first.
    TRef<TTextStore> Store = New<RichTextStore::test::TFixedStore>();
    TRef<TRichTextUndoHelper> Undo = New<TRichTextUndoHelper>();
    TRef<TFormatedText> Clip;
    std::string Results;

    // The typing style is set before the listener is attached. It is the style every expected dump
    // starts from.
    TScript()
    {
        Store->StyleFactory->SetFont("Arial", 10, 0);
        Store->Listener = Undo.Get();
    }
    // The store holds the undo helper as a plain pointer, and members are destroyed in reverse
    // order, so Undo lets go of its helper before Store does. Clearing the listener keeps the
    // store from calling a helper that is gone.
    ~TScript() { Store->Listener = nullptr; }

    int32_t CaretIndex() const { return Store->IndexFromPosition(Store->Caret); }
    int32_t AnchorIndex() const { return Store->IndexFromPosition(Store->Anchor); }

    // May be called repeatedly on one object: text, selection, undo stacks, Clip and Results all
    // carry over. Commands are split at whitespace, which is why typed text needs "_" for a space.
    void Run(const std::string& script)
    {
        std::istringstream in(script);
        std::string cmd;
        while (in >> cmd) {
            if (cmd.rfind("t:", 0) == 0) {
                // One InsertText per character gives the helper separate changes to join;
                // inserting the whole string at once would not test the joining.
                for (char ch : cmd.substr(2))
                    Store->InsertText(UnicodeString(1, ch == '_' ? u' ' : ch == '^' ? u'\r' : char16_t(ch)));
            } else if (cmd.rfind("c:", 0) == 0) {
                Store->MoveCaret(Store->PositionFromIndex(std::stoi(cmd.substr(2))), false);
            } else if (cmd.rfind("s:", 0) == 0) {
                // The first number becomes the anchor and the second the caret. For "s:1-4" the
                // dash is at 3, so the pieces are "1" and "4".
                const size_t dash = cmd.find('-');
                Store->SetSelection(Store->PositionFromIndex(std::stoi(cmd.substr(2, dash - 2))),
                                    Store->PositionFromIndex(std::stoi(cmd.substr(dash + 1))));
            } else if (cmd == "bs" || cmd == "del") {
                const bool back = cmd == "bs";
                // With no selection, the neighbouring character is selected first, with the caret
                // end staying at n: with the caret at 4, Backspace selects 3 to 4 and Delete 5 to
                // 4. At the end of the text n + 1 lies past the last index, and the table expects
                // such a Delete to remove nothing.
                if (!Store->HasSelection()) {
                    const int32_t n = CaretIndex();
                    Store->SetSelection(Store->PositionFromIndex(back ? n - 1 : n + 1),
                                        Store->PositionFromIndex(n));
                }
                // Inserting an empty string over the selection is the deletion itself. The mark
                // has to follow it, because it applies to the step this change has just recorded:
                // 1 for Backspace, 2 for Delete.
                Store->InsertText(UnicodeString());
                Undo->MarkLastStep(back ? 1 : 2);
            } else if (cmd == "B") {
                // The factory supplies the new value and the mask names the one attribute to take
                // from it, so the other attributes of each run survive. This command only turns
                // bold on; it does not toggle.
                Store->StyleFactory->SetFontStyleBit(0, true);
                Undo->Restyle(Store.Get(), rmBold);
            } else if (cmd == "red") {
                Store->StyleFactory->SetColor(0xFF0000);
                Undo->Restyle(Store.Get(), rmColor);
            } else if (cmd == "copy") {
                // Replaces the previous clip, and leaves it null when the selection is empty.
                Clip = Undo->CopySelection(Store.Get());
            } else if (cmd == "paste") {
                Undo->PasteFormatted(Store.Get(), Clip.Get());
            } else if (cmd == "u" || cmd == "r") {
                Results += Undo->UndoStep(cmd == "r") ? '1' : '0';
            } else {
                // Records a failure without stopping, so the remaining commands still run.
                ADD_FAILURE() << "unknown command " << cmd;
            }
        }
    }
};

struct TUndoCase {
    const char* Name;
    const char* Script;
    const char* Text;   // Dump after the script
    // Flat indices, in which a paragraph break counts as one: in "ab^cd" index 3 is the start of
    // "cd".
    int32_t Anchor, Caret;
    const char* Results;
    // UndoSteps includes a step that is still open for joining, not only those already on the
    // stack.
    size_t UndoSteps, RedoSteps;
};

// Failures name the case.
void PrintTo(const TUndoCase& c, std::ostream* os)
{
    *os << c.Name;
}

constexpr const char* kUndoStyle = "<Arial 10 #FFFFFF>";

// RedoDroppedByChange, traced: "ab" is typed, the caret goes to 0 and "c" makes a second step.
// Undo returns to "ab" with one step to redo; typing "d" gives "dab", empties the redo stack and
// leaves two undo steps. In BackspaceThenDeleteTwoSteps, "abcd" loses "b" and then "c"; one undo
// brings back only "c", giving "acd", because the two kinds of deletion do not join.
const TUndoCase kUndoCases[] = {
    {"TypingIsOneStep", "t:abc u", "", 0, 0, "1", 0, 1},
    {"RedoTypesBack", "t:abc u r", "abc", 3, 3, "11", 1, 0},
    {"EnterContinuesTyping", "t:ab^c u", "", 0, 0, "1", 0, 1},
    {"ClickBetweenMakesTwoSteps", "t:ab c:0 t:c u", "ab", 0, 0, "1", 1, 1},
    {"ClickBetweenBothUndone", "t:ab c:0 t:c u u", "", 0, 0, "11", 0, 2},
    {"BackspacesAreOneStep", "t:abcd c:4 bs bs bs", "a", 1, 1, "", 2, 0},
    {"BackspacesRestoredInOrder", "t:abcd c:4 bs bs bs u", "abcd", 4, 4, "1", 1, 1},
    {"DeletesAreOneStep", "t:abcd c:1 del del del u", "abcd", 1, 1, "1", 1, 1},
    {"DeletesRedo", "t:abcd c:1 del del del u r", "a", 1, 1, "11", 2, 0},
    {"BackspaceThenDeleteTwoSteps", "t:abcd c:2 bs del u", "acd", 1, 1, "1", 2, 1},
    {"BackspaceJoinsParagraphs", "t:ab^cd c:3 bs", "abcd", 2, 2, "", 2, 0},
    {"BackspaceJoinUndone", "t:ab^cd c:3 bs u", "ab|cd", 3, 3, "1", 1, 1},
    {"SelectionReplaceUndoRestoresSelection", "t:abcd s:1-3 t:X u", "abcd", 1, 3, "1", 1, 1},
    {"RedoDroppedByChange", "t:ab c:0 t:c u t:d", "dab", 1, 1, "1", 2, 0},
    {"RedoKeptByCopy", "t:ab c:0 t:c u s:0-1 copy", "ab", 0, 1, "1", 1, 1},
    {"EmptyStacks", "u r", "", 0, 0, "00", 0, 0},
    // A Delete at the end removes nothing: the typing before it stays its own step.
    {"DeleteAtTheEndKeepsTheTyping", "t:ab c:1 del t:x del u", "a", 1, 1, "1", 2, 1},
    {"PasteIsOneStep", "t:ab s:0-2 copy c:2 paste u", "ab", 2, 2, "1", 1, 1},
    {"PasteNotExtendedByTyping", "t:ab s:0-2 copy c:2 paste t:x u", "abab", 4, 4, "1", 2, 1},
    {"RestyleUndoneKeepsText", "t:ab_cd s:1-4 B u", "ab cd", 1, 4, "1", 1, 1},
};

class RichTextUndoTable : public ::testing::TestWithParam<TUndoCase> {};

TEST_P(RichTextUndoTable, Script)
{
    const TUndoCase& c = GetParam();
    TScript s;
    s.Run(c.Script);
    const std::string text = c.Text;
    // An empty store dumps as an empty string with no style tag, so the prefix is added only when
    // text is expected.
    EXPECT_EQ(Dump(s.Store.Get()), text.empty() ? text : kUndoStyle + text);
    EXPECT_EQ(s.AnchorIndex(), c.Anchor);
    EXPECT_EQ(s.CaretIndex(), c.Caret);
    EXPECT_EQ(s.Results, c.Results);
    // The step still being extended sits in Pending, outside UndoStack, and counts as one more.
    EXPECT_EQ(s.Undo->UndoStack.size() + (s.Undo->Pending ? 1 : 0), c.UndoSteps);
    EXPECT_EQ(s.Undo->RedoStack.size(), c.RedoSteps);
}

// The case name becomes part of the test name, so names in the table must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RichTextUndoTable, ::testing::ValuesIn(kUndoCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RichTextUndo, RestyleIsOneStepAndUndoRestoresEveryStyle)
{
    TScript s;
    s.Run("t:ab_cd s:1-4 B");
    EXPECT_EQ(Dump(s.Store.Get()),
              "<Arial 10 #FFFFFF>a<Arial 10 B #FFFFFF>b c<Arial 10 #FFFFFF>d");
    EXPECT_EQ(s.AnchorIndex(), 1);
    EXPECT_EQ(s.CaretIndex(), 4);
    // Red covers three runs of differing weight. Only the colour may change, so the middle run
    // stays bold.
    s.Run("s:0-5 red");
    EXPECT_EQ(Dump(s.Store.Get()),
              "<Arial 10 #FF0000>a<Arial 10 B #FF0000>b c<Arial 10 #FF0000>d");
    s.Run("u");
    EXPECT_EQ(Dump(s.Store.Get()),
              "<Arial 10 #FFFFFF>a<Arial 10 B #FFFFFF>b c<Arial 10 #FFFFFF>d");
    // The second undo removes the bold, and the three runs dump as a single one again.
    s.Run("u");
    EXPECT_EQ(Dump(s.Store.Get()), "<Arial 10 #FFFFFF>ab cd");
    s.Run("r r");
    EXPECT_EQ(Dump(s.Store.Get()),
              "<Arial 10 #FF0000>a<Arial 10 B #FF0000>b c<Arial 10 #FF0000>d");
    // Results gathers over all the Run calls: two undos and two redos, all successful.
    EXPECT_EQ(s.Results, "1111");
}

TEST(RichTextUndo, CopyKeepsStylesAndLeavesTheStoreAlone)
{
    TScript s;
    // Flat 1 to 4 of "ab^cd" is "b", the break and "c", so the copied range 0 to 4 starts plain
    // and turns bold across two paragraphs.
    s.Run("t:ab^cd s:1-4 B s:0-4 copy");
    const std::string before = Dump(s.Store.Get());
    // Stops the test here if there is no clip, since the next line dereferences it.
    ASSERT_TRUE(s.Clip);
    EXPECT_EQ(s.Clip->GetText(), u"ab\rc");
    EXPECT_EQ(Dump(s.Store.Get()), before);
    EXPECT_EQ(s.AnchorIndex(), 0);
    EXPECT_EQ(s.CaretIndex(), 4);
    // Index 5 is the end of the text. The pasted plain "a" joins the plain "d" before it into one
    // run, "da", and the pasted break starts a third paragraph.
    s.Run("c:5 paste");
    EXPECT_EQ(Dump(s.Store.Get()),
              "<Arial 10 #FFFFFF>a<Arial 10 B #FFFFFF>b|c<Arial 10 #FFFFFF>da"
              "<Arial 10 B #FFFFFF>b|c");
    s.Run("c:0 copy");
    EXPECT_FALSE(s.Clip);
}

}  // namespace
}  // namespace kov

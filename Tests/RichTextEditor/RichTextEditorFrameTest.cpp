// The rich text editor dialog in a form without a window, on the fixed-metrics device.
#include "ControlsSeam.h"
#include "ClipbrdTestScope.h"
#include "ControlLibTestUtil.h"
#include "PopupTestUtil.h"
#include "RichEditTestUtil.h"
#include "RichTextTestUtil.h"
#include "SysLock.h"
#include "qxComboFontHelper.h"
#include "qxFrameColorHelper.h"
#include "qxFrameContainers.h"
#include "qxFrameEdit.h"
#include "qxFrameMenuHelpers.h"
#include "qxFrameScrollBox.h"
#include "qxIni.h"
#include "qxFrameRichText.h"
#include "qxFrameRichTextEditor.h"
#include "qxJSON.h"
#include "qxPopupForm.h"
#include "qxRichTextEditorFrame.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <optional>

namespace kov {
namespace {

using namespace richedit::test;

// Runs the dialog inside a scripted form and drives it by keys sent to the root, so focus decides
// who gets them. Clip is declared before ClipScope because the scope is built from it. Dialog is a
// plain pointer that is valid until TearDown frees the root's children.
struct RichTextEditorFrame : ::testing::Test {
    TRef<TProcessClipbrd> Clip = New<TProcessClipbrd>();
    test::TClipbrdScope ClipScope{Clip};
    TRef<test::TScriptedServices> Form = New<test::TScriptedServices>(4);
    TRichTextEditorFrame* Dialog = nullptr;

    void SetUp() override
    {
        Form->Tree.Root->SetSize(1200, 900);
        Dialog = new TRichTextEditorFrame(Form->Tree.Root.Get(), true);
        Dialog->Start(true, true);
        Free(Dialog);  // the root holds it
    }
    void TearDown() override
    {
        // The children go before the form, because the tree they hang on belongs to the form. Both
        // steps stay inside one frame update.
        BeginFrameUpdate();
        Form->Tree.Root->FreeChildren();
        Form.Reset();
        EndFrameUpdate();
    }
    // Returns whether some control handled the key, which lets a test tell a shortcut that was
    // taken from one that was ignored.
    bool Press(uint16_t key, TShiftState shift = 0)
    {
        TKeyboardData k{key, shift, kdKeyDown, false};
        Form->Tree.Root->DispatchKey(k);
        return k.Handled;
    }
    void Type(const std::u16string& text)
    {
        // Characters are sent one by one as kdChar events, the path of real typing, so undo steps
        // and styles build up as they would for a user.
        for (char16_t c : text) {
            TKeyboardData k{c, 0, kdChar, false};
            Form->Tree.Root->DispatchKey(k);
        }
    }
};

// Text is what is entered, Size the value the dialog should take from it, and Shown what the box
// displays afterwards.
struct TSizeCase {
    const char* Text;
    float Size;
    const char16_t* Shown;
};

TEST_F(RichTextEditorFrame, BackgroundIsTheDarkenedRampColour)
{
    const TControlStyles* styles = Dialog->GetStyles();
    ASSERT_TRUE(styles && styles->Store);
    // If the two colours were equal, the check below would pass even for a dialog painted in the
    // plain dialog colour.
    ASSERT_NE(styles->Store->RampColor(-0.2), styles->DlgFone);  // tells the two apart
    EXPECT_EQ(Dialog->RootPanel->GetColor(), styles->Store->RampColor(-0.2));
}

TEST_F(RichTextEditorFrame, SizeBoxReadsTheLeadingNumber)
{
    // A comma counts as the decimal point, and sizes are kept to a tenth: 7.26 gives 7.3 and 7.25
    // gives 7.2. A size of 2 is raised to 4, and text after the number is ignored. "abc" has no
    // number and leaves 12, the size of the case before it, so the order of the cases matters.
    const TSizeCase cases[] = {
        {"7,26", 7.3f, u"7.3 pt"}, {"7.25", 7.2f, u"7.2 pt"}, {"2", 4, u"4 pt"},
        {"12 pt", 12, u"12 pt"},   {"abc", 12, u"12 pt"},
    };
    for (const TSizeCase& c : cases) {
        // The focus must be in the box for Return to reach it. The key then applies the size and
        // hands the focus to the text, which is why each round sets it again.
        Dialog->FontSizeEdit->Editor->SetFocus();
        Dialog->FontSizeEdit->SetText(UTF8ToUnicode(c.Text));
        EXPECT_TRUE(Press(vkReturn)) << c.Text;
        EXPECT_TRUE(Dialog->View->Focused()) << c.Text;
        EXPECT_FLOAT_EQ(Dialog->FontSize, c.Size) << c.Text;
        EXPECT_EQ(Dialog->FontSizeEdit->GetText(), c.Shown) << c.Text;
        EXPECT_FLOAT_EQ(Dialog->View->Store->StyleFactory->Params.Size, c.Size) << c.Text;
    }
}

TEST_F(RichTextEditorFrame, CtrlBracketsStepTheSize)
{
    struct TStep {
        float From;
        uint16_t Key;
        float To;
    };
    // The keys move along the list of sizes rather than by one point: 12 goes up to 14. A size
    // between two entries goes to the nearest one in that direction, 13 down to 12, and a size
    // below the whole list, 4.5, stays as it is.
    const TStep steps[] = {{11, vkOem6, 12}, {12, vkOem6, 14}, {14, vkOem4, 12},
                           {13, vkOem4, 12}, {4.5f, vkOem4, 4.5f}};
    for (const TStep& s : steps) {
        Dialog->FontSize = s.From;
        EXPECT_TRUE(Press(s.Key, ssCtrl));
        EXPECT_FLOAT_EQ(Dialog->FontSize, s.To) << s.From;
    }
}

TEST_F(RichTextEditorFrame, BackColorIsRemembered)
{
    EXPECT_FALSE(Dialog->BackColorButton->IsEnabled());
    Dialog->BackColorCheck->SetChecked(true);
    EXPECT_TRUE(Dialog->BackColorButton->IsEnabled());
    // The first tick takes opaque black. The dialog and swatch hold colours with alpha, the style
    // factory holds them without, so 0xFF000000 there is 0 here. That 0 is a real colour, distinct
    // from kNoTextColor.
    EXPECT_EQ(Dialog->BackColor, 0xFF000000u);
    EXPECT_EQ(Dialog->BackSwatch->GetColor(), 0xFF000000u);
    EXPECT_EQ(Dialog->View->Store->StyleFactory->BackColor, 0);
    Dialog->BackSwatch->SetColor(0xFFFF0000);  // picked in the colour dialog
    // Setting the swatch's colour from code stands for the pick, and the change event is fired by
    // hand so that the dialog takes the colour over.
    Dialog->BackSwatch->FireEvent(fcChange, nullptr);
    EXPECT_EQ(Dialog->View->Store->StyleFactory->BackColor, 0xFF0000);
    // Unticking clears the background only in the style factory. The dialog keeps its own
    // BackColor, and that is what the next tick brings back.
    Dialog->BackColorCheck->SetChecked(false);
    EXPECT_FALSE(Dialog->BackColorButton->IsEnabled());
    EXPECT_EQ(Dialog->View->Store->StyleFactory->BackColor, kNoTextColor);
    Dialog->BackColorCheck->SetChecked(true);
    EXPECT_EQ(Dialog->BackColor, 0xFFFF0000u);
    EXPECT_EQ(Dialog->BackSwatch->GetColor(), 0xFFFF0000u);
    EXPECT_EQ(Dialog->View->Store->StyleFactory->BackColor, 0xFF0000);
}

TEST_F(RichTextEditorFrame, TextColourRestylesTheSelectionBackColourOnlyWhatComesNext)
{
    Type(u"ab");
    // Shift+Left selects "b" alone, so "a" shows whether a colour change spills over the edge of
    // the selection.
    Press(vkLeft, ssShift);
    Dialog->TextSwatch->SetColor(0xFF00FF00);
    Dialog->TextSwatch->FireEvent(fcChange, nullptr);
    EXPECT_EQ(Dump(Dialog->View->Store.Get()), "<Arial 24 #FFFFFF>a<Arial 24 #00FF00>b");
    // "b" is still selected here, yet the dump must stay the same: ticking the background only
    // sets the style for text typed later.
    Dialog->BackColorCheck->SetChecked(true);
    EXPECT_EQ(Dump(Dialog->View->Store.Get()), "<Arial 24 #FFFFFF>a<Arial 24 #00FF00>b");
    // Moving the caret takes over the style there (no background); ticking again sets it.
    Press(vkEnd);
    EXPECT_FALSE(Dialog->BackColorCheck->GetChecked());
    Dialog->BackColorCheck->SetChecked(true);
    Type(u"c");
    EXPECT_EQ(Dump(Dialog->View->Store.Get()),
              "<Arial 24 #FFFFFF>a<Arial 24 #00FF00>b<Arial 24 #00FF00 on #000000>c");
}

TEST_F(RichTextEditorFrame, CaretMovesUpdateTheToolRowWithoutAnUndoStep)
{
    Type(u"ab");
    EXPECT_TRUE(Press('B', ssCtrl));
    EXPECT_TRUE(Dialog->BoldButton->GetDown());
    Type(u"cd");
    EXPECT_EQ(Dump(Dialog->View->Store.Get()), "<Arial 24 #FFFFFF>ab<Arial 24 B #FFFFFF>cd");
    // The count is taken after the typing, so growth by the end can only come from the caret moves
    // that follow.
    const size_t steps = Dialog->Editor->Undo->UndoStack.size();
    EXPECT_TRUE(Press(vkHome));
    // The caret now stands after "a", which is not bold, so the button must come up. At the end it
    // follows the bold "d" and goes down again.
    EXPECT_TRUE(Press(vkRight));
    EXPECT_FALSE(Dialog->BoldButton->GetDown());
    EXPECT_TRUE(Press(vkEnd));
    EXPECT_TRUE(Dialog->BoldButton->GetDown());
    EXPECT_EQ(Dialog->Editor->Undo->UndoStack.size(), steps);
    EXPECT_EQ(Dump(Dialog->View->Store.Get()), "<Arial 24 #FFFFFF>ab<Arial 24 B #FFFFFF>cd");
    // Ctrl+A then Ctrl+B makes every run bold in one step.
    EXPECT_TRUE(Press('A', ssCtrl));
    EXPECT_TRUE(Press('B', ssCtrl));
    // The caret's style is bold after the moves above, so the first press takes bold off the whole
    // selection and this one sets it on all of it. The dump writes a tag only where the style
    // changes, so a single tag means one style throughout.
    EXPECT_TRUE(Press('B', ssCtrl));
    EXPECT_EQ(Dump(Dialog->View->Store.Get()), "<Arial 24 B #FFFFFF>abcd");
}

TEST_F(RichTextEditorFrame, GripStopsAtTheMinimumWidth)
{
    Dialog->SetTextWidth(500, 300);
    EXPECT_EQ(Dialog->View->Store->LayoutWidth, 500);
    // The grip passes the wanted width itself, not a distance: moving to 200 from a width of 500
    // gives 200. Below 64 both the layout and the view stop at 64.
    Dialog->WidthGrip->OnMove({200, 0});
    EXPECT_EQ(Dialog->View->Store->LayoutWidth, 200);
    Dialog->WidthGrip->OnMove({10, 0});
    EXPECT_EQ(Dialog->View->Store->LayoutWidth, 64);
    EXPECT_EQ(Dialog->View->Width(), 64);
}

TEST_F(RichTextEditorFrame, F1InsertsTheSampleAndF2SavesTheJson)
{
    Type(u"x");
    EXPECT_TRUE(Press(vkF1));
    const std::string text = PlainText(Dialog->View->Store.Get());
    // rfind with position 0 finds a match only at the very start, so this is a test for a prefix.
    // The sample goes in at the caret, after the "x".
    EXPECT_EQ(text.rfind("xLorem ipsum dolor sit amet, consectetur adipiscing elit", 0), 0u);
    // The last 13 characters are "est laborum." and the bar that joins paragraphs, so the sample
    // ends with an empty paragraph.
    EXPECT_EQ(text.substr(text.size() - 13), "est laborum.|");
    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("kovjson" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto saved = std::filesystem::current_path();
    // The dialog saves under a bare file name, so the file lands in the current directory. That
    // directory belongs to the whole process and is put back right after the key press, before
    // anything is checked.
    std::filesystem::current_path(dir);
    EXPECT_TRUE(Press(vkF1 + 1));
    std::filesystem::current_path(saved);
    EXPECT_EQ(Dialog->Status(), u" JSON saved: json2.txt");
    std::ifstream in(dir / "json2.txt");
    std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keys are written without quotes and indented by two spaces, so the search string has to
    // match that form.
    EXPECT_NE(json.find("\n  blocks:"), std::string::npos);
    EXPECT_NE(json.find("Lorem"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST_F(RichTextEditorFrame, ApplyModeComesWithThePlacement)
{
    struct TCase {
        const char16_t* Placement;
        int32_t Mode;
    };
    // The mode is the part after the bar, and only 0, 1 and 2 are accepted. Anything else gives
    // -1, also with a valid digit in front as in "2x". The bad values come after good ones, so
    // they must reset the mode and not just leave the last one standing.
    for (const TCase& c : {TCase{u"", -1}, TCase{u"x|2", 2}, TCase{u"x|1", 1}, TCase{u"x|0", 0},
                           TCase{u"x|3", -1}, TCase{u"x|-2", -1}, TCase{u"x|2x", -1}}) {
        Dialog->SetPlacement(c.Placement);
        EXPECT_EQ(Dialog->ApplyMode, c.Mode) << UnicodeToUTF8(c.Placement);
    }
    Dialog->ApplyMode = 2;
    // The mode is written as the last part of the placement, in the form SetPlacement reads, so it
    // survives a save and a load.
    const UnicodeString placement = Dialog->GetPlacement();
    EXPECT_EQ(placement.substr(placement.size() - 2), u"|2");
}

TEST_F(RichTextEditorFrame, EscAndTheCloseBoxFollowTheApplyMode)
{
    int32_t asked = 0;
    // Stands in for the question box. It counts the calls, answers No, and ticks "remember" only
    // when the box offers that tick.
    Dialog->OnAsk = [&](bool withCheck, bool& remember) {
        ++asked;
        remember = withCheck;
        return 1;  // No: discard
    };
    Dialog->SetPlacement(u"x|2");
    EXPECT_TRUE(Press(vkEscape));
    EXPECT_FALSE(Form->Closed);
    // CloseQuery refuses the close that was asked for and closes the form itself, so that Result
    // is set. With mode 2 that is a discard, while Esc alone was handled and left the form open.
    EXPECT_FALSE(Dialog->CloseQuery());  // the close box discards without a question
    EXPECT_TRUE(Form->Closed);
    EXPECT_FALSE(Form->Result);
    EXPECT_EQ(asked, 0);

    // Closed is cleared by hand between the parts, so that each part shows its own close and not
    // the one before.
    Form->Closed = false;
    Dialog->SetPlacement(u"x|0");
    EXPECT_TRUE(Press(vkEscape));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Form->Closed);
    EXPECT_FALSE(Form->Result);
    // Answering No with "remember" ticked turns mode 0 into 2, the mode that discards without
    // asking.
    EXPECT_EQ(Dialog->ApplyMode, 2);  // the answer is remembered
    EXPECT_TRUE(Dialog->CloseQuery());  // the dialog's own close passes

    Form->Closed = false;
    Dialog->ApplyMode = 1;
    // The query is refused again although it passed a moment ago: with mode 1 the dialog closes
    // the form itself and Result is true, so the text is kept.
    EXPECT_FALSE(Dialog->CloseQuery());
    EXPECT_TRUE(Form->Closed);
    EXPECT_TRUE(Form->Result);
    Form->Closed = false;
    EXPECT_TRUE(Press(vkReturn, ssCtrl));
    EXPECT_TRUE(Form->Closed);
    EXPECT_TRUE(Form->Result);
}

TEST_F(RichTextEditorFrame, LoadsAndSavesTheJsonForm)
{
    // A missing tree must be reported by the return value and the status line, without touching
    // the text.
    EXPECT_FALSE(Dialog->LoadJSON(nullptr, false));
    EXPECT_EQ(Dialog->Status(), u" JSON load Fail");
    TRef<TJSONItem> tree = ParseJSONString(std::string(RichTextStore::test::kSampleJson));
    ASSERT_TRUE(tree);
    // The width is set before loading and must still be 1024 afterwards. The later change to 700
    // then has to show up in the saved size.
    Dialog->SetTextWidth(1024, 768);
    EXPECT_TRUE(Dialog->LoadJSON(tree.Get(), false));
    EXPECT_EQ(PlainText(Dialog->View->Store.Get()),
              "The quick brown fox jumps over the lazy dog.|Text sample.");
    EXPECT_EQ(Dialog->View->Store->LayoutWidth, 1024);
    Dialog->SetTextWidth(700, 768);
    TRef<TJSONObject> saved = Dialog->GetJSON();
    std::string s;
    JSONToString(s, saved.Get());
    EXPECT_EQ(s.rfind("{size:[700,", 0), 0u) << s;
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(RichTextEditorContract, EmptyObjectOpensTheSampleAndOkWritesTextAndSize)
{
    TRef<TProcessClipbrd> clip = New<TProcessClipbrd>();
    test::TClipbrdScope clipScope{clip};
    test::TScriptedFormsScope forms;
    // Obj1 has a size but no text, and Obj2 has neither. Opening them together shows which values
    // come from the first object and which are worked out for each.
    TRef<TIniFile> objects = test::IniFromText("[Obj1]\nSize=800,600\n[Obj2]\nName=x\n");
    TRef<TIniFile> settings = test::IniFromText("");
    std::string seen;
    const bool ok = OpenRichTextEditor(objects.Get(), {u"Obj1", u"Obj2"}, settings.Get(),
                                       [&](TRichTextEditorFrame* d) {
                                           // The text is read before the edit below, so it holds
                                           // what the dialog opened with and not what the test
                                           // made of it.
                                           seen = richedit::test::PlainText(d->View->Store.Get());
                                           // Offsets 0 to 4 of the second paragraph are "Text", so
                                           // "Text sample." becomes "Some sample.". Returning true
                                           // then stands for OK.
                                           d->View->Store->SetSelection({0, 1}, {4, 1});
                                           d->Editor->ReplaceSelection(u"Some");
                                           return true;
                                       });
    EXPECT_TRUE(ok);
    EXPECT_EQ(seen, "The quick brown fox jumps over the lazy dog.|Text sample.");
    const UnicodeString text = objects->ReadString(u"Obj1", u"RichText", u"");
    // Every object named in the call gets the same text, not only the one it was read from.
    EXPECT_EQ(text, objects->ReadString(u"Obj2", u"RichText", u""));
    EXPECT_NE(UnicodeToUTF8(text).find("\"Some\""), std::string::npos);
    EXPECT_EQ(UnicodeToUTF8(text).rfind("{size:[800,", 0), 0u);
    EXPECT_EQ(objects->ReadString(u"Obj1", u"Size", u""), u"800,600");
    const std::string size2 = UnicodeToUTF8(objects->ReadString(u"Obj2", u"Size", u""));
    // Obj2 had no size, so it receives the width of 800 with a height other than 600. Obj1 keeps
    // its own size, and keys that have nothing to do with the text, such as Name, stay as they
    // were.
    EXPECT_EQ(size2.rfind("800,", 0), 0u);
    EXPECT_NE(size2, "800,600");
    EXPECT_EQ(objects->ReadString(u"Obj2", u"Name", u""), u"x");
    const UnicodeString form = settings->ReadString(u"RichTextEditor", u"Form", u"");
    // The form's placement goes to the settings, not to the objects. It ends in -1 because no
    // apply mode was chosen in this run.
    EXPECT_EQ(form.substr(form.size() - 3), u"|-1");

    // Cancel writes nothing into the objects.
    const UnicodeString before = objects->ReadString(u"Obj1", u"RichText", u"");
    EXPECT_FALSE(OpenRichTextEditor(objects.Get(), {u"Obj1"}, settings.Get(),
                                    [](TRichTextEditorFrame* d) {
                                        d->Editor->ReplaceSelection(u"zzz");
                                        return false;
                                    }));
    EXPECT_EQ(objects->ReadString(u"Obj1", u"RichText", u""), before);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST_F(RichTextEditorFrame, CaretMovesScrollTheTextIntoView)
{
    // A low form and a narrow text make the content taller than the viewport after six samples.
    // Without that there would be nothing to scroll, which the assertion below guards.
    Form->Tree.Root->SetSize(800, 400);
    Dialog->SetTextWidth(300, 100);
    for (int i = 0; i < 6; ++i)
        Press(vkF1);
    TFramePanel* content = Dialog->ScrollBox->Content;
    TFramePanel* port = Dialog->ScrollBox->Viewport;
    ASSERT_GT(content->Height(), port->Height());
    EXPECT_TRUE(Press(vkEnd, ssCtrl));
    const auto visible = [&] {
        const TRect r = Dialog->Editor->Caret->GetBoundsRect();
        // Scrolling moves the content up, so its Y is negative and the first visible row is -Y.
        // With Y at -500 and a port 300 high, rows 500 to 800 show, and the whole caret has to lie
        // between them.
        const int32_t top = -content->GetPosition().Y;
        return r.Top >= top && r.Bottom <= top + port->Height();
    };
    EXPECT_LT(content->GetPosition().Y, 0);
    EXPECT_TRUE(visible());
    EXPECT_TRUE(Press(vkHome, ssCtrl));
    // Going home must scroll back to exactly 0, not just far enough to make the caret visible.
    EXPECT_EQ(content->GetPosition().Y, 0);
    EXPECT_TRUE(visible());
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST_F(RichTextEditorFrame, SizeListItemsApplyTheirSize)
{
    TEditMenuHelper* sizes = EditMenuHelperOf(Dialog->FontSizeEdit);
    ASSERT_TRUE(sizes->OnSelect);
    // The handler is called directly with an index, as the list would do it. There are 13 sizes
    // from 8 to 28 at indexes 0 to 12, so index 13 is 36, the first after the gap.
    sizes->OnSelect(sizes, 13);  // the items run 8 .. 28, then 36, 48, 72
    EXPECT_FLOAT_EQ(Dialog->FontSize, 36);
    EXPECT_FLOAT_EQ(Dialog->View->Store->StyleFactory->Params.Size, 36);
    sizes->OnSelect(sizes, 0);
    EXPECT_FLOAT_EQ(Dialog->FontSize, 8);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(RichTextEditorFontList, APickReturnsFocusToTheText)
{
    // The recent fonts are shared by the whole process and a pick may change them, so they are
    // copied here and put back at the end.
    const TRecentFonts savedRecent = RecentFonts();
    SetManualTime(true);  // a list closed a moment ago does not open again at once
    uint32_t now = 100000;
    // The present seam is copied and only its font source replaced, so the list has three known
    // faces whatever is installed on the machine.
    TControlsSeam seam = ControlsSeam().Get();
    seam.FontSourceFactory = [](int32_t) {
        return New<TFontSource>(std::vector<UnicodeString>{u"Arial", u"DejaVu Sans", u"Times"});
    };
    // An optional lets the seam be ended by hand after the inner block, once the popup scope and
    // the dialog that use the fonts are gone.
    std::optional<TSeamScope<TControlsSeam>> fonts;
    fonts.emplace(ControlsSeam(), std::move(seam));
    {
        test::TPopupScope scope;  // the list shows as a popup of the dialog's form
        scope.Owner->RootControl->SetSize(1200, 900);
        auto* dialog = new TRichTextEditorFrame(scope.Owner->RootControl, true);
        dialog->Start(true, true);
        Free(dialog);  // the root holds it
        TFontComboHelper* helper = AttachFontComboToEdit(dialog->FontNameEdit);
        ASSERT_TRUE(helper);
        TComboData* data = helper->FindData(dialog->FontNameEdit);
        ASSERT_TRUE(data);
        struct TPick {
            bool Choose;
            const char16_t* Face;
            const char* Why;
        };
        // The Esc round has to come first: it expects the starting face, Arial, which the second
        // round replaces with Times.
        for (const TPick& pick : {TPick{false, u"Arial", "Esc keeps the face and the focus"},
                                  TPick{true, u"Times", "a pick applies the face"}}) {
            SCOPED_TRACE(pick.Why);
            dialog->FontNameEdit->Editor->SetFocus();
            // The clock is set by hand and moved on by 5000 ms each round, so the close in the
            // first round does not keep the second from opening.
            SetManualTimeMs(now += 5000);
            helper->DoPopup(*data);
            ASSERT_TRUE(helper->IsOpen());
            TFrameList* list = helper->GetList();
            // "Times" is made the active item in both rounds. With Esc this proves that moving
            // through the list alone does not change the face.
            for (int32_t i = 0; i < list->GetCount(); ++i)
                if (helper->GetItemText(i) == u"Times")
                    list->SetActiveControl(list->GetItem(i));
            // The list is sent Return as a character and Esc as a key press, so the kind of event
            // has to change together with the key.
            TKeyboardData key{pick.Choose ? vkReturn : vkEscape, 0,
                              uint8_t(pick.Choose ? kdChar : kdKeyDown), false};
            // The popup has a root of its own, and the key goes there and not to the dialog's
            // root.
            helper->Popup->FormServices->RootControl->DispatchKey(key);
            EXPECT_FALSE(helper->IsOpen());
            EXPECT_EQ(dialog->FontNameEdit->GetText(), pick.Face);
            EXPECT_EQ(dialog->View->Store->StyleFactory->Params.Name,
                      UnicodeToUTF8(pick.Face));
            // Only a pick sends the focus on to the text. After Esc it stays in the box, so that
            // the user can go on typing a name.
            EXPECT_EQ(dialog->View->Focused(), pick.Choose);
        }
        // The dialog is freed while the popup scope that owns its root still exists, and inside
        // one frame update as in the fixture's TearDown.
        BeginFrameUpdate();
        scope.Owner->RootControl->FreeChildren();
        EndFrameUpdate();
    }
    fonts.reset();
    RecentFonts() = savedRecent;
    SetManualTime(false);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// Restyling moves the tool row to the style at the caret, which for a selection made upwards
// is the text before it: the style bit must still be applied once, as asked.
TEST_F(RichTextEditorFrame, StyleButtonsRestyleASelectionMadeUpwards)
{
    struct TWay {
        bool Key;
        const char* Why;
    };
    // Key and button are run through the same steps, so that both ways of asking are held to the
    // same result.
    for (const TWay& way : {TWay{true, "Ctrl+B"}, TWay{false, "a click on B"}}) {
        SCOPED_TRACE(way.Why);
        // Both rounds share one dialog, so text, typing style and focus are all put back first.
        // Otherwise the second round would depend on what the first left behind.
        Dialog->View->Store->Clear();
        Dialog->View->Store->StyleFactory->SetFont("Arial", 24, 0);
        Dialog->View->FormatText(true);
        Dialog->View->SetFocus();
        Type(u"first line");
        Press(vkReturn);
        Type(u"second line");
        // The selection runs from the end of "second line" back to the end of "first line". It
        // covers the paragraph break and the second line, and its caret stands after text that is
        // not bold.
        Press(vkUp, ssShift);
        ASSERT_TRUE(Dialog->View->Store->HasSelection());
        if (way.Key)
            EXPECT_TRUE(Press('B', ssCtrl));
        else
            Dialog->BoldButton->PressClick();
        EXPECT_EQ(Dump(Dialog->View->Store.Get()),
                  "<Arial 24 #FFFFFF>first line|<Arial 24 B #FFFFFF>second line");
        // Once more takes it off again.
        if (way.Key)
            EXPECT_TRUE(Press('B', ssCtrl));
        else
            Dialog->BoldButton->PressClick();
        // The caret still follows plain text while the selection is bold, yet the second press
        // must remove bold and not set it again. The dump then has one tag, as no run differs from
        // the one before it.
        EXPECT_EQ(Dump(Dialog->View->Store.Get()), "<Arial 24 #FFFFFF>first line|second line");
    }
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// A text saved elsewhere carries the widths of that machine's fonts (here far too small, as in
// a hand-made file): the editor lays it out with what it measures itself, so words typed after
// a run follow its ink and take its style, and the saved widths are the ones drawn.
TEST(RichTextEditorContract, TypedTextFollowsTheRunBeforeItWhateverWidthsTheTextCarried)
{
    TRef<TProcessClipbrd> clip = New<TProcessClipbrd>();
    test::TClipbrdScope clipScope{clip};
    test::TScriptedFormsScope forms;
    // The first number of a run is its carried width: 5 for "Ten" set at size 52. The colour
    // 16777215 is 0xFFFFFF, the white expected of each run below.
    const std::string stored = "{\"size\":[1600,900],\"storesize\":1,\"styles\":[[61,48,"
                               "\"DejaVu Sans\",52,0,16777215]],\"blocks\":[{\"runs\":[[5,"
                               "\"Ten\",1],[1,\" \"],[7,\"kinds\"]]}]}";
    TRef<TIniFile> objects =
        test::IniFromText("[Obj1]\nSize=1600,900\nRichText=" + stored + "\n");
    TRef<TIniFile> settings = test::IniFromText("");
    const std::u16string typed = u" and more";
    const bool ok = OpenRichTextEditor(
        objects.Get(), {u"Obj1"}, settings.Get(), [&](TRichTextEditorFrame* d) {
            RichTextStore::TTextStore* store = d->View->Store.Get();
            const RichTextStore::TTextPosition end{store->GetBlock(0)->Length(false), 0};
            store->SetSelection(end, end);
            // Each character replaces an empty selection at the end, as typing does, so each one
            // has to find the run before it and take over its style.
            for (char16_t c : typed)
                d->Editor->ReplaceSelection(UnicodeString(1, c));
            // The text is laid out again at the same width, so the placements read below take in
            // the last character typed.
            store->Layout(store->LayoutWidth);
            RichTextStore::TTextBlock* block = store->GetBlock(0);
            EXPECT_EQ(PlainText(store), "Ten kinds and more");
            // x adds up the measured widths from the left edge. This works only while the text
            // stays on one line, which it does at this layout width; a run placed by its carried
            // width would start too early.
            int32_t x = 0;
            for (int32_t i = 0; i < block->RunCount(); ++i) {
                RichTextStore::TTextRun* run = block->GetRun(i);
                SCOPED_TRACE(UnicodeToUTF8(run->Text));
                EXPECT_EQ(run->GetPlacement().X, x) << "each run starts where the one before ends";
                EXPECT_EQ(run->RunWidth(), run->Measure(1, run->GetLength()))
                    << "the width is the one the editor draws";
                EXPECT_EQ(StyleText(run->Style.Get()), "DejaVu Sans 52 #FFFFFF");
                x += run->Measure(1, run->GetLength());
            }
            return true;
        });
    ASSERT_TRUE(ok);
    const std::string saved = UnicodeToUTF8(objects->ReadString(u"Obj1", u"RichText", u""));
    // The old entry for "Ten" began with 5, so finding it in the saved text would mean that the
    // carried width was written back.
    EXPECT_EQ(saved.find("[5,\"Ten\""), std::string::npos) << "the carried width is gone: " << saved;
    const size_t styles = saved.find("styles:"), blocks = saved.find("blocks:");
    ASSERT_LT(styles, blocks) << saved;
    // Cuts out the list of styles, which is saved before the blocks. It holds one bracket for the
    // list and one for each style, so two brackets mean that the typed text added no style of its
    // own.
    const std::string list = saved.substr(styles, blocks - styles);
    EXPECT_EQ(std::count(list.begin(), list.end(), '['), 2) << "one style only: " << saved;
}

// Ten thousand characters typed at the end of a text all arrive, in order.
TEST(RichTextEditorContract, TenThousandCharactersTypedAtTheEndAreAllKept)
{
    TRef<TProcessClipbrd> clip = New<TProcessClipbrd>();
    test::TClipbrdScope clipScope{clip};
    test::TScriptedFormsScope forms;
    TRef<TIniFile> objects = test::IniFromText("[Obj1]\nSize=800,600\n");
    TRef<TIniFile> settings = test::IniFromText("");
    std::string typed;
    // Every seventh character is a space, so the text has words to wrap: it begins "abcdef
    // hijklm". The letters keep changing, so a character lost or swapped shows in the comparison.
    for (int i = 0; typed.size() < 10000; ++i)
        typed += i % 7 == 6 ? ' ' : char('a' + i % 26);
    typed.resize(10000);
    std::string before, after;
    ASSERT_TRUE(OpenRichTextEditor(objects.Get(), {u"Obj1"}, settings.Get(),
                                   [&](TRichTextEditorFrame* d) {
                                       RichTextStore::TTextStore* store = d->View->Store.Get();
                                       before = PlainText(store);
                                       // The caret goes to the end of the last paragraph. Only
                                       // there is the expected result simply the old text followed
                                       // by the typed one.
                                       const int32_t last = store->BlockCount() - 1;
                                       const RichTextStore::TTextPosition end{
                                           store->GetBlock(last)->Length(false), last};
                                       store->SetSelection(end, end);
                                       // Ten thousand separate edits are made, not one long
                                       // insertion, so a slip in the caret or in the joining of
                                       // runs at any step would show at the end.
                                       for (char c : typed)
                                           d->Editor->ReplaceSelection(UnicodeString(1, c));
                                       after = PlainText(store);
                                       return true;
                                   }));
    EXPECT_EQ(after, before + typed);
    EXPECT_NE(objects->ReadString(u"Obj1", u"RichText", u"").size(), 0u);
}

}  // namespace
}  // namespace kov

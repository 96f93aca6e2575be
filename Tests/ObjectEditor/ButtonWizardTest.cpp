// The button wizard without a display: the state tabs and their own check boxes, the rows'
// writes into the edited state, the preview's 3:1 size, and the preset browser's lists, save,
// replace, delete and reopen guard over preset files in a scratch folder.
#include "ObjectEditorBackEnd.h"
#include "qxKovButtonWizard.h"

#include "ControlLibTestUtil.h"
#include "PopupTestUtil.h"
#include "IniTestDoc.h"
#include "ProjectTestSupport.h"
#include "qxFrameColorHelper.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxIni.h"
#include "qxJSON.h"
#include "qxLocal.h"
#include "qxKovObjectPropList.h"
#include "qxKovObjectPropListCfg.h"
#include "qxKovObjectPropListRows.h"
#include "qxKovObjectProps.h"
#include "qxFrameCaption.h"
#include "qxFrameList.h"
#include "qxCommFrameControls.h"
#include "qxPopupForm.h"
#include "qxUTF8.h"
#include <optional>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

namespace kov::test {
namespace {

// A preset whose three states look alike, and one whose Hot sets its own border colour.
constexpr char16_t kPlainPreset[] =
    u"{Name:\"Plain\",None:{FillColor:{Type:0,Color1:\"FF0000FF\"},Border:{Radius:0.2,"
    u"Width:0.1,Color:\"FF000000\"}},Hot:{FillColor:{Type:0,Color1:\"FF0000FF\"},Border:{"
    u"Radius:0.2,Width:0.1,Color:\"FF000000\"}},Pressed:{FillColor:{Type:0,Color1:\"FF0000FF\"},"
    u"Border:{Radius:0.2,Width:0.1,Color:\"FF000000\"}}}";

// A wizard dialog over two scratch style folders, one for built-in and one for user presets. The
// folder globals are saved by the member initializers, before the constructor body replaces them,
// and the destructor puts them back so that other tests see the old folders. Folder and Ui are
// declared before Dialog, so they outlive it.
struct TWizardWorld {
    TProgramEnv Env;
    TTempFolder Folder;
    TFixedTree Ui;
    TRef<TButtonGenerationDialog> Dialog;
    TBtnWizardPanel* Panel = nullptr;
    UnicodeString SavedBuiltin = ButtonPresetsBuiltinFolder;
    UnicodeString SavedUser = ButtonPresetsUserFolder;

    explicit TWizardWorld(const std::string& builtinPresets = {},
                          const std::string& userPresets = {})
    {
        // Both folders must be in place before the dialog is created below, because it opens with
        // the presets found there.
        ButtonPresetsBuiltinFolder = Write("builtin", builtinPresets);
        ButtonPresetsUserFolder = Write("user", userPresets);
        Ui.Root->SetSize(560, 280);
        Dialog = TRef<TButtonGenerationDialog>::Adopt(
            new TButtonGenerationDialog(nullptr, Ui.Root.Get()));
        Panel = Dialog->Panel;
    }
    ~TWizardWorld()
    {
        // Disposed while the globals still point at the scratch folders; the reference itself goes
        // later with the members.
        Dialog->Dispose();
        ButtonPresetsBuiltinFolder = SavedBuiltin;
        ButtonPresetsUserFolder = SavedUser;
    }
    // A styles folder holding presets (none: the folder without a preset file).
    UnicodeString Write(const std::string& name, const std::string& presets)
    {
        const auto folder = Folder.Path() / name;
        std::filesystem::create_directories(folder / "ButtonThemes");
        // Empty text leaves the folder without a preset file, which is the state of a user who has
        // saved nothing. Otherwise the temporary stream closes the file at the end of the
        // statement, so it is complete before the dialog reads it.
        if (!presets.empty())
            std::ofstream(folder / "ButtonThemes" / "ButtonTheme.ini") << presets;
        return UTF8ToUnicode(folder.string() + "/");
    }
    std::string UserFile() const
    {
        // Reads the file from disk each time, so a test sees what was really written and not the
        // list in memory. A missing file gives an empty string.
        std::ifstream in(UnicodeToUTF8(ButtonPresetFilePath(ButtonPresetsUserFolder)));
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Index 0 holds the built-in presets and index 1 the user's.
    TButtonPresetList* User() const { return Dialog->PresetLists[1].Get(); }
    TButtonPresetManager* Manager() const { return Dialog->ButtonRow->Manager.Get(); }
};

// A preset block of a preset file.
std::string PresetBlock(const std::string& name, const std::string& color = "FF00FF00")
{
    // Only the None state gets a fill; the other states are left out. The colour text runs alpha,
    // blue, green, red, so "FF0000FF" loads as 0xFFFF0000, opaque red.
    return "object button:description\r\nValue={Name:\"" + name +
           "\",None:{FillColor:{Type:0,Color1:\"" + color + "\"}}}\r\nend\r\n";
}

UnicodeString PresetName(TJSONItem* tree)
{
    // A tree without a name gives an empty string, so a failed lookup shows up as a mismatch and
    // not as a crash.
    TJSONItem* n = TJSONList::FindByName(TJSONItem::AsList(tree), u"Name");
    return n ? TJSONItem::GetString(n) : UnicodeString();
}

void Pick(TOptionsProp* colorRow, uint32_t color)
{
    // The cast is unchecked, so the caller must pass a colour row.
    auto* row = static_cast<TOptionsProp_Color*>(colorRow);
    row->Swatch->SetColor(color);
    // Setting the swatch is only half of a user's choice; the change event is fired by hand so
    // that the row passes the colour on.
    row->GetEditor()->FireEvent(fcChange, nullptr);
}

TEST(ButtonWizard, OpensOnNoneWithoutOwnCheckBoxesAndHotFollowsNoneUntilChecked)
{
    TWizardWorld w;
    w.Dialog->LoadPreset(kPlainPreset);
    EXPECT_EQ(w.Panel->GetStateIndex(), 0);
    // None is the base the other states follow, so it has nothing to opt out of and its check box
    // pointers are null.
    EXPECT_EQ(w.Panel->FillCheck, nullptr);
    for (TOptionsProp* check : w.Panel->OwnChecks)
        EXPECT_EQ(check, nullptr) << "None has no own check boxes";

    w.Panel->SelectState(bsHot);
    ASSERT_EQ(w.Panel->GetStateIndex(), 1);
    ASSERT_NE(w.Panel->FillCheck, nullptr);
    EXPECT_EQ(w.Panel->FillCheck->GetText(), u"0");
    // The three groups are radius, width and border colour, in that order; the fill has its own
    // separate check box.
    for (int32_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        ASSERT_NE(w.Panel->OwnChecks[g], nullptr);
        EXPECT_EQ(w.Panel->OwnChecks[g]->GetText(), u"0");
    }
    EXPECT_FALSE(w.Panel->RadiusRow->GetEditor()->IsEnabled());
    EXPECT_FALSE(w.Panel->BorderColorRow->GetEditor()->IsEnabled());
    EXPECT_FALSE(w.Panel->FillTypeRow->GetEditor()->IsEnabled());
    // The row shows percent while the state stores a fraction: 0.2 appears as 20.
    EXPECT_EQ(w.Panel->RadiusRow->GetText(), u"20") << "None's radius shown";

    // None's border colour reaches Hot while Hot's check box is clear...
    w.Panel->SelectState(bsNone);
    Pick(w.Panel->BorderColorRow, 0xFF112233);
    TButtonStateParams hot;
    // The merged state is what Hot looks like in effect, with None's values wherever Hot has none
    // of its own. States[bsHot] holds only the stored fields, which is why the two are checked
    // separately.
    w.Panel->Generator->GetMergedState(hot, bsHot);
    EXPECT_EQ(hot.BorderColor, 0xFF112233u);
    // ...and is written into Hot's own fields by the switch to Hot.
    w.Panel->SelectState(bsHot);
    EXPECT_EQ(w.Panel->Generator->States[bsHot].BorderColor, 0xFF112233u);
    // Checked, Hot keeps its own colour whatever None does.
    w.Panel->OwnChecks[2]->SetText(u"1");
    EXPECT_TRUE(w.Panel->BorderColorRow->GetEditor()->IsEnabled());
    // From here the two colours differ, 0xFFAA0000 in Hot and 0xFF00AA00 in None, so a write in
    // either direction would be noticed.
    Pick(w.Panel->BorderColorRow, 0xFFAA0000);
    w.Panel->SelectState(bsNone);
    Pick(w.Panel->BorderColorRow, 0xFF00AA00);
    w.Panel->Generator->GetMergedState(hot, bsHot);
    EXPECT_EQ(hot.BorderColor, 0xFFAA0000u);
    EXPECT_EQ(w.Panel->Generator->States[bsNone].BorderColor, 0xFF00AA00u) << "None untouched";
}

TEST(ButtonWizard, RowsWriteIntoTheActiveStateOnly)
{
    struct {
        const char* Why;
        int32_t State;
    } const cases[] = {{"None", bsNone}, {"Pressed, own values", bsPressed}};
    // Each state gets its own dialog, so an edit made for None cannot reach Pressed by way of the
    // state switch.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        TWizardWorld w;
        w.Dialog->LoadPreset(kPlainPreset);
        w.Panel->SelectState(c.State);
        // A following state has its rows disabled, so Pressed needs its radius and width boxes
        // checked before the edits. None has no such boxes, and their pointers would be null.
        if (c.State != bsNone) {
            w.Panel->OwnChecks[0]->SetText(u"1");
            w.Panel->OwnChecks[1]->SetText(u"1");
        }
        // Percent in the rows, fractions in the state: 50 becomes 0.5 and 12.5 becomes 0.125.
        w.Panel->RadiusRow->SetText(u"50");
        w.Panel->WidthRow->SetText(u"12.5");
        const TButtonStateParams& s = w.Panel->Generator->States[c.State];
        EXPECT_DOUBLE_EQ(s.Radius, 0.5);
        EXPECT_DOUBLE_EQ(s.Width, 0.125);
        if (c.State != bsNone) {
            EXPECT_DOUBLE_EQ(w.Panel->Generator->States[bsNone].Radius, 0.2);
        }
        // This holds even after editing None, because Hot's stored fields are only refreshed when
        // Hot is selected. Its merged look would already follow.
        EXPECT_DOUBLE_EQ(w.Panel->Generator->States[bsHot].Radius, 0.2) << "Hot untouched";
    }
}

TEST(ButtonWizard, TheFillKindSetsTheColourCells)
{
    TWizardWorld w;
    w.Dialog->LoadPreset(kPlainPreset);
    struct {
        int32_t Kind;
        int32_t Cells;  // colour cells in the line
        const char* Why;
    } const cases[] = {
        {bfYGradient, 2, "start and end"},
        {bfH3Gradient, 3, "start, middle, end"},
        {bfMono, 1, "back to one"},
    };
    // All kinds run on one dialog, growing from two cells to three and then shrinking to one, so
    // the line has to be rebuilt both ways.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        const int32_t before = w.Panel->PreviewsMade;
        w.Panel->FillTypeRow->SetText(IntToStr(c.Kind));
        EXPECT_EQ(w.Panel->Generator->States[bsNone].FillType, c.Kind);
        EXPECT_GT(w.Panel->PreviewsMade, before) << "the preview follows at once";
        ASSERT_NE(w.Panel->FillColorLine, nullptr);
        std::vector<UnicodeString> names;
        // The line may hold other properties too; the cast keeps the colour cells only, in the
        // order they are shown.
        for (int32_t i = 0; i < w.Panel->FillColorLine->PropCount(); ++i)
            if (auto* p = dynamic_cast<TOptionsProp_Color*>(w.Panel->FillColorLine->GetProp(i)))
                names.push_back(p->GetEditor()->GetName());
        ASSERT_EQ(int32_t(names.size()), c.Cells);
        // The third colour was given the highest number but sits between the first and the second,
        // so the order on screen is 1, 3, 2.
        if (c.Cells == 3) {
            EXPECT_EQ(names[0], u"BTNSettings_Color1");
            EXPECT_EQ(names[1], u"BTNSettings_Color3") << "the middle colour in the middle";
            EXPECT_EQ(names[2], u"BTNSettings_Color2");
        }
    }
    // Counted after three changes of kind: the colour line was replaced each time and not added
    // again.
    EXPECT_EQ(w.Panel->Settings->LineCount(), 6) << "one colour line, never a second";
    Pick(w.Panel->ColorRows[0], 0x80102030);
    EXPECT_EQ(w.Panel->Generator->States[bsNone].Color1, 0x80102030u) << "alpha kept";
}

TEST(ButtonWizard, ThePreviewKeepsThreeToOne)
{
    // The tighter side decides. In 600 x 150 the height allows 150 * 3 = 450 of width; in 300 x
    // 200 the width allows 300 / 3 = 100 of height. Zero or negative room gives an empty size.
    struct {
        int32_t W, H, EW, EH;
    } const cases[] = {{600, 150, 450, 150}, {300, 200, 300, 100}, {0, 50, 0, 0}, {-5, -5, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
        const TSize s = ButtonPreviewSize(c.W, c.H);
        EXPECT_EQ(s.Width, c.EW);
        EXPECT_EQ(s.Height, c.EH);
    }
    TWizardWorld w;
    const TSize shown = w.Panel->PreviewSize;
    EXPECT_GT(shown.Width, 0);
    EXPECT_EQ(shown.Height, shown.Width / 3);
    EXPECT_EQ(w.Panel->Preview->Width(), shown.Width);
}

TEST(ButtonWizard, OpensOnTheFirstBuiltInPresetAndCancelKeepsTheTheme)
{
    TWizardWorld w(PresetBlock("Green") + PresetBlock("Blue", "FFFF0000"));
    EXPECT_EQ(w.Panel->Generator->Name, u"Green");
    EXPECT_EQ(w.Panel->Generator->States[bsNone].Color1, 0xFF00FF00u);

    // A custom theme is the "CustomBtn:" prefix followed by the preset text.
    UnicodeString theme = UnicodeString(u"CustomBtn:") + kPlainPreset;
    const UnicodeString before = theme;
    TObjectEditorBackEnd backEnd1Table;
    // The hook takes the place of showing the dialog: it edits the dialog like a user, and its
    // return value is Ok or Cancel. The radius is changed before Cancel so that a leaked edit
    // would alter the theme.
    backEnd1Table.ButtonWizard = [](TButtonGenerationDialog* d) {
        EXPECT_EQ(d->Panel->Generator->Name, u"Plain") << "the button's own preset";
        d->Panel->RadiusRow->SetText(u"40");
        return false;
    };
    std::optional<TBackEndScope<TObjectEditorBackEnd>> backEnd1(
        std::in_place, ObjectEditorBackEnd(), std::move(backEnd1Table));
    EXPECT_FALSE(RunButtonWizard(nullptr, theme, w.Ui.Root.Get()));
    EXPECT_EQ(theme, before);
    TObjectEditorBackEnd backEnd2Table;
    backEnd2Table.ButtonWizard = [](TButtonGenerationDialog* d) {
        d->Panel->RadiusRow->SetText(u"40");
        return true;
    };
    // Installed while the first scope is still alive, so this one has to end first; the reset
    // below sees to that.
    std::optional<TBackEndScope<TObjectEditorBackEnd>> backEnd2(
        std::in_place, ObjectEditorBackEnd(), std::move(backEnd2Table));
    // A theme that carries no preset of its own still comes back from Ok as a full custom one.
    UnicodeString plain = u"Default";
    EXPECT_TRUE(RunButtonWizard(nullptr, plain, w.Ui.Root.Get()));
    backEnd2.reset();
    ASSERT_EQ(plain.rfind(u"CustomBtn:", 0), 0u);
    auto g = New<TButtonGenerator>();
    // Skips the ten characters of "CustomBtn:" and leaves the preset text.
    g->LoadFromText(plain.substr(10));
    EXPECT_DOUBLE_EQ(g->States[bsNone].Radius, 0.4);
}

TEST(ButtonPresetMenu, SavingProposesAFreeNameAndWritesTheUserFile)
{
    // The proposed name can come from a translation, so the expected names are built from the same
    // lookup and not written out.
    const UnicodeString n = ButtonWizardText(u"BTNSettings_NewPresetName", u"My button?");
    const std::string n8 = UnicodeToUTF8(n);
    std::string upper = n8;
    // Changes the case of the existing name to show that the search for a free name ignores it.
    // The cast matters because std::toupper must not be given a negative value, which UTF-8 bytes
    // can be in a signed char.
    for (char& ch : upper)
        ch = char(std::toupper(uint8_t(ch)));
    // The number is the first one free: with the plain name taken the proposal ends in 1, and with
    // both of those taken it ends in 2.
    struct {
        std::string Existing;
        UnicodeString Proposal;
    } const cases[] = {
        {"", n},
        {PresetBlock(upper), n + u"1"},
        {PresetBlock(n8) + PresetBlock(n8 + "1"), n + u"2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Proposal));
        TWizardWorld w({}, c.Existing);
        const int32_t count = w.User()->GetCount();
        UnicodeString proposed;
        // Stands in for the name prompt: it notes the proposal and accepts it unchanged.
        w.Manager()->AskName = [&proposed](UnicodeString& name) {
            proposed = name;
            return true;
        };
        w.Manager()->SavePreset();
        EXPECT_EQ(proposed, c.Proposal);
        ASSERT_EQ(w.User()->GetCount(), count + 1);
        // The new preset goes to the end, so its index is the old count.
        EXPECT_EQ(PresetName(w.User()->GetItem(count)), c.Proposal);
        EXPECT_NE(w.UserFile().find(UnicodeToUTF8(c.Proposal)), std::string::npos);
    }
}

TEST(ButtonPresetMenu, ReplacingInOtherCaseKeepsThePlaceAndCancelWritesNothing)
{
    const std::string presets = PresetBlock("First") + PresetBlock("Second") + PresetBlock("Third");
    // The answer is the index of the button pressed in the question: 0 replaces, anything else
    // here cancels.
    for (const int32_t answer : {1, 0}) {
        SCOPED_TRACE(answer == 0 ? "Replace" : "Cancel");
        TWizardWorld w({}, presets);
        const std::string before = w.UserFile();
        // Gives the dialog a look that differs from all three stored presets, so the replacement
        // can be recognised.
        w.Dialog->LoadPreset(kPlainPreset);
        // Matches the stored "Second" apart from its case, which is enough to raise the question.
        w.Manager()->AskName = [](UnicodeString& name) {
            name = u"SECOND";
            return true;
        };
        UnicodeString asked;
        w.Manager()->Ask = [&](const UnicodeString& title, const UnicodeString& text,
                               const std::vector<UnicodeString>&) {
            asked = title;
            EXPECT_NE(text.find(u"SECOND"), UnicodeString::npos);
            return answer;
        };
        w.Manager()->SavePreset();
        EXPECT_EQ(asked, u"SECOND");
        // The count is the same for both answers, as a replacement takes over the old entry and is
        // not added at the end.
        ASSERT_EQ(w.User()->GetCount(), 3);
        if (answer != 0) {
            EXPECT_EQ(w.UserFile(), before);
            EXPECT_EQ(PresetName(w.User()->GetItem(1)), u"Second");
            continue;
        }
        EXPECT_EQ(PresetName(w.User()->GetItem(1)), u"SECOND") << "in its place";
        EXPECT_EQ(PresetName(w.User()->GetItem(2)), u"Third");
        // The three blocks use FF00FF00 only, so this colour can only come from the newly saved
        // look.
        EXPECT_NE(w.UserFile().find("FF0000FF"), std::string::npos) << "the new look written";
    }
}

// The browser's lists as the popup shows them: "+name" a preset with a delete button,
// "name" one without, "> text" the entry that opens the saved presets.
std::vector<std::string> Entries(TFrameList* list)
{
    std::vector<std::string> out;
    // A null list gives an empty result, so a side list that is not there can be compared like any
    // other. Items that are neither kind of entry are passed over.
    for (int32_t i = 0; list && i < list->GetCount(); ++i) {
        TFrameListItem* item = list->GetItem(i);
        const std::string text =
            item->FindCaption() ? UnicodeToUTF8(item->FindCaption()->GetText()) : "";
        if (dynamic_cast<TButtonSubListItem*>(item))
            out.push_back("> " + text);
        else if (auto* preset = dynamic_cast<TButtonListItem*>(item))
            out.push_back((preset->DeleteButton ? "+" : "") + text);
    }
    return out;
}

TEST(ButtonPresetMenu, BuiltInPresetsCannotBeDeletedNorSavedInto)
{
    TPopupScope popups;  // the browser's popup on windowless services
    TWizardWorld w(PresetBlock("Green"), PresetBlock("Mine"));
    TButtonPresetManager* m = w.Manager();
    TPopupForm* shown = nullptr;
    // Keeps the popup so that the test can tell it was really shown.
    m->OnPopup = [&shown](TPopupForm* popup) { shown = popup; };
    m->ShowPopup();
    ASSERT_NE(shown, nullptr);
    // The saved presets' entry on top, the built-in ones below without a delete button.
    EXPECT_EQ(Entries(m->GetMainList()),
              (std::vector<std::string>{"> " + UnicodeToUTF8(GetTranslation(
                                                    u"ButtonWizzardDialog", u"SubListCaption",
                                                    u"Saved presets?")),
                                        "Green"}));
    EXPECT_FALSE(m->SubListShown());
    m->GetMainList()->GetItem(0)->Click();
    ASSERT_TRUE(m->SubListShown());
    EXPECT_EQ(Entries(m->GetSubList()), (std::vector<std::string>{"+Mine"}));
    // Index 0 is the entry for the saved presets, so the first built-in preset is at 1.
    auto* green = static_cast<TButtonListItem*>(m->GetMainList()->GetItem(1));
    ASSERT_NE(green->Thumbnail, nullptr) << "the rendered look before the name";
    // The look is rendered taller than 26 while the picture in the list is not, so the list must
    // be using a reduced size.
    EXPECT_GT(green->Look->Params.Height, 26);
    EXPECT_LE(green->Thumbnail->Height(), 26) << "a level of the look about a row high";

    int32_t asked = 0;
    // Agrees to every question, so a preset that survives was protected by the manager and not by
    // the answer.
    m->Ask = [&asked](const UnicodeString&, const UnicodeString&,
                      const std::vector<UnicodeString>&) {
        ++asked;
        return 0;
    };
    // The first preset of list 0, the built-in one. The request is dropped before the question is
    // even asked.
    m->DeletePreset(0, 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(w.Dialog->PresetLists[0]->GetCount(), 1);
    auto* mine = static_cast<TButtonListItem*>(m->GetSubList()->GetItem(0));
    // The user's preset goes by way of its own button: one question, then it leaves the list, the
    // file and the side list. With no saved preset left, the entry that opened the side list goes
    // too.
    mine->DeleteButton->Click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.User()->GetCount(), 0);
    EXPECT_EQ(w.UserFile().find("Mine"), std::string::npos);
    EXPECT_FALSE(m->SubListShown()) << "nothing left to show beside the list";
    EXPECT_EQ(Entries(m->GetMainList()), (std::vector<std::string>{"Green"}));

    // Without any writable list a save does nothing.
    w.Dialog->PresetLists.pop_back();
    // Fails the test if it is called, since the save has to stop before asking for a name when
    // only the built-in list is left.
    m->AskName = [](UnicodeString&) {
        ADD_FAILURE() << "no name asked";
        return true;
    };
    m->SavePreset();
    EXPECT_EQ(w.Dialog->PresetLists[0]->GetCount(), 1);
}

TEST(ButtonPresetMenu, ChoosingAPresetLoadsItAndNoUserPresetsMeansNoSavedEntry)
{
    TPopupScope popups;  // the browser's popup on windowless services
    TWizardWorld w(PresetBlock("Green") + PresetBlock("Red", "FF0000FF"));
    TButtonPresetManager* m = w.Manager();
    m->OnPopup = [](TPopupForm*) {};
    m->ShowPopup();
    ASSERT_EQ(Entries(m->GetMainList()), (std::vector<std::string>{"Green", "Red"}))
        << "no saved-presets entry yet";
    // With no saved-presets entry on top, index 1 is the second preset itself.
    m->GetMainList()->GetItem(1)->Click();
    EXPECT_EQ(w.Panel->Generator->Name, u"Red");
    EXPECT_EQ(w.Panel->Generator->States[bsNone].Color1, 0xFFFF0000u) << "red";
}

TEST(ButtonPresetMenu, AClickThatClosedTheMenuDoesNotReopenIt)
{
    TPopupScope popups;  // the browser's popup on windowless services
    TWizardWorld w;
    int64_t now = 10000;
    int32_t shown = 0;
    TPopupForm* open = nullptr;
    // The manager takes its time from this variable, so the test sets the delay exactly and does
    // not have to sleep.
    w.Manager()->Now = [&now] { return now; };
    w.Manager()->OnPopup = [&](TPopupForm* popup) {
        ++shown;
        open = popup;
    };
    // Runs the popup's own close handler, which is how the manager learns when the menu closed.
    auto close = [&] { open->OnClose(open); };
    w.Manager()->ShowPopup();
    EXPECT_EQ(shown, 1);
    close();
    now += 200;
    w.Manager()->ShowPopup();
    EXPECT_EQ(shown, 1) << "within 500 ms of closing";
    // Now 600 ms after closing, but only 400 ms after the refused attempt. The menu opens, so a
    // refused click does not start the wait again.
    now += 400;
    w.Manager()->ShowPopup();
    EXPECT_EQ(shown, 2);
    close();
}

// The side list opens once the mouse has rested half a second on its entry.
TEST(ButtonPresetMenu, TheSavedPresetsOpenAfterTheMouseRests)
{
    TPopupScope popups;  // the browser's popup on windowless services
    TWizardWorld w(PresetBlock("Green"), PresetBlock("Mine") + PresetBlock("Also"));
    TButtonPresetManager* m = w.Manager();
    int64_t now = 1000;
    // A clock moved by hand, so that the rest of the mouse is measured exactly.
    m->Now = [&now] { return now; };
    m->OnPopup = [](TPopupForm*) {};
    m->ShowPopup();
    auto* entry = dynamic_cast<TButtonSubListItem*>(m->GetMainList()->GetItem(0));
    ASSERT_NE(entry, nullptr);
    TMouseEx move;
    move.Kind = fkMove;
    // The move starts the wait at 1000. The entry then compares the clock on each Update: 1300 is
    // too early, and 1600 is past the half second.
    entry->MouseEvent(move);
    now += 300;
    entry->Update();
    EXPECT_FALSE(m->SubListShown()) << "not yet";
    now += 300;
    entry->Update();
    ASSERT_TRUE(m->SubListShown());
    EXPECT_EQ(Entries(m->GetSubList()), (std::vector<std::string>{"+Mine", "+Also"}));
}

TEST(ButtonPresetMenu, AnUnwritablePresetFileIsReportedAndThePresetStays)
{
    TWizardWorld w;
    // A file where the preset folder must be: nothing can be written below it.
    const auto blocker = w.Folder.Path() / "blocked";
    // Written as a plain file, so creating a folder below this path has to fail on any system.
    std::ofstream(blocker) << "x";
    // Redirected after the dialog has loaded its lists, so only the save meets the bad path.
    w.User()->FilePath = UTF8ToUnicode((blocker / "ButtonThemes" / "ButtonTheme.ini").string());
    UnicodeString reported;
    w.Dialog->OnWriteError = [&reported](const UnicodeString& text) { reported = text; };
    w.Manager()->AskName = [](UnicodeString&) { return true; };
    w.Manager()->SavePreset();
    // The message must name the path, so that the user can see which file could not be written.
    EXPECT_NE(reported.find(u"blocked"), UnicodeString::npos);
    EXPECT_EQ(w.User()->GetCount(), 1) << "kept for the rest of the dialog";
}

TEST(ButtonStyleRow, CustomOpensTheWizardForEveryButtonAndCancelChangesNothing)
{
    TFixedTree ui;
    TKovObjectPropList* list = CreateObjectPropList(ui.Root.Get());
    list->SetBoundsRect({0, 0, 320, 400});
    // Two buttons with different themes, one custom and one default, so the test can tell whose
    // preset the wizard gets and whether both are changed.
    TRef<TIniFile> doc = IniDocFromText(
        "[Slide1]\nobject Container:Root\n"
        "object A:Button\nGUID={A}\nTheme=CustomBtn:{Name:\"Mine\"}\nend\n"
        "object B:Button\nGUID={B}\nTheme=Default\nend\nend\n");
    auto root = New<TKovObjectProps>();
    root->LoadFromNode(TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"Container"),
                       TKovSlideTimes{5000, 0, 0});
    std::vector<TKovObjectProps*> both{root->Children[0], root->Children[1]};
    list->SetObjects(both);
    TSimplePropHelper* row = nullptr;
    // Rows are looked up by key because their position in the list is not fixed by this test;
    // empty slots are skipped.
    for (const auto& r : list->Rows)
        if (r && r->Row->Key == u"Theme")
            row = r.Get();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->Visible);
    auto theme = [&](int i) { return root->Children[size_t(i)]->ReadString(u"Theme", {}); };
    // Cancel has to come first: it leaves the themes as they were, and the Ok pass needs those
    // same starting values.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "Ok" : "Cancel");
        UnicodeString given;
        int32_t records = 0;
        // Adds 1 for a change of the kind pckStatic and 0 for others. Two buttons change with Ok,
        // but only one record may be reported.
        list->OnChange = [&](const TPropChangeInfo& i) { records += i.Kind == pckStatic; };
        // Plays the wizard: it notes the theme it was given and writes the new one only when the
        // pass stands for Ok.
        list->OnButtonWizard = [&](UnicodeString& t) {
            given = t;
            if (ok)
                t = u"CustomBtn:{Name:\"New\"}";
            return ok;
        };
        // Puts the choice into the editor first; the Changed call below then makes the row act on
        // it and open the wizard.
        row->SetEditorValue(u"Custom");
        row->Changed(false);
        EXPECT_EQ(given, u"CustomBtn:{Name:\"Mine\"}") << "the first button's preset";
        EXPECT_EQ(records, ok ? 1 : 0);
        EXPECT_EQ(theme(0), ok ? u"CustomBtn:{Name:\"New\"}" : u"CustomBtn:{Name:\"Mine\"}");
        // The second button never had a custom preset, yet Ok gives it the same theme as the
        // first, while Cancel leaves it at "Default".
        EXPECT_EQ(theme(1), ok ? u"CustomBtn:{Name:\"New\"}" : u"Default");
    }
}

}  // namespace
}  // namespace kov::test

// The main window's layout and bars on the SDL offscreen driver: strip heights and the lower
// area's limits, the splitter's height kept across a restart, the six bars built from the
// committed catalogue and arrangement, ids outside the catalogue not made, every item's click
// running its command, the open button's arrow, and item states following the project. The
// "res:" pictures as a table.
#include "KovProject.h"
#include "ProgramTypes.h"
#include "StudioTestSupport.h"
#include "UnitMainLayout.h"
#include "UnitMainToolbars.h"
#include "qxFrameToolBar.h"
#include "qxIni.h"
#include "qxIniUndo.h"
#include "qxKOVDialogTheme.h"
#include "qxStdFrameControls.h"
#include "qxToolBarStore.h"
#include <map>

namespace kov {
namespace {

using test::MainWindowTest;

// The "res:" prefix and the name are matched without regard to case, but only a lower-case ".bmp"
// is cut off, and it may be missing altogether. An unknown name, a missing prefix or an empty
// reference gives no image instead of a fallback.
TEST(MainToolbarImages, OnlyResNamesWithALowerCaseBmpEndingAreBuiltIn)
{
    struct {
        const char16_t* Reference;
        bool BuiltIn;
    } const cases[] = {
        {u"res:btnsave.bmp", true},          {u"RES:BtnSave.bmp", true},
        {u"res:btnsave", true},              {u"res:buttonpreviewex.bmp", true},
        {u"res:btnsave.BMP", false},         // the name keeps ".BMP" and matches nothing
        {u"res:btnunknown.bmp", false},      {u"btnsave.bmp", false},
        {u"", false},
    };
    for (const auto& k : cases) {
        // The picture is asked for at 16 and must come back 16 by 16.
        TRef<TImage> image = ResolveButtonImage(k.Reference, 16);
        EXPECT_EQ(bool(image), k.BuiltIn) << UnicodeToUTF8(k.Reference);
        if (image) {
            EXPECT_EQ(image->Params.Width, 16);
            EXPECT_EQ(image->Params.Height, 16);
        }
    }
}

class GuiMainToolbars : public MainWindowTest {
protected:
    // The base goes first, because it provides the Env that the files are written to. The window
    // is not opened here: each test calls Open, which then finds both toolbar files in place.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        for (const char* f : {"toolbarconf.ini", "toolbar-default.ini"})
            Env->Write(std::string("bin/") + f, ReadText((std::string(KOV_STUDIO_DATA "/") + f).c_str()));
    }
    TToolBarHelper* Bar(const char16_t* name) { return Frame->ToolEvents->Store->GetToolBar(name); }
    // Gives the ids in the bar's own order, so a comparison also checks the arrangement. A bar
    // that does not exist yields an empty list, the same as a bar without items.
    std::vector<UnicodeString> Ids(const char16_t* name)
    {
        std::vector<UnicodeString> ids;
        TToolBarHelper* bar = Bar(name);
        for (int32_t i = 0; bar && i < bar->GetCount(); ++i)
            ids.push_back(bar->GetItemId(i));
        return ids;
    }
};

TEST_F(GuiMainToolbars, StripsAndLowerAreaLimitsAtScaleOne)
{
    ASSERT_NE(Open(), nullptr);
    TKOVFormHorzPanel* p = Frame->HorzPanel;
    ASSERT_TRUE(p);
    EXPECT_EQ(p->TopStrip->Height(), 33);
    EXPECT_EQ(p->BottomStrip->Height(), 41);
    EXPECT_EQ(p->StatusStrip->Height(), 23);
    // Read from the bottom up: the status strip ends at the panel's lower edge and the bottom
    // strip ends where the status strip begins, with no gap between them.
    EXPECT_EQ(p->StatusStrip->GetPosition().Y + 23, p->Height());
    EXPECT_EQ(p->BottomStrip->GetPosition().Y + 41, p->StatusStrip->GetPosition().Y);
    EXPECT_EQ(p->LowerArea->Height(), 180) << "the default slide list height";
    // One pixel below the top strip: 33 + 1 = 34.
    EXPECT_EQ(p->UpperArea->GetPosition().Y, 34);
    // One height inside the limits is taken as it is, one below and one above are held at the
    // limit. The upper limit depends on the window's height, so it is worked from the panel and
    // not written as a number.
    struct {
        int32_t Asked, Got;
    } const cases[] = {
        {200, 200},
        {100, 140},  // at least 140
        {5000, p->Height() - p->HorzSplitter->Height() - 70},  // the upper area keeps 70
    };
    for (const auto& k : cases) {
        p->SetLowerAreaHeight(k.Asked);
        EXPECT_EQ(Frame->LayoutState.SlideViewHeight, k.Got) << k.Asked;
    }
}

TEST_F(GuiMainToolbars, ASplitterMoveIsStoredAndComesBackAfterARestart)
{
    ASSERT_NE(Open(), nullptr);
    TKOVFormHorzPanel* p = Frame->HorzPanel;
    // 60 up from where the bar stands with the default height of 180, which makes the stored
    // height 180 + 60 = 240.
    const int32_t y = p->HorzSplitter->GetPosition().Y - 60;
    p->HorzSplitter->SetPosition(0, y);  // as a drag moves it
    const int32_t stored = Frame->LayoutState.SlideViewHeight;
    EXPECT_EQ(stored, 240);
    // Only the two copied numbers, stored and y, are used after this point; p belongs to the
    // window that has just closed. The bar returns to the same y only if the new window has the
    // same height.
    ASSERT_TRUE(CloseWindow());
    FreeKovProgram();
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Frame->LayoutState.SlideViewHeight, stored);
    EXPECT_EQ(Frame->HorzPanel->HorzSplitter->GetPosition().Y, y);
}

TEST_F(GuiMainToolbars, BarsFromTheCommittedFilesRunTheirCommands)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(Frame->ToolEvents);
    EXPECT_EQ(Ids(u"top-right"), (std::vector<UnicodeString>{u"preview", u"publish"}));
    EXPECT_EQ(Ids(u"top-left").size(), 11u);
    EXPECT_EQ(Ids(u"bottom-right").size(), 5u);
    EXPECT_EQ(Ids(u"statusbar-left").size(), 3u);

    // Every command the bars reach, recorded instead of run.
    std::vector<std::string> ran;
    // The key is the command's group and id, the same pair RunCommand takes. Each entry is
    // replaced below, so a click proves which command it reaches without opening a dialog or
    // changing the project.
    const std::map<std::pair<int32_t, int32_t>, std::string> commands = {
        {{4, 10002}, "NewProject"},   {{4, 10003}, "OpenProjectDialog"},
        {{4, 10004}, "SaveProject"},  {{4, 11014}, "PreviewShow"},
        {{4, 12004}, "ProjectOptions"}, {{2, 3009}, "SlideOptions"},
        {{2, 3010}, "ChooseSlideStyle"}, {{2, 3011}, "OpenObjectEditor"},
        {{2, 3005}, "DeleteSlides"},  {{2, 3019}, "ReplaceSlideFile"},
        {{4, 14007}, "FullScreenFileList"}, {{4, 14008}, "ToggleSlidesMaximized"},
        {{4, 12002}, "Undo"},         {{4, 12003}, "Redo"},
    };
    // The name is copied into each recorder, while ran is held by reference, so the recorders are
    // good only within this test.
    for (const auto& [key, name] : commands)
        Frame->Command(key.first, key.second) = {
            name, [&ran, command = name](TAction*) { ran.push_back(command); }};
    // The item's id does not always match the command's name: "fullscreen" maximises the slide
    // list, and "btnfilelistfullscreen" is the one for the file list.
    struct {
        const char16_t* Id;
        const char* Ran;  // nil: nothing runs at once
    } const clicks[] = {
        {u"newproject", "NewProject"},   {u"openproject", "OpenProjectDialog"},
        {u"saveproject", "SaveProject"}, {u"undo", "Undo"},
        {u"redo", "Redo"},               {u"projectoptions", "ProjectOptions"},
        {u"slideoptions", "SlideOptions"}, {u"slidestyle", "ChooseSlideStyle"},
        {u"objectsandanimation", "OpenObjectEditor"}, {u"preview", "PreviewShow"},
        {u"removeslide", "DeleteSlides"}, {u"changepicture", "ReplaceSlideFile"},
        {u"fullscreen", "ToggleSlidesMaximized"},
        {u"btnfilelistfullscreen", "FullScreenFileList"},
        {u"publish", nullptr},           // not armed by a press on it
        {u"addsound", nullptr},          // request 3
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(UnicodeToUTF8(c.Id));
        TFrameControl* item = Frame->ToolEvents->Store->FindItem(c.Id);
        ASSERT_TRUE(item);
        ran.clear();
        // The number of notes before the click, so that the search below sees only what this click
        // added and not a note from an earlier row.
        const size_t notes = Notes.size();
        // Items follow the project's state, and several, such as undo, are disabled in an empty
        // project. Enabling each one by hand lets the click through, whatever that state is.
        item->SetEnabled(true);
        item->Click();
        // Compares the whole list, so a click that ran its command twice, or a second command as
        // well, fails too.
        EXPECT_EQ(ran, c.Ran ? std::vector<std::string>{c.Ran} : std::vector<std::string>{});
        EXPECT_NE(std::find(Notes.begin() + long(notes), Notes.end(),
                            "Toolbar:" + UnicodeToUTF8(c.Id)),
                  Notes.end());
    }
    // The open button's arrow part asks for the recent projects' list.
    auto* open = dynamic_cast<TFrameSpeedButton*>(Frame->ToolEvents->Store->FindItem(u"openproject"));
    ASSERT_TRUE(open && open->GetDropDown());
    ran.clear();
    // Part 2 stands for the arrow. The same button and id then post request 4 and must not run
    // OpenProjectDialog, which a plain click on the button did above.
    open->ClickedPart = 2;
    Frame->ExecuteToolbarItem(open, u"openproject");
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(Notes.back(), "Post:4");
}

// The lines are read as item1, item2 and so on until a number is missing, so item6 is never
// reached. A line that is read but not used does not end the reading: the unknown item1 is skipped
// and item2 still gives its button.
TEST_F(GuiMainToolbars, AnIdOutsideTheCatalogueIsNotMadeAndHiddenLinesAreLeftOut)
{
    ASSERT_NE(Open(), nullptr);
    auto doc = New<TIniFile>();
    TIniSection* s = doc->ForceSection(u"top-left");
    TIniList::WriteString(s, u"item1", u"nosuchitem,1");
    TIniList::WriteString(s, u"item2", u"saveproject,1");
    TIniList::WriteString(s, u"item3", u"undo,0");
    // A line without the ",1" counts as hidden, just like one with ",0".
    TIniList::WriteString(s, u"item4", u"redo");
    TIniList::WriteString(s, u"item6", u"newproject,1");  // after the gap: not read
    // The layout replaces all bars and not only those named in it, which is why top-right ends up
    // empty.
    Frame->ToolEvents->LoadToolbarLayout(doc.Get());
    EXPECT_EQ(Ids(u"top-left"), std::vector<UnicodeString>{u"saveproject"});
    EXPECT_TRUE(Ids(u"top-right").empty()) << "a missing section empties its bar";
}

// Checks the same items before and after the project has slides, so an item that is simply always
// on or always off fails one of the two halves.
TEST_F(GuiMainToolbars, ItemStatesFollowTheProject)
{
    ASSERT_NE(Open(), nullptr);
    TToolBarStore* store = Frame->ToolEvents->Store.Get();
    TKovProject* project = Frame->GetProject();
    ASSERT_TRUE(project && project->Slides);
    EXPECT_FALSE(store->IsItemEnabled(u"preview"));
    EXPECT_FALSE(store->IsItemEnabled(u"publish")) << "publishing needs slides";
    EXPECT_FALSE(store->IsItemEnabled(u"undo"));
    EXPECT_FALSE(store->IsItemEnabled(u"removeslide"));
    project->Slides->AddNew(false);
    project->Slides->AddNew(false);
    project->Slides->SetCurrentIndex(1, false);
    // The notice is what makes the items take on the new state, so the states are read only after
    // it.
    project->NotifyChange(kProjectSlideSelected, nullptr);
    EXPECT_TRUE(store->IsItemEnabled(u"preview"));
    EXPECT_TRUE(store->IsItemEnabled(u"publish"));
    // The expected value is taken from the project, not fixed, because the rule under test is that
    // removing follows the selection, whatever selection the two new slides leave. Redo is
    // compared with the undo object in the same way.
    const bool selected = project->Slides->GetSelectedCount() > 0;
    EXPECT_EQ(store->IsItemEnabled(u"removeslide"), selected);
    EXPECT_EQ(store->IsItemEnabled(u"redo"), project->Undo && project->Undo->CanRedo());
}

// Publishing takes two steps: a left press on the item sets PublishArmed, and the click that
// follows uses it up. A click with no press before it posts nothing, as the table of clicks above
// also shows.
TEST_F(GuiMainToolbars, APressOnThePublishItemArmsOneClick)
{
    ASSERT_NE(Open(), nullptr);
    TFrameControl* publish = Frame->ToolEvents->Store->FindItem(u"publish");
    ASSERT_TRUE(publish);
    TMouseEx press;
    press.Kind = fkDown;
    press.Button = fbLeft;
    // Fires the mouse event straight at the item, so only the press is handled and no click
    // follows by itself.
    publish->FireEvent(fcMouseEvent, &press);
    EXPECT_TRUE(Frame->ToolEvents->PublishArmed);
    Frame->ExecuteToolbarItem(publish, u"publish");
    EXPECT_EQ(Notes.back(), "Post:2") << "the publish menu's request";
    EXPECT_FALSE(Frame->ToolEvents->PublishArmed);
    // Only the notes from here on are searched, since the first click's "Post:2" is still in the
    // list.
    const size_t notes = Notes.size();
    Frame->ExecuteToolbarItem(publish, u"publish");
    EXPECT_EQ(std::count(Notes.begin() + long(notes), Notes.end(), "Post:2"), 0)
        << "a second click without a press";
}

TEST_F(GuiMainToolbars, TabletModeSpacesTheTopBarsAndDropsTheOpenArrow)
{
    ASSERT_NE(Open(), nullptr);
    // Looked up once and used after both switches, so the mode has to change the existing button
    // and must not build a new one.
    auto* open = dynamic_cast<TFrameSpeedButton*>(Frame->ToolEvents->Store->FindItem(u"openproject"));
    ASSERT_TRUE(open);
    Frame->ToolEvents->SetTabletMode(true);
    EXPECT_EQ(Bar(u"top-left")->GetSpacing(), 10);
    EXPECT_EQ(Bar(u"top-right")->GetSpacing(), 10);
    EXPECT_FALSE(open->GetDropDown());
    Frame->ToolEvents->SetTabletMode(false);
    EXPECT_EQ(Bar(u"top-left")->GetSpacing(), 0);
    EXPECT_TRUE(open->GetDropDown());
}

TEST_F(GuiMainToolbars, FileProgressShowsItsCountsInTheStatusBar)
{
    ASSERT_NE(Open(), nullptr);
    // Gathers what the hook receives, one entry a call and in order, for a single comparison at
    // the end. The hook gets the bare text and a percentage, while the status bar shows the text
    // with its counts.
    std::vector<std::pair<std::string, int32_t>> hooked;
    Frame->ProgressHook = [&](TRefObject*, const UnicodeString& text, int32_t percent) {
        hooked.emplace_back(UnicodeToUTF8(text), percent);
    };
    UnicodeString caption;
    // 3 of 8 is 37.5 percent, which the hook must receive as 38.
    Frame->FileProgress(nullptr, 3, 8);
    Frame->ToolEvents->Store->GetItemCaption(caption, u"mediafilename");
    EXPECT_EQ(UnicodeToUTF8(caption), "Converting images... 3 of 8");
    // A total of 0 chooses the other text and reports 0 percent, so nothing is divided by the
    // total.
    Frame->FileProgress(nullptr, 5, 0);
    Frame->ToolEvents->Store->GetItemCaption(caption, u"mediafilename");
    EXPECT_EQ(UnicodeToUTF8(caption), "Creating the show... 5 of 0")
        << "no total: the creating text";
    // More done than the total: 9 of 8 would be 112.5 percent and is held at 100.
    Frame->FileProgress(nullptr, 9, 8);
    EXPECT_EQ(hooked, (std::vector<std::pair<std::string, int32_t>>{
                          {"Converting images", 38},
                          {"Creating the show", 0},
                          {"Converting images", 100}}))
        << "rounded and clamped to 0..100";
}

TEST_F(GuiMainToolbars, APreviewedLayoutIsAppliedAndTheSavedOneComesBack)
{
    ASSERT_NE(Open(), nullptr);
    // Kept from the start as the measure for the end: the preview must be gone again without a
    // trace.
    const std::vector<UnicodeString> shipped = Ids(u"top-left");
    Frame->ApplyToolbarLayout(nullptr);
    EXPECT_EQ(Ids(u"top-left"), shipped) << "nil changes nothing";
    auto preview = New<TIniFile>();
    TIniList::WriteString(preview->ForceSection(u"top-left"), u"item1", u"undo,1");
    // Set before the preview, so the rebuilt bars have a state to pick up; the check on
    // "saveproject" at the end depends on it.
    GetKovProgram()->ProjectModified = true;
    Frame->ToolbarLayoutChanged(preview.Get());
    EXPECT_EQ(Ids(u"top-left"), std::vector<UnicodeString>{u"undo"});
    EXPECT_NE(NoteAt("SlideCounters"), -1);
    // Cancelling the preferences applies the stored arrangement again.
    auto stored = New<TIniFile>();
    // Reads the arrangement from the program's own file. This gives the first layout back only
    // because the preview was applied to the bars and never written to that file.
    stored->LoadFromFile(GetKovProgram()->ToolbarFile);
    Frame->ApplyToolbarLayout(stored.Get());
    EXPECT_EQ(Ids(u"top-left"), shipped);
    // The button was absent during the preview and has been made again, so it must have been given
    // the project's present state along with its place.
    EXPECT_TRUE(Frame->ToolEvents->Store->IsItemEnabled(u"saveproject")) << "the project is modified";
    // Taken down again, so the window does not close on a project marked as modified.
    GetKovProgram()->ProjectModified = false;
}

}  // namespace
}  // namespace kov

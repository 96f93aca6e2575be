// The preferences dialog over the program's options: its rows bound to "apr.ini", the held
// settings written on Ok, the Toolbars and Templates pages, and what the main window does
// after it closes.
#include "FileDialogScope.h"
#include "KovMainSettings.h"
#include "KovToolbarProfile.h"
#include "KovProject.h"
#include "KovProjectHeader.h"
#include "KovUndo.h"
#include "ProgramTypes.h"
#include "StudioTestSupport.h"
#include "UnitPreferences2.h"
#include "qxFormServices.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxGroupCheckListBox.h"
#include "qxIni.h"
#include "qxKovSlideView.h"
#include "qxKovTimeline.h"
#include "qxSlidePanel.h"
#include "qyFileUtils.h"
#include "qxColorProfile.h"
#include "qxStrings.h"
#include "winDialogs.h"
#include "StudioSeam.h"
#include <filesystem>

namespace kov::test {
namespace {

// The fixture runs the dialog in two ways. OpenDialog() makes a dialog without the main window,
// held by Form; tests that call Open() get theirs from the main window through
// Frame->PreferencesModal. Both kinds work on the one program object, so what one dialog writes is
// there for the next to read.
class GuiPreferences : public MainWindowTest {
protected:
    void TearDown() override
    {
        // A test may stop with an open, changed project. Clearing the flag and giving the save
        // question a fixed answer, both before the base class tears down, keep the closing window
        // from waiting for a person.
        if (Frame) {
            GetKovProgram()->ProjectModified = false;
            Frame->Questions.SaveChanges = [] { return 1; };
        }
        if (Form)
            Free(Form);
        Form = nullptr;
        MainWindowTest::TearDown();
    }
    TKovProgram* Program() { return GetKovProgram(); }
    TIniFile* Ini() { return Program()->GetSettingsIni(); }
    // Replaces a dialog that is still open, so a test can go straight from Ok() to the next
    // OpenDialog(). Pointers to rows or controls of the earlier dialog are invalid afterwards.
    TKovPreferencesFrame* OpenDialog()
    {
        if (Form)
            Free(Form);
        Form = CreateFormServices(4, false);
        Dlg = CreatePreferencesFrame(Form);
        // Deleting asks first; the fixed yes lets the template tests delete without a message box.
        Dlg->ConfirmDelete = [] { return true; };
        return Dlg;
    }
    // Closes without ApplySettings(), which is how these tests play Cancel. Anything to be checked
    // on Dlg must be read before this call, because Dlg is null after it.
    void CloseDialog()
    {
        Free(Form);
        Form = nullptr;
        Dlg = nullptr;
    }
    // The row bound to spec on any page.
    TOptionsProp* Row(const UnicodeString& spec)
    {
        // Compares the whole spec text, default included, so ":Main:sav_autosave:0" is found but
        // ":Main:sav_autosave" is not. The stop flag ends the walk over one page; the test of
        // found in the loop ends the walk over the pages.
        TOptionsProp* found = nullptr;
        for (int32_t p = 0; p < ppPageCount && !found; ++p)
            Dlg->Page(p)->ForEachProp(
                [&](TOptionsProp* prop, bool& stop) {
                    if (prop->GetName() == spec) {
                        found = prop;
                        stop = true;
                    }
                },
                false);
        // A missing row is recorded as a failure and null is returned, as an ASSERT cannot be used
        // in a function that returns a value. Callers that chain straight on the result need the
        // row to exist.
        EXPECT_NE(found, nullptr) << UnicodeToUTF8(spec);
        return found;
    }
    // Applies the settings but leaves the dialog alive, so a test can still read RestartRequired,
    // MoveProgress and the like after Ok.
    void Ok()
    {
        Dlg->ApplySettings();
        Dlg->ModalOk = true;
    }
    std::filesystem::path UserFolder() const
    {
        return std::filesystem::path(UnicodeToUTF8(GetKovProgram()->UserConfigFolder));
    }

    // Set while a dialog made by OpenDialog() exists. The dialog goes with its form, so Form is
    // what gets freed, not Dlg.
    TFormServices* Form = nullptr;
    // Also borrowed for a dialog the main window owns, so that Row() can search it; Form stays
    // null then and TearDown() leaves that dialog alone.
    TKovPreferencesFrame* Dlg = nullptr;
};

// In each row of the table Stored differs from Default and Typed differs from Stored. A row that
// ignores the document, or an Ok that writes nothing, therefore fails.
struct TRowCase {
    // Section, key and default, parted by colons: ":Main:sav_autosaveminutes:7" is the key
    // sav_autosaveminutes in [Main], read as 7 while it is missing. A new row must repeat that
    // last part in Default.
    const char16_t* Spec;
    const char16_t* Default;  // what the row shows on an empty document
    const char16_t* Stored;   // written before the dialog opens; shown by the row
    const char16_t* Typed;    // set in the row; what Ok writes
};

TEST_F(GuiPreferences, RowsLoadFromAndSaveToTheOptionsThroughTheirKeySpecs)
{
    constexpr TRowCase kRows[] = {
        {u":Updates:AutoUpdate10:1", u"1", u"0", u"1"},
        {u":Main:sav_autorecovery:1", u"1", u"0", u"1"},
        {u":Main:sav_autosave:0", u"0", u"1", u"0"},
        {u":Main:sav_autosaveminutes:7", u"7", u"12", u"30"},
        {u":Main:sav_savebackup:0", u"0", u"1", u"0"},
        {u":Options:opt_flastop:1", u"1", u"0", u"1"},
        {u":Main:sav_showfullslideduration:0", u"0", u"1", u"0"},
        {u":Main:sav_keepslideduration:0", u"0", u"1", u"0"},
        {u":Main:sav_slide_scalekeyframes:1", u"1", u"0", u"1"},
        {u":Main:ActionOnSlideDoubleClick:0", u"0", u"2", u"1"},
        {u":Main:sav_displaynumber:0", u"0", u"1", u"0"},
        {u":Main:sav_animationinslidelist:1", u"1", u"0", u"1"},
        {u":Main:sav_colormanagement_enabled:1", u"1", u"0", u"1"},
        {u":Main:sav_colormanagement_mode:0", u"0", u"3", u"1"},
        {u":Options:SynchScroll:1", u"1", u"2", u"0"},
        {u":Main:sav_compactwaveform:1", u"1", u"0", u"1"},
        {u":Main:sav_timeline_valuesmode2:1", u"1", u"0", u"1"},
        {u":Main:sav_timeline_trackslideheight2:100", u"100", u"150", u"200"},
        {u":Main:sav_timeline_trackaudioheight2:100", u"100", u"80", u"300"},
        {u":ObjectEditor:Grid_Enabled:0", u"0", u"1", u"0"},
        {u":ObjectEditor:SafeTVZone:0", u"0", u"1", u"0"},
        {u":ObjectEditor:IgnoreNonSelected:0", u"0", u"1", u"0"},
        {u":ObjectEditor:HideSelctionOnDraging:1", u"1", u"0", u"1"},
        {u":ObjectEditor:GlobalKFTime:1", u"1", u"0", u"1"},
        {u":ObjectEditor:KFScale:100", u"100", u"250", u"125"},
        {u":ObjectEditor:CloseWindowMode:0", u"0", u"2", u"1"},
        {u":ObjectEditor:CloseButtonToRight:1", u"1", u"0", u"1"},
        {u":ObjectEditor:ShowWaveforms:0", u"0", u"1", u"0"},
        {u":ObjectEditor:WaveformScale:100", u"100", u"400", u"150"},
        {u":ObjectEditor:WaveformFullView:0", u"0", u"1", u"0"},
        {u":Main:SearchInStyles:1", u"1", u"0", u"1"},
    };
    OpenDialog();
    // Nothing has been written yet, so the text shown here must come from the default inside the
    // spec.
    for (const TRowCase& c : kRows) {
        SCOPED_TRACE(UnicodeToUTF8(c.Spec));
        if (TOptionsProp* row = Row(c.Spec)) {
            EXPECT_EQ(row->GetText(), c.Default);
        }
    }
    // Every bound row names a valid key spec.
    for (int32_t p = 0; p < ppPageCount; ++p)
        Dlg->Page(p)->ForEachProp(
            [](TOptionsProp* prop, bool&) {
                // Rows without a name are not bound to an option and are passed over.
                if (!prop->GetName().empty()) {
                    EXPECT_TRUE(ParseKeySpec(prop->GetName()).Valid)
                        << UnicodeToUTF8(prop->GetName());
                }
            },
            false);
    // Closed without Ok, so the document is still empty when the stored values are written below.
    CloseDialog();

    for (const TRowCase& c : kRows)
        Program()->WriteString(c.Spec, c.Stored);
    OpenDialog();
    for (const TRowCase& c : kRows) {
        SCOPED_TRACE(UnicodeToUTF8(c.Spec));
        TOptionsProp* row = Row(c.Spec);
        // Row() has already recorded the failure; going on lets the remaining rows still be
        // checked.
        if (!row)
            continue;
        EXPECT_EQ(row->GetText(), c.Stored);
        row->SetText(c.Typed);
    }
    Ok();
    // A separate loop, because a single Ok has to write the whole set. The value is read back
    // through the same spec, so for a Typed equal to the default a removed key would read the
    // same.
    for (const TRowCase& c : kRows)
        EXPECT_EQ(Program()->ReadString(c.Spec), c.Typed) << UnicodeToUTF8(c.Spec);
    EXPECT_FALSE(Dlg->RestartRequired) << "no appearance change";
}

TEST_F(GuiPreferences, AppearanceRadiosWriteTheirMatchAndAskForARestart)
{
    OpenDialog();
    // The part after "=" is the value a radio writes, and the part after the next colon is whether
    // it is on while the key is missing. "=0:1" thus writes 0 and starts on; "=1" writes 1 and
    // starts off.
    EXPECT_EQ(Row(u":Options:Appearance=0:1")->GetText(), u"1") << "dark when missing";
    EXPECT_EQ(Row(u":Options:Appearance=1")->GetText(), u"0");
    Ok();
    // The odd fallback tells a key that was written as 0 from one that was not written at all. Ok
    // stores the checked radio's match even if the user changed nothing.
    EXPECT_EQ(Ini()->ReadString(u"Options", u"Appearance", u"<missing>"), u"0");
    EXPECT_FALSE(Dlg->RestartRequired);

    OpenDialog();
    Row(u":Options:Appearance=1")->SetText(u"1");
    // Setting one radio clears the other at once, before Ok, so two radios cannot both write to
    // the key.
    EXPECT_EQ(Row(u":Options:Appearance=0:1")->GetText(), u"0") << "one radio of the group";
    Ok();
    EXPECT_EQ(Ini()->ReadString(u"Options", u"Appearance", {}), u"1");
    EXPECT_TRUE(Dlg->RestartRequired);
}

// "-light" over a stored dark appearance: the dialog shows the light one in effect, and Ok on it
// needs no restart; choosing dark does.
TEST_F(GuiPreferences, AppearanceShownIsTheOneInEffect)
{
    // The flag belongs to the program object and outlives the dialog, so it is put back at the
    // end. The checks in between are EXPECTs, which do not leave the test early.
    const bool saved = Program()->DarkAppearance;
    Program()->DarkAppearance = false;
    OpenDialog();
    EXPECT_EQ(Row(u":Options:Appearance=1")->GetText(), u"1") << "light, as the window is";
    EXPECT_EQ(Row(u":Options:Appearance=0:1")->GetText(), u"0");
    Ok();
    EXPECT_FALSE(Dlg->RestartRequired);
    // The first Ok left DarkAppearance alone, so the new dialog starts on light again and choosing
    // dark is a real change.
    OpenDialog();
    Row(u":Options:Appearance=0:1")->SetText(u"1");
    Ok();
    EXPECT_TRUE(Dlg->RestartRequired) << "dark is not what the window shows";
    Program()->DarkAppearance = saved;
}

// The page buttons act on a real click of the button, not only when called by name.
TEST_F(GuiPreferences, APageButtonsClickRunsIt)
{
    // Must be on disk before the dialog opens, since the toolbar list is filled from it. A line
    // holds the item's name and whether it is shown.
    Env->Write("config/KovVantorStudio/Toolbar.ini",
               "[top-left]\nitem1=newproject,1\nitem2=openproject,1\nitem3=saveproject,0\n");
    OpenDialog();
    std::vector<int32_t> asked;
    // Notes which chooser was asked for and returns an empty path, as a cancelled file dialog
    // would, so the clicks load and save nothing.
    Dlg->ChoosePath = [&](int32_t kind, const UnicodeString&) {
        asked.push_back(kind);
        return UnicodeString();
    };
    struct TClick {
        const char16_t* Name;
        int32_t Kind;  // the chooser it opens, -1 none
    };
    for (const TClick& c : {TClick{u"btn_toolbars_load", 0}, TClick{u"btn_toolbars_save", 1},
                            TClick{u"btn_editors_images", 4}, TClick{u"btn_template_change", 3}}) {
        SCOPED_TRACE(UnicodeToUTF8(c.Name));
        // Emptied for each button, so the comparison below demands exactly one chooser per click
        // and not one left over from the button before.
        asked.clear();
        TFrameControl* button = Dlg->FindEditor(c.Name);
        // Stops the test here, as the click would go through a null pointer.
        ASSERT_NE(button, nullptr);
        button->Click();
        EXPECT_EQ(asked, std::vector<int32_t>{c.Kind});
    }
    // Move down moves the selected row; Clear cache is asked for.
    TGroupCheckListkBox* list = Dlg->ToolbarList;
    // Row 0 is the header of the first section, so row 1 is its first entry, newproject. The move
    // buttons work on the focused row.
    list->GetRow(1)->SetFocus();
    const auto before = Dlg->ToolbarEntries();
    Dlg->FindEditor(u"btn_toolbars_movedown")->Click();
    const auto after = Dlg->ToolbarEntries();
    // Guards the indexing below.
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0].Name, before[1].Name);
    EXPECT_EQ(after[1].Name, before[0].Name);
    Dlg->FindEditor(u"btn_timeline_clearcache")->Click();
    // The click only sets a request on the dialog; the program is told of it by Ok.
    EXPECT_TRUE(Dlg->ClearWaveCacheRequested);
}

TEST_F(GuiPreferences, TimelineColoursShowStoreResetAndWriteAsColorrefs)
{
    OpenDialog();
    EXPECT_EQ(Dlg->ColorProp->GetText(), u"#A6DCBF") << "the clip colour first";
    // Picks the element whose colour the colour row edits. Element 5 is the one stored as
    // sav_timeline_colorclipkeyshading.
    Dlg->ColorElementProp->SetText(u"5");
    // Brings the chosen element's colour into the colour row; StoreElementColor() takes the edited
    // text the other way, into the colours the dialog holds until Ok.
    Dlg->ShowElementColor();
    EXPECT_EQ(Dlg->ColorProp->GetText(), u"#000000,0") << "the shading's default \"0,0\"";
    Dlg->ColorProp->SetText(u"#102030");
    Dlg->StoreElementColor();
    Ok();
    // The untouched clip colour is written as well. A COLORREF has red in its lowest byte, so
    // #A6DCBF becomes 0xBFDCA6, which is 12573862.
    EXPECT_EQ(Ini()->ReadString(u"Main", u"sav_timeline_colorclipnormal", {}), u"12573862");
    EXPECT_EQ(Ini()->ReadString(u"Main", u"sav_timeline_colorclipkeyshading", {}),
              u"3153936") << "alpha 255: no alpha part (0x302010)";
    OpenDialog();
    Dlg->ResetTimelineColors();
    // The reopened dialog had loaded #102030 for this element, so 0 (black with alpha 0, the
    // default "0,0") can only come from the reset.
    EXPECT_EQ(Dlg->TimelineColors[5], 0u);
    CloseDialog();
    EXPECT_EQ(Ini()->ReadString(u"Main", u"sav_timeline_colorclipkeyshading", {}), u"3153936")
        << "a reset is written only by Ok";
}

TEST_F(GuiPreferences, CustomProfileLineFollowsTheModeAndTintsAPathThatDoesNotOpen)
{
    // No mode is stored, so the dialog starts on mode 0, which hides the custom profile line
    // although a path is there.
    Program()->WriteString(u":Main:sav_colormanagement_profile:", u"/no/such/profile.icc");
    OpenDialog();
    EXPECT_FALSE(Dlg->CustomProfileLine->GetVisible());
    EXPECT_FALSE(Dlg->ProfileTinted()) << "not while the line is hidden";
    // Mode 3 is the custom profile. The rows that depend on it are refreshed by
    // UpdateColorManagementRows(), which the test calls after each change.
    Dlg->ColorModeProp->SetText(u"3");
    Dlg->UpdateColorManagementRows();
    EXPECT_TRUE(Dlg->CustomProfileLine->GetVisible());
    EXPECT_TRUE(Dlg->ProfileTinted());
    Dlg->ColorModeProp->SetText(u"0");
    Dlg->UpdateColorManagementRows();
    EXPECT_FALSE(Dlg->CustomProfileLine->GetVisible());
    // Turning colour management off disables the mode row but does not touch the mode chosen in
    // it.
    Dlg->ColorManagementCheck->SetText(u"0");
    Dlg->UpdateColorManagementRows();
    EXPECT_FALSE(Dlg->ColorModeProp->Editor->IsEnabled());
    Ok();
    // The line is hidden and colour management is off at this point, yet Ok still writes the path.
    // It does not check that the file opens, so a path is not lost when the user switches modes.
    EXPECT_EQ(Ini()->ReadString(u"Main", u"sav_colormanagement_profile", {}),
              u"/no/such/profile.icc") << "saved as typed";
}

TEST_F(GuiPreferences, ClearCacheWaitsForOkAndThePageIsRememberedUntilTheProgramEnds)
{
    OpenDialog();
    EXPECT_EQ(Dlg->ActivePage(), ppMain);
    Dlg->ClickButton(u"btn_timeline_clearcache");
    // Disabled after the click, so the cache can be asked for once per dialog.
    EXPECT_FALSE(Dlg->FindEditor(u"btn_timeline_clearcache")->IsEnabled());
    Dlg->ActivatePage(ppTimeline);
    // The two results differ: the request to clear the cache is dropped with the dialog, while the
    // page is kept on the program object even without Ok.
    CloseDialog();  // cancelled
    EXPECT_FALSE(Program()->ClearWaveCacheAtExit);
    EXPECT_EQ(Program()->SettingsPage, ppTimeline);
    OpenDialog();
    EXPECT_EQ(Dlg->ActivePage(), ppTimeline);
    Dlg->ClickButton(u"btn_timeline_clearcache");
    Ok();
    // The cache is cleared when the program exits, so the request takes effect only through a
    // restart.
    EXPECT_TRUE(Dlg->RestartRequired);
    EXPECT_TRUE(Program()->ClearWaveCacheAtExit);
}

TEST_F(GuiPreferences, ToolbarListReadsMovesPreviewsAndWritesTheFile)
{
    // The list edits four of these sections, numbered 0 top-left, 1 top-right, 2 bottom-left and 3
    // statusbar-left. [top-right] is left out to test a missing section, and [bottom-right] lies
    // outside the list.
    Env->Write("config/KovVantorStudio/Toolbar.ini",
               "[top-left]\nitem1=newproject,1\nitem2=separator,0\nitem3=saveproject,0\n"
               "[bottom-left]\nitem1=drive,1\nitem2=filelistsize,1\n"
               "[statusbar-left]\nitem1=slideduration,1\n"
               "[bottom-right]\nitem1=removeslide,1\n");
    OpenDialog();
    int32_t previews = 0;
    // Called after a change that took place, with a document of the toolbars as they would look. A
    // refused move does not reach it, which the count of previews further down relies on.
    Dlg->ToolbarsChangedHook = [&](TKovPreferencesFrame*, TIniFile* doc) {
        ++previews;
        EXPECT_EQ(doc->ReadString(u"bottom-right", u"item1", {}), u"removeslide,1")
            << "the window's other bars stay in the preview";
    };
    TGroupCheckListkBox* list = Dlg->ToolbarList;
    std::vector<TToolbarProfileEntry> expected = {{u"newproject", true, 0},
                                                  {u"saveproject", false, 0},
                                                  {u"drive", true, 2},
                                                  {u"filelistsize", true, 2},
                                                  {u"slideduration", true, 3}};
    EXPECT_EQ(Dlg->ToolbarEntries(), expected) << "hidden separator dropped";
    // Rows: 0 header, 1 newproject, 2 saveproject, 3 header top-right (empty), 4 header
    // bottom-left, 5 drive, 6 filelistsize, 7 header status bar, 8 slideduration.
    EXPECT_EQ(list->GetRow(3)->GetKind(), ckHeader) << "a missing section still has its header";
    // Passing true moves up. Drive crosses the header of bottom-left and becomes the sole entry of
    // top-right.
    list->GetRow(5)->SetFocus();
    EXPECT_TRUE(Dlg->MoveToolbarEntry(true)) << "past the empty header into top-right";
    // The entry keeps index 2, because no other entry was passed; what changes is its section,
    // from 2 to 1.
    EXPECT_EQ(Dlg->ToolbarEntries()[2], (TToolbarProfileEntry{u"drive", true, 1}));
    // The move only swapped drive with a header, so the rows below it keep their numbers and row 8
    // is still slideduration.
    list->GetRow(8)->SetFocus();
    EXPECT_FALSE(Dlg->MoveToolbarEntry(true)) << "the status bar's first entry stays";
    // Filelistsize is now alone in bottom-left, and moving down would carry it into the status
    // bar. Entries do not cross that border in either direction.
    list->GetRow(6)->SetFocus();
    EXPECT_FALSE(Dlg->MoveToolbarEntry(false)) << "the last of bottom-left stays";
    list->GetRow(1)->SetFocus();
    // The filler goes in before the focused row, in that row's section, and is shown from the
    // start.
    Dlg->InsertToolbarFiller(u"spacer");
    EXPECT_EQ(Dlg->ToolbarEntries()[0], (TToolbarProfileEntry{u"spacer", true, 0}));
    // One for the move of drive and one for the filler; the two refused moves add none.
    EXPECT_EQ(previews, 2);
    EXPECT_TRUE(Dlg->ToolbarsApplied);
    Ok();
    // Read from disk into a new document, so the checks cannot be met by what the dialog still
    // holds in memory.
    auto saved = New<TIniFile>();
    ASSERT_TRUE(saved->LoadFromFile(Program()->ToolbarFile));
    EXPECT_EQ(saved->ReadString(u"top-left", u"item1", {}), u"spacer,1");
    EXPECT_EQ(saved->ReadString(u"top-left", u"item3", {}), u"saveproject,0");
    // The items are numbered anew when written: spacer, newproject and saveproject take 1 to 3,
    // the dropped separator leaves no gap, and no fourth key appears.
    EXPECT_EQ(saved->ReadString(u"top-left", u"item4", u"<gone>"), u"<gone>");
    EXPECT_EQ(saved->ReadString(u"top-right", u"item1", {}), u"drive,1");
    EXPECT_EQ(saved->ReadString(u"bottom-right", u"item1", {}), u"removeslide,1");
}

TEST_F(GuiPreferences, ProfilesSaveAndLoadCompletedAgainstTheDefaults)
{
    // The defaults a loaded profile is completed from. Both files must exist before the dialog
    // opens.
    Env->Write("bin/toolbar-default.ini",
               "[top-left]\nitem1=newproject,1\nitem2=undo,1\n[top-right]\nitem1=publish,1\n");
    Env->Write("config/KovVantorStudio/Toolbar.ini", "[top-left]\nitem1=undo,0\n");
    OpenDialog();
    const std::string profile = (Env->Root / "mine.kovbar").string();
    // Answers the save and the load with the same path, so the file written by the first button is
    // the one read by the second.
    Dlg->ChoosePath = [&](int32_t kind, const UnicodeString&) {
        EXPECT_TRUE(kind == 0 || kind == 1);
        return UTF8ToUnicode(profile);
    };
    Dlg->ClickButton(u"btn_toolbars_save");
    // What is remembered is the folder of the chosen file, not the file itself.
    EXPECT_EQ(Program()->Settings.SavedToolbarsPath, UTF8ToUnicode(Env->Root.string()));
    // Replaces the profile just saved with one that hides undo, names an unknown item and lacks
    // two of the default items.
    Env->Write("mine.kovbar", "[top-left]\nitem1=undo,0\nitem2=nosuchitem,1\n");
    Dlg->ClickButton(u"btn_toolbars_load");
    // Undo keeps its place and its hidden state, nosuchitem is dropped, and the missing newproject
    // and publish are added from the defaults, each in the section it has there.
    const std::vector<TToolbarProfileEntry> expected = {
        {u"undo", false, 0}, {u"newproject", true, 0}, {u"publish", true, 1}};
    EXPECT_EQ(Dlg->ToolbarEntries(), expected);
    Dlg->ClickButton(u"btn_toolbars_reset");
    EXPECT_EQ(Dlg->ToolbarEntries().size(), 3u);
    EXPECT_TRUE(Dlg->ToolbarEntries()[1].Shown);
}

// Templates in the program's templates folder.
void MakeTemplate(const std::filesystem::path& folder, const std::string& name)
{
    // A template is a folder ending in .kovtpl with a project of the same base name inside. The
    // call also makes the templates folder itself if it is not there yet.
    std::filesystem::create_directories(folder / (name + ".kovtpl"));
    // The unnamed stream is closed at the end of the statement, so the file is complete before a
    // dialog lists the folder.
    std::ofstream(folder / (name + ".kovtpl") / (name + ".kov")) << "[Main]\n";
}

TEST_F(GuiPreferences, TemplatesAreListedChosenAndDeletedOnlyByOk)
{
    const std::filesystem::path folder = UnicodeToUTF8(Program()->TemplatesFolder);
    MakeTemplate(folder, "Alpha");
    MakeTemplate(folder, "Beta");
    OpenDialog();
    // Entry 0 is the built-in one, followed by Alpha and Beta. An ASSERT, because the next lines
    // index the list.
    ASSERT_EQ(Dlg->TemplateNames.size(), 3u);
    EXPECT_EQ(Dlg->TemplateNames[1], u"Alpha");
    EXPECT_FALSE(Dlg->FindEditor(u"btn_templates_del")->IsEnabled()) << "entry 0 stays";
    Dlg->SetTemplateIndex(2);
    // Makes the selected template the one for new projects: its name is held in DefaultTemplate
    // and its entry in the combo gets the suffix.
    Dlg->ClickButton(u"btn_templates_def");
    EXPECT_EQ(Dlg->DefaultTemplate, u"Beta");
    // TemplateCombo is declared with a more general type; the cast holds only as long as that row
    // really is a TComboProp.
    auto* combo = static_cast<TComboProp*>(Dlg->TemplateCombo);
    EXPECT_EQ(combo->ComboItems[2], u"Beta - " + Dlg->NewProjectText);
    EXPECT_EQ(combo->ComboItems[0], Dlg->TemplateNames[0]) << "only the chosen one is marked";
    Dlg->ClickButton(u"btn_templates_del");
    // Two entries remain of three, so the old index 2 no longer exists and the selection falls
    // back to 1.
    EXPECT_EQ(Dlg->TemplateIndex(), 1) << "the new last entry";
    // Deleting took Beta out of the list, but the folder is removed by Ok. After a cancel the next
    // dialog lists both templates again, with Alpha at index 1.
    CloseDialog();  // cancelled
    EXPECT_TRUE(std::filesystem::exists(folder / "Beta.kovtpl"));

    OpenDialog();
    Dlg->SetTemplateIndex(1);
    Dlg->ClickButton(u"btn_templates_del");
    Ok();
    EXPECT_FALSE(std::filesystem::exists(folder / "Alpha.kovtpl"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Beta.kovtpl"));
}

TEST_F(GuiPreferences, TemplatesFolderMovesWithProgressAndRefusesItsOwnSubfolder)
{
    const std::filesystem::path old = UnicodeToUTF8(Program()->TemplatesFolder);
    MakeTemplate(old, "Alpha");
    // A second file with some size, so the move has more to copy than the tiny project.
    std::ofstream(old / "Alpha.kovtpl" / "picture.jpg") << std::string(5000, 'x');

    OpenDialog();
    // The target lies inside the folder to be moved. Copying a folder into itself and then
    // removing the old one would lose the templates, so the whole move is refused.
    const std::string inside = (old / "sub").string();
    Dlg->TemplatesFolderEdit->SetText(UTF8ToUnicode(inside));
    Ok();
    EXPECT_EQ(Program()->TemplatesFolder, UTF8ToUnicode(old.string())) << "setting kept";
    EXPECT_TRUE(std::filesystem::exists(old / "Alpha.kovtpl" / "picture.jpg"));
    EXPECT_FALSE(std::filesystem::exists(old / "sub")) << "nothing made or copied inside";

    OpenDialog();
    // Neither of the two folder levels exists yet; the move has to make both.
    const std::filesystem::path target = Env->Root / "moved" / "Templates";
    Dlg->TemplatesFolderEdit->SetText(UTF8ToUnicode(target.string()));
    Ok();
    EXPECT_EQ(Program()->TemplatesFolder, UTF8ToUnicode(target.string()));
    EXPECT_TRUE(std::filesystem::exists(target / "Alpha.kovtpl" / "picture.jpg"));
    EXPECT_FALSE(std::filesystem::exists(old)) << "the old folder goes";
    // The last element is read next, which needs a list that is not empty.
    ASSERT_FALSE(Dlg->MoveProgress.empty());
    EXPECT_FLOAT_EQ(Dlg->MoveProgress.back(), 100.0f);
    // Progress may repeat a value but must not go back.
    EXPECT_TRUE(std::is_sorted(Dlg->MoveProgress.begin(), Dlg->MoveProgress.end()));

    OpenDialog();
    // A plain file named blocker makes it impossible to create a folder below it, so the move
    // fails before anything is copied.
    Env->Write("blocker", "a file where a folder should go");
    Dlg->TemplatesFolderEdit->SetText(UTF8ToUnicode((Env->Root / "blocker" / "T").string()));
    Ok();
    EXPECT_EQ(Program()->TemplatesFolder, UTF8ToUnicode(target.string()))
        << "a folder that cannot be made keeps the old one";
}

TEST_F(GuiPreferences, EditingATemplateRunsTheProjectOptionsAndSavesOnOk)
{
    const std::filesystem::path folder = UnicodeToUTF8(Program()->TemplatesFolder);
    std::filesystem::create_directories(folder / "Broken.kovtpl");
    std::ofstream(folder / "Broken.kovtpl" / "Broken.kov") << "\x01\x02 not a project";
    OpenDialog();
    std::vector<int32_t> modes;
    // What the hook returns next: 1 is Ok and 789 is back to the defaults. The hook sets it to 1
    // again after use, so a 789 is given once and the repeated run can end.
    int32_t answer = 1;
    Dlg->CustomizeTemplateHook = [&](TFormServices*, TKovProject* project, int32_t mode) {
        modes.push_back(mode);
        EXPECT_TRUE(project->ReadBool(u"::opt_isblankproject:0")) << "the default project";
        const int32_t r = answer;
        answer = 1;  // the second run, after going back to the defaults, saves
        return r;
    };
    const UnicodeString defaultFile = Program()->DefaultProjectFile;
    // The file must be missing at the start, or its existence after the first click would prove
    // nothing.
    ASSERT_FALSE(FileExists(defaultFile));
    Dlg->SetTemplateIndex(0);
    Dlg->ClickButton(u"btn_templates_cust");
    EXPECT_TRUE(FileExists(defaultFile)) << "Ok in the project options writes it";
    answer = 789;
    Dlg->ClickButton(u"btn_templates_cust");
    // The first click runs the options once. The second gets 789, starts over and then gets 1,
    // which makes two more runs and three in all.
    EXPECT_EQ(modes, (std::vector<int32_t>{1, 1, 1})) << "789 starts again from the defaults";
    EXPECT_TRUE(FileExists(defaultFile));
    // A template whose project cannot be read is refused and stays listed.
    EXPECT_FALSE(Dlg->CustomizeTemplate(
        UTF8ToUnicode((folder / "Broken.kovtpl" / "Broken.kov").string()), true));
    // Entry 0 and Broken: a failed read does not take the template out of the list.
    EXPECT_EQ(Dlg->TemplateNames.size(), 2u);
}

// ---- the main window's side ----

TEST_F(GuiPreferences, OkRunsTheApplyStepsInOrderAndCancelPutsTheToolbarsBack)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_LT(NoteAt("Settings:Load"), NoteAt("Init:Actions")) << "settings before the actions";
    // Takes the place of the modal loop. It has to call ApplySettings() itself, and the value
    // returned tells the window whether the dialog ended with Ok.
    Frame->PreferencesModal = [](TKovPreferencesFrame* dlg) {
        dlg->ToolbarsChanged();
        dlg->ApplySettings();
        return true;
    };
    Frame->RunCommand(4, 14009, nullptr);
    const std::vector<std::string> steps = {
        "Preferences:Open",      "Preferences:ToolbarsPreview", "Preferences:Ok",
        "Apply:ColorManagement:same", "Apply:Autosave", "Apply:Timeline",
        "Apply:PictureModeOff", "Apply:RefreshTimes", "Apply:DurationHint",
        "Apply:RegisterFolders", "Apply:Envelope"};
    // The steps must appear in this order, though other notes may lie between them. Each search
    // starts at the step found before. A missing step gives Notes.size(), so the steps after it
    // are reported as well.
    int32_t last = -1;
    for (const std::string& s : steps) {
        const int32_t at = int32_t(std::find(Notes.begin() + std::max(last, 0), Notes.end(), s) -
                                   Notes.begin());
        EXPECT_LT(at, int32_t(Notes.size())) << s << " missing";
        EXPECT_GT(at, last) << s << " out of order";
        last = at;
    }
    EXPECT_EQ(NoteAt("Preferences:ToolbarsRestored"), -1);

    // The notes of the Ok run would otherwise be found again by the checks of the cancelled run.
    Notes.clear();
    Frame->PreferencesModal = [](TKovPreferencesFrame* dlg) {
        // Shows a preview and then cancels, so the window has changed toolbars that it must put
        // back.
        dlg->ToolbarsChanged();
        return false;
    };
    Frame->RunCommand(0, 1501, nullptr);  // Customize tool bars: the Toolbars page
    EXPECT_NE(NoteAt("Preferences:ToolbarsRestored"), -1);
    EXPECT_EQ(NoteAt("Preferences:Ok"), -1);
    EXPECT_EQ(Program()->SettingsPage, ppToolbars);
}

TEST_F(GuiPreferences, SettingsSurviveARestartOfTheWindow)
{
    ASSERT_NE(Open(), nullptr);
    // Set on the live window and not in the document, so the values can reach the file only by the
    // window storing them when it closes.
    Frame->LayoutState.SlideViewHeight = 233;
    Frame->LayoutState.TimelineMode = true;
    Frame->DialogPath = u"/somewhere/else";
    ASSERT_TRUE(CloseWindow());
    auto stored = New<TIniFile>();
    ASSERT_TRUE(stored->LoadFromFile(Program()->OptionsFile));
    EXPECT_EQ(stored->ReadString(u"Main", u"SlideViewHeight", {}), u"233");
    EXPECT_EQ(stored->ReadString(u"FileViewAndSlideView", u"Layout", {}), u"timeline");
    // Drops the program object with the options it holds in memory. The second Open() therefore
    // has to read them from the file.
    FreeKovProgram();
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Frame->LayoutState.SlideViewHeight, 233);
    EXPECT_TRUE(Frame->LayoutState.TimelineMode);
    EXPECT_EQ(Frame->DialogPath, u"/somewhere/else");
}

TEST_F(GuiPreferences, TrackHeightsAndScrollModeReachTheTimelineAndWheelHeightsAreKept)
{
    // Written before Open(), so the timeline must pick them up when the window is made and not
    // through the dialog.
    Program()->WriteString(u":Main:sav_timeline_trackslideheight2:100", u"150");
    Program()->WriteString(u":Main:sav_timeline_trackaudioheight2:100", u"200");
    Program()->WriteString(u":Options:SynchScroll:1", u"2");
    ASSERT_NE(Open(), nullptr);
    TKovTimeline* tl = Frame->SlidePanel ? Frame->SlidePanel->Timeline : nullptr;
    ASSERT_TRUE(tl);
    // The options hold percent and the timeline a factor: 150 becomes 1.5 and 200 becomes 2.0.
    EXPECT_FLOAT_EQ(tl->SlideHeightFactor, 1.5f) << "the stored heights at start";
    EXPECT_FLOAT_EQ(tl->AudioHeightFactor, 2.0f);
    EXPECT_EQ(tl->ScrollMode, tsmCentre) << "stored 2 keeps the cursor centred";
    // Kept to show that the smaller factor really changes the track's height and not just the
    // field.
    const int32_t tall = tl->SlideTrack->Height();

    // The dialog's own rows, then Ok.
    Frame->PreferencesModal = [this](TKovPreferencesFrame* dlg) {
        // Row() searches through Dlg, so the window's dialog is lent to it for this call. It is
        // cleared again before returning because the window owns that dialog.
        Dlg = dlg;
        Row(u":Main:sav_timeline_trackslideheight2:100")->SetText(u"100");
        Row(u":Main:sav_timeline_trackaudioheight2:100")->SetText(u"80");
        Row(u":Options:SynchScroll:1")->SetText(u"0");
        dlg->ApplySettings();
        Dlg = nullptr;
        return true;
    };
    Frame->RunCommand(4, 14009, nullptr);
    // The same timeline object as before: Ok reaches the open window without a restart.
    EXPECT_FLOAT_EQ(tl->SlideHeightFactor, 1.0f);
    EXPECT_FLOAT_EQ(tl->AudioHeightFactor, 0.8f);
    EXPECT_EQ(tl->ScrollMode, tsmNone);
    EXPECT_LT(tl->SlideTrack->Height(), tall);

    // Ctrl+Shift+wheel over the audio rows: two notches up, kept through a restart.
    const TPoint below = tl->SlideTrack->ClientToScreen(5, tl->SlideTrack->Height() + 5);
    for (int k = 0; k < 2; ++k) {
        TMouseEx m;
        m.Kind = fkWheel;
        m.Shift = ssShift | ssCtrl;
        m.WheelData.Delta = 1;
        m.ScreenPos = below;
        tl->MouseWheel(m, false);
    }
    const float wheeled = tl->AudioHeightFactor;
    // Each notch multiplies the factor by 1.07, so 0.8 becomes 0.856 and then about 0.916.
    EXPECT_NEAR(wheeled, 0.8f * 1.07f * 1.07f, 1e-4);
    ASSERT_TRUE(CloseWindow());
    FreeKovProgram();
    ASSERT_NE(Open(), nullptr);
    // The old timeline went with its window, so the pointer has to be fetched again.
    tl = Frame->SlidePanel->Timeline;
    // The height is stored as a whole percent: 0.91592 is kept as 92 and comes back as 0.92, off
    // by about 0.004.
    EXPECT_NEAR(tl->AudioHeightFactor, wheeled, 0.005f) << "kept to the percent";
    EXPECT_FLOAT_EQ(tl->SlideHeightFactor, 1.0f);
    EXPECT_EQ(tl->ScrollMode, tsmNone);
    // The preferences open on the heights the timeline shows.
    int32_t shown = 0;
    Frame->PreferencesModal = [&](TKovPreferencesFrame* dlg) {
        Dlg = dlg;
        const UnicodeString text = Row(u":Main:sav_timeline_trackaudioheight2:100")->GetText();
        shown = std::stoi(UnicodeToUTF8(text));
        Dlg = nullptr;
        // Ends as a cancel, so reading the row changes no setting.
        return false;
    };
    Frame->RunCommand(4, 14009, nullptr);
    EXPECT_EQ(shown, int32_t(std::lround(wheeled * 100)));
}

// A new display profile has the slide thumbnails made again while the window lives.
TEST_F(GuiPreferences, ANewDisplayProfileRedrawsTheThumbnails)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(Frame->ListensToSettings);
    Env->Write("shows/Two.kov", "[Main]\nfiletype=Project file of KOV Vantor Studio\n"
                                "globalversion=1\nminorversion=34\ntype=save\n[Slide1]\n"
                                "bstyle=1\n[Slide2]\nbstyle=1\n[times]\nopt_slidescount=2\n"
                                "opt_synchpos1=1500\nopt_synchpos2=3000\n");
    ASSERT_TRUE(Frame->OpenProject(UTF8ToUnicode(Env->U("shows/Two.kov")), nullptr, false));
    TKovSlideView* view = Frame->SlidePanel->SlideView;
    ASSERT_EQ(view->ItemCount(), 2);
    // Counts the slides still marked for drawing and the renderers at work. A slide taken by a
    // renderer moves from the first number to the second, so the sum holds whichever of the two
    // has it.
    const auto pending = [&] {
        int32_t n = 0;
        for (int32_t i = 0; i < view->ItemCount(); ++i)
            n += view->SlideItem(i)->Dirty;
        for (auto& r : view->Renderers)
            n += r->IsBusy();
        return n;
    };
    // Lets the first drawing run down, with a limit on the rounds so that a renderer that does not
    // finish cannot hang the test.
    for (int32_t i = 0; i < 200 && pending() > 0; ++i)
        Pump();
    for (int32_t i = 0; i < view->ItemCount(); ++i)
        view->SlideItem(i)->Dirty = false;  // whatever is left: drawn as far as this test goes
    // With the marks cleared, this is the number of busy renderers alone, and the two slides
    // marked by the new profile stand out as the difference.
    const int32_t before = pending();         // renderers still at work
    Program()->WriteString(u":Main:sav_colormanagement_mode:0", u"1");
    ASSERT_TRUE(Frame->ApplyColorManagement(true)) << "Adobe RGB";
    EXPECT_EQ(pending() - before, 2) << "both slides are drawn again (waiting or taken)";
    // Returns to the default mode and applies it before the window closes, so the changed profile
    // is not left in effect.
    Program()->WriteString(u":Main:sav_colormanagement_mode:0", u"0");
    Frame->ApplyColorManagement(false);
    ASSERT_TRUE(CloseWindow());
}

TEST_F(GuiPreferences, ProjectOptionsRollBackWithoutOkAndAnswerOneOr789)
{
    ASSERT_NE(Open(), nullptr);
    // A project as the templates page makes one: defaults, and an undo that starts clean.
    TRef<TKovProject> owned = New<TKovProject>();
    TKovProject* project = owned.Get();
    SetDefaults(project, false);
    // SetUndo() hands back the undo it replaces, and the caller has to free it.
    if (TAbstractKovUndo* old = project->SetUndo(new TKovUndo(project)))
        Free(old);
    project->WriteString(u"::projectname:Project1", u"Before the dialog");
    project->Undo->MarkOptionsChanged();
    // Saves the state with the new name in it. This is the state a roll back returns to; without
    // it the edit in the dialog and the name set here would be undone together.
    project->Undo->SaveState();
    const UnicodeString before = project->ReadString(u"::projectname:Project1");
    // The two flags the dialog sets, the answer expected from ShowProjectOptions(), and whether
    // the edited name survives. Going back to the defaults is not an Ok, so that case is rolled
    // back too.
    struct TCase {
        bool Ok, Defaults;
        int32_t Result;
        bool Kept;
    };
    for (const TCase c : {TCase{false, false, 0, false}, TCase{true, false, 1, true},
                          TCase{false, true, 789, false}}) {
        SCOPED_TRACE(c.Result);
        TStudioSeam seam;
        // Plays the dialog: the page and files arrive in run, and Ok and BackToDefaults go back
        // through it. The edit is marked as an options change so that the undo knows of it.
        seam.ProjectOptionsDialog = [&](TFormServices*, TKovProject* p, TProjectOptionsRun& run) {
            EXPECT_EQ(run.Page, 2);
            EXPECT_EQ(run.Files.size(), 1u);
            p->WriteString(u"::projectname:Project1", u"Edited in the dialog");
            p->Undo->MarkOptionsChanged();
            run.Preview(0.5);
            run.Ok = c.Ok;
            run.BackToDefaults = c.Defaults;
        };
        // Installs the handler for this pass of the loop and takes it out at the end of the pass,
        // so the cases do not see each other's handler.
        const TSeamScope<TStudioSeam> dialog(StudioSeam(), std::move(seam));
        double shown = -1;
        const std::vector<UnicodeString> files = {u"/music/a.mp3"};
        Notes.clear();
        EXPECT_EQ(Frame->ShowProjectOptions(nullptr, project, 2, [&](double v) { shown = v; },
                                            &files),
                  c.Result);
        EXPECT_EQ(shown, 0.5) << "the live preview";
        // Both sides are truth values: the name equals the old one exactly when the edit was not
        // to be kept.
        EXPECT_EQ(project->ReadString(u"::projectname:Project1") == before, !c.Kept);
        const std::vector<std::string> steps = {"ProjectOptions:CommitEdits",
                                                "ProjectOptions:PausePreview",
                                                "ProjectOptions:Run",
                                                "ProjectOptions:Result:" + std::to_string(c.Result),
                                                "ProjectOptions:Sharpening"};
        int32_t last = -1;
        for (const std::string& step : steps) {
            // NoteAt() gives -1 for a note that is missing, which is not greater than last, so
            // this one check covers presence and order.
            EXPECT_GT(NoteAt(step), last) << step;
            last = NoteAt(step);
        }
        EXPECT_EQ(NoteAt("ProjectOptions:RolledBack") >= 0, !c.Ok);
        // Puts the old name back and saves that state, so the next case again starts from the text
        // in before.
        if (c.Kept) {
            project->WriteString(u"::projectname:Project1", before);
            project->Undo->MarkOptionsChanged();
            project->Undo->SaveState();
        }
    }
    // The undo was made with a plain pointer to the project, so it is detached and freed while the
    // project still exists.
    if (TAbstractKovUndo* undo = project->SetUndo(nullptr))
        Free(undo);
}

TEST_F(GuiPreferences, TimelineLookAndColourManagementFollowTheStore)
{
    struct TScroll {
        const char16_t* Stored;
        int32_t Mode;
    };
    // The stored number is not the mode itself: 1 gives mode 2 and 2 gives mode 1. The unknown 7
    // gives 5, the mode passed in as the second argument, so a damaged setting leaves the current
    // mode.
    for (const TScroll c : {TScroll{u"0", 0}, TScroll{u"1", 2}, TScroll{u"2", 1},
                            TScroll{u"7", 5}}) {
        Program()->WriteString(u":Options:SynchScroll:1", c.Stored);
        EXPECT_EQ(ReadTimelineLook(Program(), 5).ScrollMode, c.Mode) << UnicodeToUTF8(c.Stored);
    }
    Program()->WriteString(u":Main:sav_timeline_trackslideheight2:100", u"150");
    // A height of -4 percent cannot be used; the reader falls back to the factor 1.0 instead of
    // giving the track a negative height.
    Program()->WriteString(u":Main:sav_timeline_trackaudioheight2:100", u"-4");
    Program()->WriteString(u":Main:sav_timeline_valuesmode2:1", u"0");
    const TTimelineLook look = ReadTimelineLook(Program(), 0);
    EXPECT_DOUBLE_EQ(look.SlideTrackFactor, 1.5);
    EXPECT_DOUBLE_EQ(look.AudioTrackFactor, 1.0) << "a damaged percent";
    EXPECT_TRUE(look.ValuesInDecibel);
    // Here the colour is alpha, red, green, blue from the top byte down, with alpha 255 added,
    // unlike the stored COLORREF with red at the bottom.
    EXPECT_EQ(look.Colors[0], 0xFFA6DCBFu);
    EXPECT_EQ(look.Colors[5], 0u);

    ASSERT_NE(Open(), nullptr);
    // The result tells whether anything changed. Applying settings already in effect gives false,
    // as the repeated call below also shows.
    EXPECT_FALSE(Frame->ApplyColorManagement(false)) << "as the start left it";
    Program()->WriteString(u":Main:sav_colormanagement_mode:0", u"1");
    EXPECT_TRUE(Frame->ApplyColorManagement(true)) << "Adobe RGB";
    EXPECT_FALSE(Frame->ApplyColorManagement(true));
    Program()->WriteString(u":Main:sav_colormanagement_enabled:1", u"0");
    EXPECT_TRUE(Frame->ApplyColorManagement(true));
    EXPECT_TRUE(ColorManagementOff.load());
    Program()->WriteString(u":Main:sav_colormanagement_enabled:1", u"1");
    Program()->WriteString(u":Main:sav_colormanagement_mode:0", u"3");
    // The profile does not exist, yet the call still reports a change, since colour management
    // goes from off to on.
    Program()->WriteString(u":Main:sav_colormanagement_profile:", u"/no/such.icc");
    EXPECT_TRUE(Frame->ApplyColorManagement(true)) << "on again";
    EXPECT_FALSE(ColorManagementOff.load());
    Program()->WriteString(u":Main:sav_colormanagement_mode:0", u"0");
    Frame->ApplyColorManagement(false);
}

TEST_F(GuiPreferences, MediaChooserJoinsTheChosenFilesAndRemembersTheFolder)
{
    ASSERT_NE(Open(), nullptr);
    test::TFileDialogScope dialogs;
    bool multi = false;
    // Answers the file dialog in its place. The options can be looked at only in here, so the
    // multi-select flag is carried out in a local variable.
    dialogs = [&](TSaveDialog& d) {
        multi = (d.Options & ofAllowMultiSelect) != 0;
        d.Files->Clear();
        for (const char16_t* f : {u"/m/a.mp3", u"/m/b.wav", u"/m/c.ogg"})
            d.Files->Add(f);
        // A dialog with several files fills both the list and FileName, the latter with the first
        // of them.
        d.FileName = u"/m/a.mp3";
        return true;
    };
    // The chosen files come back as one string, joined with "|" in the order of the list.
    EXPECT_EQ(Frame->BrowseMediaFiles(false, nullptr, {}), u"/m/a.mp3|/m/b.wav|/m/c.ogg");
    EXPECT_TRUE(multi);
    // The folder of the chosen files is stored, without the file name and without a slash at the
    // end.
    EXPECT_EQ(Program()->ReadString(u":Options:OpenDialogMusicDir:"), u"/m");
    dialogs = [](TSaveDialog&) { return false; };
    // A cancel gives an empty string and not the path passed in, so a caller has to keep its old
    // value itself.
    EXPECT_EQ(Frame->BrowseMediaFiles(false, nullptr, u"/x/y.mp3"), u"") << "cancelled";
    dialogs.Reset();
}

}  // namespace
}  // namespace kov::test

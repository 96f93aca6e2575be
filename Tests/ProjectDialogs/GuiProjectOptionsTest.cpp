// The project options dialog on scripted form services (no window): the tab it opens on, the
// buttons that follow the tab, the reset link, the apply-to-all toggles, the rules that tie the
// rows together, the browse quoting, OK committing one undo state and Cancel leaving the
// project's text as it was once the caller goes back to its undo state.
#include "ControlLibTestUtil.h"
#include "KovColorOptions.h"
#include "KovProject.h"
#include "KovShowDocument.h"
#include "KovUndo.h"
#include "KovTextMacrosMenu.h"
#include "qxFrameMemo.h"
#include "qxMenuServices.h"
#include "ProjectDialogsSeam.h"
#include "ProjectTestSupport.h"
#include "TextCommentsUtils.h"
#include "UnitProjectOptions.h"
#include "qxAudioStoreFrame.h"
#include "qxFrameCaption.h"
#include "qxKovAudioList.h"
#include "qxFormServices.h"
#include "qxFrameOptionsList.h"
#include "qxFramePropList.h"
#include "qxFrameListBox.h"
#include "qxFrameOptionsProps.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <optional>

namespace kov {
namespace {

// Runs the project options dialog through RunProjectOptionsDialog, with a script that acts as the
// user while it is open. The fixture supplies a project of three slides with an undo object, and
// hands the running dialog to the script through Dlg, which is null between runs. Rows are
// addressed by name; User sets a row's text and then calls RowChanged, so that dependent rows
// follow. Results are read from the project after Ok. The byte comparisons after a cancelled run
// come once the test has gone back to the current undo state, as the dialog's caller does.
TByteString OptionsText(TKovProject* p)
{
    TByteString b;
    p->Document()->SaveToEscapedText(b);
    return b;
}

// Turns the bytes into a std::string, which gtest can print when a comparison fails. The length is
// passed along, so a zero byte does not cut the text short.
std::string OptionsBytes(const TByteString& b)
{
    return std::string(reinterpret_cast<const char*>(b.Data()), size_t(b.Length()));
}

// The program object of a test's own environment sets file globals the other pages read (the
// shadow presets file): they go back to what they were when the test ends.
struct TKeepProgramFiles {
    // Read when the object is constructed, so the object must exist before the program object
    // changes the global.
    UnicodeString ShadowFile = ShadowOptionsFile;
    ~TKeepProgramFiles() { ShadowOptionsFile = ShadowFile; }
};

class GuiProjectOptions : public testing::Test {
protected:
    // Declared before Env on purpose: members are built in order and destroyed in reverse, so the
    // global is read before Env is set up and put back after Env is gone.
    TKeepProgramFiles KeepFiles;
    test::TProgramEnv Env;
    test::TScriptedFormsScope Forms;
    // The three different durations let a test see whether a new one reached the slides or left
    // them alone.
    TRef<TKovProject> Project = test::ProjectWithSlides({3000, 4000, 5000});
    // A plain pointer for the tests' use; the fixture does not free it after handing it to the
    // project.
    TKovUndo* Undo = nullptr;
    TKovProjectOptionsFrame* Dlg = nullptr;
    std::optional<TSeamScope<TProjectDialogsSeam>> Browse;  // a test's answers to file browses

    void SetUp() override
    {
        Undo = new TKovUndo(Project.Get());
        // SetUndo gives back an object that is no longer in use by the project, and it is freed
        // here.
        Free(Project->SetUndo(Undo));
        // Gives the tests a current state to go back to after a cancelled run.
        Undo->SaveState();
        // A global that outlives the dialog and the test; without this the first run would open on
        // the tab another test left.
        ProjectOptionsLastTab = potMain;
    }
    void TearDown() override
    {
        // The browse answer may refer to locals of the test body, which are gone by now, so it is
        // withdrawn before anything else is torn down.
        Browse.reset();
        ProjectOptionsLastTab = potMain;
    }

    // One modal run: script acts while the dialog shows.
    TProjectOptionsDialogRun Run(const std::function<void()>& script, uint8_t mode = 0,
                                 const UnicodeString& focusItem = u"")
    {
        // Goes in with the mode and the item to focus, and comes back with the outcome, such as Ok
        // and ResetRequested.
        TProjectOptionsDialogRun run;
        run.OpenMode = mode;
        run.FocusItem = focusItem;
        test::TScriptedServices::Script = [&](test::TScriptedServices*) {
            // Current is set while the dialog runs, so Dlg can be filled only from inside the
            // script.
            Dlg = TProjectOptionsDialogRun::Current;
            ASSERT_NE(Dlg, nullptr);
            script();
        };
        RunProjectOptionsDialog(nullptr, Project.Get(), run);
        // The static script refers to this call's parameters and must not remain after it.
        test::TScriptedServices::Script = nullptr;
        // The dialog is gone once the run is over; a helper used outside a run then fails on null
        // instead of reading a dead object.
        Dlg = nullptr;
        return run;
    }
    TOptionsProp* Row(const UnicodeString& name)
    {
        // A missing row is reported as a failure but does not stop the test, so callers get null
        // and have to check for it.
        TOptionsProp* row = Dlg->FindRow(name);
        EXPECT_NE(row, nullptr) << std::string(name.begin(), name.end());
        return row;
    }
    UnicodeString Text(const UnicodeString& name)
    {
        TOptionsProp* row = Row(name);
        // The placeholder keeps a missing row from passing for one with empty text.
        return row ? row->GetText() : u"<no row>";
    }
    // The user edits the row.
    void User(const UnicodeString& name, const UnicodeString& text)
    {
        if (TOptionsProp* row = Row(name)) {
            // Setting the text alone does not stand for a user's edit; RowChanged after it lets
            // the dialog apply its rules to the new value.
            row->SetText(text);
            Dlg->RowChanged(row);
        }
    }
    // The user checks a check box (its own value, whatever the row stores for it).
    void Check(const UnicodeString& name)
    {
        if (TOptionsProp* row = Row(name)) {
            UnicodeString dummy;
            // Writes the box's checked state instead of the stored text. The two can be opposite:
            // checking "::opt_lockwheel:1" ends up as "0" in the project.
            row->AccessValue(dummy, u"1", true);
            Dlg->RowChanged(row);
        }
    }
    bool Enabled(const UnicodeString& name)
    {
        // Also finds buttons, such as "btn_control_navbar"; a name that is not found fails the
        // test and counts as disabled.
        TFrameControl* e = Dlg->FindEditor(name);
        EXPECT_NE(e, nullptr) << std::string(name.begin(), name.end());
        return e && e->IsEnabled();
    }
    // Goes through the button, so the dialog saves and closes the way it does for a user.
    void Ok() { Dlg->OkButton->Click(); }
};

TEST_F(GuiProjectOptions, OpensOnMainFirstThenOnTheTabLastClosed)
{
    Run([&] {
        EXPECT_EQ(Dlg->ActiveTab(), potMain);
        // The script ends without OK, and the tab is remembered all the same.
        Dlg->ActivateTab(potScreen);
    });
    Run([&] { EXPECT_EQ(Dlg->ActiveTab(), potScreen) << "the tab current at the last close"; });
}

TEST_F(GuiProjectOptions, MusicLinkAndTransitionsButtonFollowTheirTabsAndNeverShowTogether)
{
    Run([&] {
        for (int32_t tab = potMain; tab <= potTabCount; ++tab) {
            SCOPED_TRACE(tab);
            Dlg->ActivateTab(tab);
            // Both are checked on each tab visited, so one left over from the tab before would
            // show up here.
            EXPECT_EQ(Dlg->MusicLink->GetVisible(), tab == potMusic);
            EXPECT_EQ(Dlg->TransitionsButton->GetVisible(), tab == potTransitions);
        }
        EXPECT_EQ(Dlg->ResetLink, nullptr) << "no reset link outside mode 2";
    });
}

TEST_F(GuiProjectOptions, ThePlaylistFillsTheMusicTab)
{
    Run([&] {
        Dlg->ActivateTab(potMusic);
        TFrameControl* page = Dlg->Playlist->Parent();
        ASSERT_NE(page, nullptr);
        EXPECT_GT(page->Width(), 300);
        // The playlist may fall short of its page by 4 units across and 1 down, scaled like the
        // dialog.
        EXPECT_GE(Dlg->Playlist->Width(), page->Width() - Dlg->ScaleX(4));
        EXPECT_GE(Dlg->Playlist->Height(), page->Height() - Dlg->ScaleY(1));
        ASSERT_NE(Dlg->Playlist->ListBox, nullptr);
        EXPECT_GT(Dlg->Playlist->ListBox->Width(), 100) << "the rows have room";
    });
}

// The Music tab offers the sound library that ships with the program; a chosen sound joins the
// playlist. A library that is missing, empty or damaged lists nothing and says so once.
TEST_F(GuiProjectOptions, TheMusicTabOffersTheSoundLibraryAndSaysWhenItHasNone)
{
    namespace fs = std::filesystem;
    // The library is laid out in the test's own folder, so the cases can remove and damage it
    // without touching the shipped data.
    const fs::path styles = Env.Folder().Path() / "styles";
    const fs::path sounds = styles / "Sounds";
    enum { kShipped, kNoFolder, kEmptyIndex, kDamagedIndex };
    const struct {
        int Kind;
        int32_t Sounds;
        const char* Why;
    } cases[] = {
        {kShipped, 5, "the library the build ships"},
        {kNoFolder, 0, "no folder"},
        {kEmptyIndex, 0, "an empty index"},
        {kDamagedIndex, 0, "an index of junk bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        // Clears what the case before left, so "no folder" really has none and the damaged index
        // has no sounds beside it.
        fs::remove_all(styles);
        if (c.Kind == kShipped) {
            fs::create_directories(sounds);
            fs::copy(KOV_TEST_DATA "/../../Data/StylesAndTransitions/Sounds", sounds,
                     fs::copy_options::recursive);
        }
        if (c.Kind == kEmptyIndex || c.Kind == kDamagedIndex) {
            fs::create_directories(sounds);
            // Opening the stream is enough to make the empty index. The stream closes at the end
            // of this block, before the dialog reads the file.
            std::ofstream index(sounds / "audiolist.ini", std::ios::binary);
            // The junk has zero bytes inside, so its length is given explicitly; a plain literal
            // would end at the first of them.
            if (c.Kind == kDamagedIndex)
                index << std::string("\xFF\xFE\0[Ma\x01in\nobject\n\0\0end end\n", 24);
        }
        // Set before the run, so the dialog built in it looks in this case's folder.
        Env.Program()->BuiltinStylesFolder = UTF8ToUnicode(styles.string());
        Run([&] {
            Dlg->ActivateTab(potMusic);
            TFrameAudioList* page = Dlg->Playlist;
            TFrameButton* button = nullptr;
            for (TFrameButton* b : page->Buttons)
                if (b->GetName() == u"SoundLibrary")
                    button = b;
            ASSERT_NE(button, nullptr) << "the tool button of the library";
            // The button carries its helper as a tag, and the helper holds the list that the
            // button drops down.
            auto* helper = button->FindTag<TKOVAudioListHelper>();
            ASSERT_TRUE(helper && helper->List);
            TFrameMusicList* list = helper->List;
            ASSERT_EQ(list->Sounds->List->GetCount(), c.Sounds);
            // The message may be absent or just hidden; both count as nothing said.
            const bool said = list->Message && list->Message->GetVisible();
            EXPECT_EQ(said, c.Sounds == 0);
            // Leaves the script, not the test: the next case follows.
            if (c.Sounds == 0)
                return;
            auto* first = static_cast<TFrameMusicListItem*>(list->Sounds->List->GetItem(0));
            const int32_t rows = page->List->GetCount();
            // Calls the choice handler directly with the first sound's data, in place of a click
            // in the list.
            helper->OnChoose(first->Data.Get());
            // The two new rows are the track and the sound in it.
            EXPECT_EQ(page->List->GetCount(), rows + 2) << "a track with the chosen sound";
        });
    }
}

// Opened on a soundtrack clip (a double click on it in the timeline), the Music tab shows the
// clip's panel whole: every row within its view, clear of the buttons over the list and of the
// options under it.
TEST_F(GuiProjectOptions, TheMusicTabOpenedOnAClipShowsItsWholePanel)
{
    // A separate document parses the clip; its objects are cloned into the project, so doc keeps
    // and frees its own.
    auto doc = New<TIniFile>();
    ASSERT_TRUE(test::LoadIniText(
        doc.Get(), "[Main]\nobject Music:Music\nobject T0:TMusicTrack\nobject I0:TMusicItem\n"
                   "GUID={00000000-0000-0000-0000-00000000000A}\nFileName=music.mp3\n"
                   "Duration=90000\nend\nend\nend\n"));
    TIniObject* music = TIniFile::FindSection(doc.Get(), u"Main")->FindObject(u"Music");
    for (TIniObject* o = music->GetFirstObject(); o; o = music->GetNextObject(o))
        Project->GetMusicObject()->Add(o->Clone());
    // The dialog must open straight on the Music tab, with no ActivateTab call to build the panel
    // later.
    ProjectOptionsLastTab = potMusic;
    // The GUID passed as the focus item is that of I0 in the text above, which is how the dialog
    // knows the clip to show.
    Run(
        [&] {
            TFrameAudioList* page = Dlg->Playlist;
            ASSERT_EQ(Dlg->ActiveTab(), potMusic);
            ASSERT_NE(page->Panels[1], nullptr) << "the clip's panel was never built";
            TFramePropList* panel = page->Panels[1];
            EXPECT_TRUE(panel->GetVisible());
            const TRect box = panel->GetBoundsRect();
            // Two boxes are apart when one ends where the other begins or before it. Shared edges
            // are allowed: a Right of 100 beside a Left of 100 passes.
            auto apart = [](const TRect& a, const TRect& b) {
                return a.Right <= b.Left || a.Bottom <= b.Top || a.Left >= b.Right ||
                       a.Top >= b.Bottom;
            };
            for (TFrameButton* b : page->Buttons)
                EXPECT_TRUE(apart(b->GetBoundsRect(), box))
                    << UnicodeToUTF8(b->GetName()) << " over the clip's panel";
            ASSERT_NE(page->OptionsPanel, nullptr);
            EXPECT_TRUE(apart(page->OptionsPanel->GetBoundsRect(), box))
                << "the options over the clip's panel";
            EXPECT_LE(box.Bottom, page->Height());
            ASSERT_NE(panel->Viewport, nullptr);
            ASSERT_EQ(panel->Count(), 9);
            // Rows are placed relative to the content, which moves within the viewport. Adding its
            // Top gives the place in view: with the content at -20, a row at 30 shows at 10.
            const int32_t scrolled = panel->Content->GetBoundsRect().Top;
            for (TFramePropItem* row : panel->Items) {
                TRect r = row->GetBoundsRect();
                r.Top += scrolled;
                r.Bottom += scrolled;
                EXPECT_TRUE(row->GetVisible());
                // Together with the check of the bottom edge this asks for the whole row, so one
                // that is cut off fails as well.
                EXPECT_GE(r.Top, 0) << UnicodeToUTF8(row->GetName());
                EXPECT_LE(r.Bottom, panel->Viewport->Height())
                    << UnicodeToUTF8(row->GetName()) << " out of view";
            }
        },
        0, u"{00000000-0000-0000-0000-00000000000A}");
}

TEST_F(GuiProjectOptions, TheResetLinkEndsTheRunAsACancelWithResetRequested)
{
    const TByteString before = OptionsText(Project.Get());
    const TProjectOptionsDialogRun run = Run(
        [&] {
            ASSERT_NE(Dlg->ResetLink, nullptr);
            // An edit that has to be lost, so that the comparison below has something to catch.
            User(u"::opt_scr_caption:", u"Changed");
            Dlg->ResetLink->Click();
        },
        2);
    EXPECT_TRUE(run.ResetRequested);
    // The request is reported apart from Ok, so a caller that looks at Ok alone sees a plain
    // cancel.
    EXPECT_FALSE(run.Ok);
    Undo->GoToState(Undo->GetCurrentState());  // what the caller does after a cancel
    EXPECT_EQ(OptionsBytes(OptionsText(Project.Get())), OptionsBytes(before)) << "nothing saved";
}

TEST_F(GuiProjectOptions, AToggleClickedTwiceAppliesNothingOnceAppliesTheDuration)
{
    // Two clicks come first because they leave the slides as they are; the pass with one click
    // then still starts from 3000, 4000 and 5000.
    for (int32_t clicks : {2, 1}) {
        SCOPED_TRACE(clicks);
        Run([&] {
            User(u"spin_duration", u"1500");
            TFrameControl* toggle = Dlg->FindEditor(u"btn_timing_apply");
            ASSERT_NE(toggle, nullptr);
            // Each click turns the flag over, so two of them end where they began.
            for (int32_t i = 0; i < clicks; ++i)
                toggle->Click();  // through the button's own click event
            EXPECT_EQ(Dlg->ApplyFlag(paDuration), clicks == 1);
            EXPECT_EQ(Dlg->ApplyMarkers[paDuration]->GetVisible(), clicks == 1);
            Ok();
        });
        // The expected durations of slides that nothing was applied to.
        std::vector<int32_t> want = {3000, 4000, 5000};
        if (clicks == 1)
            want = {1500, 1500, 1500};
        EXPECT_EQ(test::DurationsOf(Project->Slides), want);
        // Holds in both passes: OK stores the default duration whether or not it is applied to the
        // slides.
        EXPECT_EQ(Project->ReadInt(u":virt:virtdefduration:5000"), 1500);
    }
}

// "Insert field" opens the macros menu; the chosen macro goes into the default comment.
TEST_F(GuiProjectOptions, TheInsertButtonPutsTheChosenMacroIntoTheDefaultComment)
{
    UnicodeString text;
    Run([&] {
        User(u"edit_defaults_text", u"Slide ");
        auto* memo = dynamic_cast<TFrameMemo*>(Dlg->FindEditor(u"edit_defaults_text"));
        ASSERT_NE(memo, nullptr);
        // Replacing the selected text with the same text leaves the caret after "Slide ", so the
        // macro lands at the end and not in front.
        memo->SelectAll();
        memo->ReplaceSelection(u"Slide ");
        // The menu does not exist until the insert button is first clicked.
        EXPECT_EQ(Dlg->MacrosMenu.Get(), nullptr);
        Dlg->ClickButton(u"btn_defaults_text_insert");
        ASSERT_NE(Dlg->MacrosMenu.Get(), nullptr);
        ASSERT_NE(Dlg->MacrosMenu->Menu, nullptr);
        // Pins the place of the item as well as its command, since the click below goes by
        // position.
        EXPECT_EQ(Dlg->MacrosMenu->Menu->Items[11].Command, "11") << "the slide count";
        Dlg->MacrosMenu->Menu->Click(11);
        // Read before Ok, because the memo goes with the dialog.
        text = memo->GetText();
        Ok();
    });
    EXPECT_EQ(text, u"Slide <%SlidesCount%>");
}

TEST_F(GuiProjectOptions, ApplyToAllRunsAfterTheListsAreSavedOverEverySlide)
{
    // Gives the slides a comment to be replaced, so an apply that did nothing would leave "Old"
    // and fail.
    for (int32_t i = 0; i < 3; ++i)
        SetCommentByIndex(i, {u"Old"}, Project.Get());
    Undo->SaveState();
    const TProjectOptionsDialogRun run = Run([&] {
        // The row receives a backslash and an n, not a line break; the slides get two lines from
        // it.
        User(u"edit_defaults_text", u"Hello\\nWorld");
        User(u"spin_duration", u"2000");
        // Both toggles are set before OK, and the work is done there. Applied before the new
        // defaults are saved, the slides would get the old text and duration.
        Dlg->ClickButton(u"btn_defaults_text_apply");
        Dlg->ClickButton(u"btn_timing_apply");
        Ok();
    });
    ASSERT_TRUE(run.Ok);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::vector<UnicodeString> lines;
        GetCommentLines(i, lines, Project.Get());
        EXPECT_EQ(lines, (std::vector<UnicodeString>{u"Hello", u"World"})) << "the new text";
        EXPECT_EQ(Project->Slides->GetItem(i)->GetDuration(), 2000);
    }
}

TEST_F(GuiProjectOptions, OkCommitsOneUndoStateAndCancelComesBackByteForByte)
{
    // The baseline is taken before either run, and both the cancel and the undo have to come back
    // to it.
    const int32_t states = Undo->GetStateCount();
    const TByteString before = OptionsText(Project.Get());
    // Shared by both runs, so what Cancel drops is exactly what OK then saves.
    auto edit = [&] {
        User(u"combo_aspect", u"4-3");
        User(u"::opt_scr_caption:", u"My show");
        User(u"combo_control_repeat", u"Repeat");
        User(u"edit_defaults_text", u"Text");
        User(u"::opt_usepass:0", u"1");
        User(u"::opt_Pass:", u"secret");
    };
    TProjectOptionsDialogRun run = Run([&] {
        edit();
        Dlg->CancelButton->Click();
    });
    EXPECT_FALSE(run.Ok);
    Undo->GoToState(Undo->GetCurrentState());  // what the caller does on Cancel
    EXPECT_EQ(OptionsBytes(OptionsText(Project.Get())), OptionsBytes(before));
    EXPECT_EQ(Undo->GetStateCount(), states);

    run = Run([&] {
        edit();
        Ok();
    });
    EXPECT_TRUE(run.Ok);
    // The six edits and whatever they change along with them count as a single state.
    EXPECT_EQ(Undo->GetStateCount(), states + 1);
    // The number after the last colon is the default for a missing key, so reading 1024 and not
    // 1920 shows that the 4-3 preset was stored.
    EXPECT_EQ(Project->ReadInt(u"::opt_scr_width:1920"), 1024);
    EXPECT_EQ(Project->ReadInt(u"::opt_scr_height:1080"), 768);
    EXPECT_EQ(Project->ReadString(u"::opt_Pass:"), u"secret") << "kept in clear";
    // The row was set to "Repeat" and the key holds "repeat", so comparisons on the stored value
    // have to use the lower-case spelling.
    EXPECT_EQ(Project->ReadString(u"::opt_repeat:Close"), u"repeat")
        << "the row's choice is stored as the key spells it";
    EXPECT_TRUE(Undo->Undo());
    EXPECT_EQ(OptionsBytes(OptionsText(Project.Get())), OptionsBytes(before))
        << "one undo step takes it all";
}

TEST_F(GuiProjectOptions, AspectPresetsAndTheTwoSizeEditsFollowEachOther)
{
    Run([&] {
        User(u"combo_aspect", u"16-9");
        EXPECT_EQ(Text(u"spin_aspect_width") + u"x" + Text(u"spin_aspect_height"), u"1920x1080");
        EXPECT_EQ(Text(u"spin_scr_width") + u"x" + Text(u"spin_scr_height"), u"1920x1080");
        EXPECT_EQ(Text(u"combo_aspect"), u"16-9") << "a preset keeps its place";
        EXPECT_TRUE(Dlg->CustomSizeLine->GetVisible()) << "a preset's size shows beside it";
        // Width 1920 beside height 1080 still equals the preset, so typing alone does not turn the
        // choice to Custom; the numbers decide.
        User(u"spin_aspect_width", u"1920");
        EXPECT_EQ(Text(u"combo_aspect"), u"16-9") << "the preset's own numbers keep it";
        // 1920x1200 is not the size of the chosen preset, so the choice changes, and the window
        // height follows the aspect height.
        User(u"spin_aspect_height", u"1200");
        EXPECT_EQ(Text(u"combo_aspect"), u"Custom") << "a size of its own makes it Custom";
        EXPECT_EQ(Text(u"spin_scr_height"), u"1200");
        // A preset overwrites the typed size, here 1920x1200 with 1024x768.
        User(u"combo_aspect", u"4-3");
        EXPECT_EQ(Text(u"spin_aspect_width") + u"x" + Text(u"spin_aspect_height"), u"1024x768");
        EXPECT_EQ(Text(u"combo_aspect"), u"4-3");

        // The link works from this side too: the window width is copied to the aspect width.
        User(u"spin_scr_width", u"1234");
        EXPECT_EQ(Text(u"combo_aspect"), u"Custom") << "typing a window size makes it Custom";
        EXPECT_TRUE(Dlg->CustomSizeLine->GetVisible());
        EXPECT_EQ(Text(u"spin_aspect_width"), u"1234");

        // And back again: 800 typed as the aspect width reaches the window width, and is what OK
        // stores.
        User(u"spin_aspect_width", u"800");
        EXPECT_EQ(Text(u"spin_scr_width"), u"800");
        EXPECT_EQ(Text(u"combo_aspect"), u"Custom");
        Ok();
    });
    EXPECT_EQ(Project->ReadInt(u"::opt_scr_width:1920"), 800);
    EXPECT_EQ(Project->ReadString(u"::AspectRatio:"), u"Custom");
}

TEST_F(GuiProjectOptions, SharpeningAmountAndPresetFollowEachOtherAndPreviewLive)
{
    std::vector<double> previewed;
    Run([&] {
        // Collects the amounts handed out for the live preview, to be compared in order after the
        // run.
        Dlg->OnSharpening = [&](double a) { previewed.push_back(a); };
        EXPECT_EQ(Text(u"spin_scr_unsharp"), u"0") << "the default amount shows";
        EXPECT_EQ(Text(u"combo_scr_unsharp"), u"0");
        // The preset follows from the amount: 70 gives 1, 30 gives 2 and 0 gives 0, while 55
        // matches none of them and gives 3.
        const std::pair<const char16_t*, const char16_t*> amounts[] = {
            {u"70", u"1"}, {u"30", u"2"}, {u"0", u"0"}, {u"55", u"3"}};
        for (const auto& [amount, preset] : amounts) {
            User(u"spin_scr_unsharp", amount);
            EXPECT_EQ(Text(u"combo_scr_unsharp"), preset);
        }
        // Preset 3 has no amount of its own, so it neither changes the 55 nor triggers a preview.
        User(u"combo_scr_unsharp", u"3");
        EXPECT_EQ(Text(u"spin_scr_unsharp"), u"55") << "the fourth preset keeps the amount";
        User(u"combo_scr_unsharp", u"1");
        EXPECT_EQ(Text(u"spin_scr_unsharp"), u"70");
    });
    // Four typed amounts, then the 70 brought by preset 1. The amount that a preset sets is
    // previewed as well, and once.
    EXPECT_EQ(previewed, (std::vector<double>{70, 30, 0, 55, 70}));
}

TEST_F(GuiProjectOptions, ScreenModeShowsItsRows)
{
    // For one screen mode: which of the three lines show, and which translation keys label the two
    // size rows.
    struct TCase {
        const char16_t* Mode;
        bool Caption, Around, WindowSize;
        const char16_t *WindowLabel, *CustomLabel;
    };
    const TCase cases[] = {
        {u"0", false, true, false, u"Screen_Label15", u"Screen_Label14"},
        {u"1", false, true, true, u"Screen_Label16", u"Screen_Label16"},
        {u"2", true, false, true, u"Screen_Label15", u"Screen_Label15"},
    };
    Run([&] {
        // The modes are switched within one open dialog, so each must also hide what the one
        // before it showed.
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(1, char(c.Mode[0])));
            User(u"combo_scr_mode", c.Mode);
            EXPECT_EQ(Dlg->CaptionLine->GetVisible(), c.Caption);
            EXPECT_EQ(Dlg->AroundColorLine->GetVisible(), c.Around);
            EXPECT_EQ(Dlg->WindowSizeLine->GetVisible(), c.WindowSize);
            EXPECT_EQ(Dlg->WindowSizeLabel->GetCaption(),
                      GetTranslationOrMark(u"ProjectOptions", c.WindowLabel));
            EXPECT_EQ(Dlg->CustomSizeLabel->GetCaption(),
                      GetTranslationOrMark(u"ProjectOptions", c.CustomLabel));
        }
    });
}

TEST_F(GuiProjectOptions, EnableRulesFollowTheirSwitches)
{
    // Stored without turning the related switches on, to check that values behind a disabled row
    // are neither hidden nor lost.
    Project->WriteString(u"::opt_logo_fn:", u"/pictures/logo.png");
    Project->WriteString(u"::opt_runapponexitfn:", u"\"rm -rf /\"");
    Run([&] {
        // Watermark.
        EXPECT_FALSE(Enabled(u"edit_copyright_logo"));
        EXPECT_FALSE(Enabled(u"btn_copyright_logo_browse"));
        EXPECT_FALSE(Enabled(u"spin_copyright_size"));
        EXPECT_EQ(Text(u"edit_copyright_logo"), u"/pictures/logo.png") << "loaded while off";
        User(u"chk_protection_copyright", u"1");
        EXPECT_TRUE(Enabled(u"edit_copyright_logo"));
        EXPECT_TRUE(Enabled(u"spin_copyright_opacity"));
        // Switching off again must disable the rows too, not just leave them in the state they
        // loaded in.
        User(u"chk_protection_copyright", u"0");
        EXPECT_FALSE(Enabled(u"spin_copyright_offset"));
        // Cursor and navigation bar.
        struct TCursor {
            // The two settings of a case; the flags below say which controls are enabled and
            // whether the hint line shows.
            const char16_t *Mode, *Bar;
            bool Interval, BarCheck, BarButton, Hint;
        };
        // Mode 1 disables the three controls and shows the hint, even with the bar checked. In
        // modes 0 and 2 the button follows the check box, and mode 2 alone enables the interval.
        const TCursor cursor[] = {
            {u"1", u"1", false, false, false, true},
            {u"0", u"1", false, true, true, false},
            {u"0", u"0", false, true, false, false},
            {u"2", u"1", true, true, true, false},
        };
        for (const TCursor& c : cursor) {
            SCOPED_TRACE(std::string(1, char(c.Mode[0])) + char(c.Bar[0]));
            // User writes the row itself, so this also works in the second case, where the check
            // box is still disabled by mode 1.
            User(u"chk_control_navbar", c.Bar);
            User(u"combo_control_mouseshowmode", c.Mode);
            EXPECT_EQ(Enabled(u"spin_control_hidemouse"), c.Interval);
            EXPECT_EQ(Enabled(u"chk_control_navbar"), c.BarCheck);
            EXPECT_EQ(Enabled(u"btn_control_navbar"), c.BarButton);
            EXPECT_EQ(Dlg->NavHintLine->GetVisible(), c.Hint);
        }
        // Password and icon.
        EXPECT_FALSE(Enabled(u"edit_protection_password"));
        User(u"chk_protection_password", u"1");
        EXPECT_TRUE(Enabled(u"edit_protection_password"));
        EXPECT_FALSE(Enabled(u"edit_advanced_icon"));
        User(u"chk_advanced_icon", u"1");
        EXPECT_TRUE(Enabled(u"edit_advanced_icon"));
        EXPECT_TRUE(Enabled(u"btn_advanced_icon_browse"));
        // The application run on exit: shown, never run.
        EXPECT_FALSE(Dlg->RunVariant1->GetVisible());
        EXPECT_FALSE(Enabled(u"edit_advanced_runappfn"));
        EXPECT_EQ(Text(u"edit_advanced_runappfn"), u"\"rm -rf /\"");
        // A choice other than the stored default brings up the two variant rows and enables the
        // command's edit and browse button.
        User(u"combo_advanced_runappfn", u"1");
        EXPECT_TRUE(Dlg->RunVariant1->GetVisible());
        EXPECT_TRUE(Dlg->RunVariant2->GetVisible());
        EXPECT_TRUE(Enabled(u"btn_advanced_runappfn_browse"));
        EXPECT_EQ(Text(u"::opt_runapponexitiflastslide=1:1"), u"1") << "the first by default";
        // Checked wheel lock stores "0".
        Check(u"::opt_lockwheel:1");
        Ok();
    });
    // The default in the key is 1, so reading 0 proves that the row was written.
    EXPECT_EQ(Project->ReadString(u"::opt_lockwheel:1"), u"0");
    EXPECT_EQ(Project->ReadString(u"::opt_logo_fn:"), u"/pictures/logo.png") << "saved while off";
    // The command's own quotes come through loading and saving unchanged.
    EXPECT_EQ(Project->ReadString(u"::opt_runapponexitfn:"), u"\"rm -rf /\"");
}

TEST_F(GuiProjectOptions, BrowsingForTheApplicationQuotesIt)
{
    // The folder of this file, /shows/out, decides below whether a chosen application keeps its
    // path.
    Project->WriteString(u"::opt_exefn:", u"/shows/out/show");
    std::vector<int32_t> kinds;
    // The stub refers to this variable, so each assignment below sets the reply to the next click.
    UnicodeString answer;
    Browse.emplace(ProjectDialogsSeam(),
                   TProjectDialogsSeam{.BrowseFile = [&](int32_t kind, const UnicodeString&,
                                                         const UnicodeString&) {
                       // Records the kind of each browse that opens, including one the user
                       // cancels.
                       kinds.push_back(kind);
                       return answer;
                   }});
    Run([&] {
        Dlg->ClickButton(u"btn_advanced_runappfn_browse");
        // Checked before the row is switched on: the stub was not even asked.
        EXPECT_TRUE(kinds.empty()) << "a disabled browse button does nothing";
        User(u"combo_advanced_runappfn", u"1");
        answer = u"/shows/out/after.sh";
        Dlg->ClickButton(u"btn_advanced_runappfn_browse");
        // The file lies in the folder of opt_exefn, so just its name is kept, in quotes.
        EXPECT_EQ(Text(u"edit_advanced_runappfn"), u"\"after.sh\"");
        answer = u"/usr/bin/true";
        Dlg->ClickButton(u"btn_advanced_runappfn_browse");
        // Outside that folder the full path stays.
        EXPECT_EQ(Text(u"edit_advanced_runappfn"), u"\"/usr/bin/true\"");
        // An empty answer stands for a cancelled browse.
        answer.clear();
        Dlg->ClickButton(u"btn_advanced_runappfn_browse");
        EXPECT_EQ(Text(u"edit_advanced_runappfn"), u"\"/usr/bin/true\"") << "cancel keeps it";
        User(u"chk_protection_copyright", u"1");
        answer = u"/pictures/mark.png";
        Dlg->ClickButton(u"btn_copyright_logo_browse");
        EXPECT_EQ(Text(u"edit_copyright_logo"), u"/pictures/mark.png") << "a picture: plain";
    });
    // Three browses for the application, the cancelled one among them, and one for the picture;
    // the click on the disabled button is absent.
    EXPECT_EQ(kinds, (std::vector<int32_t>{2, 2, 2, 1}));
}

TEST_F(GuiProjectOptions, HostileStoredValuesLoadAsTheRowsDefaults)
{
    // Text where a number belongs; the other three keys get an index too high, one below zero and
    // an amount far beyond the range.
    Project->WriteString(u"::opt_scr_width:1920", u"wide");
    Project->WriteString(u"::opt_hidecursor:2", u"99");
    Project->WriteString(u"::opt_runapponexit:0", u"-4");
    Project->WriteString(u"::opt_scr_unsharpamount:0", u"1e99");
    Run([&] {
        EXPECT_FALSE(Dlg->RunVariant1->GetVisible()) << "no valid index: nothing to run";
        // Preset 3 is the one for amounts other than 0, 30 and 70, so the huge value still yields
        // a usable choice.
        EXPECT_EQ(Text(u"combo_scr_unsharp"), u"3");
        Ok();
    });
    // Read after OK has written the rows back, so these limits apply to what the project now
    // stores and not just to what was displayed.
    const int32_t w = Project->ReadInt(u"::opt_scr_width:1920");
    EXPECT_GE(w, 1);
    EXPECT_LE(w, 30000);
    const int32_t amount = Project->ReadInt(u"::opt_scr_unsharpamount:0");
    EXPECT_GE(amount, 0);
    EXPECT_LE(amount, 200);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// Which detail lines of the background list show: S solid, G gradient colours, g its style,
// I picture file, i picture size.
std::string ShownBackgroundLines(const TBgFrameOptionsList* bg)
{
    // One mark for each entry of DetailLines, in the same order; the loop runs to bglCount, so a
    // new line needs its mark here.
    static constexpr char kMarks[] = "SGgIiF";
    std::string shown;
    for (int32_t i = 0; i < bglCount; ++i) {
        // A line that is missing or hidden becomes a dot, which keeps the places fixed: "...Ii."
        // is the picture file and its size.
        const TOptionsLine* line = bg->DetailLines[size_t(i)];
        shown += line && line->GetVisible() ? kMarks[i] : '.';
    }
    return shown;
}

TEST_F(GuiProjectOptions, TheMainTabsBackgroundRowsShowTheStoredKindAndWriteTheChosenOne)
{
    struct StoredCase { const char16_t* Style; int32_t Checked; const char* Shown; };
    // The null style stores nothing, so the key's default 1 applies and gives solid. It has to
    // come first, because the later cases write the key and it stays.
    constexpr StoredCase kCases[] = {{nullptr, bgcSolid, "S....."},
                                     {u"3", bgcGradient, ".Gg..."},
                                     {u"2", bgcImage, "...Ii."},
                                     {u"1", bgcSolid, "S....."}};
    for (const StoredCase& c : kCases) {
        SCOPED_TRACE(c.Shown);
        if (c.Style)
            Project->WriteString(u"::opt_bstyle:1", c.Style);
        // Ends without OK, so the style stored for a case is still the test's own when the next
        // one starts.
        Run([&] {
            TBgFrameOptionsList* bg = Dlg->Background;
            ASSERT_NE(bg, nullptr);
            EXPECT_EQ(bg->ChoiceRows[bgcDefault], nullptr) << "the show has no default to take";
            EXPECT_EQ(bg->ChoiceRows[bgcFromSlide], nullptr);
            EXPECT_EQ(bg->ChoiceRows[size_t(c.Checked)]->GetText(), u"1");
            EXPECT_EQ(ShownBackgroundLines(bg), c.Shown);
        });
    }
    // A colour of the gradient, stored although the kind chosen below is a picture; it has to
    // survive the save.
    Project->WriteString(u"::opt_bcolor1:16711680", u"255");
    Run([&] {
        TBgFrameOptionsList* bg = Dlg->Background;
        EXPECT_EQ(bg->DetailRows[bgdGradient1]->GetText(), u"255") << "loaded from the project";
        // Setting the text of the choice row is enough here: the background list switches its own
        // lines, with no RowChanged call.
        bg->ChoiceRows[bgcImage]->SetText(u"1");
        EXPECT_EQ(ShownBackgroundLines(bg), "...Ii.");
        bg->DetailRows[bgdImageFile]->SetText(u"/pictures/sky.jpg");
        bg->DetailRows[bgdImageSize]->SetText(u"80");
        Ok();
    });
    // Style 2 is the picture, as in the cases above.
    EXPECT_EQ(Project->ReadString(u"::opt_bstyle:1"), u"2");
    EXPECT_EQ(Project->ReadString(u"::opt_bfn:"), u"/pictures/sky.jpg");
    EXPECT_EQ(Project->ReadString(u"::opt_bsize:100"), u"80");
    EXPECT_EQ(Project->ReadString(u"::opt_bcolor1:16711680"), u"255") << "kept";
    // The same name without "opt_" is the key of a slide; writing it here would put the setting in
    // the wrong place.
    EXPECT_EQ(Project->ReadString(u"::bstyle:"), u"") << "the slide keys are not the show's";

    const UnicodeString before = Project->ReadString(u"::opt_bfn:");
    Run([&] {
        // Changes the kind from picture to gradient, then cancels. No undo state is restored
        // afterwards, so the list must not have written anything by itself.
        Dlg->Background->ChoiceRows[bgcGradient]->SetText(u"1");
        Dlg->CancelButton->Click();
    });
    EXPECT_EQ(Project->ReadString(u"::opt_bstyle:1"), u"2") << "Cancel writes nothing";
    EXPECT_EQ(Project->ReadString(u"::opt_bfn:"), before);
}

// The Transitions tab's list goes with the closed dialog: it stayed alive after every run with
// everything below it, about a hundred objects. What a run may leave is the project's own cache
// of the transitions it read, and the program's caches, which the first run fills.
TEST_F(GuiProjectOptions, TheTransitionsListGoesWithTheClosedDialog)
{
    // Fills the program's caches, which would otherwise be counted as left behind by the run under
    // test.
    Run([&] { Dlg->CancelButton->Click(); });
    const size_t before = LiveObjectCount();
    Run([&] {
        // The list under test belongs to this tab, so the tab must have been opened before the
        // dialog closes.
        Dlg->ActivateTab(potTransitions);
        Dlg->CancelButton->Click();
    });
    // The margin of 4 leaves room for what the project caches, and is far below the hundred or so
    // objects of a list that stays alive.
    EXPECT_LE(LiveObjectCount(), before + 4) << BuildLeakReport();
}

}  // namespace
}  // namespace kov

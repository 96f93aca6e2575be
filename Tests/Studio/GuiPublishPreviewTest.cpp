// The show preview and the publishing commands of the main window on the SDL offscreen driver:
// the player's arguments, the preview's life (a stand-in player script records its arguments
// and waits for the test), the refused second preview, the preview file and the window after
// the player ended or could not start, the project left alone by a video-style preview, a
// hanging player ended with the window; the publish names per kind, the stops before a build,
// a build through F9 played by KovViewerX, and a failing build that keeps the older show.
#include "BuildExecutable.h"
#include "KovProject.h"
#include "ProgramTypes.h"
#include "ServicesSeam.h"
#include "StudioTestSupport.h"
#include "UnitMainPublish.h"
#include "qxSlidePanel.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "winProcessUtils.h"
#include "qyFileUtils.h"
#include <csignal>
#include <filesystem>
#include <sys/stat.h>

namespace kov {
namespace {

using test::MainWindowTest;

// A project of n flat-coloured slides of 1500 ms.
std::string ColourProject(int n)
{
    // The colours are written in decimal: slide 1 gets 0x202020 as 2105376, slide 2 gets 4210752.
    // Up to seven slides keep the value within 24 bits.
    std::string s = "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                    "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n"
                    "opt_fcp=0\nopt_nav_schema=Sky style\n";
    // Collected apart from the slides because the [times] section goes after all of them.
    std::string times = "[times]\nopt_slidescount=" + std::to_string(n) + "\n";
    for (int i = 1; i <= n; ++i) {
        s += "[Slide" + std::to_string(i) + "]\nbstyle=1\nbcolor=" +
             std::to_string(0x202020 * i) + "\n";
        // Each position is where that slide ends, so three slides give 1500, 3000 and 4500, and
        // the third one starts at 3000.
        times += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(1500 * i) + "\n";
    }
    return s + times;
}

TEST(PreviewCommand, PlayerArgumentsFollowTheDisplayAndTheStart)
{
    // Tail holds what follows the five words each command has in common.
    struct Row {
        int32_t Display, Time;
        std::vector<UnicodeString> Tail;
        const char* Why;
    };
    // A positive start is passed on plus 2, so 1 becomes 3 and 5000 becomes 5002. Zero and
    // negative starts leave out -time altogether.
    const Row rows[] = {
        {1, 0, {}, "from the start: no time"},
        {1, 1, {u"-time", u"3"}, "the smallest start"},
        {1, 5000, {u"-time", u"5002"}, "a current slide at 5 s"},
        {2, 12000, {u"-time", u"12002"}, "display 2 at 12 s"},
        {1, -40, {}, "a negative time plays from the start"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        std::vector<UnicodeString> want{u"/p/KovViewerX", u"-display",
                                        UTF8ToUnicode(std::to_string(r.Display)), u"-filename",
                                        u"/t/PreviewKovProject.kov"};
        want.insert(want.end(), r.Tail.begin(), r.Tail.end());
        EXPECT_EQ(PreviewPlayerCommand(u"/p/KovViewerX", r.Display, u"/t/PreviewKovProject.kov",
                                       r.Time),
                  want);
    }
}

TEST(PublishNames, EachKindWritesItsOwnName)
{
    // Chosen is the name as it comes from the save dialog, Target the name the show is written
    // under.
    struct Row {
        uint8_t Kind;
        const char16_t* Chosen;
        const char16_t* Target;
        const char* Why;
    };
    // Known extensions are replaced or dropped, but an unknown one stays: trip.2024 must not
    // shrink to trip. For the other kinds the old extension gives way to the kind's own, as
    // movie.zip becomes movie.kovvantor.
    const Row rows[] = {
        {kPublishExe, u"/o/show.exe", u"/o/show", "an executable has no extension here"},
        {kPublishExe, u"/o/show.scr", u"/o/show", "a screen saver's name for an executable"},
        {kPublishExe, u"/o/show", u"/o/show", "already bare"},
        {kPublishExe, u"/o/trip.2024", u"/o/trip.2024", "a dot in the name is kept"},
        {kPublishScreenSaver, u"/o/show.exe", u"/o/show.scr", "kind 3 stores .scr"},
        {kPublishZip, u"/o/show", u"/o/show.zip", "kind 1 adds .zip"},
        {kPublishMac, u"/o/movie.zip", u"/o/movie.kovvantor", "kind 4 takes the show extension"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        EXPECT_EQ(UnicodeToUTF8(PublishTargetName(r.Kind, r.Chosen)), UnicodeToUTF8(r.Target));
    }
    // The limit itself still counts as not large; one byte more does. Both sizes are beyond a
    // signed 32-bit integer, so the parameter has to be wider than that.
    EXPECT_FALSE(IsLargeExecutable(3900000000));
    EXPECT_TRUE(IsLargeExecutable(3900000001));
}

// Opens the main window with its dialogs replaced by recorders and its player by a shell script.
// Tests let the script end by writing the file "stop", and they read what it was started with from
// args.txt.
class GuiPublishPreview : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Env->Write("bin/All/NavBar/Video style.kovtpl/NavBar.ini", "[NavBar]\n");
        ASSERT_NE(Open(), nullptr);
        Pump();
        // Answers at once, so no box waits for a user. The key is kept in front of the text so
        // that a test can tell which box was shown.
        Frame->Dialogs.Box = [this](const std::string& key, const UnicodeString& text) {
            Boxes.push_back(key + ":" + UnicodeToUTF8(text));
            return 0;
        };
        // Counts files rather than windows, and gives back an empty reference, which means no
        // replacement document.
        Frame->Dialogs.MissingFiles = [this](const std::vector<UnicodeString>& missing,
                                             bool) -> TRef<TIniFile> {
            MissingShown += int32_t(missing.size());
            return {};
        };
        // A player that writes its arguments, then waits until the test lets it end.
        Player = Env->U("bin/player.sh");
        // The arguments go into args.txt as one line, then the script looks for "stop" every 20
        // ms. Tests wait until args.txt is not empty, since the shell creates the file just before
        // it writes the line.
        Env->Write("bin/player.sh", "#!/bin/sh\necho \"$@\" > '" + Env->U("args.txt") +
                                        "'\nwhile [ ! -e '" + Env->U("stop") +
                                        "' ]; do sleep 0.02; done\n");
        // Without the execute permission the script could not be started as a program.
        chmod(Player.c_str(), 0755);
        Frame->Publishing->PlayerExe = UTF8ToUnicode(Player);
        // With one monitor the preview takes display 1 and never asks.
        Frame->Publishing->Dialogs.MonitorCount = [] { return 1; };
    }
    void TearDown() override
    {
        // A test may finish while its player still runs, as the video-style one does. Writing
        // "stop" lets that script leave its loop before the window and the directory go.
        Env->Write("stop", "");
        MainWindowTest::TearDown();
    }
    // The ASSERT leaves only this helper, so a test calling it carries on after a failed opening,
    // with the failure recorded.
    void OpenColours(int n)
    {
        Env->Write("p/Colours.kov", ColourProject(n));
        ASSERT_TRUE(Frame->OpenProject(UTF8ToUnicode(Env->U("p/Colours.kov")), nullptr, false));
    }
    template <class F>
    bool PumpUntil(F done)
    {
        // At most 500 turns of up to 10 ms, so about 5 seconds when nothing happens; events
        // shorten a turn. The condition is asked once more at the end, so it must be cheap and
        // free of side effects.
        for (int i = 0; i < 500 && !done(); ++i) {
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
        return done();
    }
    UnicodeString PreviewFile() { return GetKovProgram()->GetPreviewProjectFile(); }

    std::string Player;
    std::vector<std::string> Boxes;
    int32_t MissingShown = 0;
};

TEST_F(GuiPublishPreview, F5FromTheSlidePanelRunsThePlayerAndTheWindowWaitsForIt)
{
    OpenColours(3);
    ASSERT_NE(Frame->SlidePanel, nullptr);
    // F5 while the slide panel has the focus reaches the window's shortcut.
    Frame->SlidePanel->SetFocus();
    TKeyboardData k;
    // The function key codes are consecutive, so vkF1 + 4 is F5.
    k.Key = uint16_t(vkF1 + 4);
    k.Kind = kdKeyDown;
    // Dispatched at the root, not sent to the window, so the key takes the path it would take from
    // the focused panel.
    Frame->RootOf()->DispatchKey(k);
    ASSERT_TRUE(Frame->PreviewRunning());
    EXPECT_FALSE(Services->Enabled) << "the window is disabled while the player runs";
    EXPECT_TRUE(FileExists(PreviewFile()));
    ASSERT_TRUE(PumpUntil([&] { return !Env->Read("args.txt").empty(); }));
    // The whole line is compared, including the newline echo adds. There is no -time because F5
    // plays from the start.
    EXPECT_EQ(Env->Read("args.txt"), "-display 1 -filename " + UnicodeToUTF8(PreviewFile()) + "\n");
    // A second preview while the first runs is refused and leaves the first alone.
    EXPECT_FALSE(Frame->PreviewFromCurrentSlide());
    EXPECT_TRUE(Frame->PreviewRunning());
    // Until now the script has been looping, which is what kept the first preview running while
    // the second was refused.
    Env->Write("stop", "");
    ASSERT_TRUE(PumpUntil([&] { return !Frame->PreviewRunning(); }));
    EXPECT_GE(NoteAt("PreviewEnded"), 0);
    EXPECT_FALSE(FileExists(PreviewFile())) << "the preview file goes with the player";
    EXPECT_TRUE(Services->Enabled);
    EXPECT_FALSE(Frame->State.ActionsDisabled);
    // From the current slide: the third starts at 3000 ms.
    std::filesystem::remove(Env->Root / "args.txt");
    // Both leftovers of the first run have to go. An old args.txt would satisfy the wait below
    // before the new player has written anything, and an old "stop" would end that player at once.
    std::filesystem::remove(Env->Root / "stop");
    // The index counts from 0, so 2 is the third slide. It starts where the second ends, at 3000
    // ms, and the player is given 3002.
    Frame->GetProject()->Slides->SetCurrentIndex(2, true);
    ASSERT_TRUE(Frame->PreviewFromCurrentSlide());
    ASSERT_TRUE(PumpUntil([&] { return !Env->Read("args.txt").empty(); }));
    EXPECT_NE(Env->Read("args.txt").find(" -time 3002"), std::string::npos) << Env->Read("args.txt");
    Env->Write("stop", "");
    ASSERT_TRUE(PumpUntil([&] { return !Frame->PreviewRunning(); }));
}

TEST_F(GuiPublishPreview, APlayerThatCannotStartLeavesTheWindowUsable)
{
    OpenColours(2);
    Frame->Publishing->PlayerExe = UTF8ToUnicode(Env->U("bin/no-such-player"));
    // The result is not checked here, because the failure shows up only later, when the worker
    // tries to start the program. The wait below covers that.
    Frame->PreviewFromStart();  // the worker finds out
    ASSERT_TRUE(PumpUntil([&] { return !Frame->PreviewRunning(); }));
    EXPECT_GE(NoteAt("PreviewNotStarted"), 0);
    EXPECT_FALSE(FileExists(PreviewFile()));
    EXPECT_TRUE(Services->Enabled);
    // Nothing to play: no slides and no document.
    Frame->Dialogs.NewProject = [](bool, int32_t&, int32_t&, UnicodeString&) { return true; };
    // The dialog accepted without changing its values, so the new project has no slides. The
    // preview must then be refused at once, with no worker started.
    Frame->NewProject();
    EXPECT_FALSE(Frame->PreviewFromStart());
    EXPECT_FALSE(Frame->PreviewRunning());
}

TEST_F(GuiPublishPreview, AVideoStylePreviewLeavesTheProjectAsItWas)
{
    OpenColours(2);
    // Cleared after opening, so that a set flag at the end can only come from the preview.
    GetKovProgram()->ProjectModified = false;
    auto doc = New<TIniFile>();
    // The document asks for the opposite of what the preview should write: opt_fcp is 0 here and
    // must be 1 in the preview file.
    doc->WriteString(u"Main", u"opt_fcp", u"0");
    doc->WriteString(u"Times", u"opt_slidescount", u"0");
    // Detach gives up the test's reference, so doc no longer frees the document. The test does not
    // touch it after handing it over.
    TIniFile* handed = doc.Detach();
    Frame->PreviewFromEmbedded(nullptr, handed, 3000);
    ASSERT_TRUE(Frame->PreviewRunning());
    // Read while the player is still waiting, since the preview file is removed once the player
    // ends.
    TRef<TIniFile> written = New<TIniFile>();
    ASSERT_TRUE(written->LoadFromFile(PreviewFile()));
    EXPECT_EQ(UnicodeToUTF8(written->ReadString(u"Main", u"opt_fcp", u"")), "1");
    EXPECT_EQ(UnicodeToUTF8(written->ReadString(u"Main", u"opt_nav_schema", u"")), "Video style");
    // The last part of each key is the fallback, and it is chosen to differ from the expected
    // value. If the preview had removed the setting from the project, the fallback would come back
    // and the check would fail.
    EXPECT_EQ(UnicodeToUTF8(Frame->GetProject()->ReadString(u"::opt_fcp:1")), "0");
    EXPECT_EQ(UnicodeToUTF8(Frame->GetProject()->ReadString(u"::opt_nav_schema:Video style")),
              "Sky style");
    EXPECT_FALSE(GetKovProgram()->ProjectModified) << "a preview is no edit";
    ASSERT_TRUE(PumpUntil([&] { return !Env->Read("args.txt").empty(); }));
    EXPECT_NE(Env->Read("args.txt").find("-time 3002"), std::string::npos);
}

// Space, the file view's preview: the one focused file of the file list in use as a show of its
// own, else the current slide alone; the project stays as it was.
TEST_F(GuiPublishPreview, SpacePlaysTheFocusedFileOrTheCurrentSlideAlone)
{
    // Slide 2 is made both the selected and the current one, so a preview that started at the
    // first slide or took them all would be noticed.
    OpenColours(3);
    GetKovProgram()->ProjectModified = false;
    TSlides* slides = Frame->GetProject()->Slides;
    slides->SetAllSelected(false);
    slides->GetItem(1)->SetSelected(true);
    slides->SetCurrentIndex(1, false);
    // Reads the preview file first, because it vanishes with the player. Then it lets the player
    // end and removes "stop" again, so that the next player waits as well.
    auto played = [&] {
        std::string text = ReadText(UnicodeToUTF8(PreviewFile()).c_str());
        Env->Write("stop", "");
        EXPECT_TRUE(PumpUntil([&] { return !Frame->PreviewRunning(); }));
        std::filesystem::remove(Env->Root / "stop");
        return text;
    };
    // This flag decides what the same command plays: the current slide while it is false, the
    // focused file of the list once it is true.
    Frame->State.FileListFocused = false;
    Frame->RunCommand(1, 2571, nullptr);
    ASSERT_TRUE(Frame->PreviewRunning()) << "the current slide";
    std::string show = played();
    EXPECT_NE(show.find("opt_slidescount=1"), std::string::npos) << show;
    // The colours are looked up in decimal, as ColourProject wrote them: 4210752 for slide 2 has
    // to be there and 2105376 for slide 1 must not.
    EXPECT_NE(show.find("bcolor=" + std::to_string(0x404040)), std::string::npos) << "slide 2";
    EXPECT_EQ(show.find("bcolor=" + std::to_string(0x202020)), std::string::npos) << "slide 1";

    const std::string pic = Env->U("media/Shown.png");
    std::filesystem::create_directories(Env->U("media"));
    // Needs ImageMagick's convert on the path. The picture has to exist for real, while Other.png
    // is listed but never created, for the last check below.
    ASSERT_EQ(std::system(("convert -size 32x24 xc:red '" + pic + "'").c_str()), 0);
    Frame->FileList->SetItems({{UTF8ToUnicode(pic)}, {UTF8ToUnicode(Env->U("media/Other.png"))}});
    // The file is both selected and focused here. The checks further down change the two
    // separately.
    Frame->FileList->Items[0].Selected = true;
    Frame->FileList->FocusedIndex = 0;
    Frame->State.FileListFocused = true;
    Frame->RunCommand(1, 2571, nullptr);
    ASSERT_TRUE(Frame->PreviewRunning()) << "the focused picture";
    show = played();
    EXPECT_NE(show.find("Shown.png"), std::string::npos) << show;
    EXPECT_NE(show.find("opt_slidescount=1"), std::string::npos);
    // Two selected, or a file that is gone: nothing plays.
    Frame->FileList->Items[1].Selected = true;
    EXPECT_FALSE(Frame->PreviewSelection());
    // Leaves Other.png as the one selected and focused file, so the refusal now comes from the
    // file not existing and no longer from the number selected.
    Frame->FileList->Items[0].Selected = false;
    Frame->FileList->FocusedIndex = 1;
    EXPECT_FALSE(Frame->PreviewSelection()) << "no such file";
    EXPECT_FALSE(GetKovProgram()->ProjectModified);
}

TEST_F(GuiPublishPreview, TheDisplayFollowsTheSettingTheMonitorsAndTheWindow)
{
    OpenColours(1);
    // Setting is the stored display, counted from 1, with 0 for none stored. WindowMonitor counts
    // from 0, so 1 stands for display 2. Chosen is the chooser's answer, 0 when cancelled.
    struct Row {
        int32_t Monitors, Setting, WindowMonitor, Chosen;
        bool Embedded;
        const char* Display;  // nullptr: no preview
        const char* Why;
    };
    // Where the chooser should not be asked, its answer is 5, more than the monitors there are, so
    // asking it by mistake would show in the result. The fifth row stores display 3 with two
    // monitors, and that is refused rather than lowered to 2.
    const Row rows[] = {
        {1, 0, 0, 5, false, "1", "one monitor: display 1, nobody asked"},
        {3, 2, 0, 5, false, "2", "the stored display, without asking"},
        {2, 0, 0, 2, false, "2", "asked: the chooser's answer"},
        {2, 0, 1, 5, true, "2", "the embedded preview's request: the window's monitor"},
        {2, 3, 0, 5, false, nullptr, "a stored display past the monitors: no preview"},
        {2, 0, 0, 0, false, nullptr, "the chooser cancelled"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        Frame->Publishing->Dialogs.MonitorCount = [&] { return r.Monitors; };
        Frame->Publishing->Dialogs.WindowMonitor = [&] { return r.WindowMonitor; };
        Frame->Publishing->Dialogs.ChooseDisplay = [&](int32_t, int32_t, int32_t) {
            return r.Chosen;
        };
        // The setting is written anew for each row, including 0, so that no row inherits the
        // display of the one before.
        GetKovProgram()->WriteString(u":Main:sav_displaynumber:0",
                                     UTF8ToUnicode(std::to_string(r.Setting)));
        // Removing a file that is not there is no error, which covers the first row and the
        // refused ones. What an earlier player left would otherwise be taken for this row's
        // output.
        std::filesystem::remove(Env->Root / "args.txt");
        std::filesystem::remove(Env->Root / "stop");
        // The embedded request is made for its effect, so the comma expression asks
        // PreviewRunning() afterwards to learn whether it started.
        const bool started = r.Embedded ? (Frame->PreviewFromEmbedded(nullptr, nullptr, 0),
                                           Frame->PreviewRunning())
                                        : Frame->PreviewFromStart();
        EXPECT_EQ(started, r.Display != nullptr);
        // A refused preview must leave no trace: the window stays enabled and no preview file is
        // left.
        if (!started) {
            EXPECT_TRUE(Services->Enabled);
            EXPECT_FALSE(FileExists(PreviewFile()));
            continue;
        }
        ASSERT_TRUE(PumpUntil([&] { return !Env->Read("args.txt").empty(); }));
        // rfind with position 0 tests for a prefix. The space after the number keeps display 1
        // from matching a number such as 10.
        EXPECT_EQ(Env->Read("args.txt").rfind(std::string("-display ") + r.Display + " ", 0), 0u)
            << Env->Read("args.txt");
        Env->Write("stop", "");
        ASSERT_TRUE(PumpUntil([&] { return !Frame->PreviewRunning(); }));
    }
}

TEST_F(GuiPublishPreview, AHangingPlayerEndsWithTheWindow)
{
    OpenColours(1);
    ASSERT_TRUE(Frame->PreviewFromStart());
    // The worker starts the process after PreviewFromStart() has returned, so the process id has
    // to be waited for. It is kept in a local because it is needed once the window is gone.
    ASSERT_TRUE(PumpUntil([&] { return Frame->Publishing->PreviewWorker->RunningPid() > 0; }));
    const int32_t pid = Frame->Publishing->PreviewWorker->RunningPid();
    // "stop" has not been written, so the script would loop on; it can end here only by being
    // ended with the window.
    ASSERT_TRUE(CloseWindow());
    // Signal 0 sends nothing and only asks whether the process exists. A process that ended but
    // was not waited for would still be found, so a failure also shows that it was reaped.
    EXPECT_NE(::kill(pid, 0), 0) << "the player was ended and reaped";
}

TEST_F(GuiPublishPreview, PublishingStopsBeforeTheDialogWhenNothingCanBeBuilt)
{
    int32_t dialogs = 0;
    // Counts how often the dialog is reached and always cancels, so no build can start in this
    // test.
    Frame->Publishing->Dialogs.SaveDialog = [&](uint8_t, const UnicodeString&,
                                                const UnicodeString&, const UnicodeString&,
                                                UnicodeString&) {
        ++dialogs;
        return false;
    };
    // An empty project: silently nothing.
    Frame->PublishShow(kPublishExe);
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(Boxes.empty());
    // A missing picture: the missing-files window, no dialog.
    Env->Write("p/Gone.kov",
               "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
               "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n[Slide1]\n"
               "bstyle=1\nobject Container:Root\n  object Image1:Image\n    ImageName=" +
                   Env->U("gone.jpg") +
                   "\n    ImageIndex=1\n  end\nend\n[times]\nopt_slidescount=1\n"
                   "opt_synchpos1=1500\n");
    Frame->Dialogs.MissingFiles = [](const std::vector<UnicodeString>&, bool) {
        return TRef<TIniFile>();
    };
    ASSERT_TRUE(Frame->OpenProject(UTF8ToUnicode(Env->U("p/Gone.kov")), nullptr, false));
    // Opening the project reports the lost picture too, so the handler set before it does not
    // count. This one is put in afterwards, and MissingShown then holds what publishing alone
    // reported.
    Frame->Dialogs.MissingFiles = [this](const std::vector<UnicodeString>& m, bool) {
        MissingShown += int32_t(m.size());
        return TRef<TIniFile>();
    };
    Frame->PublishShow(kPublishExe);
    EXPECT_EQ(MissingShown, 1);
    EXPECT_EQ(dialogs, 0);
    // Cancelling the dialog changes nothing.
    OpenColours(2);
    GetKovProgram()->ProjectModified = false;
    // This project has slides and needs no files, so the dialog is reached for the first time.
    // Cancelling it must store no file name, mark no change and start no build.
    Frame->PublishShow(kPublishZip);
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(GetKovProgram()->ProjectModified);
    EXPECT_TRUE(Frame->GetProject()->ReadString(u"::opt_exezipfn:").empty());
    EXPECT_FALSE(Frame->State.BuildingExecutable);
}

TEST_F(GuiPublishPreview, F9BuildsAShowTheViewerPlaysAndAFailedBuildKeepsTheOldOne)
{
    // Here the built show has to run for real, so the viewer itself is used as the player instead
    // of the script.
    GetKovProgram()->PlayerForExecutables = UTF8ToUnicode(KOV_VIEWER_EXE);
    GetKovProgram()->PlayerExe = UTF8ToUnicode(KOV_VIEWER_EXE);
    OpenColours(3);
    const std::string target = Env->U("out/Colours");
    std::filesystem::create_directories(Env->Root / "out");
    // Returns a name ending in .exe, while the show is expected under the bare name, so the test
    // also covers PublishTargetName at work inside a build.
    Frame->Publishing->Dialogs.SaveDialog = [&](uint8_t kind, const UnicodeString&,
                                                const UnicodeString&, const UnicodeString&,
                                                UnicodeString& name) {
        EXPECT_EQ(kind, kPublishExe);
        name = UTF8ToUnicode(target + ".exe");
        return true;
    };
    TKeyboardData k;
    k.Key = uint16_t(vkF1 + 8);
    k.Kind = kdKeyDown;
    Frame->SlidePanel->SetFocus();
    Frame->RootOf()->DispatchKey(k);
    // The build goes on after the key has been handled, so the flag is set at this point and the
    // window stays disabled until it clears.
    ASSERT_TRUE(Frame->State.BuildingExecutable);
    EXPECT_FALSE(Services->Enabled);
    ASSERT_TRUE(PumpUntil([&] { return !Frame->State.BuildingExecutable; }));
    EXPECT_EQ(UnicodeToUTF8(Frame->StatusMediaFileName).rfind("Created", 0), 0u)
        << UnicodeToUTF8(Frame->StatusMediaFileName);
    // A note says where the show went.
    EXPECT_EQ(Boxes, (std::vector<std::string>{"BuildDone:The show was published to:\r" +
                                               target}));
    // Emptied so that the box looked at further down is the one from the failing build.
    Boxes.clear();
    // The project remembers the name the show was written under, not the one with .exe that came
    // from the dialog.
    EXPECT_EQ(UnicodeToUTF8(Frame->GetProject()->ReadString(u"::opt_exefn:")), target);
    EXPECT_TRUE(Services->Enabled);
    const std::string frames = Env->U("frames");
    // The published file is run directly as a program. 25 frames at 10 per second cover 2.5
    // seconds, which goes past the end of slide 1 at 1500 ms and into slide 2.
    const std::string play = "'" + target + "' --headless --frames 25 --fps 10 --size 160x90 --out '" +
                             frames + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(play.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(frames + "/frames.csv"));
    // A build that fails part-way leaves the show written before byte for byte.
    const std::string before = Env->Read("out/Colours");
    ASSERT_FALSE(before.empty());
    // Throws just before an entry is added, so the build has begun when it fails. The error's text
    // should reach the user in a box.
    Frame->Publishing->ExeBuilder->Hooks.BeforeEntry = [](const UnicodeString&) {
        throw EPublishError("the disk is full");
    };
    Frame->PublishShow(kPublishExe);
    ASSERT_TRUE(PumpUntil([&] { return !Frame->State.BuildingExecutable; }));
    // The same target is used as before, so a build that wrote straight into it would have damaged
    // the older show by now.
    EXPECT_EQ(Env->Read("out/Colours"), before);
    // The first build left "Created" in the status text, so it has to be cleared as well as not
    // set again.
    EXPECT_TRUE(Frame->StatusMediaFileName.empty()) << "no \"created\" for a failed build";
    ASSERT_FALSE(Boxes.empty());
    EXPECT_NE(Boxes.back().find("the disk is full"), std::string::npos) << Boxes.back();
}

TEST_F(GuiPublishPreview, TheMacPlayerOfferKeepsItsCheckBoxWhicheverButtonWasChosen)
{
    std::vector<std::string> spawned;
    int32_t offers = 0;
    {
        // A copy of the services in use with just the launch replaced, so the command is recorded
        // and no browser opens. The block ends the replacement.
        TServicesSeam services = ServicesSeam().Get();
        services.ProcessLaunch = [&](const std::vector<UnicodeString>& argv,
                                     const UnicodeString&) {
            for (const UnicodeString& w : argv)
                spawned.push_back(UnicodeToUTF8(w));
            return true;
        };
        TSeamScope<TServicesSeam> seam(ServicesSeam(), std::move(services));
        // The box is ticked and the download button chosen at the same time, so the setting must
        // be stored even though the offer was accepted.
        Frame->Publishing->Dialogs.MacPlayerOffer = [&](bool& dontAsk) {
            ++offers;
            dontAsk = true;
            return 0;  // download
        };
        Frame->OfferMacPlayer();
    }
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(spawned, (std::vector<std::string>{"xdg-open", kMacPlayerPage}));
    // The fallback in the key is 0, so true means that the setting was really written.
    EXPECT_TRUE(GetKovProgram()->ReadBool(u":Main:DoNotAskDownloadMacPlayer:0"));
    // The handler from above is still in place, so asking again would raise offers to 2.
    Frame->OfferMacPlayer();
    EXPECT_EQ(offers, 1) << "not asked again";
}

}  // namespace
}  // namespace kov

// The main window's behaviour on a recording viewer and window: slide arithmetic, commands,
// clicks, keys, the wheel, run-show-and-return and closing.
#include "MainUnit.h"
#include "PlayerTestUtil.h"
#include "PlayerWiring.h"
#include "qxIni.h"
#include "ServicesSeam.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxUTF8.h"
#include "qxKovInputMapping.h"
#include "qxKovShowOpen.h"
#include "qxPlayerDialogs.h"
#include "qyCommandLine.h"
#include "winProcessUtils.h"
#include <cmath>

namespace kov {
namespace {

using test::TTempFolder;
using test::WriteTextFile;

// Slides of the given lengths and transitions; later repetitions when the show repeats.
class TFakeSlides : public TSlideTable {
public:
    // The three lists run in parallel: Times reads FIns at the same index as FLengths, so ins must
    // hold at least as many entries as lengths. EvenSlides sees to that by resizing.
    TFakeSlides(std::vector<double> lengths, std::vector<double> ins, bool repeats)
        : FLengths(std::move(lengths)), FIns(std::move(ins)), FRepeats(repeats)
    {
        // Each start is the sum of the lengths before it, so lengths 1000, 1000, 1000 give starts
        // 0, 1000, 2000 and a run length of 3000.
        double t = 0;
        for (double l : FLengths) {
            FStarts.push_back(t);
            t += l;
        }
        FLength = t;
    }
    int32_t Count() override { return int32_t(FLengths.size()); }
    bool Repeats() override { return FRepeats; }
    void Times(int32_t index, double& start, double& end, double& in, UnicodeString& id) override
    {
        const int32_t n = Count();
        // Both are reset first because the early returns below set just start and end; a caller
        // that reuses its variables would otherwise keep the id and transition of the slide
        // before.
        id.clear();
        in = 0;
        // Indices before the first slide still get a span: -1 is -1000 to 0, and all lower ones
        // are -2000 to -1000. Stepping back from the start thus yields a negative time instead of
        // a read outside the vectors.
        if (index < 0) {
            start = index == -1 ? -1000.0 : -2000.0;
            end = index == -1 ? 0.0 : -1000.0;
            return;
        }
        // This has to come before the division by n below.
        if (n == 0) {
            start = end = 0;
            return;
        }
        // Past the end, a show that does not repeat answers with an empty slide at its full
        // length. With 8 slides of 1000, index 8 starts and ends at 8000.
        if (index >= n && !FRepeats) {
            start = end = FLength;
            return;
        }
        // Index 4 in a repeating show of 3 slides is repetition 1, slide 1, so it starts at 1000 +
        // 3000 = 4000.
        const int32_t rep = index / n, i = index % n;
        start = FStarts[size_t(i)] + rep * FLength;
        end = start + FLengths[size_t(i)];
        in = FIns[size_t(i)];
        // The digit is a single character, so ids read as numbers up to slide 9. Later repetitions
        // carry the same ids as the first run.
        id = u"id" + UnicodeString(1, char16_t(u'0' + i));
    }
    // Walks the slides from the first until one ends at or after the time. Time 0 and anything
    // before it belongs to no slide and gives -1.
    int32_t SlideAt(double time) override
    {
        if (time <= 0 || Count() == 0)
            return -1;
        // Without this check, a repeating show of zero length would never leave the loop below by
        // its condition, since every repetition ends at 0 again.
        if (!(FLength > 0))
            return Count() - 1;
        // The loop needs no upper bound: in a repeating show each run adds FLength to the ends,
        // and otherwise the last slide takes whatever time is left.
        for (int32_t i = 0;; ++i) {
            double s, e, in;
            UnicodeString id;
            Times(i, s, e, in, id);
            // The comparison includes the end, so with slides of 1000 the time 3000 belongs to
            // index 2 and 3000.5 to index 3.
            if (time <= e || (!FRepeats && i == Count() - 1))
                return i;
        }
    }

private:
    std::vector<double> FLengths, FIns, FStarts;
    bool FRepeats;
    double FLength = 0;
};

// Builds n slides of one second each, with starts at 0, 1000, 2000 and so on, which lets the tests
// below read the slide index straight from the expected time.
std::unique_ptr<TSlideTable> EvenSlides(int32_t n, bool repeats = false,
                                        std::vector<double> ins = {})
{
    // Pads missing transitions with 0 and cuts surplus ones, so the table's lists have equal
    // lengths.
    ins.resize(size_t(n), 0);
    return std::make_unique<TFakeSlides>(std::vector<double>(size_t(n), 1000.0), ins, repeats);
}

TEST(SlideArithmetic, StartsNextAndPrevious)
{
    auto t = EvenSlides(8);
    EXPECT_EQ(SlideStartTime(*t, 3), 3001) << "a cut lands 1 ms into the slide";
    EXPECT_EQ(SlideStartTime(*t, -1), 1) << "below 0 counts as 0";
    EXPECT_EQ(SlideStartTime(*t, 8), 8000) << "past the last slide: the show's end";
    EXPECT_EQ(NextSlideTime(*t, 2500, false), 3001);
    EXPECT_EQ(NextSlideTime(*t, 3000, false), 4001) << "a boundary belongs to the slide before";
    EXPECT_EQ(NextSlideTime(*t, 7500, false), 8000) << "from the last slide to the end";
    // 5200 lies in index 5, and the step goes to the start of index 4. Unlike a step forward, it
    // lands on the start itself, without the extra millisecond.
    EXPECT_EQ(PreviousSlideTime(*t, 5200), 4000) << "200 ms into index 5";
    EXPECT_EQ(PreviousSlideTime(*t, 1500), 0) << "inside index 1";
    EXPECT_EQ(PreviousSlideTime(*t, 2000), 1000) << "on the end of index 1: its own start";
    EXPECT_LT(PreviousSlideTime(*t, 0), 0) << "at 0 a negative time, which no seek takes";
}

TEST(SlideArithmetic, TransitionsAreSkippedOnlyWhenAsked)
{
    // Slide 3 has a transition of 400 ms. Its plain start is 3000 without the extra millisecond
    // that a cut gets, and skipping the transition gives 3000 + 400 = 3400.
    auto t = EvenSlides(4, false, {0, 0, 0, 400});
    EXPECT_EQ(NextSlideTime(*t, 2500, false), 3000);
    EXPECT_EQ(NextSlideTime(*t, 2500, true), 3400);
    EXPECT_EQ(SlideStartTime(*t, 3), 3000);
}

TEST(SlideArithmetic, ARepeatingShowGoesOnIntoItsNextRun)
{
    auto t = EvenSlides(3, true);
    // Index 3 is the first slide of the second run and starts at 0 + 3000. From 3500, inside that
    // slide, the next is index 4 at 1000 + 3000.
    EXPECT_EQ(NextSlideTime(*t, 2500, false), 3001);
    EXPECT_EQ(NextSlideTime(*t, 3500, false), 4001);
}

TEST(SlideArithmetic, ARepeatingShowWithoutLengthEnds)
{
    // All slides start and end at 0, so the result is that common start plus the millisecond of a
    // cut.
    TFakeSlides t({0, 0, 0}, {0, 0, 0}, true);
    EXPECT_EQ(NextSlideTime(t, 0, false), 1);  // returns at once, no walk over 2^31 slides
}

TEST(SlideArithmetic, SlidesByIdExactly)
{
    // The fake names its slides id0 to id3. The match respects case, and a miss gives -1, which
    // SlideStartTime in turn counts as slide 0.
    auto t = EvenSlides(4);
    EXPECT_EQ(FindSlideById(*t, u"id2"), 2);
    EXPECT_EQ(FindSlideById(*t, u"ID2"), -1);
    EXPECT_EQ(FindSlideById(*t, u"nope"), -1);
}

// The show panel as the tests see it: it records what it is asked.
class TRecordingViewer : public TPlayerViewer {
public:
    // Keeps just the start position and a count. Tests of refused shows check that Opens stays 0,
    // meaning the viewer was not touched.
    void Open(TFileAccessor*, TShowModel*, int32_t startMs) override
    {
        ++Opens;
        Position = startMs;
    }
    bool GetPaused() override { return Paused; }
    void SetPaused(bool paused) override { Paused = paused; }
    int32_t GetPosition() override { return Position; }
    // A negative target is dropped and not counted as a seek. Previous at the very start and the
    // wheel test depend on this: the position simply stays.
    void SetPosition(int32_t ms) override
    {
        if (ms >= 0) {
            Position = ms;
            ++Seeks;
        }
    }
    bool GetEnded() override { return Ended; }
    void ClearEnded() override { Ended = false; }
    // Says whether the slides for the current position are loaded. Tests set Covers to false to
    // hold the player in the state right after a seek.
    bool CoversTime() override { return Covers; }
    bool DialogOpen() override { return Dialog; }
    void CloseTopDialog() override { Dialog = false; }
    void ShowHelp() override { ++Helps; }
    void RequestPrint() override { ++Prints; }
    // Plays the engine's part for a mouse record. True means an object with an action took the
    // click, in which case the fallback is not recorded; otherwise the fallback command is noted
    // in Performed, but not carried out here.
    bool MouseToEngine(uint8_t, int32_t, int32_t, int32_t, uint8_t kind,
                       const ObjectAction& fallback) override
    {
        ++MouseRecords;
        if (OverAction)
            return true;
        if (fallback.Command != kpcNone)
            Performed.push_back(fallback);  // the engine hands it back as an action event
        return false;
    }
    void DropCallbacks() override { ++Drops; }

    // The viewer starts out paused with its slides loaded, so a test about playing has to clear
    // Paused first.
    bool Paused = true, Ended = false, Covers = true, Dialog = false, OverAction = false;
    int32_t Position = 0, Seeks = 0, Opens = 0, Helps = 0, Prints = 0, MouseRecords = 0;
    int32_t Drops = 0;
    std::vector<ObjectAction> Performed;
};

// Stands in for the real window and keeps a record of each request. Terminate merely notes the
// exit code and the test runs on, so one test can look at several closings in a row.
class TRecordingWindow : public TPlayerWindow {
public:
    void SetCaption(const UnicodeString& c) override { Caption = c; }
    // Any mode other than 0 counts as hidden; the tests open shows with modes 1 and 2.
    void SetCursorHiding(int32_t mode, int32_t) override { Hidden = mode != 0; }
    bool CursorHidden() override { return Hidden; }
    void KeepAwake() override { ++Awake; }
    void ToggleFullScreen() override { ++FullScreenToggles; }
    void QueueUpdate() override { ++Updates; }
    // Calls CloseQuery directly, so the closing has gone through before the command that asked for
    // it returns. Its answer is not looked at.
    void Close() override
    {
        ++CloseRequests;
        if (Main)
            Main->CloseQuery();
    }
    void Terminate(int32_t code) override { Terminated.push_back(code); }
    // Every box gets the same reply from Answer. The default 1 is not the first button; tests set
    // 0 to press that one.
    int32_t ShowBox(const TMessageBoxRequest& box) override
    {
        Boxes.push_back(box.Text);
        return Answer;
    }

    // Not owned. It has to follow each new TPlayerMain, which MakeMain takes care of.
    TPlayerMain* Main = nullptr;
    UnicodeString Caption;
    bool Hidden = false;
    int32_t Awake = 0, FullScreenToggles = 0, Updates = 0, CloseRequests = 0, Answer = 1;
    std::vector<int32_t> Terminated;
    std::vector<UnicodeString> Boxes;
};

// Builds the command record that ExecuteCommand takes. A slide is addressed either by Number, or
// by an id in Text with Number at -1.
ObjectAction Cmd(int32_t kind, int32_t number = 0, const UnicodeString& text = {})
{
    ObjectAction a;
    a.Command = kind;
    a.Number = number;
    a.Text = text;
    return a;
}

// Gives each test a player on a recording viewer and window, with a clock that the test moves by
// hand. Program starts land in Spawned instead of running.
class PlayerCommands : public testing::Test {
protected:
    void SetUp() override
    {
        // The player's own seams, with the process starts recorded.
        InstallPlayerSeams();
        // Copies the services now installed and swaps a single entry, so the rest keep working as
        // the player set them. It therefore has to follow InstallPlayerSeams.
        TServicesSeam services = ServicesSeam().Get();
        // The lambda holds the fixture's this pointer, so it must not be called once the fixture
        // is gone. Returning true tells the caller that the launch worked.
        services.ProcessLaunch = [this](const std::vector<UnicodeString>& argv,
                                        const UnicodeString&) {
            std::vector<std::string> words;
            for (const UnicodeString& w : argv)
                words.push_back(UnicodeToUTF8(w));
            Spawned.push_back(words);
            return true;
        };
        ServicesSeam().Install(std::move(services));
        MakeMain({});
    }
    void TearDown() override
    {
        RemovePlayerSeams();
        // A test may have put in a hook that refers to its own local variables, which no longer
        // exist by now.
        PlayerBackEnd().MessageBox = nullptr;
        Main.Reset();
        // This setting lives outside the fixture and would carry over into the next test.
        qxKovLoader2::ReplacePair = {};
    }
    // Starts a fresh player as if run with these arguments; the program path is put in front.
    // Window and Spawned are kept, so a test that calls this twice still sees the earlier exit
    // codes and launches unless it clears them.
    void MakeMain(std::vector<UnicodeString> args)
    {
        args.insert(args.begin(), Dir / "KovViewerX");
        Line = New<TCommandLine>(std::move(args));
        Viewer = New<TRecordingViewer>();
        Main = New<TPlayerMain>(&Window, Viewer.Get(), Line.Get(), Dir / "KovViewerX");
        Window.Main = Main.Get();
        // Gives command tests eight slides without opening a show. Opening one replaces this table
        // with the show's own.
        Main->SetSlides(EvenSlides(8));
    }
    // A packed show of 3 slides of a second.
    UnicodeString MakeShow(const std::string& name, int32_t version = 34,
                           const std::string& mainLines = "")
    {
        // Each opt_synchpos is the end of its slide, so the three slides start at 0, 1000 and
        // 2000. The text in mainLines adds the options a test needs.
        const std::string ini = test::ShowIni(version, mainLines,
            "[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=1000\r\n"
            "opt_synchpos2=2000\r\nopt_synchpos3=3000\r\n[Slide1]\r\n[Slide2]\r\n[Slide3]\r\n");
        const UnicodeString path = Dir / name;
        test::WritePackedShowFile(path, {{u"Project.kov", ini}});
        return path;
    }

    // Time stands still until a test calls Advance, which makes the one second click limit exact.
    test::TManualClock Clock;
    TTempFolder Dir;
    TRecordingWindow Window;
    TRef<TCommandLine> Line;
    TRef<TRecordingViewer> Viewer;
    TRef<TPlayerMain> Main;
    std::vector<std::vector<std::string>> Spawned;
};

TEST_F(PlayerCommands, NextWhilePlayingPausesSeeksAndResumesOnceTheSlidesAreThere)
{
    Viewer->Paused = false;
    Viewer->Position = 2500;
    // With the slides not yet loaded, the command pauses, seeks and queues an update. Each Update
    // queues another while CoversTime is false, hence the count of 2, and the first one that finds
    // it true starts the show again.
    Viewer->Covers = false;
    EXPECT_TRUE(Main->ExecuteCommand(Cmd(kpcNextSlide)));
    EXPECT_TRUE(Viewer->Paused);
    EXPECT_EQ(Viewer->Position, 3001);
    EXPECT_TRUE(Main->ResumePending);
    EXPECT_EQ(Window.Updates, 1);
    Main->Update();
    EXPECT_TRUE(Viewer->Paused) << "not before the slides are loaded";
    EXPECT_EQ(Window.Updates, 2);
    Viewer->Covers = true;
    Main->Update();
    EXPECT_FALSE(Viewer->Paused);
    EXPECT_FALSE(Main->ResumePending);
}

TEST_F(PlayerCommands, NextWhilePausedSkipsTheTransitionAndStaysPaused)
{
    // A paused viewer goes to 3000 + 400 = 3400, past the transition, so the finished slide is
    // seen. There is nothing to resume, so no update is queued.
    Main->SetSlides(EvenSlides(4, false, {0, 0, 0, 400}));
    Viewer->Position = 2500;
    Main->ExecuteCommand(Cmd(kpcNextSlide));
    EXPECT_EQ(Viewer->Position, 3400);
    EXPECT_TRUE(Viewer->Paused);
    EXPECT_EQ(Window.Updates, 0);
}

TEST_F(PlayerCommands, AStoppedShowGoesOnWhereItStopped)
{
    // On an ended show, the first command is used up by clearing the end, whichever command it is.
    // That is why Next leaves the position at 2500 and Pause has to be sent twice before it
    // toggles.
    Viewer->Ended = true;
    Viewer->Position = 2500;
    Main->ExecuteCommand(Cmd(kpcNextSlide));
    EXPECT_FALSE(Viewer->Ended);
    EXPECT_EQ(Viewer->Position, 2500);
    Viewer->Ended = true;
    Main->ExecuteCommand(Cmd(kpcPause));
    EXPECT_FALSE(Viewer->Ended);
    EXPECT_TRUE(Viewer->Paused) << "ending the stop is all the command does";
    Main->ExecuteCommand(Cmd(kpcPause));
    EXPECT_FALSE(Viewer->Paused);
}

TEST_F(PlayerCommands, GoToSlideHomeEndTimeAndStop)
{
    // Number 8 leads to the start of the last slide, index 7, and not to the show's end at 8000,
    // which SlideStartTime returns for index 8.
    Main->ExecuteCommand(Cmd(kpcGotoSlide, 8));  // End with 8 slides
    EXPECT_EQ(Viewer->Position, 7001);
    Main->ExecuteCommand(Cmd(kpcGotoSlide, 0));  // Home
    EXPECT_EQ(Viewer->Position, 1);
    Main->ExecuteCommand(Cmd(kpcGotoSlide, -1, u"id5"));
    EXPECT_EQ(Viewer->Position, 5001);
    Main->ExecuteCommand(Cmd(kpcGotoSlide, -1, u"no such id"));
    EXPECT_EQ(Viewer->Position, 1) << "an unknown id goes to slide 0";
    Main->ExecuteCommand(Cmd(kpcGotoTime, 4321));
    EXPECT_EQ(Viewer->Position, 4321);
    // Playing is switched on first so that the check on Paused shows that Stop pauses as well as
    // rewinds.
    Viewer->Paused = false;
    Main->ExecuteCommand(Cmd(kpcStop));
    EXPECT_EQ(Viewer->Position, 0);
    EXPECT_TRUE(Viewer->Paused);
    Viewer->Position = 5200;
    Main->ExecuteCommand(Cmd(kpcPrevSlide));
    EXPECT_EQ(Viewer->Position, 4000);
    Main->ExecuteCommand(Cmd(kpcPrint));
    EXPECT_EQ(Viewer->Prints, 1);
    // ExecuteCommand reports Help as not carried out. The key test further down sees F1 reach the
    // viewer through OnKey.
    EXPECT_FALSE(Main->ExecuteCommand(Cmd(kpcHelp)));
}

TEST_F(PlayerCommands, AddressesGetTheirSchemeAndRunThroughTheGuardedShell)
{
    std::vector<UnicodeString> boxes;
    // Refused programs report through the back end's box and not through the window, so this test
    // needs its own hook. TearDown removes it, since it refers to the local list.
    PlayerBackEnd().MessageBox = [&](TQxForm*, const TMessageBoxRequest& b) {
        boxes.push_back(b.Text);
        return 0;
    };
    Main->ExecuteCommand(Cmd(kpcOpenWebSite, 0, u"example.org"));
    Main->ExecuteCommand(Cmd(kpcOpenWebSite, 0, u"HTTPS://example.org"));
    Main->ExecuteCommand(Cmd(kpcWriteEmail, 0, u"me@example.org"));
    Main->ExecuteCommand(Cmd(kpcWriteEmail, 0, u"MailTo:me@example.org"));
    Main->ExecuteCommand(Cmd(kpcRunApp, 0, u"cmd /c format c:"));
    Main->ExecuteCommand(Cmd(kpcRunApp, 0, u"bash -c 'rm -rf ~'"));
    // Six commands give four launches and two boxes. An address that already has a scheme, in
    // whatever case, is passed on exactly as written; the others get one put in front.
    ASSERT_EQ(Spawned.size(), 4u);
    EXPECT_EQ(Spawned[0][1], "http://example.org");
    EXPECT_EQ(Spawned[1][1], "HTTPS://example.org");
    EXPECT_EQ(Spawned[2][1], "mailto:me@example.org");
    EXPECT_EQ(Spawned[3][1], "MailTo:me@example.org");
    EXPECT_EQ(boxes.size(), 2u) << "both refused";
}

TEST_F(PlayerCommands, ExitCommandsCloseWithTheirExitCode)
{
    Main->ExecuteCommand(Cmd(kpcExit));
    EXPECT_EQ(Window.Terminated, std::vector<int32_t>{0});
    // The first player has been closed, so the second exit needs a new one. The window still holds
    // the first code, hence the look at back().
    MakeMain({});
    Main->ExecuteCommand(Cmd(kpcExitCode1));
    EXPECT_EQ(Window.Terminated.back(), 1);
}

TEST_F(PlayerCommands, ClicksInTheFirstSecondDoNothing)
{
    // No show is opened here, so the default bindings are installed by hand.
    Main->InputMap = New<TInputMappingClass>(nullptr, 0);
    // The arguments are shift state, x, y, button and kind: button 1 is the left one, kind 2 a
    // click and kind 3 a double click. Clicks are dropped at 0 and 999 ms and pass at exactly
    // 1000.
    Main->OnMouse(0, 10, 10, 1, 2);
    EXPECT_EQ(Viewer->MouseRecords, 0);
    Clock.Advance(999);
    Main->OnMouse(0, 10, 10, 1, 2);
    EXPECT_EQ(Viewer->MouseRecords, 0);
    Clock.Advance(1);
    Main->OnMouse(0, 10, 10, 1, 2);
    EXPECT_EQ(Viewer->MouseRecords, 1);
}

TEST_F(PlayerCommands, AHiddenCursorRunsTheMouseCommandEvenOverAButton)
{
    TTempFolder d;
    const UnicodeString show = MakeShow("a.kovshow", 34,
        "opt_hidecursor=1\r\nopt_leftmouse=Next slide");
    ASSERT_TRUE(Main->OpenShow(show, true, 0, false, true));
    // Steps past the first second, in which clicks are ignored.
    Clock.Advance(1000);
    Viewer->OverAction = true;
    Main->OnMouse(0, 10, 10, 1, 2);
    EXPECT_EQ(Viewer->MouseRecords, 0) << "the show never sees the click";
    EXPECT_EQ(Viewer->Seeks, 1) << "next slide ran";
    // Now the click goes to the viewer, which claims it for the object under the cursor, so Next
    // slide is not run a second time.
    Window.Hidden = false;
    Main->OnMouse(0, 10, 10, 1, 2);
    EXPECT_EQ(Viewer->MouseRecords, 1) << "with the cursor shown, the button's own action";
}

TEST_F(PlayerCommands, GotoSlideByIdFindsTheSlideOfAnOpenedShow)
{
    // The third slide has no slideid and is still found as "three", the name of its picture
    // without folder and extension.
    const std::string ini = test::ShowIni(34, "",
        "[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=1000\r\nopt_synchpos2=2000\r\n"
        "opt_synchpos3=3000\r\n[Slide1]\r\nslideid=one\r\n[Slide2]\r\nslideid=two\r\n"
        "[Slide3]\r\nPicture=/pics/three.jpg\r\n");
    const UnicodeString show = Dir / "ids.kovshow";
    test::WritePackedShowFile(show, {{u"Project.kov", ini}});
    ASSERT_TRUE(Main->OpenShow(show, true, 0, false, true));
    Main->ExecuteCommand(Cmd(kpcGotoSlide, -1, u"two"));
    EXPECT_EQ(Viewer->Position, 1001);
    Main->ExecuteCommand(Cmd(kpcGotoSlide, -1, u"three"));
    EXPECT_EQ(Viewer->Position, 2001);
    Main->ExecuteCommand(Cmd(kpcGotoSlide, -1, u"one"));
    EXPECT_EQ(Viewer->Position, 1);
}

TEST_F(PlayerCommands, TheWheelMovesSevenHundredMillisecondsANotch)
{
    // A notch up goes back 700 ms: 300 - 700 = -400, which the viewer drops. Two notches down give
    // 300 + 1400 = 1700, and Ctrl (shift 8) then steps from index 1 to index 2.
    Viewer->Position = 300;
    Main->OnWheel(0, 0, 0, 1);
    EXPECT_EQ(Viewer->Position, 300) << "-400 ms is no target";
    Main->OnWheel(0, 0, 0, -2);
    EXPECT_EQ(Viewer->Position, 1700);
    Main->OnWheel(8, 0, 0, -1);
    EXPECT_EQ(Viewer->Position, 2001) << "Ctrl: by slides";
    Main->WheelEnabled = false;
    Main->OnWheel(0, 0, 0, -1);
    EXPECT_EQ(Viewer->Position, 2001);
}

TEST_F(PlayerCommands, KeysGoThroughTheMapDialogsAndTheStartUpMode)
{
    Main->InputMap = New<TInputMappingClass>(nullptr, 0);
    // OnKey takes the key by reference and sets it to 0 when the player has used it, so the
    // variable has to be loaded again before each call.
    uint16_t key = 39;
    Main->OnKey(0, key, 1);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(Viewer->Position, 1001);
    Viewer->Dialog = true;
    key = 39;
    Main->OnKey(0, key, 1);
    EXPECT_EQ(Viewer->Position, 1001) << "an open dialog takes the keys";
    key = 112;
    Main->OnKey(0, key, 1);
    EXPECT_EQ(Viewer->Helps, 1) << "except F1";
    key = 27;
    Main->OnKey(0, key, 1);
    EXPECT_FALSE(Viewer->Dialog) << "Esc closes the dialog, not the player";
    EXPECT_TRUE(Window.Terminated.empty());
    key = 13;
    Main->OnKey(4, key, 1);
    EXPECT_EQ(Window.FullScreenToggles, 1) << "Alt+Enter";
    // In this mode a plain Enter ends the player with code 1, while Alt+Enter above toggled full
    // screen.
    Main->StartupMode = true;
    key = 13;
    Main->OnKey(0, key, 1);
    EXPECT_EQ(Window.Terminated, std::vector<int32_t>{1});
}

TEST_F(PlayerCommands, AStoppedShowContinuesOnItsKeysEvenWithoutShowControl)
{
    auto ini = New<TIniFile>();
    // This option removes all bindings but Esc and F1. Space still clears the end although the map
    // no longer binds it, whereas a letter such as 65 does nothing.
    ini->WriteString(u"Main", u"opt_synchpermitcontrol", u"0");
    Main->InputMap = New<TInputMappingClass>(ini.Get(), 0);
    Viewer->Ended = true;
    uint16_t key = 65;
    Main->OnKey(0, key, 1);
    EXPECT_TRUE(Viewer->Ended);
    key = 32;
    Main->OnKey(0, key, 1);
    EXPECT_FALSE(Viewer->Ended);
}

TEST_F(PlayerCommands, RunShowAndReturnComesBackToTheSlideItLeft)
{
    const UnicodeString a = MakeShow("a.kovshow");
    const UnicodeString b = MakeShow("b.kovshow", 34, "opt_scr_caption=B");
    ASSERT_TRUE(Main->OpenFromCommandLine(&a));
    // Position 1500 is in index 1. The return entry counts slides from 1 and so says -slide 2,
    // while SlideStartTime below takes the index 1.
    Viewer->Position = 1500;  // inside the second slide
    EXPECT_TRUE(Main->ExecuteCommand(Cmd(kpcRunShowAndReturn, 0, u"\"" + b + u"\"")));
    EXPECT_EQ(Window.Caption, u"B");
    ASSERT_EQ(Main->RunStack.size(), 1u);
    EXPECT_EQ(Main->RunStack[0], u"\"" + a + u"\" -slide 2");
    // With an entry on the stack, Exit takes it off and reopens that show instead of ending the
    // player. Once the stack is empty, the next Exit terminates.
    Main->ExecuteCommand(Cmd(kpcExit));
    EXPECT_TRUE(Window.Terminated.empty()) << "the window stays: show A plays again";
    EXPECT_EQ(Main->ShowArgPath, a);
    EXPECT_EQ(Viewer->Position, SlideStartTime(*Main->Slides(), 1))
        << "at the slide it was left at";
    EXPECT_TRUE(Main->RunStack.empty());
    Main->ExecuteCommand(Cmd(kpcExit));
    EXPECT_EQ(Window.Terminated, std::vector<int32_t>{0});
}

TEST_F(PlayerCommands, RunShowRefusesWhatIsNoShow)
{
    const UnicodeString a = MakeShow("a.kovshow");
    ASSERT_TRUE(Main->OpenFromCommandLine(&a));
    WriteTextFile(Dir / "notes.kovshow", "plain text");
    EXPECT_FALSE(Main->ExecuteCommand(Cmd(kpcRunShowAndReturn, 0, Dir / "notes.kovshow")));
    EXPECT_FALSE(Main->ExecuteCommand(Cmd(kpcRunShowAndReturn, 0, Dir / "gone.kovshow")));
    ASSERT_EQ(Window.Boxes.size(), 2u);
    // rfind with position 0 tests whether the text begins with this message; the rest of the box
    // is left open.
    EXPECT_EQ(Window.Boxes[0].rfind(u"Not a KOV Vantor Studio show or file corrupted:\r", 0), 0u);
    EXPECT_EQ(Window.Boxes[1].rfind(u"KOV Vantor Studio show file not found:\r", 0), 0u);
    EXPECT_EQ(Main->ShowArgPath, a) << "the current show goes on";
    EXPECT_TRUE(Window.Terminated.empty());
}

TEST_F(PlayerCommands, ShowVersionsOutsideThePlayersRangeDoNotOpen)
{
    const UnicodeString old = MakeShow("old.kovshow", 32);
    const UnicodeString young = MakeShow("young.kovshow", 35);
    // Both boxes get this answer, yet there is one launch: the box for the show that is too old
    // starts nothing. Versions 33 and 34 open, 32 and 35 do not.
    Window.Answer = 0;  // the download button of the second box
    EXPECT_FALSE(Main->OpenShow(old, true, 0, false, true));
    EXPECT_FALSE(Main->OpenShow(young, true, 0, false, true));
    EXPECT_EQ(Window.Boxes.size(), 2u);
    EXPECT_EQ(Viewer->Opens, 0);
    ASSERT_EQ(Spawned.size(), 1u) << "the download page opens";
    EXPECT_EQ(Spawned[0][0], "xdg-open");
    EXPECT_TRUE(Main->OpenShow(MakeShow("ok.kovshow", 33), true, 0, false, true));
}

TEST_F(PlayerCommands, AShowThatCannotBeLoadedNamesBothPathsAndWhy)
{
    WriteTextFile(Dir / "x.kovshow", "no show");
    // The name has no extension, so a packed show is also looked for as x.kovshow, and the box
    // lists both. The unpacked case below names a single path.
    EXPECT_FALSE(Main->OpenShow(Dir / "x", true, 0, false, true));
    ASSERT_EQ(Window.Boxes.size(), 1u);
    EXPECT_EQ(Window.Boxes[0], u"Can`t Load Show\r\"" + (Dir / "x") + u" or " +
                                   (Dir / "x.kovshow") + u"\"\r\"" + (Dir / "x.kovshow") +
                                   u"\" is not a show or project.");
    EXPECT_FALSE(Main->OpenShow(Dir / "missing.kov", false, 0, false, true));
    EXPECT_EQ(Window.Boxes[1], u"Can`t Load .kov File\r\"" + (Dir / "missing.kov") + u"\"\r\"" +
                                   (Dir / "missing.kov") + u"\" does not exist.");
}

// What the publisher and the video export refuse does not play either, with their message.
TEST_F(PlayerCommands, FoldersForeignFilesAndDamagedProjectsAreRefusedWithTheirReason)
{
    std::filesystem::create_directories(Dir.Path() / "photos");
    WriteTextFile(Dir / "notes.kov", "just some words\n");
    // The project counts four slides but has a section for the first alone, so Slide2 is the first
    // one found missing.
    WriteTextFile(Dir / "cut.kov", test::ShowIni(34, "", "[Times]\r\nopt_slidescount=4\r\n"
                                                         "opt_synchpos1=1000\r\n[Slide1]\r\n"));
    const UnicodeString cut = Dir / "cut.kov";
    const UnicodeString packedCut = Dir / "cut.kovshow";
    test::WritePackedShowFile(packedCut, {{u"Project.kov", test::ReadTextFile(Dir / "cut.kov")}});
    struct TCase {
        UnicodeString Path;
        bool Packed;
        UnicodeString Says;
    } cases[] = {
        {Dir / "photos", false, u"\"" + (Dir / "photos") + u"\" is a folder, not a show or project."},
        {Dir / "photos", true, u"\"" + (Dir / "photos") + u"\" is a folder, not a show or project."},
        {Dir / "notes.kov", false, u"\"" + (Dir / "notes.kov") + u"\" is not a show or project."},
        {cut, false, u"The project file \"" + cut +
                         u"\" is damaged: it counts 4 slides but has no section \"Slide2\"."},
        {packedCut, true, u"is damaged: it counts 4 slides but has no section \"Slide2\"."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Path));
        // Cleared for each case so that the size check below counts the boxes of this case alone.
        Window.Boxes.clear();
        EXPECT_FALSE(Main->OpenShow(c.Path, c.Packed, 0, false, true));
        ASSERT_EQ(Window.Boxes.size(), 1u);
        EXPECT_NE(Window.Boxes[0].find(c.Says), UnicodeString::npos)
            << UnicodeToUTF8(Window.Boxes[0]);
    }
    EXPECT_EQ(Viewer->Opens, 0);
}

TEST_F(PlayerCommands, StartPositionsOfTheCommandLine)
{
    const UnicodeString a = MakeShow("a.kovshow");
    MakeMain({a, u"-slide", u"3"});
    ASSERT_TRUE(Main->OpenFromCommandLine(nullptr));
    // The -slide argument counts from 1, so 3 means index 2. For -time 1500 the show starts at
    // 1499, one millisecond earlier than the number given.
    EXPECT_EQ(Viewer->Position, SlideStartTime(*Main->Slides(), 2))
        << "the third slide of the show's own table";
    EXPECT_GE(Viewer->Position, 2000);
    EXPECT_FALSE(Viewer->Paused);
    MakeMain({a, u"-time", u"1500"});
    ASSERT_TRUE(Main->OpenFromCommandLine(nullptr));
    EXPECT_EQ(Viewer->Position, 1499);
}

TEST_F(PlayerCommands, TheTitleBarCloseNeverRunsTheExitActionsNorReturns)
{
    const UnicodeString a = MakeShow("a.kovshow", 34,
        "opt_runapponexit=1\r\nopt_runapponexitfn=/usr/bin/true\r\n"
        "opt_runapponexitiflastslide=0");
    ASSERT_TRUE(Main->OpenFromCommandLine(&a));
    // This entry would bring the show back if the close were treated like Exit. It must still be
    // there afterwards.
    Main->RunStack.push_back(u"\"" + a + u"\"");
    EXPECT_TRUE(Main->CloseQuery());
    EXPECT_TRUE(Spawned.empty());
    EXPECT_EQ(Main->RunStack.size(), 1u);
    EXPECT_EQ(Viewer->Drops, 1);
    MakeMain({});
    ASSERT_TRUE(Main->OpenFromCommandLine(&a));
    // The option opt_runapponexitiflastslide=0 lets the exit program run although the show is not
    // at its end.
    Main->ExecuteCommand(Cmd(kpcExit));
    ASSERT_EQ(Spawned.size(), 1u) << "closed by a command: the exit program runs";
    EXPECT_EQ(Spawned[0][0], "/usr/bin/true");
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// The frame is written to a BMP file whose path is the one argument of lp. As the launch is just
// recorded, the file can be read back here; BM is the signature of the format.
TEST_F(PlayerCommands, ACapturedFrameIsPrintedAsABmpAndThePauseKept)
{
    Viewer->Paused = false;
    auto frame = New<TDirectBitmap>(4, 3, A8R8G8B8);
    Main->OnCapture(frame.Get());
    EXPECT_FALSE(Viewer->Paused);
    ASSERT_EQ(Spawned.size(), 1u);
    ASSERT_EQ(Spawned[0].size(), 2u);
    EXPECT_EQ(Spawned[0][0], "lp");
    const std::string bmp = test::ReadTextFile(UTF8ToUnicode(Spawned[0][1]));
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    auto grey = New<TDirectBitmap>(2, 2, Y8);
    EXPECT_FALSE(Main->PrintImage(grey.Get())) << "a depth BMP cannot hold: nothing printed";
    EXPECT_EQ(Spawned.size(), 1u);
}

TEST_F(PlayerCommands, TheAboutBoxAndTheQuitAction)
{
    Window.Answer = 0;
    Main->HandleAppAction(1001);
    ASSERT_EQ(Window.Boxes.size(), 1u);
    EXPECT_EQ(Window.Boxes[0].rfind(u"KOV Vantor Player", 0), 0u);
    ASSERT_EQ(Spawned.size(), 1u) << "the first button visits the site";
    EXPECT_EQ(AboutBoxRequest().Caption, u"KOV Vantor Player 12.0");
    // Action 1000 must not close the player, while 1002 ends it with code 0.
    Main->HandleAppAction(1000);
    EXPECT_TRUE(Window.Terminated.empty());
    Main->HandleAppAction(1002);
    EXPECT_EQ(Window.Terminated, std::vector<int32_t>{0});
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST_F(PlayerCommands, AShowThatClosesAtItsEndClosesThePlayer)
{
    const UnicodeString a = MakeShow("a.kovshow", 34, "opt_repeat=close");
    ASSERT_TRUE(Main->OpenFromCommandLine(&a));
    // The arguments are position, length and whether the show has ended. The position report at
    // 1500 closes nothing; the one with the end flag set does.
    Main->OnPosition(1500, 3000, false);
    EXPECT_TRUE(Window.Terminated.empty());
    Main->OnPosition(3000, 3000, true);
    EXPECT_EQ(Window.Terminated, std::vector<int32_t>{0});
    MakeMain({});
    // The window outlives the first player, so its exit code has to be cleared before the check
    // that nothing was terminated.
    Window.Terminated.clear();
    const UnicodeString b = MakeShow("b.kovshow", 34, "opt_repeat=stop");
    ASSERT_TRUE(Main->OpenFromCommandLine(&b));
    Main->OnPosition(3000, 3000, true);
    EXPECT_TRUE(Window.Terminated.empty()) << "a show that stops stays";
}

TEST_F(PlayerCommands, BecomingInactivePausesAndComingBackRestores)
{
    const UnicodeString a = MakeShow("a.kovshow");
    ASSERT_TRUE(Main->OpenFromCommandLine(&a));
    EXPECT_FALSE(Viewer->Paused);
    // The show was playing, so losing the focus pauses it and regaining it starts it again. With
    // opt_pausewheninactive=0 the pause is left alone.
    Main->OnActivate(false);
    EXPECT_TRUE(Viewer->Paused);
    Main->OnActivate(true);
    EXPECT_FALSE(Viewer->Paused);
    const UnicodeString b = MakeShow("b.kovshow", 34, "opt_pausewheninactive=0");
    ASSERT_TRUE(Main->OpenShow(b, true, 0, false, true));
    Main->OnActivate(false);
    EXPECT_FALSE(Viewer->Paused);
}

TEST_F(PlayerCommands, ADoubleClickOnNothingTogglesFullScreenWhenTheShowAllows)
{
    const UnicodeString a = MakeShow("a.kovshow", 34, "opt_fcp=1");
    ASSERT_TRUE(Main->OpenFromCommandLine(&a));
    Clock.Advance(1000);
    Main->OnMouse(0, 5, 5, 1, 3);
    EXPECT_EQ(Window.FullScreenToggles, 1);
    Viewer->OverAction = true;
    Main->OnMouse(0, 5, 5, 1, 3);
    EXPECT_EQ(Window.FullScreenToggles, 1) << "over an object with an action";
    Main->NoMouse = true;
    // OverAction is cleared again so that NoMouse is the one thing that can keep the count at 1.
    Viewer->OverAction = false;
    Main->OnMouse(0, 5, 5, 1, 3);
    EXPECT_EQ(Window.FullScreenToggles, 1) << "-nomouse ignores clicks";
}

TEST_F(PlayerCommands, AShowOpensWithItsCaptionAndCursorAndKeepsTheDisplayAwake)
{
    const UnicodeString a = MakeShow("a.kovshow", 34, "opt_scr_caption=Holiday\r\nopt_hidecursor=2\r\n"
                                                      "opt_lockwheel=1");
    ASSERT_TRUE(Main->OpenFromCommandLine(&a));
    EXPECT_EQ(Window.Caption, u"Holiday");
    EXPECT_TRUE(Window.Hidden);
    EXPECT_FALSE(Main->WheelEnabled);
    EXPECT_EQ(Window.Awake, 1);
    EXPECT_EQ(Main->ShowPath, a);
    EXPECT_EQ(Main->ShowFolder, Dir.Path().u16string());
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST_F(PlayerCommands, AShowThatRunsAnotherAtItsEndKeepsTheWindowOpen)
{
    // Show B is made first because its path goes into the options of show A.
    const UnicodeString b = MakeShow("b.kovshow", 34, "opt_scr_caption=B");
    const UnicodeString a = MakeShow("a.kovshow", 34,
        "opt_runapponexit=2\r\nopt_runapponexitfn=" + UnicodeToUTF8(b) + "\r\nopt_repeat=close");
    ASSERT_TRUE(Main->OpenFromCommandLine(&a));
    Main->OnPosition(3000, 3000, true);  // the end of a show that closes
    EXPECT_TRUE(Window.Terminated.empty()) << "show B plays in the same window";
    EXPECT_EQ(Window.Caption, u"B");
    // The second part needs a new player, as the first one now plays show B.
    MakeMain({});
    ASSERT_TRUE(Main->OpenFromCommandLine(&a));
    Main->ExecuteCommand(Cmd(kpcExit));  // closed by a command before the last slide
    EXPECT_EQ(Window.Terminated, std::vector<int32_t>{0})
        << "only reaching the end runs the exit show by default";
}

}  // namespace
}  // namespace kov

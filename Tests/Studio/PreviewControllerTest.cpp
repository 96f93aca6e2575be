// The embedded preview's controller against a fake viewer: the bar's texts and states, playing
// with nothing loaded, slider drags, the caption's restart, the seek clamp at the engine's
// length, reloads the owner refuses and the end of the show.
#include "KovPreviewHelper.h"
#include "KovPreviewSources.h"
#include "StudioTestSupport.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace kov {
namespace {

// Records what the controller asks; an engine exists from the first Open.
class TFakePreviewViewer final : public TPreviewViewerLink {
public:
    bool HasEngine() const override { return Engine; }
    bool IsPaused() const override { return !Engine || Paused; }
    void SetPaused(bool paused) override
    {
        // A request before the first Open is dropped, so a controller that asked to play before
        // opening the show would be left paused.
        if (Engine)
            Paused = paused;
    }
    int32_t EngineLength() const override { return Length; }
    void Seek(int32_t ms, bool paused) override
    {
        Seeks.push_back(ms);
        At = ms;
        SetPaused(paused);
    }
    void Open(TRef<TIniFile> ini, int32_t startMs) override
    {
        // Paused is left as it was, so a reloaded show goes on playing unless the controller
        // pauses it. The start time goes into At but not into Seeks, which keeps opening and
        // seeking apart in the checks.
        Engine = true;
        Opened.push_back(ini);
        At = startMs;
    }
    bool Engine = false;
    bool Paused = true;
    int32_t Length = 0;
    int32_t At = -1;
    std::vector<int32_t> Seeks;
    std::vector<TRef<TIniFile>> Opened;
};

// A source of a fixed length whose position changes come back at once (as the project's play
// cursor does).
class TFakePreviewSource final : public TKovPreviewSource {
public:
    bool HasContent() const override { return Length > 0; }
    int32_t GetDuration() const override { return Length; }
    TRef<TIniFile> CreateShowIni() const override
    {
        // An empty reference means there is nothing to show, and the controller then leaves the
        // viewer unopened.
        if (Length <= 0)
            return {};
        auto ini = New<TIniFile>();
        ini->WriteInteger(u"Times", u"opt_slidescount", 1);
        return ini;
    }
    int32_t Length = 0;
};

class PreviewController : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto project = New<TFakePreviewSource>();
        // The raw pointer is taken before the reference moves into the controller. It stays usable
        // as long as Control holds the source.
        Project = project.Get();
        Project->Length = 20000;
        Control.SetSources(std::move(project), New<TFilePreview>());
        Control.SetArea(400, 300, 38);
    }
    // The project loaded and playing from position.
    void PlayFrom(int32_t position)
    {
        // Position is written straight into the field, without the change notice that SetPosition
        // gives, so the show simply opens there.
        Project->Position = position;
        Control.ShowProject();
        Viewer.Length = Project->Length;
        Control.SetPaused(false);
        // In a helper a failed ASSERT leaves the helper and not the calling case.
        ASSERT_TRUE(Control.IsPlaying());
    }
    TFakePreviewViewer Viewer;
    TKovPreviewController Control{&Viewer};
    TFakePreviewSource* Project = nullptr;
};

TEST_F(PreviewController, BeforeAnyShowTheBarIsEmptyAndDisabled)
{
    const TPreviewBarState& bar = Control.Bar;
    EXPECT_EQ(bar.PositionText, u"00:00.000");
    EXPECT_EQ(bar.LengthText, u"00:00");
    EXPECT_FALSE(bar.ControlsEnabled);
    EXPECT_FALSE(bar.CaptionsEnabled);
    EXPECT_FALSE(bar.ViewerVisible);
    // Frame 1 is shown while paused and frame 2 while playing.
    EXPECT_EQ(bar.PlayFrame, 1);
    // A project without content stays empty: nothing opened, no length.
    Project->Length = 0;
    Control.ShowProject();
    EXPECT_TRUE(Viewer.Opened.empty());
    EXPECT_EQ(Control.Duration(), 0);
    EXPECT_FALSE(Control.Bar.ControlsEnabled);
    EXPECT_FALSE(Control.Bar.ViewerVisible);
}

TEST_F(PreviewController, TheBarShowsTheLengthAndPositionTexts)
{
    struct Case {
        int32_t Length, Position;
        const char16_t *LengthText, *PositionText;
        const char* Why;
    };
    // Lengths show whole seconds, positions milliseconds. 3599999 ms is cut to 59:59 and not
    // rounded up to an hour; 61040 ms is 1 minute, 1 second and 40 ms, so 01:01.040.
    const Case cases[] = {
        {3600000, 0, u"1:00:00", u"00:00.000", "an hour reads with hours"},
        {3599000, 3598999, u"59:59", u"59:58.999", "just under an hour has none"},
        {3600000, 3599999, u"1:00:00", u"59:59.999", "the last millisecond before the hour"},
        {3599999, 61040, u"59:59", u"01:01.040", "the length drops its milliseconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Each row gets its own viewer and controller, so no state carries over from the row
        // before. The viewer is declared first because the controller points to it and must be
        // destroyed before it.
        TFakePreviewViewer viewer;
        TKovPreviewController control(&viewer);
        auto source = New<TFakePreviewSource>();
        source->Length = c.Length;
        source->Position = c.Position;
        control.SetSources(source, New<TFilePreview>());
        control.SetArea(400, 300, 38);
        control.ShowProject();
        EXPECT_EQ(control.Bar.LengthText, c.LengthText);
        EXPECT_EQ(control.Bar.PositionText, c.PositionText);
        EXPECT_TRUE(control.Bar.ControlsEnabled);
        EXPECT_TRUE(control.Bar.ViewerVisible);
    }
}

TEST_F(PreviewController, TheViewerHidesInASmallAreaButTheBarStays)
{
    Control.ShowProject();
    EXPECT_TRUE(Control.Bar.ViewerVisible);
    Control.SetArea(15, 300, 38);
    EXPECT_FALSE(Control.Bar.ViewerVisible) << "narrower than 16";
    // The viewer gets what is left above the bar of 38 and a gap of 2: a height of 55 leaves 15,
    // one too few, and 56 leaves the 16 it needs.
    Control.SetArea(400, 38 + 2 + 15, 38);
    EXPECT_FALSE(Control.Bar.ViewerVisible) << "less than 16 above the bar";
    EXPECT_TRUE(Control.Bar.ControlsEnabled);
    Control.SetArea(400, 38 + 2 + 16, 38);
    EXPECT_TRUE(Control.Bar.ViewerVisible);
}

TEST_F(PreviewController, PlayWithNothingLoadedPlaysTheProjectFromTheCursor)
{
    Project->Position = 7000;
    EXPECT_TRUE(Control.IsPaused());
    // Play has to load the project first. The cursor reaches the viewer as the start time of Open,
    // which is how At becomes 7000.
    Control.SetPaused(false);
    EXPECT_EQ(Control.Current(), Project);
    ASSERT_EQ(Viewer.Opened.size(), 1u);
    EXPECT_EQ(Viewer.At, 7000);
    EXPECT_TRUE(Control.IsPlaying());
    EXPECT_EQ(Control.Bar.PlayFrame, 2);
}

TEST_F(PreviewController, SliderDragsPauseFollowAndResume)
{
    PlayFrom(1000);
    Viewer.Seeks.clear();
    // True means the thumb is held. The value is a share of the length: 0.25 of 20000 ms seeks to
    // 5000, and 0.5 to 10000.
    Control.SliderChanged(0.25, true);
    EXPECT_TRUE(Control.IsPaused()) << "a held thumb pauses the show";
    Control.SliderChanged(0.5, true);
    EXPECT_TRUE(Control.IsPaused());
    EXPECT_EQ(Viewer.Seeks, (std::vector<int32_t>{5000, 10000})) << "the viewer follows the thumb";
    Control.SliderChanged(0.5, false);
    EXPECT_TRUE(Control.IsPlaying()) << "the release resumes what the drag paused";
    EXPECT_EQ(Viewer.At, 10000);
    EXPECT_DOUBLE_EQ(Control.Bar.Slider, 0.5);

    // A drag of a paused show leaves it paused.
    Control.SetPaused(true);
    // The controller has to tell a pause made by the drag from an earlier one. Here the show was
    // paused before, so the release at 15000 does not start it.
    Control.SliderChanged(0.75, true);
    Control.SliderChanged(0.75, false);
    EXPECT_TRUE(Control.IsPaused());
    EXPECT_EQ(Viewer.At, 15000);
}

TEST_F(PreviewController, TheSlidersOwnMovesAreNoSeeks)
{
    PlayFrom(1000);
    Viewer.Seeks.clear();
    // The control moves its slider when the controller's value changes, and the slider
    // reports that move as a change: an echo, not the user.
    double shown = Control.Bar.Slider;
    Control.OnBarChanged = [&] {
        if (Control.Bar.Slider != shown) {
            // Updated before the call, so that a bar change raised from inside SliderChanged finds
            // nothing new and the hook does not call itself without end.
            shown = Control.Bar.Slider;
            Control.SliderChanged(shown, false);
        }
    };
    // 2000 of 20000 ms moves the slider to 0.1, and the hook hands that value back. Taken for a
    // user's move, the echo would seek the playing show.
    Control.ViewerPosition(2000);
    // The hook holds references to locals of this case, while Control lives on until the fixture
    // is destroyed.
    Control.OnBarChanged = nullptr;
    EXPECT_TRUE(Viewer.Seeks.empty());
    EXPECT_EQ(Project->Position, 2000) << "the source follows the playing show";
    EXPECT_TRUE(Control.IsPlaying());
}

TEST_F(PreviewController, TheCaptionClickRestartsAtZeroStillPlaying)
{
    PlayFrom(6000);
    Control.ViewerPosition(8000);
    Control.GoToStart();
    EXPECT_EQ(Viewer.At, 0);
    EXPECT_EQ(Project->Position, 0);
    EXPECT_TRUE(Control.IsPlaying());
    // Paused, it stays paused.
    Control.SetPaused(true);
    Project->SetPosition(3000, false, 0);
    Control.GoToStart();
    EXPECT_EQ(Viewer.At, 0);
    EXPECT_TRUE(Control.IsPaused());
}

TEST_F(PreviewController, ReturnGoesBackToWherePlayStartedAndPauses)
{
    Control.ShowProject();
    Viewer.Length = 20000;
    Project->SetPosition(4000, false, 0);
    // Pressing play notes the cursor, 4000, as the place to return to. The viewer's later report
    // of 9000 moves the source but not this mark.
    Control.PlayClicked();
    EXPECT_EQ(Control.PlayStart(), 4000);
    Control.ViewerPosition(9000);
    Control.ReturnToPlayStart();
    EXPECT_EQ(Viewer.At, 4000);
    EXPECT_EQ(Project->Position, 4000);
    EXPECT_TRUE(Control.IsPaused());
}

TEST_F(PreviewController, ReturnNeverSeeksPastAShowThatBecameShorter)
{
    Control.ShowProject();
    Viewer.Length = 20000;
    Project->SetPosition(15000, false, 0);
    Control.PlayClicked();
    ASSERT_EQ(Control.PlayStart(), 15000);
    Viewer.Length = 10000;  // the engine reports the edited show's length
    Control.ReturnToPlayStart();
    // The mark of 15000 lies beyond the new length, so both the viewer and the source land on
    // 10000.
    EXPECT_EQ(Viewer.At, 10000);
    EXPECT_EQ(Project->Position, 10000);
}

TEST_F(PreviewController, SeeksBeyondTheEnginesLengthAreClamped)
{
    Control.ShowProject();
    Viewer.Length = 10000;
    struct Step {
        int32_t Position;
        int32_t Sought;  // -1: nothing sought
        const char* Why;
    };
    // The steps build on each other, since the controller remembers that it has already gone to
    // the end: 12000 seeks to 10000 once, 13000 then seeks nothing, and a position inside the show
    // makes the clamp ready again. The order of the rows must stay.
    const Step steps[] = {
        {12000, -1, "directly after a source change, beyond the length is ignored"},
        {5000, 5000, "inside the show"},
        {12000, 10000, "beyond: once to the length"},
        {13000, -1, "and no further"},
        {10000, 10000, "the length itself is inside"},
        {8000, 8000, "back inside"},
        {15000, 10000, "beyond again: once more to the length"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Why);
        Viewer.Seeks.clear();
        Project->SetPosition(s.Position, false, 0);
        if (s.Sought < 0)
            EXPECT_TRUE(Viewer.Seeks.empty());
        else
            EXPECT_EQ(Viewer.Seeks, (std::vector<int32_t>{s.Sought}));
    }
    // Without a length from the engine every position is sought unchanged.
    Viewer.Length = 0;
    Viewer.Seeks.clear();
    Project->SetPosition(50000, false, 0);
    EXPECT_EQ(Viewer.Seeks, (std::vector<int32_t>{50000}));
}

TEST_F(PreviewController, ARefusedReloadRunsAtTheNextRefresh)
{
    bool may = false;
    int32_t queued = 0;
    Control.MayUpdate = [&] { return may; };
    Control.OnQueueUpdate = [&] { ++queued; };
    Control.ShowProject();
    EXPECT_TRUE(Viewer.Opened.empty());
    EXPECT_TRUE(Control.PendingReload());
    // The second call finds a refresh already queued and adds none. A refresh that is refused
    // queues itself again, so the reload is not lost; once allowed, it opens the show a single
    // time and clears both pending flags.
    Control.QueueRefresh();
    Control.QueueRefresh();
    EXPECT_EQ(queued, 1) << "queued once";
    Control.RunQueuedRefresh();
    EXPECT_TRUE(Viewer.Opened.empty());
    EXPECT_EQ(queued, 2) << "still refused: queued again";
    may = true;
    Control.RunQueuedRefresh();
    EXPECT_EQ(Viewer.Opened.size(), 1u);
    EXPECT_FALSE(Control.PendingReload());
    EXPECT_FALSE(Control.PendingUpdate());
    EXPECT_EQ(queued, 2);
}

TEST_F(PreviewController, AReloadLeavesAPlayingShowPlayingWhileTheTimelineSelects)
{
    int32_t counter = 0;
    Control.SlideSelectionCounter = [&] { return counter; };
    PlayFrom(0);
    counter = 1;
    // Calling OnChange stands for an edit of the project and makes the controller reload. With the
    // counter at 1 the show plays on; at 0 the reload pauses it. The two opens counted are the one
    // in PlayFrom and this reload.
    Project->OnChange(Project, 0, nullptr);
    EXPECT_TRUE(Control.IsPlaying());
    EXPECT_EQ(Viewer.Opened.size(), 2u);
    counter = 0;
    Project->OnChange(Project, 0, nullptr);
    EXPECT_TRUE(Control.IsPaused());
}

TEST_F(PreviewController, AReportAtTheEndPausesThereAndWithoutLengthDisables)
{
    PlayFrom(18000);
    // The report lies 500 ms past the length. It is held at 20000, so the text reads 00:20.000 and
    // the slider stops at 1.0 instead of 1.025.
    Control.ViewerPosition(20500);
    EXPECT_TRUE(Control.IsPaused());
    EXPECT_EQ(Control.Bar.PositionText, u"00:20.000");
    EXPECT_DOUBLE_EQ(Control.Bar.Slider, 1.0);
    EXPECT_EQ(Control.Bar.PlayFrame, 1);
    Viewer.Length = 0;
    Control.ViewerPosition(100);
    EXPECT_FALSE(Control.Bar.PreviewEnabled);
    EXPECT_FALSE(Control.Bar.CaptionsEnabled);
}

// A show that played to its end stands there with its cursor; play (the key or the button)
// starts it again from 0 instead of running an engine that has nothing left to show.
TEST_F(PreviewController, PlayAtTheEndPlaysAgainFromTheStart)
{
    for (bool button : {false, true}) {
        SCOPED_TRACE(button ? "the play button" : "the play key");
        PlayFrom(18000);
        Control.ViewerPosition(20000);
        ASSERT_TRUE(Control.IsPaused());
        EXPECT_EQ(Project->Position, 20000);
        Viewer.Seeks.clear();
        if (button)
            Control.PlayClicked();
        else
            Control.SetPaused(false);
        EXPECT_TRUE(Control.IsPlaying());
        EXPECT_EQ(Viewer.At, 0);
        EXPECT_EQ(Project->Position, 0);
        EXPECT_DOUBLE_EQ(Control.Bar.Slider, 0.0);
        Control.ViewerPosition(40);
        EXPECT_EQ(Control.Bar.PositionText, u"00:00.040");
        Control.SetPaused(true);
    }
    // Paused in the middle, play goes on from there.
    PlayFrom(5000);
    Control.SetPaused(true);
    Viewer.Seeks.clear();
    Control.SetPaused(false);
    // No seek may come here: starting again from 0 belongs to a show that stands at its end.
    EXPECT_TRUE(Viewer.Seeks.empty());
    EXPECT_EQ(Project->Position, 5000);
}

TEST_F(PreviewController, AFileThatCannotBeShownEmptiesTheFileDisplay)
{
    Control.ShowProject();
    // The display switches to the file preview even though the call fails, so the project's show
    // does not stay visible in place of the file.
    EXPECT_FALSE(Control.OpenFile(u""));
    EXPECT_EQ(Control.Current(), Control.FilePreview());
    EXPECT_FALSE(Control.Bar.ViewerVisible);
    EXPECT_EQ(Control.Duration(), 0);
    EXPECT_TRUE(Control.IsPaused());
}

// The file preview on the message loop: a file wished while an earlier one is being built is
// the only one that reaches the viewer.
class GuiPreviewController : public test::GuiAppTest {};

TEST_F(GuiPreviewController, AStaleFileResultNeverArrives)
{
    test::TStudioEnv env(false);
    env.Write("a.png", "x");
    env.Write("b.png", "x");
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> buildingA{0};
    auto creator = TRef<TAsyncPreviewCreator>::Adopt(new TAsyncPreviewCreator());
    // The builder runs on another thread than the case. For a.png it signals that it has begun and
    // then waits, which holds the first build open until the second file has been asked for.
    creator->Builder = [&](const UnicodeString& file, TMediaPreviewInfo& info) {
        if (UnicodeToUTF8(file).ends_with("a.png")) {
            buildingA = 1;
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return release; });
        }
        info.Document = New<TIniFile>();
        info.Document->WriteString(u"Test", u"File", file);
        info.Duration = 2500;
        return true;
    };
    TFakePreviewViewer viewer;
    {
        TKovPreviewController control(&viewer);
        control.SetSources(New<TFakePreviewSource>(), New<TFilePreview>());
        control.SetArea(400, 300, 38);
        control.SetCreator(creator);
        creator->Start();
        ASSERT_TRUE(control.OpenPreviewAsync(UTF8ToUnicode(env.U("a.png"))));
        // Waits about a second at most for the build of a.png to begin. Asking for b.png earlier
        // would not show what happens to a build already under way.
        for (int i = 0; i < 500 && buildingA == 0; ++i)
            SDL_Delay(2);
        ASSERT_EQ(buildingA, 1);
        ASSERT_TRUE(control.OpenPreviewAsync(UTF8ToUnicode(env.U("b.png"))));
        {
            std::lock_guard<std::mutex> lock(m);
            // Written under the mutex that the waiting thread checks it with, so the wake-up
            // cannot be missed.
            release = true;
        }
        cv.notify_all();
        for (int i = 0; i < 500 && viewer.Opened.empty(); ++i) {
            // The result arrives through this thread's message loop, so the loop has to be pumped:
            // 500 rounds that wait up to 10 ms each, about 5 s in all.
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
        ASSERT_EQ(viewer.Opened.size(), 1u);
        EXPECT_TRUE(UnicodeToUTF8(viewer.Opened[0]->ReadString(u"Test", u"File", u""))
                        .ends_with("b.png"));
        EXPECT_EQ(control.Current(), control.FilePreview());
        EXPECT_EQ(control.Duration(), 2500);
        EXPECT_EQ(control.Bar.LengthText, u"00:02");
        // A missing file empties the file display.
        EXPECT_FALSE(control.OpenPreviewAsync(UTF8ToUnicode(env.U("none.png"))));
        EXPECT_EQ(control.Duration(), 0);
        EXPECT_FALSE(control.Bar.ViewerVisible);
    }  // the controller stops the creator
}

}  // namespace
}  // namespace kov

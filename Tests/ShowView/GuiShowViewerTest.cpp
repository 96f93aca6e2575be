// The show viewer on a draw form (SDL's offscreen driver): it plays a copy of the caller's
// show, keeps a hidden show advancing, paints a paused seek once its slides are ready, follows
// its parents' moves, and its animator paces and keeps its time.
#include "EngineTestSupport.h"
#include "GuiTestUtil.h"
#include "qxDrawFrameForm.h"
#include "qxFrameShowViewer.h"
#include "qxKovEngine2.h"
#include "qxKovEngineUtils2.h"

namespace kov {
namespace {

std::string Show()
{
    return test::ShowText("opt_repeat=repeat\nopt_pausewheninactive=0\n",
                          "  object dissolve:dissolve\n    stdidx=2\n  end\n",
                          {{1000}, {2000, "dissolve", 400}, {3000}, {4000}});
}

std::string DocText(TIniFile* doc)
{
    TByteString bytes;
    doc->SaveToEscapedText(bytes);
    return std::string(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Length()));
}

TEST(PlayAnimator, PeriodFollowsTheDisplayRate)
{
    EXPECT_EQ(AnimatorPeriod(144), 5) << "1000 div 144 - 1";
    EXPECT_EQ(AnimatorPeriod(60), 15);
    EXPECT_EQ(AnimatorPeriod(30), 15);
    EXPECT_EQ(AnimatorPeriod(0), 15) << "unknown counts as 60 Hz";
    EXPECT_EQ(AnimatorPeriod(1000), 1);
}

class GuiShowViewer : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        Parts = std::make_unique<test::TFakeParts>(std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00});
        Form = New<TDrawFrameForm>(true);
        Form->SetBounds({0, 0, 160, 120});
        Root = New<TFrameControl>(Form->RootFrame());
        Root->SetSize(160, 120);
        Panel = New<TFormComponent>(Root.Get(), false);
        Panel->SetBoundsRect({10, 10, 150, 110});
        Viewer = CreateShowViewer(Panel.Get());
        Viewer->SetBoundsRect({5, 5, 133, 77});
        Viewer->ProgramClock = [this] { return Now; };
        Form->SetVisible(true);
        Pump();
    }
    void TearDown() override
    {
        if (Viewer)
            Viewer->SetPaused(true);
        Pump();
        Viewer.Reset();
        Panel.Reset();
        Root.Reset();
        if (Form)
            Form->Close();
        Form.Reset();
        Pump();
        Parts.reset();
        GuiAppTest::TearDown();
    }
    void Open()
    {
        Doc = test::ShowDoc(Show());
        auto files = New<test::TNoFiles>();
        Viewer->OpenShow(files.Get(), Doc.Get(), 0);
        Pump();
    }
    // Runs the animator's loop for n passes of the clock (ms each), then pauses the viewer.
    // The music player answers on its own thread: each reading of the clock gives it a
    // millisecond of real time.
    void PlayPasses(int32_t n, double stepMs = 10)
    {
        int32_t passes = 0;
        Viewer->Animator()->Clock = [this, n, stepMs, &passes]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (++passes == 2 * n)
                Viewer->SetPaused(true);
            Now += int64_t(stepMs / 2);
            return double(Now);
        };
        Viewer->Animator()->Sleep = [](uint32_t) {};
        Viewer->SetPaused(false);
        Pump();  // the loop runs inside this until the pause arrives
    }
    std::unique_ptr<test::TFakeParts> Parts;
    TRef<TDrawFrameForm> Form;
    TRef<TFrameControl> Root;
    TRef<TFormComponent> Panel;
    TRef<TFrameShowViewer> Viewer;
    TRef<TIniFile> Doc;
    int64_t Now = 5000000;
};

TEST_F(GuiShowViewer, PlaysACopyOfTheCallersShow)
{
    Open();
    const std::string before = DocText(Doc.Get());
    ASSERT_NE(Viewer->Engine(), nullptr);
    EXPECT_NE(Viewer->Engine()->Source->Ini.Get(), Doc.Get()) << "the viewer plays a copy";
    int32_t positions = 0;
    Viewer->OnPositionChanged = [&](TRefObject*) { ++positions; };
    PlayPasses(200);
    EXPECT_TRUE(Viewer->Paused);
    EXPECT_GT(Viewer->Engine()->LoaderTime(), 0);
    EXPECT_GT(positions, 0);
    EXPECT_EQ(Viewer->Duration, 4000);
    EXPECT_EQ(DocText(Doc.Get()), before) << "the caller's document is untouched";
}

TEST_F(GuiShowViewer, HiddenPlayingViewerKeepsSendingPositions)
{
    Open();
    Viewer->SetVisible(false);
    int32_t positions = 0;
    Viewer->OnPositionChanged = [&](TRefObject*) { ++positions; };
    PlayPasses(300);
    EXPECT_GT(positions, 3);
    EXPECT_GT(Viewer->Engine()->LoaderTime(), 100);
}

// A modal form's loop waits for the animator's loop to return: closing the form while the
// show plays must end that loop, and showing the form again plays on.
TEST_F(GuiShowViewer, ClosedFormEndsThePlayingLoopAndShowingItPlaysOn)
{
    Open();
    TPlayAnimator* a = Viewer->Animator();
    int32_t passes = 0;
    a->Clock = [&] {
        ++passes;
        if (passes == 6)
            Form->SetVisible(false);  // as a close button would
        if (passes >= 400)
            Viewer->SetPaused(true);  // the loop would have run on: end it anyway
        Now += 5;
        return double(Now);
    };
    a->Sleep = [](uint32_t) {};
    Viewer->SetPaused(false);
    Pump();
    EXPECT_LT(passes, 20) << "the loop ran on behind the closed form";
    EXPECT_FALSE(Viewer->Paused) << "closing is no pause";
    EXPECT_TRUE(a->IsParked());
    const int32_t parkedAt = passes;
    Pump();
    EXPECT_EQ(passes, parkedAt) << "nothing plays while the form is hidden";

    Form->SetVisible(true);
    for (int i = 0; i < 50 && passes < 400; ++i)
        Pump();
    EXPECT_GE(passes, 400) << "the form shown again plays on";
    EXPECT_FALSE(a->IsParked());
}

TEST_F(GuiShowViewer, PausedSeekPaintsOnceTheSlidesArePrepared)
{
    Open();
    Parts->LastLoader->Held = true;
    Viewer->SetPositionEx(2500, true);
    Pump();
    EXPECT_FALSE(Viewer->Engine()->SlidesPrepared());
    const int32_t draws = Parts->Root->Root->Draws;
    Parts->LastLoader->Release();
    for (int i = 0; i < 50 && Parts->Root->Root->Draws == draws; ++i) {
        Pump();
        Form->BeginUpdate();
        Form->EndUpdate();
    }
    EXPECT_TRUE(Viewer->Engine()->SlidesPrepared());
    EXPECT_GT(Parts->Root->Root->Draws, draws) << "painted once the slides were ready";
    EXPECT_DOUBLE_EQ(Parts->Root->LastTime, 2500);
}

TEST_F(GuiShowViewer, MovingAParentMovesTheView)
{
    Open();
    EXPECT_TRUE(SameRect(Viewer->Engine()->DrawController->GetViewRect(), {15, 15, 143, 87}));
    Panel->SetPosition(20, 30);
    EXPECT_TRUE(SameRect(Viewer->Engine()->DrawController->GetViewRect(), {25, 35, 153, 107}));
}

TEST_F(GuiShowViewer, FreeingAPlayingViewerIsClean)
{
    Open();
    Viewer->SetPaused(false);  // the animator's start is still queued
    Viewer.Reset();
    Panel->FreeChildren();
    Pump();
    SUCCEED();
}

TEST_F(GuiShowViewer, LongFrameKeepsTheAnimatorTime)
{
    TPlayAnimator* a = Viewer->Animator();
    a->Period = 15;
    // Each pass reads the clock at its start and after the messages; the third pass takes
    // 60 ms (over 50 ms and 3 periods).
    const double clock[] = {1000, 1010, 1010, 1020, 1020, 1080, 1080, 1090, 1090, 1100};
    size_t i = 0;
    a->Clock = [&] {
        const double t = clock[std::min(i, std::size(clock) - 1)];
        if (++i >= std::size(clock))
            a->Paused = true;
        return t;
    };
    a->Sleep = [](uint32_t) {};
    std::vector<double> ticks;
    a->OnTick = [&](double time, bool) { ticks.push_back(time); };
    a->Paused = false;
    a->Time = 0;
    a->RunLoop();
    a->Paused = true;
    EXPECT_EQ(ticks, (std::vector<double>{0, 10, 20, 20, 30, 40}))
        << "the 60 ms frame is dropped, the time goes on from 20";
}

}  // namespace
}  // namespace kov

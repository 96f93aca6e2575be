// The transitions page's preview viewer on a draw form (SDL's offscreen driver): made on the
// first show and fed the preview project, laid out with its bar at any panel size, the bar
// following the loop and the loop going back, and a click pausing it.
#include "GuiTestUtil.h"
#include "PreviewPageFixture.h"
#include "qxCommFrameControls.h"
#include "qxDrawFrameForm.h"
#include "qxFrameShowViewer.h"
#include "qxKovEngine2.h"
#include "qxKovSource2.h"
#include <chrono>
#include <thread>

namespace kov {
namespace {

// Drives the preview page directly, through its own methods and fields, on a form that the fixture
// creates and shows. Page builds a case whose page sits inside Host, and SetPreviewShown(true)
// then creates the viewer and the progress bar that the tests inspect. Teardown runs from the
// inside out: the viewer's loader is settled, then the case, the host's children, the host and the
// form are released, with messages pumped in between.
class GuiTransitionsPreview : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        Form = New<TDrawFrameForm>(true);
        Form->SetBounds({0, 0, 640, 400});
        Host = New<TFrameControl>(Form->RootFrame());
        Host->SetSize(640, 400);
        Form->SetVisible(true);
        Pump();
    }
    void TearDown() override
    {
        // Case is still null if a test stopped before calling Page, and SettleViewer itself
        // returns early when no viewer or engine was made.
        if (Case && Case->Page)
            SettleViewer(Case->Page.Get());
        Case.reset();
        Pump();
        if (Host)
            Host->FreeChildren();
        Host.Reset();
        if (Form)
            Form->Close();
        Form.Reset();
        Pump();
        GuiAppTest::TearDown();
    }
    // The case is kept in the fixture so that the page outlives the test body and TearDown can
    // settle its viewer first. A second call in one test would replace the case without that
    // settling, so call it once per test.
    TKOVProjEffectHelper* Page(bool forSlides, std::vector<int32_t> durations)
    {
        Case = std::make_unique<test::TPreviewPageCase>(std::move(durations));
        return Case->MakePage(Host.Get(), forSlides);
    }
    // Pauses the viewer and lets its slide loader finish the slides it is making: a viewer is
    // freed here only between loads.
    void SettleViewer(TKOVProjEffectHelper* page)
    {
        if (!page->Viewer || !page->Viewer->Engine())
            return;
        page->Viewer->SetPaused(true);
        // The wait needs both the message pump and UpdateStep to make progress. The 10 second
        // limit keeps a stuck loader from hanging the run, and the short sleep keeps the loop from
        // spinning.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!page->Viewer->Engine()->SlidesPrepared() &&
               std::chrono::steady_clock::now() < until) {
            Pump();
            page->Viewer->Engine()->UpdateStep();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::unique_ptr<test::TPreviewPageCase> Case;
    TRef<TDrawFrameForm> Form;
    TRef<TFrameControl> Host;
};

TEST_F(GuiTransitionsPreview, TheFirstShowMakesTheViewerAndPlaysTheChoice)
{
    TKOVProjEffectHelper* page = Page(true, {3000, 4000});
    // The effect is chosen while there is no viewer yet, so the first show has to pick up an
    // earlier selection.
    page->List->SelectEffect(u"push");
    page->SelectionChanged();
    EXPECT_EQ(page->Viewer, nullptr) << "hidden until shown";
    page->SetPreviewShown(true);
    ASSERT_NE(page->Viewer, nullptr);
    ASSERT_NE(page->Progress, nullptr);
    EXPECT_EQ(page->PreviewOpens, 1);
    EXPECT_FALSE(page->Viewer->Paused) << "a shown preview plays";
    ASSERT_NE(page->Viewer->Engine(), nullptr);
    // Reads the document the engine is really playing, not the page's own state. The chosen
    // transition is expected on Slide2, the slide it leads into.
    TIniFile* played = page->Viewer->Engine()->Source->Ini.Get();
    TIniSection* slide2 = TIniFile::FindSection(played, u"Slide2");
    ASSERT_NE(slide2, nullptr);
    EXPECT_EQ(TIniList::ReadString(slide2->FindObject(u"TheEffect"), u"ref", u""), u"push");
    page->SetPreviewShown(false);
    EXPECT_TRUE(page->Viewer->Paused) << "a hidden one is paused";
    EXPECT_EQ(page->PreviewOpens, 1) << "showing again does not rebuild";
}

TEST_F(GuiTransitionsPreview, ASmallViewerPanelGivesTheLeastViewerAndTheBarBelowIt)
{
    TKOVProjEffectHelper* page = Page(true, {3000, 4000});
    page->SetPreviewShown(true);
    ASSERT_NE(page->Viewer, nullptr);
    // A 50 by 40 panel is below the minimum, so the viewer stays at 120 by 90 and the 5 pixel bar
    // takes rows 90 to 95, past the panel's own edge.
    page->List->ViewerPanel->SetSize(50, 40);
    EXPECT_EQ(page->Viewer->Width(), 120);
    EXPECT_EQ(page->Viewer->Height(), 90);
    const TRect bar = page->Progress->GetBoundsRect();
    EXPECT_EQ(bar.Left, 0);
    EXPECT_EQ(bar.Top, 90);
    EXPECT_EQ(bar.Right, 120);
    EXPECT_EQ(bar.Bottom, 95);
    // Above the minimum the bar's height comes off the panel: 205 - 5 leaves 200 for the viewer,
    // and the bar starts there.
    page->List->ViewerPanel->SetSize(300, 205);
    EXPECT_EQ(page->Viewer->Width(), 300);
    EXPECT_EQ(page->Viewer->Height(), 200);
    EXPECT_EQ(page->Progress->GetBoundsRect().Top, 200);
}

TEST_F(GuiTransitionsPreview, TheBarFollowsTheLoopAndThePastTheEndGoesBackToItsStart)
{
    TKOVProjEffectHelper* page = Page(true, {3000, 4000});
    page->SetPreviewShown(true);
    ASSERT_NE(page->Viewer, nullptr);
    // The loop limits are set by hand to give round numbers: the loop is 3600 ms long, so position
    // 6000 is 1800 / 3600 = 0.5.
    page->PreviewStart = 4200;
    page->PreviewEnd = 7800;
    page->ViewerPosition(6000);
    EXPECT_DOUBLE_EQ(page->Progress->Progress, 0.5);
    page->ViewerPosition(7800);
    EXPECT_DOUBLE_EQ(page->Progress->Progress, 1.0);
    EXPECT_NE(page->Viewer->Engine()->LoaderTime(), 4200) << "the end itself still plays";
    // One millisecond past PreviewEnd is enough to send the loader back to PreviewStart; the limit
    // itself still counts as inside the loop.
    page->ViewerPosition(7801);
    EXPECT_EQ(page->Viewer->Engine()->LoaderTime(), 4200);
    EXPECT_FALSE(page->Viewer->Paused) << "the loop keeps playing";
}

TEST_F(GuiTransitionsPreview, AClickPausesAndResumesThePreview)
{
    TKOVProjEffectHelper* page = Page(false, {3000});
    page->SetPreviewShown(true);
    ASSERT_NE(page->Viewer, nullptr);
    EXPECT_FALSE(page->Viewer->Paused);
    // The click event is handed straight to the page's handler with the viewer as sender, so this
    // covers the pause toggle without any mouse input or hit testing.
    page->HandleEvent(page->Viewer, fcClick, nullptr);
    EXPECT_TRUE(page->Viewer->Paused);
    page->HandleEvent(page->Viewer, fcClick, nullptr);
    EXPECT_FALSE(page->Viewer->Paused);
}

}  // namespace
}  // namespace kov

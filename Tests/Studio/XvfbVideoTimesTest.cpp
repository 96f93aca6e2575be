// The clip times dialog on a real X server (RunOnXvfb.sh) over a fake 10 s clip of a project:
// the key-point graph is drawn below the time rows (a screenshot of the dialog), and closing the
// window as Cancel writes back what was read. Runs only where the test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "GuiBackEndScopes.h"
#include "KovProject.h"
#include "KovProjectUtils.h"
#include "KovVideoTimesFrame.h"
#include "StudioBackEnd.h"
#include "qxForms.h"
#include "qxIni.h"
#include "qxSpeedIntervalControls.h"
#include <optional>
#include <set>

namespace kov {
namespace {

// Drives the clip times dialog from inside its own modal loop. The test queues steps in GVtSteps,
// each a condition with an action, then calls ShowVideoTimes, which holds the thread until the
// dialog closes. Meanwhile the modal wait goes through VtModalWait, which offers the next step and
// then waits with the saved function. The fixture installs that hook and the fake clip length, and
// removes both afterwards. The steps have to be queued before the dialog opens, since the last of
// them closes it.
test::TXvfbSteps GVtSteps;
void (*GVtSavedModalWait)() = nullptr;

void VtModalWait()
{
    // The fallback closes the dialog as Cancel, if there is one, so a condition that stays false
    // does not leave ShowVideoTimes waiting.
    GVtSteps.RunNext("the clip times dialog never showed", [] {
        if (TVideoTimesComponent* t = RunningVideoTimes())
            t->FormServices->Close(false);
    });
    test::WaitAsBefore(GVtSavedModalWait);
}

class XvfbVideoTimes : public test::XvfbMainWindowTest {
protected:
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        PumpRounds = 250;
        // Saved before BeginModalWait puts VtModalWait in place; read afterwards, it could be the
        // hook itself, which would then wait by calling itself.
        GVtSavedModalWait = DrawBackEnd().ModalWait;
        test::BeginModalWait(&VtModalWait);
        GVtSteps.clear();
        Preview.emplace(StudioBackEnd(),
                        TStudioBackEnd{.VideoTimesPreview = [](const UnicodeString&,
                                                               TMediaPreviewInfo& info) {
                            info.Duration = 10000;
                            return true;
                        }});
    }
    void TearDown() override
    {
        test::XvfbMainWindowTest::TearDown();
        // Without the X server SetUp returned before it installed the hook and the preview, so
        // there is nothing of this class to undo.
        if (!test::OnXvfb())
            return;
        test::EndModalWait();
        GVtSteps.clear();
        Preview.reset();
    }
    std::optional<TBackEndScope<TStudioBackEnd>> Preview;  // a fake clip's length, no file
};

TEST_F(XvfbVideoTimes, TheKeyPointGraphIsDrawnAndClosingCancels)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(); }));
    TRef<TKovProject> project = CreateEmptyProject(5000, true);
    TRef<TIniFile> doc = TRef<TIniFile>::Adopt(new TIniFile());
    TIniList* block = TIniObject::Create(doc->ForceSection(u"Slide1"), u"clip", u"Video");
    TIniList::WriteString(block, u"FileName", u"/nowhere/clip.mp4");
    TIniList::WriteString(block, u"StartVideoTime", u"1000");
    TIniList::WriteString(block, u"Duration", u"6000");
    TIniList::WriteString(block, u"UseSpeeds", u"1");
    // Pairs of clip time in ms and speed: 1 at 0, 0.5 at 4000 and 1.5 at 10000, the last one at
    // the end of the fake clip.
    TIniList::WriteString(block, u"Speeds", u"0,1,4000,0.5,10000,1.5");
    auto painted = [] {
        TVideoTimesComponent* t = RunningVideoTimes();
        auto* s = t ? static_cast<TDrawFormServices*>(t->FormServices) : nullptr;
        SDL_Window* w = s ? SDL_GetWindowFromID(WindowOf(s)) : nullptr;
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) && s->ServiceForm->RepaintCount > 0;
    };
    int colours = 0;
    // A failed ASSERT leaves only this lambda; colours then stays 0 and the check after the dialog
    // fails as well.
    GVtSteps.push_back({painted, [&] {
                            TVideoTimesComponent* t = RunningVideoTimes();
                            ASSERT_NE(t->SpeedGraph, nullptr);
                            // The block holds 1000, so without this change the final check of
                            // StartVideoTime would pass even if Cancel restored nothing.
                            t->SetStartTime(2000);  // an edit to take back
                            t->FormServices->FlushUpdates();
                            SDL_Delay(300);
                            const TPoint g = t->GraphHost->ClientToScreen(0, 0);
                            SDL_Rect dialog{};
                            SDL_Window* w = SDL_GetWindowFromID(
                                WindowOf(static_cast<TDrawFormServices*>(t->FormServices)));
                            SDL_GetWindowPosition(w, &dialog.x, &dialog.y);
                            SDL_GetWindowSize(w, &dialog.w, &dialog.h);
                            const test::TXvfbShot shot =
                                test::XvfbScreenshot("video_times_graph", &dialog);
                            // The graph's bars and dots: more than a plain background.
                            std::set<uint32_t> seen;
                            // Every second pixel each way is enough to count colours: a 200 x 100
                            // graph gives 100 x 50 = 5000 samples.
                            for (int y = 0; y < t->GraphHost->Height(); y += 2)
                                for (int x = 0; x < t->GraphHost->Width(); x += 2)
                                    seen.insert(shot.Packed(g.X + x, g.Y + y));
                            colours = int(seen.size());
                        }});
    GVtSteps.push_back({[] { return true; },
                        [] { RunningVideoTimes()->FormServices->Close(false); }});
    const bool ok = ShowVideoTimes(Frame->FormServices, block, project.Get(), nullptr, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(GVtSteps.empty());
    EXPECT_GT(colours, 3) << "the graph is drawn";
    EXPECT_EQ(TIniList::ReadString(block, u"StartVideoTime", u""), u"1000") << "Cancel takes it back";
}

}  // namespace
}  // namespace kov

// The slide timeline on a real window (RunOnXvfb.sh): three object lines with a keyframed
// one, the header buttons, the time cursor; the play button clicked with the mouse moves the
// cursor until stop brings it back; made lower than its lines, it shows a scroll bar. Runs only where the test command set KOV_XVFB_TEST;
// KOV_SCREENSHOT_DIR keeps screenshots as PNG files.
#include "qxKovSlideTimeline.h"

#include "GuiTestUtil.h"
#include "SlideTestSupport.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "qxForms.h"
#include "qxFrameList.h"
#include "qxFrameMediaControls.h"
#include "qxKovObjectEditorControls.h"
#include "qxKovObjectsTree.h"
#include "qxStdFrameControls.h"
#include <SDL2/SDL.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace kov {
namespace {

class XvfbSlideTimeline : public test::XvfbFormTest {
protected:
    uint32_t WindowId() { return uint32_t(Form->ServiceForm->Controller->ExistingHandle()); }
    void Shot(const char* name)
    {
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
    }
    void ClickAt(TFrameControl* c)
    {
        const TPoint p = c->ClientToScreen(c->Width() / 2, c->Height() / 2);
        std::system(("xdotool mousemove " + std::to_string(p.X) + " " + std::to_string(p.Y) +
                     " click 1").c_str());
    }
};

TEST_F(XvfbSlideTimeline, LinesCursorAndPlayButtonWork)
{
    test::TSlideWorld world;
    TKovSlide* slide = world.Load(
        "[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=4000\n[Slide1]\n"
        "object Container:Root\n$trackpos=1000\n"
        "object Title:Text\nGUID={T}\nend\n"
        "object Photo:Image\nGUID={P}\n" + test::Key(500, 3, "") + test::Key(2500, 3, "") +
        test::Key(3500, 3, "") + "end\n"
        "object Back:Box\nGUID={B}\nend\nend\n");
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({20, 20, 740, 220});
    Form->SetCaption(u"KovSlideTimelineForm");
    TFrameControl* root = Form->RootControl;
    TKovObjectTree* tree = CreateObjectTree(root);
    tree->SetVisible(false);
    TSlideTimeline* timeline = CreateSlideTimeline(root, root, true, nullptr);
    timeline->SetBoundsRect({0, 0, 720, 200});
    timeline->SetObjectsTree(tree);
    tree->SetRoot(slide->Props);
    std::vector<TKovObjectProps*> all = {slide->Props->FindInTree(test::Bytes("{P}")),
                                         slide->Props->FindInTree(test::Bytes("{T}")),
                                         slide->Props->FindInTree(test::Bytes("{B}"))};
    tree->SelectProps(all);
    tree->List->Change(nullptr);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    Settle();
    ASSERT_EQ(timeline->GetLineCount(), 3);
    EXPECT_FALSE(timeline->Disabled);
    EXPECT_DOUBLE_EQ(timeline->CursorTime, 1000) << "from $trackpos";
    const int32_t startX = timeline->Tracker->GetPosition().X;
    EXPECT_NEAR(startX, timeline->TimeToX(1000), 1) << "the line sits at the unrounded x";
    Shot("slide-timeline.png");

    ClickAt(timeline->PlayButton);
    ASSERT_TRUE(PumpUntil([&] { return timeline->Playing && timeline->CursorTime > 1200; }))
        << "the play button plays";
    EXPECT_GT(timeline->Tracker->GetPosition().X, startX);
    Shot("slide-timeline-playing.png");
    ClickAt(timeline->ButtonOfType(0));
    ASSERT_TRUE(PumpUntil([&] { return !timeline->Playing; }));
    Settle();
    EXPECT_DOUBLE_EQ(timeline->CursorTime, 1000) << "stop returns to where playing began";
    EXPECT_EQ(timeline->Tracker->GetPosition().X, startX);

    // Lower than its lines: the scroll bar comes, and goes again when they fit.
    timeline->SetSize(720, 80);
    Settle();
    ASSERT_NE(timeline->ScrollBar, nullptr);
    EXPECT_GT(timeline->ScrollBar->Width(), 0);
    Shot("slide-timeline-scrolled.png");
    timeline->SetSize(720, 200);
    Settle();
    EXPECT_EQ(timeline->ScrollBar, nullptr);
}

}  // namespace
}  // namespace kov

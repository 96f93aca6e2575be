// The slide timeline on a real window (RunOnXvfb.sh): three object lines with a keyframed
// one, the header buttons, the time cursor; the play button clicked with the mouse moves the
// cursor until stop brings it back; made lower than its lines, it shows a scroll bar; a
// right-button cursor drag opens the context menu, whose Add is chosen. Runs only where the
// test command set KOV_XVFB_TEST;
// KOV_SCREENSHOT_DIR keeps screenshots as PNG files.
#include "qxKovSlideTimeline.h"
#include "GuiBackEndScopes.h"

#include "GuiTestUtil.h"
#include "SlideTestSupport.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxDrawMenus.h"
#include "qxFormServices.h"
#include "qxForms.h"
#include "qxFrameList.h"
#include "qxFrameMediaControls.h"
#include "KovObjectEditorCommands.h"
#include "qxKovObjectEditorControls.h"
#include "qxKovObjectsTree.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "winWndAPI.h"
#include <SDL2/SDL.h>
#include <functional>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace kov {
namespace {

// What the menu loop does once a painted menu has shown a moment (once), else the loop's own
// wait.
std::function<void(const TMenuLevelInfo& level)> GOnMenu;

void TimelineMenuWait()
{
    using clock = std::chrono::steady_clock;
    static int waited = 0;
    static clock::time_point painted{};
    const auto levels = OpenMenuLevels();
    if (!GOnMenu || levels.size() != 1 || levels[0].Form->ServiceForm->RepaintCount == 0)
        painted = {};
    else if (painted == clock::time_point{})
        painted = clock::now();
    // A user clicks a while after the menu shows, once the loop has read the window system's
    // events of its showing. Where no window manager runs, the menu's window takes the focus
    // as it maps, and SDL drops a press it reads within 10 ms of its window's focus event
    // (the click that focused the window): a click sent at once would be read with it.
    if (painted != clock::time_point{} &&
        clock::now() - painted >= std::chrono::milliseconds(150)) {
        waited = 0;
        painted = {};
        auto act = std::move(GOnMenu);
        GOnMenu = nullptr;
        act(levels[0]);
    } else if (++waited > 500) {
        waited = 0;  // about ten seconds: give up rather than hang
        ADD_FAILURE() << (GOnMenu ? "no painted menu" : "the menu stayed open after its step");
        GOnMenu = nullptr;
        for (const TMenuLevelInfo& l : levels)
            l.Form->Close(false);
    }
    TMsg msg;
    if (WndAPI->PeekMessage(msg, 0, 0, 0, PM_NOREMOVE))
        MenuLoopTakeMessage();
    else
        SDL_WaitEventTimeout(nullptr, 20);
}

class XvfbSlideTimeline : public test::XvfbFormTest {
protected:
    uint32_t WindowId() { return uint32_t(Form->ServiceForm->Controller->ExistingHandle()); }
    void Shot(const char* name)
    {
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
    }
    void Xdo(const std::string& args) { std::system(("xdotool " + args).c_str()); }
    std::string At(TFrameControl* c, int32_t x, int32_t y)
    {
        const TPoint p = c->ClientToScreen(x, y);
        return "mousemove " + std::to_string(p.X) + " " + std::to_string(p.Y) + " ";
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


// Marks pressed, Ctrl-clicked and dragged with the real mouse: the drag snaps to the other
// line's mark with a red frame, turns two marks on one millisecond red, and Escape puts the
// times back.
TEST_F(XvfbSlideTimeline, MarksSelectAndDragWithTheMouse)
{
    test::TSlideWorld world;
    TKovSlide* slide = world.Load(
        "[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=4000\n[Slide1]\n"
        "object Container:Root\n"
        "object Photo:Image\nGUID={P}\n" + test::Key(500, 3, "") + test::Key(2500, 3, "") +
        test::Key(3500, 3, "") + "end\n"
        "object Back:Box\nGUID={B}\n" + test::Key(1500, 3, "") + "end\nend\n");
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({20, 20, 740, 220});
    Form->SetCaption(u"KovSlideTimelineForm");
    TFrameControl* root = Form->RootControl;
    TKovObjectTree* tree = CreateObjectTree(root);
    tree->SetVisible(false);
    TSlideTimeline* timeline = CreateSlideTimeline(root, root, false, nullptr);
    timeline->SetBoundsRect({0, 0, 720, 200});
    timeline->SetObjectsTree(tree);
    tree->SetRoot(slide->Props);
    TKovObjectProps* photo = slide->Props->FindInTree(test::Bytes("{P}"));
    TKovObjectProps* back = slide->Props->FindInTree(test::Bytes("{B}"));
    std::vector<TKovObjectProps*> all = {photo, back};
    tree->SelectProps(all);
    tree->List->Change(nullptr);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    Settle();
    ASSERT_EQ(timeline->GetLineCount(), 2);
    TObjectLine* line = timeline->Lines[0]->Props == photo ? timeline->Lines[0]
                                                           : timeline->Lines[1];
    ASSERT_EQ(line->Marks.size(), 3u);
    auto markAt = [&](TKeyFrameMark* m) { return At(m, m->Width() / 2, m->Height() / 2); };
    auto times = [&] {
        std::string s;
        for (int32_t i = 0; i < photo->KeyFrames.Count(); ++i)
            s += (s.empty() ? "" : " ") + std::to_string(std::lround(photo->KeyFrames.Get(i)->Time));
        return s;
    };
    TKeyFrameMark* m2 = line->Marks[1];
    Xdo(markAt(m2) + "click 1");
    Settle();
    // Apart: SDL reads the modifiers as they are when it takes the click.
    Xdo("keydown ctrl");
    Settle();
    Xdo(markAt(line->Marks[0]) + "click 1");
    Settle();
    Xdo("keyup ctrl");
    Settle();
    EXPECT_EQ(test::KeyText(photo->Node, u"$SelFrames"), "0,1");
    Shot("slide-timeline-marks-selected.png");

    // Drag the 2500 ms mark near the other line's 1500 ms mark: both selected marks move by
    // the same amount and the target shows the snap frame.
    const TPoint from = m2->ClientToScreen(m2->Width() / 2, m2->Height() / 2);
    const int32_t near = timeline->TimeToX(1500) + 2 - timeline->TimeToX(2500);
    Xdo(markAt(m2) + "mousedown 1 mousemove_relative 10 0 mousemove " +
        std::to_string(from.X + near) + " " + std::to_string(from.Y));
    ASSERT_TRUE(PumpUntil([&] { return std::lround(m2->KeyFrame->Time) == 1500; })) << times();
    Settle();
    TObjectLine* other = line == timeline->Lines[0] ? timeline->Lines[1] : timeline->Lines[0];
    EXPECT_TRUE(other->Marks[0]->SnapHighlight);
    EXPECT_EQ(times(), "-500 1500 3500");
    Shot("slide-timeline-marks-snapped.png");
    Xdo("key Escape");
    ASSERT_TRUE(PumpUntil([&] { return times() == "500 2500 3500"; })) << times();
    Xdo("mouseup 1");
    Settle();
    EXPECT_EQ(times(), "500 2500 3500") << "the release after Escape keeps the old times";
    EXPECT_FALSE(other->Marks[0]->SnapHighlight);

    // Dragged alone near the 3500 ms mark: the release commits the time and the order.
    Xdo(markAt(m2) + "click 1");
    Settle();
    const int32_t onto = timeline->TimeToX(3500) - timeline->TimeToX(2500);
    Xdo(markAt(m2) + "mousedown 1 mousemove_relative 10 0 mousemove " +
        std::to_string(from.X + onto) + " " + std::to_string(from.Y));
    ASSERT_TRUE(PumpUntil([&] { return m2->Dragging && m2->KeyFrame->Time > 3400; }))
        << times();
    Settle();
    TKovKeyFrame* dragged = m2->KeyFrame;
    Shot("slide-timeline-marks-dragged.png");
    Xdo("mouseup 1");
    Settle();
    EXPECT_FALSE(m2->Dragging);
    EXPECT_NEAR(dragged->Time, 3500, 15);
    EXPECT_EQ(test::KeyText(photo->Node, u"$SelFrames"), std::to_string(dragged->Index));
}

TEST_F(XvfbSlideTimeline, RightCursorDragOpensTheContextMenuWhereItIsLetGo)
{
    test::TSlideWorld world;
    TKovSlide* slide = world.Load(
        "[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=4000\n[Slide1]\n"
        "object Container:Root\n"
        "object Photo:Image\nGUID={P}\n" + test::Key(500, 3, "") + test::Key(2500, 3, "") +
        test::Key(3500, 3, "") + "end\nend\n");
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({20, 20, 740, 220});
    TFrameControl* root = Form->RootControl;
    TKovObjectTree* tree = CreateObjectTree(root);
    tree->SetVisible(false);
    TSlideTimeline* timeline = CreateSlideTimeline(root, root, false, nullptr);
    timeline->SetBoundsRect({0, 0, 720, 200});
    timeline->SetObjectsTree(tree);
    tree->SetRoot(slide->Props);
    TKovObjectProps* photo = slide->Props->FindInTree(test::Bytes("{P}"));
    std::vector<TKovObjectProps*> one = {photo};
    tree->SelectProps(one);
    tree->List->Change(nullptr);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    Settle();
    ASSERT_EQ(timeline->GetLineCount(), 1);
    TObjectLine* line = timeline->Lines[0];
    test::BeginMenuWait(&TimelineMenuWait);
    std::vector<std::string> rows;
    TRect box{};
    GOnMenu = [&](const TMenuLevelInfo& l) {
        l.Form->FlushUpdates();
        Form->FlushUpdates();
        for (TQxMenuItem* r : l.Menu->Rows)
            rows.push_back(UnicodeToUTF8(r->Caption) + ((r->Flags & mfDisabled) ? " (off)" : ""));
        box = TFormServices::GetBoundsRect(l.Form);
        Shot("slide-timeline-context-menu.png");
        const TRect add = l.RowRect(0);
        std::system(("xdotool mousemove " + std::to_string(box.Left + add.Left + 12) + " " +
                     std::to_string(box.Top + (add.Top + add.Bottom) / 2) + " click 1")
                        .c_str());
    };
    // The right button dragged along the line from 1000 to 1800 ms: the cursor follows and
    // the menu opens where the button is let go.
    const TPoint to = line->ClientToScreen(timeline->TimeToX(1800), line->Height() / 2);
    Xdo(At(line, timeline->TimeToX(1000), line->Height() / 2) + "mousedown 3 mousemove " +
        std::to_string(to.X) + " " + std::to_string(to.Y) + " mouseup 3");
    ASSERT_TRUE(PumpUntil([&] { return photo->KeyFrames.Count() == 4; }))
        << "the menu's Add adds a keyframe";
    test::EndMenuWait();
    EXPECT_NEAR(timeline->CursorTime, 1800, 2 / std::max(timeline->Axis.PixelsPerMs, 0.001));
    EXPECT_EQ(std::lround(photo->KeyFrames.Get(1)->Time), std::lround(timeline->CursorTime));
    auto text = [](int32_t id) { return UnicodeToUTF8(CommandText(id, kcmdMenu, false)); };
    const std::vector<std::string> expected = {
        text(150), text(152) + " (off)", text(151) + " (off)", "-", text(156) + " (off)",
        text(153), text(206)};
    EXPECT_EQ(rows, expected) << "no mark is selected at 1800 ms, one line";
    EXPECT_NEAR(box.Left, to.X, 4);
    EXPECT_NEAR(box.Top, to.Y, 4);
}

}  // namespace
}  // namespace kov

// The player's window over a form: closing through the player, cursor hiding and the cursor's
// shape, leaving the window, and placement.
#include "FormTestUtil.h"
#include "PlayerTestUtil.h"
#include "qxApplication.h"
#include "qxFormUtils.h"
#include "qxHeadlessApp.h"
#include "qxPlayerWindow.h"
#include "qyCommandLine.h"
#include <climits>

namespace kov {
namespace {

// A form without the draw form's 3D drawer whose close request goes to the player as the
// program's window's does.
class TClosingForm : public TQxForm, public TPlayerCloseTarget {
public:
    using TQxForm::TQxForm;
    // Without a player the form may simply hide. With one, its CloseQuery decides: true gives
    // caHide, and false gives caNone, which leaves the window open.
    void CloseQuery(uint8_t& action) override
    {
        action = !Main || Main->CloseQuery() ? caHide : caNone;
    }
};

// A viewer that plays nothing and gives fixed answers. Paused, Hint and Action are the parts a
// test can set, and LastX and LastY keep the last pointer position passed on to the show.
class TQuietViewer : public TPlayerViewer {
public:
    void Open(TFileAccessor*, TShowModel*, int32_t) override {}
    bool GetPaused() override { return Paused; }
    void SetPaused(bool p) override { Paused = p; }
    int32_t GetPosition() override { return 0; }
    void SetPosition(int32_t) override {}
    bool GetEnded() override { return false; }
    void ClearEnded() override {}
    bool CoversTime() override { return true; }
    bool DialogOpen() override { return false; }
    void CloseTopDialog() override {}
    void ShowHelp() override {}
    void RequestPrint() override {}
    bool MouseToEngine(uint8_t, int32_t x, int32_t y, int32_t, uint8_t,
                       const ObjectAction&) override
    {
        LastX = x;
        LastY = y;
        return false;
    }
    void DropCallbacks() override {}
    bool HoverAction() override { return Action; }
    UnicodeString HoverHint() override { return Hint; }
    bool Paused = true, Action = false;
    UnicodeString Hint;
    int32_t LastX = 0, LastY = 0;
};

class PlayerWindow : public testing::Test {
protected:
    void SetUp() override
    {
        if (!Application)
            CreateHeadlessApplication();
        // The cursor rests inside the form before the window is made, so later distances are
        // measured from (200, 200).
        Desktop.Cursor = {200, 200};
        Form = TRef<TClosingForm>::Adopt(new TClosingForm(&test::TTestController::Make));
        Form->SetBounds({100, 100, 500, 400});
        Form->SetVisible(true);
        Window = std::make_unique<TPlayerFormWindow>(Form.Get(), false);
        // Exit codes are collected here, which lets a test see that the player wants to end while
        // the test program goes on.
        Window->OnTerminate = [this](int32_t code) { Exits.push_back(code); };
        Line = New<TCommandLine>(std::vector<UnicodeString>{u"KovViewerX"});
        Viewer = New<TQuietViewer>();
        Main = New<TPlayerMain>(Window.get(), Viewer.Get(), Line.Get(), u"/opt/KovViewerX");
        // The player takes the window when it is built, so the window can learn of the player only
        // afterwards; this call closes the circle.
        Window->Bind(Main.Get(), Viewer.Get());
    }
    void TearDown() override
    {
        // Taken apart against the order of building: the window first forgets the player and
        // viewer, then the player goes, which holds a plain pointer to the window, then the
        // window, which holds one to the form.
        Window->Bind(nullptr, nullptr);
        Main.Reset();
        Window.reset();
        Form.Reset();
    }
    void MoveTo(int32_t x, int32_t y)
    {
        Desktop.Cursor = {x, y};
        Form->Events->Fire(feMouse, nullptr);
    }

    test::TFakeDesktop Desktop{{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}};
    test::TManualClock Clock;
    TRef<TClosingForm> Form;
    std::unique_ptr<TPlayerFormWindow> Window;
    TRef<TCommandLine> Line;
    TRef<TQuietViewer> Viewer;
    TRef<TPlayerMain> Main;
    std::vector<int32_t> Exits;
};

TEST_F(PlayerWindow, TheTitleBarCloseAsksThePlayer)
{
    // The request runs through TClosingForm::CloseQuery to the player. The player agrees, which
    // gives exit code 0 exactly once, and caHide makes the form invisible.
    Form->Close();
    EXPECT_EQ(Exits, std::vector<int32_t>{0});
    EXPECT_FALSE(Form->Visible);
}

TEST_F(PlayerWindow, CursorHiddenForGoodStaysHidden)
{
    Window->SetCursorHiding(1, 0);
    EXPECT_TRUE(Window->CursorHidden());
    EXPECT_EQ(Window->CursorKind(), -1);
    // The move is far beyond the 5 pixels that would wake the cursor in mode 2; in mode 1 it
    // changes nothing.
    MoveTo(400, 300);
    EXPECT_TRUE(Window->CursorHidden());
}

TEST_F(PlayerWindow, CursorHiddenUntilMovedThenHiddenAgainAfterTheInterval)
{
    // Mode 2 hides the cursor at once too, but movement brings it back. The second argument is in
    // seconds: 3 means that more than 3000 ms of rest hide it again.
    Window->SetCursorHiding(2, 3);
    EXPECT_EQ(Window->CursorKind(), -1);
    MoveTo(204, 200);
    EXPECT_EQ(Window->CursorKind(), -1) << "4 pixels";
    MoveTo(205, 200);
    EXPECT_EQ(Window->CursorKind(), 0) << "5 pixels";
    Clock.Advance(3001);
    Form->Events->Fire(6, nullptr);
    EXPECT_EQ(Window->CursorKind(), -1);
}

TEST_F(PlayerWindow, TheNavigationPanelKeepsTheCursorAndActionsShowAHand)
{
    Window->SetCursorHiding(2, 1);
    // Wakes the cursor first, as SetCursorHiding has just hidden it.
    MoveTo(300, 300);
    Viewer->Hint = u"NavPanel";
    // 1001 ms exceed the interval of one second and would hide the cursor; the hint NavPanel, set
    // before the event, prevents it.
    Clock.Advance(1001);
    Form->Events->Fire(6, nullptr);
    EXPECT_FALSE(Window->CursorHidden());
    EXPECT_EQ(Window->CursorKind(), 0);
    Viewer->Hint = u"TKovImage";
    Viewer->Action = true;
    Form->Events->Fire(6, nullptr);
    EXPECT_EQ(Window->CursorKind(), 4);
    // Action is still true, so the hint alone changes the cursor from 4 back to 0.
    Viewer->Hint = u"TKovButton";
    Form->Events->Fire(6, nullptr);
    EXPECT_EQ(Window->CursorKind(), 0) << "buttons draw their own hover";
}

TEST_F(PlayerWindow, LeavingTheWindowMovesTheShowsPointerAway)
{
    // Lets the window notice the pointer inside at (200, 200); leaving can be noticed only after
    // that.
    Form->Events->Fire(6, nullptr);
    Desktop.Cursor = {50, 50};
    Form->Events->Fire(6, nullptr);
    // The largest coordinates lie beyond any object of the show, so nothing stays under its
    // pointer.
    EXPECT_EQ(Viewer->LastX, INT_MAX);
    EXPECT_EQ(Viewer->LastY, INT_MAX);
}

TEST_F(PlayerWindow, TheWindowIsPlacedOnTheChosenMonitor)
{
    // The area is the second monitor, 1920 to 3200, so 640 pixels are centred at left 2240.
    PlaceWindow(*Window, 640, 480, kPlaceBorderless, PlacementArea(false, 2));
    EXPECT_EQ(Form->Bounds.Left, 1920 + (1280 - 640) / 2);
    EXPECT_EQ(Form->Kind, 0);
    PlaceWindow(*Window, 640, 480, kPlaceBordered, PlacementArea(false, 1));
    EXPECT_EQ(Form->Kind, 1);
    // Left is 640, which leaves no width for a border: 16 extra pixels, as in the recording target
    // of the placement tests, would give 632. Kind alone shows the border here.
    EXPECT_EQ(Form->Bounds.Left, (1920 - 640) / 2);
}

}  // namespace
}  // namespace kov

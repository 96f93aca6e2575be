// The draw-frame form on an SDL window (offscreen driver): nested controls paint through the
// form's surface once per update level, the frame timer's pacing, postman notifications around
// deliveries, and the application ending with the last form.
#include "GuiTestUtil.h"
#include "SDLDrawSurface.h"
#include "qxAppPostman.h"
#include "qxDrawFrameForm.h"
#include "qxFrameControls.h"
#include <SDL2/SDL.h>

namespace kov {
namespace {

// Paints its whole area in one colour.
class TFillControl : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    // Colours are 0xAARRGGBB with full alpha, while the pixels read back later are compared
    // without it: a fill of 0xFF204060 is expected as 0x204060.
    TColor32 Fill = 0xFF000000;
    int32_t Paints = 0;
    void Paint(TDrawSurfaceEx* s) override
    {
        ++Paints;
        s->FillRect({0, 0, Width(), Height()}, Fill);
    }
};

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class GuiDrawFrameForm : public test::GuiAppTest {};

TEST(DrawFrameFormTimer, RatesClampTo60To1000Hz)
{
    // The rate is clamped first and the period is 1000 / rate, cut to whole milliseconds: 30
    // counts as 60 and gives 16, 144 gives 6, 2000 counts as 1000 and gives 1. A rate of 0 is
    // raised to 60 too, so it never becomes a divisor.
    EXPECT_EQ(FrameTimerInterval(30), 16);
    EXPECT_EQ(FrameTimerInterval(60), 16);
    EXPECT_EQ(FrameTimerInterval(144), 6);
    EXPECT_EQ(FrameTimerInterval(2000), 1);
    EXPECT_EQ(FrameTimerInterval(0), 16);
}

TEST_F(GuiDrawFrameForm, NestedControlsPaintOncePerUpdateLevel)
{
    auto form = New<TDrawFrameForm>(false);
    ASSERT_NE(dynamic_cast<TSDLDrawSurface*>(form->Surface()), nullptr);
    form->SetBounds({0, 0, 64, 48});
    auto root = New<TFillControl>(form->RootFrame());
    root->SetSize(64, 48);
    root->Fill = 0xFF204060;
    auto panel = New<TFillControl>(root->CreateChildFrame());
    // Bounds are relative to the parent frame. The panel starts at (8, 8) in the form and the
    // inner control at (4, 4) in the panel, so the inner one covers 12 to 20 in form coordinates.
    // Pixel (9, 9) therefore shows the panel alone and (14, 14) the inner fill.
    panel->SetBoundsRect({8, 8, 40, 40});
    panel->Fill = 0xFF00FF00;
    auto inner = New<TFillControl>(panel->CreateChildFrame());
    inner->SetBoundsRect({4, 4, 12, 12});
    inner->Fill = 0xFFFF0000;
    form->SetVisible(true);
    Pump();
    form->BeginUpdate();
    form->EndUpdate();
    EXPECT_EQ(test::WindowPixel(form.Get(), 2, 2), 0x204060u);
    EXPECT_EQ(test::WindowPixel(form.Get(), 9, 9), 0x00FF00u);
    EXPECT_EQ(test::WindowPixel(form.Get(), 14, 14), 0xFF0000u) << "inner at 8 + 4 + 2";

    const int32_t before = form->RepaintCount;
    const int32_t innerPaints = inner->Paints;
    // Two levels are opened, so the first EndUpdate leaves one open and may not repaint; the
    // second closes the last one and flushes. Both the inner control and the panel around it are
    // invalidated, yet the inner one must paint just once.
    form->BeginUpdate();
    form->BeginUpdate();
    inner->Fill = 0xFF0000FF;
    inner->Invalidate();
    panel->Invalidate();
    form->EndUpdate();
    EXPECT_EQ(form->RepaintCount, before) << "only the outermost level flushes";
    form->EndUpdate();
    EXPECT_EQ(form->RepaintCount, before + 1);
    EXPECT_EQ(inner->Paints, innerPaints + 1);
    EXPECT_EQ(test::WindowPixel(form.Get(), 14, 14), 0x0000FFu);

    form->BeginUpdate();
    form->EndUpdate();
    EXPECT_EQ(form->RepaintCount, before + 1) << "clean and not due: no flush";
    // Controls are released from the innermost outwards, and before the form whose frame tree they
    // were made in.
    inner.Reset();
    panel.Reset();
    root.Reset();
    form->Hide();
    form.Reset();
}

TEST_F(GuiDrawFrameForm, FrameTickFlushesOnlyAfterHalfAPeriod)
{
    auto form = New<TDrawFrameForm>(false);
    uint32_t now = 1000;
    // Time comes from a local variable, so the test decides when a tick is due and needs no
    // waiting. The lambda refers to that local, which is why the form is released before the test
    // returns.
    form->Clock = [&] { return now; };
    auto root = New<TFillControl>(form->RootFrame());
    root->SetSize(20, 20);
    form->SetBounds({0, 0, 20, 20});
    form->SetVisible(true);  // a visible form's repaint leaves the device clean
    Pump();
    int32_t updates = 0;
    class TCount : public TEventHandler {
    public:
        int32_t* N;
        void HandleEvent(TRefObject*, int32_t, void*) override { ++*N; }
    };
    auto counter = New<TCount>();
    counter->N = &updates;
    root->GetEvents()->Add(fcUpdate, counter.Get());
    // Sets the starting point at 1000 on the test's clock; the ticks below are measured from the
    // last flush.
    form->FlushUpdates();
    root->QueueUpdate();
    EXPECT_TRUE(form->FrameTimerRunning());
    now += 100;
    form->FrameTick();  // 100 ms since the last flush: due
    EXPECT_EQ(updates, 1);
    // The tick that delivers the queued update also stops the timer; the next QueueUpdate has to
    // need it again.
    EXPECT_FALSE(form->FrameTimerRunning());
    root->QueueUpdate();
    // The comparison is strict. With a period of 16 ms, a tick 8 ms after the last flush holds the
    // update back and one at 9 ms delivers it. The held update stays queued, so the later tick
    // needs no second QueueUpdate.
    now += uint32_t(form->FrameInterval() / 2);
    form->FrameTick();
    EXPECT_EQ(updates, 1) << "half a period is not more than half";
    now += 1;
    form->FrameTick();
    EXPECT_EQ(updates, 2);
    root.Reset();
    form.Reset();
}

TEST_F(GuiDrawFrameForm, PostmanDeliveriesRunInsideEveryFormsUpdateLevel)
{
    auto a = New<TDrawFrameForm>(false);
    auto b = New<TDrawFrameForm>(false);
    std::vector<std::string> seen;
    // Two more notifiers after the forms' own: every notifier hears kind 0 before the handler
    // and kind 1 after it, the oldest first, as the forms do.
    auto logA = New<TPostmanEventNotifier>(AppPostman);
    auto onLog = [&](int32_t kind, int32_t, TRefObject*) {
        seen.push_back("log" + std::to_string(kind));
    };
    logA->Callback = TNotifyCallback::Of(onLog);
    auto logB = New<TPostmanEventNotifier>(AppPostman);
    auto onLogB = [&](int32_t kind, int32_t, TRefObject*) {
        // The level of form a goes into the text, so one comparison of the list checks both the
        // order of the calls and the lock at each of them.
        seen.push_back("newer" + std::to_string(kind) + " a" + std::to_string(a->UpdateLock()));
    };
    logB->Callback = TNotifyCallback::Of(onLogB);
    struct THandler {
        TDrawFrameForm *A, *B;
        std::vector<std::string>* Seen;
        void Take(int32_t, TRefObject*&)
        {
            Seen->push_back("handler a" + std::to_string(A->UpdateLock()) + " b" +
                            std::to_string(B->UpdateLock()));
        }
    } h{a.Get(), b.Get(), &seen};
    TAppPostBox* box = AppPostman->CreatePostBox(TPostMethod(&h, &THandler::Take));
    ASSERT_TRUE(box->Post(7, nullptr));
    Pump();
    // The forms' own notifiers are older and run first, so a is already locked at newer0 and
    // already unlocked at newer1. In between, the handler finds both forms at level 1.
    EXPECT_EQ(seen, (std::vector<std::string>{"log0", "newer0 a1", "handler a1 b1", "log1",
                                              "newer1 a0"}));
    EXPECT_EQ(a->UpdateLock(), 0);
    // The box calls into h through a raw pointer, so it is closed and freed while h is still
    // alive.
    box->Close();
    Free(box);
    logA.Reset();
    logB.Reset();
    a.Reset();
    b.Reset();
}

TEST_F(GuiDrawFrameForm, ClosingTheLastFormEndsTheApplication)
{
    // Counted before this test's form exists: if other forms are still around, closing this one is
    // not the last close and the termination check below is skipped.
    const int32_t others = GetFormCount();
    auto form = New<TDrawFrameForm>(false);
    uint8_t action = 0;
    form->SetVisible(true);
    // CloseQuery answers through its reference parameter and hides the form itself; letting go of
    // the form is left to the Reset below.
    form->CloseQuery(action);
    EXPECT_EQ(action, caFree);
    EXPECT_FALSE(form->Visible);
    form.Reset();
    if (others == 0) {
        EXPECT_TRUE(Application->TerminateRequested());
    }
}

class TCountingDrawForm : public TDrawForm {
public:
    using TDrawForm::TDrawForm;
    int32_t Paints = 0;
    void PaintContent(TDevDrawSurface*) override { ++Paints; }
};

TEST_F(GuiDrawFrameForm, ResizeRepaintsOnlyAVisibleFormAndTheDrawerKindStays)
{
    auto form = New<TCountingDrawForm>(false);
    TDevDrawSurface* surface = form->Surface();
    ASSERT_NE(surface, nullptr);
    // Bounds and Visible are written directly and Notify is called by hand, so each change in the
    // paint count comes from that one notification.
    form->Bounds = {0, 0, 40, 30};
    form->Notify(7);
    EXPECT_EQ(form->Paints, 0) << "hidden: the surface follows, nothing paints";
    EXPECT_EQ(surface->Drawer()->Size.Width, form->GetClientSize().Width);
    form->SetHardwareDrawn(false);
    EXPECT_EQ(form->Surface(), surface) << "the same kind keeps the surface";
    form->Visible = true;
    form->Notify(7);
    EXPECT_EQ(form->Paints, 1);
    form->Visible = false;
    form.Reset();
}

TEST_F(GuiDrawFrameForm, ModifierKeysRecheckHoverAndHandledKeysAreConsumed)
{
    auto form = New<TDrawFrameForm>(false);
    auto root = New<TFrameControl>(form->RootFrame());
    int32_t leaves = 0, moves = 0;
    class TCount : public TEventHandler {
    public:
        int32_t *Moves, *Leaves;
        void HandleEvent(TRefObject*, int32_t code, void*) override
        {
            // One handler serves both codes it is added for: mouse events count as moves and
            // whatever else arrives counts as a leave.
            ++*(code == fcMouseEvent ? Moves : Leaves);
        }
    };
    auto counter = New<TCount>();
    counter->Moves = &moves;
    counter->Leaves = &leaves;
    root->GetEvents()->Add(fcMouseEvent, counter.Get());
    root->GetEvents()->Add(fcMouseLeave, counter.Get());
    root->SetSize(20, 20);
    // The form is never shown here, so the regions and a first move are given to the device
    // directly. The point (5, 5) lies inside the 20 x 20 root, which leaves a hover that can be
    // rechecked.
    form->Device()->UpdateRegions(form->RootFrame(), {0, 0}, {0, 0, 20, 20});
    form->Device()->DispatchMouse(form->RootFrame(), {5, 5}, {5, 5}, 0, fkMove, 0, true);
    uint16_t key = vkShift;
    form->KeyEvent(0, key, kdKeyDown);
    EXPECT_EQ(key, vkShift) << "no key handler: ignored";
    // The key is passed by reference and set to 0 when the handler reports it handled. This
    // handler takes only x, so Shift and Space come back unchanged.
    form->KeyHandler = [](TKeyboardData& k) { k.Handled = k.Key == u'x'; };
    const int32_t before = moves;
    form->KeyEvent(ssShift, key, kdKeyDown);
    EXPECT_EQ(moves, before + 1) << "Shift down: hover is rechecked";
    EXPECT_EQ(key, vkShift) << "not handled: kept";
    uint16_t other = vkSpace;
    form->KeyEvent(0, other, kdKeyDown);
    EXPECT_EQ(moves, before + 1) << "other keys: no recheck";
    uint16_t x = u'x';
    form->KeyEvent(0, x, kdChar);
    EXPECT_EQ(x, 0) << "handled: consumed";
    root.Reset();
    form.Reset();
}

}  // namespace
}  // namespace kov

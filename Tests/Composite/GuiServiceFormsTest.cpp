// Service forms on SDL windows (offscreen driver): the popup chain and key routing, disabled
// forms, sizing limits, full screen, close requests, the input client's callback, shared style
// sets, the kind table, desktop-change hooks, the overlay image, and control hints on the
// manual clock.
#include "Controls/ControlsTestUtil.h"
#include "FakeDesktop.h"
#include "FormServicesTestUtil.h"
#include "GuiTestUtil.h"
#include "SDLDesktops.h"
#include "SysLock.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxControlStyles.h"
#include "qxDrawFormServices.h"
#include "qxFrameControlStyles.h"
#include "qxFrameHint.h"
#include "qxImage.h"
#include "qyClock.h"
#include <SDL2/SDL.h>
#include <map>
#include <string>

namespace kov {
namespace {

// The least a client must implement: replacing succeeds and the text is empty. The test that uses
// it cares only about the Handler it inherits.
class TNullInputClient : public TTextInputClient {
public:
    bool ReplaceText(const UnicodeString&, int32_t, int32_t) override { return true; }
    UnicodeString GetText(int32_t, int32_t) override { return {}; }
    int32_t GetTextLength() override { return 0; }
};

// Records the visibility changes of forms, in order, by name.
class TVisibleLog : public TEventHandler {
public:
    void Watch(TDrawFormServices* s, char name)
    {
        Names[s->ServiceForm] = name;
        s->ServiceForm->Events->Add(fuVisible + 1, this);
    }
    // Visible is read when the event arrives and showing is ignored, so Hidden spells the order in
    // which the watched forms were hidden.
    void HandleEvent(TRefObject* sender, int32_t, void*) override
    {
        auto* f = static_cast<TQxForm*>(sender);
        if (!f->Visible)
            Hidden += Names[f];
    }
    std::map<TRefObject*, char> Names;
    std::string Hidden;
};

// Red within the rounding of blending an opaque image.
bool IsRed(uint32_t rgb)
{
    // Expects 0xRRGGBB with a zero top byte, because the red part is shifted but not masked.
    // 0xFE0201 passes; 0xE00000 does not.
    return (rgb >> 16) >= 0xF0 && ((rgb >> 8) & 0xFF) < 0x10 && (rgb & 0xFF) < 0x10;
}

class GuiServiceForms : public test::GuiAppTest {
protected:
    // Unlike a finished window, the form is not shown here, so tests can set it up first and call
    // Show or ShowPopup themselves.
    TDrawFormServices* Make(uint8_t kind, const TRect& bounds)
    {
        auto* s = static_cast<TDrawFormServices*>(CreateFormServices(kind, false));
        s->SetBoundsRect(bounds);
        Made.push_back(s);
        return s;
    }
    // Newest first, so popups made after their owner are freed before it. Pump then runs what is
    // still queued, before the base fixture goes down.
    void TearDown() override
    {
        for (auto it = Made.rbegin(); it != Made.rend(); ++it)
            Free(*it);
        Made.clear();
        Pump();
        test::GuiAppTest::TearDown();
    }
    static void Key(TDrawFormServices* s, uint16_t key)
    {
        s->ServiceForm->KeyEvent(0, key, kkDown);
    }
    std::vector<TDrawFormServices*> Made;
};

TEST_F(GuiServiceForms, KindsConfigureTheirWindows)
{
    struct Case {
        uint8_t Kind, FormKind;
        bool Taskbar;
    } cases[] = {{0, 1, true}, {2, 6, true}, {3, 6, false}, {4, 1, false}, {5, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Kind));
        TDrawFormServices* s = Make(c.Kind, {0, 0, 50, 40});
        EXPECT_EQ(s->ServiceForm->Kind, c.FormKind);
        EXPECT_EQ(s->ServiceForm->OwnTaskbarButton, c.Taskbar);
        EXPECT_EQ(FormServicesOf(s->RootControl), s);
    }
    // Made follows the order of the table, so index 2 is the form of kind 3.
    EXPECT_EQ(Made[2]->ServiceForm->BorderIcons, biSystemMenu);
}

TEST_F(GuiServiceForms, KeysGoToTheTopMostPopupAndPressesCloseTheChainTopDown)
{
    TDrawFormServices* a = Make(0, {0, 0, 200, 150});
    TDrawFormServices* b = Make(5, {10, 10, 110, 60});
    TDrawFormServices* c = Make(5, {20, 20, 120, 70});
    std::string keys;
    a->KeyHandler = [&](TKeyboardData&) { keys += 'A'; };
    b->KeyHandler = [&](TKeyboardData&) { keys += 'B'; };
    c->KeyHandler = [&](TKeyboardData&) { keys += 'C'; };
    a->Show();
    // The chain is A, then B, then C. Keys are sent to A throughout, and the letter added to the
    // string tells which form in the chain got them.
    ASSERT_TRUE(b->ShowPopup(a));
    ASSERT_TRUE(c->ShowPopup(b));
    EXPECT_FALSE(c->ShowPopup(b)) << "shown already";
    Key(a, 27);
    EXPECT_EQ(keys, "C") << "Escape reaches the top-most popup";

    c->SetState(0, false);
    EXPECT_TRUE(b->PopupList.empty()) << "hiding C unlinks it";
    EXPECT_EQ(c->PopupOwner, nullptr);
    Key(a, 27);
    EXPECT_EQ(keys, "CB");

    // C can be shown as a popup again because hiding it took it out of B's list. The log is
    // attached after this, so it starts with both popups visible.
    ASSERT_TRUE(c->ShowPopup(b));
    auto log = New<TVisibleLog>();
    log->Watch(b, 'B');
    log->Watch(c, 'C');
    a->ServiceForm->MouseEvent(ssLeft, 5, 5, mbLeft, mkDown);
    EXPECT_EQ(log->Hidden, "CB") << "a press on A closes C, then B";
    EXPECT_TRUE(a->PopupList.empty());
    Key(a, 27);
    EXPECT_EQ(keys, "CBA");
}

TEST_F(GuiServiceForms, DisabledFormTakesNoInputButRepaints)
{
    TDrawFormServices* a = Make(0, {0, 0, 120, 90});
    auto mouse = New<test::TEventCounter>(a->RootControl, fcMouseEvent);
    int keys = 0;
    a->KeyHandler = [&](TKeyboardData&) { ++keys; };
    a->Show();
    Pump();
    a->SetEnabled(false);
    Key(a, 'A');
    a->ServiceForm->MouseEvent(0, 10, 10, mbNone, mkMove);
    a->ServiceForm->MouseEvent(ssLeft, 10, 10, mbLeft, mkDown);
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(mouse->Count, 0);
    // Disabling must stop input but not painting. The count is read first so that the repaint
    // caused by Invalidate can be told from earlier ones.
    const int32_t before = a->ServiceForm->RepaintCount;
    a->RootControl->Invalidate();
    a->FlushUpdates();
    EXPECT_GT(a->ServiceForm->RepaintCount, before);
    a->SetEnabled(true);
    Key(a, 'A');
    a->ServiceForm->MouseEvent(0, 10, 10, mbNone, mkMove);
    // Exactly one: the key sent while the form was disabled was dropped, not kept for later.
    EXPECT_EQ(keys, 1);
    EXPECT_GT(mouse->Count, 0);
}

TEST_F(GuiServiceForms, SizingBelowTheMinimumKeepsTheDraggedEdgesOpposite)
{
    TDrawFormServices* a = Make(0, {100, 100, 500, 400});
    a->SetMinSize(300, 200);
    // The call names no edge, so the dragged one has to show from the rectangle set against the
    // form's present 100, 100, 500, 400. Here the width of 200 is below 300 and the left edge has
    // moved, so it goes back to 500 - 300 = 200.
    TRect left{300, 100, 500, 400};
    a->ServiceForm->AdjustBounds(left);
    EXPECT_EQ(left.Left, 200);
    EXPECT_EQ(left.Right, 500) << "the right edge stays";
    // The width is 150 and the right edge has moved, so it becomes 100 + 300 = 400.
    TRect right{100, 100, 250, 400};
    a->ServiceForm->AdjustBounds(right);
    EXPECT_EQ(right.Left, 100);
    EXPECT_EQ(right.Right, 400);
    // The height is 50 and the top edge has moved, so it becomes 400 - 200 = 200.
    TRect top{100, 350, 500, 400};
    a->ServiceForm->AdjustBounds(top);
    EXPECT_EQ(top.Top, 200);
    EXPECT_EQ(top.Bottom, 400);
}

TEST_F(GuiServiceForms, FullScreenSizesTheRootToTheClient)
{
    TDrawFormServices* a = Make(0, {10, 10, 210, 160});
    a->Show();
    Pump();
    a->SetState(3, true);
    // Window changes arrive through the queue, so the sizes are compared after a Pump. The client
    // size is read anew in both directions and not assumed to return to an exact number.
    Pump();
    const TSize cs = a->ServiceForm->GetClientSize();
    EXPECT_EQ(a->RootControl->Width(), cs.Width);
    EXPECT_EQ(a->RootControl->Height(), cs.Height);
    a->SetState(3, false);
    Pump();
    EXPECT_EQ(a->RootControl->Width(), a->ServiceForm->GetClientSize().Width);
}

TEST_F(GuiServiceForms, CloseRequestsAskTheHandlerAndHideOrFree)
{
    TDrawFormServices* a = Make(0, {0, 0, 80, 60});
    TDrawFormServices* b = Make(3, {0, 0, 80, 60});
    a->IsMainForm = true;
    b->IsMainForm = false;
    // CloseQuery reports its decision through this variable. It does not hide or free the form
    // itself, which is why both forms can be asked repeatedly and are still there for TearDown.
    uint8_t action = 99;
    b->ServiceForm->CloseQuery(action);
    EXPECT_EQ(action, caHide);
    a->ServiceForm->CloseQuery(action);
    EXPECT_EQ(action, caFree) << "the main form goes";
    bool allow = false;
    int asked = 0;
    // A refusal gives caNone. Consent gives the same answer as having no handler, which is caHide
    // for a form that isn't the main one. The handler is set after b's first request, so it is
    // asked twice.
    b->OnCloseQuery = [&](TFormServices* sender) {
        EXPECT_EQ(sender, b);
        ++asked;
        return allow;
    };
    b->ServiceForm->CloseQuery(action);
    EXPECT_EQ(action, caNone);
    allow = true;
    b->ServiceForm->CloseQuery(action);
    EXPECT_EQ(action, caHide);
    EXPECT_EQ(asked, 2);
}

TEST_F(GuiServiceForms, ReplacedInputClientGetsItsCallbackBackAndItsLocksReleased)
{
    TDrawFormServices* a = Make(0, {0, 0, 80, 60});
    auto first = New<TNullInputClient>();
    auto second = New<TNullInputClient>();
    int heard = 0;
    auto own = [&](TTextInputClient*, int32_t, intptr_t) { ++heard; };
    const TTextClientHandler ownHandler = TTextClientHandler::Of(own);
    // The form puts its own handler in this place while the client is attached, and passes
    // notifications on to the one it found. Replacing the client must restore the original.
    first->Handler = ownHandler;
    a->SetTextInputClient(first.Get());
    EXPECT_EQ(a->GetTextInputClient(), first.Get());
    EXPECT_FALSE(first->Handler == ownHandler);
    const int32_t lock = a->ServiceForm->UpdateLock();
    // Only the start of the key is announced, so the lock taken for it is still held when the
    // client is replaced. The replacement has to release it, or the form would stay locked.
    TTextInputClient::Notify(first.Get(), ticBeforeKey);
    EXPECT_EQ(a->ServiceForm->UpdateLock(), lock + 1) << "a key's work holds the update lock";
    EXPECT_EQ(heard, 1) << "passed on to the client's own handler";
    a->SetTextInputClient(second.Get());
    EXPECT_EQ(a->ServiceForm->UpdateLock(), lock) << "released on replacing";
    EXPECT_TRUE(first->Handler == ownHandler);
    // Detaches the second client while the local reference still keeps it alive, since the form
    // itself lasts until TearDown.
    a->SetTextInputClient(nullptr);
}

TEST_F(GuiServiceForms, FormsOfOneThemeShareOneStyleSet)
{
    // The two forms differ in kind and position, so the shared pointer can't come from their being
    // alike in those.
    TDrawFormServices* a = Make(0, {0, 0, 80, 60});
    TDrawFormServices* b = Make(3, {900, 0, 980, 60});
    ASSERT_NE(a->RootControl->GetStyles(), nullptr);
    EXPECT_EQ(a->RootControl->GetStyles(), b->RootControl->GetStyles());
}

TEST_F(GuiServiceForms, DesktopHooksRunNewestFirstOnADisplayEvent)
{
    std::string order;
    auto first = New<TDesktopChangeHook>();
    first->Handler = [&] { order += '1'; };
    auto second = New<TDesktopChangeHook>();
    second->Handler = [&] { order += '2'; };
    SDL_Event e{};
    e.type = SDL_DISPLAYEVENT;
    e.display.event = SDL_DISPLAYEVENT_ORIENTATION;
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // number on error.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Pump();
    EXPECT_EQ(order, "21");
    {
        // Building the fake desktop runs both hooks again, with no Pump needed, which adds a
        // second "21" to the string.
        test::TFakeDesktop desktop({{0, 0, 800, 600}});
        EXPECT_EQ(order, "2121") << "other monitor bounds";
    }
    second.Reset();
    RunDesktopChangeHooks();
    EXPECT_EQ(order.back(), '1');
}

// A popup with a border shows a one-pixel frame in the style set's shadow colour at each edge;
// without it the content reaches the edges.
TEST_F(GuiServiceForms, APopupsBorderFramesItsEdges)
{
    // The switch is off just while the two forms are made and is restored at once, so it matters
    // at creation and not when they paint.
    DrawFormsWith3D = false;  // pixels read from the window surface
    TDrawFormServices* plain = Make(5, {0, 0, 60, 40});
    TDrawFormServices* framed = Make(5, {100, 0, 160, 40});
    DrawFormsWith3D = true;
    framed->ServiceForm->PopupBorder = true;
    plain->Show();
    framed->Show();
    Pump();
    plain->FlushUpdates();
    framed->FlushUpdates();
    const uint32_t edge =
        framed->RootControl->GetStyles()->Shadow3D & 0xFFFFFFu;
    const uint32_t face = test::WindowPixel(plain->ServiceForm, 30, 20);
    // Without this the edge checks could pass on a popup that draws no frame at all.
    ASSERT_NE(edge, face) << "the frame must be told from the face";
    // The forms are 60 by 40, so x 0 and 59 and y 0 and 39 are the outermost pixels. One point is
    // taken in the middle of each side.
    for (const TPoint p : {TPoint{0, 20}, TPoint{59, 20}, TPoint{30, 0}, TPoint{30, 39}}) {
        SCOPED_TRACE(std::to_string(p.X) + "," + std::to_string(p.Y));
        EXPECT_EQ(test::WindowPixel(framed->ServiceForm, p.X, p.Y), edge);
        EXPECT_EQ(test::WindowPixel(plain->ServiceForm, p.X, p.Y), face);
    }
    EXPECT_EQ(test::WindowPixel(framed->ServiceForm, 30, 20), face) << "the inside is untouched";
}

TEST_F(GuiServiceForms, OverlayImageIsPaintedOnlyByTheFormUnderIt)
{
    DrawFormsWith3D = false;  // pixels read from the window surface
    TDrawFormServices* a = Make(0, {0, 0, 100, 80});
    TDrawFormServices* b = Make(0, {300, 0, 400, 80});
    DrawFormsWith3D = true;
    a->Show();
    b->Show();
    Pump();
    // The overlay covers 20 to 30 in both directions, which puts (25, 25) inside it over A. It
    // shows no pixels of its own to test: the form beneath has to paint the image.
    TDrawFormServices* drag = Make(6, {20, 20, 30, 30});
    auto red = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(10, 10, A8R8G8B8));
    red->FillRect({0, 0, 10, 10}, 0xFFFF0000);
    TRef<TImage> img = CreateImageFromBitmap(red.Get(), true, u"drag");
    drag->SetLayeredImage(img.Detach(), true, 1.0f);
    drag->Show();
    a->FlushUpdates();
    b->FlushUpdates();
    // Taken from a spot of A that the overlay doesn't cover, to be compared later with the spot it
    // has left.
    const uint32_t backA = test::WindowPixel(a->ServiceForm, 60, 60);
    EXPECT_EQ(OverlayPainter(), a->ServiceForm);
    EXPECT_TRUE(IsRed(test::WindowPixel(a->ServiceForm, 25, 25)));
    EXPECT_FALSE(IsRed(test::WindowPixel(b->ServiceForm, 25, 25)));

    // Now at 320 on the screen, which is 20 from B's left edge at 300, so the same (25, 25) is
    // tested in B. Both forms are flushed: A has to drop the image and B has to paint it.
    drag->SetBoundsRect({320, 20, 330, 30});
    a->FlushUpdates();
    b->FlushUpdates();
    EXPECT_EQ(OverlayPainter(), b->ServiceForm);
    EXPECT_TRUE(IsRed(test::WindowPixel(b->ServiceForm, 25, 25)));
    EXPECT_EQ(test::WindowPixel(a->ServiceForm, 25, 25), backA) << "A shows its own again";
    drag->SetState(0, false);
    b->FlushUpdates();
    EXPECT_FALSE(IsRed(test::WindowPixel(b->ServiceForm, 25, 25)));
}

// Hints over a control of a stand-in form whose activity the test sets; the popups are real
// service forms.
class GuiControlHints : public test::GuiAppTest {
public:
    void SetUp() override
    {
        test::GuiAppTest::SetUp();
        SetManualTime(true);
        Owner = New<test::TPlainServices>();
        Owner->SetRootControl(Tree.Root.Get());
        Control = New<TFrameControl>(Tree.Root->CreateChildFrame());
        Control->SetBoundsRect({10, 10, 110, 40});
        Hint = SetControlHint(Control.Get(), u"Saves the show");
    }
    // The hint belongs to the control, so the pointer to it is cleared first. The children are
    // freed within one frame update, then Owner lets go of the tree. Pump runs the popup's closing
    // before the manual clock is switched off.
    void TearDown() override
    {
        Hint = nullptr;
        BeginFrameUpdate();
        Control.Reset();
        Tree.Root->FreeChildren();  // hides a shown hint: its popup closes
        EndFrameUpdate();
        Owner->SetRootControl(nullptr);
        Pump();
        SetManualTime(false);
        test::GuiAppTest::TearDown();
    }
    // Advancing the clock does nothing by itself: the hint's delay is looked at when the device
    // processes its updates, so the two belong together.
    void Wait(uint32_t ms)
    {
        AdvanceManualTime(ms);
        Tree.Device->ProcessUpdates();
    }
    test::TControlTree Tree;
    TRef<test::TPlainServices> Owner;
    TRef<TFrameControl> Control;
    // State is 0 when nothing is pending, 1 while the delay runs and 2 while the hint is shown.
    // HintForm is null again once the hint is hidden.
    TFrameControlHint* Hint = nullptr;
};

TEST_F(GuiControlHints, ShowsAfterASecondOfRestBelowTheLastPointerPosition)
{
    Tree.Move({20, 20});
    EXPECT_EQ(Hint->State, 1) << "the first move starts the wait";
    Tree.Move({30, 25});
    // The clock stands still between moves, so exactly 1000 ms have passed since the last one, and
    // the delay must be exceeded. After the next move, 999 ms are still too few and 999 + 2 = 1001
    // are enough.
    Wait(1000);
    EXPECT_EQ(Hint->State, 1) << "not more than the delay yet";
    Tree.Move({40, 26});
    Wait(999);
    EXPECT_EQ(Hint->State, 1) << "a move restarts the wait";
    Wait(2);
    ASSERT_EQ(Hint->State, 2);
    ASSERT_NE(Hint->HintForm, nullptr);
    const TRect r = TFormServices::GetBoundsRect(Hint->HintForm->FormServices);
    // The popup's left edge is at the last pointer position and its top 16 pixels below it: 26 +
    // 16 = 42.
    EXPECT_EQ(r.Left, 40);
    EXPECT_EQ(r.Top, 26 + 16);
    EXPECT_TRUE(Hint->HintForm->FormServices->IsVisible());
}

// A control that appears under a resting pointer gets one move: its hint stands below the
// pointer, not at the screen's corner.
TEST_F(GuiControlHints, OneMoveIsEnoughToPlaceTheHint)
{
    Tree.Move({50, 30});
    Wait(1001);
    ASSERT_EQ(Hint->State, 2);
    ASSERT_NE(Hint->HintForm, nullptr);
    const TRect r = TFormServices::GetBoundsRect(Hint->HintForm->FormServices);
    EXPECT_EQ(r.Left, 50);
    EXPECT_EQ(r.Top, 30 + 16);
}

TEST_F(GuiControlHints, PressReleaseWheelLeaveFocusAndDestructionHideIt)
{
    // The cases run one after another on the same control. Each begins by bringing the hint up
    // again, so they also show that a hidden hint can return.
    struct Case {
        const char* Why;
        std::function<void(GuiControlHints&)> Do;
    } cases[] = {
        {"press", [](GuiControlHints& t) { t.Tree.Press({40, 26}); }},
        {"release", [](GuiControlHints& t) { t.Tree.Mouse({40, 26}, fkUp, fbLeft); }},
        {"wheel",
         [](GuiControlHints& t) {
             TWheelParams w;
             w.Delta = 120;
             t.Tree.Device->DispatchWheel(t.Tree.RootFrame.Get(), 0, w);
         }},
        {"leave",
         [](GuiControlHints& t) {
             t.Tree.Device->MouseLeft(t.Tree.RootFrame.Get(), {500, 500}, {500, 500});
         }},
        {"focus",
         [](GuiControlHints& t) {
             t.Control->SetFocus();
             t.Tree.Move({41, 26});
             t.Control->SetFocusedFlag(false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        Tree.Move({40, 25});
        Tree.Move({40, 26});
        Wait(1001);
        ASSERT_EQ(Hint->State, 2);
        c.Do(*this);
        EXPECT_EQ(Hint->State, 0);
        EXPECT_EQ(Hint->HintForm, nullptr);
        // Lets the closing of the popup finish before the next case shows a new one.
        Pump();
    }
    Tree.Move({40, 25});
    Tree.Move({40, 26});
    Wait(1001);
    ASSERT_EQ(Hint->State, 2);
    // Counted while the popup is up, so one form fewer afterwards means that the popup was really
    // destroyed and not just hidden.
    const int32_t forms = LivingFormServices();
    BeginFrameUpdate();
    Control.Reset();
    Tree.Root->FreeChildren();
    EndFrameUpdate();
    Pump();
    EXPECT_EQ(LivingFormServices(), forms - 1) << "the popup went with the control";
}

TEST_F(GuiControlHints, InactiveFormGivesUpAndAFormlessControlShowsNothing)
{
    // The wait still runs out, but the hint then goes back to state 0 without showing, because the
    // owner is not active.
    Owner->Active = false;
    Tree.Move({40, 25});
    Wait(1001);
    EXPECT_EQ(Hint->State, 0);
    Owner->Active = true;
    // Without a root control the owner can't be found from the tree, so the new hint starts with
    // no form services.
    Owner->SetRootControl(nullptr);
    auto formless = New<TFrameControl>(Tree.Root->CreateChildFrame());
    formless->SetBoundsRect({200, 10, 300, 40});
    TFrameControlHint* h = SetControlHint(formless.Get(), u"No form yet");
    EXPECT_EQ(h->FormServices, nullptr);
    Tree.Move({210, 20});
    Wait(1001);
    EXPECT_EQ(h->State, 0) << "no form when about to show: nothing shows";
    Owner->SetRootControl(Tree.Root.Get());
    Tree.Move({211, 20});
    Tree.Move({212, 20});
    Wait(1001);
    EXPECT_EQ(h->State, 2) << "the form is looked up when about to show";
    EXPECT_EQ(h->FormServices, Owner.Get());
    BeginFrameUpdate();
    // Detach takes the pointer out of the reference, so Free alone ends the control and the
    // reference doesn't release it a second time.
    Free(formless.Detach());
    EndFrameUpdate();
}

TEST_F(GuiControlHints, WaitSurvivesTheClocksLow32BitsWrapping)
{
    // Bring the clock's low 32 bits just below the wrap, in steps the counter follows.
    const int64_t now = GetTickMs64();
    // Leaves 300 ms to the wrap. If the low bits are 5000, the distance is 4294967296 - 5000 - 300
    // = 4294961996.
    const uint64_t toWrap = (uint64_t(1) << 32) - uint64_t(now & 0xFFFFFFFF) - 300;
    // The distance is covered in two halves with a reading between them, so the 64-bit clock sees
    // the counter before it has moved by nearly a full turn. The second step takes the remainder,
    // which keeps an odd distance exact.
    AdvanceManualTime(uint32_t(toWrap / 2));
    GetTickMs64();
    AdvanceManualTime(uint32_t(toWrap - toWrap / 2));
    ASSERT_GT(GetTickMs64() & 0xFFFFFFFF, 0xFFFFF000);
    Tree.Move({40, 25});
    Tree.Move({40, 26});
    // From 300 ms below the wrap, 1001 ms end at 701 above it. A comparison of the bare low 32
    // bits would see the time go backwards.
    Wait(1001);
    EXPECT_EQ(Hint->State, 2) << "the wait spans the wrap";
}

TEST_F(GuiControlHints, HintNearTheWorkAreaEdgesIsShiftedInside)
{
    // The work area is 200 by 100. With the pointer at (150, 80) the hint would start at 150, 96,
    // leaving 50 pixels of width and 4 of height, so it must move both left and up.
    test::TFakeDesktop desktop({{0, 0, 200, 100}});
    // Enlarged so that the pointer positions below lie on the control, which SetUp made only 100
    // by 30.
    Control->SetBoundsRect({0, 0, 400, 300});
    Tree.Move({150, 79});
    Tree.Move({150, 80});
    Wait(1001);
    ASSERT_EQ(Hint->State, 2);
    const TRect r = TFormServices::GetBoundsRect(Hint->HintForm->FormServices);
    EXPECT_EQ(r.Right, 200) << "shifted left";
    EXPECT_EQ(r.Bottom, 100) << "shifted up";
    // Guards against a hint that fits because it was squeezed instead of moved.
    EXPECT_GT(r.Width(), 20);
}

}  // namespace
}  // namespace kov

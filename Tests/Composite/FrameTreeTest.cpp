// The frame tree, frame controls and focus: marking, layout and exposure, paint order, mouse
// routing with capture and hover, deferred release, the control events and keyboard navigation.
#include "FrameTreeUtil.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include "qxDrawSurface.h"

namespace kov {
namespace {

using test::TEventLog;
using test::TFrameTreeFixture;

// Logs handler calls that the control events do not show.
class TProbeHandler : public TFrameHandler {
public:
    // Area is in the frame's own coordinates, so moving the frame moves what it covers without
    // changing these numbers.
    TRect Area{0, 0, 10, 10};
    std::vector<std::string>* Calls = nullptr;
    std::string Name;
    // The area is joined to what the caller already has in r, so the result can only grow.
    void GetClientRect(TRect& r) override { r = UnionRect(r, Area); }
    // Calls is dereferenced without a check here and in the overrides below, so a test sets it
    // before SetFrame connects the handler to a frame.
    void ExposedChanged(bool e) override { Calls->push_back(Name + (e ? ":exposed" : ":hidden")); }
    int32_t HitTestEvent(TMouseEx& m) override
    {
        // The call is logged before the point is tested, so a miss leaves an entry too. An empty
        // log therefore proves that the frame was not asked at all.
        Calls->push_back(Name + ":hit");
        return PointInRect(Area, m.Pos.X, m.Pos.Y) ? 1 : 0;
    }
    void Moving(int32_t, int32_t) override { Calls->push_back(Name + ":moving"); }
    void Moved() override { Calls->push_back(Name + ":moved"); }
    void Paint(TDrawSurfaceEx* s) override
    {
        // The surface's origin at paint time shows where the tree placed the frame: a frame moved
        // to x = 5 logs "paint@5".
        Calls->push_back(Name + ":paint@" + std::to_string(s->Origin.X));
    }
};

// The drawing calls do nothing; only the visibility answer matters, because the probes log their
// own painting.
class TRecordingSurface : public TDrawSurfaceEx {
public:
    bool IsVisible(const TRect& r) override
    {
        // The rectangle comes in frame coordinates and is shifted to surface coordinates before it
        // meets the clip. With origin 5, {0, 0, 10, 10} becomes {5, 0, 15, 10}, which misses a
        // clip that ends at x = 4.
        return !IntersectRects(OffsetRect(r, Origin.X, Origin.Y), ClipRect).IsEmpty();
    }
    void FillRect(const TRect&, TColor32, double) override {}
    void DrawText(TTextElement*, TPoint, const TRect&) override {}
    void DrawImageAt(TImage*, const TRect&, int32_t, int32_t) override {}
    void DrawImage(TImage*, const TRect&, TImageDrawParams&) override {}
};

TEST_F(TFrameTreeFixture, TwoInvalidationsMakeOneLayoutRequest)
{
    TFrameControl* a = Add(Root.Get(), u"a", {0, 0, 10, 10});
    TFrameControl* b = Add(Root.Get(), u"b", {20, 0, 30, 10});
    Layout();
    a->Invalidate();
    b->Invalidate();
    // Layout() set the counter to zero after the two controls were added, so the 1 comes from the
    // two Invalidate calls alone: the second finds a request already made.
    EXPECT_EQ(Device->LayoutRequests, 1);
    Layout();
    // Both flags must be gone from the root after a layout, or later invalidations could not be
    // told from this one.
    EXPECT_EQ(RootFrame->Flags() & (dfDirty | dfInvalidated), 0);
}

TEST_F(TFrameTreeFixture, MovingToTheSamePlaceCallsNothing)
{
    std::vector<std::string> calls;
    auto h = New<TProbeHandler>();
    h->Calls = &calls;
    h->Name = "p";
    TDrawFrame* f = RootFrame->InsertChild(0);
    h->SetFrame(f);
    f->MoveTo(5, 5);
    // The second call has the same target as the first, so the expected log holds one pair of
    // entries and not two. No exposure is logged either, since UpdateRegions has not run.
    f->MoveTo(5, 5);
    EXPECT_EQ(calls, (std::vector<std::string>{"p:moving", "p:moved"}));
    // The test gives up its handler inside an update, so whatever release is held back until the
    // update ends takes place here, while the local log still exists.
    BeginFrameUpdate();
    h.Reset();
    EndFrameUpdate();
}

TEST_F(TFrameTreeFixture, ClippingOutsideTheParentHidesTheSubtree)
{
    std::vector<std::string> calls;
    TDrawFrame* clip = RootFrame->InsertChild(0);
    TDrawFrame* inner = clip->InsertChild(0);
    auto h = New<TProbeHandler>();
    h->Calls = &calls;
    h->Name = "inner";
    h->SetFrame(inner);
    // Exposure is worked out in UpdateRegions, not when the handler is connected, so the log stays
    // empty up to this call.
    Device->UpdateRegions(RootFrame.Get(), {0, 0}, {0, 0, 200, 100});
    EXPECT_EQ(calls, (std::vector<std::string>{"inner:exposed"}));
    EXPECT_TRUE(inner->Flags() & dfExposed);

    calls.clear();
    clip->SetClip({300, 0, 400, 50}, true);  // right of the root's region
    // The clip set above starts at x = 300 and the region ends at 200, so nothing is left for the
    // subtree. The probe is on inner, which shows that hiding clip reaches its descendants.
    Device->UpdateRegions(RootFrame.Get(), {0, 0}, {0, 0, 200, 100});
    EXPECT_EQ(calls, (std::vector<std::string>{"inner:hidden"}));
    EXPECT_EQ(inner->ClipRef(), nullptr);

    // Cleared so that the check after the hit test sees only what that test calls.
    calls.clear();
    TMouseEx m;
    m.Pos = {5, 5};
    TDrawFrame* hit = nullptr;
    EXPECT_EQ(RootFrame->HitTest(m, hit), 1);
    EXPECT_EQ(hit, RootFrame.Get()) << "the root control answers";
    EXPECT_TRUE(calls.empty()) << "no hit test reaches a child outside the clip";
    BeginFrameUpdate();
    h.Reset();
    EndFrameUpdate();
}

TEST_F(TFrameTreeFixture, PartlyClippedFrameSendsOnlyItsVisiblePart)
{
    std::vector<std::string> calls;
    TDrawFrame* clip = RootFrame->InsertChild(0);
    clip->SetClip({0, 0, 50, 50}, true);
    TDrawFrame* inner = clip->InsertChild(0);
    inner->MoveTo(40, 10);
    auto h = New<TProbeHandler>();
    h->Calls = &calls;
    h->Name = "p";
    h->Area = {0, 0, 20, 20};
    h->SetFrame(inner);
    // Whatever setting the clip and moving the frame sent is dropped, so that back() below belongs
    // to this UpdateRegions.
    Device->Invalidated.clear();
    Device->UpdateRegions(RootFrame.Get(), {0, 0}, {0, 0, 200, 100});
    EXPECT_TRUE(inner->Flags() & dfExposed);
    // Exposed and partial are set together: the frame can be seen, but its clip is smaller than
    // its area.
    EXPECT_TRUE(inner->Flags() & dfPartial);
    // An ASSERT, because back() on an empty vector is undefined behaviour.
    ASSERT_FALSE(Device->Invalidated.empty());
    // The 20 x 20 area at (40, 10) covers {40, 10, 60, 30}. The parent's clip ends at x = 50,
    // which leaves {40, 10, 50, 30}, given in the root's coordinates and not in the frame's.
    EXPECT_TRUE(SameRect(Device->Invalidated.back(), {40, 10, 50, 30}));
    BeginFrameUpdate();
    h.Reset();
    EndFrameUpdate();
}

TEST_F(TFrameTreeFixture, LaterChildIsHitFirstAndPaintedOnTop)
{
    std::vector<std::string> calls;
    auto a = New<TProbeHandler>();
    auto b = New<TProbeHandler>();
    a->Calls = b->Calls = &calls;
    a->Name = "a";
    b->Name = "b";
    a->SetFrame(RootFrame->InsertChild(0));
    b->SetFrame(RootFrame->InsertChild(1));
    // Now a covers x 0 to 10 and b covers 5 to 15, so the point x = 7 used below lies in both and
    // only the child order can decide.
    b->Frame()->MoveTo(5, 0);
    Device->UpdateRegions(RootFrame.Get(), {0, 0}, {0, 0, 200, 100});
    TMouseEx m;
    m.Pos = {7, 5};
    TDrawFrame* hit = nullptr;
    EXPECT_EQ(RootFrame->HitTest(m, hit), 1);
    EXPECT_EQ(hit, b->Frame());
    // HitTest changes the event it is given: 7 in the root becomes 7 - 5 = 2 in b. A caller that
    // still needs the root position has to keep its own copy.
    EXPECT_EQ(m.Pos.X, 2) << "left in the frame's own coordinates";

    calls.clear();
    auto s = New<TRecordingSurface>();
    Device->PaintFrames(s.Get(), RootFrame.Get(), {0, 0}, {0, 0, 200, 100});
    // Painting runs in child order, the reverse of hit testing, so the child that is hit first is
    // also the one painted last.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:paint@0", "b:paint@5"}));
    calls.clear();
    Device->PaintFrames(s.Get(), RootFrame.Get(), {0, 0}, {0, 0, 4, 100});
    EXPECT_EQ(calls, (std::vector<std::string>{"a:paint@0"})) << "b lies outside the clip";
    BeginFrameUpdate();
    a.Reset();
    b.Reset();
    EndFrameUpdate();
}

TEST_F(TFrameTreeFixture, CaptureKeepsMovesUntilReleaseThenHoverMoves)
{
    TFrameControl* a = Add(Root.Get(), u"a", {0, 0, 50, 50});
    TFrameControl* b = Add(Root.Get(), u"b", {100, 0, 150, 50});
    Layout();
    std::vector<std::string> got;
    Log->OnEvent = [&](TFrameControl* c, int32_t code, void* p) {
        if (code == fcMouseEvent) {
            auto* m = static_cast<TMouseEx*>(p);
            // X is logged in the receiver's coordinates. Control a starts at 0, so it logs the
            // device value even far outside its bounds, while b starts at 100 and logs 20 for a
            // pointer at 120.
            got.push_back(std::string(c == a ? "a" : "b") + " k" + std::to_string(m->Kind) +
                          " " + std::to_string(m->Pos.X));
        } else if (code == fcMouseLeave) {
            got.push_back(std::string(c == a ? "a" : "b") + " leave");
        }
    };
    Log->Watch(a);
    Log->Watch(b);
    Mouse(10, 10, ssLeft, fkDown, fbLeft);
    // The pointer is over b, but the button pressed on a is still down, so a gets the move.
    Mouse(120, 10, ssLeft, fkMove, 0);
    // One release gives three entries: a gets the release, then its leave, and b gets a move at
    // 20. Without that last step b would not know of the pointer until it moved again.
    Mouse(120, 10, 0, fkUp, fbLeft);
    Mouse(121, 10, 0, fkMove, 0);
    // The release goes to the capturing control, then the same event, as a move, finds the
    // control under the pointer.
    EXPECT_EQ(got, (std::vector<std::string>{"a k1 10", "a k0 120", "a k2 120", "a leave",
                                            "b k0 20", "b k0 21"}));
    EXPECT_EQ(Device->MouseData.Pos.X, 121) << "back in device pixels";
}

TEST_F(TFrameTreeFixture, ReleaseOutsideTheWindowIsSynthesised)
{
    TFrameControl* a = Add(Root.Get(), u"a", {0, 0, 50, 50});
    TFrameControl* b = Add(Root.Get(), u"b", {100, 0, 150, 50});
    Layout();
    std::vector<std::string> got;
    Log->OnEvent = [&](TFrameControl* c, int32_t code, void* p) {
        if (code == fcMouseEvent) {
            auto* m = static_cast<TMouseEx*>(p);
            got.push_back(std::string(c == a ? "a" : "b") + " k" + std::to_string(m->Kind) +
                          " b" + std::to_string(m->Button));
        }
    };
    Log->Watch(a);
    Log->Watch(b);
    Mouse(10, 10, ssLeft, fkDown, fbLeft);
    Mouse(110, 10, 0, fkMove, 0);  // no button held any more
    // The shift state without a button, arriving during a capture, tells the device that the
    // release was missed. It sends a kind 2 with the button that went down (b1), then delivers the
    // move itself to b with button 0.
    EXPECT_EQ(got, (std::vector<std::string>{"a k1 b1", "a k2 b1", "b k0 b0"}));
    EXPECT_EQ(Device->MouseData.Captured, 0);
}

TEST_F(TFrameTreeFixture, HiddenHoverTargetGetsLeaveAtRecheck)
{
    TFrameControl* a = Add(Root.Get(), u"a", {0, 0, 50, 50});
    Layout();
    Log->Watch(a);
    Mouse(10, 10, 0, fkMove, 0);
    a->SetVisible(false);
    Layout();
    // The events of hiding and layout are dropped, so the one expected entry can only come from
    // RecheckMouse. No mouse message is needed for the hover to be corrected.
    Log->Log.clear();
    Device->RecheckMouse(RootFrame.Get());
    EXPECT_EQ(Log->Joined(), "a:12");
    EXPECT_EQ(Device->MouseFrame, RootFrame.Get()) << "hover falls to the root control";
}

TEST_F(TFrameTreeFixture, ControlFreedInItsOwnClickStaysReadableUntilTheUpdateEnds)
{
    TFrameControl* a = Add(Root.Get(), u"a", {0, 0, 50, 50});
    Layout();
    TFrameControl* seen = nullptr;
    Log->OnEvent = [&](TFrameControl* c, int32_t code, void*) {
        // The test on c == a keeps other senders out; the pointer comparison stays valid because
        // a's memory is kept during the update.
        if (code == fcMouseEvent && c == a) {
            Free(c);  // the parent's hold: the control goes
            seen = c;
            EXPECT_TRUE(c->PendingFree());
            EXPECT_EQ(c->GetName(), u"a") << "still readable";
        }
    };
    Log->Watch(a);
    // This outer update is what lets the checks below read a after the click. Without it the
    // memory could go before DispatchMouse returns to the test.
    BeginFrameUpdate();
    Mouse(10, 10, ssLeft, fkDown, fbLeft);
    EXPECT_EQ(seen, a);
    // Leaving the parent happens at once, while the memory goes later: the root has no child left
    // although a can still be read.
    EXPECT_EQ(Root->ChildCount(), 0);
    EXPECT_TRUE(a->PendingFree()) << "memory kept until the outermost update ends";
    // From here on neither a nor seen may be dereferenced.
    EndFrameUpdate();
    Mouse(12, 10, 0, fkMove, 0);  // the capture's frame is gone: nothing dangles
}

TEST_F(TFrameTreeFixture, UpdateQueuedDuringProcessingRunsInTheNextRun)
{
    TFrameControl* a = Add(Root.Get(), u"a", {0, 0, 5, 5});
    int32_t runs = 0;
    Log->OnEvent = [&](TFrameControl* c, int32_t code, void*) {
        // The code is compared first, so runs counts update events alone. Only the first run
        // queues again; without that limit each run would queue another.
        if (code == fcUpdate && ++runs == 1)
            c->QueueUpdate();
    };
    Log->Watch(a);
    a->QueueUpdate();
    // Queued twice before processing, the control still runs once: a control that is already
    // waiting is not added again.
    a->QueueUpdate();
    Device->ProcessUpdates();
    // The update queued from inside the handler is left for the next call, so a control that
    // queues itself cannot keep one ProcessUpdates going for ever.
    EXPECT_EQ(runs, 1);
    Device->ProcessUpdates();
    EXPECT_EQ(runs, 2);
    Device->ProcessUpdates();
    EXPECT_EQ(runs, 2);
    // The device hears only changes of the pending state: true at the first QueueUpdate, nothing
    // for the repeats, and false once no update is left.
    EXPECT_EQ(Device->PendingChanges, (std::vector<bool>{true, false}));
}

TEST(FrameTree, FontMetricsWithoutDeviceAreZero)
{
    auto lone = TDrawFrame::CreateRoot(nullptr);
    TFontMetrics m;
    // A value other than zero shows that GetFontMetrics writes its result even without a device,
    // and does not just leave m as it was.
    m.Ascent = 7;
    lone->GetFontMetrics(m, TFontParams{});
    EXPECT_EQ(m.Ascent, 0);
    EXPECT_FALSE(lone->CreateTextElement(u"x", 1, 1, TFontParams{}, 0));
}

// --- controls ------------------------------------------------------------------------------

TEST_F(TFrameTreeFixture, SetBoundsRectFiresMoveThenSize)
{
    TFrameControl* a = Add(Root.Get(), u"a", {0, 0, 5, 5});
    Log->Watch(a);
    a->SetBoundsRect({10, 20, 110, 70});
    // All four events come from one call, and the pair 9, 10 is complete before the pair 7, 8
    // begins.
    EXPECT_EQ(Log->Joined(), "a:9 a:10 a:7 a:8");
    Log->Log.clear();
    // The rectangle above is 110 - 10 = 100 wide and 70 - 20 = 50 high, so this asks for the
    // present size.
    a->SetSize(100, 50);
    EXPECT_TRUE(Log->Log.empty()) << "same size fires nothing";
    a->SetSize(-5, 10);
    // A negative width is stored as 0, and the height of the same call is still taken.
    EXPECT_EQ(a->Width(), 0);
    EXPECT_EQ(a->Height(), 10);
    EXPECT_EQ(a->AdjustSize(kPreferredWidth), 10);
    EXPECT_EQ(a->Width(), 0);
    EXPECT_EQ(a->HitTest(-1, 0), 0);
}

TEST_F(TFrameTreeFixture, EnabledStateFollowsTheParent)
{
    TFrameControl* panel = Add(Root.Get(), u"panel", {0, 0, 50, 50});
    TFrameControl* follows = Add(panel, u"f", {0, 0, 5, 5});
    TFrameControl* off = Add(panel, u"off", {0, 0, 5, 5});
    // Switched off before Watch, so this change is not in the log.
    off->SetEnabled(false);
    Log->Watch(follows);
    Log->Watch(off);
    panel->SetEnabled(false);
    EXPECT_FALSE(follows->IsEnabled());
    panel->SetEnabled(true);
    EXPECT_TRUE(follows->IsEnabled());
    // The control with its own state on changes twice, with the parent off and on again. The other
    // is silent: its own state keeps it disabled whatever the parent does.
    EXPECT_EQ(Log->Joined(), "f:6 f:6");
}

TEST_F(TFrameTreeFixture, ControlOnAFrameInsertedBeforeASiblingComesBeforeIt)
{
    TFrameControl* a = Add(Root.Get(), u"a", {0, 0, 5, 5});
    auto b = New<TFrameControl>(RootFrame->InsertChildBefore(a->Frame()));
    // A control's place follows its frame's place among the siblings, not the order of creation,
    // so a moves from index 0 to 1 without being touched.
    EXPECT_EQ(Root->GetChild(0), b.Get());
    EXPECT_EQ(Root->GetChild(1), a);
    EXPECT_EQ(a->Index(), 1);
}

TEST_F(TFrameTreeFixture, FreeingAParentRemovesChildrenBeforeTheyDie)
{
    TFrameControl* panel = Add(Root.Get(), u"panel", {0, 0, 50, 50});
    TFrameControl* c1 = Add(panel, u"c1", {0, 0, 5, 5});
    Log->Watch(panel);
    Log->Watch(c1);
    BeginFrameUpdate();
    Free(panel);
    EndFrameUpdate();
    // The logger reads the sender's name for each entry, so the line also shows that both controls
    // could still be read when their last event came.
    EXPECT_EQ(Log->Joined(), "panel:0 panel:17 c1:0");
}

class TBaseTag : public TRefObject {};
class TDerivedTag : public TBaseTag {};

TEST_F(TFrameTreeFixture, TagsAndNamesAreFound)
{
    TFrameControl* a = Add(Root.Get(), u"Alpha", {0, 0, 5, 5});
    // The temporary reference ends with this statement, so the tag lives on only if the control
    // takes a reference of its own.
    a->AddTag(New<TDerivedTag>().Get());
    // The lookup accepts a derived class: a TDerivedTag is found when its base is asked for.
    EXPECT_NE(a->FindTag<TBaseTag>(), nullptr);
    // A tag on a child is not found from its parent; the lookup covers the control itself.
    EXPECT_EQ(Root->FindTag<TBaseTag>(), nullptr);
    EXPECT_EQ(Root->FindControl(u"Alpha", false), a);
    EXPECT_EQ(Root->FindControl(u"alpha", false), nullptr);
    // The second argument makes the comparison ignore case. The line above shows that without it a
    // different first letter is enough to miss.
    EXPECT_EQ(Root->FindControl(u"alpha", true), a);
}

class TStyledRoot : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    // The root answers with its own styles object, so the test can write the scale directly and
    // ScaleX uses it.
    TRef<TControlStyles> Styles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
    TControlStyles* GetStyles() override { return Styles.Get(); }
};

TEST(FrameControlScale, HalvesRoundToEven)
{
    auto device = New<test::TTestFrameDevice>();
    auto frame = TDrawFrame::CreateRoot(device.Get());
    auto root = New<TStyledRoot>(frame.Get());
    root->Styles->ScaleX = 1.25f;
    // 10 * 1.25 = 12.5 goes to the even 12, where rounding halves up would give 13. Below, 10 *
    // 1.35 = 13.5 goes to 14, which cutting off the fraction would miss.
    EXPECT_EQ(root->ScaleX(10), 12);
    root->Styles->ScaleX = 1.35f;
    EXPECT_EQ(root->ScaleX(10), 14);
    BeginFrameUpdate();
    root.Reset();
    EndFrameUpdate();
}

// --- focus ---------------------------------------------------------------------------------

struct TFocusFixture : TFrameTreeFixture {
    TFrameControl *A = nullptr, *B = nullptr, *C = nullptr;
    void SetUp() override
    {
        TFrameTreeFixture::SetUp();
        A = Add(Root.Get(), u"A", {0, 0, 5, 5});
        B = Add(Root.Get(), u"B", {0, 0, 5, 5});
        C = Add(Root.Get(), u"C", {0, 0, 5, 5});
        for (TFrameControl* c : {A, B, C})
            c->SetTabStop(true);
        // With the root focused, a later SetFocus on a child takes effect at once and Focused()
        // can see it.
        Root->SetFocus();
    }
    TFrameControl* Focused()
    {
        TFrameControl* c = Root.Get();
        // Each control knows only its own active child, so the focus is found by following these
        // links down to a control that has none. If that one is not focused, the answer is null.
        while (c->ActiveControl())
            c = c->ActiveControl();
        return c->Focused() ? c : nullptr;
    }
    void Key(uint16_t key, TShiftState shift, uint8_t kind, bool handled = true)
    {
        // The last field is Handled and starts as false, so a true after the dispatch was set on
        // the way.
        TKeyboardData k{key, shift, kind, false};
        Root->DispatchKey(k);
        EXPECT_EQ(k.Handled, handled);
    }
};

TEST_F(TFocusFixture, TabWrapsAndShiftTabGoesBack)
{
    B->SetFocus();
    Key(vkTab, 0, kdChar);
    EXPECT_EQ(Focused(), C);
    Key(vkTab, 0, kdChar);
    EXPECT_EQ(Focused(), A);
    Key(vkTab, ssShift, kdChar);
    EXPECT_EQ(Focused(), C);
}

TEST_F(TFocusFixture, ArrowsMoveAndSkipControlsWithoutArrowNavigation)
{
    class TTabOnly : public TFrameControl {
    public:
        using TFrameControl::TFrameControl;
        // Tab alone is offered, so the arrow keys have to pass over this control.
        int32_t GetNavigationKinds() override { return nkTab; }
    };
    auto d = New<TTabOnly>(Root->CreateChildFrame());
    d->SetTabStop(true);
    d->SetSize(5, 5);
    C->SetFocus();
    Key(vkRight, 0, kdKeyDown);
    EXPECT_EQ(Focused(), A) << "D takes no arrows: wrap to A";
    // Going back from A wraps to the end, where the tab-only control is last; it is passed over
    // again and C gets the focus.
    Key(vkUp, 0, kdKeyDown);
    EXPECT_EQ(Focused(), C);
    Key(vkTab, 0, kdChar);
    EXPECT_EQ(Focused(), d.Get());
}

TEST_F(TFocusFixture, OtherKeysAreNotNavigation)
{
    B->SetFocus();
    Key(vkTab, ssCtrl, kdChar, false);
    Key(vkTab, ssAlt, kdChar, false);
    // Tab moves the focus as a kdChar event and not as kdKeyDown, so a press that delivers both
    // moves it once.
    Key(vkTab, 0, kdKeyDown, false);
    EXPECT_EQ(Focused(), B);
}

TEST_F(TFocusFixture, HiddenPanelHidesItsDescendants)
{
    TFrameControl* panel = Add(Root.Get(), u"P", {0, 0, 5, 5});
    TFrameControl* inside = Add(panel, u"in", {0, 0, 5, 5});
    inside->SetTabStop(true);
    // Only the panel is hidden. The control inside keeps its tab stop, so skipping it must come
    // from looking at its parent.
    panel->SetVisible(false);
    C->SetFocus();
    Key(vkTab, 0, kdChar);
    EXPECT_EQ(Focused(), A);
}

TEST_F(TFocusFixture, OnlyEligibleControlKeepsTheFocus)
{
    A->SetTabStop(false);
    C->SetTabStop(false);
    B->SetFocus();
    // Key expects Handled by default, so Tab counts as used even when the search comes back to
    // where it began.
    Key(vkTab, 0, kdChar);
    EXPECT_EQ(Focused(), B);
    Key(vkTab, ssShift, kdChar);
    EXPECT_EQ(Focused(), B);
}

TEST_F(TFocusFixture, HandledKeyNeverBubbles)
{
    B->SetFocus();
    Log->OnEvent = [](TFrameControl*, int32_t code, void* p) {
        if (code == fcKeyEvent)
            static_cast<TKeyboardData*>(p)->Handled = true;
    };
    Log->Watch(B);
    Log->Watch(Root.Get());
    Key(u'x', 0, kdChar);
    // The key is dispatched at the root but B hears it first. Had it gone on upwards, "root:14"
    // would follow.
    EXPECT_EQ(Log->Joined(), "B:14");
}

TEST_F(TFocusFixture, SetActiveControlEventOrder)
{
    A->SetFocus();
    Log->Watch(Root.Get());
    Log->Watch(A);
    Log->Watch(B);
    Root->SetActiveControl(B);
    // The root's events enclose the change, and A gets both of its own before B gets its first, so
    // at no point do both have the focus.
    EXPECT_EQ(Log->Joined(), "root:19 A:4 A:5 B:3 B:5 root:18");
}

TEST(FrameFocus, SetFocusInAnInactiveFormReachesTheRoot)
{
    auto device = New<test::TTestFrameDevice>();
    auto frame = TDrawFrame::CreateRoot(device.Get());
    auto root = New<TFrameControl>(frame.Get());
    auto panel = New<TFrameControl>(root->CreateChildFrame());
    auto edit = New<TFrameControl>(panel->CreateChildFrame());
    edit->SetFocus();
    // One SetFocus on the innermost control sets the active child at each level above it, so the
    // links from the root lead to it.
    EXPECT_EQ(root->ActiveControl(), panel.Get());
    EXPECT_EQ(panel->ActiveControl(), edit.Get());
    EXPECT_TRUE(root->Focused());
    EXPECT_TRUE(edit->Focused());
    // The test's own references go first, so that the children are left to their parents and go
    // with the root in the update below.
    panel.Reset();
    edit.Reset();
    BeginFrameUpdate();
    root.Reset();
    EndFrameUpdate();
}

}  // namespace
}  // namespace kov

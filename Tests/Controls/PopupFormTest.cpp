// Popup forms: placement inside the work area of the monitor they land on, showing once, and
// the closing rules (the owner's move or resize, Escape), on windowless services.
#include "ControlLibTestUtil.h"
#include "PopupTestUtil.h"
#include "FakeDesktop.h"
#include "qxCommFrameControls.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"

namespace kov {
namespace {

using test::TPopupScope;
using test::TPopupTestServices;


// Anchor is the control's rectangle, Above and Right are passed on to PopupAtControl, and Want is
// the expected top left corner on the screen. The popup is always 200 by 150, so the other two
// edges follow from Want.
struct TPlaceCase {
    TRect Anchor;
    bool Above, Right;
    TPoint Want;
    const char* Why;
};

TEST(PopupForm, StaysInsideTheWorkAreaOfItsMonitor)
{
    // The first list holds the monitors and the second their work areas. Only the first monitor's
    // differs, ending at 760 instead of 800, so a placement that used the whole monitor would fail
    // the second case.
    test::TFakeDesktop desk({{0, 0, 1000, 800}, {1000, 0, 1800, 600}},
                            {{0, 0, 1000, 760}, {1000, 0, 1800, 600}});
    // Worked from the popup's 200 by 150: below an anchor ending at 720 it would reach 870, so its
    // top becomes 760 - 150 = 610. Right-aligned to 1030 it would start at 830 and end past 1000,
    // so its left becomes 1000 - 200 = 800. Above an anchor at 50 it would start at -100, so its
    // top becomes 0.
    const TPlaceCase cases[] = {
        {{100, 100, 180, 120}, false, false, {100, 120}, "room below: under the anchor"},
        {{900, 700, 980, 720}, false, false, {900, 610}, "moved up to end at the bottom"},
        {{950, 100, 990, 120}, false, true, {790, 120}, "right edges meet"},
        {{950, 100, 1030, 120}, false, true, {800, 120}, "kept left of the right edge"},
        {{100, 50, 180, 70}, true, false, {100, 0}, "above, held below the top"},
        {{1700, 500, 1780, 520}, false, false, {1700, 450}, "second monitor's bottom"},
        {{1700, 500, 1780, 520}, false, true, {1580, 450}, "second monitor, right-aligned"},
        {{1750, 100, 1900, 120}, false, true, {1600, 120}, "second monitor's right edge"},
    };
    for (const TPlaceCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // The scope must exist before the popup is created, because it installs the factory that
        // gives the popup its windowless services.
        TPopupScope s;
        auto* popup = CreatePopup<TPopupForm>(psmCurrent);
        popup->SetSize(200, 150);
        ASSERT_TRUE(popup->PopupAtControl(s.Anchor(c.Anchor), c.Above, c.Right));
        EXPECT_RECT(TFormServices::GetBoundsRect(popup->FormServices), c.Want.X, c.Want.Y,
                    c.Want.X + 200, c.Want.Y + 150);
        // The scope owns only the owner form. The popup's services are freed here by hand, before
        // the scope ends and removes the factory.
        Free(popup->FormServices);
    }
}

TEST(PopupForm, AsksForNoMonitorAndOffEveryMonitorStillShow)
{
    for (bool none : {true, false}) {
        SCOPED_TRACE(none ? "no monitor" : "off every monitor");
        // The desktop has either no monitor at all or one of 800 by 600, far from the anchor at
        // 5000. Just the success of the call is checked, as neither case has a work area to hold
        // the popup in.
        test::TFakeDesktop desk(none ? std::vector<TRect>{} : std::vector<TRect>{{0, 0, 800, 600}});
        TPopupScope s;
        auto* popup = CreatePopup<TPopupForm>(psmCurrent);
        popup->SetSize(100, 100);
        EXPECT_TRUE(popup->PopupAtControl(s.Anchor({5000, 5000, 5050, 5020}), false, false));
        Free(popup->FormServices);
    }
}

TEST(PopupForm, ShowsOnceAndClosesWithTheOwnersMoveButNotTheAnchors)
{
    TPopupScope s;
    auto* popup = CreatePopup<TPopupForm>(psmCurrent);
    int32_t closes = 0;
    popup->OnClose = [&](TPopupForm*) { ++closes; };
    TFramePanel* anchor = s.Anchor({10, 10, 50, 30});
    // The refused call must leave the popup unshown and usable, since the next line shows it for
    // real.
    EXPECT_FALSE(popup->Popup(nullptr, {0, 0})) << "no owner";
    ASSERT_TRUE(popup->PopupAtControl(anchor, false, false));
    EXPECT_EQ(popup->Owner, s.Owner.Get());
    EXPECT_EQ(static_cast<TPopupTestServices*>(popup->FormServices)->PopupOwner, s.Owner.Get());
    const TRect before = TFormServices::GetBoundsRect(popup->FormServices);
    // The refusal must also leave the placement alone, so the bounds are compared with those taken
    // before the call.
    EXPECT_FALSE(popup->Popup(s.Owner.Get(), {300, 300})) << "a second Popup";
    EXPECT_RECT(TFormServices::GetBoundsRect(popup->FormServices), before.Left, before.Top,
                before.Right, before.Bottom);
    anchor->SetPosition(20, 40);
    EXPECT_TRUE(popup->IsShown()) << "the anchor moved inside the window";
    // Moved() on the owner's root stands for the window being moved. The popup listens to that
    // root and not to the anchor.
    s.Owner->RootControl->Moved();
    EXPECT_FALSE(popup->IsShown());
    EXPECT_FALSE(popup->FormServices->IsVisible());
    EXPECT_EQ(closes, 1);

    // Closing hides the popup without using it up, so the same object can be shown for each
    // closing rule.
    ASSERT_TRUE(popup->PopupAtControl(anchor, false, false)) << "shown again";
    s.Owner->RootControl->SetSize(500, 400);
    EXPECT_FALSE(popup->IsShown()) << "the owner's resize";
    ASSERT_TRUE(popup->PopupAtControl(anchor, false, false));
    // The key goes to the popup's own root, not the owner's. Handled must be set so that nobody
    // else acts on the same Escape.
    TKeyboardData esc{vkEscape, 0, kdKeyDown, false};
    popup->FormServices->RootControl->DispatchKey(esc);
    EXPECT_TRUE(esc.Handled);
    EXPECT_FALSE(popup->IsShown()) << "Escape";
    // One close each for the move, the resize and Escape; a rule that fired twice would show up
    // here.
    EXPECT_EQ(closes, 3);
    s.Owner->RootControl->Moved();
    EXPECT_EQ(closes, 3) << "a closed popup hears the owner but does nothing";
    Free(popup->FormServices);
}

TEST(PopupForm, AnOwnerFreedWhileThePopupIsOpenLeavesNoListener)
{
    TPopupScope s;
    auto* popup = CreatePopup<TPopupForm>(psmCurrent);
    int32_t closes = 0;
    popup->OnClose = [&](TPopupForm*) { ++closes; };
    ASSERT_TRUE(popup->PopupAtControl(s.Anchor({10, 10, 50, 30}), false, false));
    // Dropping the scope's reference destroys the owner while the popup is open. The popup closes
    // once but is not freed with its owner, so the test still has to free its services below.
    s.Owner.Reset();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(popup->IsShown());
    Free(popup->FormServices);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// Scope must stay above Menu: members are built in order of declaration, and Menu is created from
// Scope.Owner. On the way out the destructor's body frees the menu's services before Scope itself
// is torn down.
struct TMenuCase {
    TPopupScope Scope;
    TPopupMenu* Menu = TPopupMenu::Create(Scope.Owner.Get());
    // The cast holds because Scope's factory makes every form's services a TPopupTestServices.
    test::TFixedTree& Tree() { return static_cast<TPopupTestServices*>(Menu->FormServices)->Tree; }
    ~TMenuCase() { Free(Menu->FormServices); }
    TPoint ItemPoint(int32_t i)  // the middle of item i in the popup's root
    {
        // The item's rectangle is in list coordinates while Mouse expects root coordinates. Going
        // through the screen covers whatever offset the list has inside the popup.
        const TRect r = Menu->GetList()->GetItem(i)->GetBoundsRect();
        const TPoint c = Menu->GetList()->ClientToScreen(r.Left + 5, (r.Top + r.Bottom) / 2);
        const TPoint o = Tree().Root->ClientToScreen(0, 0);
        return {c.X - o.X, c.Y - o.Y};
    }
    void Hover(int32_t i) { Tree().Mouse(ItemPoint(i), fkMove, 0, 0); }
    // Returns whether the popup took the key. The kind matters: the tests below send arrows and
    // Escape as key-down but Return as a character.
    bool Key(uint16_t key, uint8_t kind)
    {
        TKeyboardData k{key, 0, kind, false};
        Tree().Root->DispatchKey(k);
        return k.Handled;
    }
};

TEST(PopupMenu, CapsItsHeightAndAddsTheBarsWidth)
{
    // The desktop must be in place before the menu is created, because MaxHeight is already set
    // when it is first read, before FitSize. It is the monitor's 402 less 2.
    test::TFakeDesktop desk({{0, 0, 800, 402}});
    TMenuCase m;
    EXPECT_EQ(m.Menu->MaxHeight, 400);
    EXPECT_EQ(m.Menu->ListBox->GetName(), u"MenuListBox");
    EXPECT_EQ(m.Menu->GetList()->GetName(), u"MenuList");
    for (int32_t i = 0; i < 200; ++i)
        m.Menu->AddItem(u"Item " + UnicodeString(1, char16_t(u'a' + i % 26)));
    // The menu form is 2 larger than its list box in each direction, so a width of 100 leaves 98
    // for the items. The scroll bar's width is added to that instead of being taken from it. The
    // height is capped at 400, which makes the form 402, the full monitor.
    m.Menu->FitSize(100);
    TFrameListBox* box = m.Menu->ListBox;
    EXPECT_EQ(box->Height(), 400);
    ASSERT_NE(box->VertBar, nullptr);
    EXPECT_EQ(box->HorzBar, nullptr);
    EXPECT_EQ(box->Width() - box->Viewport->Width(), box->VertBar->Width());
    EXPECT_GE(box->Viewport->Width(), 98) << "the content width asked for";
    EXPECT_EQ(m.Menu->Width(), box->Width() + 2);
    EXPECT_EQ(TFormServices::GetBoundsRect(m.Menu->FormServices).Height(), 402);

    TMenuCase few;  // the control case: no cap, no bar
    few.Menu->AddItem(u"One");
    few.Menu->FitSize(100);
    EXPECT_EQ(few.Menu->ListBox->VertBar, nullptr);
    EXPECT_EQ(few.Menu->ListBox->Width(), 98);
}

TEST(PopupMenu, ClosingWithoutChoosingLeavesNoChoiceEvenAfterHover)
{
    // Escape inside the popup and a close from outside take different paths but must end in the
    // same state.
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "a press outside");
        TMenuCase m;
        for (const char16_t* t : {u"One", u"Two", u"Three"})
            m.Menu->AddItem(t);
        m.Menu->FitSize(80);
        ASSERT_TRUE(m.Menu->Popup(m.Scope.Owner.Get(), {10, 10}));
        m.Hover(1);
        EXPECT_EQ(m.Menu->ChosenIndex(), 1) << "hot tracking focuses";
        m.Key(vkDown, kdKeyDown);
        // While the menu is open, ChosenIndex follows the focused item, whether the mouse or a key
        // moved it. The -1 after closing keeps callers from taking that focus for a choice.
        EXPECT_EQ(m.Menu->ChosenIndex(), 2);
        if (escape)
            EXPECT_TRUE(m.Key(vkEscape, kdKeyDown));
        else
            m.Menu->FormServices->Close(false);  // what the owner's press does
        EXPECT_FALSE(m.Menu->IsShown());
        EXPECT_TRUE(m.Menu->Cancelled);
        EXPECT_EQ(m.Menu->ChosenIndex(), -1);
    }
}

TEST(PopupMenu, DividersAreNeverFocusedAndEnterOrAClickChooses)
{
    TMenuCase m;
    m.Menu->AddItem(u"One");
    // The divider takes up index 1, so the third entry is reported as 2 and not as the second
    // item.
    m.Menu->AddDivider();
    m.Menu->AddItem(u"Three");
    m.Menu->FitSize(80);
    ASSERT_TRUE(m.Menu->Popup(m.Scope.Owner.Get(), {10, 10}));
    m.Hover(0);
    EXPECT_EQ(m.Menu->ChosenIndex(), 0);
    // Moving onto the divider drops the focus from item 0, so a choice cannot stay on an item the
    // mouse has left.
    m.Hover(1);
    EXPECT_EQ(m.Menu->ChosenIndex(), -1) << "the divider takes no focus";
    EXPECT_EQ(dynamic_cast<TDivItem*>(m.Menu->GetList()->GetSelected()), nullptr);
    // Nothing is focused at this point: the first Down reaches item 0 and the second skips index 1
    // and lands on 2.
    m.Key(vkDown, kdKeyDown);
    m.Key(vkDown, kdKeyDown);
    EXPECT_EQ(m.Menu->ChosenIndex(), 2) << "the keys step over it";
    m.Key(vkReturn, kdChar);
    EXPECT_FALSE(m.Menu->IsShown());
    EXPECT_FALSE(m.Menu->Cancelled);
    EXPECT_EQ(m.Menu->ChosenIndex(), 2);

    ASSERT_TRUE(m.Menu->Popup(m.Scope.Owner.Get(), {10, 10}));
    // The point is computed after the menu is shown again, so it belongs to the current placement.
    const TPoint p = m.ItemPoint(0);
    m.Tree().Mouse(p, fkMove, 0, 0);
    m.Tree().Mouse(p, fkDown, fbLeft, ssLeft);
    m.Tree().Mouse(p, fkUp, fbLeft, 0);
    EXPECT_FALSE(m.Menu->IsShown());
    EXPECT_EQ(m.Menu->ChosenIndex(), 0);
    EXPECT_EQ(m.Menu->Chosen, m.Menu->GetList()->GetItem(0));
    // Clear frees the items, so Chosen has to be reset with them or it would point at a deleted
    // item.
    m.Menu->GetList()->Clear();
    EXPECT_EQ(m.Menu->Chosen, nullptr) << "a freed choice is forgotten";
}

}  // namespace
}  // namespace kov

// Drop-down list helpers on windowless forms: opening and the reopen guard, stepping by keys
// and the wheel, type-ahead on the manual clock, cancelling, dividers and detaching.
#include "ControlLibTestUtil.h"
#include "PopupTestUtil.h"
#include "SysLock.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"

namespace kov {
namespace {

// Drives the drop-down helper of a button or an edit without a real window. A case object sets up
// a manual clock, an owner form, a button and its helper; tests then click, send keys to the owner
// or to the open popup, and compare the control's text with the focused list item. Time moves when
// a test calls Advance, and both the guard against reopening and the type-ahead pause depend on
// it. Popup keys need an open list, since they go through the helper's popup.
struct TManualClock {
    TManualClock() { SetManualTime(true); SetManualTimeMs(100000); }
    ~TManualClock() { SetManualTime(false); }
    // Moves the stored time and the library's clock together, so steps add up.
    void Advance(uint32_t ms) { SetManualTimeMs(Now += ms); }
    uint32_t Now = 100000;
};

// Member order matters. The clock is manual before the form is built and stays so until the form
// is gone; Root reads Scope, Button reads Root, and the constructor body attaches the helper once
// all of them exist.
struct TComboCase {
    TManualClock Clock;
    test::TPopupScope Scope;
    TFrameControl* Root = Scope.Owner->RootControl;
    TFrameButton* Button = FrameButtonFactory(Root->CreateChildFrame(), u"button");
    TComboHelper* Helper = nullptr;
    TComboCase()
    {
        Button->SetBoundsRect({10, 10, 110, 34});
        Helper = AttachButtonCombo(nullptr, Button, true);
        // The lone dash becomes a divider but keeps its index, so Blueberry is 3 and Cherry 4.
        Helper->AddItems({u"Apple", u"Banana", u"-", u"Blueberry", u"Cherry"});
        Button->GetCaption()->SetText(u"Banana");
    }
    UnicodeString Text() { return Button->GetCaption()->GetText(); }
    bool OwnerKey(uint16_t key, TShiftState shift = 0)
    {
        TKeyboardData k{key, shift, kdKeyDown, false};
        // The key enters at the root; tests focus the button first so that it gets there.
        Root->DispatchKey(k);
        return k.Handled;
    }
    // Keys of the owner window go to the open popup.
    bool PopupKey(uint16_t key, uint8_t kind)
    {
        TKeyboardData k{key, 0, kind, false};
        Helper->Popup->FormServices->RootControl->DispatchKey(k);
        return k.Handled;
    }
    int32_t Focused() { return Helper->GetList()->GetSelectedIndex(); }
};

TEST(ComboHelper, TogglesAndWillNotReopenFromTheClickThatClosedIt)
{
    TComboCase c;
    EXPECT_EQ(AttachButtonCombo(nullptr, c.Button, true), c.Helper) << "one helper per control";
    c.Button->Click();
    ASSERT_TRUE(c.Helper->IsOpen());
    EXPECT_TRUE(c.Button->GetDown()) << "pressed while the list shows";
    EXPECT_EQ(c.Focused(), 1) << "the current text is focused";
    EXPECT_EQ(c.Helper->Popup->Owner, c.Scope.Owner.Get());
    c.Button->Click();
    EXPECT_FALSE(c.Helper->IsOpen()) << "a click while open closes";
    EXPECT_FALSE(c.Button->GetDown());
    c.Clock.Advance(150);
    c.Button->Click();
    EXPECT_FALSE(c.Helper->IsOpen()) << "within 200 ms of closing";
    // 150 + 60 = 210 ms since the list closed. The refused click in between did not restart the
    // guard, or the next one would be refused as well.
    c.Clock.Advance(60);
    c.Button->Click();
    EXPECT_TRUE(c.Helper->IsOpen());
    EXPECT_TRUE(c.PopupKey(vkDown, kdKeyDown));
    EXPECT_EQ(c.Focused(), 3) << "the divider is stepped over";
    EXPECT_TRUE(c.PopupKey(vkReturn, kdChar));
    EXPECT_FALSE(c.Helper->IsOpen());
    EXPECT_EQ(c.Text(), u"Blueberry");
    EXPECT_EQ(c.Helper->ChosenText, u"Blueberry");
    EXPECT_EQ(c.Helper->ItemIndexOf(c.Button), 3);
}

TEST(ComboHelper, StepsByKeysAndTheWheelOnlyWithTheFocus)
{
    TComboCase c;
    c.Button->GetCaption()->SetText(u"Zucchini");
    // Hands the event straight to the button, with no hit test, so the focus alone decides whether
    // it steps.
    auto wheel = [&](int32_t delta) {
        TMouseEx m;
        m.Kind = fkWheel;
        m.WheelData = MakeWheelParams(delta, 0, nullptr);
        c.Button->MouseEvent(m);
    };
    wheel(1);
    EXPECT_EQ(c.Text(), u"Zucchini") << "a wheel over an unfocused control";
    c.Button->SetFocus();
    EXPECT_TRUE(c.OwnerKey(vkDown));
    EXPECT_EQ(c.Text(), u"Apple") << "no match: Down gives the first";
    EXPECT_TRUE(c.OwnerKey(vkUp));
    EXPECT_EQ(c.Text(), u"Apple") << "Up on the first stays";
    EXPECT_TRUE(c.OwnerKey(vkEnd));
    EXPECT_EQ(c.Text(), u"Cherry");
    EXPECT_TRUE(c.OwnerKey(vkPrior));
    EXPECT_EQ(c.Text(), u"Apple");
    wheel(1);
    EXPECT_EQ(c.Text(), u"Banana");
    wheel(1);
    EXPECT_EQ(c.Text(), u"Blueberry") << "no divider is written";
    c.OwnerKey(vkLeft);
    EXPECT_EQ(c.Text(), u"Blueberry") << "Left is not a step";
    EXPECT_TRUE(c.OwnerKey(vkDown, ssAlt)) << "the shortcut opens";
    EXPECT_TRUE(c.Helper->IsOpen());
}

TEST(ComboHelper, AnItemEqualToTheTextWinsOverOneItBegins)
{
    TComboCase c;
    // The text begins item 1 and equals item 2. Taking the first prefix match would start at 1,
    // and Up would then give Version 10.
    c.Helper->Items = {u"Version 10", u"Version 11 Beta", u"Version 11"};
    c.Button->GetCaption()->SetText(u"Version 11");
    c.Button->SetFocus();
    EXPECT_TRUE(c.OwnerKey(vkUp));
    EXPECT_EQ(c.Text(), u"Version 11 Beta") << "one step up from the last item";
    c.Button->GetCaption()->SetText(u"version 11");
    EXPECT_TRUE(c.OwnerKey(vkDown, ssAlt));
    ASSERT_TRUE(c.Helper->IsOpen());
    EXPECT_EQ(c.Focused(), 2) << "the same text ignoring case, not the longer item";
}

TEST(ComboHelper, StepsNowhereWhenNoItemLiesAtOrAfterFirstIndex)
{
    TComboCase c;
    // The last index is 4, so 5 leaves nothing to step to; the emptied list below is the same case
    // with FirstIndex at 0.
    c.Helper->FirstIndex = 5;
    c.Button->SetFocus();
    c.OwnerKey(vkDown);
    EXPECT_EQ(c.Text(), u"Banana");
    c.Helper->Items.clear();
    c.Helper->FirstIndex = 0;
    c.OwnerKey(vkEnd);
    EXPECT_EQ(c.Text(), u"Banana");
}

TEST(ComboHelper, TypeAheadSearchesPrefixesUntilAPause)
{
    TComboCase c;
    c.Button->Click();
    ASSERT_TRUE(c.Helper->IsOpen());
    c.PopupKey(u'b', kdChar);
    EXPECT_EQ(c.Focused(), 1) << "Banana starts with b";
    c.Clock.Advance(500);
    c.PopupKey(u'l', kdChar);
    EXPECT_EQ(c.Focused(), 3) << "bl within a second";
    // One millisecond past the second that joins keystrokes; without the pause the search would be
    // for blc.
    c.Clock.Advance(1001);
    c.PopupKey(u'c', kdChar);
    EXPECT_EQ(c.Focused(), 4) << "a new search: c";
    // No time has passed, so this looks for cx.
    c.PopupKey(u'x', kdChar);
    EXPECT_EQ(c.Focused(), 4) << "no match keeps the focus";
    EXPECT_TRUE(c.PopupKey(vkEscape, kdKeyDown));
    EXPECT_EQ(c.Text(), u"Banana") << "cancelled: the opening text";
}

TEST(ComboHelper, EscapeRestoresTheEditorsOpeningTextAsFinal)
{
    TComboCase c;
    TFrameEdit* frameEdit = CreateFrameEdit(c.Root->CreateChildFrame());
    frameEdit->SetBoundsRect({10, 50, 150, 72});
    TFrameEditText* edit = frameEdit->Editor;
    edit->SetText(u"Ch");
    TComboHelper* h = AttachEditCombo(nullptr, frameEdit, true);
    EXPECT_EQ(AttachEditCombo(nullptr, frameEdit, true), h);
    EXPECT_EQ(frameEdit->ButtonKind, 1) << "the drop-down button shows";
    frameEdit->Click();
    EXPECT_FALSE(h->IsOpen()) << "a click into the text does not open the list";
    edit->SetFocus();
    auto shortcut = [&] {
        TKeyboardData k{vkDown, ssAlt, kdKeyDown, false};
        c.Root->DispatchKey(k);
        return k.Handled;
    };
    h->AddItems({u"Apple", u"Cherry", u"Chestnut"});
    // Collects what the helper reports with its final flag. The checks look at the last entry,
    // because typing may have added others before it.
    std::vector<std::pair<UnicodeString, bool>> writes;
    h->OnSelect = [&](TComboHelper*, TFrameControl*, const UnicodeString& t, bool final) {
        writes.push_back({t, final});
    };
    EXPECT_TRUE(shortcut());
    ASSERT_TRUE(h->IsOpen());
    EXPECT_EQ(h->GetList()->GetSelectedIndex(), 1);
    edit->SetText(u"Chest");  // typing
    EXPECT_EQ(h->GetList()->GetSelectedIndex(), 2) << "typing moves the list's focus";
    TKeyboardData esc{vkEscape, 0, kdKeyDown, false};
    h->Popup->FormServices->RootControl->DispatchKey(esc);
    EXPECT_FALSE(h->IsOpen());
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().first, u"Ch");
    EXPECT_TRUE(writes.back().second) << "final";

    // The callback holds a reference to writes, which is destroyed before the case object, so it
    // must not stay behind.
    h->OnSelect = nullptr;
    // Escape closed the list just now; 300 ms gets past the 200 ms guard.
    c.Clock.Advance(300);
    edit->SetText(u"ch");
    EXPECT_TRUE(shortcut());
    ASSERT_TRUE(h->IsOpen());
    TKeyboardData enter{vkReturn, 0, kdChar, false};
    h->Popup->FormServices->RootControl->DispatchKey(enter);
    EXPECT_EQ(edit->GetText(), u"Cherry") << "the typed start completed";
}

TEST(ComboHelper, AControlFreedWhileItsListIsOpenClosesTheList)
{
    TComboCase c;
    c.Button->Click();
    ASSERT_TRUE(c.Helper->IsOpen());
    TPopupMenu* popup = c.Helper->Popup;
    // The helper goes with the button and frees the popup: held here to look at it afterwards.
    auto keep = TRef<TFormServices>::Share(popup->FormServices);
    // The Button and Helper pointers of the case object must not be used after this, so the checks
    // go through the popup and the held services.
    Free(c.Button);
    EXPECT_FALSE(popup->IsShown());
    EXPECT_FALSE(keep->IsVisible());
}

TEST(ComboHelper, DividersShowAsLinesAndHostileTextsAreSafe)
{
    TComboCase c;
    // An empty text, a very long one, duplicates and control characters. Dividers at 2 and 6 leave
    // 5 as the last item End may choose.
    c.Helper->Items = {u"", UnicodeString(10000, u'x'), u"-", u"dup", u"dup",
                       UnicodeString(u"\x01\x02\t\r\n", 5), u"-"};
    c.Button->Click();
    TFrameList* list = c.Helper->GetList();
    // Dividers count as list entries, which keeps list indices equal to item indices.
    ASSERT_EQ(list->GetCount(), 7);
    EXPECT_NE(dynamic_cast<TDivItem*>(list->GetItem(2)), nullptr);
    EXPECT_LE(c.Helper->Popup->Height(), c.Helper->Popup->MaxHeight + 2);
    c.PopupKey(vkEnd, kdKeyDown);
    EXPECT_EQ(list->GetSelectedIndex(), 5) << "the last choosable item";
    c.PopupKey(vkReturn, kdChar);
    EXPECT_EQ(c.Text(), UnicodeString(u"\x01\x02\t\r\n", 5));
}

}  // namespace
}  // namespace kov

// Popup forms: placement inside the work area of the monitor they land on, showing once, and
// the closing rules (the owner's move or resize, Escape), on windowless services.
#include "ControlLibTestUtil.h"
#include "FakeDesktop.h"
#include "qxCommFrameControls.h"
#include "qxPopupForm.h"

namespace kov {
namespace {

// Scripted services that show as popups and close through their close callback.
class TPopupTestServices : public test::TScriptedServices {
public:
    using TScriptedServices::TScriptedServices;
    bool ShowPopup(TFormServices* owner) override
    {
        Visible = true;
        PopupOwner = owner;
        return true;
    }
    void Close(bool result) override
    {
        TScriptedServices::Close(result);
        if (!OnCloseQuery || OnCloseQuery(this))
            Visible = false;
    }
    TFormServices* PopupOwner = nullptr;
};

struct TPopupScope {
    TPopupScope()
    {
        Saved = FormServicesAllocator;
        FormServicesAllocator = [](uint8_t kind, TColor32) -> TFormServices* {
            return new TPopupTestServices(kind);
        };
        Owner = TRef<TFormServices>::Adopt(CreateFormServices(0, false));
    }
    ~TPopupScope()
    {
        Owner.Reset();
        FormServicesAllocator = Saved;
    }
    TFramePanel* Anchor(const TRect& r)
    {
        TFramePanel* p = CreateFramePanel(Owner->RootControl->CreateChildFrame(), u"anchor");
        p->SetBoundsRect(r);
        return p;
    }
    TFormServicesAllocator Saved;
    TRef<TFormServices> Owner;
};

struct TPlaceCase {
    TRect Anchor;
    bool Above, Right;
    TPoint Want;
    const char* Why;
};

TEST(PopupForm, StaysInsideTheWorkAreaOfItsMonitor)
{
    test::TFakeDesktop desk({{0, 0, 1000, 800}, {1000, 0, 1800, 600}},
                            {{0, 0, 1000, 760}, {1000, 0, 1800, 600}});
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
        TPopupScope s;
        auto* popup = CreatePopup<TPopupForm>(psmCurrent);
        popup->SetSize(200, 150);
        ASSERT_TRUE(popup->PopupAtControl(s.Anchor(c.Anchor), c.Above, c.Right));
        EXPECT_RECT(TFormServices::GetBoundsRect(popup->FormServices), c.Want.X, c.Want.Y,
                    c.Want.X + 200, c.Want.Y + 150);
        Free(popup->FormServices);
    }
}

TEST(PopupForm, AsksForNoMonitorAndOffEveryMonitorStillShow)
{
    for (bool none : {true, false}) {
        SCOPED_TRACE(none ? "no monitor" : "off every monitor");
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
    EXPECT_FALSE(popup->Popup(nullptr, {0, 0})) << "no owner";
    ASSERT_TRUE(popup->PopupAtControl(anchor, false, false));
    EXPECT_EQ(popup->Owner, s.Owner.Get());
    EXPECT_EQ(static_cast<TPopupTestServices*>(popup->FormServices)->PopupOwner, s.Owner.Get());
    const TRect before = TFormServices::GetBoundsRect(popup->FormServices);
    EXPECT_FALSE(popup->Popup(s.Owner.Get(), {300, 300})) << "a second Popup";
    EXPECT_RECT(TFormServices::GetBoundsRect(popup->FormServices), before.Left, before.Top,
                before.Right, before.Bottom);
    anchor->SetPosition(20, 40);
    EXPECT_TRUE(popup->IsShown()) << "the anchor moved inside the window";
    s.Owner->RootControl->Moved();
    EXPECT_FALSE(popup->IsShown());
    EXPECT_FALSE(popup->FormServices->IsVisible());
    EXPECT_EQ(closes, 1);

    ASSERT_TRUE(popup->PopupAtControl(anchor, false, false)) << "shown again";
    s.Owner->RootControl->SetSize(500, 400);
    EXPECT_FALSE(popup->IsShown()) << "the owner's resize";
    ASSERT_TRUE(popup->PopupAtControl(anchor, false, false));
    TKeyboardData esc{vkEscape, 0, kdKeyDown, false};
    popup->FormServices->RootControl->DispatchKey(esc);
    EXPECT_TRUE(esc.Handled);
    EXPECT_FALSE(popup->IsShown()) << "Escape";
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
    s.Owner.Reset();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(popup->IsShown());
    Free(popup->FormServices);
}

}  // namespace
}  // namespace kov

// Drawn menus on SDL windows (offscreen driver): three-level popups walked by mouse and keys
// through a scripted menu loop, posted calls held until the menu closes, the bar across the
// top of a form (its entries drawn per state, lazy drop-downs, hiding), and the menu services'
// conversion of descriptions.
#include "GuiTestUtil.h"
#include "GuiBackEndScopes.h"
#include "qxDrawFormServices.h"
#include "qxDrawMenuServices.h"
#include "qxDrawMenus.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxMenuServices.h"
#include "qxTextElement.h"
#include "qyScreen.h"
#include "winWndAPI.h"
#include <algorithm>
#include <deque>
#include <string>

namespace kov {
namespace {

// The steps the menu loop runs, one per wait; a loop left waiting with no step closes its
// menus with Escape and fails the test.
std::deque<std::function<void()>> GMenuSteps;
// SetUp points this at Owner. The test that frees Owner inside a menu step clears both pointers
// together, so neither one is left naming a freed window.
TDrawFormServices* GMenuOwner = nullptr;

// BeginMenuWait installs this as the loop's wait. One call runs one step and then returns to the
// loop, so what a step causes through later loop work can be checked in the step after it.
void ScriptedMenuWait()
{
    if (GMenuSteps.empty()) {
        ADD_FAILURE() << "the menu waited for more input than the script has";
        uint16_t key = vkEscape;
        GMenuOwner->ServiceForm->KeyEvent(0, key, kkDown);
        return;
    }
    // The step is moved out and removed before it runs. The callable outlives its slot in the
    // queue, and a step that leads to another wait finds the next step in front, not itself.
    auto step = std::move(GMenuSteps.front());
    GMenuSteps.pop_front();
    step();
}

// Level 0 is the first popup and higher numbers are its submenus. The list is fetched anew on
// every call, so Level(0).Hot after a key gives the new state, while a stored result keeps the old
// one. An index out of range fails the test and returns null pointers, which is why steps that use
// a deeper level's Form assert the level count first.
TMenuLevelInfo Level(size_t i)
{
    const auto levels = OpenMenuLevels();
    EXPECT_GT(levels.size(), i);
    return i < levels.size() ? levels[i] : TMenuLevelInfo{nullptr, nullptr, -1, 0};
}

// The point lies 10 pixels in from the row's left edge and halfway down it: a row from 20 to 44 is
// hit at y 32. The event goes straight to that level's form. A move reports no button held,
// whereas a press or release carries ssLeft.
void Mouse(const TMenuLevelInfo& l, int32_t row, uint8_t kind)
{
    const TRect r = l.RowRect(row);
    l.Form->ServiceForm->MouseEvent(kind == mkMove ? 0 : ssLeft, r.Left + 10,
                                    (r.Top + r.Bottom) / 2, mbLeft, kind);
}

// Records what a paint puts on the surface.
class TRecordingSurface : public TDrawSurfaceEx {
public:
    struct TFill {
        TRect R;
        TColor32 C;
    };
    // The opacity argument is dropped, so tests compare rectangles and colours but learn nothing
    // of translucency. Fills stay in paint order, which the tests use to tell a background from
    // what is drawn over it.
    void FillRect(const TRect& r, TColor32 color, double) override { Fills.push_back({r, color}); }
    // Colour and length are copied at the moment of the call, so later changes to the element
    // don't alter the record. Alpha is forced to 255, and expected colours must therefore be
    // opaque too. The two lists grow together: entry i of both belongs to the same text.
    void DrawText(TTextElement* e, TPoint, const TRect&) override
    {
        TextColors.push_back(Color3ToColor32(e->Font().Colors.Color, 255));
        TextLengths.push_back(e->Length());
    }
    void DrawImageAt(TImage*, const TRect&, int32_t, int32_t) override {}
    void DrawImage(TImage*, const TRect&, TImageDrawParams&) override {}
    std::vector<TFill> Fills;
    std::vector<TColor32> TextColors;
    std::vector<int32_t> TextLengths;
};

class GuiMenus : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        test::GuiAppTest::SetUp();
        // This has to be set before Make creates the window below. TearDown turns it on again for
        // the tests that follow.
        DrawFormsWith3D = false;  // pixels are read from the window surface
        test::BeginMenuWait(&ScriptedMenuWait);
        GMenuSteps.clear();
        Owner = Make(0, {40, 40, 440, 340});
        GMenuOwner = Owner;
    }
    // Forms are freed newest first, then Pump runs what their closing queued while the base
    // fixture is still up. The theme index is put back because the bar drawing test leaves it at
    // 1.
    void TearDown() override
    {
        test::EndMenuWait();
        GMenuSteps.clear();
        for (auto it = Made.rbegin(); it != Made.rend(); ++it)
            Free(*it);
        Made.clear();
        Pump();
        CurrentThemeIndex = 0;
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    // The fixture keeps the form in Made and frees it in TearDown. A test that frees one itself
    // must take it out of Made first, or it would be freed twice.
    TDrawFormServices* Make(uint8_t kind, const TRect& bounds)
    {
        auto* s = static_cast<TDrawFormServices*>(CreateFormServices(kind, false));
        s->SetBoundsRect(bounds);
        s->Show();
        Made.push_back(s);
        return s;
    }
    // Keys go to the owner's form even while popups are open. The tests thereby also check that
    // the owner passes them on to the open menu levels.
    void Key(uint16_t key, TShiftState shift = 0)
    {
        Owner->ServiceForm->KeyEvent(shift, key, kkDown);
    }
    // Alpha, -, Beta > (One, Two > (Deep1, Deep2), Three), Gamma (disabled)
    TRef<TQxMenu> ThreeLevels()
    {
        auto m = New<TQxMenu>();
        auto add = [&](TQxMenu* menu, const char16_t* caption) {
            TQxMenuItem* i = menu->AddItem();
            i->SetCaption(caption);
            // The handler stores the caption pointer, which is sound because the captions passed
            // here are string literals. Clicked collects the raw caption, so choosing Alpha
            // appends "&Alpha" with its mark, and a second click would show up as extra text.
            i->OnClick = [this, caption](TQxMenuItem*, int32_t, int32_t) { Clicked += caption; };
            return i;
        };
        add(m.Get(), u"&Alpha");
        add(m.Get(), u"-");
        TQxMenuItem* beta = add(m.Get(), u"&Beta");
        add(m.Get(), u"&Gamma")->SetFlags(mfDisabled);
        // The submenus are handed to their items and only the root is held by the returned
        // reference. Rows count from 0 with the separator included: Beta is row 2 of the root, Two
        // is row 1 of this level and Deep2 is row 1 of the last.
        auto* l1 = new TQxMenu;
        add(l1, u"One");
        TQxMenuItem* two = add(l1, u"&Two");
        add(l1, u"Three");
        beta->SetSubMenu(l1);
        auto* l2 = new TQxMenu;
        add(l2, u"Deep1");
        add(l2, u"Deep2");
        two->SetSubMenu(l2);
        return m;
    }
    // The cast gives null when the form's menu services are of another class, so a test can assert
    // on the result before using it.
    TDrawMenuServices* Menus(TDrawFormServices* s)
    {
        return dynamic_cast<TDrawMenuServices*>(s->GetMenuServices());
    }
    TDrawFormServices* Owner = nullptr;
    std::vector<TDrawFormServices*> Made;
    std::u16string Clicked;
};

TEST_F(GuiMenus, AMouseWalksThreeLevelsAndClicks)
{
    auto m = ThreeLevels();
    GMenuSteps.push_back([] {
        EXPECT_EQ(OpenMenuLevels().size(), 1u);
        // Hovering is enough to open a submenu. The level count is checked in the following step,
        // after the loop has had its turn: it goes 1, 2, 3 over the three steps.
        Mouse(Level(0), 2, mkMove);  // Beta opens its submenu
    });
    GMenuSteps.push_back([] {
        ASSERT_EQ(OpenMenuLevels().size(), 2u);
        Mouse(Level(1), 1, mkMove);  // Two
    });
    GMenuSteps.push_back([] {
        ASSERT_EQ(OpenMenuLevels().size(), 3u);
        const TRect l2 = TFormServices::GetBoundsRect(Level(2).Form);
        const TRect l1 = TFormServices::GetBoundsRect(Level(1).Form);
        // An overlap of up to 4 pixels is accepted: with the parent's right edge at 300, the
        // submenu may start at 296 or further right.
        EXPECT_GE(l2.Left, l1.Right - 4) << "a submenu opens beside its parent";
        Mouse(Level(2), 1, mkDown);
        Mouse(Level(2), 1, mkUp);  // Deep2
    });
    // This call runs the whole menu loop and returns when the menu has closed, so the steps have
    // to be queued before it. The return value is the chosen item, or null when the menu was
    // cancelled.
    TQxMenuItem* chosen = PopupNativeMenu(m.Get(), 100, 100, false, Owner);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->Caption, u"Deep2");
    EXPECT_EQ(Clicked, u"Deep2");
    EXPECT_TRUE(OpenMenuLevels().empty());
    EXPECT_EQ(NativeModalDepth, 0);
}

TEST_F(GuiMenus, KeysWalkThreeLevelsSkippingSeparators)
{
    auto m = ThreeLevels();
    GMenuSteps.push_back([this] {
        EXPECT_EQ(Level(0).Hot, 0) << "select first";
        Key(vkDown);
        EXPECT_EQ(Level(0).Hot, 2) << "the separator is skipped";
        Key(vkRight);
        ASSERT_EQ(OpenMenuLevels().size(), 2u);
        EXPECT_EQ(Level(1).Hot, 0);
        // Down moves the lit row of the second level from One to Two, the row that has a submenu,
        // so the Right after it can open the third level.
        Key(vkDown);
        Key(vkRight);
        ASSERT_EQ(OpenMenuLevels().size(), 3u);
        Key(vkLeft);
        EXPECT_EQ(OpenMenuLevels().size(), 2u) << "Left closes one level";
        Key(vkEscape);
        EXPECT_EQ(OpenMenuLevels().size(), 1u) << "so does Escape";
        // The lit row goes 2, 3, 0. The disabled Gamma can be lit although it can't be chosen,
        // unlike the separator, which is passed over. If Gamma were passed over too, two presses
        // would go 0, 2 and the check below would fail.
        Key(vkDown);
        Key(vkDown);
        EXPECT_EQ(Level(0).Hot, 0) << "past the disabled last row, round to the first";
        Key(vkReturn);
    });
    TQxMenuItem* chosen = PopupNativeMenu(m.Get(), 100, 100, true, Owner);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->Caption, u"&Alpha");

    // The letters match the character marked by "&" in the top level. G leaves the menu open,
    // which shows in the next step still being run.
    GMenuSteps.push_back([this] { Key('G'); });  // disabled: nothing
    GMenuSteps.push_back([this] { Key('B'); });  // opens Beta's level
    GMenuSteps.push_back([this] {
        EXPECT_EQ(OpenMenuLevels().size(), 2u);
        Key('T');
    });
    GMenuSteps.push_back([this] { Key('Q'); });  // no such letter
    // Escape closes one level at a time, so three of them close the levels opened by B and T and
    // then the root.
    GMenuSteps.push_back([this] { Key(vkEscape); Key(vkEscape); Key(vkEscape); });
    EXPECT_EQ(PopupNativeMenu(m.Get(), 100, 100, false, Owner), nullptr) << "cancelled";
    // Clicked still holds the text from the first popup, so neither the disabled letter nor the
    // cancelled menu ran a click handler.
    EXPECT_EQ(Clicked, u"&Alpha");
}

TEST_F(GuiMenus, APressOnTheOwnerClosesEveryLevel)
{
    auto m = ThreeLevels();
    GMenuSteps.push_back([] { Mouse(Level(0), 2, mkMove); });
    GMenuSteps.push_back([this] {
        ASSERT_EQ(OpenMenuLevels().size(), 2u);
        // The press is sent to the owner's own form, outside the levels' forms. It cancels the
        // menu as a whole: the result is null and no item is clicked.
        Owner->ServiceForm->MouseEvent(ssLeft, 5, 5, mbLeft, mkDown);
    });
    EXPECT_EQ(PopupNativeMenu(m.Get(), 100, 100, false, Owner), nullptr);
    EXPECT_TRUE(OpenMenuLevels().empty());
    EXPECT_EQ(Clicked, u"");
}

// A window closed while its popup runs (the user quits from the window manager): the menu loop
// ends on the popup's own Escape and nothing after it touches the freed window, its menu
// services or its menus (the sanitized run of this suite is where a fault shows).
TEST_F(GuiMenus, TheOwnersWindowClosedWhileItsPopupRuns)
{
    // The count is taken while Owner is alive and before a popup exists. Ending at one less
    // therefore shows both that Owner went and that the popup's form did not stay behind.
    const int32_t living = LivingFormServices();
    TDrawMenuServices* s = Menus(Owner);
    auto d = New<TMenuDesc>(u"d");
    d->AddItem(u"One", u"one")->AddItem(u"Two", u"two");
    GMenuSteps.push_back([this] {
        ASSERT_EQ(OpenMenuLevels().size(), 1u);
        // Owner leaves Made before it is freed, since TearDown frees whatever is still listed
        // there.
        std::erase(Made, Owner);
        Free(Owner);
        Owner = GMenuOwner = nullptr;
    });
    // Key would go through Owner, which is null by now, so the Escape is sent to the popup's own
    // form.
    GMenuSteps.push_back([] {
        const TMenuLevelInfo l = Level(0);
        ASSERT_NE(l.Form, nullptr);
        uint16_t key = vkEscape;
        l.Form->ServiceForm->KeyEvent(0, key, kkDown);
    });
    // Popup only queues the request. The menu opens, and Owner is freed, inside the Pump calls
    // below, so s must not be used after them.
    s->Popup(100, 100, d.Get(), false);
    for (int i = 0; i < 4; ++i)
        Pump();
    EXPECT_TRUE(GMenuSteps.empty());
    EXPECT_TRUE(OpenMenuLevels().empty());
    EXPECT_EQ(LivingFormServices(), living - 1) << "the closed window's services are gone";
    EXPECT_EQ(d->RefCount(), 1) << "the queue let the description go";
}

TEST_F(GuiMenus, ACallPostedWhileTheMenuIsOpenRunsAfterItCloses)
{
    auto m = ThreeLevels();
    bool ran = false;
    GMenuSteps.push_back([&] {
        Post([&] { ran = true; });
        // The loop's own wait takes what is queued, the posted call's wake-up included.
        TMsg msg;
        // PM_NOREMOVE only looks at the queue and MenuLoopTakeMessage does the taking, so the loop
        // ends once the menu's own code has emptied the queue. The posted call must still not have
        // run by then.
        while (WndAPI->PeekMessage(msg, 0, 0, 0, PM_NOREMOVE))
            MenuLoopTakeMessage();
        EXPECT_FALSE(ran);
    });
    GMenuSteps.push_back([&] {
        EXPECT_FALSE(ran);
        Key(vkEscape);
    });
    PopupNativeMenu(m.Get(), 100, 100, false, Owner);
    // Closing the menu does not run the call by itself: it waits for the next ordinary Pump.
    EXPECT_FALSE(ran);
    Pump();
    EXPECT_TRUE(ran);
}

TEST_F(GuiMenus, ATallLevelStaysInTheWorkAreaAndScrolls)
{
    auto m = New<TQxMenu>();
    // Far more rows than a screen can hold: at 20 pixels a row they would need 8000. The last row
    // has index 399, which the Up key below must reach.
    for (int32_t i = 0; i < 400; ++i)
        m->AddItem()->SetCaption(u"Row " + UnicodeString(1, char16_t(u'A' + i % 26)));
    GMenuSteps.push_back([this] {
        const TMenuLevelInfo l = Level(0);
        TRect wa;
        GetScreen()->GetWorkAreaRect(wa);
        const TRect r = TFormServices::GetBoundsRect(l.Form);
        EXPECT_LE(r.Height(), wa.Height());
        EXPECT_GE(r.Top, wa.Top);
        EXPECT_LE(r.Bottom, wa.Bottom);
        Key(vkUp);  // round to the last row, which scrolls into view
        EXPECT_EQ(Level(0).Hot, 399);
        EXPECT_GT(Level(0).ScrollY, 0);
        Key(vkEscape);
    });
    PopupNativeMenu(m.Get(), 10, 10, false, Owner);
}

TEST_F(GuiMenus, TheBarSitsAboveTheRootAndHidingItGivesTheHeightBack)
{
    TDrawMenuServices* s = Menus(Owner);
    ASSERT_NE(s, nullptr);
    // Taken before there is a bar, as the base for what follows. With a client height of 300 and a
    // bar of 24, the root becomes 276 high and its origin moves down by 24.
    const int32_t clientH = Owner->ServiceForm->GetClientSize().Height;
    EXPECT_EQ(Owner->RootControl->Height(), clientH) << "no entries, no bar";
    auto* file = new TMenuDesc(u"File");
    file->AddItem(u"&Open", u"Open")->AddItem(u"&Save", u"Save");
    s->AddMainItem(u"&File", file, true);
    const int32_t barH = WindowMenuHeight(Owner);
    EXPECT_GT(barH, 10);
    EXPECT_EQ(Owner->RootControl->Height(), clientH - barH);
    EXPECT_EQ(Owner->RootControl->ClientToScreen(0, 0).Y,
              Owner->ServiceForm->ClientToScreen({0, 0}).Y + barH);
    int32_t told = 0;
    auto handler = [&](TMenuServices*) { ++told; };
    // The counting handler replaces the one in place, yet the root still grows back, so the
    // resizing does not depend on OnHeightChanged. The saved handler is restored before the bar is
    // shown again and before the local lambda goes out of scope.
    auto saved = s->OnHeightChanged;
    s->OnHeightChanged = TMethod<void(TMenuServices*)>::Of(handler);
    s->SetMainMenuHidden(true);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Owner->RootControl->Height(), clientH) << "the root grows back";
    s->OnHeightChanged = saved;
    s->SetMainMenuHidden(false);
    EXPECT_EQ(Owner->RootControl->Height(), clientH - barH);
}

TEST_F(GuiMenus, BarEntriesDrawByStateAndTheLastVisibleOnePaintsTheRest)
{
    for (uint8_t theme : {0, 1}) {
        SCOPED_TRACE(theme ? "dark" : "light");
        // The theme is chosen before the form is made, so the form's styles and the menu theme
        // read below belong to it.
        CurrentThemeIndex = theme;
        TDrawFormServices* f = Make(0, {60, 60, 460, 360});
        TDrawMenuServices* s = Menus(f);
        ASSERT_NE(s, nullptr);
        const TMenuTheme& t = *s->Theme;
        EXPECT_EQ(t.BarColor, Color3ToColor32(f->RootControl->GetStyles()->DefFont.Colors.Color2, 255));
        s->AddMainItem(u"&File", nullptr, false);
        s->AddMainItem(u"&Edit", nullptr, false)->SetDisabled(true);
        s->AddMainItem(u"&Help", nullptr, false)->SetHidden(true);
        TQxMenu* bar = s->MainMenu;
        TFrameDevice* device = f->ServiceForm->Device();
        // Calls the bar's draw handler directly with a fixed 40 by 20 rectangle, so the expected
        // positions don't depend on the window's layout. The recorder is returned by reference
        // count and outlives the call.
        auto paint = [&](int32_t index, bool selected) {
            auto rec = New<TRecordingSurface>();
            bar->OnDrawItem(bar->ItemAt(index), rec.Get(), {0, 0, 40, 20}, selected);
            return rec;
        };
        auto sel = paint(0, true);
        ASSERT_GE(sel->Fills.size(), 1u);
        EXPECT_EQ(sel->Fills[0].C, t.Highlight);
        // The alpha bits are added because the recorder stores text colours as opaque.
        EXPECT_EQ(sel->TextColors.at(0), t.HighlightText | 0xFF000000u);
        EXPECT_EQ(sel->TextLengths.at(0), 4) << "\"&File\" is drawn as \"File\"";
        for (bool selected : {false, true}) {
            auto dis = paint(1, selected);
            EXPECT_EQ(dis->TextColors.at(0), t.DisabledText) << "disabled, selected " << selected;
            // The fill that covers the rest of the bar is known by its far right edge. It is
            // searched for because its place among the other fills is not part of what is tested.
            const auto rest = std::find_if(dis->Fills.begin(), dis->Fills.end(),
                                           [](const auto& fill) {
                                               return fill.R.Right == 0x3FFFFFFF;
                                           });
            ASSERT_NE(rest, dis->Fills.end())
                << "the last visible entry: the hidden Help does not end the bar";
            EXPECT_EQ(rest->C, t.BarColor);
        }
        auto first = paint(0, false);
        ASSERT_EQ(first->Fills.size(), 2u) << "its rectangle and the mnemonic's underline";
        EXPECT_EQ(first->Fills[0].R.Right, 40) << "not the last: only its own rectangle";
        const TRect line = first->Fills[1].R;
        // The text is centred in the 40 pixels. If "File" is 24 wide it starts at 8, so the
        // underline must begin at 8 or later and end before 20, the middle of the word.
        const int32_t fileW = device->CreateTextElement(u"File", 1, 4, t.Font, 0)->GetWidth();
        EXPECT_EQ(line.Height(), 1);
        EXPECT_GE(line.Left, (40 - fileW) / 2) << "under the \"F\", the first letter";
        EXPECT_LT(line.Right, (40 - fileW) / 2 + fileW / 2);
        EXPECT_EQ(first->Fills[1].C, first->TextColors.at(0)) << "in the text's colour";
        int32_t w = 0, h = 0;
        bar->OnMeasureItem(bar->ItemAt(0), w, h);
        auto plain = device->CreateTextElement(u"File", 1, 4, t.Font, 0);
        EXPECT_EQ(w, plain->GetWidth()) << "measured without the \"&\"";
        EXPECT_EQ(h, MenuRowHeight(t, device));
        // On the window: right of the last visible entry is the bar colour.
        f->FlushUpdates();
        // Entry 1 is Edit. Help comes after it but is hidden, so a pixel 20 to the right of Edit
        // must show the bar itself. The alpha byte is masked off the expected colour to match what
        // WindowPixel returns.
        const TRect last = MenuBarItemRect(f, 1);
        EXPECT_EQ(test::WindowPixel(f->ServiceForm, last.Right + 20, last.Top + 2),
                  t.BarColor & 0xFFFFFF);
    }
}

TEST_F(GuiMenus, ACaptionChangedInTheShownBarRepaintsIt)
{
    TDrawMenuServices* s = Menus(Owner);
    TMainMenuItem* item = s->AddMainItem(u"File", nullptr, false);
    Owner->FlushUpdates();
    // Read after a flush, so the first paint of the new entry is already counted and a higher
    // number later can only come from the caption change.
    const int32_t paints = Owner->ServiceForm->RepaintCount;
    const TRect before = MenuBarItemRect(Owner, 0);
    item->SetCaption(u"File and more");
    Owner->FlushUpdates();
    EXPECT_GT(Owner->ServiceForm->RepaintCount, paints);
    EXPECT_GT(MenuBarItemRect(Owner, 0).Width(), before.Width());
    EXPECT_EQ(s->MainMenu->Rows.at(0)->Caption, u"File and more");
}

TEST_F(GuiMenus, BuildNativeMenuReusesItemsAndSeparatorsLoseTheirExtras)
{
    auto s = TRef<TDrawMenuServices>::Share(Menus(Owner));
    auto menu = New<TQxMenu>();
    auto d = New<TMenuDesc>(u"d");
    d->AddItem(u"A", u"a")->AddItem(u"B", u"b")->AddItem(u"-", u"")->AddItem(u"C", u"c");
    // The index is the last argument in these calls. Item 2 is the separator and gets a shortcut,
    // a check and the default mark. Item 1 gets a submenu, a shortcut and a check. The build must
    // drop these extras, while item 0 keeps its own.
    d->SetShortCutText(u"Ctrl+S", 2);
    d->SetItemCheck(3, 2);
    d->SetDefaultItem(2);
    d->SetShortCutText(u"Ctrl+X", 0);
    d->SetItemCheck(2, 0);
    auto* sub = new TMenuDesc(u"s");
    sub->AddItem(u"x", u"x");
    d->SetSubMenu(sub, 1);
    d->SetShortCutText(u"Ctrl+B", 1);
    d->SetItemCheck(2, 1);
    BuildNativeMenu(s.Get(), menu.Get(), d.Get());
    ASSERT_EQ(menu->Count(), 4);
    EXPECT_EQ(menu->ItemAt(0)->Flags, mfChecked);
    EXPECT_NE(menu->ItemAt(0)->ShortCut, 0);
    EXPECT_EQ(menu->ItemAt(1)->Flags, 0) << "a submenu item has no marks";
    EXPECT_EQ(menu->ItemAt(1)->ShortCut, 0) << "and no shortcut";
    EXPECT_TRUE(menu->ItemAt(2)->IsSeparator());
    EXPECT_EQ(menu->ItemAt(2)->Flags, 0) << "a separator is never the default or marked";
    EXPECT_EQ(menu->ItemAt(2)->ShortCut, 0);
    // These pointers serve to compare identity. The rebuild deletes the last two items, so was[2]
    // and was[3] must not be dereferenced afterwards.
    std::vector<TQxMenuItem*> was(menu->Items);
    // Item 3 is deleted before item 2, so the first deletion doesn't shift the index used by the
    // second.
    d->DeleteItem(3, false);
    d->DeleteItem(2, false);
    BuildNativeMenu(s.Get(), menu.Get(), d.Get());
    ASSERT_EQ(menu->Count(), 2) << "surplus items deleted from the end";
    EXPECT_EQ(menu->ItemAt(0), was[0]);
    EXPECT_EQ(menu->ItemAt(1), was[1]);
    d->AddItem(u"D", u"d");
    BuildNativeMenu(s.Get(), menu.Get(), d.Get());
    EXPECT_EQ(menu->Count(), 3);
    EXPECT_EQ(menu->ItemAt(0), was[0]);
    BuildNativeMenu(s.Get(), menu.Get(), nullptr);
    EXPECT_EQ(menu->Count(), 0);
}

TEST_F(GuiMenus, PopupsStartFromAFreshMenuAndClickTheirDescription)
{
    TDrawMenuServices* s = Menus(Owner);
    auto d = New<TMenuDesc>(u"d");
    d->AddItem(u"One", u"one")->AddItem(u"Two", u"two");
    std::string chosen;
    // The event's data pointer is the clicked description, and the command is read from it while
    // the event is being handled.
    struct TLog : TEventHandler {
        std::string* Out;
        void HandleEvent(TRefObject*, int32_t, void* p) override
        {
            *Out = static_cast<TMenuDesc*>(p)->GetSelectedCommand();
        }
    };
    auto log = New<TLog>();
    log->Out = &chosen;
    d->AddClickHandler(log.Get(), false, 0);
    // The popup opens with no row lit, so the first Down lights One and the second lights Two.
    GMenuSteps.push_back([this] { Key(vkDown); Key(vkDown); Key(vkReturn); });
    s->Popup(100, 100, d.Get(), false);
    EXPECT_TRUE(Owner->IsBusy()) << "a popup is pending";
    Pump();
    EXPECT_EQ(chosen, "two");
    EXPECT_EQ(s->PopupMenu->PopulateCount, 1);
    GMenuSteps.push_back([this] { Key(vkEscape); });
    s->Popup(100, 100, d.Get(), false);
    Pump();
    Pump();
    // A menu object reused from the first popup would stand at 2 here.
    EXPECT_EQ(s->PopupMenu->PopulateCount, 1) << "a popup is built on a fresh menu";
    EXPECT_FALSE(s->IsPopupPending());
    EXPECT_EQ(d->RefCount(), 1) << "the queue let the description go";
}

TEST_F(GuiMenus, TwoPopupsRequestedBeforeTheFirstShowsOpenInTurn)
{
    TDrawMenuServices* s = Menus(Owner);
    auto a = New<TMenuDesc>(u"a");
    a->AddItem(u"A", u"a");
    auto b = New<TMenuDesc>(u"b");
    b->AddItem(u"B", u"b");
    std::vector<TQxMenu*> seen;
    // Each popup uses up one wait, so one step per popup is enough. Two recorded levels and an
    // empty script show that the second request neither replaced the first nor got lost.
    GMenuSteps.push_back([&] { seen.push_back(Level(0).Menu); Key(vkEscape); });
    GMenuSteps.push_back([&] { seen.push_back(Level(0).Menu); Key(vkEscape); });
    s->Popup(10, 10, a.Get(), false);
    s->Popup(20, 20, b.Get(), false);
    for (int i = 0; i < 4; ++i)
        Pump();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(GMenuSteps.empty());
}

TEST_F(GuiMenus, ABarDropDownIsRebuiltWhenItOpensAfterTheEntrysHandler)
{
    TDrawMenuServices* s = Menus(Owner);
    auto* d1 = new TMenuDesc(u"v1");
    d1->AddItem(u"Old", u"old");
    auto* entry = static_cast<TDrawMainMenuItem*>(s->AddMainItem(u"&View", d1, true));
    TQxMenu* sub = entry->BarItem->SubMenu;
    ASSERT_NE(sub, nullptr);
    std::string order;
    auto handler = [&](TMainMenuItem*) {
        // The handler notes how many items the drop-down has when it is called, and the step below
        // notes how many rows the open level shows. "handler(1)open(2)" thus proves that the old
        // content was still there during the handler and was rebuilt before the level opened.
        order += "handler(" + std::to_string(sub->Count()) + ")";
    };
    entry->OnPopup = TMethod<void(TMainMenuItem*)>::Of(handler);
    auto* d2 = new TMenuDesc(u"v2");
    d2->AddItem(u"New1", u"n1")->AddItem(u"New2", u"n2");
    entry->SetMenu(d2, true);
    EXPECT_EQ(sub->Count(), 1) << "closed: untouched until it opens";
    EXPECT_TRUE(entry->RebuildOnPopup);
    GMenuSteps.push_back([&] {
        order += "open(" + std::to_string(Level(0).Menu->Rows.size()) + ")";
        EXPECT_EQ(Level(0).Hot, 0) << "opened by a key: first row lit";
        Key(vkEscape);
    });
    Key('V', ssAlt);
    Pump();
    EXPECT_EQ(order, "handler(1)open(2)");
    EXPECT_FALSE(entry->RebuildOnPopup);
    GMenuSteps.push_back([&] { Key(vkEscape); });
    Key('V', ssAlt);
    Pump();
    // The description did not change between the two openings, and the rows are still filled
    // twice.
    EXPECT_EQ(sub->PopulateCount, 2) << "each opening fills the level again";
}

TEST_F(GuiMenus, HostileCaptionsAndShortCutsDrawWithoutFault)
{
    TDrawMenuServices* s = Menus(Owner);
    auto d = New<TMenuDesc>(u"d");
    // The inputs are a caption of 1,048,576 characters, half of a surrogate pair, an "&" with no
    // letter after it, and shortcut texts that name no usable key.
    UnicodeString huge(1 << 20, u'W');
    UnicodeString lone(1, char16_t(0xDC00));
    d->AddItem(huge, u"huge")->AddItem(lone + u"&", u"lone")->AddItem(u"&", u"amp");
    d->SetShortCutText(u"Ctrl+", 0);
    d->SetShortCutText(lone, 1);
    s->AddMainItem(lone + u"&", nullptr, false);
    GMenuSteps.push_back([this] {
        // Painting is forced while the level is open. Otherwise the Escape could close it before
        // the captions were drawn.
        Level(0).Form->FlushUpdates();
        Key(vkEscape);
    });
    s->Popup(10, 10, d.Get(), false);
    Pump();
    Owner->FlushUpdates();
    EXPECT_EQ(d->Items[0].ShortCut, 0);
    EXPECT_TRUE(GMenuSteps.empty());
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Reported().empty()) << Reported().front();
}

}  // namespace
}  // namespace kov

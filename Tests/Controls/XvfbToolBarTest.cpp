// Tool bars on a real X server (RunOnXvfb.sh), input pushed as SDL events: a window whose
// "top-left" and "statusbar-left" bars are loaded from INI layouts shows its items where the
// layout computed them (the icon's pixels checked), and a click on a button reaches the bar's
// listener. Runs only when the runner sets KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps a screenshot.
#include "GuiTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxDrawFormServices.h"
#include "qxFrameCaption.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameTextSymbolGrid.h"
#include "qxListView3.h"
#include "qxPopupForm.h"
#include "qxToolBarStore.h"
#include "SymbolFontsTestUtil.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <string>

namespace kov {
namespace {

// Builds forms whose controls are fed with hand-made SDL events, then checks both the listeners'
// results and the pixels of the painted windows. One test loads two bars from INI sections kept in
// memory, the other opens a symbol grid in a popup from a button and picks from it by keyboard.
// Form, Store and Temp are fixture members, so they outlast the test body and TearDown releases
// them even after a failed assertion. Click works on the main form's window, while Key takes a
// window id because the popup has a window of its own.
class XvfbToolBar : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp skipped the test; without this check the base
        // TearDown would run with no matching SetUp.
        if (!test::OnXvfb())
            return;
        // The store goes before the form, because its bars sit on panels that belong to the form.
        // Form is still null if a test stopped before creating it.
        Store.Reset();
        if (Form)
            Free(Form);
        Pump();
        // The flag is global to the program, so it is set back for the tests that follow.
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    uint32_t WindowId() { return uint32_t(Form->ServiceForm->Controller->ExistingHandle()); }
    void Click(TPoint client)
    {
        // Sends motion, press and release as a real mouse would, each handled by Pump before the
        // next is pushed. Coordinates are relative to the window's client area, and windowID
        // decides which form receives them.
        for (uint32_t type : {uint32_t(SDL_MOUSEMOTION), uint32_t(SDL_MOUSEBUTTONDOWN),
                              uint32_t(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e{};
            e.type = type;
            if (type == SDL_MOUSEMOTION) {
                e.motion.windowID = WindowId();
                e.motion.x = client.X;
                e.motion.y = client.Y;
            } else {
                e.button.windowID = WindowId();
                e.button.button = SDL_BUTTON_LEFT;
                e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                e.button.clicks = 1;
                e.button.x = client.X;
                e.button.y = client.Y;
            }
            SDL_PushEvent(&e);
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
    }
    void Key(uint32_t windowId, SDL_Keycode sym)
    {
        // A full press and release; the scancode is derived from the key symbol so that both
        // fields of the event agree.
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = windowId;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = sym;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
            SDL_PushEvent(&e);
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
    }
    TDrawFormServices* Form = nullptr;
    TRef<TToolBarStore> Store;
    test::TTempFolder Temp;
};

TEST_F(XvfbToolBar, BarsFromLayoutsShowTheirItemsAndPassClicksOn)
{
    const std::string icon = (Temp.Path() / "green.png").string();
    ASSERT_EQ(std::system(("convert -size 16x16 xc:'#00C000' '" + icon + "'").c_str()), 0);
    auto doc = New<TIniFile>();
    const UnicodeString iconText = UnicodeString(icon.begin(), icon.end());
    TIniList::WriteString(doc->ForceSection(u"Defs"), u"open", iconText + u",16,24");
    TIniList::WriteString(doc->ForceSection(u"Defs"), u"save", iconText + u",16,-1");
    TIniList::WriteString(doc->ForceSection(u"Defs"), u"slidelabel", u"120");
    TIniList::WriteString(doc->ForceSection(u"Settings"), u"localkey_save", u",Save");
    TIniList::WriteString(doc->ForceSection(u"Settings"), u"localkey_slidelabel",
                          u",Slide 3 of 12");
    // Five entries are listed but four items are expected below, redo being the one flagged 0. The
    // separator takes an index too, so open is 0, the separator 1 and save 2.
    TIniSection* top = doc->ForceSection(u"top-left");
    TIniList::WriteString(top, u"item1", u"open,1");
    TIniList::WriteString(top, u"item2", u"separator,1");
    TIniList::WriteString(top, u"item3", u"save,1");
    TIniList::WriteString(top, u"item4", u"redo,0");
    TIniList::WriteString(top, u"item5", u"publish,1");
    TIniList::WriteString(doc->ForceSection(u"Settings"), u"localkey_publish", u",Publish");
    TIniSection* status = doc->ForceSection(u"statusbar-left");
    TIniList::WriteString(status, u"item1", u"slidelabel,1");
    TIniList::WriteString(status, u"item2", u"spacer,1");

    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({40, 40, 440, 240});
    Form->SetCaption(u"ToolBars");
    TFrameControl* root = Form->RootControl;
    TFramePanel* topHost = CreateFramePanel(root->CreateChildFrame(), u"top");
    topHost->SetBoundsRect({0, 0, 400, 40});
    TFramePanel* statusHost = CreateFramePanel(root->CreateChildFrame(), u"status");
    statusHost->SetBoundsRect({0, 170, 400, 200});
    Store = New<TToolBarStore>(TIniFile::FindSection(doc.Get(), u"Settings"));
    auto items = New<TToolControlHelper>(TIniFile::FindSection(doc.Get(), u"Defs"));
    // The lambda holds its own reference to the item helper, which keeps it alive as long as the
    // store may call the factory. It is set before LoadToolBar, which needs it to create the
    // items.
    Store->ItemFactory = [items](const UnicodeString& id, const UnicodeString& bar,
                                 UnicodeString& extra) { return items->CreateItem(id, bar, extra); };
    TToolBarHelper* bar = Store->AddToolBar(u"top-left", topHost, 0, 0);
    Store->AddToolBar(u"statusbar-left", statusHost, 1, 0);
    Store->LoadToolBar(u"top-left", top, u"item");
    Store->LoadToolBar(u"statusbar-left", status, u"item");
    ASSERT_EQ(bar->GetCount(), 4);
    std::vector<int32_t> clicks;
    bar->OnClick = [&](TToolBarHelper&, int32_t index) { clicks.push_back(index); };

    Form->Show();
    // An unknown window id makes SDL_GetWindowFromID return null, so the condition simply stays
    // false until the window exists and is shown.
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    // Forces pending painting out, as the pixel check below reads what the window has drawn.
    Form->FlushUpdates();
    // The first button: at the left margin, square in the row's inner height (28), its icon
    // somewhere inside.
    const TRect open = bar->GetItemControl(0)->GetBoundsRect();
    EXPECT_EQ(open.Left, 6);
    EXPECT_EQ(open.Bottom - open.Top, 28);
    int green = 0;
    for (int32_t y = open.Top; y < open.Bottom; ++y)
        for (int32_t x = open.Left; x < open.Right; ++x) {
            // The button's bounds serve directly as window coordinates because the host panel
            // starts at (0, 0) of the form; moving the panel would call for an offset here.
            const uint32_t p = test::WindowPixel(Form->ServiceForm, x, y);
            // Adds 1 for a pixel that is clearly green. The icon's #00C000 passes with green 0xC0
            // above 0xA0 and red and blue at 0.
            green += ((p >> 8) & 0xFF) > 0xA0 && ((p >> 16) & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
        }
    // The icon has 16 * 16 = 256 pixels, so up to 56 of them may differ from the plain green.
    EXPECT_GE(green, 200) << "the 16 x 16 icon shows inside the button";
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/toolbars.png").c_str());
    const TRect save = bar->GetItemControl(2)->GetBoundsRect();
    Click({(save.Left + save.Right) / 2, (save.Top + save.Bottom) / 2});
    // Comparing the whole vector also proves that the click was reported once and not repeated.
    EXPECT_EQ(clicks, std::vector<int32_t>{2});
}

TEST_F(XvfbToolBar, SymbolButtonOpensTheGridWhoseGlyphsFillInAndEnterPicks)
{
    test::AddGeneratedSymbolFonts();
    // Drops any symbol table left from earlier, so that the one used here is built with the
    // generated fonts present.
    FreeSymbolTable();
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({0, 0, 300, 80});
    Form->SetCaption(u"Symbols");
    TFramePanel* host = CreateFramePanel(Form->RootControl->CreateChildFrame(), u"host");
    host->SetBoundsRect({0, 0, 300, 40});
    TFrameSpeedButton* button = FrameSpeedButtonFactory(host->CreateChildFrame(), u"symbols");
    button->GetCaption()->SetText(u"Symbol");
    button->SetBoundsRect({6, 6, 86, 34});
    TSymbolGridHelper* helper = SymbolGridHelperOf(button);
    helper->ClosedTick -= 1000;  // long since closed
    std::vector<std::pair<char16_t, UnicodeString>> picks;
    helper->OnPick = [&](char16_t c, const UnicodeString& f) { picks.emplace_back(c, f); };

    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    // The point lies inside the button, which spans 6 to 86 across and 6 to 34 down. The popup has
    // to be open by the time Click returns, as the next line does not wait.
    Click({40, 20});
    ASSERT_TRUE(helper->Grid && helper->Popup && helper->Popup->IsShown());
    TFrameSymbolGrid* grid = helper->Grid;
    // The categories fill the grid after their pause; the worker's glyphs then arrive in
    // batches on the main thread.
    auto glyphs = [&] {
        // Counts glyphs among the first 40 items. The minimum keeps the index in range while the
        // list is still filling, and a result of 40 therefore also means that at least 40 items
        // exist.
        int32_t n = 0;
        for (int32_t i = 0; i < std::min(grid->Symbols->GetCount(), 40); ++i)
            if (auto* item = dynamic_cast<TFrameSymbolItem*>(
                    grid->Symbols->GetItem(i)->GetContent());
                item && item->Glyph)
                ++n;
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return glyphs() == 40; })) << glyphs() << " glyphs";
    EXPECT_EQ(grid->Symbols->GetCount(), 444);
    auto* popup = static_cast<TDrawFormServices*>(helper->Popup->FormServices);
    popup->FlushUpdates();
    Pump();
    // The first symbol (a bar of the generated Webdings) shows dark pixels in its cell.
    auto* first = dynamic_cast<TFrameSymbolItem*>(grid->Symbols->GetItem(0)->GetContent());
    // The cell's place is taken relative to the grid's origin, which is treated as the origin of
    // the popup's window when its pixels are read.
    const TPoint at = first->ClientToScreen(0, 0);
    const TPoint origin = grid->ClientToScreen(0, 0);
    int dark = 0;
    for (int32_t y = 0; y < first->Height(); ++y)
        for (int32_t x = 0; x < first->Width(); ++x) {
            const uint32_t p = test::WindowPixel(popup->ServiceForm, at.X - origin.X + x,
                                                 at.Y - origin.Y + y);
            // A pixel counts as dark when all three channels are below 0x60, so a strongly
            // coloured one does not count.
            dark += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
        }
    EXPECT_GE(dark, 60) << "the glyph (a bar) is drawn in its cell";
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/symbolgrid.png").c_str());

    // Index 3 is the fourth symbol. The list needs the focus for Enter to reach it, and the key
    // goes to the popup's window, not to the main form's.
    grid->Symbols->SetFocusedIndex(3);
    grid->Symbols->SetFocus();
    Key(uint32_t(popup->ServiceForm->Controller->ExistingHandle()), SDLK_RETURN);
    // Stops the test here if nothing was picked, since the next lines read picks[0].
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].first, 0xF026);
    EXPECT_EQ(picks[0].second, u"Webdings");
    // Closing completes in later turns of the loop and clears helper->Grid, so the grid, first and
    // popup pointers taken above must not be used from here on.
    EXPECT_TRUE(PumpUntil([&] { return !helper->Popup->IsShown() && !helper->Grid; }));
    // Frees the table built from the generated fonts so that it does not carry over into later
    // tests.
    FreeSymbolTable();
}

}  // namespace
}  // namespace kov

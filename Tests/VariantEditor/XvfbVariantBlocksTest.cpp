// The button variant block and the background block in a dialog on a real X server
// (RunOnXvfb.sh): the 3 x 3 table of a new button transition shows each arrow in its cell (read
// from the screenshot's pixels: the ink of an arrow leans towards where it points), and a click
// on the gradient choice shows the gradient's rows. Runs only where the test command set
// KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps PNG copies.
#include "ControlLibTestUtil.h"
#include "GuiBackEndScopes.h"
#include "KovProject.h"
#include "TransitionsSeam.h"
#include "kovEffectHelper3.h"
#include "kovProjEffectHelper.h"
#include "qxDrawMenus.h"
#include "winWndAPI.h"
#include "qxFrameList.h"
#include "qxFrameTree2.h"
#include "GuiTestUtil.h"
#include "IniTestDoc.h"
#include "KovColorOptions.h"
#include "KovTest.h"
#include "UiDriver.h"
#include "kovCustomEffectControls.h"
#include "kovEffectControls.h"
#include "kovEffectCustomize.h"
#include "kovEffectEditDlg.h"
#include "kovEffectTypeHelpers.h"
#include "kovCustomEffectControls.h"
#include "qxListView2.h"
#include "qxPopupForm.h"
#include "qxCommFrameControls.h"
#include "qxDrawFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameDialogForm.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxLocal.h"
#include "TranslationScope.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <optional>

namespace kov {
namespace {

// Row length used to index a raw shot, which is three bytes per pixel with no header. InkLean
// takes pixel (x, y) from byte (y * 800 + x) * 3, so an X screen of another width would make it
// read the wrong pixels without an error.
constexpr int kShotWidth = 800;  // "-screen 0 800x600x24"

// Each test builds its own window in Services and leaves it to TearDown to free; Mapped, ClickLeft
// and Shot work on that member, so it must be set before a script starts. Positions come from the
// controls, colours from a shot of the whole X screen, and the two meet in InkLean.
class XvfbVariantBlocks : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
        Owner = CreateFormServices(0, false);
        ASSERT_TRUE(English->LoadFromFile(UTF8ToUnicode(KOV_SHIPPED_ENGLISH)));
        // The lookup reads English through this, so English has to outlive Texts. TearDown resets
        // Texts explicitly, and the member order below gives the same guarantee.
        Texts.emplace([this](const UnicodeString& section, const UnicodeString& key,
                             const UnicodeString& def) {
            return English->ReadString(section, key, def);
        });
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp skipped the test, so without the X server this
        // leaves before undoing a setup that did not happen.
        if (!test::OnXvfb())
            return;
        // Freed in reverse order of creation: the test's window first, then the owner it was shown
        // for. Services is still null if a test stopped before creating it.
        if (Services)
            Free(Services);
        if (Owner)
            Free(Owner);
        Pump();
        // Ended only after both windows are gone, so a text looked up while they close still comes
        // from the English file.
        Texts.reset();
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    // First condition of each script. The SDL flag alone says the window is shown, not that it has
    // content; the repaint count makes sure something was drawn before a step clicks or takes a
    // shot. A window SDL does not know yet counts as not mapped.
    bool Mapped()
    {
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(Services));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) &&
               Services->ServiceForm->RepaintCount > 0;
    }
    // Screen rectangle of a control, in the screenshot's pixels.
    TRect OnScreen(TFrameControl* c)
    {
        // Right and bottom are exclusive, as the loops in InkLean expect: a 40 x 30 control at
        // (100, 50) gives {100, 50, 140, 80}.
        const TPoint s = c->ClientToScreen(0, 0);
        return {s.X, s.Y, s.X + c->Width(), s.Y + c->Height()};
    }
    // A click on the control's left end (a radio button's circle), halfway down.
    void ClickLeft(TFrameControl* c)
    {
        const TPoint s = c->ClientToScreen(6, c->Height() / 2);
        // Click takes positions relative to the window, so the root control's screen origin is
        // subtracted. With the root at (20, 20), a control at (60, 200) and 20 high is hit at
        // screen (66, 210), which is (46, 190) in the window.
        const TPoint o = Services->RootControl->ClientToScreen(0, 0);
        test::TUiDriver::Click(test::TUiDriver::WindowOf(Services), s.X - o.X, s.Y - o.Y);
    }
    // Captures the whole root window as raw RGB through a temporary file and returns the bytes;
    // the name matters only for the optional PNG copy. If the capture leaves no file, the result
    // is empty, which InkLean and the callers' checks for an empty shot then report.
    std::vector<uint8_t> Shot(const char* name)
    {
        // Brings only the window in Services up to date. A step that wants a popup, menu or second
        // dialog in the picture must flush that window itself before calling Shot.
        Services->FlushUpdates();
        const std::string file = "/tmp/kov_variant_blocks_shot.rgb";
        EXPECT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()), 0);
        // A second, separate capture meant for people to look at; the checks use only the raw one
        // above.
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
        // Removed so that a later capture that fails cannot hand back these old pixels.
        std::remove(file.c_str());
        return rgb;
    }
    // The centre of the dark ink inside r, relative to r's centre, in fractions of its size.
    static bool InkLean(const std::vector<uint8_t>& rgb, const TRect& r, double& dx, double& dy)
    {
        // A weighted mean: sx and sy add up each dark pixel's distance from the centre times its
        // darkness, and w adds up the darkness. Positive dx means right and positive dy means
        // down, since screen rows grow downwards.
        double sx = 0, sy = 0, w = 0;
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            for (int32_t x = r.Left; x < r.Right; ++x) {
                const size_t i = size_t((y * kShotWidth + x) * 3);
                // Covers an empty or short shot and a rectangle reaching below the screen. The
                // outputs are then left as the caller set them.
                if (i + 2 >= rgb.size())
                    return false;
                const int lum = (rgb[i] + rgb[i + 1] + rgb[i + 2]) / 3;
                if (lum > 140)
                    continue;
                // Darkness runs from 1 for black to 0 at the threshold: a brightness of 70 weighs
                // 0.5. Antialiased edges thus count partly, and anything brighter than 140 is
                // taken as background.
                const double a = (140 - lum) / 140.0;
                // The 0.5 measures from the middle of the pixel, so symmetrical ink cancels out.
                // For columns 10 and 11 of a rectangle from 10 to 12, the offsets are -0.5 and
                // +0.5.
                sx += a * (x + 0.5 - (r.Left + r.Right) / 2.0);
                sy += a * (y + 0.5 - (r.Top + r.Bottom) / 2.0);
                w += a;
            }
        // No ink at all, which is also the result for an empty rectangle, as neither loop runs.
        // Returning here keeps the divisions below away from zero.
        if (w <= 0)
            return false;
        // Dividing by the size makes the limits in the tests independent of the icon's pixels: a
        // mean offset of 1.6 pixels in a 32 pixel wide icon is 0.05.
        dx = sx / w / (r.Right - r.Left);
        dy = sy / w / (r.Bottom - r.Top);
        return true;
    }

    TRef<TIniFile> English = New<TIniFile>();
    // Declared after English, so it is destroyed before the file its lookup reads from.
    std::optional<test::TTranslationScope> Texts;
    TFormServices* Owner = nullptr;
    // Created by each test, freed by TearDown. Null until then.
    TDrawFormServices* Services = nullptr;
};

// The script is set up first and runs inside ShowModal: a step returning false is tried again, one
// returning true gives way to the next. The last step closes the window, so ShowModal returns and
// the collected rectangles and pixels can be checked outside the loop.
TEST_F(XvfbVariantBlocks, TheArrowsStandInTheirCellsAndTheGradientChoiceShowsItsRows)
{
    TRef<TIniFile> doc = test::IniDocFromText(
        "[Main]\nobject TheEffect:AnEffect\n  object mine:custom\n  end\nend\n");
    auto cat = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));

    Services = static_cast<TDrawFormServices*>(CreateFormServices(3, false));
    // Kept inside the 800 x 600 screen, since a capture of the root window holds nothing beyond
    // its edges.
    Services->SetBoundsRect({20, 20, 620, 560});
    Services->SetCaption(u"KovVariantBlocks");
    auto* dlg = CreateDialogForm<TFrameDialogForm>(Services->RootControl);
    dlg->AddOkButton(u"OK");
    TFramePanel* client = dlg->GetClientPanel();
    TFrameOptionsList* list = CreateOptionsList(client);
    list->SetBoundsRect({0, 0, client->Width(), client->Height()});
    UpdateEffectDialogFormats(list);
    auto buttons = New<TEffectButtonTypeHelper>(list, nullptr);
    buttons->Load(TEffectButtonTypeHelper::kDefaultType, {}, true);
    buttons->Show();
    auto background = New<TEffectCustomizeHelper>(list);
    background->Init(cat->FindEffect(u"mine"));
    background->Show();
    list->Realign(0);

    std::vector<uint8_t> before, after;
    std::vector<TRect> icons;
    TFrameControl* gradient = background->Background->ChoiceRows[bgcGradient]->Editor;
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script({
        [this] { return Mapped(); },
        [] {
            // The window is found by its title, so the name must match the caption set above. The
            // command waits on the X side; the next step waits until the form itself knows it is
            // active.
            std::system("xdotool search --sync --name KovVariantBlocks windowfocus --sync");
            return true;
        },
        [this] { return Services->IsActive(); },
        [&] {
            // Rectangles are taken in the same step as the shot and before the click, because the
            // gradient's rows may move the layout. A cell without a picture still gets an empty
            // rectangle, so that the index in icons stays the cell number.
            for (TFrameButton* b : buttons->Table->Buttons) {
                TFrameControl* image = b->GetCaption()->FindControl(u"FrameImage", false);
                icons.push_back(image ? OnScreen(image) : TRect{});
            }
            before = Shot("variant-buttons.png");
            ClickLeft(gradient);
            return true;
        },
        [&] { return background->Background->DetailLines[bglGradient]->GetVisible(); },
        [&] {
            after = Shot("variant-buttons-gradient.png");
            Services->Close(true);
            return true;
        },
    });
    Services->ShowModal(Owner);

    // A fatal check, because the cell numbers below index this vector directly.
    ASSERT_EQ(icons.size(), 9u);
    // Cells in table order: up (1), left (3), right (5), down (7) lean the way they point; the
    // centre shows the select-all ring, centred; the corners are empty.
    struct LeanCase { int32_t Cell; double X, Y; const char* Why; };
    constexpr LeanCase kLeans[] = {{1, 0, -1, "up"}, {3, -1, 0, "left"}, {5, 1, 0, "right"},
                                   {7, 0, 1, "down"}};
    for (const LeanCase& l : kLeans) {
        SCOPED_TRACE(l.Why);
        double dx = 0, dy = 0;
        ASSERT_TRUE(InkLean(before, icons[size_t(l.Cell)], dx, dy));
        // The dot product is the lean in the expected direction, the next line's cross product the
        // drift across it. For "left" (-1, 0), a measured (-0.05, 0.01) gives 0.05, above 0.03,
        // and a drift of 0.01, below 0.02.
        EXPECT_GT(dx * l.X + dy * l.Y, 0.03) << dx << "," << dy;
        EXPECT_LT(std::abs(dx * l.Y - dy * l.X), 0.02) << "along its axis";
    }
    double cx = 0, cy = 0;
    ASSERT_TRUE(InkLean(before, icons[4], cx, cy));
    EXPECT_LT(std::hypot(cx, cy), 0.02) << "the select-all mark is centred";
    // An empty rectangle from the collecting step has Right 0, while a picture visible on the
    // screen ends at a positive x.
    for (int32_t corner : {0, 2, 6, 8})
        EXPECT_EQ(icons[size_t(corner)].Right, 0) << "no picture in corner " << corner;
    EXPECT_EQ(background->Background->ChoiceRows[bgcGradient]->GetText(), u"1");
}

// Runs the dialog's own Execute around a real window but without mouse input: the variant type is
// set by a call, and Ok is stood for by pressedOk. The checks then read what Execute wrote into
// the entry.
TEST_F(XvfbVariantBlocks, TheTransitionDialogCreatesAButtonTransition)
{
    TRef<TIniFile> doc = test::IniDocFromText(
        "[Main]\nobject TheEffect:AnEffect\n  object mine:custom\n    key=checked\n"
        "    caption=Mine\n  end\nend\n");
    auto cat = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
    TEffectProp* entry = cat->AddCustomEffect();
    ASSERT_TRUE(entry);

    Services = static_cast<TDrawFormServices*>(CreateFormServices(3, false));
    Services->SetBoundsRect({20, 20, 520, 580});
    Services->SetCaption(u"KovTransitionDialog");
    auto* form = CreateDialogForm<TFrameDialogForm>(Services->RootControl);
    form->AddOkButton(u"OK");
    TFramePanel* client = form->GetClientPanel();
    auto dlg = New<TKOVNewEffectDlg>(client, true, 1920, 1080);
    dlg->Setup(true, true);
    dlg->SetGroups(u"GroupCustom");
    dlg->SetStores(u"EffStore_User,EffStore_Project");
    bool pressedOk = false;
    std::vector<uint8_t> shot;
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script({
        [this] { return Mapped(); },
        [&] {
            dlg->SetVariantType(2);
            return true;
        },
        [&] { return dlg->ButtonBlock && dlg->ButtonBlock->Table; },
        [&] {
            shot = Shot("transition-dialog-buttons.png");
            // Set before Close, since the callback given to Execute reads it as soon as ShowModal
            // returns.
            pressedOk = true;
            Services->Close(true);
            return true;
        },
    });
    int32_t store = 0;
    const bool ok = dlg->Execute(entry, 2000, store, [&] {
        Services->ShowModal(Owner);
        return pressedOk;
    });
    ASSERT_TRUE(ok);
    EXPECT_FALSE(shot.empty());
    EXPECT_EQ(entry->GetValue(u"key"), u"mainprop");
    // Of the nine cells only the four arrows count as variants; the select-all mark in the centre
    // adds none.
    EXPECT_EQ(entry->GetVariantCount(), 4) << "up, left, right and down";
    EXPECT_EQ(entry->GetValue(u"group"), u"GroupCustom");
}


// The Buttons block's "Choose preset" opens the list of presets in its popup; a pushed click on
// the fifth (four columns of paired and double arrows) makes the table four by two.
TEST_F(XvfbVariantBlocks, ThePresetListOpensUnderItsButtonAndAClickedPresetShapesTheTable)
{
    TRef<TIniFile> doc = test::IniDocFromText(
        "[Main]\nobject TheEffect:AnEffect\n  object mine:custom\n    key=checked\n"
        "    caption=Mine\n  end\nend\n");
    auto cat = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
    TEffectProp* entry = cat->AddCustomEffect();
    ASSERT_TRUE(entry);
    Services = static_cast<TDrawFormServices*>(CreateFormServices(3, false));
    Services->SetBoundsRect({20, 20, 520, 580});
    Services->SetCaption(u"KovTransitionDialog");
    auto* form = CreateDialogForm<TFrameDialogForm>(Services->RootControl);
    form->AddOkButton(u"OK");
    auto dlg = New<TKOVNewEffectDlg>(form->GetClientPanel(), true, 1920, 1080);
    dlg->Setup(true, true);
    dlg->SetGroups(u"GroupCustom");
    dlg->SetStores(u"EffStore_User,EffStore_Project");
    bool pressedOk = false;
    std::vector<uint8_t> listShot;
    // Filled in by a step once the block exists. The steps capture it by reference, so the later
    // ones see the value, and the wait for the popup tests it for null first.
    TPresetHelper* presets = nullptr;
    int32_t listTop = 0, buttonBottom = 0;
    // Takes the form services as a parameter because the popup has a window of its own: the click
    // must go to that window, with a position relative to that window's root.
    auto clickIn = [](TFormServices* s, TFrameControl* c) {
        const TPoint at = c->ClientToScreen(c->Width() / 2, c->Height() / 2);
        const TPoint o = s->RootControl->ClientToScreen(0, 0);
        test::TUiDriver::Click(test::TUiDriver::WindowOf(s), at.X - o.X, at.Y - o.Y);
    };
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script({
        [this] { return Mapped(); },
        [&] {
            dlg->SetVariantType(2);
            return true;
        },
        [&] { return dlg->ButtonBlock && dlg->ButtonBlock->PresetButton; },
        [&] {
            presets = dlg->ButtonBlock->Presets;
            clickIn(Services, dlg->ButtonBlock->PresetButton);
            return true;
        },
        [&] { return presets && presets->Popup && presets->Popup->IsShown(); },
        [&] {
            // IsShown is the toolkit's view only; this step also waits until SDL has the popup's
            // window on the screen, so that the shot and the click find it.
            SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(presets->Popup->FormServices));
            return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
        },
        [&] {
            // Shot flushes only the dialog's window, so the popup is drawn up to date here.
            presets->Popup->FormServices->FlushUpdates();
            listShot = Shot("transition-preset-list.png");
            // Both edges are read while the list is open, because the click below closes it.
            listTop = presets->ListView->ClientToScreen(0, 0).Y;
            buttonBottom = OnScreen(dlg->ButtonBlock->PresetButton).Bottom;
            clickIn(presets->Popup->FormServices, presets->Entries[4].Tile);
            return true;
        },
        [&] { return dlg->ButtonBlock->Cols == 4 && !presets->Popup->IsShown(); },
        [&] {
            Shot("transition-preset-applied.png");
            pressedOk = true;
            Services->Close(true);
            return true;
        },
    });
    int32_t store = 0;
    const bool ok = dlg->Execute(entry, 2000, store, [&] {
        Services->ShowModal(Owner);
        return pressedOk;
    });
    ASSERT_TRUE(ok);
    ASSERT_FALSE(listShot.empty());
    // One pixel of overlap is allowed, as for a shared border: with the button ending at 200, a
    // list starting at 199 passes and one at 198 does not.
    EXPECT_GE(listTop, buttonBottom - 1) << "the list opened under its button";
    EXPECT_EQ(dlg->ButtonBlock->Rows, 2);
    EXPECT_EQ(entry->GetVariantCount(), 8) << "eight arrow cells, no select-all";
}


// Turns list events into a plain call. The event's kind and arguments are dropped, so On has to
// look at the state itself to see whether the event matters.
class TMenuCaseListWatch : public TEventHandler {
public:
    void HandleEvent(TRefObject*, int32_t, void*) override
    {
        if (On)
            On();
    }
    std::function<void()> On;
};

// A step for the popup menu's loop: true once it acted.
std::function<bool()> GMenuStep;

// Installed as the popup menu's wait function, so it runs once per turn of the menu's loop: it
// tries the pending step, then handles one message or sleeps briefly.
void MenuStepWait()
{
    // Cleared only after the call has returned true, so the step clicks once and the function
    // object is not destroyed while it runs.
    if (GMenuStep && GMenuStep())
        GMenuStep = nullptr;
    TMsg msg;
    // The message is only looked at here and left for MenuLoopTakeMessage to take.
    if (WndAPI->PeekMessage(msg, 0, 0, 0, PM_NOREMOVE))
        MenuLoopTakeMessage();
    else
        SDL_WaitEventTimeout(nullptr, 20);
}

// The transitions page of the project options with the user's catalogue holding "mine": a
// right click on it opens the page's menu, "Create transition" opens the transition dialog
// over the page, Buttons there shows the 3 x 3 table of arrows, and Ok lists the new
// transition under the user's category. Mouse input is pushed as SDL events.
TEST_F(XvfbVariantBlocks, TheMenuOfAUserTransitionCreatesAButtonTransition)
{
    namespace fs = std::filesystem;
    // The process id keeps runs at the same time apart; the removal that follows clears what an
    // earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("kov-xvfb-menu-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the page reads it.
    std::ofstream(dir / "effectstore.ini", std::ios::binary)
        << "[Main]\nobject TheEffect:AnEffect\n  time=2000\n"
           "  object push:push\n    caption=Push\n    group=GroupMotion\n  end\nend\n";
    std::ofstream(dir / "effectuser.ini", std::ios::binary)
        << "[Main]\nobject TheEffect:AnEffect\n  time=2000\n"
           "  object mine:custom\n    caption=Mine\n    group=GroupCustom\n  end\nend\n";
    const UnicodeString folder = UTF8ToUnicode(dir.string());
    // A copy of the current seam in which only ExpandPath changes. A path such as
    // "%effects%/effectuser.ini" loses its first 9 characters and becomes the temporary folder
    // plus "/effectuser.ini"; other paths pass unchanged.
    TTransitionsSeam seam = TransitionsSeam().Get();
    seam.ExpandPath = [folder](const UnicodeString& path) {
        UnicodeString p = path;
        if (p.compare(0, 9, u"%effects%") == 0)
            p = folder + p.substr(9);
        return p;
    };
    // Optional so that the redirection can be ended by hand at the end, after the page and before
    // the folder goes.
    std::optional<TSeamScope<TTransitionsSeam>> effectsFolder;
    effectsFolder.emplace(TransitionsSeam(), std::move(seam));
    auto project = New<TKovProject>();
    project->Effects->SetDefaultTime(u"2000");
    project->Slides->AddNew(false)->SetDuration(3000);
    project->Slides->WriteTimes(project->Document()->ForceSection(u"Times"));

    Services = static_cast<TDrawFormServices*>(CreateFormServices(3, false));
    Services->SetBoundsRect({300, 20, 780, 420});
    Services->SetCaption(u"KovTransitionsMenu");
    auto* form = CreateDialogForm<TFrameDialogForm>(Services->RootControl);
    form->AddOkButton(u"OK");
    auto page = New<TKOVProjEffectHelper>(form->GetClientPanel(), false, project.Get(), nullptr);
    page->Reload();
    TFrameListItem* mineRow = page->List->FindEffectNode(u"mine")->Item;
    ASSERT_TRUE(mineRow);

    std::vector<uint8_t> menuShot, tableShot, listShot;
    std::vector<TRect> icons;
    UnicodeString created;
    bool menuItemEnabled = false;
    // The popup menu runs a loop of its own that holds posted calls back: its step runs from
    // the loop's wait, once the menu shows.
    GMenuStep = [&] {
        // No level is open until the right click has taken effect, and a menu not yet painted
        // would give an empty picture. In both cases false lets the next wait try again.
        const auto levels = OpenMenuLevels();
        if (levels.size() != 1 || levels[0].Form->ServiceForm->RepaintCount == 0)
            return false;
        const TMenuLevelInfo l = levels[0];
        l.Form->FlushUpdates();
        menuShot = Shot("transitions-menu.png");
        // Only recorded here and checked after the modal run, when all windows have closed.
        menuItemEnabled = !l.Menu->Rows.empty() && !(l.Menu->Rows[0]->Flags & mfDisabled) &&
                          l.Menu->Rows[0]->Caption == u"Create transition";
        const TRect r = l.RowRect(0);  // "Create transition"
        test::TUiDriver::Click(test::TUiDriver::WindowOf(l.Form), r.Left + 12,
                               (r.Top + r.Bottom) / 2);
        return true;
    };
    // Once the dialog is gone and the list shows a new choice: one look at the list, then the
    // page's window closes. (A script polling through the dialog's close would keep its
    // modal run from ending.)
    auto watch = New<TMenuCaseListWatch>();
    watch->On = [&] {
        TEffectProp* chosen = page->List->GetSelectedEffect();
        // Skips events that come while the dialog is open, without a selection or with the old
        // effect still chosen. Once created is filled, later events are ignored too, so the shot
        // and the close are posted once.
        if (page->ActiveDialog || !chosen || chosen->GetName() == u"mine" || !created.empty())
            return;
        created = chosen->GetName();
        // Posted rather than done at once, so the list finishes handling its event before it is
        // drawn and its window closed.
        Post([&] {
            Services->FlushUpdates();
            listShot = Shot("transitions-menu-listed.png");
            Services->Close(true);
        });
    };
    // Listening to both events is harmless, as On decides by the list's state and acts once.
    page->List->GetEvents()->Add(fcActiveControlChanged, watch.Get());
    page->List->GetEvents()->Add(fcChange, watch.Get());
    test::BeginMenuWait(&MenuStepWait);
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script(
        {
            [this] { return Mapped(); },
            [] {
                std::system("xdotool search --sync --name KovTransitionsMenu windowfocus --sync");
                return true;
            },
            [this] { return Services->IsActive(); },
            [&] {
                // A right click on the user's transition.
                const TPoint s = mineRow->ClientToScreen(mineRow->Width() - 12, mineRow->Height() / 2);
                const TPoint o = Services->RootControl->ClientToScreen(0, 0);
                const uint32_t win = test::TUiDriver::WindowOf(Services);
                // The pointer is moved onto the row before the button goes down, in the order a
                // real mouse would report it.
                test::TUiDriver::Move(win, s.X - o.X, s.Y - o.Y);
                test::TUiDriver::Button(win, s.X - o.X, s.Y - o.Y, true, SDL_BUTTON_RIGHT);
                test::TUiDriver::Button(win, s.X - o.X, s.Y - o.Y, false, SDL_BUTTON_RIGHT);
                return true;
            },
            [&] { return !menuShot.empty(); },  // the menu's own loop took its step
            [&] {
                // The dialog has its own window, so Mapped, which looks at the page's, cannot tell
                // when it is ready; its form services are asked for their repaints instead.
                if (!page->ActiveDialogForm)
                    return false;
                auto* f = static_cast<TDrawFormServices*>(
                    FormServicesOf(page->ActiveDialogForm->GetClientPanel()));
                return f && f->ServiceForm->RepaintCount > 0;
            },
            [&] {
                page->ActiveDialog->SetVariantType(2);  // "Buttons"
                return true;
            },
            [&] {
                // Read anew on each try, because the dialog and its table appear only as the page
                // builds them.
                TKOVNewEffectDlg* dlg = page->ActiveDialog;
                return dlg && dlg->ButtonBlock && dlg->ButtonBlock->Table &&
                       dlg->ButtonBlock->Table->Buttons.size() == 9;
            },
            [&] {
                TFormServices* f = FormServicesOf(page->ActiveDialogForm->GetClientPanel());
                // The dialog is the window of interest here, and Shot would flush only the page
                // beneath it.
                static_cast<TDrawFormServices*>(f)->FlushUpdates();
                for (TFrameButton* b : page->ActiveDialog->ButtonBlock->Table->Buttons) {
                    TFrameControl* image = b->GetCaption()->FindControl(u"FrameImage", false);
                    icons.push_back(image ? OnScreen(image) : TRect{});
                }
                tableShot = Shot("transitions-menu-create-buttons.png");
                return true;
            },
            [] {
                std::system("xdotool search --sync --name 'Create transition' windowfocus --sync");
                return true;
            },
            [&] {
                TFormServices* f = FormServicesOf(page->ActiveDialogForm->GetClientPanel());
                if (!f->IsActive())
                    return false;
                TFrameControl* ok =
                    page->ActiveDialogForm->ButtonsPanel()->FindControl(OkButtonName, false);
                if (ok) {
                    // The X server's own pointer, as a user's hand moves it.
                    const TPoint q = ok->ClientToScreen(ok->Width() / 2, ok->Height() / 2);
                    // xdotool moves the server's pointer in screen coordinates, so the window's
                    // origin is not subtracted as it is for the pushed SDL clicks.
                    std::system(("xdotool mousemove " + std::to_string(q.X) + " " +
                                 std::to_string(q.Y) + " click 1").c_str());
                }
                return ok != nullptr;
            },
        },
        40000);
    Services->ShowModal(Owner);
    test::EndMenuWait();
    GMenuStep = nullptr;
    // The handler's function refers to locals of this test, so it is detached before the page is
    // torn down and its list can raise further events.
    page->List->GetEvents()->RemoveHandler(watch.Get());
    EXPECT_FALSE(listShot.empty());

    EXPECT_FALSE(menuShot.empty());
    EXPECT_TRUE(menuItemEnabled);
    ASSERT_EQ(icons.size(), 9u);
    // The arrows of the redrawn strip in their cells: up, left, right and down lean the way
    // they point.
    struct LeanCase { int32_t Cell; double X, Y; const char* Why; };
    constexpr LeanCase kLeans[] = {{1, 0, -1, "up"}, {3, -1, 0, "left"}, {5, 1, 0, "right"},
                                   {7, 0, 1, "down"}};
    for (const LeanCase& l : kLeans) {
        SCOPED_TRACE(l.Why);
        double dx = 0, dy = 0;
        ASSERT_TRUE(InkLean(tableShot, icons[size_t(l.Cell)], dx, dy));
        EXPECT_GT(dx * l.X + dy * l.Y, 0.03) << dx << "," << dy;
    }
    ASSERT_FALSE(created.empty());
    EXPECT_NE(created, u"mine");
    TEffectProp* made = page->List->GlobalEffects->FindStoredEffect(created);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetValue(u"key"), u"mainprop");
    EXPECT_EQ(made->GetVariantCount(), 4);
    TTreeItem* node = page->List->FindEffectNode(created);
    ASSERT_TRUE(node && node->Parent) << "listed under a category";
    // Comparing the parent nodes themselves shows that the new transition landed in the same
    // category as "mine", whatever that category is called.
    EXPECT_EQ(node->Parent, page->List->FindEffectNode(u"mine")->Parent) << "the user's category";
    EXPECT_EQ(TIniList::ReadString(page->ChangedNames.Get(), created, u""), u"1");
    // The page goes first, while paths still lead to the temporary folder; then the redirection
    // ends, and last the folder is deleted.
    page.Reset();
    effectsFolder.reset();
    std::error_code ec;
    // With an error code the removal does not throw, so a leftover folder cannot fail the test.
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace kov

// The colour dialog on a real X server (RunOnXvfb.sh), input pushed as SDL events: a colour
// button opens the dialog, a click in the picker box makes the new-colour swatch that point's
// colour (read from a screenshot), live preview repaints the button behind the dialog, Ok
// repaints it and fires its events once. The pipette dragged over a pure red window reads red.
// Runs only where the test command set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps PNG copies.
#include "ControlLibTestUtil.h"
#include "GuiBackEndScopes.h"
#include "GuiTestUtil.h"
#include "KovTest.h"
#include "UiDriver.h"
#include "qxDrawFormServices.h"
#include "qxColorProfile.h"
#include "qxFrameColorControls.h"
#include "qxFrameColorHelper.h"
#include "qxFrameControlStyles.h"
#include "qxFrameDialogForm.h"
#include "qxStdFrameControls.h"
#include "qxStdTabControl.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kov {
namespace {

// Each test queues a list of steps with the UI driver and then enters a modal call, so the steps
// run while that call is still on the stack. A step returns false until what it waits for has
// happened, and true once its work is done. The steps leave screen points, colours and raw
// screenshots in the test's locals, and most checks run on those after the modal call returns. The
// fixture hooks the form allocator so that a step can reach a dialog the test did not create
// itself. Screenshots cover the whole screen, so pixels are looked up by screen coordinates, while
// pushed mouse events take coordinates relative to their window.
constexpr int kColorShotWidth = 640;  // "-screen 0 640x480x24"

// The last form services made, so the test can find the dialog's form.
TFormServicesAllocator GSavedColorAllocator = nullptr;
// The hook in SetUp overwrites this for each form it makes. It may therefore hold the test's own
// window before the dialog exists, which is why the first test compares it with Services.
TFormServices* GLastColorForm = nullptr;

class TChangeCounter : public TEventHandler {
public:
    void HandleEvent(TRefObject*, int32_t code, void*) override
    {
        if (code == fcChange) {
            ++Count;
            if (OnChange)
                OnChange();
        }
    }
    int32_t Count = 0;
    // Runs inside the event, after Count has gone up, so a callback can already read the new
    // count. Left empty, the handler only counts.
    std::function<void()> OnChange;
};

class XvfbColorDialog : public test::GuiAppTest {
protected:
    // The order matters: Owner is made before the hook goes in, so it is never recorded as the
    // last form, and the current allocator is saved first because the hook calls it to make the
    // real form.
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
        Owner = CreateFormServices(0, false);
        GSavedColorAllocator = DrawBackEnd().FormServices;
        // The lambda captures nothing and works through the two globals: the saved allocator makes
        // the form, and the result is noted before it is passed on unchanged.
        test::BeginFormServices([](uint8_t kind, TColor32 color) {
            GLastColorForm = GSavedColorAllocator(kind, color);
            return GLastColorForm;
        });
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp skipped the test. Without a test X server
        // nothing below was set up, so there is nothing to undo.
        if (!test::OnXvfb())
            return;
        test::EndFormServices();
        GLastColorForm = nullptr;
        // The window goes before the Owner it was shown modally for. Services is still null in a
        // test that made no window of its own.
        if (Services)
            Free(Services);
        if (Owner)
            Free(Owner);
        Pump();
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    // True once the form's SDL window exists, is shown and has been painted at least once. A null
    // pointer or another kind of form services fails the cast and gives false, so steps can poll
    // this from the start.
    static bool MappedForm(TFormServices* s)
    {
        auto* d = dynamic_cast<TDrawFormServices*>(s);
        if (!d)
            return false;
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(d));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) && d->ServiceForm->RepaintCount > 0;
    }
    // A control's point in its window's client pixels.
    static TPoint InWindow(TFormServices* s, TFrameControl* c, int32_t x, int32_t y)
    {
        // Both points are in screen coordinates, so their difference is relative to the window's
        // root. With the root at (4, 4) and the control's point at (30, 25), the result is (26,
        // 21), which is what a mouse event for that window needs.
        const TPoint p = c->ClientToScreen(x, y);
        const TPoint o = s->RootControl->ClientToScreen(0, 0);
        return {p.X - o.X, p.Y - o.Y};
    }
    // Returns the whole screen as bare RGB bytes, three per pixel, rows from the top, with no
    // header. A failed capture is reported but does not stop the script, so callers check the size
    // before they trust a pixel.
    std::vector<uint8_t> Shot(const char* name)
    {
        const std::string file = "/tmp/kov_colour_shot.rgb";
        EXPECT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()), 0);
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
        // Removed after reading, so that a later capture that fails cannot pass off this picture
        // as its own.
        std::remove(file.c_str());
        return rgb;
    }
    static uint32_t At(const std::vector<uint8_t>& rgb, TPoint p)
    {
        // Row times width plus column, times three bytes. For the point (2, 1) that is (1 * 640 +
        // 2) * 3 = 1926, so red, green and blue are bytes 1926 to 1928.
        const size_t i = size_t((p.Y * kColorShotWidth + p.X) * 3);
        // The result for a pixel beyond the data has its top byte set, which no real 0xRRGGBB
        // value has, so it cannot match a colour masked to 24 bits.
        if (i + 2 >= rgb.size())
            return 0xFFFFFFFFu;
        return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
    }
    TFormServices* Owner = nullptr;
    TDrawFormServices* Services = nullptr;
};

TEST_F(XvfbColorDialog, ASwatchButtonOpensTheDialogAndOkTakesThePickedColour)
{
    Services = static_cast<TDrawFormServices*>(CreateFormServices(3, false));
    Services->SetBoundsRect({4, 4, 636, 476});
    Services->SetCaption(u"KovColourOwner");
    auto* dlg = CreateDialogForm<TFrameDialogForm>(Services->RootControl);
    dlg->AddOkButton(u"OK");
    TFrameButton* button = FrameButtonFactory(dlg->GetClientPanel()->CreateChildFrame(), u"c");
    button->SetAutoWidth(0);
    button->SetAutoHeight(0);
    button->SetBoundsRect({2, 2, 42, 32});
    TColorDlgHelper* helper = ColorDlgHelperOf(button);
    // Opaque blue to start with. The check after the dialog that boxColour differs from it proves
    // that the click really chose another colour.
    helper->SetColor(0xFF0000FFu);
    helper->LivePreview = true;
    // Two counters, because the events mean different things here: the helper's show that live
    // preview arrived while the dialog was open, the button's show that Ok was taken.
    auto helperEvents = New<TChangeCounter>(), buttonEvents = New<TChangeCounter>();
    helper->GetEvents()->Add(fcChange, helperEvents.Get());
    button->GetEvents()->Add(fcChange, buttonEvents.Get());

    TFormServices* dialogForm = nullptr;
    TFrameColorDlgPanel* panel = nullptr;
    std::vector<uint8_t> dialogShot, previewShot, doneShot;
    TPoint newSwatch, buttonSwatch;
    TColor32 boxColour = 0;
    int32_t previewEvents = 0;
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    auto win = [](TFormServices* s) {
        return test::TUiDriver::WindowOf(static_cast<TDrawFormServices*>(s));
    };
    // Queued before ShowModal, which blocks. The first step therefore waits for the window to be
    // mapped before anything is sent to it.
    ui.Script({
        [&] { return MappedForm(Services); },
        [&] {
            std::system("xdotool search --sync --name KovColourOwner windowfocus --sync");
            return true;
        },
        [&] {
            const TPoint b = InWindow(Services, button, button->Width() / 2, button->Height() / 2);
            test::TUiDriver::Click(win(Services), b.X, b.Y);
            return true;
        },
        [&] {
            // The dialog is the newest form, once it shows.
            if (!GLastColorForm || GLastColorForm == Services || !MappedForm(GLastColorForm))
                return false;
            dialogForm = GLastColorForm;
            // The cast gives null both when no such control is found and when it is of another
            // type. The step then returns false instead of going on with a null panel.
            panel = dynamic_cast<TFrameColorDlgPanel*>(
                dialogForm->RootControl->FindControl(u"colordialog", true));
            if (!panel)
                return false;
            dialogForm->FlushUpdates();
            if (std::getenv("KOV_COLOUR_DEBUG")) {
                auto pr = [](const char* n, TFrameControl* c) {
                    const TRect r = c->GetBoundsRect();
                    std::fprintf(stderr, "%s %d,%d,%d,%d vis %d\n", n, r.Left, r.Top, r.Right,
                                 r.Bottom, int(c->GetVisible()));
                };
                pr("tabs", panel->Tabs);
                pr("page", panel->Page1->Parent());
                pr("page1", panel->Page1);
                pr("box", panel->Page1->Box);
                pr("line", panel->Page1->Line);
            }
            Shot("colour-dialog-open.png");
            std::system("xdotool search --sync --name 'Color Dialog' windowfocus --sync");
            return true;
        },
        [&] { return dialogForm->IsActive(); },
        [&] {
            // A click in the box at a quarter across and a third down.
            TFrameColorPalette* box = panel->Page1->Box;
            const TPoint p = InWindow(dialogForm, box, box->Width() / 4, box->Height() / 3);
            if (std::getenv("KOV_COLOUR_DEBUG")) {
                std::fprintf(stderr, "click %d,%d win %u\n", p.X, p.Y, win(dialogForm));
                auto spy = New<TChangeCounter>();
                struct TSpy : TEventHandler {
                    void HandleEvent(TRefObject*, int32_t code, void* param) override
                    {
                        auto* m = static_cast<TMouseEx*>(param);
                        std::fprintf(stderr, "box mouse kind %d button %d at %d,%d\n", m->Kind,
                                     m->Button, m->Pos.X, m->Pos.Y);
                    }
                };
                // Static, so the one spy outlives this step and can listen on several controls at
                // once. It is added for fcMouseEvent alone, which is what makes its cast of param
                // to TMouseEx valid.
                static TRef<TSpy> s = New<TSpy>();
                box->GetEvents()->Add(fcMouseEvent, s.Get());
                panel->GetEvents()->Add(fcMouseEvent, s.Get());
                panel->Page1->GetEvents()->Add(fcMouseEvent, s.Get());
                panel->Tabs->GetEvents()->Add(fcMouseEvent, s.Get());
                dialogForm->RootControl->GetEvents()->Add(fcMouseEvent, s.Get());
                std::fprintf(stderr, "enabled page %d box %d\n", int(panel->Page1->IsEnabled()),
                             int(box->IsEnabled()));
            }
            test::TUiDriver::Click(win(dialogForm), p.X, p.Y);
            return true;
        },
        [&] {
            if (std::getenv("KOV_COLOUR_DEBUG"))
                std::fprintf(stderr, "caret %d,%d new %08x box %08x\n",
                             panel->Page1->Caret->Point.X, panel->Page1->Caret->Point.Y,
                             panel->Sample->GetNewColor(),
                             Color3ToColor32(panel->Page1->GetColor(), 255));
            // X of 0 is taken to mean that the click has not been handled yet. The click aims a
            // quarter of the way across the box, well away from the left edge.
            if (panel->Page1->Caret->Point.X == 0)
                return false;
            // Read afresh at each try, and the step ends only when the sample agrees with the
            // page. The later checks thus compare against a colour both controls had settled on.
            boxColour = Color3ToColor32(panel->Page1->GetColor(), 255);
            return panel->Sample->GetNewColor() == boxColour;
        },
        [&] {
            // Both windows are flushed before the capture, since one screenshot has to show the
            // dialog's new swatch and the button repainted behind it.
            dialogForm->FlushUpdates();
            Services->FlushUpdates();
            TFrameColorPanel* sw = panel->Sample->NewSwatch;
            // These two points stay in screen coordinates, without InWindow, because they index a
            // picture of the whole screen.
            newSwatch = sw->ClientToScreen(sw->Width() / 2, sw->Height() / 2);
            buttonSwatch = helper->ClientToScreen(helper->Width() / 2, helper->Height() / 2);
            // Taken before Ok is clicked, so that only events from the live preview are counted.
            previewEvents = helperEvents->Count;
            dialogShot = Shot("colour-dialog.png");
            return true;
        },
        [&] {
            TFrameButton* ok = panel->Modal->OkButton;
            const TPoint p = InWindow(dialogForm, ok, ok->Width() / 2, ok->Height() / 2);
            test::TUiDriver::Click(win(dialogForm), p.X, p.Y);
            return true;
        },
    });
    // Ok: the button fires its change once the swatch has its colour; the screenshot then
    // shows the repainted button, and the test's window closes.
    buttonEvents->OnChange = [&] {
        Services->FlushUpdates();
        doneShot = Shot("colour-button-after-ok.png");
        Services->Close(true);
    };
    Services->ShowModal(Owner);
    ASSERT_NE(panel, nullptr) << "the dialog opened";
    EXPECT_EQ(helper->GetColor(), boxColour);
    EXPECT_NE(boxColour, 0xFF0000FFu);
    ASSERT_GE(dialogShot.size(), size_t(kColorShotWidth * 480 * 3));
    EXPECT_EQ(At(dialogShot, newSwatch), boxColour & 0xFFFFFF)
        << "the new swatch shows the point's colour";
    EXPECT_GE(previewEvents, 1) << "live preview reached the helper while the dialog ran";
    {
        const uint32_t behind = At(dialogShot, buttonSwatch);
        // The shifts pick blue, green and red in turn. For 0x336699 a shift of 8 gives 0x66, or
        // 102, so 100 to 104 would pass.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((behind >> shift) & 255), int((boxColour >> shift) & 255), 2)
                << "live preview repainted the button behind the dialog, " << std::hex << behind;
    }
    EXPECT_EQ(buttonEvents->Count, 1) << "Ok fires the button's event once";
    ASSERT_GE(doneShot.size(), size_t(kColorShotWidth * 480 * 3));
    // The swatch is drawn as an image: a channel may round by one.
    const uint32_t seen = At(doneShot, buttonSwatch);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((seen >> shift) & 255), int((boxColour >> shift) & 255), 2)
            << "the button's swatch repainted, " << std::hex << seen;
}

TEST_F(XvfbColorDialog, WithADisplayProfileTheColourManagementSwitchShows)
{
    // The display profile is global state. The destructor clears it even when an ASSERT leaves the
    // test early, so it does not reach the next test.
    struct TProfileScope {
        TProfileScope() { SetDisplayColorProfile(AdobeRGBProfile, false); }
        ~TProfileScope() { SetDisplayColorProfile(nullptr, false); }
    } profile;
    ASSERT_TRUE(DisplayHasOwnProfile());
    TFrameColorDlgPanel* panel = nullptr;
    bool switchShown = false;
    std::vector<uint8_t> rgb;
    TPoint switchPoint{};
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script({
        [&] {
            // No comparison with a window of the test's own is needed here: Owner was made before
            // the hook, so the first form recorded is the dialog.
            if (!GLastColorForm || !MappedForm(GLastColorForm))
                return false;
            panel = dynamic_cast<TFrameColorDlgPanel*>(
                GLastColorForm->RootControl->FindControl(u"colordialog", true));
            return panel != nullptr;
        },
        [&] {
            switchShown = panel->ColorManagement && panel->ColorManagement->GetVisible();
            if (panel->ColorManagement) {
                TFrameControl* c = panel->ColorManagement;
                switchPoint = c->ClientToScreen(c->Width() / 2, c->Height() / 2);
            }
            GLastColorForm->FlushUpdates();
            rgb = Shot("colour-dialog-managed.png");
            // Closing without accepting makes ExecuteColorDialog return false. It comes last
            // because the switch must still be on screen for the capture.
            GLastColorForm->Close(false);
            return true;
        },
    });
    TColor32 colour = 0xFF336699u;
    EXPECT_FALSE(ExecuteColorDialog(Owner, colour, false, nullptr));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(switchShown) << "the switch shows with a display profile of its own";
    EXPECT_EQ(colour, 0xFF336699u) << "closed without Ok: the colour stays";
    ASSERT_GE(rgb.size(), size_t(kColorShotWidth * 480 * 3));
    // Compares the middle of the switch with a point 40 pixels above it; if nothing were drawn
    // there, both would show the same background.
    EXPECT_NE(At(rgb, switchPoint), At(rgb, {switchPoint.X, switchPoint.Y - 40}))
        << "something is drawn where the switch is";
}

TEST_F(XvfbColorDialog, ThePipetteReadsARedWindow)
{
    // Placed clear of the pipette's form, which spans 20 to 220 across, so the form cannot cover
    // the red pixels.
    SDL_Window* red = SDL_CreateWindow("red", 300, 200, 64, 48, SDL_WINDOW_SHOWN);
    ASSERT_TRUE(red);
    Services = static_cast<TDrawFormServices*>(CreateFormServices(3, false));
    Services->SetBoundsRect({20, 20, 220, 160});
    Services->SetCaption(u"KovPipette");
    auto* dlg = CreateDialogForm<TFrameDialogForm>(Services->RootControl);
    dlg->AddOkButton(u"OK");
    auto* pipette =
        HandToParent(new TFramePipette(dlg->GetClientPanel()->CreateChildFrame()), u"pipette");
    pipette->SetBoundsRect({4, 4, 44, 44});
    // Starts as a colour that is not red, so the final checks fail if the pipette never delivers a
    // sample.
    TFColor picked{1, 2, 3};
    int32_t x = 0, y = 0;
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    auto events = New<TChangeCounter>();
    pipette->GetEvents()->Add(fcChange, events.Get());
    uint32_t win = 0;  // once the window exists
    TPoint origin{};
    ui.Script({
        [&] { return MappedForm(Services); },
        [&] {
            std::system("xdotool search --sync --name KovPipette windowfocus --sync");
            SDL_Surface* s = SDL_GetWindowSurface(red);
            SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 0, 0));
            SDL_UpdateWindowSurface(red);
            // Asks where the window really is, as it need not be exactly where it was requested;
            // the drag target is worked out from this.
            SDL_GetWindowPosition(red, &x, &y);
            origin = Services->RootControl->ClientToScreen(0, 0);
            win = test::TUiDriver::WindowOf(Services);
            // Press on the pipette, then drag (left button held) over the red window.
            const TPoint p = InWindow(Services, pipette, 20, 20);
            test::TUiDriver::Move(win, p.X, p.Y);
            test::TUiDriver::Button(win, p.X, p.Y, true);
            return true;
        },
        [&] { return pipette->IsPicking(); },
        [&] {
            SDL_Event e{};
            e.type = SDL_MOUSEMOTION;
            // The motion is sent to the pipette's window although the pointer is over the red one,
            // as happens during a drag with the button held. Its coordinates are relative to that
            // window and run past its edge: with red at (300, 200) and the origin at (20, 20),
            // they are (310, 200).
            e.motion.windowID = win;
            e.motion.state = SDL_BUTTON_LMASK;
            e.motion.x = x + 30 - origin.X;
            e.motion.y = y + 20 - origin.Y;
            SDL_PushEvent(&e);
            return true;
        },
        [&] {
            picked = pipette->GetPicked();
            return picked.r == 255 && picked.g == 0 && picked.b == 0;
        },
        [&] {
            // Released at the same point as the drag, and only after red was read, so that letting
            // go cannot end the picking before the sample is taken.
            test::TUiDriver::Button(win, x + 30 - origin.X, y + 20 - origin.Y, false);
            return true;
        },
        [&] { return !pipette->IsPicking(); },
        [&] {
            test::TUiDriver::Enter(win);
            return true;
        },
    });
    Services->ShowModal(Owner);
    EXPECT_EQ(picked.r, 255);
    EXPECT_EQ(picked.g, 0);
    EXPECT_EQ(picked.b, 0);
    EXPECT_GE(events->Count, 2) << "a sample on the press and on the drag";
    SDL_DestroyWindow(red);
}

}  // namespace
}  // namespace kov

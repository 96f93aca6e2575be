// The preferences dialog on a real X server (RunOnXvfb.sh), input pushed as SDL events: Shift+
// Ctrl+P opens it over the main window, a click on the Timeline tab shows that page (its colour
// swatch in the clip colour and its captions in a screenshot of the dialog), and Escape closes
// it without applying anything. Runs only where the test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "GuiBackEndScopes.h"
#include "UnitPreferences2.h"
#include "qxDrawMenus.h"
#include "qxForms.h"
#include "qxFrameTabPanel.h"
#include "qxTabOptionsList.h"
#include "qxUTF8.h"
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kov {
namespace {

// The dialog is modal, so the test queues its work up front as pairs of a condition and an action,
// then pushes the shortcut. PrefsModalWait, the back end's wait hook while a modal window runs,
// works through this queue. The first step clicks a tab, the second measures a screenshot and
// pushes Escape. The test body then checks the flags and notes they leave behind.
test::TXvfbSteps GPrefsSteps;
void (*GPrefsSavedModalWait)() = nullptr;

void PrefsModalWait()
{
    // The fallback closes the dialog as cancelled, so a step whose condition is not met cannot
    // leave the modal loop running. Either pointer may be null by then.
    GPrefsSteps.RunNext("the dialog never reached the state the next step waits for", [] {
        if (CurrentMainFrame() && CurrentMainFrame()->OpenPreferences)
            CurrentMainFrame()->OpenPreferences->FormServices->Close(false);
    });
    test::WaitAsBefore(GPrefsSavedModalWait);
}

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    // Compares the three low bytes and ignores the top one. With tolerance 3, a byte of 0xA6 (166)
    // accepts 163 to 169.
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

class XvfbPreferences : public test::XvfbMainWindowTest {
protected:
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        PumpRounds = 250;
        // Taken before the hook is replaced, because PrefsModalWait passes the earlier wait on to
        // WaitAsBefore.
        GPrefsSavedModalWait = DrawBackEnd().ModalWait;
        test::BeginModalWait(&PrefsModalWait);
        GPrefsSteps.clear();
    }
    void TearDown() override
    {
        test::XvfbMainWindowTest::TearDown();
        if (!test::OnXvfb())
            return;
        test::EndModalWait();
        // The queued steps capture the test's locals by reference, so none may outlive it.
        GPrefsSteps.clear();
    }
};

TEST_F(XvfbPreferences, TimelinePageShowsItsRowsAndEscapeAppliesNothing)
{
    ASSERT_NE(Open(), nullptr);
    const uint32_t main = WindowOf(Services);
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(main);
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    Services->FlushUpdates();
    bool clicked = false, looked = false;
    auto dialog = [&] { return Frame ? Frame->OpenPreferences : nullptr; };
    // RepaintCount is needed besides the shown flag: a window can be shown before its form has
    // painted.
    auto painted = [&] {
        TKovPreferencesFrame* d = dialog();
        auto* s = d ? static_cast<TDrawFormServices*>(d->FormServices) : nullptr;
        SDL_Window* w = s ? SDL_GetWindowFromID(WindowOf(s)) : nullptr;
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) && s->ServiceForm->RepaintCount > 0;
    };
    // The Timeline tab, clicked where it shows.
    GPrefsSteps.push_back({painted, [&] {
        TKovPreferencesFrame* d = dialog();
        TFrameTab* tab = d->TabPanel->GetTabList()->GetTab(ppTimeline + 1);
        // Clicks take window coordinates: a tab centre at (340, 120) in a dialog at (300, 90)
        // gives (40, 30).
        const TPoint origin = d->ClientToScreen(0, 0);
        const TPoint p = tab->ClientToScreen(tab->Width() / 2, tab->Height() / 2);
        PushClick(WindowOf(d->FormServices), p.X - origin.X, p.Y - origin.Y);
        clicked = true;
    }});
    GPrefsSteps.push_back({[&] { return painted() && dialog()->ActivePage() == ppTimeline; }, [&] {
        TKovPreferencesFrame* d = dialog();
        auto* s = static_cast<TDrawFormServices*>(d->FormServices);
        // Up to five waits of 20 ms let the new page reach the screen. The null argument leaves
        // waiting events in the queue.
        for (int i = 0; i < 5; ++i) {
            s->FlushUpdates();
            SDL_WaitEventTimeout(nullptr, 20);
        }
        SDL_Rect r{};
        SDL_Window* w = SDL_GetWindowFromID(WindowOf(s));
        SDL_GetWindowPosition(w, &r.x, &r.y);
        SDL_GetWindowSize(w, &r.w, &r.h);
        const test::TXvfbShot shot = test::XvfbScreenshot("preferences_timeline", &r);
        // Pixels are read at screen positions, so the whole screen is required. A failure leaves
        // only this lambda, with looked still false.
        ASSERT_GE(shot.Rgb.size(), size_t(1280 * 1024 * 3)) << "no screenshot";
        // The swatch of the chosen element: the clip colour, RGB(166, 220, 191).
        int32_t swatch = 0, ink = 0;
        // The background sample, 20 pixels in from the right edge at half height; ink counts
        // pixels that differ from it.
        const uint32_t face = shot.Packed(r.x + r.w - 20, r.y + r.h / 2);
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) {
                swatch += Near(shot.Packed(x, y), 0xA6DCBF, 3);
                ink += !Near(shot.Packed(x, y), face, 24);
            }
        EXPECT_GT(swatch, 200) << "the colour row shows the clip colour";
        EXPECT_GT(ink, 3000) << "captions, rows and tabs are drawn";
        looked = true;
        PushKey(WindowOf(s), SDLK_ESCAPE, true, 0);
        PushKey(WindowOf(s), SDLK_ESCAPE, false, 0);
    }});
    // Pushed key events do not update SDL's own modifier state, so it is set separately.
    SDL_SetModState(SDL_Keymod(KMOD_LCTRL | KMOD_LSHIFT));
    PushKey(main, SDLK_p, true, KMOD_LCTRL | KMOD_LSHIFT);
    PushKey(main, SDLK_p, false, KMOD_LCTRL | KMOD_LSHIFT);
    ASSERT_TRUE(PumpUntil([&] { return NoteAt("Preferences:Open") >= 0; }));
    SDL_SetModState(KMOD_NONE);
    // A null dialog alone would also hold before opening, hence looked.
    EXPECT_TRUE(PumpUntil([&] { return looked && !dialog(); }));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(NoteAt("Preferences:Ok"), -1) << "Escape is Cancel";
    EXPECT_EQ(GetKovProgram()->SettingsPage, ppTimeline) << "the next opening starts there";
}

}  // namespace
}  // namespace kov

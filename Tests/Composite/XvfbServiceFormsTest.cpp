// Service forms under a real X server (RunOnXvfb.sh), input pushed as SDL events: a chain of
// real popup windows closes from the top down, a hint appears 16 pixels below the pointer with
// its border and face colours (screenshot), and a form reopened from its saved placement gets
// the same bounds. Runs only where the test command set KOV_XVFB_TEST (the CTest case
// Xvfb.ServiceFormsPopupsAndHints); KOV_SCREENSHOT_DIR keeps the hint's screenshot as a PNG.
#include "FormServicesTestUtil.h"
#include "FormTestUtil.h"
#include "GuiTestUtil.h"
#include "SysLock.h"
#include "qxDrawFormServices.h"
#include "qxFrameControlStyles.h"
#include "qxFrameHint.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kov {
namespace {

// Drives real service-form windows through SDL's event queue and checks what the forms, the
// windows and the screen then show. Make records each form in Made, and TearDown frees them from
// there. A test shows its forms, waits with PumpUntil until SDL reports the windows shown, and
// only then pushes events, which carry the id of the target window. A pushed event has no effect
// until the queue is pumped, so the pushes are followed by a PumpUntil on the state they should
// bring about.
class XvfbServiceForms : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        // The skip comes before the base SetUp, so a skipped test has set nothing up.
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped SetUp too; there is nothing to undo then, and
        // the base TearDown would have no matching SetUp.
        if (!test::OnXvfb())
            return;
        // Newest first, so that popups go before the owner they were opened from.
        for (auto it = Made.rbegin(); it != Made.rend(); ++it)
            Free(*it);
        Made.clear();
        Pump();
        DrawFormsWith3D = true;
        // A failed ASSERT in the hint test can leave the manual clock on, so it is switched off
        // here for the tests that follow.
        SetManualTime(false);
        test::GuiAppTest::TearDown();
    }
    TDrawFormServices* Make(uint8_t kind, const TRect& bounds)
    {
        auto* s = static_cast<TDrawFormServices*>(CreateFormServices(kind, false));
        s->SetBoundsRect(bounds);
        // From here on the fixture owns the form; a test that frees one itself must take it out of
        // Made first.
        Made.push_back(s);
        return s;
    }
    static uint32_t WindowId(TDrawFormServices* s)
    {
        return uint32_t(s->ServiceForm->Controller->ExistingHandle());
    }
    static bool Mapped(TDrawFormServices* s)
    {
        // The lookup gives null for an id without a window, so a form whose window is gone counts
        // as not mapped.
        SDL_Window* w = SDL_GetWindowFromID(WindowId(s));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }
    static void PushMouse(TDrawFormServices* s, uint32_t type, int32_t x, int32_t y)
    {
        SDL_Event e{};
        e.type = type;
        // SDL_Event is a union: motion and button events keep their window id and position in
        // different members, so the type decides which one is filled. Positions are relative to
        // the window.
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = WindowId(s);
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.windowID = WindowId(s);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }
    static void PushKey(TDrawFormServices* s, SDL_Keycode key)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = WindowId(s);
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&e);
    }
    std::vector<TDrawFormServices*> Made;
};

TEST_F(XvfbServiceForms, ARealPopupChainTakesKeysAndClosesTopDown)
{
    TDrawFormServices* a = Make(0, {20, 20, 320, 240});
    // b overlaps a and c overlaps b, and each popup is opened from the form before it, which makes
    // a chain of three.
    TDrawFormServices* b = Make(5, {60, 60, 200, 140});
    TDrawFormServices* c = Make(5, {120, 100, 260, 180});
    b->ServiceForm->Color = 0xFF4080C0;  // told apart on the screenshot
    c->ServiceForm->Color = 0xFFC08040;
    std::string keys;
    // Each handler adds its form's letter for key-down events alone, so the string tells which
    // form got the key.
    a->KeyHandler = [&](TKeyboardData& k) { keys += k.Kind == kdKeyDown ? "A" : ""; };
    b->KeyHandler = [&](TKeyboardData& k) { keys += k.Kind == kdKeyDown ? "B" : ""; };
    c->KeyHandler = [&](TKeyboardData& k) { keys += k.Kind == kdKeyDown ? "C" : ""; };
    a->SetCaption(u"KovServiceOwner");
    a->Show();
    ASSERT_TRUE(PumpUntil([&] { return Mapped(a); }));
    // Activation closes an owner's popups: the owner takes the focus before they open.
    ASSERT_EQ(std::system("xdotool search --sync --name KovServiceOwner windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return a->IsActive(); }));
    ASSERT_TRUE(b->ShowPopup(a));
    ASSERT_TRUE(c->ShowPopup(b));
    ASSERT_TRUE(PumpUntil([&] { return Mapped(b) && Mapped(c); }));
    EXPECT_EQ(b->ServiceForm->Kind, 4) << "popup-menu windows";
    // Waits up to 20 ms ten times so that late focus events are handled before the list is
    // checked. A null event pointer leaves the event in the queue for Pump to take.
    for (int i = 0; i < 10; ++i) {
        SDL_WaitEventTimeout(nullptr, 20);
        Pump();
    }
    // The list holds direct popups only: b is in it, while c was opened from b.
    ASSERT_EQ(a->PopupList.size(), 1u) << "the focus moving into the chain keeps it open";
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/popups.png").c_str());

    PushKey(a, SDLK_ESCAPE);
    ASSERT_TRUE(PumpUntil([&] { return !keys.empty(); }));
    EXPECT_EQ(keys, "C") << "the owner's key went to the top-most popup";

    std::string hidden;
    // The handler outlives the call to watch, so it copies s and name and refers only to hidden,
    // which lives as long as the test. The check of Visible lets hiding through and leaves showing
    // out.
    auto watch = [&](TDrawFormServices* s, char name) {
        auto log = New<test::TFormEventLog>(s->ServiceForm);
        log->OnEvent = [&hidden, s, name](int32_t code, void*) {
            if (code == fuVisible + 1 && !s->ServiceForm->Visible)
                hidden += name;
        };
        return log;
    };
    auto logB = watch(b, 'B');
    auto logC = watch(c, 'C');
    // The point 10, 10 in a is near 30, 30 on the screen, up and left of both popups, so this is a
    // press outside the chain.
    PushMouse(a, SDL_MOUSEBUTTONDOWN, 10, 10);
    PushMouse(a, SDL_MOUSEBUTTONUP, 10, 10);
    ASSERT_TRUE(PumpUntil([&] { return hidden.size() == 2; }));
    EXPECT_EQ(hidden, "CB");
    EXPECT_TRUE(PumpUntil([&] { return !Mapped(b) && !Mapped(c); })) << "the windows are gone";
    EXPECT_TRUE(Mapped(a));
}

TEST_F(XvfbServiceForms, HintAppearsBelowThePointerWithItsBorderAndFace)
{
    TDrawFormServices* a = Make(0, {40, 40, 360, 240});
    a->SetCaption(u"KovHintOwner");
    auto* control = new TFrameControl(a->RootControl->CreateChildFrame());
    Free(control);  // the root holds it
    control->SetBoundsRect({10, 10, 200, 60});
    SetControlHint(control, u"Saves the show");
    a->Show();
    ASSERT_TRUE(PumpUntil([&] { return Mapped(a); }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovHintOwner windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return a->IsActive(); }));
    // The clock is stopped before the pointer moves, so the hint's delay runs only when the test
    // advances the time.
    SetManualTime(true);
    PushMouse(a, SDL_MOUSEMOTION, 49, 30);
    PushMouse(a, SDL_MOUSEMOTION, 50, 30);
    TFrameControlHint* hint = FindControlHint(control);
    // The hint must have noted the pointer's position before the clock moves on; otherwise the
    // time would pass before its wait had begun.
    ASSERT_TRUE(PumpUntil([&] { return hint->ScreenPos.X != 0; }));
    AdvanceManualTime(1001);
    a->ServiceForm->Device()->ProcessUpdates();
    ASSERT_EQ(hint->State, 2);
    TFormServices* popup = hint->HintForm->FormServices;
    // Bounds are in screen coordinates while the pushed positions are relative to the window. With
    // a client origin of 40, 40 the hint is expected at left 40 + 50 = 90 and top 40 + 30 + 16 =
    // 86.
    const TPoint origin = a->ServiceForm->ClientToScreen({0, 0});
    const TRect r = TFormServices::GetBoundsRect(popup);
    EXPECT_EQ(r.Left, origin.X + 50);
    EXPECT_EQ(r.Top, origin.Y + 30 + 16) << "16 pixels below the pointer";
    auto* hs = static_cast<TDrawFormServices*>(popup);
    // A mapped window may still be unpainted, so the screenshot waits for a repaint as well.
    ASSERT_TRUE(PumpUntil([&] { return Mapped(hs) && hs->ServiceForm->RepaintCount > 0; }));
    popup->FlushUpdates();
    SetManualTime(false);

    const std::string shot = "/tmp/kov_hint_shot.rgb";
    ASSERT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + shot).c_str()), 0);
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/hint.png").c_str());
    std::ifstream in(shot, std::ios::binary);
    const std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
    std::remove(shot.c_str());
    const int screenWidth = 640;  // "-screen 0 640x480x24"
    // Three bytes a pixel make 921600 bytes; a shorter file would let the reads below run past the
    // end.
    ASSERT_GE(rgb.size(), size_t(screenWidth * 480 * 3));
    // Pixels lie row by row from the top left. For 90, 86 the offset is (86 * 640 + 90) * 3 =
    // 165390, and the result is 0xRRGGBB, so the style colours are masked to their low 24 bits
    // before comparing.
    auto at = [&](int x, int y) {
        const uint8_t* px = &rgb[size_t((y * screenWidth + x) * 3)];
        return (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
    };
    TControlStyles* styles = hs->RootControl->GetStyles();
    // Right and Bottom are exclusive, so the last border pixel is at Right - 1, Bottom - 1.
    EXPECT_EQ(at(r.Left, r.Top), styles->Shadow3D & 0xFFFFFF) << "Shadow3D border";
    EXPECT_EQ(at(r.Right - 1, r.Bottom - 1), styles->Shadow3D & 0xFFFFFF);
    EXPECT_EQ(at(r.Left + 2, r.Top + 2), styles->InfoFone & 0xFFFFFF) << "InfoState face";
    EXPECT_EQ(at(r.Right - 3, r.Bottom - 3), styles->InfoFone & 0xFFFFFF);
    // Any pixel that differs from the face counts as text. The scan stays two pixels inside the
    // bounds so that the border is not taken for it.
    bool text = false;
    for (int y = r.Top + 2; y < r.Bottom - 2 && !text; ++y)
        for (int x = r.Left + 2; x < r.Right - 2 && !text; ++x)
            text = at(x, y) != (styles->InfoFone & 0xFFFFFF);
    EXPECT_TRUE(text) << "the hint's line is drawn";

    PushMouse(a, SDL_MOUSEBUTTONDOWN, 50, 30);
    ASSERT_TRUE(PumpUntil([&] { return hint->State == 0; }));
}

TEST_F(XvfbServiceForms, FormReopenedFromItsSavedPlacementHasTheSameBounds)
{
    TDrawFormServices* a = Make(0, {70, 50, 470, 350});
    a->Show();
    ASSERT_TRUE(PumpUntil([&] { return Mapped(a); }));
    const TRect before = a->DoGetBoundsRect();
    const UnicodeString text = SaveFormPlacement(a, {});
    // Taken out of Made before it is freed, or TearDown would free it a second time.
    Made.pop_back();
    Free(a);
    Pump();
    // The starting bounds differ from the saved ones on purpose: only the restored placement can
    // bring the window to 70, 50 with a size of 400 by 300.
    TDrawFormServices* b = Make(0, {0, 0, 100, 100});
    RestoreFormPlacement(b, text, {}, 640, 480);
    b->Show();
    ASSERT_TRUE(PumpUntil([&] { return Mapped(b); }));
    // Position and size are asked of SDL, so the check covers the real window and not just the
    // bounds the form remembers.
    int x = 0, y = 0, w = 0, h = 0;
    SDL_Window* win = SDL_GetWindowFromID(WindowId(b));
    SDL_GetWindowPosition(win, &x, &y);
    SDL_GetWindowSize(win, &w, &h);
    EXPECT_EQ(x, before.Left);
    EXPECT_EQ(y, before.Top);
    EXPECT_EQ(w, before.Width());
    EXPECT_EQ(h, before.Height());
}

}  // namespace
}  // namespace kov

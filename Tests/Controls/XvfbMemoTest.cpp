// The memo under a real X server (RunOnXvfb.sh), input pushed as SDL events through the whole
// routing: three typed lines with Enter, Ctrl+Z taking back the last typing step, a triple click
// selecting everything and Ctrl+C copying the lines joined with CR LF; the screen shows the
// selection colour and the inverted caret bar. Runs only where the test command set
// KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps the screenshot as a PNG.
#include "ClipbrdTestScope.h"
#include "ControlLibTestUtil.h"
#include "GuiTestUtil.h"
#include "SysLock.h"
#include "UiDriver.h"
#include "qxDrawFormServices.h"
#include "qxFrameControlStyles.h"
#include "qxFrameMemo.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kov {
namespace {

// Makes the memo's text printable in a failure message.
std::string UTF16ToUTF8Test(const UnicodeString& s)
{
    return UnicodeToUTF8(s);
}

// Types into one memo through SDL records and checks its text, selection, clipboard copy and
// finally the pixels of the whole screen. KeyWith settles before it returns, so its effect can be
// checked at once, whereas Press only queues. The form is created by the test and freed in
// TearDown, which also covers a test that stopped at a failed ASSERT.
class XvfbMemo : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
    }
    void TearDown() override
    {
        if (!test::OnXvfb())
            return;
        // The test switches manual time off at its end, but a failed ASSERT would leave it on for
        // the tests that follow.
        SetManualTime(false);
        Free(Form);
        Pump();
        test::GuiAppTest::TearDown();
    }
    void Settle()
    {
        // The null pointer leaves the event in the queue for Pump. Five rounds idle for at most
        // about 50 ms.
        for (int i = 0; i < 5; ++i) {
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
    }
    void KeyWith(SDL_Keycode sym, uint16_t mod)
    {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = test::TUiDriver::WindowOf(Form);
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = sym;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
            e.key.keysym.mod = mod;
            SDL_PushEvent(&e);
        }
        Settle();
    }
    // The click count is supplied by the caller, because pushed records don't pass through SDL's
    // own double-click counting.
    void Press(int32_t x, int32_t y, int clicks)
    {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = test::TUiDriver::WindowOf(Form);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = uint8_t(clicks);
            e.button.x = x;
            e.button.y = y;
            SDL_PushEvent(&e);
        }
    }
    // Screen point in the form's client coordinates.
    TPoint FormPoint(TPoint screen)
    {
        const TPoint o = Form->RootControl->ClientToScreen(0, 0);
        return {screen.X - o.X, screen.Y - o.Y};
    }
    TDrawFormServices* Form = nullptr;
};

TEST_F(XvfbMemo, TypedLinesUndoTripleClickCopyAndTheScreen)
{
    test::TClipbrdScope clip(New<TProcessClipbrd>());
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({40, 40, 400, 240});
    Form->SetCaption(u"KovMemo");
    TFrameMemo* memo = CreateMemo(Form->RootControl->CreateChildFrame(), u"memo");
    memo->SetBoundsRect({10, 10, 330, 150});
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(Form));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovMemo windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));
    // Read only once the window is mapped; the id is then used for all the clicks and typing
    // below.
    const uint32_t win = test::TUiDriver::WindowOf(Form);

    test::TUiDriver::Click(win, 100, 100);
    ASSERT_TRUE(PumpUntil([&] { return memo->Focused(); }));
    test::TUiDriver::Type(win, "one");
    Settle();
    KeyWith(SDLK_RETURN, 0);
    test::TUiDriver::Type(win, "two");
    Settle();
    KeyWith(SDLK_RETURN, 0);
    // The caret steps back to the end of "two" and returns to the empty third line, leaving the
    // text as it was. This separates "three" from the input before it, so the undo below takes
    // that word alone and keeps both line breaks.
    KeyWith(SDLK_LEFT, 0);
    KeyWith(SDLK_RIGHT, 0);
    test::TUiDriver::Type(win, "three");
    ASSERT_TRUE(PumpUntil([&] { return memo->GetText() == u"one\r\ntwo\r\nthree"; }))
        << UTF16ToUTF8Test(memo->GetText());
    KeyWith(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(memo->GetText(), u"one\r\ntwo\r\n") << "Ctrl+Z takes the last typing step";
    KeyWith(SDLK_y, KMOD_LCTRL);
    EXPECT_EQ(memo->GetText(), u"one\r\ntwo\r\nthree");

    // A triple click: a press, a press the system counts as a double click, a third press.
    const TPoint p = FormPoint(memo->GetParagraph(1)->ClientToScreen(3, 5));
    // All three presses hit the same point in the second line, yet the whole text is expected to
    // be selected, not just that line.
    Press(p.X, p.Y, 1);
    Press(p.X, p.Y, 2);
    Press(p.X, p.Y, 3);
    Settle();
    EXPECT_EQ(memo->GetSelText(), u"one\r\ntwo\r\nthree") << "all selected";
    KeyWith(SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(Clipbrd()->GetText(), u"one\r\ntwo\r\nthree") << "lines joined with CR LF";

    // Hold the blink in its visible phase and paint.
    SetManualTime(true);
    // Manual time is already on, so the restarted blink can't run on into its hidden phase while
    // Settle and the screenshot take their time.
    memo->CaretControl->RestartBlink();
    memo->CaretControl->Update();
    memo->Invalidate();
    Form->FlushUpdates();
    Settle();
    // Raw RGB without a header: three bytes per pixel, row after row from the top left of the
    // screen.
    const std::string shot = "/tmp/kov_memo_shot.rgb";
    ASSERT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + shot).c_str()), 0);
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/memo.png").c_str());
    std::ifstream in(shot, std::ios::binary);
    const std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
    std::remove(shot.c_str());
    const int screenWidth = 640;  // "-screen 0 640x480x24"
    // Guards the indexing below: 640 x 480 x 3 = 921600 bytes. A failed or smaller capture stops
    // the test here.
    ASSERT_GE(rgb.size(), size_t(screenWidth * 480 * 3));
    // Takes screen coordinates, as the picture is of the root window. Point (50, 50) starts at
    // byte (50 x 640 + 50) x 3 = 96150. The point itself isn't checked, so it must lie on the
    // screen.
    auto at = [&](TPoint q) {
        const uint8_t* px = &rgb[size_t((q.Y * screenWidth + q.X) * 3)];
        return (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
    };
    TControlStyles* styles = memo->GetStyles();
    TFrameMultiline* first = memo->GetParagraph(0);
    // The mask drops the alpha byte, which the screenshot doesn't have.
    EXPECT_EQ(at(first->ClientToScreen(1, 0)), styles->SelFone & 0xFFFFFF) << "selection colour";
    TFrameMemoCaret* caret = memo->CaretControl;
    // Samples the middle of the caret. Inverting flips all 24 colour bits, so a white background
    // would give a black bar.
    const TPoint bar = caret->ClientToScreen((caret->Width() - 1) / 2, caret->Height() / 2);
    EXPECT_EQ(at(bar), ~styles->TxtFone & 0xFFFFFF) << "the caret bar inverts the background";
    // Three pixels past the caret's right edge the background must be back to normal, which shows
    // that only the bar is inverted.
    const TPoint beside = caret->ClientToScreen(caret->Width() + 3, caret->Height() / 2);
    EXPECT_EQ(at(beside), styles->TxtFone & 0xFFFFFF) << "the memo's background";
    SetManualTime(false);
}

}  // namespace
}  // namespace kov

// The time edit under a real X server (RunOnXvfb.sh), input pushed as SDL events: a click puts
// the caret in the minutes, Up steps them, the spin button steps half a second, typed nonsense
// is put back. Runs only where the test command set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps
// the screenshot as a PNG.
#include "GuiTestUtil.h"
#include "UiDriver.h"
#include "qxDrawFormServices.h"
#include "qxKovTimeEdit.h"
#include "qxStdFrameEdit.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <string>

namespace kov {
namespace {

class XvfbTimeEdit : public test::GuiAppTest {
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
        Free(Form);
        Pump();
        test::GuiAppTest::TearDown();
    }
    TPoint FormPoint(TFrameControl* c, int32_t x, int32_t y)
    {
        const TPoint s = c->ClientToScreen(x, y);
        const TPoint o = GetRootControl(c)->ClientToScreen(0, 0);
        return {s.X - o.X, s.Y - o.Y};
    }
    TDrawFormServices* Form = nullptr;
};

TEST_F(XvfbTimeEdit, ClicksKeysAndSpinButtonsStepTheTime)
{
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({40, 40, 300, 160});
    Form->SetCaption(u"KovTimeEdit");
    TFrameTimeEdit* edit = CreateTimeEdit(Form->RootControl, u"time");
    edit->SetBoundsRect({10, 10, 160, 10});
    edit->SetTime(65250);
    Form->Show();
    const uint32_t win = test::TUiDriver::WindowOf(Form);
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(win);
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovTimeEdit windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));

    // Into the minutes ("1" of "1:05.250"), then Up.
    TFrameEditText* editor = edit->Editor;
    const TPoint first = FormPoint(editor, editor->Store->CaretX(1) / 2 + 1, editor->Height() / 2);
    test::TUiDriver::Click(win, first.X, first.Y);
    ASSERT_TRUE(PumpUntil([&] { return editor->Focused(); }));
    test::TUiDriver::Click(win, first.X, first.Y);  // the focusing click selected everything
    ASSERT_TRUE(PumpUntil([&] { return editor->Caret == 0 && editor->Anchor == 0; }))
        << editor->Caret << " " << editor->Anchor;
    test::TUiDriver::Key(win, SDLK_UP, SDL_SCANCODE_UP);
    EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == u"2:05.250"; }))
        << edit->GetTime();

    // The upper spin button adds half a second to the part under the caret.
    editor->Select(8, 8);
    const TRect up = edit->Layout.Parts[2].Rect;
    const TPoint at = FormPoint(edit, (up.Left + up.Right) / 2, (up.Top + up.Bottom) / 2);
    test::TUiDriver::Click(win, at.X, at.Y);
    EXPECT_TRUE(PumpUntil([&] { return edit->GetTime() == 125750; })) << edit->GetTime();

    // Typed nonsense comes back out.
    editor->Select(0, 0);
    test::TUiDriver::Type(win, "x");
    for (int i = 0; i < 5; ++i) {
        SDL_WaitEventTimeout(nullptr, 10);
        Pump();
    }
    EXPECT_EQ(edit->GetTime(), 125750);
    EXPECT_EQ(edit->GetText(), u"2:05.750");
    Form->FlushUpdates();
    Pump();
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/timeedit.png").c_str());
}

}  // namespace
}  // namespace kov

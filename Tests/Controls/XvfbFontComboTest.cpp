// The font chooser under a real X server (RunOnXvfb.sh), input pushed as SDL events: a click
// opens the drop-down with the recent font on top and its separator line drawn in the frame
// colour, typing finds a family in the open list, Enter chooses it and it becomes the most
// recent font. Runs only where the test command set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps the
// screenshot.
#include "GuiTestUtil.h"
#include "qxComboFontHelper.h"
#include "qxDrawFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxFrameList.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"
#include <SDL2/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace kov {
namespace {

class XvfbFontCombo : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
        Saved = RecentFonts();
    }
    void TearDown() override
    {
        if (!test::OnXvfb())
            return;
        RecentFonts() = Saved;
        if (Form)
            Free(Form);
        Pump();
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    static uint32_t WindowId(TDrawFormServices* s)
    {
        return uint32_t(s->ServiceForm->Controller->ExistingHandle());
    }
    void Push(uint32_t type, int32_t x, int32_t y)
    {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = WindowId(Form);
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.windowID = WindowId(Form);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }
    // A key as the keyboard gives it to the focused window: down, its text, up.
    static void Key(SDL_Keycode sym, char text)
    {
        SDL_Window* focus = SDL_GetKeyboardFocus();
        const uint32_t id = focus ? SDL_GetWindowID(focus) : 0;
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = id;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        SDL_PushEvent(&e);
        if (text) {
            SDL_Event t{};
            t.type = SDL_TEXTINPUT;
            t.text.windowID = id;
            t.text.text[0] = text;
            SDL_PushEvent(&t);
        }
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    TRecentFonts Saved;
    TDrawFormServices* Form = nullptr;
};

TEST_F(XvfbFontCombo, TheDropDownShowsTheRecentFontAboveItsLineAndTypingChooses)
{
    TextToRecentFonts(RecentFonts(), u"DejaVu Serif");
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({20, 20, 420, 300});
    Form->SetCaption(u"KovFontComboForm");
    TFrameButton* button = FrameButtonFactory(Form->RootControl->CreateChildFrame(), u"font");
    button->SetBoundsRect({10, 10, 230, 36});
    button->GetCaption()->SetText(u"DejaVu Sans");
    TFontComboHelper* helper = AttachFontComboToButton(button, true);
    ASSERT_TRUE(helper);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId(Form));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    std::system("xdotool search --sync --name KovFontComboForm windowfocus --sync");
    PumpUntil([&] { return Form->IsActive(); });
    Push(SDL_MOUSEMOTION, 60, 22);
    Push(SDL_MOUSEBUTTONDOWN, 60, 22);
    Push(SDL_MOUSEBUTTONUP, 60, 22);
    ASSERT_TRUE(PumpUntil([&] { return helper->IsOpen(); }));
    TFrameList* list = helper->GetList();
    ASSERT_TRUE(list);
    auto* recent = dynamic_cast<TFontListItem*>(list->GetItem(0));
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->FontName, u"DejaVu Serif");
    EXPECT_TRUE(recent->Separator);
    for (int i = 0; i < 10; ++i) {
        SDL_WaitEventTimeout(nullptr, 20);
        Pump();
    }
    // The line along the recent row's bottom, in the frame colour.
    const std::string file = "/tmp/kov_fontcombo_" + std::to_string(getpid()) + ".rgb";
    ASSERT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()), 0);
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/fontcombo.png").c_str());
    std::FILE* in = std::fopen(file.c_str(), "rb");
    ASSERT_TRUE(in);
    std::vector<uint8_t> rgb(size_t(640 * 480 * 3));
    const size_t got = std::fread(rgb.data(), 1, rgb.size(), in);
    std::fclose(in);
    std::remove(file.c_str());
    ASSERT_EQ(got, rgb.size());
    const TColor32 line = recent->GetStyles()->DefFrameColor;
    TFrameControl* row = recent;  // the row's own Height field hides the control's
    const TPoint at = row->ClientToScreen(row->Width() / 2, row->Height() - 1);
    ASSERT_TRUE(at.X >= 0 && at.X < 640 && at.Y >= 0 && at.Y < 480);
    const uint8_t* px = &rgb[size_t((at.Y * 640 + at.X) * 3)];
    EXPECT_NEAR(px[0], int((line >> 16) & 0xFF), 8);
    EXPECT_NEAR(px[1], int((line >> 8) & 0xFF), 8);
    EXPECT_NEAR(px[2], int(line & 0xFF), 8);
    // Typing in the open list finds a family; Enter chooses it.
    Key(SDLK_l, 'l');
    Key(SDLK_i, 'i');
    ASSERT_TRUE(PumpUntil([&] {
        TFrameListItem* f = list->GetSelected();
        return f && helper->GetItemText(f->GetIndex()).rfind(u"Li", 0) == 0;
    }));
    Key(SDLK_RETURN, '\r');
    ASSERT_TRUE(PumpUntil([&] { return !helper->IsOpen(); }));
    const UnicodeString chosen = button->GetCaption()->GetText();
    EXPECT_EQ(chosen.substr(0, 2), u"Li");
    ASSERT_FALSE(RecentFonts().Names.empty());
    EXPECT_EQ(RecentFonts().Names[0], chosen);
}

}  // namespace
}  // namespace kov

// A form under a real X server (RunOnXvfb.sh): a click, a typed word and a wheel step sent with
// xdotool reach it as its records, and a screenshot taken with ImageMagick's import shows its
// window where its bounds say. Runs only where the test command set KOV_XVFB_TEST (the CTest
// case Xvfb.FormTakesRealInput).
#include "FormTestUtil.h"
#include "GuiTestUtil.h"
#include "SDLForms.h"
#include "SDLMouseCursor.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "DrawBackEnd.h"
#include "qxImage.h"
#include <SDL2/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kov {
namespace {

class TPaintedForm : public TQxForm {
public:
    // Fills the window with blue through SDL's window surface.
    void Paint(const TRect&) override
    {
        SDL_Window* w = SDL_GetWindowFromID(uint32_t(Controller->ExistingHandle()));
        SDL_Surface* s = w ? SDL_GetWindowSurface(w) : nullptr;
        if (!s)
            return;
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 255));
        SDL_UpdateWindowSurface(w);
        ++Paints;
    }
    int Paints = 0;
};

class XvfbForms : public test::GuiAppTest {
protected:
    // Handles what arrives until done() holds; the X server delivers what xdotool sent a
    // little later, so this waits for events (bounded), never for a time.
    static int Run(const std::string& command) { return std::system(command.c_str()); }
};

TEST_F(XvfbForms, ARealClickTypedWordAndWheelStepReachTheForm)
{
    KOV_SKIP_WITHOUT_XVFB();
    auto form = TRef<TPaintedForm>::Adopt(new TPaintedForm);
    form->SetKind(0);
    form->SetCaption(u"KovXvfbForm");
    form->SetBounds({20, 30, 140, 110});
    form->SetVisible(true);
    auto log = New<test::TFormEventLog>(form.Get());
    struct TClick {
        int32_t X, Y, Button;
        uint8_t Kind;
    };
    std::vector<TClick> clicks;
    std::u16string typed;
    std::vector<int32_t> wheel;
    log->OnEvent = [&](int32_t code, void* param) {
        if (code == feMouse && static_cast<TMouseData*>(param)->Kind != mkMove) {
            const auto* m = static_cast<TMouseData*>(param);
            clicks.push_back({m->X, m->Y, m->Button, m->Kind});
        } else if (code == feKey && static_cast<TKeybordData*>(param)->Kind == kkChar) {
            typed.push_back(char16_t(static_cast<TKeybordData*>(param)->Key));
        } else if (code == feWheel) {
            wheel.push_back(static_cast<TMouseWheelData*>(param)->Wheel.Delta);
        }
    };
    ASSERT_TRUE(PumpUntil([&] { return form->Visible; }));
    ASSERT_EQ(Run("xdotool search --sync --name KovXvfbForm windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return form->Active; })) << "focus came back as activation";

    ASSERT_EQ(Run("xdotool mousemove --sync 60 70 click 1"), 0);
    ASSERT_TRUE(PumpUntil([&] { return clicks.size() >= 2; }));
    EXPECT_EQ(clicks[0].Kind, mkDown);
    EXPECT_EQ(clicks[0].Button, mbLeft);
    EXPECT_EQ(clicks[0].X, 40) << "client pixels";
    EXPECT_EQ(clicks[0].Y, 40);
    EXPECT_EQ(clicks[1].Kind, mkUp);
    EXPECT_FALSE(form->HasCapture()) << "released with the button";

    ASSERT_EQ(Run("xdotool type --delay 1 kov"), 0);
    ASSERT_TRUE(PumpUntil([&] { return typed.size() >= 3; }));
    EXPECT_EQ(typed, u"kov");

    ASSERT_EQ(Run("xdotool click 5"), 0);  // one step towards the user
    ASSERT_TRUE(PumpUntil([&] { return !wheel.empty(); }));
    EXPECT_EQ(wheel, std::vector<int32_t>{-1});

    form->Controller->Invalidate();
    ASSERT_TRUE(PumpUntil([&] { return form->Paints > 0; }));
    test::TTempFolder folder;
    const std::string shot = (folder.Path() / "screen.rgb").string();
    ASSERT_EQ(Run("import -silent -window root -depth 8 rgb:" + shot), 0);
    std::ifstream in(shot, std::ios::binary);
    const std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
    const int screenWidth = 320;  // RunOnXvfb.sh "-screen 0 320x240x24"
    ASSERT_GE(rgb.size(), size_t(screenWidth * 240 * 3));
    auto at = [&](int x, int y) {
        const uint8_t* px = &rgb[size_t((y * screenWidth + x) * 3)];
        return (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
    };
    EXPECT_EQ(at(21, 31), 0x0000FFu) << "the form's window at its top-left";
    EXPECT_EQ(at(138, 108), 0x0000FFu) << "and at its bottom-right";
    EXPECT_NE(at(10, 10), 0x0000FFu) << "not outside";
}

TEST_F(XvfbForms, CursorsAreMadeFromImagesAndShown)
{
    KOV_SKIP_WITHOUT_XVFB();
    TRef<TSysBitmap> bmp = CreateSysBitmap(16, 16, A8R8G8B8);
    bmp->FillRect({0, 0, 16, 16}, 0xFFFF0000u);
    TRef<TImage> image = CreateImageFromBitmap(bmp.Get(), true, u"cursor");
    const int32_t id = MouseCursorFromImage(image.Get(), {2, 3});
    ASSERT_GE(id, kFirstLoadedCursor);
    ASSERT_NE(CursorHandleOf(id), nullptr);
    EXPECT_NE(CursorHandleOf(id), CursorHandleOf(0));
    EXPECT_TRUE(SetCursorById(id));
    EXPECT_EQ(SDL_GetCursor(), CursorHandleOf(id));
    EXPECT_TRUE(SetCursorById(4));
    EXPECT_EQ(SDL_GetCursor(), CursorHandleOf(4)) << "the hand, a system cursor";
    EXPECT_NE(CursorHandleOf(4), CursorHandleOf(0));
}

}  // namespace
}  // namespace kov

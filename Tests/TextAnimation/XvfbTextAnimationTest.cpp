// The text animation dialog on a real X server (RunOnXvfb.sh), keys pushed as SDL events: at the
// start of the in phase the preview is black; between the phases its pixels are the text
// rendered in one piece; F6 outlines every glyph in red. Runs only where the test command set
// KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps PNG copies.
#include "ControlLibTestUtil.h"
#include "GuiTestUtil.h"
#include "UiDriver.h"
#include "qxDrawFormServices.h"
#include "qxImage.h"
#include "qxTextProducer2.h"
#include "qxTextTransformOptionsFrame.h"
#include "qxTextTransformOptionsUtils.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kov {
namespace {

// Also the row length At uses to find a pixel in the raw shot, so it must equal the width of the X
// screen; with another width the rows would be read skewed.
constexpr int kShotWidth = 1024;  // "-screen 0 1024x768x24"

// Fixture for a dialog shown on the X screen. The test stores the dialog's form services in
// Services, from which OnScreen and Mapped find the SDL window and TearDown frees the dialog. Shot
// reads the whole screen into memory and At picks single pixels out of it.
class XvfbTextAnimation : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        // Skips before the base class sets anything up. GoogleTest still calls TearDown after a
        // skip, which is why that method returns early when not on Xvfb.
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
    }
    void TearDown() override
    {
        if (!test::OnXvfb())
            return;
        // The dialog goes first, then Pump handles what is still queued, and the shared images and
        // the application follow. The 3D switch is global, so it is put back for later tests.
        if (Services)
            Free(Services);
        Pump();
        FreeTextAnimationImages();
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    // Reads the root window as bare RGB, three bytes a pixel without a header. If the capture
    // leaves no file, the result is empty, which the test checks after the dialog closes. The file
    // is removed after reading so that a later failed capture can't return an older picture.
    std::vector<uint8_t> Shot(const char* name)
    {
        const std::string file = "/tmp/kov_textanim_shot.rgb";
        EXPECT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()), 0);
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
        std::remove(file.c_str());
        return rgb;
    }
    static uint32_t At(const std::vector<uint8_t>& rgb, int32_t x, int32_t y)
    {
        // For x = 2, y = 1 the index is (1 * 1024 + 2) * 3 = 3078. Past the end the result has its
        // top byte set, which no real pixel has, so it equals no colour the test looks for.
        const size_t i = size_t((y * kShotWidth + x) * 3);
        if (i + 2 >= rgb.size())
            return 0xFFFFFFFFu;
        return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
    }
    // A control's point on the screen.
    TPoint OnScreen(TFrameControl* c, int32_t x, int32_t y)
    {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(SDL_GetWindowFromID(test::TUiDriver::WindowOf(Services)), &wx, &wy);
        const TPoint p = c->ClientToScreen(x, y);
        // Subtracting the root control's own origin leaves the offset inside the window, to which
        // the window position from SDL is added.
        const TPoint o = Services->RootControl->ClientToScreen(0, 0);
        return {wx + p.X - o.X, wy + p.Y - o.Y};
    }
    bool Mapped()
    {
        auto* d = dynamic_cast<TDrawFormServices*>(Services);
        SDL_Window* w = d ? SDL_GetWindowFromID(test::TUiDriver::WindowOf(d)) : nullptr;
        // A shown window may not have drawn yet, so at least one repaint is required as well
        // before the script goes on.
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) && d->ServiceForm->RepaintCount > 0;
    }
    TFormServices* Services = nullptr;
};

TEST_F(XvfbTextAnimation, PreviewIsBlackAtTheStartShowsTheTextBetweenPhasesAndF6Frames)
{
    TTextTransformOptionsFrame* dialog = CreateTextAnimationDialog(true);
    Services = dialog->FormServices;
    Services->SetCaption(u"KovTextAnimation");
    Services->SetBoundsRect({0, 0, 960, 640});
    dialog->SetBlockTimes({4000, 0, 0}, true);
    dialog->ZoomEdit->SetText(u"50%");  // the whole sample fits the preview
    dialog->LoadAnimation(u"{mod:3,in:{ord:1,dur:30,glstl:\"Fade\",gl:{g1:{dir:0,time:100}}},"
                          u"out:{effstl:\".eq\",dur:30}}",
                          0);
    const uint32_t win = test::TUiDriver::WindowOf(Services);
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    auto key = [&](SDL_Keycode sym, SDL_Scancode sc) {
        test::TUiDriver::Key(test::TUiDriver::WindowOf(Services), sym, sc);
    };
    std::vector<uint8_t> start, middle, framed;
    TRef<TImage> still;
    TPoint origin{};
    (void)win;
    // ShowModal blocks until the dialog closes, so the steps are queued beforehand and run inside
    // it. They just collect pictures and positions; the comparisons follow once the last step has
    // closed the dialog.
    ui.Script({
        [&] { return Mapped(); },
        [&] {
            // The window is found by its title, so the name here must match the caption set above.
            std::system("xdotool search --sync --name KovTextAnimation windowfocus --sync");
            dialog->Preview->SetFocus();
            return true;
        },
        [&] {
            key(SDLK_HOME, SDL_SCANCODE_HOME);
            return true;
        },
        [&] {
            // The key was pushed in a step of its own, which lets the dialog handle it before the
            // updates are flushed and the screen is captured.
            Services->FlushUpdates();
            Pump();
            start = Shot("textanim-start.png");
            return true;
        },
        [&] {
            dialog->Seek(0.5);  // between the phases
            Services->FlushUpdates();
            Pump();
            middle = Shot("textanim-middle.png");
            origin = OnScreen(dialog->Preview, 0, 0);
            // White on black makes each channel of the still picture the brightness of the text,
            // ready to compare with the shot.
            still = dialog->Producer->RenderBitmap(0xFFFFFFFFu, 0xFF000000u, 5.0 / 9.0, false,
                                                   false, {0, 0}, u"");
            return true;
        },
        [&] {
            key(SDLK_F6, SDL_SCANCODE_F6);
            return true;
        },
        [&] {
            Services->FlushUpdates();
            Pump();
            framed = Shot("textanim-f6.png");
            Services->Close(false);
            return true;
        },
    });
    Services->ShowModal(nullptr);
    ASSERT_FALSE(start.empty());
    ASSERT_FALSE(middle.empty());
    ASSERT_TRUE(still);

    const int32_t pw = dialog->Preview->Width(), ph = dialog->Preview->Height();
    int32_t lit = 0;
    for (int32_t y = 0; y < ph; y += 2)
        for (int32_t x = 0; x < pw; x += 2)
            lit += At(start, origin.X + x, origin.Y + y) != 0;
    EXPECT_EQ(lit, 0) << "phase 0 of a fade-in: nothing shows yet";

    // Between the phases every glyph rests where the whole text puts it.
    const TRect u = dialog->Union;
    // The preview centres the union rectangle of the text, so half of the spare width and height
    // is the offset of the still picture's first pixel.
    const int32_t ox = (pw - (u.Right - u.Left)) / 2, oy = (ph - (u.Bottom - u.Top)) / 2;
    TDirectBitmap* bmp = still->GetDirectBitmap();
    ASSERT_NE(bmp, nullptr);
    int32_t compared = 0, off = 0, inked = 0;
    for (int32_t y = 0; y < bmp->Height(); ++y)
        for (int32_t x = 0; x < bmp->Width(); ++x) {
            const uint8_t* p = bmp->Row(y) + x * bmp->BytesPerPixel();
            const int32_t want = p[1];  // grey: any channel
            // Stops at the first pixel outside the preview, since the rest would repeat the same
            // failure many times over.
            if (ox + x < 0 || oy + y < 0 || ox + x >= pw || oy + y >= ph) {
                ADD_FAILURE() << "the text leaves the preview at " << x << "," << y;
                return;
            }
            const uint32_t got = At(middle, origin.X + ox + x, origin.Y + oy + y);
            const int32_t g = int32_t((got >> 8) & 255);
            ++compared;
            inked += want > 0;
            // A difference of up to 2 of 255 levels is allowed for rounding between the composed
            // glyphs and the text drawn in one piece.
            off += std::abs(g - want) > 2;
        }
    // Without this, two entirely black pictures would match and the test would pass with no text
    // shown.
    EXPECT_GT(inked, 100) << "the text has ink";
    EXPECT_EQ(off, 0) << "of " << compared << " pixels";

    // F6: one-pixel red frames around the glyph images.
    ASSERT_FALSE(dialog->Glyphs.empty());
    TGlyphImage* g = dialog->Glyphs[0];
    EXPECT_TRUE(g->Framed);
    const TPoint corner = OnScreen(g, 0, 0);
    // Samples the middle of the top and left edges; the pixel just below the top edge must already
    // be free of red.
    EXPECT_EQ(At(framed, corner.X + g->Width() / 2, corner.Y), 0xFF0000u) << "top edge";
    EXPECT_EQ(At(framed, corner.X, corner.Y + g->Height() / 2), 0xFF0000u) << "left edge";
    EXPECT_NE(At(framed, corner.X + g->Width() / 2, corner.Y + 1), 0xFF0000u)
        << "one pixel wide";
}

}  // namespace
}  // namespace kov

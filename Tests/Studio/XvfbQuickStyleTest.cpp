// The quick style in the main window on a real X server (RunOnXvfb.sh), as a new user meets
// it: slide 1 of four picture slides has a red frame (a red picture behind its own, which is
// scaled down); Ctrl+Shift+N on it captures its look, Ctrl+Shift+Q on slides 2-4 gives their
// thumbnails the red frame around their own colours, and Ctrl+Z restores them in one step.
// The window's style services are the program's (the styles library). Runs only where the
// test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "KovProject.h"
#include "qxFileExts.h"
#include "qxIni.h"
#include "qxKovSlideView.h"
#include "qxSlidePanel.h"
#include "qxStyleApply.h"
#include "qxStyleUtilsEx.h"
#include "qxTemplates.h"
#include "qxUTF8.h"
#include "GetImageSizeThread.h"
#include <fstream>

namespace kov {
namespace {

const std::vector<test::TXvfbRgb> kQuickColours = {
    {30, 200, 40}, {40, 60, 220}, {230, 200, 20}, {150, 40, 180}};
const test::TXvfbRgb kFrameRed = {220, 30, 30};

// A 64 x 64 picture of one colour (24-bit BMP).
std::string SolidBmp(test::TXvfbRgb c)
{
    const int w = 64, h = 64, row = w * 3, size = 54 + row * h;
    std::string b(size_t(size), '\0');
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[size_t(at + i)] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, uint32_t(size));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    b[26] = 1;
    b[28] = 24;
    put32(34, uint32_t(row * h));
    for (int i = 0; i < w * h; ++i) {
        b[size_t(54 + i * 3)] = char(c.B);
        b[size_t(55 + i * 3)] = char(c.G);
        b[size_t(56 + i * 3)] = char(c.R);
    }
    return b;
}

class XvfbQuickStyle : public test::XvfbMainWindowTest {
protected:
    // Four picture slides; the first framed in red.
    void OpenPictures()
    {
        std::string t = "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                        "minorversion=34\ntype=save\nopt_scr_width=720\nopt_scr_height=720\n"
                        "[Times]\nopt_slidescount=4\n";
        for (int i = 1; i <= 4; ++i)
            t += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(3000 * i) + "\n";
        Env->Write("shows/red.bmp", SolidBmp(kFrameRed));
        for (int i = 0; i < 4; ++i) {
            const std::string pic = "shows/p" + std::to_string(i + 1) + ".bmp";
            Env->Write(pic, SolidBmp(kQuickColours[size_t(i)]));
            t += "[Slide" + std::to_string(i + 1) + "]\nSlideID=S" + std::to_string(i + 1) +
                 "\nobject Container:Root\n";
            if (i == 0)
                t += "  object Frame:Image\n    ImageName=" + Env->U("shows/red.bmp") +
                     "\n  end\n";
            t += "  object Picture:Image\n    ImageIndex=1\n    ImageName=" + Env->U(pic) + "\n";
            if (i == 0)
                t += "    object KeyPoint1:KeyPoint\n      Time=0\n      ScaleX=60\n"
                     "      ScaleY=60\n    end\n";
            t += "  end\nend\n";
        }
        Env->Write("shows/Quick.kov", t);
        OpenProjectShown(Env->U("shows/Quick.kov"));
        // What the program binds at start-up.
        Frame->Hooks.CaptureStyle = [](TKovProject* p, int32_t slide) -> TRef<TRefObject> {
            return CreateQuickStyle(p, slide);
        };
        Frame->Hooks.ApplyStyle = [](TKovProject* p, TRefObject* style, bool, bool) {
            auto* t = dynamic_cast<TKovTemplate*>(style);
            return t && ApplyStyleToSelection(p, t);
        };
    }
    // Each thumbnail's centre in its picture's colour; its edge red when framed.
    void ExpectThumbnails(const std::vector<bool>& framed, const char* name)
    {
        TKovSlideView* view = Frame->SlidePanel->SlideView;
        ASSERT_TRUE(PumpUntil([&] {
            return !view->IsAnimating() && ThumbnailsReady(view, int32_t(framed.size()));
        }, 3000)) << name << ": the thumbnails settle";
        PumpAWhile(20);
        Services->FlushUpdates();
        const test::TXvfbShot shot = test::XvfbScreenshot(name);
        ASSERT_GE(shot.Rgb.size(), size_t(1280 * 1024 * 3)) << "no screenshot";
        for (size_t i = 0; i < framed.size(); ++i) {
            SCOPED_TRACE(std::string(name) + " slide " + std::to_string(i + 1));
            TKovSlideItem* item = view->SlideItem(int32_t(i));
            const TPoint c = PictureCentre(item);
            const TPoint edge = item->Picture->ClientToScreen(item->Picture->Width() / 2,
                                                              item->Picture->Height() / 20 + 1);
            const test::TXvfbRgb centre = shot.At(c.X, c.Y), rim = shot.At(edge.X, edge.Y);
            const test::TXvfbRgb want = kQuickColours[i];
            EXPECT_NEAR(centre.R, want.R, 12);
            EXPECT_NEAR(centre.G, want.G, 12);
            EXPECT_NEAR(centre.B, want.B, 12);
            const test::TXvfbRgb rimWant = framed[i] ? kFrameRed : want;
            EXPECT_NEAR(rim.R, rimWant.R, 12) << "the rim";
            EXPECT_NEAR(rim.G, rimWant.G, 12) << "the rim";
            EXPECT_NEAR(rim.B, rimWant.B, 12) << "the rim";
        }
    }
    void ClickSlide(int index)
    {
        TKovSlideItem* item = Frame->SlidePanel->SlideView->SlideItem(index);
        Click(InWindow(PictureCentre(item)));
    }
};

TEST_F(XvfbQuickStyle, CtrlShiftNCapturesASlideCtrlShiftQGivesOthersItsFrame)
{
    ASSERT_NO_FATAL_FAILURE(OpenPictures());
    ASSERT_NE(Frame->SlidePanel, nullptr);
    ExpectThumbnails({true, false, false, false}, "quickstyle_opened");

    ClickSlide(0);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetItem(0)->IsSelected(); }));
    PressKey(SDLK_n, SDL_SCANCODE_N, KMOD_LCTRL | KMOD_LSHIFT);
    ASSERT_TRUE(PumpUntil([&] { return Frame->State.QuickStyleExists; }))
        << "Ctrl+Shift+N captured the slide";

    // Slides 2 to 4: a click on the second, a click with Shift held on the fourth.
    ClickSlide(1);
    SDL_SetModState(KMOD_LSHIFT);
    ClickSlide(3);
    SDL_SetModState(KMOD_NONE);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetSelectedCount() == 3; }))
        << "Shift+click selects slides 2-4";
    PressKey(SDLK_q, SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_LSHIFT);
    ASSERT_TRUE(PumpUntil([&] {
        TIniList* c =
            Frame->GetProject()->Slides->GetItem(3)->GetSection()->FindObject(u"Container");
        return c && c->FindObject(u"Frame");
    })) << "Ctrl+Shift+Q styled the slides";
    EXPECT_EQ(Frame->GetProject()->Slides->GetCount(), 4);
    ExpectThumbnails({true, true, true, true}, "quickstyle_applied");

    PressKey(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL);
    ASSERT_TRUE(PumpUntil([&] {
        TIniList* c =
            Frame->GetProject()->Slides->GetItem(3)->GetSection()->FindObject(u"Container");
        return c && !c->FindObject(u"Frame");
    })) << "Ctrl+Z restored the slides";
    ExpectThumbnails({true, false, false, false}, "quickstyle_undone");
}

}  // namespace
}  // namespace kov

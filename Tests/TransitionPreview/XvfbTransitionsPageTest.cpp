// The transitions page in a dialog on a real X server (RunOnXvfb.sh), input pushed as SDL
// events: a click on "push" plays it in the preview over and over, and Ok writes it into the
// selected slide's transition. Runs only where the test command set KOV_XVFB_TEST;
// KOV_SCREENSHOT_DIR keeps PNG copies.
#include "GuiTestUtil.h"
#include "PreviewPageFixture.h"
#include "UiDriver.h"
#include "qxCommFrameControls.h"
#include "qxDrawFormServices.h"
#include "qxFrameDialogForm.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameShowViewer.h"
#include "qxFrame3DPanel.h"
#include "qxKovEngine2.h"
#include "qxFrameTree2.h"
#include "qxStdFrameControls.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kov {
namespace {

constexpr int kPageShotWidth = 800;  // "-screen 0 800x600x24"

class XvfbTransitionsPage : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        Owner = CreateFormServices(0, false);
    }
    void TearDown() override
    {
        if (!test::OnXvfb())
            return;
        Case.reset();
        if (Services)
            Free(Services);
        if (Owner)
            Free(Owner);
        Pump();
        test::GuiAppTest::TearDown();
    }
    bool Mapped()
    {
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(Services));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) &&
               Services->ServiceForm->RepaintCount > 0;
    }
    TPoint InWindow(TFrameControl* c, int32_t x, int32_t y)
    {
        const TPoint s = c->ClientToScreen(x, y);
        const TPoint o = Services->RootControl->ClientToScreen(0, 0);
        return {s.X - o.X, s.Y - o.Y};
    }
    void Click(TFrameControl* c)
    {
        const TPoint p = InWindow(c, c->Width() / 2, c->Height() / 2);
        test::TUiDriver::Click(test::TUiDriver::WindowOf(Services), p.X, p.Y);
    }
    std::vector<uint8_t> Shot(const char* name)
    {
        Services->FlushUpdates();
        const std::string file =
            "/tmp/kov_transitions_page_shot_" + std::to_string(getpid()) + ".rgb";
        EXPECT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()), 0);
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
        std::remove(file.c_str());
        return rgb;
    }
    static uint32_t At(const std::vector<uint8_t>& rgb, TPoint p)
    {
        const size_t i = size_t((p.Y * kPageShotWidth + p.X) * 3);
        if (i + 2 >= rgb.size())
            return 0xFFFFFFFFu;
        return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
    }

    std::unique_ptr<test::TPreviewPageCase> Case;
    TFormServices* Owner = nullptr;
    TDrawFormServices* Services = nullptr;
};

TEST_F(XvfbTransitionsPage, PushLoopsInThePreviewAndOkWritesItIntoTheSlide)
{
    // A red slide, then a blue one entered by the transition.
    Case = std::make_unique<test::TPreviewPageCase>(std::vector<int32_t>{3000, 3000},
                                                    std::vector<uint32_t>{0x0000FF, 0xFF0000});
    Services = static_cast<TDrawFormServices*>(CreateFormServices(3, false));
    Services->SetBoundsRect({20, 20, 700, 540});
    Services->SetCaption(u"KovTransitionsPage");
    auto* dlg = CreateDialogForm<TFrameDialogForm>(Services->RootControl);
    TFrameButton* ok = dlg->AddOkButton(u"OK");
    dlg->AddCancelButton(u"Cancel");
    TFramePanel* client = dlg->GetClientPanel();
    TKOVProjEffectHelper* page = Case->MakePage(client, true);
    page->List->SetSplitterPositions(240, 260);
    page->SetPreviewShown(true);
    TFrameListItem* push = page->List->FindEffectNode(u"push")->Item;

    int32_t highest = 0, loops = 0, loopStart = 0, loopEnd = 0;
    TPoint viewerTop{}, viewerBottom{};
    std::vector<uint8_t> during;
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script(
        {
            [this] { return Mapped(); },
            [] {
                std::system("xdotool search --sync --name KovTransitionsPage windowfocus --sync");
                return true;
            },
            [this] { return Services->IsActive(); },
            [&] {
                Click(push);
                return true;
            },
            [&] {
                TEffectProp* e = page->List->GetSelectedEffect();
                return e && e->GetName() == u"push" && page->PreviewOpens >= 1 && page->Viewer &&
                       !page->Viewer->Paused;
            },
            // Watch the preview go round twice (up to the end of its window, then back) from
            // the viewer's position reports: the animator's loop drains the posted calls, so
            // the script waits no longer here.
            [&] {
                loopStart = page->PreviewStart;
                loopEnd = page->PreviewEnd;
                auto inner = page->Viewer->OnPositionChanged;
                page->Viewer->OnPositionChanged = [&, inner](TRefObject* sender) {
                    inner(sender);
                    const int32_t at = page->Viewer->Position;
                    // Half way through the transition (1000 ms from 3000).
                    if (loops == 0 && during.empty() && at > loopStart + 1150 &&
                        at < loopStart + 1450) {
                        const int32_t w = page->Viewer->Width() / 2;
                        viewerTop = InWindow(page->Viewer, w, 0);
                        viewerBottom = InWindow(page->Viewer, w, page->Viewer->Height() - 1);
                        during = Shot("transitions-page-push.png");
                    }
                    if (at < highest && highest > loopEnd - 400 && at < loopStart + 600 &&
                        ++loops == 2)
                        Click(ok);
                    highest = at;
                };
                return true;
            },
        },
        40000);
    // What the slide options dialog does when it closes: the preview stops at once (its loop
    // runs inside the dialog's), then the group states are kept and Ok applies.
    Services->OnCloseQuery = [page](TFormServices*) {
        page->Freeze();
        if (page->Viewer)
            page->Viewer->SetPaused(true);
        return true;
    };
    Services->ShowModal(Owner);
    page->SaveGroupStates();
    ASSERT_TRUE(Services->ModalResult) << "closed with Ok";
    ASSERT_TRUE(page->GetModified());
    page->ApplyChanges();
    page->SaveUserCatalogue();

    EXPECT_EQ(loops, 2);
    EXPECT_EQ(loopStart, 2200) << "800 ms before the transition into the second slide";
    EXPECT_EQ(loopEnd, 4800) << "800 ms after its second";
    EXPECT_EQ(Case->SlideRef(0), u"default") << "not selected";
    EXPECT_EQ(Case->SlideRef(1), u"push");
    ASSERT_FALSE(during.empty());
    // Down the viewer's middle column the red slide is pushed out by the blue one.
    int32_t red = 0, blue = 0;
    for (int32_t y = viewerTop.Y; y <= viewerBottom.Y; ++y) {
        const uint32_t c = At(during, {viewerTop.X + 20, y + 20});  // the window is at 20, 20
        const uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
        red += r > 200 && g < 60 && b < 60;
        blue += b > 200 && r < 60 && g < 60;
    }
    EXPECT_GT(red, 40) << "slide A still shows";
    EXPECT_GT(blue, 40) << "slide B comes in";
}

}  // namespace
}  // namespace kov

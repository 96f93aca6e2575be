// The Styles page in a form on a real X server (RunOnXvfb.sh): a one-picture style given a
// generated red picture plays it in the preview once the half second of quiet has passed, and
// a speed of 200 % halves the duration field. Runs only where the test command set
// KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps PNG copies.
#include "GuiTestUtil.h"
#include "KovLangTexts.h"
#include "StylePageCategoryList.h"
#include "StylePageHelper.h"
#include "StylePagePropPanel.h"
#include "StylePageQueue.h"
#include "StylePageStartup.h"
#include "StylePageTestSupport.h"
#include "StylePageTimeItem.h"
#include "StylePageViewer.h"
#include "UiDriver.h"
#include "qxCommFrameControls.h"
#include "qxDrawFormServices.h"
#include "qxFrameEdit.h"
#include "qxFrameShowViewer.h"
#include "qxKOVStyleStorage.h"
#include "qxStyleUtilsEx.h"
#include "qxTabOptionsList.h"
#include "qxFileExts.h"
#include "qxForms.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kov {
namespace {

constexpr int kStyleShotWidth = 800;  // "-screen 0 800x600x24"
const char* const kNoStyle = "{5A1D0000-0000-4000-8000-000000000000}";

class XvfbStylePage : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        if (!std::getenv("KOV_XVFB_TEST"))
            GTEST_SKIP() << "needs the Xvfb server of RunOnXvfb.sh";
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = true;
        Owner = CreateFormServices(0, false);
        StyleIsImageFileHook = [](const UnicodeString& f) { return IsImageFile(f); };
        StyleIsVideoFileHook = [](const UnicodeString& f) { return IsVideoFile(f); };
        std::string data = KOV_SHIPPED_ENGLISH;
        data.resize(data.rfind('/'));
        LoadLanguageFiles(UTF8ToUnicode(data), u"English");
        for (const TModuleStep& step : StyleWindowsModuleSteps())
            step.Init();
    }
    void TearDown() override
    {
        if (!std::getenv("KOV_XVFB_TEST"))
            return;
        Page.Reset();
        if (Services)
            Free(Services);
        if (Owner)
            Free(Owner);
        Pump();
        StyleIsImageFileHook = nullptr;
        StyleIsVideoFileHook = nullptr;
        for (const TModuleStep& step : StyleWindowsModuleSteps())
            step.Final();
        FreeLanguageFiles();
        test::GuiAppTest::TearDown();
    }
    bool Mapped()
    {
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(Services));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) &&
               Services->ServiceForm->RepaintCount > 0;
    }
    // Where a point of c lies on the screen shot: in the window, plus where X put the window.
    TPoint OnScreen(TFrameControl* c, int32_t x, int32_t y)
    {
        const TPoint s = c->ClientToScreen(x, y);
        const TPoint o = Services->RootControl->ClientToScreen(0, 0);
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(SDL_GetWindowFromID(test::TUiDriver::WindowOf(Services)), &wx, &wy);
        return {s.X - o.X + wx, s.Y - o.Y + wy};
    }
    std::vector<uint8_t> Shot()
    {
        Services->FlushUpdates();
        const std::string file = "/tmp/kov_style_page_shot.rgb";
        EXPECT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()), 0);
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
        std::remove(file.c_str());
        return rgb;
    }
    // PNG copies for KOV_SCREENSHOT_DIR, written once the form is closed: a slow write while
    // the preview plays stalls the run.
    static void Keep(const std::vector<uint8_t>& rgb, const char* name)
    {
        const char* dir = std::getenv("KOV_SCREENSHOT_DIR");
        if (!dir || rgb.empty())
            return;
        const std::string file = "/tmp/kov_style_page_keep.rgb";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
        std::system(("convert -size 800x600 -depth 8 rgb:" + file + " " + std::string(dir) + "/" +
                     name)
                        .c_str());
        std::remove(file.c_str());
    }
    static uint32_t At(const std::vector<uint8_t>& rgb, TPoint p)
    {
        const size_t i = size_t((p.Y * kStyleShotWidth + p.X) * 3);
        if (i + 2 >= rgb.size())
            return 0xFFFFFFFFu;
        return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
    }

    TFormServices* Owner = nullptr;
    TDrawFormServices* Services = nullptr;
    TRef<TFrameStyleHelper> Page;
};

TEST_F(XvfbStylePage, ARedPictureFillsThePreviewAndDoubleSpeedHalvesTheDuration)
{
    // The shipped one-picture style in a user store of its own, and a red picture.
    test::TStoreFolder store;
    const test::fs::path shipped =
        test::fs::path(KOV_SHIPPED_STYLES) / "Slide Styles" / kNoStyle;
    const test::fs::path styleDir = store.Store() / kNoStyle;
    test::fs::create_directories(styleDir);
    test::fs::copy(shipped, styleDir, test::fs::copy_options::recursive);
    test::TStyleSpec spec;
    spec.GuidText = kNoStyle;
    spec.Name = "No Style";
    spec.Subtype = "Mine";
    test::WriteBytes(store.Store() / "styles.ini", test::IndexEntry(spec, store.Store()));
    // A pack with the same style under a category of its own.
    test::TStoreFolder packFolder;
    test::fs::create_directories(packFolder.Store() / kNoStyle);
    test::fs::copy(shipped, packFolder.Store() / kNoStyle, test::fs::copy_options::recursive);
    test::TStyleSpec packed = spec;
    packed.Subtype = "Travel";
    test::WriteBytes(packFolder.Store() / "styles.ini",
                     test::IndexEntry(packed, packFolder.Store()));
    auto pack = New<TKOVStyleStorage>(packFolder.IndexPath());
    const std::string builtIn =
        (test::fs::path(KOV_SHIPPED_STYLES) / "Slide Styles" / "styles.ini").string();
    const std::string red = (store.Root() / "red.png").string();
    ASSERT_EQ(std::system(("convert -size 320x180 xc:red '" + red + "'").c_str()), 0);

    Services = static_cast<TDrawFormServices*>(CreateFormServices(3, false));
    Services->SetBoundsRect({20, 20, 700, 540});
    Services->SetCaption(u"KovStylePage");
    TFramePanel* host = CreateFramePanel(Services->RootControl->CreateChildFrame(), u"host");
    host->SetBoundsRect({0, 0, Services->RootControl->Width(), Services->RootControl->Height()});
    Page = New<TFrameStyleHelper>(host, test::U(builtIn), store.IndexPath(), u"", u"");
    ASSERT_EQ(Page->AddStore(pack.Get()), 2);
    // The three stores' categories: the program's "Basic", the user's "Mine", the pack's.
    std::string tabs;
    for (int32_t i = 0; i < Page->CategoryPanel->TabList->GetCount(); ++i)
        tabs += test::S8(Page->CategoryPanel->TabList->GetTab(i)->Caption->GetText()) + " ";
    EXPECT_EQ(tabs, "Basic Mine Travel ");
    Page->SetProjectScreenSize(1920, 1080);
    ASSERT_TRUE(Page->SetPictureFiles({test::U(red)}));
    ASSERT_TRUE(Page->SelectStyleIn(test::U(kNoStyle), Page->UserStore.Get()));
    TStyleTimeListItem* time = Page->PropertyPanel->FindTimeItem();
    ASSERT_TRUE(time);
    const int64_t ownDuration = time->GetDuration();

    std::vector<uint8_t> shown, faster;
    TPoint centre{};
    int64_t halved = 0;
    int shots = 0;
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script(
        {
            [this] { return Mapped(); },
            [&] {
                TFrameShowViewer* v = Page->ViewerQueue->Viewer;
                return Page->PreviewDocument && v && v->Engine() && !Page->ViewerQueue->IsPending();
            },
            [&] {
                // Hold the picture still: a playing preview keeps the loop busy.
                Page->ViewerQueue->Viewer->SetPaused(true);
                TFrameControl* p = Page->ViewerPanel;
                centre = OnScreen(p, p->Width() / 2, (p->Height() - p->ScaleY(8)) / 2);
                return true;
            },
            [&] {
                // The first frame shows once the worker prepared the slides: shoot until the
                // centre turns, a few seconds at most (the check below reports the colour).
                Settle(5);
                shown = Shot();
                const uint32_t c = At(shown, centre);
                const bool red = (c >> 16) > 200 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60;
                return red || ++shots >= 40;
            },
            [&] {
                time->SpeedEdit->SetText(u"200");
                halved = time->GetDuration();
                Settle(5);
                faster = Shot();
                Services->Close(true);
                return true;
            },
        },
        20000);
    Services->ShowModal(Owner);
    Keep(shown, "style-page-preview.png");
    Keep(faster, "style-page-double-speed.png");

    ASSERT_FALSE(shown.empty());
    const uint32_t c = At(shown, centre);
    EXPECT_GT(int(c >> 16), 200) << std::hex << c << std::dec << " at " << centre.X << ","
                                 << centre.Y;
    EXPECT_LT(int((c >> 8) & 0xFF), 60) << std::hex << c;
    EXPECT_LT(int(c & 0xFF), 60) << std::hex << c;
    EXPECT_GT(ownDuration, 0);
    EXPECT_EQ(halved, ownDuration / 2) << "200 % halves the duration field";
}

}  // namespace
}  // namespace kov

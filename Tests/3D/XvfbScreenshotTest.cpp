// A window renderer under a real X server (RunOnXvfb.sh): what it presents is on the screen, as a
// screenshot taken with ImageMagick's import shows. Runs only where the test command set
// KOV_XVFB_TEST (the CTest case Xvfb.WindowShowsThePresentedFrame).
#include "GuiTestUtil.h"
#include "KovTest.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kov {
namespace {

TEST(XvfbScreenshot, ThePresentedFrameIsOnTheScreen)
{
    KOV_SKIP_WITHOUT_XVFB();
    test::TTestWindow window(u"KovXvfbTestWindow", 64, 32, WS_POPUP | WS_VISIBLE);
    ASSERT_NE(window.Handle, 0u);
    TRef<T3DRenderer> r = GetEngine()->CreateRenderer(window.Device.Get(), {});
    auto* gl = dynamic_cast<TGLRenderer*>(r.Get());
    ASSERT_TRUE(gl && gl->IsCreated());
    const TRect all[] = {{0, 0, 64, 32}};
    const TRect top[] = {{0, 0, 64, 8}};
    // A few frames, handling what the X server says meanwhile, so the window is mapped.
    for (int frame = 0; frame < 5; ++frame) {
        TMsg msg;
        while (WndAPI->PeekMessage(msg, 0, 0, 0, PM_REMOVE))
            WndAPI->DispatchMessage(msg);
        ASSERT_TRUE(r->BeginFrame());
        r->SetViewport({0, 0, 64, 32}, 0, 1);
        r->Clear(all, 1, 0xFF00FF00u, 1, 1);  // green
        r->Clear(top, 1, 0xFFFF0000u, 0, 1);  // a red band along the top
        r->EndFrame();
        ASSERT_TRUE(r->Present(all, all, 1));
    }
    test::TTempFolder folder;
    const std::string shot = (folder.Path() / "screen.rgb").string();
    const std::string command = "import -silent -window root -depth 8 rgb:" + shot;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(shot, std::ios::binary);
    const std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
    const int screenWidth = 320;  // RunOnXvfb.sh "-screen 0 320x240x24"
    ASSERT_GE(rgb.size(), size_t(screenWidth * 240 * 3));
    auto at = [&](int x, int y) {
        const uint8_t* px = &rgb[size_t((y * screenWidth + x) * 3)];
        return test::TPix{px[2], px[1], px[0], 255};
    };
    EXPECT_TRUE(test::NearPix(at(10, 3), {0, 0, 255, 255}, 0)) << "red at the top";
    EXPECT_TRUE(test::NearPix(at(10, 20), {0, 255, 0, 255}, 0)) << "green below";
    r.Reset();
}

}  // namespace
}  // namespace kov

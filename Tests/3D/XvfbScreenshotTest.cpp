// A window renderer under a real X server (xvfb-run): what it presents is on the screen, as a
// screenshot taken with ImageMagick's import shows. Runs only where the test command set
// KOV_XVFB_TEST (the CTest case Xvfb.WindowShowsThePresentedFrame).
#include "GlTestUtil.h"
#include "KovTest.h"
#include "winWndAPI.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kov {
namespace {

intptr_t XvfbWndProc(TWndHandle w, uint32_t msg, uintptr_t wp, intptr_t lp)
{
    return WndAPI->DefWindowProc(w, msg, wp, lp);
}

TEST(XvfbScreenshot, ThePresentedFrameIsOnTheScreen)
{
    if (!std::getenv("KOV_XVFB_TEST"))
        GTEST_SKIP() << "needs the X server of xvfb-run";
    TWndClass cls;
    cls.Name = u"KovXvfbTestWindow";
    cls.Proc = &XvfbWndProc;
    WndAPI->RegisterClass(cls);
    TWndCreateParams p;
    p.ClassName = cls.Name;
    p.Style = WS_POPUP | WS_VISIBLE;
    p.Width = 64;
    p.Height = 32;
    const TWndHandle window = WndAPI->CreateWindow(p, nullptr);
    ASSERT_NE(window, 0u);
    auto device = New<TDrawDevice>(uint32_t(window));
    device->SetBounds({0, 0, 64, 32}, {0, 0}, false);
    TRef<T3DRenderer> r = GetEngine()->CreateRenderer(device.Get(), {});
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
    const int screenWidth = 320;  // xvfb-run -s "-screen 0 320x240x24"
    ASSERT_GE(rgb.size(), size_t(screenWidth * 240 * 3));
    auto at = [&](int x, int y) {
        const uint8_t* px = &rgb[size_t((y * screenWidth + x) * 3)];
        return test::TPix{px[2], px[1], px[0], 255};
    };
    EXPECT_TRUE(test::NearPix(at(10, 3), {0, 0, 255, 255}, 0)) << "red at the top";
    EXPECT_TRUE(test::NearPix(at(10, 20), {0, 255, 0, 255}, 0)) << "green below";
    r.Reset();
    WndAPI->DestroyWindow(window);
    WndAPI->UnregisterClass(cls.Name);
}

}  // namespace
}  // namespace kov

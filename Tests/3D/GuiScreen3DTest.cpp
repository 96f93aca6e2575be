// A 3D screen on an SDL2 window (the offscreen video driver): the frame drawn through the
// screen's view reaches the window when the scene ends with a present.
#include "Dev3DApp2.h"
#include "GuiTestUtil.h"

namespace kov {
namespace {

using test::NearPix;

TEST(GuiScreen3D, AScreenOnAWindowPresentsWhatItDrew)
{
    test::TTestWindow window(u"KovGuiScreenWindow", 32, 16);
    ASSERT_NE(window.Handle, 0u);
    auto s = TRef<T3DScreen>::Adopt(new T3DScreen);
    uint32_t now = 100000;
    s->SetFrameClock({[&] { return now; }, [&](uint32_t ms) { now += ms; }});
    s->SetDevice(window.Device.Get());
    ASSERT_TRUE(s->IsActive());
    s->BeginScene();
    TRect r;
    s->GetTargetRect(r);
    EXPECT_EQ(r.Right, 32) << "the back buffer's size comes from the target";
    s->ClearTarget(0xFF0000FFu, false);
    // A red band over the top quarter, in scene units (= pixels here).
    s->DrawGradientQuad({0, 0, 0}, {32, 0, 0}, {0, 4, 0}, {32, 4, 0}, 0xFFFF0000u, 0xFFFF0000u,
                        0xFFFF0000u, 0xFFFF0000u);
    ASSERT_TRUE(s->EndScene(true));
    test::TWindowRead read{32, 16, {}};
    ASSERT_TRUE(RunOnRendererContext(s->Renderer(), &test::ReadWindowPixels, &read));
    EXPECT_TRUE(NearPix(read.At(5, 1), {0, 0, 255, 255}, 0)) << "red at the top";
    EXPECT_TRUE(NearPix(read.At(5, 4), {255, 0, 0, 255}, 0)) << "blue below the band";
    s.Reset();
}

}  // namespace
}  // namespace kov

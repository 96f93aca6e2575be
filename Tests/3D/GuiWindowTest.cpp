// A window renderer on an SDL2 window (the offscreen video driver): a frame is presented.
#include "GuiTestUtil.h"

namespace kov {
namespace {

using test::NearPix;

// Two clears make up a 32 x 16 frame: blue over everything, then red on rows 0 to 3. Reading it
// back through the renderer's own context shows whether the rows survive the way from top-down
// drawing to OpenGL's bottom-up framebuffer.
TEST(GuiWindow, AWindowRendererPresentsItsFrameRightSideUp)
{
    test::TTestWindow window(u"KovGuiTestWindow", 32, 16);
    ASSERT_NE(window.Handle, 0u);
    TRef<T3DRenderer> r = GetEngine()->CreateRenderer(window.Device.Get(), {});
    auto* gl = dynamic_cast<TGLRenderer*>(r.Get());
    ASSERT_TRUE(gl && gl->IsCreated());
    EXPECT_FALSE(gl->IsOffscreen());
    ASSERT_TRUE(r->BeginFrame());
    const TRect all[] = {{0, 0, 32, 16}};
    r->Clear(all, 1, 0xFF0000FFu, 1, 1);  // blue everywhere
    const TRect top[] = {{0, 0, 32, 4}};
    r->SetViewport({0, 0, 32, 16}, 0, 1);
    r->Clear(top, 1, 0xFFFF0000u, 0, 1);  // a red band along the top
    ASSERT_TRUE(r->EndFrame());
    T3DSurface* back = nullptr;
    ASSERT_TRUE(r->GetBackBuffer(back));
    TRef<TSysBitmap> b = CreateSysBitmap(32, 16, A8R8G8B8);
    EXPECT_FALSE(back->CopyTo(b.Get())) << "a window's back buffer is not read back";
    ASSERT_TRUE(r->Present(all, all, 1));
    test::TWindowRead read{32, 16, {}};
    ASSERT_TRUE(RunOnRendererContext(r.Get(), &test::ReadWindowPixels, &read));
    // Colours go in as ARGB and come back as B, G, R, A, so 0xFFFF0000 reads {0, 0, 255, 255}; At
    // turns row 1 into framebuffer row 14.
    EXPECT_TRUE(NearPix(read.At(5, 1), {0, 0, 255, 255}, 0)) << "red at the top";
    EXPECT_TRUE(NearPix(read.At(5, 12), {255, 0, 0, 255}, 0)) << "blue below";
    r.Reset();
    const TWndHandle handle = window.Handle;
    EXPECT_TRUE(WndAPI->DestroyWindow(handle));
    EXPECT_FALSE(WndAPI->IsWindow(handle));
    // Keeps the destructor of window from destroying the handle a second time.
    window.Handle = 0;
}

}  // namespace
}  // namespace kov

// A window renderer on an SDL2 window (the offscreen video driver): a frame is presented.
#include "GlTestUtil.h"
#include "winWndAPI.h"
#include "GLContext.h"
#include <GL/glcorearb.h>

namespace kov {
namespace {

using test::NearPix;
using test::TPix;

intptr_t PlainWndProc(TWndHandle w, uint32_t msg, uintptr_t wp, intptr_t lp)
{
    return WndAPI->DefWindowProc(w, msg, wp, lp);
}

// Reads the window's framebuffer (bottom-up rows) through the renderer's own context.
struct TWindowRead {
    int W, H;
    std::vector<uint8_t> Pixels;
};

void ReadWindowPixels(void* data, TGLContext* context)
{
    auto* r = static_cast<TWindowRead*>(data);
    auto bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(context->GetProcAddress("glBindFramebuffer"));
    auto read = reinterpret_cast<PFNGLREADPIXELSPROC>(context->GetProcAddress("glReadPixels"));
    auto buffer = reinterpret_cast<PFNGLREADBUFFERPROC>(context->GetProcAddress("glReadBuffer"));
    bind(GL_READ_FRAMEBUFFER, 0);
    buffer(GL_BACK);
    r->Pixels.assign(size_t(r->W * r->H * 4), 0);
    read(0, 0, r->W, r->H, GL_BGRA, GL_UNSIGNED_BYTE, r->Pixels.data());
}

TEST(GuiWindow, AWindowRendererPresentsItsFrameRightSideUp)
{
    TWndClass cls;
    cls.Name = u"KovGuiTestWindow";
    cls.Proc = &PlainWndProc;
    WndAPI->RegisterClass(cls);
    TWndCreateParams p;
    p.ClassName = cls.Name;
    p.Caption = u"3D test";
    p.Width = 32;
    p.Height = 16;
    const TWndHandle window = WndAPI->CreateWindow(p, nullptr);
    ASSERT_NE(window, 0u);
    auto device = New<TDrawDevice>(uint32_t(window));
    device->SetBounds({0, 0, 32, 16}, {0, 0}, false);
    TRef<T3DRenderer> r = GetEngine()->CreateRenderer(device.Get(), {});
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
    TWindowRead read{32, 16, {}};
    ASSERT_TRUE(RunOnRendererContext(r.Get(), &ReadWindowPixels, &read));
    auto at = [&](int x, int yFromTop) {
        const uint8_t* px = &read.Pixels[size_t(((read.H - 1 - yFromTop) * read.W + x) * 4)];
        return TPix{px[0], px[1], px[2], px[3]};
    };
    EXPECT_TRUE(NearPix(at(5, 1), {0, 0, 255, 255}, 0)) << "red at the top";
    EXPECT_TRUE(NearPix(at(5, 12), {255, 0, 0, 255}, 0)) << "blue below";
    r.Reset();
    EXPECT_TRUE(WndAPI->DestroyWindow(window));
    EXPECT_FALSE(WndAPI->IsWindow(window));
    WndAPI->UnregisterClass(cls.Name);
}

}  // namespace
}  // namespace kov

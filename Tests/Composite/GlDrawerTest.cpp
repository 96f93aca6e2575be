// The GL drawer on EGL/llvmpipe: an opaque fill over the whole drawer clears, a smaller one is a
// colour quad that leaves the rest alone, a transparent one draws nothing; the repaint rectangle
// asks for a second paint of what was painted while ready; a picture takes mip levels only when
// drawn smaller than its pixels.
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "Dev3DExt2.h"
#include "qxDev3DDrawer.h"
#include "qxDev3DImageUtils.h"
#include "qxDrawFrames.h"
#include "qxImage.h"

namespace kov {
namespace {

uint32_t ReadPixel(TDev3DDrawer* d, int32_t x, int32_t y)
{
    T3DSurface* s = nullptr;
    if (!d->Screen()->Renderer() || !d->Screen()->Renderer()->GetBackBuffer(s))
        return 0;
    TRef<TSysBitmap> b = CreateSysBitmap(d->Size.Width, d->Size.Height, A8r8g8b8);
    if (!s->CopyTo(b.Get()))
        return 0;
    const uint8_t* p = b->ScanLine(y) + x * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST(GlDrawer, WholeOpaqueFillClearsASmallerOneDrawsAQuad)
{
    T3DEngine* engine = GetEngine();
    ASSERT_NE(engine, nullptr) << "no GL engine (EGL on Mesa)";
    TRef<TRendererDevice> device = engine->CreateOffscreenDevice(16, 12);
    ASSERT_TRUE(device);
    auto drawer = New<TDev3DDrawer>(device.Get());
    drawer->SetBounds(0, {0, 0, 16, 12});
    EXPECT_TRUE(drawer->IsHardware());
    drawer->BeginPaint({0, 0, 16, 12});
    ASSERT_TRUE(drawer->Ready());
    drawer->Invalidate({0, 0, 16, 12});
    drawer->FillRect({-5, -5, 30, 30}, 0xFF0000FF);  // covers everything: a clear
    drawer->FillRect({4, 4, 8, 8}, 0xFFFF0000);      // a quad
    drawer->FillRect({0, 0, 16, 12}, 0x00FFFFFF);    // transparent: nothing
    drawer->EndPaint();
    EXPECT_EQ(ReadPixel(drawer.Get(), 0, 0), 0xFF0000FFu);
    EXPECT_EQ(ReadPixel(drawer.Get(), 5, 5), 0xFFFF0000u);
    EXPECT_EQ(ReadPixel(drawer.Get(), 8, 8), 0xFF0000FFu) << "right and bottom exclusive";
    // What was invalidated while ready is painted again in the next frame.
    drawer->BeginPaint({});
    const TRect again = drawer->EndPaint();
    EXPECT_FALSE(again.IsEmpty());
    drawer.Reset();
}

// Mip levels serve only drawings smaller than the picture; once made they stay.
TEST(GlDrawer, OnlyAPictureDrawnSmallerTakesMipLevels)
{
    T3DEngine* engine = GetEngine();
    ASSERT_NE(engine, nullptr) << "no GL engine (EGL on Mesa)";
    TRef<TRendererDevice> device = engine->CreateOffscreenDevice(16, 12);
    ASSERT_TRUE(device);
    auto drawer = New<TDev3DDrawer>(device.Get());
    drawer->SetBounds(0, {0, 0, 16, 12});
    TRef<TSysBitmap> bmp = CreateSysBitmap(8, 8, A8R8G8B8);
    TRef<TImage> image = CreateImageFromBitmap(bmp.Get(), false, UnicodeString());
    ASSERT_TRUE(image);
    struct Step {
        TPointF AxisX, AxisY;
        bool Mips;
        const char* Why;
    };
    const Step steps[] = {
        {{1, 0}, {0, 1}, false, "at its size"},
        {{2, 0}, {0, 2}, false, "larger"},
        {{0.5f, 0}, {0, 1}, true, "narrower"},
        {{1, 0}, {0, 1}, true, "at its size again: the levels stay"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Why);
        drawer->BeginPaint({0, 0, 16, 12});
        ASSERT_TRUE(drawer->Ready());
        TImageDrawParams p;
        p.Position = {2, 2};
        p.AxisX = s.AxisX;
        p.AxisY = s.AxisY;
        drawer->DrawImage(image.Get(), {0, 0, 16, 12}, p);
        drawer->EndPaint();
        auto* tex = dynamic_cast<TMultiTexture6*>(GetImageTexture(
            GetImageTexStore(image->Store()), drawer->GetTextureManager(), image.Get()));
        ASSERT_NE(tex, nullptr);
        EXPECT_EQ(tex->MipMapped, s.Mips);
    }
    image.Reset();
    drawer.Reset();
}

}  // namespace
}  // namespace kov

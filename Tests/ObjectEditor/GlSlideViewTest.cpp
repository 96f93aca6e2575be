// The slide view drawing a frame through the scene drawer on an EGL offscreen screen (llvmpipe):
// a fixture slide's red box lands at the box's pixels, a handle is the overlay's light green,
// the outside of the slide is shaded, a centre mark picture shows at the pivot, and the object
// under the box's pixels is the box.
#include "qxKovSlideView3D.h"

#include "ControlLibTestUtil.h"
#include "DrawManager3D3.h"
#include "GlTestUtil.h"
#include "SlideTestSupport.h"
#include <cmath>

namespace kov::test {
namespace {

TEST(GlSlideView3D, RedBoxHandlesAndShadeLandWhereTheViewPutsThem)
{
    constexpr int W = 320, H = 240;
    TScreenRig rig(W, H);
    if (!rig.Ready())
        GTEST_SKIP() << "no EGL renderer";
    auto drawer = TRef<T3DDrawer>::Adopt(new T3DDrawer(rig.Screen.Get()));
    drawer->Offscreen = true;
    drawer->InitShaders();

    TFixedTree ui;
    TSlideWorld world;
    auto* view = HandToParent(new TSlideView3D(ui.Root.Get()), u"");
    view->SetBoundsRect({0, 0, W, H});
    world.Host->ScreenSize = {400, 300};
    world.Output = {400, 300};
    view->SetScreenSize(400, 300);
    view->SetZoom(0.5f, 0, 0);
    view->BackColor = 0xFF202020;
    view->ShadeColor = 0xAA808080;
    TKovSlide* slide = world.Load(
        "[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n[Slide1]\n"
        "object Container:Root\n"
        "object R:Box\nGUID={RED}\nPosMode=Absolute\nPosition=0,0\nFitMode=None\nSize=100,80\n"
        "Color1=255,0,0\nTreeNode=3\nend\nend\n");
    slide->SetNativeSize({400, 300});
    slide->UpdateAndPlace(0, false, true);
    view->SetSlideObject(slide);
    ASSERT_TRUE(view->SelectObject(Bytes("{RED}"), true));

    // The box's corners in view pixels, from the view's own mapping.
    TKovObject* box = view->FindObjectByGUID(Bytes("{RED}"));
    ASSERT_NE(box, nullptr);
    TVec3F c[4];
    box->GetCorners(c, 0);
    const TPointF a = view->SlideToView(c[0]), b = view->SlideToView(c[2]);
    // A quarter into the box: its middle carries the pivot mark.
    const int cx = int((3 * a.X + b.X) / 4), cy = int((3 * a.Y + b.Y) / 4);

    rig.Screen->BeginScene();
    rig.Screen->ClearTarget(0, true);
    rig.Screen->EndScene(false);
    TDrawView v;
    v.PixelRect = {0, 0, W, H};
    v.Visible = {0, 0, float(W), float(H)};
    v.SceneSize = {float(W), float(H)};
    ASSERT_TRUE(view->RenderFrame(drawer.Get(), v));
    TRef<TSysBitmap> pic = rig.Read();
    ASSERT_TRUE(pic);

    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), cx, cy), {0, 0, 255, 255}, 6)) << "the red box";
    // The handle at the first corner: its frame ring is light green (0xFFA0DC00).
    std::vector<TOverlayQuad> quads = view->BuildOverlay();
    const TOverlayQuad* handle = nullptr;
    for (const TOverlayQuad& q : quads)
        if (q.Kind == TOverlayQuad::HandleFrame && !handle)
            handle = &q;
    ASSERT_NE(handle, nullptr);
    const int hx = int(handle->P[0].X), hy = int(handle->P[0].Y);
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), hx, hy), {0x00, 0xDC, 0xA0, 0xFF}, 3))
        << "handle pixel at " << hx << "," << hy;
    // Outside the slide: the shade (0x80 at 0xAA) over the background (0x20), opaque.
    const TRect sr = view->GetGeometry().SlideRect;
    ASSERT_GT(sr.Left, 2);
    const TPix outside = PixelAt(pic.Get(), sr.Left / 2, H / 2);
    EXPECT_TRUE(NearPix(outside, {0x60, 0x60, 0x60, 0xFF}, 4));
    // Inside the slide away from the box: not the shade.
    EXPECT_FALSE(NearPix(PixelAt(pic.Get(), sr.Right - 3, sr.Bottom - 3), outside, 4));

    // A centre mark picture (a checkerboard, white in its first cell) over the red box's
    // pivot replaces the pivot's handle square.
    TRef<TImage> mark = MakeCheckerImage(15, 15);
    view->SetCentreMark(mark.Get());
    const TOverlayQuad* markQuad = nullptr;
    quads = view->BuildOverlay();
    for (const TOverlayQuad& q : quads)
        if (q.Kind == TOverlayQuad::CentreMark)
            markQuad = &q;
    ASSERT_NE(markQuad, nullptr);
    const int mx = int(markQuad->P[0].X) + 2, my = int(markQuad->P[0].Y) + 2;
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), mx, my), {0, 0, 255, 255}, 6)) << "red before";
    ASSERT_TRUE(view->RenderFrame(drawer.Get(), v));
    pic = rig.Read();
    ASSERT_TRUE(pic);
    EXPECT_TRUE(NearPix(PixelAt(pic.Get(), mx, my), {255, 255, 255, 255}, 6))
        << "the mark's white cell at " << mx << "," << my;
    view->SetCentreMark(nullptr);

    TKovObjectProps* hit = view->ObjectAt(float(cx), float(cy));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(Std(hit->GUID), "{RED}");
    view->ClearSlide();
    drawer.Reset();
}

// The editor's view draws a box's drop shadow as the player does: a white shadow to the right
// lights the slide beside the box's right edge; with the shadow off that pixel stays dark.
TEST(GlSlideView3D, ABoxCastsItsShadowInTheView)
{
    constexpr int W = 320, H = 240;
    TScreenRig rig(W, H);
    if (!rig.Ready())
        GTEST_SKIP() << "no EGL renderer";
    auto drawer = TRef<T3DDrawer>::Adopt(new T3DDrawer(rig.Screen.Get()));
    drawer->Offscreen = true;
    drawer->InitShaders();
    int beside[2] = {0, 0};
    for (const bool shadow : {false, true}) {
        TFixedTree ui;
        TSlideWorld world;
        auto* view = HandToParent(new TSlideView3D(ui.Root.Get()), u"");
        view->SetBoundsRect({0, 0, W, H});
        world.Host->ScreenSize = {400, 300};
        world.Output = {400, 300};
        view->SetScreenSize(400, 300);
        view->SetZoom(0.5f, 0, 0);
        TKovSlide* slide = world.Load(
            std::string("[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n[Slide1]\n"
                        "object Container:Root\n"
                        "object R:Box\nGUID={RED}\nPosMode=Absolute\nPosition=0,0\n"
                        "FitMode=None\nSize=100,80\nColor1=255,0,0\nShadowColor=#FFFFFF\n"
                        "ShadowOpacity=100\nShadowAngle=0\nShadowDistance=20\nShadowSize=2\n"
                        "ShadowEnable=") +
            (shadow ? "1" : "0") + "\nend\nend\n");
        slide->SetNativeSize({400, 300});
        slide->UpdateAndPlace(0, false, true);
        view->SetSlideObject(slide);
        TKovObject* box = view->FindObjectByGUID(Bytes("{RED}"));
        ASSERT_NE(box, nullptr);
        TVec3F c[4];
        box->GetCorners(c, 0);
        const TPointF a = view->SlideToView(c[0]), b = view->SlideToView(c[2]);
        rig.Screen->BeginScene();
        rig.Screen->ClearTarget(0, true);
        rig.Screen->EndScene(false);
        TDrawView v;
        v.PixelRect = {0, 0, W, H};
        v.Visible = {0, 0, float(W), float(H)};
        v.SceneSize = {float(W), float(H)};
        ASSERT_TRUE(view->RenderFrame(drawer.Get(), v));
        TRef<TSysBitmap> pic = rig.Read();
        ASSERT_TRUE(pic);
        // Four view pixels past the right edge, half-way down (the shadow reaches about 9).
        beside[shadow] = PixelAt(pic.Get(), int(b.X) + 4, int((a.Y + b.Y) / 2)).G;
        view->ClearSlide();
    }
    EXPECT_LT(beside[0], 64) << "no shadow: the slide";
    EXPECT_GT(beside[1], beside[0] + 100) << "the shadow beside the box";
    drawer.Reset();
}

TEST(GlSlideView3D, UnsharpMaskSharpensTheSlideAndLeavesTheSurroundings)
{
    constexpr int W = 320, H = 240;
    TScreenRig rig(W, H);
    if (!rig.Ready())
        GTEST_SKIP() << "no EGL renderer";
    auto drawer = TRef<T3DDrawer>::Adopt(new T3DDrawer(rig.Screen.Get()));
    drawer->Offscreen = true;
    drawer->InitShaders();
    if (drawer->GetCapabilityLevel() != 2)
        GTEST_SKIP() << "no sharpening on this renderer";

    TFixedTree ui;
    TSlideWorld world;
    auto* view = HandToParent(new TSlideView3D(ui.Root.Get()), u"");
    view->SetBoundsRect({0, 0, W, H});
    world.Host->ScreenSize = {400, 300};
    world.Output = {400, 300};
    view->SetScreenSize(400, 300);
    view->SetZoom(0.5f, 0, 0);
    view->BackColor = 0xFF202020;
    view->ShadeColor = 0xAA808080;
    TKovSlide* slide = world.Load(
        "[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n[Slide1]\n"
        "object Container:Root\n"
        "object G:Box\nGUID={GREY}\nPosMode=Absolute\nPosition=0,0\nFitMode=None\n"
        "Size=160,120\nColor1=128,128,128\nend\nend\n");
    slide->SetNativeSize({400, 300});
    slide->UpdateAndPlace(0, false, true);
    view->SetSlideObject(slide);
    TVec3F c[4];
    view->FindObjectByGUID(Bytes("{GREY}"))->GetCorners(c, 0);
    const TPointF a = view->SlideToView(c[0]), b = view->SlideToView(c[2]);
    // Around the box's left edge, and its middle.
    const int ex = int(std::floor(std::min(a.X, b.X))), ey = int((a.Y + b.Y) / 2);
    const int mx = int((a.X + b.X) / 2);
    const TRect sr = view->GetGeometry().SlideRect;
    auto frame = [&] {
        rig.Screen->BeginScene();
        rig.Screen->ClearTarget(0, true);
        rig.Screen->EndScene(false);
        TDrawView v;
        v.PixelRect = {0, 0, W, H};
        v.Visible = {0, 0, float(W), float(H)};
        v.SceneSize = {float(W), float(H)};
        EXPECT_TRUE(view->RenderFrame(drawer.Get(), v));
        return rig.Read();
    };
    TRef<TSysBitmap> plain = frame();
    ASSERT_TRUE(plain);
    view->SetUnsharpAmount(150);
    TRef<TSysBitmap> sharp = frame();
    ASSERT_TRUE(sharp);
    auto brightest = [&](TSysBitmap* pic) {
        int most = 0;
        for (int x = ex - 2; x <= ex + 3; ++x)
            most = std::max(most, int(PixelAt(pic, x, ey).G));
        return most;
    };
    EXPECT_NEAR(brightest(plain.Get()), 128, 3);
    EXPECT_GT(brightest(sharp.Get()), 128 + 20) << "the edge is sharpened";
    EXPECT_NEAR(PixelAt(sharp.Get(), mx, ey).G, 128, 3) << "flat inside stays";
    EXPECT_TRUE(NearPix(PixelAt(sharp.Get(), sr.Left / 2, H / 2),
                        PixelAt(plain.Get(), sr.Left / 2, H / 2), 2))
        << "the shaded surroundings are untouched";
    view->SetUnsharpAmount(std::nanf(""));
    EXPECT_EQ(view->UnsharpAmount, 0);
    view->ClearSlide();
    drawer.Reset();
}

}  // namespace
}  // namespace kov::test

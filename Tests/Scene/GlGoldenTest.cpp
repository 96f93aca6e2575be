// Antialiased edges against golden pictures: the one thing computed expectations cannot pin
// down. The pictures are 128 x 72 PNGs holding the read-back bytes (premultiplied B, G, R, A as
// the PNG's B, G, R, A), remade only by scripts/remake-scene-golden, which runs this test with
// KOV_REMAKE_GOLDEN naming a folder for the raw pictures.
#include "DrawManager3D3.h"
#include "SceneTestUtil.h"
#include "qxImage.h"
#include "qxUTF8.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kov::test {
namespace {

constexpr int GoldW = 128, GoldH = 72;

struct TGoldenCase {
    const char* Name;
    void (*Draw)(TDrawer& d);
};

const TGoldenCase kGolden[] = {
    {"aa_turned_box", [](TDrawer& d) {
         TBoxDrawParams p;
         p.Color1 = 0xFFE04020;
         p.Color2 = 0xFF2040E0;
         p.FillMode = 0;
         p.ScaleX = 60;
         p.ScaleY = 30;
         p.AALeft = p.AATop = p.AARight = p.AABottom = 1;
         const float c = 0.8660254f, s = 0.5f;  // 30 degrees
         d.DrawBox({64, 36, 0}, {30, 15}, {c, s, 0}, {-s, c, 0}, p);
     }},
    {"aa_frame", [](TDrawer& d) {
         d.DrawBoxFrame({10.5f, 8.25f, 0}, {0, 0}, {100, 50}, {6, 5}, 0x80FFFFFF, 100, true);
     }},
    {"aa_parallelogram_edges", [](TDrawer& d) {
         TBoxDrawParams p;
         p.Color1 = 0xFF30C060;
         p.ScaleX = 1;
         p.ScaleY = 1;
         p.AALeft = p.AARight = 1;  // top and bottom stay hard
         d.DrawBox({20, 10, 0}, {0, 0}, {70, 12, 0}, {15, 50, 0}, p);
     }},
    {"aa_turned_bitmap", [](TDrawer& d) {
         static TRef<TImage> img = MakeImage(40, 24, [](int x, int y) {
             return TPix{x * 6, y * 10, 200, 255};
         });
         TBitmapDrawParams p;
         p.EdgeAntialias = 1;
         const float c = 0.9396926f, s = 0.3420201f;  // 20 degrees
         d.DrawBitmap(img.Get(), {64, 36, 0}, {20, 12}, {1.5f * c, 1.5f * s, 0},
                      {-1.5f * s, 1.5f * c, 0}, p);
     }},
};

// A 3 x 3 neighbourhood of the golden picture that is not one colour.
TEST(GlGolden, AntialiasedEdgesMatchTheGoldenPictures)
{
    TScreenRig rig(GoldW, GoldH);
    if (!rig.Ready())
        GTEST_SKIP() << "no EGL renderer";
    auto drawer = TRef<T3DDrawer>::Adopt(new T3DDrawer(rig.Screen.Get()));
    drawer->Offscreen = true;
    drawer->InitShaders();
    for (const TGoldenCase& c : kGolden) {
        SCOPED_TRACE(c.Name);
        rig.Screen->BeginScene();
        rig.Screen->ClearTarget(0, true);
        rig.Screen->EndScene(false);
        auto item = MakeItem(c.Draw);
        ASSERT_TRUE(drawer->DrawItem(item.Get(), FullView(GoldW, GoldH)));
        TRef<TSysBitmap> pic = rig.Read();
        ASSERT_TRUE(pic);
        ExpectGoldenPicture(pic.Get(), c.Name, 2, 8);
    }
}

}  // namespace
}  // namespace kov::test

// Tiled textures on EGL/llvmpipe: pictures drawn through pooled tiles, their one-pixel borders
// in every upload path, tint, opacity, feathered edges and preloading on a worker, read back
// and compared with pixels computed from the source.
#include "Dev3DExt2.h"
#include "GLBuffers.h"
#include "GlTestUtil.h"
#include "KovTest.h"
#include "SysTileBitmap.h"
#include <algorithm>
#include <cmath>
#include <thread>

namespace kov {
namespace {

using test::NearPix;
using test::PixelAt;
using test::kOpaqueBlack;
using test::TPix;

constexpr TPix kBlack{0, 0, 0, 255};

// An offscreen screen of w x h with its texture manager; the view shows scene units as pixels.
struct TTileRig : test::TScreenRig {
    TTileRig(int w, int h) : TScreenRig(w, h), Manager(New<TTextureManager6>(Screen.Get())) {}
    ~TTileRig() { Manager.Reset(); }
    // Shows the scene from x on, one unit a pixel.
    void LookAt(float x)
    {
        TScreenView v;
        Screen->GetView(v);
        v.Viewport = {0, 0, W, H};
        v.SceneRect = {x, 0, x + float(W), float(H)};
        v.PixelSize = {float(W), float(H)};
        Screen->SetView(v);
    }
    TRef<TTextureManager6> Manager;
};

// The picture's pixel (x, y): every one differs from its neighbours.
TPix Picture(int x, int y)
{
    return {x & 0xFF, (x >> 8) * 3 + y * 17, 30 + 40 * y, 255};
}

TRef<TSysBitmap> PictureBitmap(int w, int h, TPixelFormat* format = A8R8G8B8)
{
    TRef<TSysBitmap> b = CreateSysBitmap(w, h, format);
    const int bpp = format->BytesPerPixel;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TPix c = Picture(x, y);
            uint8_t* p = b->ScanLine(y) + x * bpp;
            p[0] = uint8_t(c.B);
            p[1] = uint8_t(c.G);
            p[2] = uint8_t(c.R);
            if (bpp == 4)
                p[3] = uint8_t(c.A);
        }
    return b;
}

const TPlaneBasis kPixels{{0, 0}, {1, 0}, {0, 1}, 1};  // picture pixels are scene units
constexpr TVec3F kCamera{0, 0, -100};

void DrawPicture(TTileRig& rig, TMultiTexture6* m, float lookAt)
{
    rig.Screen->BeginScene();
    rig.LookAt(lookAt);
    rig.Screen->ClearTarget(kOpaqueBlack, false);
    m->Draw(kPixels, {0, 0}, kCamera);
    rig.Screen->EndScene(false);
}

size_t AllTiles(const TTextureManager6* manager)
{
    size_t n = 0;
    for (int32_t i = 0; i < manager->TileManagerCount(); ++i)
        n += manager->TileManager(i)->TileCount();
    return n;
}

TEST(GlTiledTextures, APictureWiderThanAnyTextureShowsThroughPooledTiles)
{
    // 16420 pixels: wider than the GL's largest texture (16384 on llvmpipe).
    constexpr int kW = 16420, kH = 4;
    TTileRig rig(128, kH);
    ASSERT_TRUE(rig.Ready());
    TRef<TSysBitmap> wide = PictureBitmap(kW, kH);
    auto m = New<TMultiTexture6>(rig.Manager.Get());
    m->SetSource(wide.Get(), false, {0, 0, kW, kH}, 1, 1, false, false);
    // The last 120 pixels, across the seam at 16320 (32 tiles of 510), then the background.
    DrawPicture(rig, m.Get(), 16300);
    TRef<TSysBitmap> b = rig.Read();
    ASSERT_TRUE(b);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 128; ++x) {
            const TPix want = 16300 + x < kW ? Picture(16300 + x, y) : kBlack;
            ASSERT_TRUE(NearPix(PixelAt(b.Get(), x, y), want, 0)) << x << "," << y;
        }
    const std::vector<TTextureTile*> tiles = m->Tiles();
    EXPECT_EQ(tiles.size(), 33u);
    for (TTextureTile* t : tiles)
        EXPECT_LE(t->Size().Width, 512);
    const size_t made = AllTiles(rig.Manager.Get());
    EXPECT_EQ(made, tiles.size());

    // The next picture takes the same tiles, filled anew.
    m.Reset();
    TRef<TSysBitmap> other = PictureBitmap(kW - 100, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW - 100; ++x)
            other->ScanLine(y)[x * 4 + 2] ^= 0xFF;  // red inverted
    auto n = New<TMultiTexture6>(rig.Manager.Get());
    n->SetSource(other.Get(), false, {0, 0, kW - 100, kH}, 1, 1, false, false);
    DrawPicture(rig, n.Get(), 16190);
    b = rig.Read();
    ASSERT_TRUE(b);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 128; ++x) {
            TPix want = kBlack;
            if (16190 + x < kW - 100) {
                want = Picture(16190 + x, y);
                want.R ^= 0xFF;
            }
            ASSERT_TRUE(NearPix(PixelAt(b.Get(), x, y), want, 0)) << x << "," << y;
        }
    EXPECT_EQ(AllTiles(rig.Manager.Get()), made) << "no tile made for the second picture";
}

// A decoded picture's rows lie in one block but its bitmap may state no pitch: such rows go up
// straight from the source (the row pointers show the step), with the pixels the copy through
// a lock gives; rows that lie apart still go through a lock. The way shows in the progress
// handler: the copy into a lock asks it row by row, a straight upload once a tile.
TEST(GlTiledTextures, EvenlySpacedRowsWithoutAStatedPitchGoUpStraight)
{
    constexpr int kW = 600, kH = 6;
    TTileRig rig(512, kH);
    ASSERT_TRUE(rig.Ready());
    struct TCase {
        const char* Why;
        int Gap;  // bytes between one row's end and the next row's start
        bool Straight;
    };
    const TCase cases[] = {
        {"rows in one block", 0, true},
        {"rows in one block, padded", 8, true},
        {"rows apart", -1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const size_t row = size_t(kW) * 3;
        std::vector<std::vector<uint8_t>> apart(kH);
        std::vector<uint8_t> block(size_t(kH) * (row + std::max(c.Gap, 0)));
        TScanLines rows(kH);
        for (int y = 0; y < kH; ++y) {
            if (c.Gap < 0) {
                apart[size_t(y)].resize(row + size_t(64 * (y + 1)));  // uneven steps
                rows[size_t(y)] = apart[size_t(y)].data();
            } else {
                rows[size_t(y)] = block.data() + size_t(y) * (row + size_t(c.Gap));
            }
            for (int x = 0; x < kW; ++x) {
                const TPix p = Picture(x, y);
                rows[size_t(y)][x * 3] = uint8_t(p.B);
                rows[size_t(y)][x * 3 + 1] = uint8_t(p.G);
                rows[size_t(y)][x * 3 + 2] = uint8_t(p.R);
            }
        }
        auto source =
            TRef<TSysBitmap>::Adopt(new TSysBitmap({kW, kH}, R8G8B8, std::move(rows), 0));
        auto m = New<TMultiTexture6>(rig.Manager.Get());
        m->SetSource(source.Get(), false, {0, 0, kW, kH}, 1, 1, false, false);
        int asked = 0;
        m->Source()->OnProgress = [&](float) {
            ++asked;
            return true;
        };
        m->UpdateTiles();
        const size_t tiles = m->Tiles().size();
        ASSERT_EQ(tiles, 2u);
        if (c.Straight)
            EXPECT_LE(asked, int(2 * tiles)) << "went through a lock";
        else
            EXPECT_GE(asked, int(kH * tiles)) << "did not go through a lock";
        for (const float at : {0.f, 300.f}) {
            DrawPicture(rig, m.Get(), at);
            TRef<TSysBitmap> b = rig.Read();
            ASSERT_TRUE(b);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < 300; ++x)
                    ASSERT_TRUE(NearPix(PixelAt(b.Get(), x, y), Picture(int(at) + x, y), 0))
                        << int(at) + x << "," << y;
        }
        m.Reset();
    }
}

// Tiles that go up straight from the source's rows go in runs under one hold of the renderer.
// The source's progress handler is never asked while the renderer is held (the throttle's
// handler may sleep, and the drawing thread would wait meanwhile), and its "stop" in the
// middle of a run keeps the tiles before it and leaves the rest wanting a fill.
TEST(GlTiledTextures, DirectUploadsAskTheHandlerOutsideTheRendererAndStopWhenToldTo)
{
    constexpr int kW = 12 * 510, kH = 5;
    constexpr int kAllowed = 10;  // past the first run of tiles, inside the second
    TTileRig rig(512, 10);
    ASSERT_TRUE(rig.Ready());
    // Top-down rows, as a decoded picture has them (the GL reads them in place).
    std::vector<uint8_t> pixels(size_t(kW) * kH * 4, 0x80);
    TScanLines rows(kH);
    for (int y = 0; y < kH; ++y)
        rows[size_t(y)] = &pixels[size_t(y) * kW * 4];
    auto source = TRef<TSysBitmap>::Adopt(
        new TSysBitmap({kW, kH}, A8R8G8B8, std::move(rows), kW * 4));
    auto m = New<TMultiTexture6>(rig.Manager.Get());
    m->SetSource(source.Get(), false, {0, 0, kW, kH}, 1, 1, false, false);
    // The tiles are made, and filled in runs as they are: the handler is asked outside too.
    bool askedWhileHeld = false;
    m->Source()->OnProgress = [&](float) {
        askedWhileHeld = askedWhileHeld || RendererLockHeld();
        return true;
    };
    m->UpdateTiles();
    EXPECT_FALSE(askedWhileHeld) << "while the new tiles were made";
    const std::vector<TTextureTile*> tiles = m->Tiles();
    ASSERT_GT(tiles.size(), size_t(kAllowed));
    for (TTextureTile* t : tiles)  // else the first draw would send every new tile again
        EXPECT_TRUE(t->Uploaded() && !t->NeedsFill);
    int calls = 0;
    m->Source()->OnProgress = [&](float) {
        askedWhileHeld = askedWhileHeld || RendererLockHeld();
        return ++calls <= kAllowed;
    };
    for (TTextureTile* t : tiles)
        t->NeedsFill = true;
    m->UpdateTiles();
    EXPECT_FALSE(askedWhileHeld);
    for (size_t i = 0; i < tiles.size(); ++i)
        EXPECT_EQ(tiles[i]->NeedsFill, i >= size_t(kAllowed)) << "tile " << i;
    EXPECT_FALSE(RendererLockHeld()) << "the hold ends with the update";

    // Going on again, the rest go up.
    m->Source()->OnProgress = nullptr;
    m->UpdateTiles();
    for (TTextureTile* t : tiles)
        EXPECT_FALSE(t->NeedsFill);
}

struct PathCase {
    TPixelFormat** Format;
    bool Mips;
    bool Atlas;
    const char* Why;
};

// Each tile drawn whole (its border included) shows the source around its region: the
// neighbours inside the picture, the picture's edge pixels repeated outside it.
TEST(GlTiledTextures, BordersHoldNeighboursOrRepeatedEdgesInEveryUploadPath)
{
    constexpr int kW = 600, kH = 5;
    TTileRig rig(512, 10);
    ASSERT_TRUE(rig.Ready());
    const PathCase cases[] = {
        {&A8R8G8B8, false, false, "straight from the source's rows"},
        {&R8G8B8, false, false, "three-byte rows straight from the source"},
        {&A8R8G8B8, true, false, "mip levels go through a lock"},
        {&A8R8G8B8, false, true, "an atlas view goes through a lock"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TSysBitmap> source = PictureBitmap(kW, kH, *c.Format);
        auto m = New<TMultiTexture6>(rig.Manager.Get());
        m->MipMapped = c.Mips;
        m->SetSource(source.Get(), false, {0, 0, kW, kH}, 1, 1, false, c.Atlas);
        m->UpdateTiles();
        // An atlas of one frame is the picture framed by a border that reads transparent.
        const int ox = c.Atlas ? 1 : 0;
        const int sw = c.Atlas ? kW + 2 : kW, sh = c.Atlas ? kH + 2 : kH;
        const std::vector<TTextureTile*> tiles = m->Tiles();
        ASSERT_EQ(tiles.size(), 2u);
        for (TTextureTile* t : tiles) {
            SCOPED_TRACE(testing::Message() << "tile at " << t->Position.X);
            EXPECT_FALSE(t->NeedsFill);
            t->Nearest = true;
            const float uw = float(t->UsedSize.Width), uh = float(t->UsedSize.Height);
            rig.Screen->BeginScene();
            rig.LookAt(0);
            rig.Screen->ClearTarget(kOpaqueBlack, false);
            rig.Screen->DrawTextureQuad(t, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0},
                                        {0, 0, uw, uh});
            rig.Screen->EndScene(false);
            TRef<TSysBitmap> b = rig.Read();
            ASSERT_TRUE(b);
            const int lastX = std::min(t->Position.X + t->UsedSize.Width, sw) - 1;
            for (int y = 0; y < t->UsedSize.Height; ++y)
                for (int x = 0; x < t->UsedSize.Width; ++x) {
                    const int sx = std::clamp(t->Position.X + x, std::max(t->Position.X, 0),
                                              lastX);
                    const int sy = std::clamp(t->Position.Y + y, 0, sh - 1);
                    const bool frame = c.Atlas && (sx == 0 || sy == 0 || sx == sw - 1 ||
                                                   sy == sh - 1);
                    const TPix want = frame ? kBlack : Picture(sx - ox, sy - ox);
                    ASSERT_TRUE(NearPix(PixelAt(b.Get(), x, y), want, 0)) << x << "," << y;
                }
        }
    }
}

TEST(GlTiledTextures, TintOpacityAndFeatheredEdges)
{
    TTileRig rig(40, 24);
    ASSERT_TRUE(rig.Ready());
    TRef<TSysBitmap> flat = CreateSysBitmap(20, 10, A8R8G8B8);
    flat->FillRect({0, 0, 20, 10}, 0xFFC89664u);  // R 200, G 150, B 100
    auto m = New<TMultiTexture6>(rig.Manager.Get());
    m->SetSource(flat.Get(), false, {0, 0, 20, 10}, 1, 1, false, false);
    const TPlaneBasis at{{10, 7}, {1, 0}, {0, 1}, 1};
    auto draw = [&] {
        rig.Screen->BeginScene();
        rig.Screen->ClearTarget(kOpaqueBlack, false);
        m->Draw(at, {0, 0}, {20, 12, -40});
        rig.Screen->EndScene(false);
        return rig.Read();
    };

    TRef<TSysBitmap> b = draw();
    ASSERT_TRUE(b);
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 15, 10), {100, 150, 200, 255}, 0));
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 9, 10), kBlack, 0)) << "left of the picture";
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 30, 10), kBlack, 0)) << "right of the picture";

    m->Tint = true;
    m->TintColor = 0x80FF40u;  // R 128, G 255, B 64
    b = draw();
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 15, 10),
                        {int(std::lround(100 * 64 / 255.0)), 150,
                         int(std::lround(200 * 128 / 255.0)), 255}));

    m->Tint = false;
    m->Opacity = 128;
    b = draw();
    const double a = 128.0 / 255;
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 15, 10),
                        {int(std::lround(100 * a)), int(std::lround(150 * a)),
                         int(std::lround(200 * a)), 255}));

    // Feathered, the picture's outer pixels fade out over one more pixel.
    m->Opacity = 255;
    m->Feather = true;
    b = draw();
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 15, 10), {100, 150, 200, 255}, 0));
    const TPix ring = PixelAt(b.Get(), 9, 10);
    EXPECT_GT(ring.R, 0);
    EXPECT_LT(ring.R, 200);
    m->Nearest = true;  // no feathering without filtering
    b = draw();
    EXPECT_TRUE(NearPix(PixelAt(b.Get(), 9, 10), kBlack, 0));
}

TEST(GlTiledTextures, APreloadOnAWorkerDrawsOnTheDrawingThread)
{
    constexpr int kW = 700, kH = 6;
    TTileRig rig(128, kH);
    ASSERT_TRUE(rig.Ready());
    TRef<TSysBitmap> source = PictureBitmap(kW, kH);
    auto m = New<TMultiTexture6>(rig.Manager.Get());
    m->SetSource(source.Get(), false, {0, 0, kW, kH}, 1, 1, false, false);
    std::thread loader([&] { m->PreloadTiles(); });
    loader.join();
    for (TTextureTile* t : m->Tiles()) {
        EXPECT_FALSE(t->NeedsFill);
        EXPECT_TRUE(t->Uploaded());
    }
    DrawPicture(rig, m.Get(), 450);
    TRef<TSysBitmap> b = rig.Read();
    ASSERT_TRUE(b);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_TRUE(NearPix(PixelAt(b.Get(), x, y), Picture(450 + x, y), 0)) << x << "," << y;
}

}  // namespace
}  // namespace kov

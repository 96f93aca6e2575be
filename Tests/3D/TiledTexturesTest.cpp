// The tile pool without a GPU: tile sizes, how a picture is cut into tiles, reuse, orphans,
// tile fills with their borders, and the image textures of image stores. The screen has no
// device here, so nothing reaches a renderer.
#include "Dev3DExt2.h"
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxDev3DImageUtils.h"
#include "qxImage.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace kov {
namespace {

// A screen without device and the texture manager of the tests.
struct TPoolRig {
    // Declared before Manager, whose initialiser uses it; members are destroyed in reverse, so the
    // manager goes before its screen. Assigning {} to a rig runs both initialisers again, so it
    // then holds a new pair and is not empty.
    TRef<T3DScreen> Screen = TRef<T3DScreen>::Adopt(new T3DScreen);
    TRef<TTextureManager6> Manager = New<TTextureManager6>(Screen.Get());
};

// Opaque, with x in red, y in green and a mix of both in blue: (3, 2) gives 0xFF030217, as 3 * 7 +
// 2 = 23 = 0x17. The expected colour follows from the position, so the tests need no copy of the
// picture.
uint32_t SourceArgb(int x, int y)
{
    return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t(x * 7 + y);
}

// Writes four bytes for a pixel at x * 4, so format has to be a 32-bit one.
TRef<TSysBitmap> SourceBitmap(int w, int h, TPixelFormat* format = A8R8G8B8)
{
    TRef<TSysBitmap> b = CreateSysBitmap(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = SourceArgb(x, y);
            std::memcpy(b->ScanLine(y) + x * 4, &c, 4);
        }
    return b;
}

uint32_t ArgbAt(const TSysBitmap* b, int x, int y)
{
    uint32_t c;
    std::memcpy(&c, b->ScanLine(y) + x * 4, 4);
    return c;
}

// TileW 0 stands for no tile manager at all.
struct FitCase {
    int32_t W, H, TileW, TileH;
    const char* Why;
};
// For 300 x 200, both 512 x 256 and 512 x 512 cover all 60,000 pixels but waste 71,072 and
// 202,144. For 70 x 70, 256 x 128 and 128 x 256 both waste 27,868, so the order of the managers
// decides. A 600 x 600 picture fits no tile whole, and 512 x 512 covers the most of it with
// 262,144 pixels.
constexpr FitCase kFits[] = {
    {300, 200, 512, 256, "covers all and wastes the least"},
    {70, 70, 256, 128, "ties with 128 x 256 and comes first"},
    {600, 600, 512, 512, "the largest covered area"},
    {1, 1, 64, 64, "a tiny picture takes the smallest tile"},
    {66, 10, 256, 64, "same coverage, least waste"},
    {0, 10, 0, 0, "nothing to cover"},
    {-5, -3, 0, 0, "negative sizes cover nothing"},
};

TEST(TiledTextures, TheTileSizeCoversMostAndWastesLeast)
{
    TPoolRig rig;
    EXPECT_EQ(rig.Manager->TileManagerCount(), 9);
    for (const FitCase& c : kFits) {
        SCOPED_TRACE(c.Why);
        TTileManager* tm = rig.Manager->FindTileManager(c.W, c.H);
        if (!c.TileW) {
            EXPECT_EQ(tm, nullptr);
            continue;
        }
        ASSERT_NE(tm, nullptr);
        EXPECT_EQ(tm->TileWidth(), c.TileW);
        EXPECT_EQ(tm->TileHeight(), c.TileH);
    }
}

// X and Y are the tile's place in source pixels with its border counted in, so a tile on the left
// or top edge starts at -1. UsedW and UsedH include the border too; the rest of the tile is
// padding.
struct TTileShape {
    int X, Y, TileW, TileH, UsedW, UsedH;
};

std::vector<TTileShape> ShapesOf(const TMultiTexture6* m)
{
    std::vector<TTileShape> shapes;
    for (TTextureTile* t : m->Tiles())
        shapes.push_back({t->Position.X, t->Position.Y, t->Size().Width, t->Size().Height,
                          t->UsedSize.Width, t->UsedSize.Height});
    return shapes;
}

TEST(TiledTextures, APictureIsCutIntoBandsOfTilesThatCoverEachPixelOnce)
{
    test::TLeakCheck leaks;
    TPoolRig rig;
    TRef<TSysBitmap> source = SourceBitmap(1000, 600);
    auto m = New<TMultiTexture6>(rig.Manager.Get());
    m->SetSource(source.Get(), false, {0, 0, 1000, 600}, 1, 1, false, false);
    EXPECT_TRUE(m->Tiles().empty()) << "tiles come with the first update";
    m->UpdateTiles();
    const std::vector<TTileShape> shapes = ShapesOf(m.Get());
    // 1002 x 602 with the borders: a band of two 512 x 512 tiles, then one of 512 x 256.
    const TTileShape want[] = {
        {-1, -1, 512, 512, 512, 512},
        {509, -1, 512, 512, 492, 512},
        {-1, 509, 512, 256, 512, 92},
        {509, 509, 512, 256, 492, 92},
    };
    // The first tile spans columns -1 to 510 and the second starts at 509, so they share two; 509
    // + 492 = 1001 is the source width plus the right border. A wrong count must stop the test
    // here, as the loop indexes want by it.
    ASSERT_EQ(shapes.size(), std::size(want));
    for (size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shapes[i].X, want[i].X);
        EXPECT_EQ(shapes[i].Y, want[i].Y);
        EXPECT_EQ(shapes[i].TileW, want[i].TileW);
        EXPECT_EQ(shapes[i].TileH, want[i].TileH);
        EXPECT_EQ(shapes[i].UsedW, want[i].UsedW);
        EXPECT_EQ(shapes[i].UsedH, want[i].UsedH);
    }

    // Odd sizes too: the tiles' insides (used size less the border) cover every pixel once.
    for (const TSize size : {TSize{1, 1}, TSize{511, 3}, TSize{2000, 1300}, TSize{130, 700}}) {
        SCOPED_TRACE(testing::Message() << size.Width << " x " << size.Height);
        TRef<TSysBitmap> b = CreateSysBitmap(size.Width, size.Height, A8R8G8B8);
        m->SetSource(b.Get(), false, {0, 0, size.Width, size.Height}, 1, 1, false, false);
        m->UpdateTiles();
        std::vector<uint8_t> hits(size_t(size.Width) * size_t(size.Height), 0);
        for (const TTileShape& t : ShapesOf(m.Get())) {
            EXPECT_LE(t.UsedW, t.TileW);
            EXPECT_LE(t.UsedH, t.TileH);
            // Leaves off the one-pixel border on all sides. In the 1000-wide picture above that
            // gives columns 0 to 509 and 510 to 999: the tiles overlap, their insides do not. The
            // range test keeps a misplaced tile from writing outside hits.
            for (int y = t.Y + 1; y < t.Y + t.UsedH - 1; ++y)
                for (int x = t.X + 1; x < t.X + t.UsedW - 1; ++x)
                    if (x >= 0 && y >= 0 && x < size.Width && y < size.Height)
                        ++hits[size_t(y) * size_t(size.Width) + size_t(x)];
        }
        // A gap leaves 0 and an overlap 2, so both fail.
        EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), [](uint8_t n) { return n == 1; }));
    }
    m.Reset();
    rig = {};
}

TEST(TiledTextures, TilesGivenBackServeTheNextPicture)
{
    test::TLeakCheck leaks;
    TPoolRig rig;
    TRef<TSysBitmap> a = SourceBitmap(1000, 500), b = SourceBitmap(900, 400);
    auto first = New<TMultiTexture6>(rig.Manager.Get());
    first->SetSource(a.Get(), false, {0, 0, 1000, 500}, 1, 1, false, false);
    first->UpdateTiles();
    // A copy, because first takes its own list with it; the tiles themselves live on in the pool.
    const std::vector<TTextureTile*> tiles = first->Tiles();
    ASSERT_EQ(tiles.size(), 2u);
    TTileManager* tm512 = rig.Manager->FindTileManager(512, 512);
    EXPECT_EQ(tm512->TileCount(), 2u);
    EXPECT_EQ(tm512->FreeCount(), 0u);
    for (TTextureTile* t : tiles)
        EXPECT_EQ(t->Owner, first.Get());

    first.Reset();  // gives its tiles back
    EXPECT_EQ(tm512->FreeCount(), 2u);
    EXPECT_EQ(tm512->TileCount(), 2u) << "kept for reuse, not freed";
    for (TTextureTile* t : tiles) {
        EXPECT_EQ(t->Owner, nullptr);
        // A tile given back may hold another picture's pixels, so it has to be filled again for
        // its next owner.
        EXPECT_TRUE(t->NeedsFill);
    }

    auto second = New<TMultiTexture6>(rig.Manager.Get());
    second->SetSource(b.Get(), false, {0, 0, 900, 400}, 1, 1, false, false);
    second->UpdateTiles();
    std::vector<TTextureTile*> again = second->Tiles();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(tm512->TileCount(), 2u) << "no new tile made";
    EXPECT_EQ(tm512->FreeCount(), 0u);
    EXPECT_EQ(again[0], tiles[1]) << "the tile given back last serves first";
    EXPECT_EQ(again[1], tiles[0]);
    // 902 x 402 with the borders: the second tile starts at 509, and 901 - 509 = 392 columns
    // remain.
    EXPECT_EQ(again[1]->UsedSize.Width, 392);
    EXPECT_EQ(again[1]->UsedSize.Height, 402);

    // A new source gives the tiles back before it covers itself again.
    second->SetSource(a.Get(), false, {0, 0, 300, 100}, 1, 1, false, false);
    // SetSource alone empties the list; covering the new region waits for the next UpdateTiles.
    EXPECT_TRUE(second->Tiles().empty());
    EXPECT_EQ(tm512->FreeCount(), 2u);
    second.Reset();
    rig = {};
}

TEST(TiledTextures, EitherSideMayGoFirst)
{
    test::TLeakCheck leaks;
    TRef<TSysBitmap> source = SourceBitmap(600, 100);
    {
        // The texture manager goes while a multi-texture still uses tiles: the tiles are freed
        // when given back, and the orphan makes no new ones.
        TPoolRig rig;
        auto m = New<TMultiTexture6>(rig.Manager.Get());
        m->SetSource(source.Get(), false, {0, 0, 600, 100}, 1, 1, false, false);
        m->UpdateTiles();
        ASSERT_EQ(m->Tiles().size(), 2u);
        EXPECT_EQ(rig.Manager->MultiTextureCount(), 1u);
        EXPECT_EQ(m->SourceObject(), rig.Manager.Get());
        // The multi-texture does not keep its manager alive. The pointers to the manager in m and
        // its tiles have to be cleared on the way out, or the SetSource below would give tiles
        // back to a dead object.
        rig.Manager.Reset();
        EXPECT_EQ(m->Manager(), nullptr);
        EXPECT_EQ(m->SourceObject(), nullptr);
        for (TTextureTile* t : m->Tiles())
            EXPECT_EQ(t->Manager(), nullptr);
        m->SetSource(source.Get(), false, {0, 0, 50, 50}, 1, 1, false, false);
        m->UpdateTiles();
        EXPECT_TRUE(m->Tiles().empty());
    }
    {
        // Multi-textures go first: the manager's list closes up.
        TPoolRig rig;
        auto a = New<TMultiTexture6>(rig.Manager.Get());
        auto b = New<TMultiTexture6>(rig.Manager.Get());
        auto c = New<TMultiTexture6>(rig.Manager.Get());
        // The first of three goes, so the entries behind it have to move up, and the other two
        // must still be able to take themselves out.
        a.Reset();
        EXPECT_EQ(rig.Manager->MultiTextureCount(), 2u);
        b.Reset();
        c.Reset();
        EXPECT_EQ(rig.Manager->MultiTextureCount(), 0u);
    }
}

TEST(TiledTextures, BadSourcesAndNilOwnersAreProgrammingErrors)
{
    TPoolRig rig;
    TRef<TSysBitmap> source = SourceBitmap(10, 10);
    auto m = New<TMultiTexture6>(rig.Manager.Get());
    // 11 is one past the bitmap's width of 10. The next rectangle lies inside but has Left equal
    // to Right, so it is empty.
    KOV_EXPECT_THROW_MSG(m->SetSource(source.Get(), false, {0, 0, 11, 10}, 1, 1, false, false),
                         EAssertionFailed, "TMultiTexture6.SetSource: Rect is empty or outside");
    KOV_EXPECT_THROW_MSG(m->SetSource(source.Get(), false, {5, 5, 5, 9}, 1, 1, false, false),
                         EAssertionFailed, "TMultiTexture6.SetSource: Rect is empty or outside");
    KOV_EXPECT_THROW_MSG(m->SetSource(nullptr, false, {0, 0, 1, 1}, 1, 1, false, false),
                         EAssertionFailed, "TMultiTexture6.SetSource: Bitmap=nil");
    KOV_EXPECT_THROW_MSG(New<TMultiTexture6>(nullptr), EAssertionFailed,
                         "TMultiTexture6.Create: Manager=nil");
    KOV_EXPECT_THROW_MSG(New<TTextureManager6>(nullptr), EAssertionFailed,
                         "TTextureManager6.Create: Screen=nil");
    TRef<TSysBitmap> rgb = CreateSysBitmap(4, 4, R8G8B8);
    KOV_EXPECT_THROW_MSG(ExtendTileBorders(rgb.Get(), {0, 0, 2, 2}), EAssertionFailed,
                         "ExtendTileBorders: 32-bit bitmap expected (Dev3DExt2.cpp");
}

TEST(TiledTextures, NothingIsBuiltForAnInvisiblePicture)
{
    TPoolRig rig;
    TRef<TSysBitmap> source = SourceBitmap(100, 100);
    auto m = New<TMultiTexture6>(rig.Manager.Get());
    m->SetSource(source.Get(), false, {0, 0, 100, 100}, 1, 1, false, false);
    m->Opacity = 0;
    // The test makes no UpdateTiles call of its own, so Draw alone could have built tiles; with
    // opacity 0 it must not get that far.
    m->Draw({{0, 0}, {1, 0}, {0, 1}, 1}, {0, 0}, {50, 50, -100});
    EXPECT_TRUE(m->Tiles().empty());
}

// A tile's level-0 bitmap as its fill leaves it: the used region copied from the source, the
// covered part's edge pixels repeated over the rest of the tile.
TEST(TiledTextures, FillsCopyTheRegionAndRepeatItsEdgesOutward)
{
    test::TLeakCheck leaks;
    TPoolRig rig;
    TRef<TSysBitmap> source = SourceBitmap(600, 5);
    auto m = New<TMultiTexture6>(rig.Manager.Get());
    m->SetSource(source.Get(), false, {0, 0, 600, 5}, 1, 1, false, false);
    m->UpdateTiles();
    const std::vector<TTextureTile*> tiles = m->Tiles();
    // 602 x 7 with the borders: a 512 x 256 tile and the rest in a 256 x 64 one.
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[1]->Size().Width, 256);
    EXPECT_EQ(tiles[1]->Size().Height, 64);
    for (TTextureTile* t : tiles) {
        SCOPED_TRACE(testing::Message() << "tile at " << t->Position.X);
        TRef<TSysBitmap> level = CreateSysBitmap(t->Size().Width, t->Size().Height, A8R8G8B8);
        // Set by hand, so that the check after the fill proves FillBitmap cleared it.
        t->NeedsFill = true;
        t->FillBitmap(level.Get());
        EXPECT_FALSE(t->NeedsFill);
        // Inside the source the tile holds its neighbours (the next tile's first column is
        // this one's last); outside, the nearest covered pixel.
        const int lastX = std::min(t->Position.X + t->UsedSize.Width, 600) - 1;
        for (int y = 0; y < level->Height(); ++y)
            for (int x = 0; x < level->Width(); ++x) {
                // Tile 0 starts at -1, so x = 0 and x = 1 both give column 0. Tile 1 starts at
                // 509, inside the source, so its first column is a true neighbour; its lastX is
                // 599, reached at x = 90 and repeated from there on.
                const int sx = std::clamp(t->Position.X + x, std::max(t->Position.X, 0), lastX);
                const int sy = std::clamp(t->Position.Y + y, 0, 4);
                ASSERT_EQ(ArgbAt(level.Get(), x, y), SourceArgb(sx, sy)) << x << "," << y;
            }
    }

    // A progress handler that says stop leaves the tile wanting a fill.
    int calls = 0;
    // Agrees three times and stops at the fourth, so a count above 3 proves that the fill got as
    // far as the refusal.
    source->OnProgress = [&](float) { return ++calls <= 3; };
    m->SetSource(source.Get(), false, {0, 0, 600, 5}, 1, 1, false, false);
    m->UpdateTiles();
    // Fetched anew, since the second SetSource gave the earlier tiles back.
    TTextureTile* first = m->Tiles()[0];
    TRef<TSysBitmap> level = CreateSysBitmap(512, 256, A8R8G8B8);
    first->FillBitmap(level.Get());
    EXPECT_TRUE(first->NeedsFill);
    EXPECT_GT(calls, 3);
    // The handler refers to calls, which is destroyed before source, so it must not stay behind.
    source->OnProgress = nullptr;
    m.Reset();
    rig = {};
}

TEST(TiledTextures, BordersRepeatTheCoveredEdges)
{
    TRef<TSysBitmap> b = SourceBitmap(6, 5);
    // Right and bottom are exclusive: columns 2 and 3, rows 1 and 2. Pixel (0, 0) then takes the
    // colour of (2, 1), and (5, 4) that of (3, 2).
    const TRect covered{2, 1, 4, 3};
    ASSERT_TRUE(ExtendTileBorders(b.Get(), covered));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(ArgbAt(b.Get(), x, y), SourceArgb(std::clamp(x, 2, 3), std::clamp(y, 1, 2)))
                << x << "," << y;
    // Left 7 is beyond the width of 6, so there is no edge to repeat.
    EXPECT_FALSE(ExtendTileBorders(b.Get(), {7, 0, 9, 2})) << "nothing covered";
    b->OnProgress = [](float) { return false; };
    // False also means stopped by the progress handler, so a caller cannot tell this from nothing
    // covered.
    EXPECT_FALSE(ExtendTileBorders(b.Get(), covered));
}

TEST(ImageTextures, AStoreKeepsOneTextureListAndOneTexturePerManager)
{
    test::TLeakCheck leaks;
    TPoolRig rig;
    auto other = New<TTextureManager6>(rig.Screen.Get());
    TRef<TImage> image = CreateImageFromBitmap(SourceBitmap(40, 30).Get(), true, u"i");
    TImageTexStore* list = GetImageTexStore(image->Store());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetImageTexStore(image->Store()), list);
    EXPECT_EQ(image->Store()->FindTag<TImageTexStore>(), list) << "rides on the store's tags";
    EXPECT_EQ(GetImageTexStore(nullptr), nullptr);

    auto* a = dynamic_cast<TImageTex*>(GetImageTexture(list, rig.Manager.Get(), image.Get()));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetImageTexture(list, rig.Manager.Get(), image.Get()), a);
    auto* b = dynamic_cast<TImageTex*>(GetImageTexture(list, other.Get(), image.Get()));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(list->Count(), 2);
    // The two names differ in case alone: the bitmap came in as A8R8G8B8, and the texture holds
    // A8r8g8b8, for which IsPremultiplied is true.
    EXPECT_EQ(a->Source()->PixelFormat(), A8r8g8b8);
    EXPECT_TRUE(a->IsPremultiplied());
    EXPECT_EQ(a->Source()->Width(), 40);
    EXPECT_EQ(a->Source()->Height(), 30);

    // A's manager goes: the next look-up drops a, and b still finds its own.
    a->UpdateTiles();
    // The texture a has been given its tiles by now. The look-up that follows drops it from the
    // list, so a must not be touched again.
    rig.Manager.Reset();
    EXPECT_EQ(GetImageTexture(list, other.Get(), image.Get()), b);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(b->Store(), list);

    // Freed through the entry's reference, a texture takes itself out of the store, also when
    // someone has moved the entries.
    auto mine = New<TTextureManager6>(rig.Screen.Get());
    TImageTexBase* c = GetImageTexture(list, mine.Get(), image.Get());
    ASSERT_EQ(list->Count(), 2);
    // Moves c from index 1 to 0, so its removal cannot rely on the position it was added at.
    list->Exchange(0, 1);
    Free(c);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Get(0), b);
    image.Reset();  // the store goes with its tags and textures
    mine.Reset();
    other.Reset();
    rig = {};
}

}  // namespace
}  // namespace kov

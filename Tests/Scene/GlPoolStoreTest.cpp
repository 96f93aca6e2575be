// Render-target pools and the texture store.
#include "Dev3DExt2.h"
#include "Dev3DRTPool.h"
#include "Dev3DTexStore.h"
#include "SceneTestUtil.h"
#include "qyExceptions.h"
#include <atomic>
#include <thread>
#include <vector>

namespace kov::test {
namespace {

using GlTargetPool = SceneGl;

// The rows share one pool, so their order matters: the free count before a call is what the
// previous row left behind.
TEST_F(GlTargetPool, SizesRoundUpToPowersOfTwo)
{
    struct TCase {
        int W, H, PoolW, PoolH;
        bool KeepsTargets;
        const char* Why;
    };
    // Traced: 1920 x 1080 becomes 2048 x 2048 and leaves one free target; 1900 x 1060 rounds to
    // the same size, so it stays; 2100 needs 4096 and empties the pool. Zero stays zero and is not
    // rounded up to 1.
    const TCase cases[] = {
        {1920, 1080, 2048, 2048, false, "first size"},
        {1900, 1060, 2048, 2048, true, "a few pixels less: same pool"},
        {2100, 1080, 4096, 2048, false, "wider: the free targets go"},
        {1024, 1024, 1024, 1024, false, "powers of two stay"},
        {1, 1, 1, 1, false, "smallest"},
        {0, 0, 0, 0, false, "nothing"},
    };
    auto pool = TRef<TRenderTargetManager>::Adopt(new TRenderTargetManager(true, false, true));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const size_t before = pool->FreeCount();
        pool->SetSize(c.W, c.H);
        EXPECT_EQ(pool->Size().Width, c.PoolW);
        EXPECT_EQ(pool->Size().Height, c.PoolH);
        EXPECT_EQ(pool->FreeCount(), c.KeepsTargets ? before : 0u);
        if (c.PoolW >= 32 && c.PoolW <= 2048) {
            // Put one target in the pool for the next row.
            TRenderTargetTexture* t = pool->Acquire(Rig->Screen.Get());
            EXPECT_EQ(t->Size().Width, c.PoolW);
            pool->Release(t);
        }
    }
}

// The free targets work as a stack. They go back in the order t1, t2, t3, so the next Acquire must
// hand out t3.
TEST_F(GlTargetPool, LastGivenBackIsTakenFirst)
{
    auto pool = TRef<TRenderTargetManager>::Adopt(new TRenderTargetManager(true, false, true));
    pool->SetSize(64, 64);
    TRenderTargetTexture* t1 = pool->Acquire(Rig->Screen.Get());
    TRenderTargetTexture* t2 = pool->Acquire(Rig->Screen.Get());
    TRenderTargetTexture* t3 = pool->Acquire(Rig->Screen.Get());
    EXPECT_EQ(t1->Pool, pool.Get());
    EXPECT_NE(t1->DeviceTexture(), nullptr);
    EXPECT_EQ(t1->Kind(), tkRenderTargetPool);
    EXPECT_TRUE(t1->Premultiplied());
    EXPECT_EQ(pool->OutCount(), 3u);
    pool->Release(t1);
    pool->Release(t2);
    pool->Release(t3);
    // Pool points at the manager only while the target is out; Release clears it.
    EXPECT_EQ(t3->Pool, nullptr);
    EXPECT_EQ(pool->Acquire(Rig->Screen.Get()), t3);
    pool->Release(t3);
    pool->Release(nullptr);  // ignored
    EXPECT_EQ(pool->FreeCount(), 3u);
    pool->Clear();
    EXPECT_EQ(pool->FreeCount(), 0u);
}

TEST_F(GlTargetPool, FormatFollowsTheOptions)
{
    struct TCase {
        bool Alpha, High, Prem;
        uint8_t Kind;
    };
    // High decides first: both rows with it give tkRenderTarget16, though their other two switches
    // are opposite. Without it, no alpha gives tkRenderTarget, and with alpha Prem picks the
    // format.
    for (TCase c : {TCase{true, false, true, tkRenderTargetPool},
                    {true, false, false, tkRenderTargetP},
                    {false, false, false, tkRenderTarget},
                    {true, true, false, tkRenderTarget16},
                    {false, true, true, tkRenderTarget16}})
        EXPECT_EQ(RenderTargetFormat(c.Alpha, c.High, c.Prem), c.Kind);
}

// Release compares the target with the pool as it is now, not as it was at Acquire: a 64 x 64
// target coming back to a 128 x 128 pool no longer fits and is destroyed.
TEST_F(GlTargetPool, TargetGivenBackAfterAResizeIsFreed)
{
    auto pool = TRef<TRenderTargetManager>::Adopt(new TRenderTargetManager(true, false, true));
    pool->SetSize(64, 64);
    // Taken before Acquire, so that the same count at the end shows the target itself was
    // destroyed and not just left out of the pool.
    const size_t live = LiveObjectCount();
    TRenderTargetTexture* t = pool->Acquire(Rig->Screen.Get());
    pool->SetSize(128, 128);
    pool->Release(t);  // freed, not pooled, no assertion
    EXPECT_EQ(pool->FreeCount(), 0u);
    EXPECT_EQ(pool->OutCount(), 0u);
    EXPECT_EQ(LiveObjectCount(), live);
    // A target of another alpha switch is a programming error.
    auto other = TRef<TRenderTargetManager>::Adopt(new TRenderTargetManager(false, false, false));
    // The same size as pool has now, so size cannot be the reason why Release refuses the target.
    other->SetSize(128, 128);
    TRenderTargetTexture* o = other->Acquire(Rig->Screen.Get());
    EXPECT_THROW(pool->Release(o), EAssertionFailed);
    other->Release(o);
}

// The end of a pool clears the Pool pointer of targets still out but does not destroy them.
// Whoever holds such a target must free it, as no pool is left to take it.
TEST_F(GlTargetPool, TargetsOutWhenThePoolGoesForgetIt)
{
    auto pool = TRef<TRenderTargetManager>::Adopt(new TRenderTargetManager(true, false, true));
    pool->SetSize(64, 64);
    TRenderTargetTexture* t = pool->Acquire(Rig->Screen.Get());
    pool.Reset();
    EXPECT_EQ(t->Pool, nullptr);
    Free(t);
}

using GlTextureStore = SceneGl;

// Squares of 4 x 4 pixels. TPix is in the order blue, green, red, alpha, so the square at (0, 0)
// is opaque red and the one at (4, 0) is blue, half transparent when alpha is set.
TRef<TImage> Checker(int w, int h, bool alpha = false)
{
    return MakeImage(w, h, [&](int x, int y) {
        return ((x / 4 + y / 4) & 1) ? TPix{255, 0, 0, alpha ? 128 : 255} : TPix{0, 0, 255, 255};
    });
}

TEST_F(GlTextureStore, SameSourceAndKeyGiveTheSameTexture)
{
    TRef<TImage> img = Checker(40, 30);
    TTextureSource* src = Drawer->Textures();
    const TTexKey key;
    TMultiTexture6* a = src->GetTexture(img.Get(), key);
    TMultiTexture6* b = src->GetTexture(img.Get(), key);
    EXPECT_EQ(a, b);
    EXPECT_EQ(src->MadeCount(), 1);
    EXPECT_EQ(GetTexStore(img.Get(), false)->ItemCount(), 1u);
}

TEST_F(GlTextureStore, KeysMatchAsTheirFieldsSay)
{
    TRef<TImage> img = Checker(64, 64, true);
    TTextureSource* src = Drawer->Textures();
    struct TCase {
        TTexKey A, B;
        bool Same;
        const char* Why;
    };
    // The fields are, in order, level, the two grid numbers, tiled and premultiplied. Grids 2 x 3
    // and 4 x 5 are one key while tiled is 0; with tiled 1, changing one number makes another
    // texture.
    const TCase cases[] = {
        {{0, 2, 3, 0, 0}, {0, 4, 5, 0, 0}, true, "grid ignored when not tiled"},
        {{0, 2, 2, 1, 0}, {0, 4, 2, 1, 0}, false, "grid counts when tiled"},
        {{0, 1, 1, 0, 0}, {0, 1, 1, 0, 1}, false, "premultiplied differs"},
        {{3, 1, 1, 0, 0}, {11, 1, 1, 0, 0}, false, "levels 3 and 11 share a chain"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(src->GetTexture(img.Get(), c.A) == src->GetTexture(img.Get(), c.B), c.Same);
    }
    // Makes sure the last row tests a real collision: both levels land in one chain, so only
    // comparing the whole key keeps them apart.
    EXPECT_EQ(TTexStore::ChainOf({3}), TTexStore::ChainOf({11}));
}

TEST_F(GlTextureStore, LevelBitmapFormats)
{
    TRef<TImage> withAlpha = Checker(64, 64, true);
    TTextureSource* src = Drawer->Textures();
    struct TCase {
        TImage* Image;
        TTexKey Key;
        TPixelFormat* Format;
        const char* Why;
    };
    // The two format names differ only in case: A8r8g8b8 is premultiplied and A8R8G8B8 is
    // straight. Formats are compared by pointer.
    const TCase cases[] = {
        {withAlpha.Get(), {1, 1, 1, 0, 1}, A8r8g8b8, "level 1 with alpha goes premultiplied"},
        {withAlpha.Get(), {0, 1, 1, 0, 0}, A8R8G8B8, "straight stays straight"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TMultiTexture6* t = src->GetTexture(c.Image, c.Key);
        ASSERT_TRUE(t->Source());
        EXPECT_EQ(t->Source()->PixelFormat(), c.Format);
        EXPECT_EQ(t->IsPremultiplied(), c.Format == A8r8g8b8);
    }
}

TEST_F(GlTextureStore, TwoSourcesGetTwoTexturesAndAReusedAddressGetsNoDeadOne)
{
    TRef<TImage> img = Checker(40, 30);
    auto first = TRef<TTextureSource>::Adopt(new TTextureSource(Rig->Screen.Get()));
    auto second = TRef<TTextureSource>::Adopt(new TTextureSource(Rig->Screen.Get()));
    TMultiTexture6* a = first->GetTexture(img.Get(), {});
    TMultiTexture6* b = second->GetTexture(img.Get(), {});
    EXPECT_NE(a, b);
    // The image's one store serves both sources, so the source is part of what an item is found
    // by.
    EXPECT_EQ(GetTexStore(img.Get(), false)->ItemCount(), 2u);
    // A source made after one went, wherever it lands, never gets the old one's textures.
    first.Reset();
    for (int i = 0; i < 4; ++i) {
        auto next = TRef<TTextureSource>::Adopt(new TTextureSource(Rig->Screen.Get()));
        TMultiTexture6* t = next->GetTexture(img.Get(), {});
        EXPECT_NE(t, a);
        EXPECT_EQ(t->Manager(), next->TileManager());
        EXPECT_EQ(next->MadeCount(), 1);
    }
}

TEST_F(GlTextureStore, ReleasingTheImageReleasesItsTextures)
{
    TTextureSource* src = Drawer->Textures();
    const size_t before = src->TileManager()->MultiTextureCount();
    {
        // The block ends the only reference the test holds to the image, and its textures have to
        // go with it.
        TRef<TImage> img = Checker(40, 30);
        src->GetTexture(img.Get(), {});
        src->GetTexture(img.Get(), {1});
        EXPECT_EQ(src->TileManager()->MultiTextureCount(), before + 2);
    }
    EXPECT_EQ(src->TileManager()->MultiTextureCount(), before);
}

TEST_F(GlTextureStore, ThreadsAskingAtOnceSettleOnOneTexture)
{
    TRef<TImage> img = Checker(64, 48);
    TTextureSource* src = Drawer->Textures();
    constexpr int kThreads = 6;
    TMultiTexture6* got[kThreads] = {};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            // Spins until all six threads have arrived, so that the requests overlap and several
            // threads can find the texture not yet made.
            while (ready.load() < kThreads) {
            }
            got[i] = src->GetTexture(img.Get(), {2});
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 1; i < kThreads; ++i)
        EXPECT_EQ(got[i], got[0]);
    EXPECT_EQ(src->MadeCount(), 1);
    EXPECT_EQ(GetTexStore(img.Get(), false)->ItemCount(), 1u);
    EXPECT_EQ(src->TileManager()->MultiTextureCount(), 1u);  // the losers' textures went
}

// The flag decides: false returns null for an image without a store, true makes one, and later
// lookups find that same store.
TEST_F(GlTextureStore, WithoutCreateNoStoreIsMade)
{
    TRef<TImage> img = Checker(8, 8);
    EXPECT_EQ(GetTexStore(img.Get(), false), nullptr);
    TTexStore* s = GetTexStore(img.Get(), true);
    EXPECT_EQ(GetTexStore(img.Get(), false), s);
}

}  // namespace
}  // namespace kov::test

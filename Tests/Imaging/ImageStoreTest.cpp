// Bitmap stores and images: mip levels in any format made once (also from several threads),
// derivation from the level above, alpha filtered premultiplied, orientation turns, tags,
// images over bitmaps in memory and the textures of the 3D layer.
#include "ImagingBackEnd.h"
#include "ImagingSeam.h"
#include "qxBackEnd.h"
#include "ImageTestUtil.h"
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysBitmapUtils.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxLists.h"
#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace kov {
namespace {

using test::PixelArgb;

// A bitmap whose pixel (x, y) is a colour made of x and y.
TRef<TSysBitmap> Gradient(int32_t w, int32_t h, TPixelFormat* format)
{
    // Red, green and blue follow different steps, so shifted, swapped or turned pixels show up.
    // Pixel (1, 2) has red 37, green 106 and blue 33, which is 0xFF256A21.
    auto argb = CreateDirectSysBitmap(w, h, A8R8G8B8);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = 0xFF000000u | uint32_t(x * 37 % 256) << 16 |
                               uint32_t(y * 53 % 256) << 8 | uint32_t((x + y) * 11 % 256);
            std::memcpy(argb->ScanLine(y) + 4 * x, &v, 4);
        }
    if (format == A8R8G8B8)
        return argb;
    auto out = CreateDirectSysBitmap(w, h, format);
    out->CopyFrom(argb.Get());
    return out;
}

// Compares colours and not stored bytes, so bitmaps of different formats can be equal. A format
// without alpha reads as opaque and matches an A8R8G8B8 bitmap whose alpha is 255 throughout.
bool SamePixels(const TBitmap* a, const TBitmap* b)
{
    if (a->Width() != b->Width() || a->Height() != b->Height())
        return false;
    for (int32_t y = 0; y < a->Height(); ++y)
        for (int32_t x = 0; x < a->Width(); ++x)
            if (PixelArgb(a, x, y) != PixelArgb(b, x, y))
                return false;
    return true;
}

// A wrapper store that counts the codec's level requests.
class TCountingStore : public TWrapperBitmapStore {
public:
    TCountingStore(TSysBitmap* bmp, const TLoadCallback& cb = {})
        : TWrapperBitmapStore(u"counted.bmp", bmp, true, cb) {}
    // Atomic because the thread test has several threads asking one store.
    std::atomic<int> Loads{0};

protected:
    void LoadLevel(TLevelRecord& rec, int32_t level) override
    {
        ++Loads;
        TWrapperBitmapStore::LoadLevel(rec, level);
    }
};

// Counts every bitmap the factory makes while installed.
std::atomic<int> gBitmapsMade{0};
// Passes every argument on unchanged, so counting does not alter which bitmap is made.
TRef<TBitmap> CountingFactory(int32_t w, int32_t h, TPixelFormat* f, TBitmapClass c,
                              const TBitmap* src, const TBitmapProgress& p)
{
    ++gBitmapsMade;
    return LibraryBitmapFactory(w, h, f, c, src, p);
}
class TFactoryCount {
public:
    // The member below is set up before this body runs, so the count starts at 0 with the counting
    // factory already installed. Create the object after the source bitmaps if they should stay
    // out of the count.
    TFactoryCount() { gBitmapsMade = 0; }

private:
    TBackEndScope<TImagingBackEnd> FBackEnd{ImagingBackEnd(), {.CreateBitmap = &CountingFactory}};
};

TEST(ImageStore, LevelSizesHalveRoundingUp)
{
    test::TLeakCheck leaks;
    auto store = New<TCountingStore>(Gradient(5, 3, R8G8B8).Get());
    // Each side becomes (n + 1) / 2 and stops at 1: 5 gives 3, 2, 1 and 3 gives 2, 1, 1.
    const TSize want[] = {{5, 3}, {3, 2}, {2, 1}, {1, 1}, {1, 1}, {1, 1}};
    for (int level = 5; level >= 0; --level) {  // the deepest first: the rest comes on the way
        TBitmap* b = store->GetMipBitmap(level, nullptr, nullptr);
        EXPECT_EQ(b->Width(), want[level].Width) << level;
        EXPECT_EQ(b->Height(), want[level].Height) << level;
    }
    // The first request, for level 5, already brings in levels 0 to 4. The five requests after it
    // find their level made and add nothing.
    EXPECT_EQ(store->Loads, 6) << "the codec is asked once per level";
}

TEST(ImageStore, EachLevelComesFromTheLevelAboveAndIsMadeOnce)
{
    test::TLeakCheck leaks;
    auto store = New<TCountingStore>(Gradient(13, 9, R8G8B8).Get());
    // The sizes are 13 x 9, 7 x 5 and 4 x 3, which the reference bitmaps below must match.
    TBitmap* l0 = store->GetMipBitmap(0, nullptr, nullptr);
    TBitmap* l1 = store->GetMipBitmap(1, nullptr, nullptr);
    TBitmap* l2 = store->GetMipBitmap(2, nullptr, nullptr);
    EXPECT_EQ(l1->PixelFormat(), R8G8B8);
    // Level 2 is level 1 halved (not level 0 reduced by four).
    auto half = CreateDirectSysBitmap(4, 3, R8G8B8);
    // The reference comes from the same halving routine, so this checks which level was the source
    // and not the filter itself.
    HalveBitmap24(static_cast<TSysBitmap*>(l1), half.Get());
    EXPECT_TRUE(SamePixels(l2, half.Get()));
    auto half0 = CreateDirectSysBitmap(7, 5, R8G8B8);
    HalveBitmap24(static_cast<TSysBitmap*>(l0), half0.Get());
    EXPECT_TRUE(SamePixels(l1, half0.Get()));

    // Installed after the three levels exist, so the single bitmap counted below is the conversion
    // of level 2. Converting it needs no new bitmap for levels 0 and 1.
    TFactoryCount count;
    TBitmap* l2argb = store->GetMipBitmap(2, A8R8G8B8, nullptr);
    EXPECT_NE(l2argb, l2);
    EXPECT_EQ(l2argb->PixelFormat(), A8R8G8B8);
    EXPECT_TRUE(SamePixels(l2argb, l2));
    EXPECT_EQ(gBitmapsMade, 1);
    // Asked again in either form: the cached objects, no new bitmap.
    EXPECT_EQ(store->GetMipBitmap(2, A8R8G8B8, nullptr), l2argb);
    // Naming the native format and a bitmap class still leads to the native bitmap, not to another
    // copy.
    EXPECT_EQ(store->GetMipBitmap(2, R8G8B8, BitmapClassOf<TSysBitmap>()), l2);
    EXPECT_EQ(store->GetMipBitmap(2, nullptr, nullptr), l2) << "the native bitmap stays first";
    EXPECT_EQ(store->GetMipBitmap(0, nullptr, nullptr), l0);
    EXPECT_EQ(gBitmapsMade, 1);
    // Three levels, three loads: a request for another format does not go back to the codec.
    EXPECT_EQ(store->Loads, 3);
}

TEST(ImageStore, AlphaIsFilteredPremultipliedAndHandedOutStraight)
{
    test::TLeakCheck leaks;
    // Opaque red beside fully transparent green: halving must not bleed the green in.
    auto bmp = CreateDirectSysBitmap(2, 1, A8R8G8B8);
    // The second pixel has alpha 0 but a full green value, which a plain average of the channels
    // would mix into the result.
    const uint32_t px[2] = {0xFFFF0000, 0x0000FF00};
    std::memcpy(bmp->ScanLine(0), px, 8);
    {
        auto store = New<TCountingStore>(bmp.Get());
        TBitmap* l1 = store->GetMipBitmap(1, nullptr, nullptr);
        EXPECT_EQ(l1->PixelFormat(), A8R8G8B8);
        const uint32_t v = PixelArgb(l1, 0, 0);
        // Three quarters of 255 is 191.25, stored as 191 or 0xBF.
        EXPECT_EQ(v >> 24, 0xBFu) << "three quarters of the taps are opaque";
        // Premultiplied, red is filtered to about 191 as well, and dividing by the alpha of 191
        // brings it back to 255. One step less is allowed for rounding. The green was multiplied
        // by 0 before filtering, so it must be exactly 0.
        EXPECT_GE((v >> 16) & 0xFF, 0xFEu) << "the colour stays red";
        EXPECT_EQ((v >> 8) & 0xFF, 0u) << "no green from the transparent pixel";
        TBitmap* pre = store->GetMipBitmap(1, A8r8g8b8, nullptr);
        // The straight bitmap was made first and stays the native one, so the premultiplied form
        // has to be a second object.
        EXPECT_NE(pre, l1);
    }
    // A fresh store, because the order of requests matters: here the premultiplied form is asked
    // for before level 1 has any bitmap.
    auto store = New<TCountingStore>(bmp.Get());
    TBitmap* pre = store->GetMipBitmap(1, A8r8g8b8, nullptr);
    EXPECT_EQ(pre->PixelFormat(), A8r8g8b8) << "made premultiplied when asked exactly that";
    EXPECT_EQ(store->GetMipBitmap(1, nullptr, nullptr), pre) << "and that is the native one";
    // The premultiplied native form of level 1 does not carry over: level 2, asked for without a
    // format, is straight again.
    EXPECT_EQ(store->GetMipBitmap(2, nullptr, nullptr)->PixelFormat(), A8R8G8B8);
}

TEST(ImageStore, SeveralThreadsGetOneBitmapPerLevelAndFormat)
{
    test::TLeakCheck leaks;
    // The null entry asks for whatever native form the level has, so its result can be the same
    // object as that of a named format.
    TPixelFormat* formats[] = {nullptr, R8G8B8, A8R8G8B8, A8r8g8b8, B8G8R8};
    struct TAsk {
        int Level;
        TPixelFormat* Format;
    };
    // Six levels in five formats make 30 requests. The threads share this list without a lock
    // because it is not changed once they run.
    std::vector<TAsk> asks;
    for (int level = 5; level >= 0; --level)  // the deepest first: derivations all the way
        for (TPixelFormat* f : formats)
            asks.push_back({level, f});
    constexpr int kThreads = 6;

    // What is made depends on the order of the requests (a premultiplied request can make a
    // level's native form premultiplied). All threads asking in one order must make exactly
    // what one thread makes alone.
    int sequential;
    {
        // The gradient is built before the counter is installed, so its own bitmaps are not
        // counted.
        auto store = New<TCountingStore>(Gradient(64, 48, A8R8G8B8).Get());
        TFactoryCount count;
        for (const TAsk& a : asks)
            store->GetMipBitmap(a.Level, a.Format, nullptr);
        sequential = gBitmapsMade;
    }
    {
        auto store = New<TCountingStore>(Gradient(64, 48, A8R8G8B8).Get());
        TFactoryCount count;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (const TAsk& a : asks)
                    store->GetMipBitmap(a.Level, a.Format, nullptr);
            });
        for (auto& th : threads)
            th.join();
        // Read after the joins, when no thread can still be making a bitmap. A level made by two
        // threads at once would push the count above the sequential one.
        EXPECT_EQ(gBitmapsMade, sequential) << "no combination was made twice";
        EXPECT_EQ(store->Loads, 6);
    }

    // In different orders every thread still gets the one bitmap of each combination.
    auto store = New<TCountingStore>(Gradient(64, 48, A8R8G8B8).Get());
    // Sized in full beforehand, and thread t writes to row t alone, so the threads need no lock
    // for it.
    std::vector<std::vector<TBitmap*>> seen(kThreads, std::vector<TBitmap*>(asks.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < asks.size(); ++i) {
                // 7 shares no factor with 30, so the steps reach every request once, from a start
                // that moves by 5 per thread. Thread 1 asks for 5, 12, 19, 26, 3 and so on. If the
                // list grew to a multiple of 7, some requests would be skipped and their slots
                // would stay null.
                const size_t k = (i * 7 + size_t(t) * 5) % asks.size();
                seen[size_t(t)][k] = store->GetMipBitmap(asks[k].Level, asks[k].Format, nullptr);
            }
        });
    for (auto& th : threads)
        th.join();
    for (size_t k = 0; k < asks.size(); ++k) {
        const TAsk& a = asks[k];
        // Asked once more after the threads are done: the store must still hand out the object
        // they saw.
        EXPECT_EQ(seen[0][k], store->GetMipBitmap(a.Level, a.Format, nullptr));
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[size_t(t)][k], seen[0][k]) << "level " << a.Level << ", thread " << t;
    }
    EXPECT_EQ(store->Loads, 6);
}

TEST(ImageStore, CodecWithoutAPictureRaises)
{
    class TEmptyStore : public TSysBitmapStore {
    public:
        TEmptyStore() : TSysBitmapStore(u"e.x", {4, 4}, R8G8B8, {}) {}

    protected:
        // Returns normally but leaves the record without a bitmap, so the error has to come from
        // the store's own check.
        void LoadLevel(TLevelRecord&, int32_t) override {}
    };
    test::TLeakCheck leaks;
    auto store = New<TEmptyStore>();
    KOV_EXPECT_THROW_MSG(store->GetMipBitmap(0, nullptr, nullptr), EImageError,
                         "\"TEmptyStore.GetMipLevel(0)\" Not Assigned");
    // A deeper level in a named format must raise too, rather than return null.
    EXPECT_THROW(store->GetMipBitmap(2, R8G8B8, nullptr), EImageError);
}

TEST(ImageStore, CalcMipLevel)
{
    struct TCase {
        const char* Why;
        TSize Size;
        int32_t W, H, Want;
    };
    // The cases fit one rule: go down while both sides stay strictly larger than wanted. From 1000
    // the sides are 500, 250, 125, 63, so 100 stops at level 3. For 1000 x 10 with 1 x 5 wanted,
    // level 1 would be 500 x 5, and 5 is not larger than 5, so the answer is 0.
    const TCase cases[] = {
        {"125 x 125 is the last level above 100", {1000, 1000}, 100, 100, 3},
        {"wanted as large as the image", {1000, 1000}, 1000, 1000, 0},
        {"wanted larger", {1000, 1000}, 4000, 10, 0},
        {"just below half", {1000, 1000}, 499, 499, 1},
        {"one side decides", {1000, 10}, 1, 5, 0},
        {"odd sizes round up", {5, 3}, 1, 1, 1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CalcMipLevel(c.Size, c.W, c.H), c.Want) << c.Why;
    // A wanted side of 0 is a caller's error and is asserted, not answered with some level.
    EXPECT_THROW(CalcMipLevel({10, 10}, 0, 5), EAssertionFailed);
}

// Orientation: a load callback swaps the size and names the turn.
TPostLoadProc TurnClockwise(TImageParams& p)
{
    // The size is swapped here, before any pixels are loaded, so the store can report the turned
    // size at once. The returned routine turns the pixels later and must agree with this size.
    std::swap(p.Width, p.Height);
    return &RotateLevel90CW;
}
TPostLoadProc TurnCounter(TImageParams& p)
{
    std::swap(p.Width, p.Height);
    return &RotateLevel90CCW;
}
// Half a turn keeps width and height, so the parameters stay as they are.
TPostLoadProc TurnHalf(TImageParams&) { return &RotateLevel180; }

TEST(ImageStore, OrientationTurnsLevelZeroAndLeavesTheCodecsBitmapAlone)
{
    test::TLeakCheck leaks;
    auto src = Gradient(3, 2, R8G8B8);
    // Kept from before the first turn, to show later that the source has not changed.
    auto copy = CreateDirectSysBitmap(3, 2, R8G8B8);
    copy->CopyFrom(src.Get());
    struct TCase {
        const char* Why;
        TLoadCallback Callback;
        TSize Size;
        // source pixel of destination (x, y)
        std::pair<int, int> (*From)(int x, int y);
    };
    // The source is 3 x 2. Destination (0, 0) comes from (0, 1), the bottom left, for clockwise;
    // from (2, 0), the top right, for counter-clockwise; and from (2, 1), the bottom right, for
    // half a turn.
    const TCase cases[] = {
        {"orientation 6: clockwise", &TurnClockwise, {2, 3},
         [](int x, int y) { return std::pair{y, 1 - x}; }},
        {"orientation 8: counter-clockwise", &TurnCounter, {2, 3},
         [](int x, int y) { return std::pair{2 - y, x}; }},
        {"orientation 3: half a turn", &TurnHalf, {3, 2},
         [](int x, int y) { return std::pair{2 - x, 1 - y}; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto store = New<TCountingStore>(src.Get(), c.Callback);
        // Checked before a bitmap is asked for, since the callback alone must have set the size.
        EXPECT_EQ(store->Params.Width, c.Size.Width);
        EXPECT_EQ(store->Params.Height, c.Size.Height);
        TBitmap* l0 = store->GetMipBitmap(0, nullptr, nullptr);
        // Fatal on a mismatch, because the loops below would otherwise ask for pixels outside the
        // source.
        ASSERT_EQ(l0->Width(), c.Size.Width);
        ASSERT_EQ(l0->Height(), c.Size.Height);
        EXPECT_NE(l0, src.Get());
        for (int y = 0; y < l0->Height(); ++y)
            for (int x = 0; x < l0->Width(); ++x) {
                auto [sx, sy] = c.From(x, y);
                EXPECT_EQ(PixelArgb(l0, x, y), PixelArgb(src.Get(), sx, sy)) << x << "," << y;
            }
        // The next case reuses the same source, so a turn made in place would spoil it as well.
        EXPECT_TRUE(SamePixels(src.Get(), copy.Get())) << "the codec's bitmap is not turned";
        // Level 1 follows the turned size: a width of 2 gives 1, and 3 gives 2.
        EXPECT_EQ(store->GetMipBitmap(1, nullptr, nullptr)->Width(), (c.Size.Width + 1) / 2);
    }
}

TEST(ImageStore, Tags)
{
    test::TLeakCheck leaks;
    auto store = New<TCountingStore>(Gradient(2, 2, R8G8B8).Get());
    EXPECT_EQ(store->FindTag<TTilesTag>(), nullptr);
    // Creating the tag with the store is what attaches it; there is no separate call to add it.
    auto tag = New<TTilesTag>(store.Get());
    tag->Columns = 3;
    auto image = New<TImage>(store.Get());
    // The tag was put on the store before the image existed, so the search has to go from the
    // image to its store.
    TTilesTag* found = FindTilesTag(image.Get());
    ASSERT_EQ(found, tag.Get());
    EXPECT_EQ(found->Columns, 3);
    EXPECT_EQ(FindTilesTag(nullptr), nullptr);
    EXPECT_TRUE(store->RemoveTag(tag.Get()));
    // Removing a tag that is no longer there is answered with false and does not raise.
    EXPECT_FALSE(store->RemoveTag(tag.Get()));
    EXPECT_EQ(FindTilesTag(image.Get()), nullptr);
    // A tag still on the store goes with it.
    New<TTilesTag>(store.Get());
    // The reference from New is dropped at once, so the store alone keeps this second tag, and the
    // leak check covers its release. Asking for the list twice must give the same object.
    EXPECT_TRUE(image->GetTagList());
    EXPECT_EQ(image->GetTagList(), image->GetTagList());
}

TEST(Image, BitmapsOfAnImage)
{
    test::TLeakCheck leaks;
    auto direct = New<TDirectBitmap>(4, 3, R8G8B8);
    TRef<TImage> image = CreateImageFromBitmap(direct.Get(), true, u"mem.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Params.FileName, u"mem.bmp");
    EXPECT_EQ(image->Params.Width, 4);
    EXPECT_EQ(image->GetDirectBitmap(), direct.Get()) << "a direct bitmap needs no copy";
    // GetBitmap hands out a wrapper of the system bitmap kind, while GetDirectBitmap above reaches
    // through to the original object.
    EXPECT_TRUE(dynamic_cast<TSysDirectWrapper*>(image->GetBitmap()));
    TRef<TImage> clone = image->Clone();
    // A clone shares the store, so levels made through one image serve the other as well.
    EXPECT_EQ(clone->Store(), image->Store());

    struct TCase {
        const char* Why;
        TPixelFormat* Native;
        bool WantAlpha, WantPre, ForcePre;
        TPixelFormat* Want;
    };
    // WantPre accepts premultiplied data but does not ask for a conversion: the straight image
    // stays straight in the third case. ForcePre converts even with WantPre false, as the fourth
    // shows. Neither matters when the image has no alpha.
    const TCase cases[] = {
        {"no alpha wanted", A8R8G8B8, false, false, false, R8G8B8},
        {"image without alpha", R8G8B8, true, true, true, R8G8B8},
        {"straight alpha", A8R8G8B8, true, true, false, A8R8G8B8},
        {"premultiplied forced", A8R8G8B8, true, false, true, A8r8g8b8},
        {"premultiplied image, premultiplied wanted", A8r8g8b8, true, true, false, A8r8g8b8},
    };
    for (const TCase& c : cases) {
        auto bmp = CreateDirectSysBitmap(2, 2, c.Native);
        TRef<TImage> im = CreateImageFromBitmap(bmp.Get(), true, u"");
        EXPECT_EQ(GetImageSysBitmap(im.Get(), c.WantAlpha, c.WantPre, c.ForcePre)->PixelFormat(),
                  c.Want)
            << c.Why;
    }
    // A null bitmap gives an empty reference and no exception.
    EXPECT_FALSE(CreateImageFromBitmap(nullptr, true, u"x"));
}

// A bitmap class no factory makes: an image of it copies it once into a row-pointer bitmap.
class TPlainBitmap : public TBitmap {
public:
    TPlainBitmap() : TBitmap(2, 1, R8G8B8) {}
    // Copies whole pixels until the row of two or the count ends and returns the bytes written.
    // The row number is ignored because there is one row. Pixel 0 holds 1, 2, 3 and pixel 1 holds
    // 11, 12, 13.
    int32_t GetPixels(std::span<uint8_t> buf, int32_t pos, int32_t x, int32_t, int32_t count)
        const override
    {
        ++Reads;
        int32_t n = 0;
        for (int32_t i = x; i < 2 && n < count; ++i, ++n)
            for (int b = 0; b < 3; ++b)
                buf[size_t(pos + 3 * n + b)] = uint8_t(10 * i + b + 1);
        return 3 * n;
    }
    // The typed reads write nothing and are not counted, so the copy has to come through GetPixels
    // for the checks to hold.
    void GetPixels8(std::span<uint8_t>, int32_t, int32_t, int32_t, int32_t) const override {}
    void GetPixels16(std::span<uint16_t>, int32_t, int32_t, int32_t, int32_t) const override {}
    void GetPixels24(std::span<TFColor>, int32_t, int32_t, int32_t, int32_t) const override {}
    void GetPixels32(std::span<TFColorA>, int32_t, int32_t, int32_t, int32_t) const override {}
    void GetPixels64(std::span<uint64_t>, int32_t, int32_t, int32_t, int32_t) const override {}
    mutable int Reads = 0;
};

TEST(Image, OtherBitmapClassesAreCopiedOnce)
{
    test::TLeakCheck leaks;
    auto plain = New<TPlainBitmap>();
    TRef<TImage> image = CreateImageFromBitmap(plain.Get(), true, u"p");
    // Taken before the image is asked for a bitmap: the copy is already made when the image is
    // created.
    const int reads = plain->Reads;
    EXPECT_GT(reads, 0);
    TBitmap* l0 = image->GetBitmap();
    EXPECT_TRUE(dynamic_cast<TSysBitmap*>(l0));
    // The bytes 11, 12, 13 are blue, green and red, so the colour reads 0D, 0C, 0B behind an
    // opaque alpha.
    EXPECT_EQ(PixelArgb(l0, 1, 0), 0xFF0D0C0Bu);
    image->Store()->GetMipBitmap(1, nullptr, nullptr);
    EXPECT_EQ(plain->Reads, reads) << "levels come from the copy";
}

// The 3D layer's textures, as far as this library sees them.
class TFakeTexture : public TImageTexBase {
public:
    TFakeTexture(TRefObject* key, TList* list) : Key(key), List(list) {}
    // Takes itself out of the list before the base class finishes the disposal, so the list keeps
    // no pointer to a dead texture. A detached texture skips this.
    void Dispose() override
    {
        if (List)
            List->Remove(this);
        TImageTexBase::Dispose();
    }
    TRefObject* SourceObject() const override { return Key; }
    // Clears just the link. Dispose then leaves the list alone, which matters when the list itself
    // is letting its entries go.
    void DetachFromList() override { List = nullptr; }
    // Records what the library passes for the test to look at. The bitmap is not owned, so the
    // pointer is good only as long as the image keeps it.
    void SetSourceBitmap(TSysBitmap* bitmap, bool owns, const TRect& rect, int32_t tx,
                         int32_t ty, bool bordered, uint32_t flags) override
    {
        Bitmap = bitmap;
        Rect = rect;
        Bordered = bordered;
        EXPECT_FALSE(owns);
        EXPECT_EQ(tx, 1);
        EXPECT_EQ(ty, 1);
        EXPECT_EQ(flags, 0u);
    }
    TRefObject* Key;
    TList* List;
    TSysBitmap* Bitmap = nullptr;
    TRect Rect;
    bool Bordered = false;
};

// The list gets a plain pointer and the counted reference is given up, so the texture lives until
// it is disposed of through the list.
TImageTexBase* MakeFakeTexture(TRefObject* key, TList* list)
{
    auto* t = New<TFakeTexture>(key, list).Detach();
    list->Add(t);
    return t;
}

TEST(Image, TexturesByObject)
{
    test::TLeakCheck leaks;
    auto list = New<TList>();
    // Any counted object can serve as a key; lists are used here because they are easy to make.
    auto keyA = New<TList>();
    auto keyB = New<TList>();
    auto bmp = CreateDirectSysBitmap(6, 4, A8R8G8B8);
    TRef<TImage> image = CreateImageFromBitmap(bmp.Get(), true, u"t");
    {
        const TSeamScope<TImagingSeam> none(ImagingSeam(), {});
        EXPECT_THROW(GetImageTexture(list.Get(), keyA.Get(), image.Get()), EAssertionFailed)
            << "no 3D layer in the seam";
    }
    const TSeamScope<TImagingSeam> seam(ImagingSeam(), {.ImageTexture = &MakeFakeTexture});

    auto* a = static_cast<TFakeTexture*>(GetImageTexture(list.Get(), keyA.Get(), image.Get()));
    // The image is straight A8R8G8B8, so the texture must have been given a premultiplied form of
    // it.
    EXPECT_EQ(a->Bitmap->PixelFormat(), A8r8g8b8);
    EXPECT_TRUE(a->Bordered) << "premultiplied sources get border pixels";
    EXPECT_EQ(a->Rect.Right, 6);
    EXPECT_EQ(a->Rect.Bottom, 4);
    // The same key finds the texture already in the list, and keyB below gets one of its own.
    EXPECT_EQ(GetImageTexture(list.Get(), keyA.Get(), image.Get()), a);
    auto* b = GetImageTexture(list.Get(), keyB.Get(), image.Get());
    EXPECT_NE(b, a);
    EXPECT_EQ(list->Count(), 2);
    // A's object goes: its texture leaves the list before a new one is made.
    a->Key = nullptr;
    // With its key cleared, the old texture no longer matches keyA and is dropped during this
    // call. That leaves b at index 0, and the new texture is added behind it at 1. The pointer a
    // must not be used from here on.
    auto* c = GetImageTexture(list.Get(), keyA.Get(), image.Get());
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(list->IndexOf(c), 1);
    EXPECT_EQ(list->IndexOf(b), 0);

    // Frees the remaining textures while the list is still there, since it holds them as plain
    // pointers.
    list->FreeAllDetached();
}

}  // namespace
}  // namespace kov

/*
 * Builds small GIF files in memory, loads them and checks the resulting bitmaps pixel by pixel.
 * FlatFrame and Animation describe a file, WriteGif turns it into bytes, GifStoreStream wraps
 * these for a loader, and Level0 and AtlasPixel read the result back. In an atlas each frame owns
 * a block as wide as the logical screen, so pixel (x, y) of frame n sits at (n * screen width + x,
 * y). Expected colours come from StoreColor, which has to agree with StorePalette.
 */
#include "GifTestWriter.h"
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysGifLoader.h"
#include "SysPixelFormat.h"
#include "qxFPReadGIF.h"
#include "qxImage.h"
#include "qxStream.h"
#include <cstring>

namespace kov {
namespace {

using test::GifBytes;
using test::TGifFrameSpec;
using test::TGifSpec;

TRef<TMemoryStream> GifStoreStream(const GifBytes& bytes)
{
    auto s = New<TMemoryStream>();
    s->Write(bytes, int32_t(bytes.size()));
    // Writing leaves the position at the end, so without this a loader would find no bytes to
    // read.
    s->SetPosition(0);
    return s;
}

// A palette whose entry i is (i, 100 + i, 200 - i), opaque.
GifBytes StorePalette()
{
    GifBytes p;
    // Sixteen entries, because a GIF colour table holds a power of two, and 4-bit indexes then
    // reach exactly the whole table.
    for (int i = 0; i < 16; ++i)
        p.insert(p.end(), {uint8_t(i), uint8_t(100 + i), uint8_t(200 - i)});
    return p;
}

// Repeats the formula of StorePalette, so change both together. Index 5 gives (5, 105, 195).
TColor32 StoreColor(int i)
{
    return RGBAToColor32(uint8_t(i), uint8_t(100 + i), uint8_t(200 - i), 255);
}

// A frame of one index everywhere; index 0 is transparent when transparent is set.
TGifFrameSpec FlatFrame(uint16_t left, uint16_t top, uint16_t w, uint16_t h, uint8_t index,
                        uint8_t disposal, bool transparent = true, uint16_t delay = 0)
{
    TGifFrameSpec f;
    f.Left = left;
    f.Top = top;
    f.Width = w;
    f.Height = h;
    // The cast makes the product size_t; two uint16_t values would multiply as int and could
    // overflow.
    f.Indexes.assign(size_t(w) * h, index);
    // Disposal, delay and transparency are written only as part of the control block, so it is
    // always on here.
    f.Control = true;
    f.Disposal = disposal;
    f.Delay = delay;
    // With the flag set only index 0 is clear, so a flat frame of any other index still paints
    // solidly.
    f.TransparentFlag = transparent;
    f.TransparentIndex = 0;
    f.MinCodeSize = 4;
    return f;
}

// A loop of 0 or more writes the loop block, while -1 leaves it out.
TGifSpec Animation(uint16_t w, uint16_t h, std::vector<TGifFrameSpec> frames, int loop = 0)
{
    TGifSpec s;
    s.ScreenWidth = w;
    s.ScreenHeight = h;
    s.GlobalPalette = StorePalette();
    s.Loop = loop;
    s.Frames = std::move(frames);
    return s;
}

TSysBitmap* Level0(const TRef<TBitmapStore>& store)
{
    return static_cast<TSysBitmap*>(store->GetMipBitmap(0, nullptr, nullptr));
}

TColor32 AtlasPixel(TSysBitmap* b, int x, int y)
{
    TColor32 c;
    // The step of 4 bytes holds for 32-bit formats only; memcpy avoids reading the bytes through a
    // pointer of another type.
    std::memcpy(&c, b->ScanLine(y) + 4 * x, 4);
    return c;
}

// The pixel is palette colour i, or (i = -1) transparent.
void ExpectAtlasColor(TSysBitmap* b, int x, int y, int i)
{
    // Only the alpha byte counts for a clear pixel, so its colour bits may hold anything.
    if (i < 0)
        EXPECT_EQ(AtlasPixel(b, x, y) >> 24, 0u) << x << "," << y;
    else
        EXPECT_EQ(AtlasPixel(b, x, y), StoreColor(i)) << x << "," << y;
}

TRef<TBitmapStore> LoadAtlas(const TGifSpec& s)
{
    auto st = GifStoreStream(test::WriteGif(s));
    return LoadGifAtlasStore(st.Get(), u"a.gif|framesatlas", false, {});
}

TEST(GifStore, AtlasLaysFramesSideBySideWithTheirTimes)
{
    // Declared first, so it is destroyed last, after the store has been released.
    test::TLeakCheck leaks;
    std::vector<TGifFrameSpec> frames;
    // In hundredths of a second: 5 and 20 become 50 and 200 ms, and a delay of 0 is expected as 50
    // ms too. The total is 300, and FrameDuration is the mean, 300 / 3 = 100.
    const uint16_t delays[] = {0, 5, 20};
    for (int i = 0; i < 3; ++i)
        frames.push_back(FlatFrame(0, 0, 4, 3, uint8_t(i + 1), 1, false, delays[i]));
    TRef<TBitmapStore> store = LoadAtlas(Animation(4, 3, frames, 7));
    ASSERT_TRUE(store);
    TSysBitmap* atlas = Level0(store);
    EXPECT_EQ(atlas->Width(), 12);
    EXPECT_EQ(atlas->Height(), 3);
    EXPECT_EQ(atlas->PixelFormat(), A8R8G8B8);
    // Takes the bottom right pixel of each block, at x = 3, 7 and 11, where a wrong block offset
    // would show.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(AtlasPixel(atlas, 4 * i + 3, 2), StoreColor(i + 1)) << "block " << i;
    TTilesTag* tag = store->FindTag<TTilesTag>();
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->TileCount, 3);
    EXPECT_EQ(tag->Columns, 3);
    EXPECT_EQ(tag->Rows, 1);
    EXPECT_EQ(tag->TileWidth, 4);
    EXPECT_EQ(tag->TileHeight, 3);
    EXPECT_EQ(tag->TotalDuration, 300);
    EXPECT_EQ(tag->FrameDuration, 100);
    EXPECT_EQ(tag->Durations.ToUnicode(), u"50,50,200");
    EXPECT_EQ(tag->LoopCount, 7);
}

TEST(GifStore, StillsAndFirstFramesHaveNoTag)
{
    struct Case {
        bool Animated, Atlas;
        const char* Why;
    };
    const Case cases[] = {
        {false, true, "a still GIF asked for as an atlas gives its picture"},
        {true, false, "an animation asked for as a still gives its first frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Smaller than the 5 x 4 screen and away from its corner, so using the screen or the
        // second frame instead would change the size.
        std::vector<TGifFrameSpec> frames = {FlatFrame(1, 1, 2, 2, 5, 1, false)};
        if (c.Animated)
            frames.push_back(FlatFrame(0, 0, 5, 4, 6, 1, false));
        TGifSpec s = Animation(5, 4, frames, c.Animated ? 0 : -1);
        auto st = GifStoreStream(test::WriteGif(s));
        TRef<TBitmapStore> store = LoadGif(st.Get(), u"a.gif", false, {}, c.Atlas);
        ASSERT_TRUE(store);
        TSysBitmap* b = Level0(store);
        // The first frame as decoded: its own rectangle, not the logical screen.
        EXPECT_EQ(b->Width(), 2);
        EXPECT_EQ(b->Height(), 2);
        EXPECT_EQ(AtlasPixel(b, 1, 1), StoreColor(5));
        EXPECT_FALSE(store->FindTag<TTilesTag>());
    }
}

TEST(GifStore, TransparentPixelsShowWhatThePreviousDisposalLeaves)
{
    // Frame 0 fills the 6 x 6 screen with colour 1; frame 1 paints colour 2 at (1, 1, 2 x 2)
    // with the disposal under test; frame 2 is fully transparent except pixel (5, 5) = 3.
    struct Case {
        uint8_t Disposal;  // of frame 1 (bits 2-4; higher values set reserved bits)
        int Inside, Outside;  // expected colour in frame 2 at (1, 1) and at (4, 4); -1 clear
        const char* Why;
    };
    // The writer shifts the value left by 2. So 9 becomes binary 100100, which is method 1 plus
    // bit 5, outside the three method bits, while 5 becomes 10100 and fills the method bits with
    // 5.
    const Case cases[] = {
        {0, 2, 1, "unspecified: the previous picture shows through"},
        {1, 2, 1, "do not dispose: the previous picture shows through"},
        {2, -1, 1, "restore to background: the previous rectangle stays clear"},
        {3, 1, 1, "restore to previous: the last kept frame shows through"},
        {9, 2, 1, "do not dispose with a reserved bit set: reserved bits are ignored"},
        {5, -1, -1, "an undefined method: nothing shows through"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TGifFrameSpec last = FlatFrame(0, 0, 6, 6, 0, 1);
        // The last index is pixel (5, 5), which proves that frame 2 itself was drawn even where
        // the rest is clear.
        last.Indexes.back() = 3;
        TRef<TBitmapStore> store = LoadAtlas(Animation(
            6, 6, {FlatFrame(0, 0, 6, 6, 1, 1, false), FlatFrame(1, 1, 2, 2, 2, c.Disposal),
                   last}));
        ASSERT_TRUE(store);
        TSysBitmap* atlas = Level0(store);
        ASSERT_EQ(atlas->Width(), 18);
        // Block 2 starts at 2 * 6 = 12. Frame 1 covers x and y from 1 to 2, so (1, 1) lies inside
        // it and (4, 4) outside.
        ExpectAtlasColor(atlas, 12 + 1, 1, c.Inside);
        ExpectAtlasColor(atlas, 12 + 4, 4, c.Outside);
        EXPECT_EQ(AtlasPixel(atlas, 12 + 5, 5), StoreColor(3));
        // Block 1 looks the same in every case, since a frame's disposal acts only after it has
        // been shown.
        EXPECT_EQ(AtlasPixel(atlas, 6 + 1, 1), StoreColor(2)) << "frame 1 over frame 0";
        EXPECT_EQ(AtlasPixel(atlas, 6 + 4, 4), StoreColor(1));
    }
}

TEST(GifStore, FramesReachingPastTheScreenStayInTheirBlock)
{
    test::TLeakCheck leaks;
    // Frame 1 starts inside the 8 x 4 screen and reaches 6 columns and 3 rows past it; the
    // last frame does too, where the atlas itself ends.
    TRef<TBitmapStore> store = LoadAtlas(Animation(
        8, 4, {FlatFrame(0, 0, 8, 4, 1, 1, false), FlatFrame(5, 2, 9, 5, 2, 1, false),
               FlatFrame(0, 0, 8, 4, 0, 1), FlatFrame(6, 3, 40, 40, 4, 1, false)}));
    ASSERT_TRUE(store);
    TSysBitmap* atlas = Level0(store);
    // Fatal checks, because the pixel reads below rely on this size.
    ASSERT_EQ(atlas->Width(), 32);
    ASSERT_EQ(atlas->Height(), 4);
    EXPECT_EQ(AtlasPixel(atlas, 8 + 7, 3), StoreColor(2)) << "the part inside is drawn";
    EXPECT_EQ(AtlasPixel(atlas, 8 + 4, 3), StoreColor(1));
    // Block 2 is transparent: it shows block 1 exactly, nothing of frame 1's overreach.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(AtlasPixel(atlas, 16 + x, y), AtlasPixel(atlas, 8 + x, y)) << x << "," << y;
    EXPECT_EQ(AtlasPixel(atlas, 24 + 7, 3), StoreColor(4));
    // Column 5 is left of the last frame, which starts at 6, so colour 2 from frame 1 has to
    // survive through the transparent block 2.
    EXPECT_EQ(AtlasPixel(atlas, 24 + 5, 3), StoreColor(2));
}

TEST(GifStore, AtlasRowsStayWithinTheBitmapLimits)
{
    // A 20000-pixel-wide screen: 26 frames make the longest row a bitmap may have.
    std::vector<TGifFrameSpec> frames;
    // Frames of one pixel keep the file tiny despite the wide screen, and i % 10 keeps the index
    // within 1 to 10, inside the palette.
    for (int i = 0; i < 30; ++i)
        frames.push_back(FlatFrame(0, 0, 1, 1, uint8_t(1 + i % 10), 1, false));
    TRef<TBitmapStore> store = LoadAtlas(Animation(20000, 1, frames));
    ASSERT_TRUE(store);
    TTilesTag* tag = store->FindTag<TTilesTag>();
    ASSERT_TRUE(tag);
    // 26 * 20000 = 520000 fits and 27 * 20000 = 540000 does not, so the last 4 of the 30 frames
    // are dropped and loading still succeeds.
    EXPECT_EQ(tag->TileCount, 26);
    EXPECT_EQ(Level0(store)->Width(), 26 * 20000);
}

TEST(GifStore, OnlyGifDataOpenAndDamageStillGivesAPicture)
{
    GifBytes notGif = {'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    auto st = GifStoreStream(notGif);
    // Starting at 1 rather than 0 tells a restored position from a plain rewind.
    st->SetPosition(1);
    EXPECT_FALSE(LoadGifStore(st.Get(), u"a.gif", false, {}));
    EXPECT_EQ(st->GetPosition(), 1);

    // Cut inside the first frame's data: a transparent frame of its size.
    GifBytes cut = test::WriteGif(Animation(4, 4, {FlatFrame(0, 0, 4, 4, 3, 1, false)}, -1));
    // Drops the trailer, the block terminator and 4 of the 5 LZW bytes. The byte left holds the
    // 5-bit clear code and 3 bits of the next code, so no pixel can be decoded.
    cut.resize(cut.size() - 6);
    auto st2 = GifStoreStream(cut);
    TRef<TBitmapStore> store = LoadGifStore(st2.Get(), u"a.gif", false, {});
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Params.Width, 4);
    ExpectAtlasColor(Level0(store), 2, 2, -1);
}

TEST(GifStore, RegisteredNamesOpenThroughTheRegistry)
{
    const GifBytes bytes = test::WriteGif(Animation(
        3, 2, {FlatFrame(0, 0, 3, 2, 1, 1, false), FlatFrame(0, 0, 3, 2, 2, 1, false)}));
    struct Case {
        const char16_t* Name;
        int Width;
        bool Tag;
    };
    const Case cases[] = {{u"x.gif", 3, false}, {u"x.GIF_first_frame", 3, false},
                          {u"x.gif|framesatlas", 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name, c.Name + std::char_traits<char16_t>::length(c.Name)));
        // A new stream for each name, since a load moves the position.
        auto st = GifStoreStream(bytes);
        TRef<TBitmapStore> store = LoadBitmapStore(st.Get(), c.Name, false, {});
        ASSERT_TRUE(store);
        EXPECT_EQ(store->Params.Width, c.Width);
        EXPECT_EQ(bool(store->FindTag<TTilesTag>()), c.Tag);
    }
}

}  // namespace
}  // namespace kov

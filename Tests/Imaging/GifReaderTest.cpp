/*
 * Encodes GIF files in memory from a description of their frames, decodes them with TFPReaderGif
 * and compares pixel by pixel. OneFrame makes a description that a test then alters, WriteGif
 * turns it into bytes, and GifStream makes those readable from the start. ReadImage must come
 * first, as it reads the header and the first frame; ReadNextFrame and SkipFrame continue from
 * where the stream then stands. Further tests feed damaged or oversized files, and the last one
 * uses files from another encoder, so that a mistake shared by writer and reader would not go
 * unnoticed.
 */
#include "GifTestWriter.h"
#include "KovTest.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxFPReadGIF.h"
#include "qxStream.h"
#include <cstring>
#include <fstream>

namespace kov {
namespace {

using test::GifBytes;
using test::TGifFrameSpec;
using test::TGifSpec;

TRef<TMemoryStream> GifStream(const GifBytes& bytes)
{
    auto s = New<TMemoryStream>();
    if (!bytes.empty())
        s->Write(bytes, int32_t(bytes.size()));
    s->SetPosition(0);
    return s;
}

// The cast holds for direct bitmaps of four bytes per pixel, which is what the reader is expected
// to make; ExpectFrame checks the format first. With another format the offset 4 * x would be
// wrong.
TColor32 GifPixel(const TRef<TBitmap>& b, int x, int y)
{
    TColor32 c;
    std::memcpy(&c, static_cast<TDirectBitmap*>(b.Get())->Row(y) + 4 * x, 4);
    return c;
}

TColor32 PaletteColor(const GifBytes& pal, int i, uint8_t alpha = 255)
{
    return RGBAToColor32(pal[3 * i], pal[3 * i + 1], pal[3 * i + 2], alpha);
}

// The same arguments give the same indexes, so a failure can be repeated. In each block of 64 the
// first 20 share one value, the block's number, and the rest come from the upper bits of a linear
// congruential generator. Index 130 is the third of block 2 and gives 2, taken modulo the number
// of colours.
std::vector<uint8_t> NoiseIndexes(size_t n, int colors, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Runs and noise: long strings grow the table, noise fills it.
        v[i] = uint8_t((i % 64 < 20 ? (i / 64) : (x >> 16)) % uint32_t(colors));
    }
    return v;
}

// The frame covers the screen and uses the global palette. Tests change the copy they get, and the
// palette keeps its size when they replace the frame's own.
TGifSpec OneFrame(uint16_t w, uint16_t h, int colors = 256)
{
    TGifSpec s;
    s.ScreenWidth = w;
    s.ScreenHeight = h;
    s.GlobalPalette = test::GifTestPalette(colors);
    TGifFrameSpec f;
    f.Width = w;
    f.Height = h;
    f.Indexes = NoiseIndexes(size_t(w) * h, colors, w * 7u + h);
    s.Frames.push_back(f);
    return s;
}

// Compares a decoded frame with the indexes it was encoded from. The transparent index keeps its
// colour but has alpha 0. A failed ASSERT leaves this function and not the calling test, so the
// caller goes on to its next lines.
void ExpectFrame(const TRef<TBitmap>& b, const TGifFrameSpec& f, const GifBytes& pal,
                 int transparentIndex = -1)
{
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Width(), f.Width);
    ASSERT_EQ(b->Height(), f.Height);
    EXPECT_EQ(b->PixelFormat(), A8R8G8B8);
    // Stops after five wrong pixels, since a decoder that loses its place would otherwise report
    // nearly the whole image.
    int bad = 0;
    for (int y = 0; y < f.Height && bad < 5; ++y)
        for (int x = 0; x < f.Width && bad < 5; ++x) {
            const int i = f.Indexes[size_t(y) * f.Width + x];
            // An index past the palette must read as 0, fully transparent black. With 4 colours
            // the palette has 12 bytes: index 3 starts at 9 and is valid, index 4 starts at 12 and
            // is not.
            const TColor32 want = i * 3 < int(pal.size())
                                      ? PaletteColor(pal, i, i == transparentIndex ? 0 : 255)
                                      : 0;
            if (GifPixel(b, x, y) != want) {
                ++bad;
                ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
}

TEST(GifReader, DecodesFramesOfEveryCodeSizeAndTableState)
{
    struct Case {
        uint16_t W, H;
        int Colors, MinCode;
        bool ClearWhenFull, Interlaced;
        const char* Why;
    };
    // The large images fill the code table of 4096 entries. With clear codes the encoder then
    // starts over; with a deferred clear the decoder must go on using the full table without
    // adding entries to it.
    const Case cases[] = {
        {1, 1, 2, 2, true, false, "one pixel"},
        {7, 5, 4, 2, true, false, "small code size"},
        {31, 9, 16, 4, true, true, "interlaced, odd height"},
        {200, 150, 256, 8, true, false, "table fills up: clear codes"},
        {200, 150, 256, 8, false, false, "table fills up: a deferred clear"},
        {64, 64, 2, 2, true, false, "two colours: the smallest code size GIF allows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TGifSpec s = OneFrame(c.W, c.H, c.Colors);
        s.Frames[0].MinCodeSize = c.MinCode;
        s.Frames[0].ClearWhenFull = c.ClearWhenFull;
        s.Frames[0].Interlaced = c.Interlaced;
        auto r = New<TFPReaderGif>();
        auto st = GifStream(test::WriteGif(s));
        ASSERT_TRUE(r->CheckFormat(*st));
        TRef<TBitmap> b;
        r->ReadImage(*st, b);
        ExpectFrame(b, s.Frames[0], s.GlobalPalette);
        EXPECT_FALSE(r->Animated);
        EXPECT_EQ(r->LoopCount, 1);
        EXPECT_FALSE(r->HasNetscapeBlock);
        TRef<TBitmap> next;
        // The file has one frame, so the next read must meet the end of the file's images and
        // report false, not an error.
        EXPECT_FALSE(r->ReadNextFrame(*st, next));
    }
}

TEST(GifReader, InterlacedRowsGoToTheirPasses)
{
    TGifSpec s = OneFrame(3, 16, 16);
    TGifFrameSpec& f = s.Frames[0];
    f.Interlaced = true;
    // Each row is filled with its own number, so a row put in the wrong place shows at once. GIF
    // sends rows 0 and 8 first, then 4 and 12, then 2, 6, 10 and 14, and the odd rows last; with
    // 16 rows each pass has at least two.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 3; ++x)
            f.Indexes[size_t(y) * 3 + x] = uint8_t(y);
    auto r = New<TFPReaderGif>();
    auto st = GifStream(test::WriteGif(s));
    TRef<TBitmap> b;
    r->ReadImage(*st, b);
    ExpectFrame(b, f, s.GlobalPalette);
    EXPECT_TRUE(r->Interlaced);
}

TEST(GifReader, TransparencyComesFromControlBlockOrBackgroundIndex)
{
    struct Case {
        bool Control, Flag;
        uint8_t Index, Background;
        int Transparent;
        const char* Why;
    };
    // A control block decides alone, even when its flag is off. Without one, a background index
    // other than 0 is taken as the transparent colour, while 0 means that nothing is transparent.
    const Case cases[] = {
        {false, false, 0, 3, 3, "no control block: background index 3 is transparent"},
        {false, false, 0, 0, -1, "no control block, background 0: nothing"},
        {true, true, 5, 3, 5, "control block with the flag"},
        {true, false, 5, 3, -1, "control block without the flag overrides the background"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TGifSpec s = OneFrame(8, 8, 8);
        s.Background = c.Background;
        s.Frames[0].Control = c.Control;
        s.Frames[0].TransparentFlag = c.Flag;
        s.Frames[0].TransparentIndex = c.Index;
        auto r = New<TFPReaderGif>();
        auto st = GifStream(test::WriteGif(s));
        TRef<TBitmap> b;
        r->ReadImage(*st, b);
        ExpectFrame(b, s.Frames[0], s.GlobalPalette, c.Transparent);
        EXPECT_EQ(r->Transparent, c.Transparent >= 0);
    }
}

TEST(GifReader, AnimationLoopCountsAndFrameSequence)
{
    struct Case {
        int Loop, Want;
        bool Animated;
        const char* Why;
    };
    const Case cases[] = {
        {-1, 1, true, "no NETSCAPE block: animated by its second image"},
        {0, 0, true, "loop 0"},
        {65535, 0, true, "loop 65535 means endless too"},
        {3, 3, true, "loop 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TGifSpec s = OneFrame(6, 4, 16);
        s.Loop = c.Loop;
        // A copy of the first frame, made smaller and moved. Its 3 x 2 pixels need exactly six
        // indexes, and its local palette differs from the global one, so decoding with the wrong
        // palette would show.
        TGifFrameSpec second = s.Frames[0];
        second.Left = 2;
        second.Top = 1;
        second.Width = 3;
        second.Height = 2;
        second.Indexes = {1, 2, 3, 4, 5, 6};
        second.LocalPalette = test::GifTestPalette(8, 100);
        second.Control = true;
        second.Disposal = 2;
        second.Delay = 20;
        s.Frames[0].Control = true;
        s.Frames[0].Delay = 5;
        s.Frames.push_back(second);
        s.Frames.push_back(s.Frames[0]);
        auto r = New<TFPReaderGif>();
        auto st = GifStream(test::WriteGif(s));
        TRef<TBitmap> b;
        r->ReadImage(*st, b);
        ExpectFrame(b, s.Frames[0], s.GlobalPalette);
        EXPECT_EQ(r->Delay(), 5);
        // LoopCount 0 stands for endless, which both 0 and 65535 in the file must give. Without a
        // NETSCAPE block the count is 1, and the second image alone makes the file animated.
        EXPECT_EQ(r->LoopCount, c.Want);
        EXPECT_EQ(r->Animated, c.Animated);
        EXPECT_EQ(r->HasNetscapeBlock, c.Loop >= 0);
        ASSERT_TRUE(r->ReadNextFrame(*st, b));
        // The bitmap has the frame's own size of 3 x 2, not that of the 6 x 4 screen; where it
        // goes is told by FrameLeft and FrameTop.
        ExpectFrame(b, second, second.LocalPalette);
        EXPECT_EQ(r->FrameLeft(), 2);
        EXPECT_EQ(r->FrameTop(), 1);
        EXPECT_EQ(r->Disposal(), 2);
        EXPECT_EQ(r->Delay(), 20);
        // Skips the third and last frame without decoding it. The second call finds no more
        // frames, and the failed ReadNextFrame after it must also empty b, which still held the
        // second frame.
        EXPECT_TRUE(r->SkipFrame(*st));
        EXPECT_FALSE(r->SkipFrame(*st));
        EXPECT_FALSE(r->ReadNextFrame(*st, b));
        EXPECT_FALSE(b);
    }
}

TEST(GifReader, TransparentColourReturnsForTheNextFrame)
{
    TGifSpec s = OneFrame(4, 4, 4);
    s.Frames[0].Control = true;
    s.Frames[0].TransparentFlag = true;
    s.Frames[0].TransparentIndex = 2;
    // Both frames use the global palette, and index 2 is transparent in the first alone. If the
    // reader clears the alpha in the shared palette, it has to restore it before the second frame.
    TGifFrameSpec second = s.Frames[0];
    second.TransparentFlag = false;
    s.Frames.push_back(second);
    auto r = New<TFPReaderGif>();
    auto st = GifStream(test::WriteGif(s));
    TRef<TBitmap> b;
    r->ReadImage(*st, b);
    ExpectFrame(b, s.Frames[0], s.GlobalPalette, 2);
    ASSERT_TRUE(r->ReadNextFrame(*st, b));
    ExpectFrame(b, second, s.GlobalPalette);
}

TEST(GifReader, SmallLocalTableLeavesTheRestZero)
{
    TGifSpec s = OneFrame(16, 16, 256);
    // The pixels use up to 256 indexes but the local table has four colours. Indexes from 4 on
    // must give 0 and must not fall back to the global palette.
    s.Frames[0].LocalPalette = test::GifTestPalette(4, 50);
    auto r = New<TFPReaderGif>();
    auto st = GifStream(test::WriteGif(s));
    TRef<TBitmap> b;
    r->ReadImage(*st, b);
    ExpectFrame(b, s.Frames[0], s.Frames[0].LocalPalette);
}

TEST(GifReader, DamagedImageDataGiveATransparentFrame)
{
    TGifSpec s = OneFrame(40, 30, 256);
    const GifBytes good = test::WriteGif(s);
    GifBytes badCode = good;
    // The header and screen descriptor take 13 bytes, the palette 256 x 3 = 768 and the image
    // descriptor 10, so this is the byte with the minimum code size. The second case below cuts
    // the file just before it.
    badCode[13 + 768 + 10] = 12;  // minimum code size 12: the clear code passes the table
    struct Case {
        GifBytes File;
        const char* Why;
    };
    const std::vector<Case> cases = {
        {GifBytes(good.begin(), good.begin() + long(good.size() / 2)), "cut in the image data"},
        {GifBytes(good.begin(), good.begin() + 13 + 768 + 10), "cut before the code size"},
        {badCode, "code size 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto r = New<TFPReaderGif>();
        auto st = GifStream(c.File);
        TRef<TBitmap> b;
        // Records whether the reader reported a finished image. A damaged frame still returns a
        // bitmap of the full size, but the ending stage must not be reported for it.
        bool ended = false;
        r->OnProgress = [&](TRefObject*, TFPCustomImageReader::TProgressStage stage, uint8_t,
                            bool, const TRect&, const UnicodeString&, bool&) {
            ended |= stage == TFPCustomImageReader::psEnding;
        };
        r->ReadImage(*st, b);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->Width(), 40);
        EXPECT_EQ(b->Height(), 30);
        // Rows decoded before the damage are dropped too: even the file cut halfway gives a frame
        // of zeros.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(GifPixel(b, x, y), 0u);
        EXPECT_FALSE(ended);
    }
}

TEST(GifReader, CodesBeyondTheTableFailTheFrame)
{
    // Clear, then a code no table entry has yet.
    GifBytes file = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    // The image descriptor for a 2 x 2 frame, followed by the minimum code size 2. That makes 4
    // the clear code, 5 the end code and 6 the first free entry, with codes of 3 bits at the
    // start.
    file.insert(file.end(), {',', 0, 0, 0, 0, 2, 0, 2, 0, 0, 2});
    // Codes of 3 bits: 4 (clear), 0, 7 (past the next entry 6), 5 (end).
    const uint32_t bits = 4u | 0u << 3 | 7u << 6 | 5u << 9;
    // Codes are packed from the lowest bit up: 4 + 0 + 448 + 2560 = 3012, or 0x0BC4, written as C4
    // 0B. The 2 in front is the length of the data block and the 0 after it ends the list of
    // blocks.
    file.insert(file.end(), {2, uint8_t(bits), uint8_t(bits >> 8), 0, ';'});
    auto r = New<TFPReaderGif>();
    auto st = GifStream(file);
    TRef<TBitmap> b;
    r->ReadImage(*st, b);
    ASSERT_TRUE(b);
    EXPECT_EQ(GifPixel(b, 0, 0), 0u);
}

TEST(GifReader, HostileHeadersRaiseCatchableErrors)
{
    test::TLeakCheck leaks;
    TGifSpec s = OneFrame(4, 4, 4);
    // At four bytes per pixel this frame would need about 17 GB. The size must be refused before
    // memory is requested, and as an exception that a caller can handle.
    s.Frames[0].Width = 65535;
    s.Frames[0].Height = 65535;
    s.Frames[0].Indexes.clear();
    {
        auto r = New<TFPReaderGif>();
        auto st = GifStream(test::WriteGif(s));
        TRef<TBitmap> b;
        EXPECT_THROW(r->ReadImage(*st, b), EBitmapTooLarge);
    }
    // A few bytes cannot fill a frame of 20 megapixels.
    TGifSpec big = OneFrame(4, 4, 4);
    // 20 million pixels are 80 MB, which the size limit lets through. The refusal has to come from
    // comparing the frame with the amount of image data, hence the different error.
    big.Frames[0].Width = 5000;
    big.Frames[0].Height = 4000;
    big.Frames[0].Indexes.clear();
    {
        auto r = New<TFPReaderGif>();
        auto st = GifStream(test::WriteGif(big));
        TRef<TBitmap> b;
        KOV_EXPECT_THROW_MSG(r->ReadImage(*st, b), EGifError,
                             "GIF frame larger than its image data can fill");
    }
    GifBytes png = test::WriteGif(OneFrame(2, 2, 2));
    // One changed byte in the signature. CheckFormat answers false, and ReadImage checks again for
    // itself, so a caller that skips the check still gets an error.
    png[0] = 'P';
    auto r = New<TFPReaderGif>();
    auto st = GifStream(png);
    EXPECT_FALSE(r->CheckFormat(*st));
    TRef<TBitmap> b;
    KOV_EXPECT_THROW_MSG(r->ReadImage(*st, b), EGifError, "Unknown/Unsupported GIF image type");
}

TEST(GifReader, SignatureAndVersionAreExact)
{
    struct Case {
        const char* Head;
        bool Ok;
    };
    const Case cases[] = {{"GIF87a", true}, {"GIF89a", true}, {"gif89a", false},
                          {"GIF90a", false}, {"GIF89A", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Head);
        GifBytes f(c.Head, c.Head + 6);
        // The signature and the screen descriptor together take 13 bytes. The shorter file below
        // has a correct signature and is still refused, because its descriptor is absent.
        f.resize(13, 0);
        auto st = GifStream(f);
        st->SetPosition(0);
        EXPECT_EQ(New<TFPReaderGif>()->CheckFormat(*st), c.Ok);
        // CheckFormat puts the position back, so the same stream can be passed on to ReadImage or
        // to another reader's check.
        EXPECT_EQ(st->GetPosition(), 0);
    }
    auto shortFile = GifStream({'G', 'I', 'F', '8', '9', 'a'});
    EXPECT_FALSE(New<TFPReaderGif>()->CheckFormat(*shortFile));
}

TEST(GifReader, ProgressCanStopTheRead)
{
    auto r = New<TFPReaderGif>();
    // Sets the flag to false at the first report. The read then ends without an exception and
    // leaves the bitmap empty.
    r->OnProgress = [](TRefObject*, TFPCustomImageReader::TProgressStage, uint8_t, bool,
                       const TRect&, const UnicodeString&, bool& cont) { cont = false; };
    auto st = GifStream(test::WriteGif(OneFrame(4, 4, 4)));
    TRef<TBitmap> b;
    r->ReadImage(*st, b);
    EXPECT_FALSE(b);
}

GifBytes GifFixture(const std::string& name)
{
    std::ifstream in(std::string(KOV_TEST_DATA) + "/Gif/" + name, std::ios::binary);
    return GifBytes((std::istreambuf_iterator<char>(in)), {});
}

// An independent encoder: ImageMagick wrote these from a picture of known colours
// (tools/gen-gif-fixtures.sh).
TEST(GifReader, ReadsWhatImageMagickWrites)
{
    const GifBytes ppm = GifFixture("im.ppm");
    // A fixture that cannot be opened reads as an empty vector, so the test stops here and does
    // not compute a pointer from a size of 0.
    ASSERT_GT(ppm.size(), 15u);
    const int w = 61, h = 37;
    // The pixels are the last 61 x 37 x 3 = 6771 bytes of the file. Counting from the end avoids
    // parsing the text header, whose length can vary.
    const uint8_t* rgb = ppm.data() + ppm.size() - size_t(w) * h * 3;
    for (const char* name : {"im.gif", "im-interlaced.gif"}) {
        SCOPED_TRACE(name);
        auto r = New<TFPReaderGif>();
        auto st = GifStream(GifFixture(name));
        TRef<TBitmap> b;
        r->ReadImage(*st, b);
        ASSERT_TRUE(b);
        ASSERT_EQ(b->Width(), w);
        ASSERT_EQ(b->Height(), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
                ASSERT_EQ(GifPixel(b, x, y), RGBAToColor32(p[0], p[1], p[2], 255)) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace kov

/*
 * Builds small PNG files in memory, decodes them and compares the resulting bitmap bytes, sizes
 * and colour profiles with fixed expectations. A TPngSpec goes through test::WritePng to file
 * bytes, then into a memory stream, and PngImage loads that through the general
 * LoadImageFromStream. Two tests call LoadPngStore directly, where the stream position after a
 * refusal or the size callback matters. Pixels are compared in memory order: blue, green, red,
 * then alpha if there is one.
 */
#include "KovTest.h"
#include "PngTestWriter.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "SysPngLoader.h"
#include "qxColorProfile.h"
#include "qxImage.h"
#include "qxStream.h"
#include <cstring>

namespace kov {
namespace {

using test::PngBytes;
using test::TPngSpec;

// Rewinds after writing, so a loader starts at the first byte. Empty input skips the write and
// gives an empty stream.
TRef<TMemoryStream> PngStoreStream(const PngBytes& bytes)
{
    auto s = New<TMemoryStream>();
    if (!bytes.empty())
        s->Write(bytes, int32_t(bytes.size()));
    s->SetPosition(0);
    return s;
}

TRef<TImage> PngImage(const PngBytes& bytes, const UnicodeString& name = u"test.png")
{
    auto s = PngStoreStream(bytes);
    return LoadImageFromStream(s.Get(), name, false);
}

// Pixel x of row y of level 0, as bytes.
std::vector<int> PngStorePixel(const TImage& img, int x, int y)
{
    auto* b = dynamic_cast<TSysBitmap*>(img.GetBitmap());
    EXPECT_TRUE(b);
    const int n = b->BytesPerPixel();
    const uint8_t* p = b->ScanLine(y) + n * x;
    return std::vector<int>(p, p + n);
}

TPngSpec PngRow(int colorType, int depth, std::vector<uint16_t> samples)
{
    TPngSpec s;
    s.ColorType = colorType;
    s.BitDepth = depth;
    // Samples count channels, not pixels: 8 samples of colour type 6 give a width of 2, and no
    // samples give 0. This must come before the samples are moved away below.
    s.Width = uint32_t(samples.size() / size_t(test::PngChannels(colorType)));
    s.Height = 1;
    s.Samples = std::move(samples);
    return s;
}

TEST(PngStore, GreyLevelsScaleToBytesWithoutAlpha)
{
    struct Case {
        int Depth;
        std::vector<uint16_t> In;
        std::vector<int> Out;
        const char* Why;
    };
    // The full range maps to 0..255, so a step is 255 / (2^depth - 1): 85 for 2 bits, 17 for 4
    // bits.
    const std::vector<Case> cases = {
        {1, {0, 1, 1, 0}, {0, 255, 255, 0}, "1 bit: black and white"},
        {2, {0, 1, 2, 3}, {0, 85, 170, 255}, "2 bits"},
        {4, {0, 1, 15}, {0, 17, 255}, "4 bits: steps of 17"},
        {16, {0x1234, 0xFF00}, {0x12, 0xFF}, "16 bits: the high byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TPngSpec s = PngRow(0, c.Depth, c.In);
        // The key is a big-endian 16-bit grey value, here 1. It matches a sample in the 1, 2 and 4
        // bit rows, yet the format stays three bytes without alpha.
        s.Trns = {0, 1};  // a colour key changes nothing
        auto img = PngImage(test::WritePng(s));
        ASSERT_TRUE(img);
        EXPECT_EQ(img->Params.PixelFormat, R8G8B8);
        for (size_t x = 0; x < c.Out.size(); ++x)
            EXPECT_EQ(PngStorePixel(*img, int(x), 0), std::vector<int>(3, c.Out[x]));
    }
}

TEST(PngStore, ColourAndAlphaImages)
{
    {
        SCOPED_TRACE("RGBA: straight alpha");
        auto img = PngImage(test::WritePng(PngRow(6, 8, {10, 20, 30, 40, 250, 0, 5, 255})));
        EXPECT_EQ(img->Params.PixelFormat, A8R8G8B8);
        // Colours are not multiplied by alpha: with alpha 40, a premultiplied blue of 30 would be
        // stored as about 5.
        EXPECT_EQ(PngStorePixel(*img, 0, 0), (std::vector<int>{30, 20, 10, 40}));
        EXPECT_EQ(PngStorePixel(*img, 1, 0), (std::vector<int>{5, 0, 250, 255}));
    }
    {
        SCOPED_TRACE("grey and alpha");
        auto img = PngImage(test::WritePng(PngRow(4, 16, {0x8000, 0x4000})));
        EXPECT_EQ(PngStorePixel(*img, 0, 0), (std::vector<int>{0x80, 0x80, 0x80, 0x40}));
    }
    {
        SCOPED_TRACE("RGB with a colour key shows the image, opaque");
        TPngSpec s = PngRow(2, 8, {1, 2, 3, 4, 5, 6});
        // Three big-endian 16-bit values, 1, 2 and 3, which match the first pixel exactly. That
        // pixel must still come out as a plain colour.
        s.Trns = {0, 1, 0, 2, 0, 3};
        auto img = PngImage(test::WritePng(s));
        EXPECT_EQ(img->Params.PixelFormat, R8G8B8);
        EXPECT_EQ(PngStorePixel(*img, 0, 0), (std::vector<int>{3, 2, 1}));
    }
}

TEST(PngStore, PaletteTransparency)
{
    const PngBytes pal = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42};
    struct Case {
        PngBytes Trns;
        std::vector<std::vector<int>> Pixels;  // indexes 0..3
        const char* Why;
    };
    // A tRNS list shorter than the palette leaves the remaining entries at 255, as index 3 shows.
    // In the last case index 0 keeps its colour with alpha 0, while index 2 loses its colour too.
    const std::vector<Case> cases = {
        {{}, {{12, 11, 10, 255}, {22, 21, 20, 255}, {32, 31, 30, 255}, {42, 41, 40, 255}},
         "no tRNS: opaque"},
        {{255, 100, 200}, {{12, 11, 10, 255}, {22, 21, 20, 100}, {32, 31, 30, 200}, {42, 41, 40, 255}},
         "several partial alphas"},
        {{255, 128}, {{12, 11, 10, 255}, {22, 21, 20, 128}, {32, 31, 30, 255}, {42, 41, 40, 255}},
         "one partial alpha stays partial"},
        {{0, 255, 0}, {{12, 11, 10, 0}, {22, 21, 20, 255}, {0, 0, 0, 0}, {42, 41, 40, 255}},
         "two transparent entries: the higher one is all zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Pixel x holds palette index x, so the four pixels cover the whole palette.
        TPngSpec s = PngRow(3, 2, {0, 1, 2, 3});
        s.Palette = pal;
        s.Trns = c.Trns;
        auto img = PngImage(test::WritePng(s));
        ASSERT_TRUE(img);
        EXPECT_EQ(img->Params.PixelFormat, A8R8G8B8);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PngStorePixel(*img, x, 0), c.Pixels[size_t(x)]) << x;
    }
}

TEST(PngStore, ImagesThatDoNotConvertGiveABlankLevel)
{
    struct Case {
        PngBytes Palette;
        const char* Why;
    };
    const std::vector<Case> cases = {
        {{}, "palette image without PLTE"},
        {{1, 2, 3}, "an index past the palette"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // With the three-byte palette, index 0 is valid and only pixel 1 points past the end.
        // Pixel 0 is the one checked, so a single bad index must blank the valid pixels as well.
        TPngSpec s = PngRow(3, 8, {0, 1});
        s.Palette = c.Palette;
        auto img = PngImage(test::WritePng(s));
        ASSERT_TRUE(img);
        EXPECT_EQ(PngStorePixel(*img, 0, 0), (std::vector<int>{0, 0, 0, 0}));
    }
}

TEST(PngStore, RefusedFilesLeaveTheStreamWhereItWas)
{
    test::TLeakCheck leaks;
    struct Case {
        PngBytes File;
        const char* Why;
    };
    // PngRawData skips its pass when the width is 0, so no sample is read and the file still gets
    // a header and an end chunk.
    TPngSpec zeroWide = PngRow(2, 8, {});
    zeroWide.Width = 0;
    PngBytes broken = test::WritePng(PngRow(2, 8, {1, 2, 3}));
    // Offset 12 is 8 signature bytes plus the 4-byte chunk length, which is the first letter of
    // IHDR.
    broken[12] = 'X';  // the header chunk is no longer first
    const std::vector<Case> cases = {
        {test::WritePng(zeroWide), "width 0"},
        {broken, "damaged"},
        {{1, 2, 3}, "no PNG at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // The PNG starts at offset 3, so a loader that went back to 0 instead of its starting
        // position would fail the check.
        PngBytes padded = {9, 9, 9};
        padded.insert(padded.end(), c.File.begin(), c.File.end());
        auto s = PngStoreStream(padded);
        s->SetPosition(3);
        EXPECT_FALSE(LoadPngStore(s.Get(), u"x.png", false, {}));
        EXPECT_EQ(s->GetPosition(), 3);
    }
}

// Returns a whole chunk with length and CRC, ready for ExtraBeforeIdat. The data is a
// zero-terminated name, the method byte and the zlib stream. The profile is deflated the same way
// whatever the method, so only that byte differs between cases.
PngBytes IccpChunk(const std::vector<uint8_t>& profile, uint8_t method)
{
    PngBytes d = {'I', 'C', 'C', 0, method};
    const PngBytes z = test::PngDeflate(profile);
    d.insert(d.end(), z.begin(), z.end());
    PngBytes chunk;
    test::PngPutChunk(chunk, "iCCP", d);
    return chunk;
}

TEST(PngStore, EmbeddedProfiles)
{
    struct Case {
        PngBytes Chunk;
        TColorProfile* Want;  // null: none; else a profile with these bytes
        const char* Why;
    };
    const std::vector<Case> cases = {
        {IccpChunk(AdobeRGBProfile->Data, 0), AdobeRGBProfile, "a profile"},
        {IccpChunk(SRGBProfile->Data, 0), SRGBProfile, "sRGB: the built-in profile"},
        {IccpChunk(AdobeRGBProfile->Data, 1), nullptr, "compression method 1"},
        {{}, nullptr, "no iCCP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TPngSpec s = PngRow(2, 8, {1, 2, 3});
        s.ExtraBeforeIdat = c.Chunk;
        auto img = PngImage(test::WritePng(s));
        ASSERT_TRUE(img);
        TColorProfile* p = img->Store()->ColorProfile.Get();
        if (!c.Want) {
            EXPECT_FALSE(p);
            continue;
        }
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Data, c.Want->Data);
        // For sRGB equal bytes are not enough: the image must share the built-in object itself.
        if (c.Want == SRGBProfile) {
            EXPECT_EQ(p, SRGBProfile);
        }
    }
    // A damaged compressed profile gives none.
    PngBytes bad = IccpChunk(AdobeRGBProfile->Data, 0);
    // The last 4 bytes are the chunk CRC and the 4 before them the zlib checksum, so size - 10
    // falls in the deflate data. The CRC is not recomputed and no longer matches either.
    bad[bad.size() - 10] ^= 0x55;
    auto s = PngStoreStream([&] {
        TPngSpec sp = PngRow(2, 8, {1, 2, 3});
        sp.ExtraBeforeIdat = bad;
        return test::WritePng(sp);
    }());
    EXPECT_TRUE(ReadPngIccData(*s).empty());
    auto fromFile = PngStoreStream(test::WritePng(PngRow(2, 8, {1, 2, 3})));
    EXPECT_FALSE(LoadColorProfile(fromFile.Get(), u"a.png"));
}

TEST(PngStore, LevelsAndTheRegistry)
{
    // Odd sides with Adam7 make the passes uneven and show how the next level rounds.
    TPngSpec s;
    s.Width = 33;
    s.Height = 17;
    s.ColorType = 6;
    s.BitDepth = 8;
    s.Interlaced = true;
    s.Samples = test::PngPatternSamples(33, 17, 6, 8);
    const PngBytes file = test::WritePng(s);
    // A PNG named ".BMP" reaches the PNG loader all the same.
    auto img = PngImage(file, u"photo.BMP");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->Params.Width, 33);
    EXPECT_EQ(img->Params.Height, 17);
    TBitmap* l1 = img->Store()->GetMipBitmap(1, nullptr, nullptr);
    // Halving rounds up: 33 gives 17 and 17 gives 9.
    EXPECT_EQ(l1->Width(), 17);
    EXPECT_EQ(l1->Height(), 9);
    const auto px = PngStorePixel(*img, 5, 7);
    // Four samples per pixel, row by row: (7 * 33 + 5) * 4 = 944 is the red sample of pixel (5,
    // 7).
    const uint16_t* v = &s.Samples[(7 * 33 + 5) * 4];
    EXPECT_EQ(px, (std::vector<int>{v[2], v[1], v[0], v[3]}));
    // The rotation callback sees the size before decoding.
    bool asked = false;
    auto st = PngStoreStream(file);
    auto store = LoadPngStore(st.Get(), u"p.png", false, [&](TImageParams& p) {
        asked = true;
        // The swap turns 33 x 17 into 17 x 33. The store must keep the callback's sizes, even
        // though the null result names no function to turn the pixels.
        std::swap(p.Width, p.Height);
        return TPostLoadProc(nullptr);
    });
    ASSERT_TRUE(store);
    EXPECT_TRUE(asked);
    EXPECT_EQ(store->Params.Width, 17);
}

}  // namespace
}  // namespace kov

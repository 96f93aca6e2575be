/*
 * Builds PNG files in memory, decodes them with TPNGObject and compares the stored rows, chunk
 * list, gamma table and errors with what was written. Whole images come from a TPngSpec through
 * WritePng, while odd or broken files are put together chunk by chunk. Both go through DecodePng,
 * and ExpectStoredImage then checks pixels against the samples of the spec. The spec and any
 * hand-made header must therefore agree on size, depth and colour type. Besides malformed files
 * that must raise, there are incomplete ones that must still load.
 */
#include "KovTest.h"
#include "PngTestWriter.h"
#include "SysPng.h"
#include "qxStream.h"
#include <cmath>
#include <cstring>

namespace kov {
namespace {

using test::PngBytes;
using test::TPngSpec;

TRef<TMemoryStream> PngStream(const PngBytes& bytes)
{
    auto s = New<TMemoryStream>();
    // An empty file leaves the stream empty without calling Write for no bytes.
    if (!bytes.empty())
        s->Write(bytes, int32_t(bytes.size()));
    // Writing leaves the position at the end, where the decoder would find nothing to read.
    s->SetPosition(0);
    return s;
}

// The stream is gone when this returns, so the image must not need it afterwards. Decoder errors
// pass through to the caller, which the tests for malformed files rely on.
std::unique_ptr<TPNGObject> DecodePng(const PngBytes& bytes)
{
    auto png = std::make_unique<TPNGObject>();
    auto s = PngStream(bytes);
    png->ReadFromStream(*s);
    return png;
}

// A palette of n entries whose colours differ in every channel.
PngBytes PngTestPalette(int n)
{
    // Values wrap at 256, but the factors 3 and 7 are odd, so no channel repeats a value within
    // 256 entries. Entry 100 is 301 - 256 = 45, then 155, then 705 - 512 = 193.
    PngBytes p;
    for (int i = 0; i < n; ++i) {
        p.push_back(uint8_t(i * 3 + 1));
        p.push_back(uint8_t(255 - i));
        p.push_back(uint8_t(i * 7 + 5));
    }
    return p;
}

// The sample at column x of a packed row.
uint8_t PngPackedAt(const uint8_t* row, uint32_t x, int depth)
{
    // Pixels are packed from the high bits down. At depth 2, x = 5 starts at bit 10: byte 1,
    // shifted right by 8 - 2 - 2 = 4 and masked with 3. Depths 1, 2 and 4 divide 8, so a sample
    // does not cross into the next byte.
    const uint32_t bit = x * uint32_t(depth);
    return uint8_t((row[bit / 8] >> (8 - depth - int(bit % 8))) & ((1 << depth) - 1));
}

// Checks the stored image against the samples the file was written from.
void ExpectStoredImage(const TPNGObject& png, const TPngSpec& s, const uint8_t* gamma)
{
    // Samples are interleaved, so the channel count is the step from one pixel to the next in
    // s.Samples.
    const int ch = test::PngChannels(s.ColorType);
    // Of 16-bit samples only the high byte is stored: 0x1234 is expected as 0x12.
    auto hi = [&](uint16_t v) { return uint8_t(s.BitDepth == 16 ? v >> 8 : v); };
    // Stops after five wrong pixels, since one decoding error can spoil the rest of the image and
    // flood the log.
    int bad = 0;
    for (uint32_t y = 0; y < s.Height && bad < 5; ++y) {
        const uint8_t* row = png.Row(y);
        // Asked for with every colour type, but read only for types 4 and 6, which have an alpha
        // plane.
        const uint8_t* alpha = png.AlphaRow(y);
        for (uint32_t x = 0; x < s.Width && bad < 5; ++x) {
            const uint16_t* v = &s.Samples[(size_t(y) * s.Width + x) * ch];
            // Both sides are gathered as lists, so a single comparison covers one to four values
            // per pixel.
            std::vector<int> want, got;
            switch (s.ColorType) {
            case 0:
            case 3:
                // Grey samples and palette indexes are compared as they stand, without gamma.
                // Below 8 bits the row stays packed and is not spread to one byte per pixel.
                want = {hi(v[0])};
                got = {s.BitDepth < 8 ? PngPackedAt(row, x, s.BitDepth) : row[x]};
                break;
            case 4:
                want = {hi(v[0]), hi(v[1])};
                got = {row[x], alpha[x]};
                break;
            case 2:
                // The file has red, green, blue; the stored row has blue first. Gamma is applied
                // after 16-bit samples are cut to 8, as the table has 256 entries.
                want = {gamma[hi(v[2])], gamma[hi(v[1])], gamma[hi(v[0])]};
                got = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
                break;
            case 6:
                // Alpha is in a plane of its own with one byte per pixel, and it bypasses the
                // gamma table.
                want = {gamma[hi(v[2])], gamma[hi(v[1])], gamma[hi(v[0])], hi(v[3])};
                got = {row[3 * x], row[3 * x + 1], row[3 * x + 2], alpha[x]};
                break;
            }
            if (want != got) {
                ++bad;
                ADD_FAILURE() << "pixel " << x << "," << y << " differs";
            }
        }
    }
}

uint8_t kIdentityGamma[256];
// The bool exists so that the lambda runs during static initialisation, which fills the table
// before main starts the tests.
const bool kIdentityGammaMade = [] {
    for (int i = 0; i < 256; ++i)
        kIdentityGamma[i] = uint8_t(i);
    return true;
}();

struct PngKindCase {
    int ColorType, Depth;
};
// The fifteen pairs of colour type and depth that PNG allows: 0 grey, 2 RGB, 3 palette, 4 grey
// with alpha, 6 RGB with alpha.
constexpr PngKindCase kPngKinds[] = {
    {0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
    {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16},
};
struct PngSizeCase {
    uint32_t W, H;
    const char* Why;
};
// At depth 1 a row of 13 pixels takes 2 bytes and leaves 3 bits unused, which must not be taken
// for pixels.
constexpr PngSizeCase kPngSizes[] = {
    {1, 1, "smallest: most Adam7 passes are empty"},
    {3, 2, "narrower than an Adam7 block"},
    {13, 11, "odd sizes: partial bytes and partial passes"},
    {40, 9, "wider rows, all five filters in turn"},
};

// 15 kinds, 4 sizes and both interlace settings make 120 files, each written, decoded and compared
// pixel by pixel.
TEST(PngDecoder, DecodesEveryColourTypeDepthAndInterlacing)
{
    for (const PngKindCase& k : kPngKinds)
        for (const PngSizeCase& sz : kPngSizes)
            for (int interlaced = 0; interlaced < 2; ++interlaced) {
                SCOPED_TRACE(testing::Message() << "type " << k.ColorType << " depth " << k.Depth
                                                << " " << sz.W << "x" << sz.H << " interlaced "
                                                << interlaced << ": " << sz.Why);
                TPngSpec s;
                s.Width = sz.W;
                s.Height = sz.H;
                s.ColorType = k.ColorType;
                s.BitDepth = k.Depth;
                s.Interlaced = interlaced != 0;
                s.Samples = test::PngPatternSamples(sz.W, sz.H, k.ColorType, k.Depth,
                                                    sz.W * 31 + uint32_t(k.ColorType));
                // Width 3 gives one IDAT chunk and the other widths two, so consecutive chunks
                // must be read as one compressed stream.
                s.IdatPieces = 1 + int(sz.W % 3);
                // The height moves the filter the first row starts with, so the sizes do not all
                // begin alike.
                s.FilterBase = int(sz.H);
                // One entry for each possible index, 16 at depth 4, so every sample has a colour.
                if (k.ColorType == 3)
                    s.Palette = PngTestPalette(1 << k.Depth);
                auto png = DecodePng(test::WritePng(s));
                // Asserted and not just expected, because the comparison below walks rows by the
                // size in the spec and would read outside a smaller image.
                ASSERT_EQ(png->Width(), sz.W);
                ASSERT_EQ(png->Height(), sz.H);
                EXPECT_EQ(png->InterlaceMethod, interlaced);
                EXPECT_EQ(png->Header().HasAlphaPlane(), k.ColorType == 4 || k.ColorType == 6);
                ExpectStoredImage(*png, s, kIdentityGamma);
            }
}

// The default 4 x 3 matches the hand-made headers of 4, 3, 8, 2, 0 in the tests below; change both
// together. Two calls with one size must give equal samples, since some tests compress the data
// from one call and compare with another.
TPngSpec SmallRgb(uint32_t w = 4, uint32_t h = 3)
{
    TPngSpec s;
    s.Width = w;
    s.Height = h;
    s.ColorType = 2;
    s.BitDepth = 8;
    s.Samples = test::PngPatternSamples(w, h, 2, 8);
    return s;
}

// Writes the chunks exactly in the order given and adds nothing, so a test that wants an IEND has
// to list it.
PngBytes PngWithChunks(const std::vector<std::pair<std::string, PngBytes>>& chunks)
{
    PngBytes out = test::PngSignatureBytes();
    for (const auto& [type, data] : chunks)
        test::PngPutChunk(out, type, data);
    return out;
}

// Carries no size of its own: it decodes properly only behind a header for 4 x 3 pixels, RGB, 8
// bits, not interlaced.
PngBytes SmallRgbIdat()
{
    return test::PngDeflate(test::PngRawData(SmallRgb()));
}

TEST(PngDecoder, RefusesMalformedFilesWithTheirOwnErrors)
{
    // The arguments are width, height, bit depth, colour type and interlace method; an optional
    // sixth sets the compression method.
    const PngBytes ihdr = test::PngHeaderData(4, 3, 8, 2, 0);
    const PngBytes idat = SmallRgbIdat();
    PngBytes badSig = test::WritePng(SmallRgb());
    // Byte 1 of the signature is the P of PNG, so everything behind it remains a well-formed file.
    badSig[1] = 'Q';
    // A header has 13 bytes; one less must be refused before its fields are used.
    PngBytes shortIhdr = ihdr;
    shortIhdr.pop_back();
    PngBytes cut = PngWithChunks({{"IHDR", ihdr}});
    PngBytes badZ = idat;
    badZ[0] = 0x00;  // no zlib header
    struct Case {
        PngBytes File;
        // Just the start of the message is compared, because some texts go on with details such as
        // the zlib description.
        const char* Prefix;
        // Stands for the expected exception class, which a table cannot hold. A new number needs
        // its own branch in the switch below, or the class goes unchecked.
        int Kind;
        const char* Why;
    };
    // Each file is well formed up to the one fault it is meant to show, so that an earlier check
    // does not answer first. 65535 x 65535 is there because each side is within 16 bits while the
    // area is too large; 770 bytes are no multiple of 3, and 771 are 257 whole entries.
    const std::vector<Case> cases = {
        {badSig, "The file being readed is not a valid", 1, "signature"},
        {PngWithChunks({{"gAMA", {0, 1, 0x86, 0xA0}}, {"IHDR", ihdr}}),
         "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n"
         "(IHDR chunk is not the first)",
         2, "first chunk not IHDR"},
        {PngWithChunks({{"IHDR", shortIhdr}}), "The \"Portable Network Graphics\" image could not",
         3, "a 12-byte header"},
        {PngWithChunks({{"IHDR", test::PngHeaderData(70000, 1, 8, 2, 0)}}),
         "This \"Portable Network Graphics\" image is not supported because either", 4,
         "width 70000"},
        {PngWithChunks({{"IHDR", test::PngHeaderData(65535, 65535, 8, 2, 0)}}),
         "This \"Portable Network Graphics\" image is not supported because either", 4,
         "more pixels than the largest bitmap"},
        {PngWithChunks({{"IHDR", test::PngHeaderData(4, 3, 8, 2, 2)}}),
         "This \"Portable Network Graphics\" image uses an unknown interlace", 5, "interlace 2"},
        {PngWithChunks({{"IHDR", test::PngHeaderData(4, 3, 8, 2, 0, 1)}}),
         "This \"Portable Network Graphics\" image is encoded with an unknown compression", 6,
         "compression 1"},
        {PngWithChunks({{"IHDR", test::PngHeaderData(4, 3, 4, 2, 0)}}),
         "The \"Portable Network Graphics\" image could not", 3,
         "RGB of depth 4 has no sample layout"},
        {PngWithChunks({{"IHDR", ihdr}, {"ABCD", {1, 2}}, {"IDAT", idat}}),
         "This \"Portable Network Graphics\" image contains an unknown critical part", 7,
         "unknown critical chunk"},
        {PngWithChunks({{"IHDR", ihdr}, {"PLTE", PngBytes(770, 1)}}),
         "The \"Portable Network Graphics\" image contains an invalid palette.", 8,
         "PLTE not a multiple of 3"},
        {PngWithChunks({{"IHDR", ihdr}, {"PLTE", PngBytes(771, 1)}}),
         "The \"Portable Network Graphics\" image contains an invalid palette.", 8,
         "PLTE of 257 entries"},
        {PngWithChunks({{"IHDR", ihdr}, {"tRNS", PngBytes(257, 1)}}),
         "The \"Portable Network Graphics\" image contains an invalid palette.", 8,
         "tRNS of 257 bytes"},
        {PngWithChunks({{"IHDR", ihdr}, {"IEND", {}}}),
         "This \"Portable Network Graphics\" image contains no data.", 9, "no IDAT"},
        {cut, "This \"Portable Network Graphics\" image is invalid because the decoder found", 10,
         "ends where a chunk length is expected, before any image data"},
        {PngWithChunks({{"IHDR", ihdr}, {"IDAT", badZ}, {"IEND", {}}}),
         "Could not decompress the image because it contains invalid compressed data.\r\n"
         " Description: ",
         11, "bad zlib header"},
        {PngWithChunks({{"IHDR", ihdr}, {"IHDR", ihdr}}),
         "The \"Portable Network Graphics\" image could not", 3, "a second header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        try {
            DecodePng(c.File);
            ADD_FAILURE() << "no error";
        } catch (const EPngError& e) {
            // rfind with position 0 looks at the start of the text alone, so a result of 0 means
            // that the message begins with the prefix.
            EXPECT_EQ(std::string(e.what()).rfind(c.Prefix, 0), 0u) << e.what();
            switch (c.Kind) {
            // The cast also accepts a class derived from the expected one.
            case 1: EXPECT_TRUE(dynamic_cast<const EPNGInvalidFileHeader*>(&e)); break;
            case 2: EXPECT_TRUE(dynamic_cast<const EPNGIHDRNotFirst*>(&e)); break;
            case 3: EXPECT_TRUE(dynamic_cast<const EPngInvalidIHDR*>(&e)); break;
            case 4: EXPECT_TRUE(dynamic_cast<const EPNGSizeExceeds*>(&e)); break;
            case 5: EXPECT_TRUE(dynamic_cast<const EPNGUnknownInterlace*>(&e)); break;
            case 6: EXPECT_TRUE(dynamic_cast<const EPNGUnknownCompression*>(&e)); break;
            case 7: EXPECT_TRUE(dynamic_cast<const EPNGUnknownCriticalChunk*>(&e)); break;
            case 8: EXPECT_TRUE(dynamic_cast<const EPNGInvalidPalette*>(&e)); break;
            case 9: EXPECT_TRUE(dynamic_cast<const EPNGNoImageData*>(&e)); break;
            case 10: EXPECT_TRUE(dynamic_cast<const EPngUnexpectedEnd*>(&e)); break;
            case 11: EXPECT_TRUE(dynamic_cast<const EPNGZLIBError*>(&e)); break;
            }
        }
    }
}

TEST(PngDecoder, ImageDataSplitByAnotherChunkIsMissingAPart)
{
    // Large enough that half of the compressed stream cannot finish the image.
    const TPngSpec s = SmallRgb(40, 30);
    const PngBytes z = test::PngDeflate(test::PngRawData(s));
    const size_t half = z.size() / 2;
    // Image data must be in consecutive IDAT chunks. When tEXt arrives the stream is still
    // unfinished, and the second IDAT may not be joined to it. This is an error, unlike a file
    // that simply ends in the middle of its data, which loads with the rows it has.
    const PngBytes file =
        PngWithChunks({{"IHDR", test::PngHeaderData(40, 30, 8, 2, 0)},
                       {"IDAT", PngBytes(z.begin(), z.begin() + half)},
                       {"tEXt", {'a', 0, 'b'}},
                       {"IDAT", PngBytes(z.begin() + half, z.end())},
                       {"IEND", {}}});
    KOV_EXPECT_THROW_MSG(DecodePng(file), EPNGMissingMultipleIDAT,
                         "This \"Portable Network Graphics\" image is invalid because it has "
                         "missing image parts.");
}

TEST(PngDecoder, WrongChecksumsAreNotChecked)
{
    const TPngSpec s = SmallRgb();
    PngBytes out = test::PngSignatureBytes();
    // The last argument asks for a wrong CRC, here on every chunk of the file. The pixels must
    // still come out complete.
    test::PngPutChunk(out, "IHDR", test::PngHeaderData(4, 3, 8, 2, 0), true);
    test::PngPutChunk(out, "IDAT", SmallRgbIdat(), true);
    test::PngPutChunk(out, "IEND", {}, true);
    auto png = DecodePng(out);
    ExpectStoredImage(*png, s, kIdentityGamma);
}

TEST(PngDecoder, KeepsChunksInFileOrderAndUnknownAncillaryChunksRaw)
{
    // tEXt is a keyword, a zero byte and the text. zTXt has one more byte after the zero, the
    // compression method, followed by a zlib stream.
    const PngBytes file = PngWithChunks(
        {{"IHDR", test::PngHeaderData(4, 3, 8, 2, 0)},
         {"cHRM", PngBytes(32, 0)},
         {"vpAg", {1, 2, 3}},
         {"tIME", {0x07, 0xE4, 2, 29, 13, 14, 15}},
         {"tEXt", {'T', 'i', 't', 'l', 'e', 0, 'H', 'i'}},
         {"zTXt", [] {
              PngBytes d = {'K', 0, 0};
              const PngBytes z = test::PngDeflate({'p', 'a', 'c', 'k', 'e', 'd'});
              d.insert(d.end(), z.begin(), z.end());
              return d;
          }()},
         {"IDAT", SmallRgbIdat()},
         {"IEND", {}}});
    auto png = DecodePng(file);
    std::vector<std::string> names;
    for (const auto& c : png->Chunks)
        names.push_back(c->Name);
    // cHRM is passed over; everything else stays, in order.
    EXPECT_EQ(names, (std::vector<std::string>{"IHDR", "vpAg", "tIME", "tEXt", "zTXt", "IDAT",
                                               "IEND"}));
    // Index 1 is vpAg, since cHRM left no entry behind. A chunk of unknown type keeps its bytes as
    // they were.
    EXPECT_EQ(png->Chunks[1]->Data, (PngBytes{1, 2, 3}));
    auto* time = png->FindChunk<TChunktIME>();
    ASSERT_TRUE(time);
    // The year is two bytes, high byte first: 0x07E4 = 7 * 256 + 228 = 2020.
    EXPECT_EQ(time->Year, 2020);
    EXPECT_EQ(time->Month, 2);
    EXPECT_EQ(time->Second, 15);
    auto* text = png->FindChunk<TChunktEXt>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Keyword, "Title");
    EXPECT_EQ(text->Text, "Hi");
    auto* ztext = png->FindChunk<TChunkzTXt>();
    ASSERT_TRUE(ztext);
    EXPECT_EQ(ztext->Keyword, "K");
    EXPECT_EQ(ztext->Text, "packed");
    // A chunk type that is not in the file gives null and no exception.
    EXPECT_EQ(png->FindChunk<TChunkgAMA>(), nullptr);
}

TEST(PngDecoder, GammaBrightensColoursOnly)
{
    TPngSpec s;
    s.Width = 2;
    s.Height = 1;
    s.ColorType = 6;
    s.BitDepth = 8;
    // Two pixels as red, green, blue, alpha. The first has 128 both as red and as alpha, which
    // shows that one goes through the table and the other does not.
    s.Samples = {128, 64, 255, 128, 0, 10, 200, 77};
    // gAMA holds the gamma times 100000, so this means 1.0, and the table corrects by the power 1
    // / 2.2: 255 * (128 / 255) ^ (1 / 2.2) is about 186.4, stored as 186. The ends 0 and 255 stay
    // put.
    s.Gama = 100000;
    auto png = DecodePng(test::WritePng(s));
    EXPECT_EQ(png->Gamma[128], 186);
    EXPECT_EQ(png->Gamma[0], 0);
    EXPECT_EQ(png->Gamma[255], 255);
    const uint8_t* row = png->Row(0);
    // Red is the third byte of a stored pixel, as rows begin with blue.
    EXPECT_EQ(row[2], 186);  // red 128 through the table
    EXPECT_EQ(png->AlphaRow(0)[0], 128);  // alpha keeps its value
    EXPECT_EQ(png->AlphaRow(0)[1], 77);
}

TEST(PngDecoder, GammaTablesForOrdinaryAndMalformedValues)
{
    struct Case {
        PngBytes Data;
        bool Identity;
        const char* Why;
    };
    // The first value is 0xB18F = 45455, and 45455 * 2.2 = 100001, nearly an exponent of 1. A gAMA
    // chunk must have four bytes, so the second case has no usable value.
    const std::vector<Case> cases = {
        {{0, 0, 0xB1, 0x8F}, true, "45455 x 2.2 is about 100000: identity up to rounding"},
        {{0, 1, 0x86}, true, "3 bytes: malformed, ignored instead of blacking the image out"},
        {{0, 0, 0, 0}, true, "zero"},
        {{0, 0, 0, 1}, true, "1: outside what any encoder writes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const PngBytes file = PngWithChunks({{"IHDR", test::PngHeaderData(4, 3, 8, 2, 0)},
                                             {"gAMA", c.Data},
                                             {"IDAT", SmallRgbIdat()}});
        auto png = DecodePng(file);
        // One step of tolerance covers the rounding in the first case; a blacked-out table would
        // be far outside it.
        for (int i = 0; i < 256; ++i)
            EXPECT_NEAR(png->Gamma[i], i, 1) << i;
    }
}

TEST(PngDecoder, PaletteTakesTheGammaInForceWhenItIsRead)
{
    TPngSpec s;
    s.ColorType = 3;
    s.BitDepth = 8;
    s.Width = 1;
    s.Height = 1;
    s.Samples = {0};
    s.Palette = {128, 0, 255};
    PngBytes gama;
    // Four bytes, high byte first, as in a gAMA chunk; the first part puts them into a chunk by
    // hand to choose its place.
    test::PngPutBE32(gama, 100000);
    // gAMA after PLTE: the palette keeps its colours.
    {
        PngBytes chunk;
        test::PngPutChunk(chunk, "gAMA", gama);
        s.ExtraBeforeIdat = chunk;
        auto png = DecodePng(test::WritePng(s));
        auto* plte = png->FindChunk<TChunkPLTE>();
        ASSERT_TRUE(plte);
        EXPECT_EQ(plte->Count, 1);
        // Entry packs red into the high byte, then green, then blue, whatever the byte order of
        // the stored rows.
        EXPECT_EQ(plte->Entry(0), 0x8000FFu);  // red 128 (high), green 0, blue 255
        // Count is 1, so index 1 is the first one beyond the palette and must raise.
        KOV_EXPECT_THROW_MSG(plte->Entry(1), EPngError, "There is no such palette entry.");
    }
    // gAMA before PLTE: the palette is corrected.
    s.ExtraBeforeIdat.clear();
    // Set in the spec, the gamma is written ahead of the palette. The extra chunk is cleared
    // first, or the file would have two gAMA chunks.
    s.Gama = 100000;
    auto png = DecodePng(test::WritePng(s));
    // 0xBA is 186, the value red 128 gets from the table; 0 and 255 do not move. The gamma must
    // therefore be in force when PLTE is read, as the palette is not corrected later.
    EXPECT_EQ(png->FindChunk<TChunkPLTE>()->Entry(0), 0xBA00FFu);
}

TEST(PngDecoder, TransparencyTableAndItsSingleColourFlag)
{
    struct Case {
        int ColorType;
        PngBytes Trns;
        bool Single;
        const char* Why;
    };
    // For grey and RGB the chunk names one colour, so the flag is set whatever its bytes are. For
    // a palette it holds one alpha per entry, and the flag depends on how many are below 255:
    // exactly one sets it, none or two do not.
    const std::vector<Case> cases = {
        {0, {0, 5}, true, "grey: a colour key"},
        {2, {0, 1, 0, 2, 0, 3}, true, "RGB: a colour key"},
        {3, {255, 0, 255}, true, "palette: exactly one entry not opaque"},
        {3, {128}, true, "palette: one partial entry"},
        {3, {0, 0}, false, "palette: two transparent entries"},
        {3, {255, 255}, false, "palette: nothing transparent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TPngSpec s;
        s.ColorType = c.ColorType;
        s.BitDepth = 8;
        // One pixel, because the spec keeps its default size here; the samples have to match it.
        s.Samples = test::PngPatternSamples(1, 1, c.ColorType, 8);
        if (c.ColorType == 3) {
            // All 256 entries, so that any 8-bit index and any table used here stay inside the
            // palette.
            s.Palette = PngTestPalette(256);
        }
        s.Trns = c.Trns;
        auto png = DecodePng(test::WritePng(s));
        auto* t = png->FindChunk<TChunktRNS>();
        ASSERT_TRUE(t);
        EXPECT_EQ(t->SingleTransparent, c.Single);
        // Entries beyond the chunk are opaque: {128} gives Alpha[0] = 128 and 255 for the other
        // 255. For grey and RGB the same array holds the raw bytes of the colour key.
        for (size_t i = 0; i < 256; ++i)
            EXPECT_EQ(t->Alpha[i], i < c.Trns.size() ? c.Trns[i] : 255);
    }
    // An empty chunk: no entries, every one opaque (and nothing copied from its empty data).
    TPngSpec s;
    s.ColorType = 3;
    s.Samples = test::PngPatternSamples(1, 1, 3, 8);
    s.Palette = PngTestPalette(256);
    // The chunk is put in by hand, with a length of 0, so that the decoder does meet a tRNS.
    test::PngPutChunk(s.ExtraBeforeIdat, "tRNS", {});
    auto png = DecodePng(test::WritePng(s));
    auto* t = png->FindChunk<TChunktRNS>();
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->SingleTransparent);
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ(t->Alpha[i], 255) << i;
}

TEST(PngDecoder, TruncatedImageDataKeepsTheRowsThatArrived)
{
    TPngSpec s = SmallRgb(64, 64);
    s.FilterBase = 2;  // "Up" first, so rows depend on each other
    PngBytes file = test::WritePng(s);
    // Cut inside the image data: the file then ends without CRC, IEND or more data.
    const size_t idatEnd = file.size() - 12 - 4;
    // 33 is the 8-byte signature plus the 25 bytes of the IHDR chunk; the 12 and 4 taken off above
    // are the empty IEND and the CRC of the image data. Half of what lies between is removed, so
    // the IDAT chunk is shorter than its own length field says.
    file.resize(idatEnd - (idatEnd - 33 - 12) / 2);
    auto png = DecodePng(file);
    // The first row arrived in full; the last did not and stays zero.
    TPngSpec firstRow = s;
    // ExpectStoredImage goes by the height in the spec, so height 1 limits the comparison to the
    // first row.
    firstRow.Height = 1;
    ExpectStoredImage(*png, firstRow, kIdentityGamma);
    // Missing rows must be zero and not leftover memory, so the pixel buffer has to be cleared
    // before decoding.
    const uint8_t* last = png->Row(63);
    EXPECT_TRUE(std::all_of(last, last + 64 * 3, [](uint8_t b) { return b == 0; }));
}

TEST(PngDecoder, CompleteImageWithoutItsTrailerLoads)
{
    const TPngSpec s = SmallRgb();
    PngBytes file = test::WritePng(s);
    // An empty chunk is 12 bytes: length, type and CRC with 4 bytes each.
    file.resize(file.size() - 12);  // no IEND
    ExpectStoredImage(*DecodePng(file), s, kIdentityGamma);
    // The file now ends with the last byte of compressed data. All pixels are there, so the
    // missing CRC must not raise.
    file.resize(file.size() - 4);  // nor the last CRC
    ExpectStoredImage(*DecodePng(file), s, kIdentityGamma);
}

TEST(PngDecoder, CompressedStreamThatEndsEarlyLeavesTheRestZero)
{
    TPngSpec s = SmallRgb(8, 4);
    PngBytes raw = test::PngRawData(s);
    // A row of 8 RGB pixels is 1 filter byte + 24 = 25 bytes, four rows are 100, and the first 50
    // are exactly two rows.
    raw.resize(raw.size() / 2);  // two of the four rows
    const PngBytes file = PngWithChunks({{"IHDR", test::PngHeaderData(8, 4, 8, 2, 0)},
                                         {"IDAT", test::PngDeflate(raw)},
                                         {"IEND", {}}});
    // The zlib stream is complete in itself and merely gives too few bytes. That is no error,
    // unlike a stream interrupted by another chunk.
    auto png = DecodePng(file);
    TPngSpec top = s;
    // Limits the comparison to the two rows that were sent.
    top.Height = 2;
    ExpectStoredImage(*png, top, kIdentityGamma);
    EXPECT_EQ(png->Row(3)[0], 0);
    // The decoder must go on behind the short image data and still read the trailer.
    EXPECT_EQ(png->FindChunk<TChunkIEND>() != nullptr, true);
}

TEST(PngDecoder, HeaderAccessWithoutHeaderRaises)
{
    TPNGObject png;
    EXPECT_FALSE(png.HasHeader());
    // Width answers 0 without a header, while Header raises, so code that may hold an empty image
    // should ask HasHeader first.
    EXPECT_EQ(png.Width(), 0u);
    KOV_EXPECT_THROW_MSG(png.Header(), EPNGHeaderNotPresent,
                         "This operation is not valid because the current image contains no "
                         "valid header.");
}

TEST(PngDecoder, ChunkClassesAreFoundByExactType)
{
    EXPECT_STREQ(ChunkClassFor("IHDR").Name, "IHDR");
    EXPECT_STREQ(ChunkClassFor("zTXt").Name, "zTXt");
    // The lookup respects case, which carries meaning in PNG: a lower-case first letter marks a
    // chunk that decoders may skip, so "ihdr" is not the header. iCCP has no class of its own and
    // is kept as a generic chunk.
    EXPECT_TRUE(IsGenericChunkClass(ChunkClassFor("ihdr")));
    EXPECT_TRUE(IsGenericChunkClass(ChunkClassFor("iCCP")));
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// Buffers of several megabytes take the mapped (huge-page) road; rows must land the same.
TEST(PngDecoder, LargeImagesDecodeAlike)
{
    test::TPngSpec s;
    s.Width = 1500;
    s.Height = 1100;  // 4.95 MB of stored pixels
    s.ColorType = 6;
    s.BitDepth = 8;
    s.Samples.resize(size_t(s.Width) * s.Height * 4);
    // The value is x / 8 plus 10 per channel, at most 187 + 30 = 217, so it fits 8 bits without
    // wrapping. At x = 333 red is 41, green 51, blue 61 and alpha 71.
    for (size_t i = 0; i < s.Samples.size(); ++i)
        s.Samples[i] = uint16_t((i / 4) % 1500 / 8 + (i % 4) * 10);
    auto png = DecodePng(test::WritePng(s));
    // First, middle and last row and column are enough to show a wrong row step or a short buffer
    // without comparing 1.65 million pixels.
    for (uint32_t y : {0u, 577u, 1099u})
        for (uint32_t x : {0u, 333u, 1499u}) {
            const uint16_t* v = &s.Samples[(size_t(y) * 1500 + x) * 4];
            const uint8_t* p = png->Row(y) + 3 * x;
            // Stored blue is the third sample of the file and stored red the first; alpha comes
            // from its own plane.
            EXPECT_EQ(p[0], v[2]);
            EXPECT_EQ(p[2], v[0]);
            EXPECT_EQ(png->AlphaRow(y)[x], v[3]);
        }
}

}  // namespace
}  // namespace kov

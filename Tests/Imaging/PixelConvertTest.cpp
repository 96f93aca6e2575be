// Pixel converters: the exact results of every kind of converter, and every pair of the shared
// formats.
#include "KovTest.h"
#include "SysPixelConvert.h"
#include "SysPixelFormat.h"
#include "TestBytes.h"
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kov {
namespace {

using TBytes = std::vector<uint8_t>;

using test::B;

// Throws EPixelFormatError for a name that does not parse, so a typing slip in a test table shows
// up as an exception and not as a null format.
TPixelFormat* Fmt(const char* name)
{
    return GetPixelFormat(B(name));
}

// Converts the pixels of src through the checked byte form; fails the test when a byte past
// the destination row changes.
TBytes ConvertRow(TPixelFormat* from, const TBytes& src, TPixelFormat* to)
{
    // Whole pixels only: the division drops a partial pixel at the end, so src should be a
    // multiple of the pixel size. 6 bytes of R8G8B8 make 2 pixels.
    const int32_t count = int32_t(src.size()) / from->BytesPerPixel;
    // The eight extra bytes are guards behind the row. The pixels start as 0xA5 too, so a
    // destination byte the converter leaves out shows up in the result as 165.
    TBytes dst(size_t(count * to->BytesPerPixel) + 8, 0xA5);
    // GetConverter takes the destination first, the reverse of this helper's own parameters.
    // Convert8 takes the destination offset before the source offset; both are 0 here. Its bounds
    // check counts the guards as room, so a small overrun has to be found by the loop below.
    GetConverter(to, from)->Convert8(dst, src, 0, 0, count);
    for (size_t i = size_t(count * to->BytesPerPixel); i < dst.size(); ++i)
        EXPECT_EQ(dst[i], 0xA5) << "written past the row at " << i;
    // Cuts the guards off so that callers can compare the result with a plain list of pixel bytes.
    dst.resize(size_t(count * to->BytesPerPixel));
    return dst;
}

TEST(PixelConvertTest, ConvertsWithExactRounding)
{
    struct TCase {
        const char* From;
        TBytes Src;
        const char* To;
        TBytes Want;
        const char* Why;
    };
    // A format name runs from the highest bits down while the bytes run from the lowest up, so {1,
    // 2, 3, 4} in A8R8G8B8 is blue 1, green 2, red 3, alpha 4. 16-bit pixels are listed low byte
    // first: 0xCE59 is {0x59, 0xCE}. Lower-case colour letters mark colours already multiplied by
    // alpha.
    const TCase cases[] = {
        // Byte shuffles (bytes listed from the first byte of each pixel).
        {"A8R8G8B8", {1, 2, 3, 4, 5, 6, 7, 8}, "A8B8G8R8", {3, 2, 1, 4, 7, 6, 5, 8},
         "red and blue change places"},
        {"R8G8B8", {1, 2, 3}, "B8G8R8", {3, 2, 1}, "3-byte swap"},
        {"A8R8G8B8", {1, 2, 3, 4}, "X8B8G8R8", {3, 2, 1, 0}, "X channels are written 0"},
        {"X8B8G8R8", {1, 2, 3, 4}, "A8R8G8B8", {3, 2, 1, 255}, "missing alpha is 255"},
        {"R8G8B8", {1, 2, 3}, "Y8", {255}, "missing luma is 255"},
        {"A8", {77}, "Y8", {77}, "alpha and luma share a kind"},
        {"Y8", {77}, "A8R8G8B8", {0, 0, 0, 77}, "luma fills the A/Y channel, colour is 0"},
        {"A8R8G8B8", {1, 2, 3, 4}, "A8", {4}, "alpha alone"},
        // Hand-written converters.
        {"R8G8B8", {1, 2, 3}, "A8R8G8B8", {1, 2, 3, 255}, "RGB to RGBA adds opaque alpha"},
        {"B8G8R8", {1, 2, 3}, "A8b8g8r8", {1, 2, 3, 255}, "into premultiplied, still opaque"},
        {"A8R8G8B8", {1, 2, 3, 4}, "R8G8B8", {1, 2, 3}, "alpha dropped, not unpremultiplied"},
        {"Y8", {9, 200}, "R8G8B8", {9, 9, 9, 200, 200, 200}, "grey to three bytes"},
        {"A8", {200}, "B8G8R8", {200, 200, 200}, "alpha to three bytes"},
        // 16-bit destinations take two bytes: 200 shr 3 = 25 in each 5-bit field, shr 2 = 50
        // in the 6-bit one: 25 | 50 << 5 | 25 << 11 = 0xCE59.
        {"Y8", {200}, "B5G6R5", {0x59, 0xCE}, "grey into 5-6-5"},
        // X1 at bit 0, then 25 at bits 1, 6 and 11: 0xCE72.
        {"A8", {200}, "B5G5R5X1", {0x72, 0xCE}, "alpha into 5-5-5 with the X bit clear"},
        {"A8R8G8B8", {255, 255, 255, 128}, "A8r8g8b8", {127, 127, 127, 128},
         "premultiply: (255 x 128) shr 8"},
        {"A8r8g8b8", {127, 127, 127, 128}, "A8R8G8B8", {253, 253, 253, 128},
         "unpremultiply: (127 x 510) shr 8, not back to 255"},
        {"A8R8G8B8", {10, 20, 30, 0}, "A8r8g8b8", {0, 0, 0, 0}, "alpha 0 premultiplies to 0"},
        {"A8r8g8b8", {10, 20, 30, 0}, "A8R8G8B8", {10, 20, 30, 0},
         "alpha 0 unpremultiplies unchanged"},
        {"A8B8G8R8", {10, 20, 30, 255}, "A8b8g8r8", {10, 20, 30, 255}, "alpha 255 unchanged"},
        {"A8b8g8r8", {100, 0, 200, 200}, "A8B8G8R8", {127, 0, 254, 200},
         "F = 65280 div 200 = 326: 100 x 326 shr 8 = 127, 200 x 326 shr 8 = 254"},
        {"A8b8g8r8", {255, 0, 201, 200}, "A8B8G8R8", {255, 0, 255, 200},
         "a colour above its alpha saturates (324, 256) instead of wrapping"},
        {"R5G6B5", {0xFF, 0xFF}, "R8G8B8", {248, 252, 248}, "hand-written 5-6-5: no low bits"},
        {"X1R5G5B5", {0xFF, 0x7F}, "R8G8B8", {248, 248, 248}, "hand-written 5-5-5"},
        // Bit fields: widen with ones below, narrow by shifting.
        {"B5G6R5", {0xFF, 0xFF}, "R8G8B8", {255, 255, 255}, "31 and 63 widen to 255"},
        {"B5G6R5", {0x21, 0x08}, "R8G8B8", {15, 7, 15}, "1 widens to 15 (5 bits), 7 (6 bits)"},
        {"B5G6R5", {0, 0}, "A8R8G8B8", {0, 0, 0, 255}, "0 stays 0, missing alpha is 255"},
        // Blue 0xF8 shr 3 = 31 at bits 11-15, green 0xFC shr 2 = 63 at 5-10, red 8 shr 3 = 1.
        {"R8G8B8", {0xF8, 0xFC, 0x08}, "B5G6R5", {0xE1, 0xFF}, "narrowing drops low bits"},
        {"A8R8G8B8", {255, 255, 255, 255}, "B5G5R5X1", {0xFE, 0xFF}, "X bit 0 written 0"},
        {"B5G5R5X1", {0xFE, 0xFF}, "A8B8G8R8", {255, 255, 255, 255}, "5 bits widen to 255"},
        {"A16R16G16B16", {0x34, 0x12, 0xFF, 0xFF, 0, 0, 0x01, 0x80}, "A8R8G8B8",
         {0x12, 0xFF, 0, 0x80}, "16 bits narrow to their high byte"},
        {"A8R8G8B8", {1, 0, 255, 128}, "A16R16G16B16", {0xFF, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0x80},
         "8 bits widen to 16 with ones below"},
        {"Y16", {0x00, 0xAB}, "Y8", {0xAB}, "luma narrows"},
        {"R8G8B8", {1, 2, 3}, "Y16", {0xFF, 0xFF}, "missing luma of 16 bits is full"},
        {"Y8", {0x40}, "Y16", {0xFF, 0x40}, "luma widens"},
        // From bit 0: alpha 3, blue 0x40 shr 6 = 1, green 2, red 3.
        {"R8G8B8", {0x40, 0x80, 0xC0}, "R2G2B2A2", {0xE7}, "an odd format: alpha 3 in 2 bits"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.From) + " to " + c.To + ": " + c.Why);
        // The length counts as well as the values: a case whose Want has the wrong number of
        // pixels fails, since vectors of different size are unequal.
        EXPECT_EQ(ConvertRow(Fmt(c.From), c.Src, Fmt(c.To)), c.Want);
    }
}

// The kind of a converter shows only in its class, hence the dynamic_casts. The results alone
// could not tell a hand-written converter from a general one that gives the same bytes.
TEST(PixelConvertTest, ChoosesTheConverterKind)
{
    TConvertOperator* same = GetConverter(A8R8G8B8, A8R8G8B8);
    EXPECT_NE(dynamic_cast<TDirectConvertor*>(same), nullptr);
    // Callers may hold on to the pointer or ask again; both give the same object for one pair of
    // formats.
    EXPECT_EQ(GetConverter(A8R8G8B8, A8R8G8B8), same) << "made once";
    EXPECT_NE(dynamic_cast<TByteConvertor*>(GetConverter(A8B8G8R8, A8R8G8B8)), nullptr);
    // Fields of 5 and 6 bits do not start on byte borders, so no byte shuffle can move them. The
    // next line needs bit fields for another reason: each 8-bit channel has to be widened to 16.
    EXPECT_NE(dynamic_cast<TBitConvertor*>(GetConverter(R8G8B8, B5G6R5)), nullptr);
    EXPECT_NE(dynamic_cast<TBitConvertor*>(GetConverter(A8R8G8B8, A16R16G16B16)), nullptr);
    // Both formats have whole-byte channels, yet the hand-written class is expected here, so this
    // also fixes which kind wins when several could do the work.
    EXPECT_NE(dynamic_cast<TRGBToRGBA*>(GetConverter(A8R8G8B8, R8G8B8)), nullptr);
    EXPECT_NE(dynamic_cast<TBGRAToPremulBGRA*>(GetConverter(A8r8g8b8, A8R8G8B8)), nullptr);
    // A null format on either side gives a null converter and no exception, unlike a pair that
    // cannot be converted, which throws.
    EXPECT_EQ(GetConverter(nullptr, A8R8G8B8), nullptr);
    EXPECT_EQ(GetConverter(A8R8G8B8, nullptr), nullptr);
    EXPECT_EQ(GetConverter(A8R8G8B8, R8G8B8)->DestFormat, A8R8G8B8);
    // Pixels wider than 64 bits have no bit-field conversion.
    EXPECT_THROW(GetConverter(A8R8G8B8, Fmt("R32G32B32")), EPixelFormatError);
    // The 96-bit format still converts to itself, because equal formats are copied directly and no
    // channel has to be taken apart.
    EXPECT_NE(dynamic_cast<TDirectConvertor*>(GetConverter(Fmt("R32G32B32"), Fmt("R32G32B32"))),
              nullptr);
}

// The thirteen shared formats, each with the pixel it holds for opaque white.
struct TShared {
    TPixelFormat* Format;
    // Used for the failure trace alone; lookups go through the pointer.
    const char* Name;
};

// Returns a fresh list on each call, so the shared format pointers are read while a test runs. A
// new shared format has to be added here to be covered by the two tests that walk through all
// pairs.
std::vector<TShared> SharedFormats()
{
    return {{Y8, "Y8"},
            {A8, "A8"},
            {Y16, "Y16"},
            {R8G8B8, "R8G8B8"},
            {A8R8G8B8, "A8R8G8B8"},
            {A16R16G16B16, "A16R16G16B16"},
            {B8G8R8, "B8G8R8"},
            {A8B8G8R8, "A8B8G8R8"},
            {B5G6R5, "B5G6R5"},
            {B5G5R5X1, "B5G5R5X1"},
            {X8B8G8R8, "X8B8G8R8"},
            {A8r8g8b8, "A8r8g8b8"},
            {A8b8g8r8, "A8b8g8r8"}};
}

// Thirteen formats in both roles make 169 pairs, each converter being fetched by the pair alone. A
// pair without a converter would end the test here.
TEST(PixelConvertTest, EveryPairOfSharedFormatsConverts)
{
    const std::vector<TShared> all = SharedFormats();
    for (const TShared& from : all)
        for (const TShared& to : all) {
            SCOPED_TRACE(std::string(from.Name) + " to " + to.Name);
            // A row of varied pixels: nothing is written past the row (checked inside), and a
            // format converts to itself unchanged.
            TBytes src(size_t(from.Format->BytesPerPixel) * 37);
            // The value wraps at 256. As 37 is odd, 256 bytes in a row are all different, so a
            // channel taken from the wrong byte is unlikely to match by chance.
            for (size_t i = 0; i < src.size(); ++i)
                src[i] = uint8_t(i * 37 + 11);
            const TBytes out = ConvertRow(from.Format, src, to.Format);
            // Comparing pointers is enough because each name has one format object. Unused X bits
            // must survive here too: the same-format converter copies bytes, while a conversion
            // between different formats writes X as 0.
            if (from.Format == to.Format) {
                EXPECT_EQ(out, src);
            }
            // Opaque white and black keep their meaning between formats that carry colour.
            if (!from.Format->HasColor || !to.Format->HasColor)
                continue;
            // Only the two ends of the range survive a detour through narrow channels. Level 200
            // in 5 bits becomes 200 >> 3 = 25 and widens to 25 * 8 + 7 = 207, whereas 255 becomes
            // 31 and then 255 again, and 0 stays 0.
            for (uint8_t level : {255, 0}) {
                // Alpha 255 makes premultiplying change nothing, and a format without alpha gives
                // 255 back, so the detour through it loses nothing either.
                const TBytes argb = {level, level, level, 255};
                // The direct conversion sets the expectation; the detour through from.Format must
                // end in the same bytes.
                const TBytes want = ConvertRow(A8R8G8B8, argb, to.Format);
                EXPECT_EQ(ConvertRow(from.Format, ConvertRow(A8R8G8B8, argb, from.Format),
                                     to.Format),
                          want)
                    << int(level);
            }
        }
}

TEST(PixelConvertTest, LongRowsConvertAsSinglePixelsDo)
{
    // Rows take the vector paths; one pixel at a time takes the plain ones.
    const std::vector<TShared> all = SharedFormats();
    for (const TShared& from : all)
        for (const TShared& to : all) {
            SCOPED_TRACE(std::string(from.Name) + " to " + to.Name);
            // 67 is 64 + 3, so blocks of 4, 8 or 16 pixels leave a remainder, and the joint
            // between the vector loop and the plain loop is covered as well.
            const int32_t n = 67;
            TBytes src(size_t(from.Format->BytesPerPixel) * n);
            // The second term shifts the pattern every eight bytes, so that neighbouring blocks
            // differ and a block read from the wrong place shows.
            for (size_t i = 0; i < src.size(); ++i)
                src[i] = uint8_t(i * 101 + (i >> 3) * 7);
            // Alpha values 0, 1, 254 and 255 on the way, wherever the alpha is.
            if (from.Format->BytesPerPixel == 4)
                for (int32_t p = 0; p < 8; ++p)
                    src[size_t(p) * 4 + 3] = uint8_t(p < 4 ? p : 256 - (8 - p));
            // In four-byte formats the first eight pixels now have 0, 1, 2, 3 and 252 to 255 in
            // their last byte: p = 4 gives 256 - 4 = 252. Premultiplied sources also get colours
            // above their alpha, so both paths must saturate alike.
            const TBytes row = ConvertRow(from.Format, src, to.Format);
            TBytes single;
            const int32_t sb = from.Format->BytesPerPixel;
            for (int32_t p = 0; p < n; ++p) {
                // A row of one pixel, cut from the same source bytes. Its result is appended in
                // order, so the two outputs can be compared byte for byte.
                const TBytes one = ConvertRow(
                    from.Format, TBytes(src.begin() + p * sb, src.begin() + (p + 1) * sb),
                    to.Format);
                single.insert(single.end(), one.begin(), one.end());
            }
            EXPECT_EQ(row, single);
        }
}

TEST(PixelConvertTest, CheckedFormsRefuseRowsTooShort)
{
    // Three R8G8B8 pixels take 9 bytes and become 12, which is 3 TFColorA. The buffers below have
    // exactly these sizes, so any offset other than 0 with the full count falls outside.
    TConvertOperator* c = GetConverter(A8R8G8B8, R8G8B8);
    TBytes src(9), dst8(12);
    std::vector<TFColorA> dst32(3);
    c->Convert32(dst32, src, 0, 0, 3);  // exactly enough
    c->Convert8(dst8, src, 0, 0, 3);
    // A count of 0 is accepted and must not raise.
    c->Convert8(dst8, src, 0, 0, 0);  // nothing to do
    // The message begins with the class name of the converter, so choosing another class for this
    // pair changes the expected text.
    KOV_EXPECT_THROW_MSG(c->Convert32(dst32, src, 1, 0, 3), EAssertionFailed,
                         "TRGBToRGBA.Convert - Out of Destination Bounds");
    KOV_EXPECT_THROW_MSG(c->Convert32(dst32, src, 0, 3, 3), EAssertionFailed,
                         "TRGBToRGBA.Convert - Out of Source Bounds");
    // One pixel would fit easily from offset 0, so it is the negative offset itself that must be
    // refused, not just an end beyond the buffer.
    KOV_EXPECT_THROW_MSG(c->Convert8(dst8, src, -1, 0, 1), EAssertionFailed,
                         "TRGBToRGBA.Convert - Out of Destination Bounds");
    KOV_EXPECT_THROW_MSG(c->Convert8(dst8, src, 0, -3, 1), EAssertionFailed,
                         "TRGBToRGBA.Convert - Out of Source Bounds");
}

TEST(PixelConvertTest, ConvertsInPlaceBetweenFormatsOfOneSize)
{
    // All three have four bytes per pixel, like the source, so each result pixel covers exactly
    // the pixel it came from. A destination with wider pixels would overwrite source pixels still
    // to be read.
    for (TPixelFormat* to : {A8B8G8R8, A8r8g8b8, X8B8G8R8}) {
        TBytes px(4 * 21);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint8_t(i * 13 + 5);
        // Computed before the call below overwrites px, and through a separate buffer, so it is
        // independent of the overlap.
        const TBytes want = ConvertRow(A8R8G8B8, px, to);
        // The raw form gets no buffer sizes, so the count must match the 4 * 21 bytes by hand. 21
        // pixels also leave a remainder after blocks of four.
        GetConverter(to, A8R8G8B8)->Convert(px.data(), px.data(), 21);
        EXPECT_EQ(px, want);
    }
    TBytes px = {1, 2, 3, 4, 5, 6};
    GetConverter(B8G8R8, R8G8B8)->Convert(px.data(), px.data(), 2);
    EXPECT_EQ(px, (TBytes{3, 2, 1, 6, 5, 4}));
}

TEST(PixelConvertTest, RegisteredConvertersComeFirst)
{
    // Writes one byte per pixel, which fits the one-byte y8 destination used below and no wider
    // format.
    class TConstConvertor : public TConvertOperator {
    public:
        void Convert(void* dst, const void*, int32_t count) override
        {
            for (int32_t i = 0; i < count; ++i)
                static_cast<uint8_t*>(dst)[i] = 42;
        }
    };
    // The registration is not undone at the end, so the test uses a pair that no other test in
    // this file converts.
    TPixelFormat* from = Fmt("R3G3B2");
    TPixelFormat* to = Fmt("y8");
    // Fetched before registering, so that a general converter already exists for the new one to be
    // put in front of.
    TConvertOperator* generic = GetConverter(to, from);
    RegisterConverter(to, from, New<TConstConvertor>());
    TConvertOperator* mine = GetConverter(to, from);
    EXPECT_NE(mine, generic);
    // The earlier converter is kept behind the new one and stays reachable through Next, with
    // ChainDepth counting the links.
    EXPECT_EQ(mine->Next, generic);
    EXPECT_EQ(mine->ChainDepth, generic->ChainDepth + 1);
    // R3G3B2 has 3 + 3 + 2 = 8 bits, so two bytes are two pixels, and 42 twice proves that the
    // registered class did the work.
    EXPECT_EQ(ConvertRow(from, {1, 2}, to), (TBytes{42, 42}));
    // Share takes another reference to the converter that is already in the chain. It has a single
    // Next link, so it cannot take a second place, and registering it again must fail.
    TRef<TConvertOperator> bound = TRef<TConvertOperator>::Share(mine);
    KOV_EXPECT_THROW_MSG(RegisterConverter(to, from, bound), EAssertionFailed,
                         "RegisterConverter: converter already bound");
}

TEST(PixelConvertTest, RacingThreadsGetOneConverter)
{
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        // Every round needs a format not converted before, G1R1 up to G20R1; with a known pair the
        // threads would just find the finished converter. The format is made here, on one thread,
        // so the race is over the converter alone.
        TPixelFormat* from = Fmt(("G" + std::to_string(round + 1) + "R1").c_str());
        std::atomic<int> ready{0};
        std::vector<TConvertOperator*> got(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                // Spins until all eight threads have arrived, which makes the first lookups of the
                // pair overlap as closely as possible.
                while (ready.load() < kThreads) {
                }
                // Each thread writes its own element and the vector is not resized, so no lock is
                // needed; the joins below make the results visible.
                got[size_t(t)] = GetConverter(A8R8G8B8, from);
            });
        for (auto& th : threads)
            th.join();
        for (TConvertOperator* c : got)
            EXPECT_EQ(c, got[0]);
    }
}

}  // namespace
}  // namespace kov

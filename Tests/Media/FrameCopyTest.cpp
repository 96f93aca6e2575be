// Copies of decoded frames into texture planes, packed BGRA planes and bitmaps.
#include "FFMpegApi.h"
#include "FFMpegDll2.h"
#include "FFMpegUtils2.h"
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysFloatConvert.h"
#include "SysPixelFormat.h"
#include "qxVideoSource.h"
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace kov {
namespace {

// A frame of w x h in format over FFmpeg's own plane layout (align 1).
struct TPlaneFrame {
    AVFrame* F = nullptr;
    std::vector<uint8_t> Buffer;
    TPlaneFrame(AVPixelFormat format, int w, int h)
    {
        F = FF.av_frame_alloc();
        F->format = format;
        F->width = w;
        F->height = h;
        // Chroma sizes are rounded up, so a YUV420P frame of 7 x 5 takes 35 bytes of luma and
        // twice 4 x 3 of chroma, 59 in all. The vector must keep this size afterwards, since the
        // plane pointers set next point into it.
        Buffer.resize(size_t(FF.av_image_get_buffer_size(format, w, h, 1)));
        FF.av_image_fill_arrays(F->data, F->linesize, Buffer.data(), format, w, h, 1);
    }
    // Releases the frame structure only. The planes lie in Buffer, which the frame does not own
    // and which goes after this body has run.
    ~TPlaneFrame() { FF.av_frame_free(&F); }
    // Here x counts steps of `bytes` bytes, not pixels. In an interleaved chroma plane of 8-bit
    // samples, the V of column 3 is therefore reached with x = 7 and bytes = 1.
    uint8_t* At(int plane, int x, int y, int bytes) const
    {
        return F->data[plane] + y * F->linesize[plane] + x * bytes;
    }
    void Set16(int plane, int x, int y, uint16_t v) const
    {
        // Copied as bytes because the buffer is plain uint8_t storage. The value lands in the byte
        // order of the machine, which matches the LE formats used here on a little-endian one.
        std::memcpy(At(plane, x, y, 2), &v, 2);
    }
};

uint16_t Read16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// A picture whose planes are row-pointer bitmaps of chosen formats. Kinds 0-2 are Y, U, V,
// kind 3 the grey plane (B5G6R5), kind 4 the BGRA plane. Records the unlocks.
class TTestYUVImage : public TYUVImage {
public:
    TTestYUVImage(int32_t w, int32_t h, TPixelFormat* planeFormat) : TYUVImage(w, h)
    {
        // Halves are rounded up so that an odd last column or row still has a chroma sample: 7 x 5
        // gives 4 x 3.
        const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
        Planes[0] = CreateSysBitmap(w, h, planeFormat);
        Planes[1] = CreateSysBitmap(cw, ch, planeFormat);
        Planes[2] = CreateSysBitmap(cw, ch, planeFormat);
        Planes[3] = CreateSysBitmap(w, h, B5G6R5);
        Planes[4] = CreateSysBitmap(w, h, A8R8G8B8);
    }
    TBitmap* LockPlane(int32_t kind) override
    {
        // A refused kind yields null and leaves no trace in Unlocked, so a test can tell that the
        // code under test gave back just the planes it really got.
        return kind == RefuseKind ? nullptr : Planes[kind].Get();
    }
    bool UnlockPlane(int32_t kind, TBitmap* plane) override
    {
        // The kind is noted before the result is decided, so an unlock that reports failure still
        // appears in the list.
        Unlocked.push_back(kind);
        EXPECT_EQ(plane, Planes[kind].Get());
        return kind != FailUnlockKind;
    }
    void Changed() override {}
    // The cast holds because the constructor fills all five planes from CreateSysBitmap; a plane
    // of another bitmap class put in here would break it.
    TSysBitmap* Plane(int kind) const { return static_cast<TSysBitmap*>(Planes[kind].Get()); }

    TRef<TBitmap> Planes[5];
    int32_t RefuseKind = -1, FailUnlockKind = -1;
    std::vector<int32_t> Unlocked;
};

TEST(FrameCopy, LumaTableHoldsTheRGB565GreyOfVideoLevels)
{
    // Each entry packs one grey level as R << 11 | G << 5 | B, with five, six and five bits. Index
    // 0 is level 16: 16 >> 3 = 2 and 16 >> 2 = 4, so 4096 + 128 + 2 = 4226. Index 128 is 16 + 219
    // x 128 / 255, cut to 125, which gives 15, 31, 15 and so 31727.
    EXPECT_EQ(LumaTable[0], 4226);     // level 16: R 2, G 4, B 2
    EXPECT_EQ(LumaTable[128], 31727);  // level 125
    EXPECT_EQ(LumaTable[255], 61277);  // level 235: R 29, G 58, B 29
}

// Sample values of the test patterns: plane, column, row to a value below 2^bits.
uint32_t PatternValue(int plane, int x, int y, int bits)
{
    // The different factors make neighbouring columns, rows and planes differ, so a sample taken
    // from the wrong place shows up. Plane 1 at (2, 1) sums to 74 + 101 + 211 + 7 = 393, which
    // stays 393 in 10 bits and becomes 137 in 8.
    return uint32_t(x * 37 + y * 101 + plane * 211 + 7) % (1u << bits);
}

// The common decoder formats are copied by our own loops, odd sizes with their last chroma
// column and row, 10-bit samples widened to 16 bits or narrowed to 8.
TEST(FrameCopy, DirectFormatsFillEveryPlaneSample)
{
    test::TLeakCheck leaks;
    ASSERT_TRUE(LoadFFMpeg(0));
    struct TCase {
        const char* Why;
        AVPixelFormat Format;
        TPixelFormat* PlaneFormat;
        // Cases that name no size take this one. The NV12 case of 69 x 3 has 35 chroma pairs in a
        // row: two steps of sixteen and a rest of three.
        int W = 7, H = 5;  // odd: the chroma planes are 4 x 3
    };
    const TCase cases[] = {
        {"YUV420P into 8-bit planes", AV_PIX_FMT_YUV420P, Y8},
        {"full-range YUVJ420P is copied alike", AV_PIX_FMT_YUVJ420P, Y8},
        {"NV12 pairs are split into U and V", AV_PIX_FMT_NV12, Y8},
        {"NV12 rows long enough for sixteen pairs a step and a rest", AV_PIX_FMT_NV12, Y8, 69,
         3},
        {"10-bit planar into 8-bit planes: high 8 bits", AV_PIX_FMT_YUV420P10LE, Y8},
        {"10-bit planar into 16-bit planes: times 64", AV_PIX_FMT_YUV420P10LE, Y16},
        {"P010 into 8-bit planes: the high byte", AV_PIX_FMT_P010LE, Y8},
        {"P010 into 16-bit planes: unchanged", AV_PIX_FMT_P010LE, Y16},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const int w = c.W, h = c.H;
        TPlaneFrame f(c.Format, w, h);
        // This marks only the planar format, whose ten bits sit at the low end of the 16-bit word.
        // P010 has ten bits too but keeps them at the high end, so it needs its own flag and its
        // own expected values.
        const bool tenBit = c.Format == AV_PIX_FMT_YUV420P10LE;
        const bool p010 = c.Format == AV_PIX_FMT_P010LE;
        const bool nv12 = c.Format == AV_PIX_FMT_NV12;
        // The source sample of plane p (0 Y, 1 U, 2 V) at (x, y), as stored.
        auto source = [&](int p, int x, int y) -> uint32_t {
            uint32_t v = PatternValue(p, x, y, tenBit || p010 ? 10 : 8);
            if ((tenBit || p010) && p == 0 && x == 0 && y == 0)
                v = 1023;  // the largest 10-bit sample
            // The shift puts the ten bits where P010 stores them: 1023 becomes 0xFFC0, with the
            // low six bits zero.
            return p010 ? v << 6 : v;
        };
        for (int p = 0; p < 3; ++p) {
            const int pw = p ? (w + 1) / 2 : w, ph = p ? (h + 1) / 2 : h;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    const uint32_t v = source(p, x, y);
                    // The interleaved formats must be tested before the planar branches, because
                    // they have no third plane to write to. U and V share plane 1: p - 1 is 0 for
                    // U and 1 for V, so column 3 puts U at index 6 and V at 7.
                    if (nv12 && p > 0)
                        *f.At(1, 2 * x + (p - 1), y, 1) = uint8_t(v);
                    else if (p010 && p > 0)
                        f.Set16(1, 2 * x + (p - 1), y, uint16_t(v));
                    else if (tenBit || p010)
                        f.Set16(p, x, y, uint16_t(v));
                    else
                        *f.At(p, x, y, 1) = uint8_t(v);
                }
        }
        TRef<TTestYUVImage> image = New<TTestYUVImage>(w, h, c.PlaneFormat);
        TRef<TFFVideoFormatConvertor> conv;
        ASSERT_TRUE(FrameToYUVImage(image.Get(), f.F, c.Format, conv));
        EXPECT_FALSE(conv) << "direct copies need no convertor";
        // Each of the three planes has to be given back exactly once, in the order of its kind,
        // and the grey and BGRA planes must not be touched.
        EXPECT_EQ(image->Unlocked, (std::vector<int32_t>{0, 1, 2}));
        const bool deep = c.PlaneFormat == Y16;
        for (int p = 0; p < 3; ++p) {
            const int pw = p ? (w + 1) / 2 : w, ph = p ? (h + 1) / 2 : h;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    SCOPED_TRACE(testing::Message() << "plane " << p << " at " << x << "," << y);
                    const uint32_t v = source(p, x, y);
                    // For a 10-bit sample of 700, the planar format expects 700 x 64 = 44800 in a
                    // deep plane and 700 >> 2 = 175 in an 8-bit one. P010 already stores 44800, so
                    // it is expected unchanged, or as 44800 >> 8 = 175. Both layouts thus end in
                    // the same picture.
                    uint32_t want = v;
                    if (tenBit)
                        want = deep ? v * 64 : v >> 2;
                    else if (p010)
                        want = deep ? v : v >> 8;
                    const uint8_t* row = image->Plane(p)->ScanLine(y);
                    ASSERT_EQ(deep ? Read16(row + 2 * x) : row[x], want);
                }
        }
        if (tenBit || p010) {
            const uint8_t* first = image->Plane(0)->ScanLine(0);
            // Looks at the forced top-left sample of 1023 by itself: 0xFFC0 and 65472 are the same
            // number, so both layouts must reach the same maximum without wrapping round.
            EXPECT_EQ(deep ? Read16(first) : first[0], deep ? (p010 ? 0xFFC0 : 65472) : 255);
        }
    }
}

// Formats without a loop of their own go through swscale into 8- or 10-bit 4:2:0.
TEST(FrameCopy, OtherFormatsGoThroughTheConvertorAtThePlaneDepth)
{
    test::TLeakCheck leaks;
    ASSERT_TRUE(LoadFFMpeg(0));
    const int w = 6, h = 4;
    TPlaneFrame f(AV_PIX_FMT_GBRP, w, h);  // planes G, B, R
    // With the same value in all three planes the picture is neutral grey, whichever plane holds
    // which colour, so the result depends only on range and depth.
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < h; ++y)
            std::memset(f.At(p, 0, y, 1), 128, size_t(w));
    struct TCase {
        const char* Why;
        TPixelFormat* PlaneFormat;
        // The 16-bit row is the 8-bit one at ten bits, moved up by six: luma 126 x 4 = 504 and
        // chroma 128 x 4 = 512, each times 64. Its tolerance of 2 x 64 is two steps of a 10-bit
        // sample, room for the rounding of swscale.
        uint32_t Luma, Chroma, Tolerance;
    };
    // Grey 128 in video range: luma 16 + 219 x 128 / 255 = 125.9, chroma at the middle.
    const TCase cases[] = {
        {"8-bit planes through YUV420P", Y8, 126, 128, 1},
        {"16-bit planes through YUV420P10LE", Y16, 504 * 64, 512 * 64, 2 * 64},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TTestYUVImage> image = New<TTestYUVImage>(w, h, c.PlaneFormat);
        TRef<TFFVideoFormatConvertor> conv;
        ASSERT_TRUE(FrameToYUVImage(image.Get(), f.F, AV_PIX_FMT_GBRP, conv));
        ASSERT_TRUE(conv);
        EXPECT_EQ(conv->DstFormat(),
                  c.PlaneFormat == Y8 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV420P10LE);
        const bool deep = c.PlaneFormat == Y16;
        for (int p = 0; p < 3; ++p) {
            const uint8_t* row = image->Plane(p)->ScanLine(1);
            // Both forms read column 1: it starts at byte 2 in a row of 16-bit samples and at byte
            // 1 in a row of 8-bit ones.
            const uint32_t got = deep ? Read16(row + 2) : row[1];
            EXPECT_NEAR(double(got), double(p ? c.Chroma : c.Luma), c.Tolerance) << p;
        }
        // The same convertor serves the next frame of another depth.
        TRef<TTestYUVImage> other = New<TTestYUVImage>(w, h, deep ? Y8 : Y16);
        // The two cases together cover both directions, from 8 to 16 bits and back, so the
        // convertor has to give up a destination format it has already used.
        EXPECT_TRUE(FrameToYUVImage(other.Get(), f.F, AV_PIX_FMT_GBRP, conv));
    }
}

// A grey plane takes only the luma, as RGB565 grey; 10-bit luma by its 8-bit form.
TEST(FrameCopy, GreyPlaneTakesTheLumaAsRGB565)
{
    test::TLeakCheck leaks;
    ASSERT_TRUE(LoadFFMpeg(0));
    const int w = 4, h = 2;
    struct TCase {
        const char* Why;
        AVPixelFormat Format;
        // The test hands over the stored word but expects the table entry of its 8-bit level. For
        // planar 10-bit, 1023 >> 2 = 255; for P010, 0x8040 >> 8 = 0x80, and the low byte 0x40 must
        // have no influence.
        uint16_t Sample;  // as stored
        uint8_t Luma;     // its 8-bit level
    };
    const TCase cases[] = {
        {"8-bit luma", AV_PIX_FMT_YUV420P, 200, 200},
        {"NV12 luma", AV_PIX_FMT_NV12, 17, 17},
        {"10-bit luma in the low bits", AV_PIX_FMT_YUV420P10LE, 1023, 255},
        {"P010 luma in the high bits", AV_PIX_FMT_P010LE, 0x8040, 0x80},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TPlaneFrame f(c.Format, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (c.Format == AV_PIX_FMT_YUV420P || c.Format == AV_PIX_FMT_NV12)
                    *f.At(0, x, y, 1) = uint8_t(c.Sample);
                else
                    f.Set16(0, x, y, c.Sample);
            }
        TRef<TTestYUVImage> image = New<TTestYUVImage>(w, h, Y8);
        // With this flag set the copy has to ask for kind 3 alone, as the list of unlocks below
        // confirms.
        image->PackedPlane = true;
        TRef<TFFVideoFormatConvertor> conv;
        ASSERT_TRUE(FrameToYUVImage(image.Get(), f.F, c.Format, conv));
        EXPECT_EQ(image->Unlocked, (std::vector<int32_t>{3}));
        const uint8_t* row = image->Plane(3)->ScanLine(h - 1);
        // Reads the last pixel of the last row, two bytes per pixel, so a copy that stops short in
        // either direction is noticed.
        EXPECT_EQ(Read16(row + 2 * (w - 1)), LumaTable[c.Luma]);
        EXPECT_EQ(image->Plane(1)->ScanLine(0)[0], 0) << "chroma planes stay untouched";
    }
}

TEST(FrameCopy, RefusesWhatItCannotFillAndGivesEveryPlaneBack)
{
    test::TLeakCheck leaks;
    ASSERT_TRUE(LoadFFMpeg(0));
    TPlaneFrame f(AV_PIX_FMT_YUV420P, 4, 4);
    TRef<TFFVideoFormatConvertor> conv;
    {
        SCOPED_TRACE("a frame smaller than the picture would be read past its rows");
        TRef<TTestYUVImage> image = New<TTestYUVImage>(6, 4, Y8);
        EXPECT_FALSE(FrameToYUVImage(image.Get(), f.F, AV_PIX_FMT_YUV420P, conv));
        // The size is refused only after the planes have been locked, so all three must still come
        // back on the failing path.
        EXPECT_EQ(image->Unlocked.size(), 3u);
    }
    {
        SCOPED_TRACE("no frame, no format");
        TRef<TTestYUVImage> image = New<TTestYUVImage>(4, 4, Y8);
        EXPECT_FALSE(FrameToYUVImage(image.Get(), nullptr, AV_PIX_FMT_YUV420P, conv));
        EXPECT_FALSE(FrameToYUVImage(image.Get(), f.F, -1, conv));
        // A missing frame or format is found before any plane is locked; there is nothing to give
        // back, and the list stays empty.
        EXPECT_TRUE(image->Unlocked.empty());
    }
    {
        SCOPED_TRACE("a plane that cannot be locked: the others go back at once");
        TRef<TTestYUVImage> image = New<TTestYUVImage>(4, 4, Y8);
        image->RefuseKind = 2;
        EXPECT_FALSE(FrameToYUVImage(image.Get(), f.F, AV_PIX_FMT_YUV420P, conv));
        // Kinds 0 and 1 were locked before kind 2 was refused. The refused plane must not appear,
        // as it was never handed out.
        EXPECT_EQ(image->Unlocked, (std::vector<int32_t>{0, 1}));
    }
    {
        SCOPED_TRACE("a failed unlock fails the copy");
        TRef<TTestYUVImage> image = New<TTestYUVImage>(4, 4, Y8);
        image->FailUnlockKind = 1;
        EXPECT_FALSE(FrameToYUVImage(image.Get(), f.F, AV_PIX_FMT_YUV420P, conv));
        // The failure at plane 1 must not end the clean-up: plane 2 is unlocked all the same, and
        // only then is the copy reported as failed.
        EXPECT_EQ(image->Unlocked, (std::vector<int32_t>{0, 1, 2}));
    }
    {
        SCOPED_TRACE("a larger frame gives its top-left part");
        TPlaneFrame big(AV_PIX_FMT_YUV420P, 8, 8);
        *big.At(0, 3, 3, 1) = 99;
        *big.At(0, 4, 3, 1) = 77;
        TRef<TTestYUVImage> image = New<TTestYUVImage>(4, 4, Y8);
        ASSERT_TRUE(FrameToYUVImage(image.Get(), big.F, AV_PIX_FMT_YUV420P, conv));
        // The last pixel of the picture must come from (3, 3) of the frame, at byte 3 x 8 + 3 =
        // 27. The 77 beside it would show a copy shifted by one column, and a source stepped by
        // the picture's width of 4 instead of 8 would miss the 99.
        EXPECT_EQ(image->Plane(0)->ScanLine(3)[3], 99);
    }
}

// Packed pictures: the byte orders of the 32-bit formats, others through swscale; only a
// picture locked as one BGRA plane takes them.
TEST(FrameCopy, BGRAPlaneTakesPackedFormatsInItsByteOrder)
{
    test::TLeakCheck leaks;
    ASSERT_TRUE(LoadFFMpeg(0));
    const int w = 3, h = 2;
    struct TCase {
        const char* Why;
        AVPixelFormat Format;
        // Four different values, so that an exchange of two bytes cannot go unnoticed. The 40 also
        // shows that alpha is carried over and not replaced by 255, even on the way through the
        // convertor.
        uint8_t In[4];
    };
    // The pixel B 10, G 20, R 30, A 40 in each layout.
    const TCase cases[] = {
        {"BGRA as it is", AV_PIX_FMT_BGRA, {10, 20, 30, 40}},
        {"RGBA: first and third bytes exchanged", AV_PIX_FMT_RGBA, {30, 20, 10, 40}},
        {"ARGB: all four reversed", AV_PIX_FMT_ARGB, {40, 30, 20, 10}},
        {"ABGR through the convertor", AV_PIX_FMT_ABGR, {40, 10, 20, 30}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TPlaneFrame f(c.Format, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(f.At(0, x, y, 4), c.In, 4);
        TRef<TTestYUVImage> image = New<TTestYUVImage>(w, h, Y8);
        // With this flag the picture is locked as the single plane of kind 4, which alone is then
        // unlocked.
        image->DirectPlane = true;
        TRef<TFFVideoFormatConvertor> conv;
        ASSERT_TRUE(FrameToBGRAImage(image.Get(), f.F, c.Format, conv));
        EXPECT_EQ(image->Unlocked, (std::vector<int32_t>{4}));
        const uint8_t* px = image->Plane(4)->ScanLine(h - 1) + 4 * (w - 1);
        EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
    }
    TPlaneFrame f(AV_PIX_FMT_RGBA, w, h);
    // A filler other than zero: the planes are expected to hold zeros afterwards, so a single byte
    // written before the refusal would be seen.
    std::memset(f.F->data[0], 0xAB, f.Buffer.size());
    TRef<TFFVideoFormatConvertor> conv;
    for (bool packedGrey : {false, true}) {
        SCOPED_TRACE(packedGrey ? "a grey plane has no room for colour"
                                : "three 8-bit planes have no room for 32-bit pixels");
        TRef<TTestYUVImage> image = New<TTestYUVImage>(w, h, Y8);
        image->PackedPlane = packedGrey;
        // One format has a direct loop and the other would need swscale; both must be refused
        // because of the target. The frame itself stays RGBA in both rounds, so the call has to
        // turn back before it reads pixels as GBRP.
        for (AVPixelFormat format : {AV_PIX_FMT_RGBA, AV_PIX_FMT_GBRP})
            EXPECT_FALSE(FrameToBGRAImage(image.Get(), f.F, format, conv));
        EXPECT_EQ(image->Plane(0)->ScanLine(0)[0], 0);
        EXPECT_EQ(image->Plane(3)->ScanLine(0)[0], 0);
    }
}

// Bitmaps: the decoder formats through 8-bit planes and BT.601, the rest through swscale,
// into separate rows or straight into one block.
TEST(FrameCopy, BitmapsOfThreeAndFourBytes)
{
    test::TLeakCheck leaks;
    ASSERT_TRUE(LoadFFMpeg(0));
    const int w = 5, h = 3;
    TPlaneFrame yuv(AV_PIX_FMT_YUV420P, w, h);
    for (int y = 0; y < h; ++y)
        std::memset(yuv.At(0, 0, y, 1), 180, size_t(w));
    // For 5 x 3 the chroma planes are 3 x 2. Each plane is one flat value, so every pixel of the
    // bitmap must have the same colour, including those in the odd last column and row.
    for (int y = 0; y < (h + 1) / 2; ++y) {
        std::memset(yuv.At(1, 0, y, 1), 100, size_t((w + 1) / 2));
        std::memset(yuv.At(2, 0, y, 1), 160, size_t((w + 1) / 2));
    }
    TPlaneFrame full(AV_PIX_FMT_YUVJ420P, w, h);  // full range: luma 235 is grey 235
    // A conversion that took this for video range would stretch it to (235 - 16) x 255 / 219 =
    // 255, so the expected 235 shows that the range was kept.
    std::memset(full.F->data[0], 235, size_t(w * h));
    std::memset(full.F->data[1], 128, size_t(full.F->linesize[1] * ((h + 1) / 2)));
    std::memset(full.F->data[2], 128, size_t(full.F->linesize[2] * ((h + 1) / 2)));
    // The array starts as Y, U, V and is converted in place to B, G, R, which is why its name fits
    // only after the next line.
    uint8_t bgr[3] = {180, 100, 160};
    SysFloatConvert::GetYUVConverter(0)->BackwardRow24(bgr, 0, 1);  // the expected colour

    TPlaneFrame rgba(AV_PIX_FMT_RGBA, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t px[4] = {200, 150, 50, 255};
            std::memcpy(rgba.At(0, x, y, 4), px, 4);
        }

    // Rows in one block: padded to 64 bytes, which the convertor may write straight into, and
    // tight, whose last row ends the block (a vector written past it would show under ASan).
    const int pitch = 64;
    // The filler marks bytes that belong to no pixel: a row uses 15 or 20 of its 64 bytes.
    std::vector<uint8_t> block(size_t(pitch * h), 0xEE);
    TScanLines rows;
    for (int y = 0; y < h; ++y)
        rows.push_back(block.data() + y * pitch);

    for (int bytes : {3, 4}) {
        TPixelFormat* fmt = bytes == 3 ? R8G8B8 : A8R8G8B8;
        auto copy = bytes == 3 ? &FrameToBitmap24 : &FrameToBitmap32;
        // One convertor serves all the cases of a pixel size, so it must also cope with frames,
        // formats and targets that change from call to call.
        TRef<TFFVideoFormatConvertor> conv;
        TRef<TBitmap> direct = New<TDirectBitmap>(w, h, fmt);
        TRef<TSysBitmap> inBlock = New<TSysBitmap>(TSize{w, h}, fmt, rows, pitch);
        // The memory is declared before the bitmap whose rows point into it, and so outlives it.
        std::vector<uint8_t> tight(size_t(w * bytes * h));
        TScanLines tightRows;
        for (int y = 0; y < h; ++y)
            tightRows.push_back(tight.data() + y * w * bytes);
        TRef<TSysBitmap> inTight = New<TSysBitmap>(TSize{w, h}, fmt, tightRows, w * bytes);
        struct TCase {
            const char* Why;
            TBitmap* Target;
            const TPlaneFrame* Frame;
            AVPixelFormat Format;
            uint8_t B, G, R;
        };
        const TCase cases[] = {
            {"YUV420P through the planes", direct.Get(), &yuv, AV_PIX_FMT_YUV420P, bgr[0],
             bgr[1], bgr[2]},
            {"RGBA through the convertor's buffer", direct.Get(), &rgba, AV_PIX_FMT_RGBA, 50,
             150, 200},
            {"full-range YUVJ420P keeps its range", direct.Get(), &full, AV_PIX_FMT_YUVJ420P,
             235, 235, 235},
            {"RGBA straight into the padded block", inBlock.Get(), &rgba, AV_PIX_FMT_RGBA, 50,
             150, 200},
            {"RGBA into the tight block through the buffer", inTight.Get(), &rgba,
             AV_PIX_FMT_RGBA, 50, 150, 200},
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << bytes << " bytes: " << c.Why);
            ASSERT_TRUE(copy(c.Target, c.Frame->F, c.Format, conv));
            std::vector<uint8_t> px(static_cast<size_t>(bytes));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    c.Target->GetPixels(px, 0, x, y, 1);
                    // One step of tolerance absorbs the rounding of swscale; the exact bytes of
                    // the YUV path are checked in the next test.
                    EXPECT_NEAR(px[0], c.B, 1);
                    EXPECT_NEAR(px[1], c.G, 1);
                    EXPECT_NEAR(px[2], c.R, 1);
                    if (bytes == 4) {
                        // None of the sources asks for transparency: the RGBA pixel has alpha 255
                        // and the YUV formats have none, so the result must be opaque.
                        EXPECT_EQ(px[3], 255);
                    }
                }
        }
        EXPECT_EQ(block[size_t(pitch - 1)], 0xEE) << "the block's padding stays";
        // Refused: another pixel size, a frame smaller than the bitmap, no format.
        TRef<TBitmap> wrongSize = New<TDirectBitmap>(w, h, bytes == 3 ? A8R8G8B8 : R8G8B8);
        // The target here has the byte count of the other function: 32-bit for the 24-bit copy and
        // the reverse.
        EXPECT_FALSE(copy(wrongSize.Get(), rgba.F, AV_PIX_FMT_RGBA, conv));
        TRef<TBitmap> larger = New<TDirectBitmap>(w + 1, h, fmt);
        // The bitmap is one column wider than the frame, 6 against 5. Both ways are tried, the
        // convertor here and the plane path below, since each has to refuse it.
        EXPECT_FALSE(copy(larger.Get(), rgba.F, AV_PIX_FMT_RGBA, conv));
        EXPECT_FALSE(copy(larger.Get(), yuv.F, AV_PIX_FMT_YUV420P, conv));
        EXPECT_FALSE(copy(direct.Get(), rgba.F, -1, conv));
    }
}

// The bitmap copies' own loop must give the shared BT.601 converter's bytes exactly, for every
// chroma pair (in steps of 3, both ends included) under several lumas each.
TEST(FrameCopy, BitmapColoursAreTheBT601ConvertersToTheByte)
{
    test::TLeakCheck leaks;
    ASSERT_TRUE(LoadFFMpeg(0));
    // 86 steps of 3 run from 0 to 85 x 3 = 255, U along the columns and V down the rows. Every
    // chroma sample covers 2 x 2 pixels, hence the doubled size.
    const int steps = 86, w = 2 * steps, h = 2 * steps;  // chroma 0, 3, ..., 255
    TPlaneFrame f(AV_PIX_FMT_YUV420P, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *f.At(0, x, y, 1) = uint8_t(x * 7 + y * 13);
    for (int y = 0; y < steps; ++y)
        for (int x = 0; x < steps; ++x) {
            *f.At(1, x, y, 1) = uint8_t(3 * x);
            *f.At(2, x, y, 1) = uint8_t(3 * y);
        }
    const SysFloatConvert::TYUVPixelConverter* bt601 = SysFloatConvert::GetYUVConverter(0);
    TRef<TFFVideoFormatConvertor> conv;
    for (int bytes : {3, 4}) {
        SCOPED_TRACE(bytes);
        TRef<TBitmap> b = New<TDirectBitmap>(w, h, bytes == 3 ? R8G8B8 : A8R8G8B8);
        ASSERT_TRUE((bytes == 3 ? FrameToBitmap24 : FrameToBitmap32)(b.Get(), f.F,
                                                                     AV_PIX_FMT_YUV420P, conv));
        std::vector<uint8_t> got(size_t(w * bytes)), want(size_t(w * bytes));
        for (int y = 0; y < h; ++y) {
            b->GetPixels(got, 0, 0, y, w);
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &want[size_t(x * bytes)];
                // The expected row is first laid out as Y, U, V and then converted in place.
                // Halving the coordinates means each chroma sample is repeated over its block, not
                // interpolated: pixel (5, 3) takes luma 35 + 39 = 74 and the chroma at (2, 1), U 6
                // and V 3.
                p[0] = *f.At(0, x, y, 1);
                p[1] = *f.At(1, x / 2, y / 2, 1);
                p[2] = *f.At(2, x / 2, y / 2, 1);
                if (bytes == 4)
                    p[3] = 255;
            }
            if (bytes == 4)
                bt601->BackwardRow32(want, 0, w);
            else
                bt601->BackwardRow24(want, 0, w);
            // Compares whole rows without tolerance, so a change of rounding in either the bitmap
            // loop or the shared converter fails here.
            ASSERT_EQ(got, want) << "row " << y;
        }
    }
}

// The vector loop against the portable one, bit for bit, over every (Y, U, V) triple: each
// 2 x 2 block shares one chroma pair, its four lumas step through 0..255 across the 64 blocks
// of that pair.
TEST(FrameCopy, VectorLoopGivesThePortableBytesForEveryYuvTriple)
{
    test::TLeakCheck leaks;
    ASSERT_TRUE(LoadFFMpeg(0));
    // The size is exact: 2048 x 2048 chroma samples are 2^22 blocks, or 65536 pairs of U and V
    // times 64 blocks each. With four lumas in a block that makes 2^24 pixels, one for each
    // triple.
    const int w = 4096, h = 4096, cw = w / 2;
    TPlaneFrame f(AV_PIX_FMT_YUV420P, w, h);
    for (int cy = 0; cy < h / 2; ++cy) {
        uint8_t *u = f.At(1, 0, cy, 1), *v = f.At(2, 0, cy, 1);
        uint8_t *y0 = f.At(0, 0, 2 * cy, 1), *y1 = f.At(0, 0, 2 * cy + 1, 1);
        for (int cx = 0; cx < cw; ++cx) {
            // The block number is split into fields: the low eight bits are U, the next eight V,
            // and the top six choose the luma step. Block (5, 100) has k = 204805 = 0x32005, so U
            // = 5, V = 32 and lumas 12 to 15.
            const uint32_t k = uint32_t(cy) * uint32_t(cw) + uint32_t(cx);
            u[cx] = uint8_t(k);
            v[cx] = uint8_t(k >> 8);
            const uint8_t luma = uint8_t((k >> 16) * 4);  // 0, 4, ..., 252
            y0[2 * cx] = luma;
            y0[2 * cx + 1] = uint8_t(luma + 1);
            y1[2 * cx] = uint8_t(luma + 2);
            y1[2 * cx + 1] = uint8_t(luma + 3);
        }
    }
    TRef<TFFVideoFormatConvertor> conv;
    TRef<TSysBitmap> out[2];
    for (int simd = 0; simd < 2; ++simd) {
        out[simd] = CreateSysBitmap(w, h, A8R8G8B8);
        // The switch is kept outside the call and holds for later copies too, so it is set before
        // each one. Entry 0 is made by the portable loop, entry 1 with the vector loop allowed.
        SetFrameBitmapSimd(simd == 1);
        ASSERT_TRUE(FrameToBitmap32(out[simd].Get(), f.F, AV_PIX_FMT_YUV420P, conv));
    }
    // Switched on again so that tests run later in the same process do not stay on the portable
    // loop.
    SetFrameBitmapSimd(true);
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(out[0]->ScanLine(y), out[1]->ScanLine(y), size_t(w) * 4), 0)
            << "row " << y;
}

// Each decoder format into 24- and 32-bit bitmaps, with the vector loop and without, gives the
// bytes its 8-bit planes give through the portable loop: rows of every length around the
// vector's sixteen pixels, odd heights, and damaged 10-bit samples above 1023.
TEST(FrameCopy, EveryDecoderFormatGivesTheBytesOfItsEightBitPlanes)
{
    test::TLeakCheck leaks;
    ASSERT_TRUE(LoadFFMpeg(0));
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12,
                                     AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_P010LE};
    // Widths 15, 16 and 17 lie around one vector step, 31 and 33 around two, and 69 is four steps
    // and a rest of five. In the odd widths the last chroma column serves a single pixel.
    const int sizes[][2] = {{1, 1}, {2, 2}, {15, 3}, {16, 2}, {17, 5}, {31, 1}, {33, 7}, {69, 4}};
    // A fixed seed gives the same samples in every run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped.
        return seed >> 8;
    };
    for (const AVPixelFormat format : formats)
        for (const auto& size : sizes) {
            const int w = size[0], h = size[1];
            SCOPED_TRACE(testing::Message() << "format " << int(format) << ", " << w << "x"
                                            << h);
            TPlaneFrame f(format, w, h);
            const bool deep = format == AV_PIX_FMT_YUV420P10LE || format == AV_PIX_FMT_P010LE;
            // The semi-planar formats have only two planes; their third pointer is null and ends
            // the loop.
            for (int p = 0; p < 3 && f.F->data[p]; ++p) {
                const int rows = p ? (h + 1) / 2 : h;
                // Filling by row length and not by picture width covers interleaved chroma without
                // a case of its own: NV12 at width 17 has 9 pairs, so 18 bytes.
                const size_t bytes = size_t(f.F->linesize[p]);
                for (int y = 0; y < rows; ++y)
                    for (size_t i = 0; i < bytes; i += deep ? 2 : 1) {
                        if (deep) {
                            // Mostly 10-bit samples; now and then all sixteen bits set.
                            const uint32_t r = next();
                            // About one sample in sixteen is damaged. The value comes from the
                            // bits above the four that decide this, so the choice does not narrow
                            // the range of the ordinary samples.
                            uint32_t v = r % 16 == 0 ? 0xFFFF : (r >> 4) & 1023;
                            // Ordinary samples move to the high ten bits as P010 wants them; the
                            // damaged word stays at sixteen set bits, which the shift would
                            // change.
                            if (format == AV_PIX_FMT_P010LE && v != 0xFFFF)
                                v <<= 6;
                            f.Set16(p, int(i / 2), y, uint16_t(v));
                        } else {
                            *f.At(p, int(i), y, 1) = uint8_t(next());
                        }
                    }
            }
            // The reference: the frame's 8-bit planes as a YUV420P frame, by the portable loop.
            TYUVPlaneSet planes;
            planes.Init(w, h);
            TRef<TFFVideoFormatConvertor> conv;
            // How a damaged sample is brought down to 8 bits is settled by this call, and the
            // direct bitmap copies below must arrive at the same value.
            ASSERT_TRUE(AVFrame2Tex(planes, f.F, format, conv));
            TPlaneFrame ref(AV_PIX_FMT_YUV420P, w, h);
            for (int p = 0; p < 3; ++p) {
                const int pw = p ? (w + 1) / 2 : w, ph = p ? (h + 1) / 2 : h;
                // Copied row by row with only the visible samples, because the bitmap's rows may
                // be spaced differently from the tight rows of the reference frame.
                for (int y = 0; y < ph; ++y)
                    std::memcpy(ref.At(p, 0, y, 1),
                                static_cast<TSysBitmap*>(planes.Planes[p])->ScanLine(y),
                                size_t(pw));
            }
            for (const int bytes : {3, 4}) {
                TPixelFormat* fmt = bytes == 3 ? R8G8B8 : A8R8G8B8;
                auto copy = bytes == 3 ? &FrameToBitmap24 : &FrameToBitmap32;
                TRef<TSysBitmap> want = CreateSysBitmap(w, h, fmt);
                // The reference must not depend on the vector loop, or a fault there could appear
                // on both sides of the comparison and cancel out.
                SetFrameBitmapSimd(false);
                ASSERT_TRUE(copy(want.Get(), ref.F, AV_PIX_FMT_YUV420P, conv));
                // Both loops are run on the original format, so a mismatch in round 0 points to
                // how the format is read, and one in round 1 alone to the vector code.
                for (int simd = 0; simd < 2; ++simd) {
                    SCOPED_TRACE(testing::Message() << bytes << " bytes, vector loop " << simd);
                    TRef<TSysBitmap> got = CreateSysBitmap(w, h, fmt);
                    SetFrameBitmapSimd(simd == 1);
                    ASSERT_TRUE(copy(got.Get(), f.F, format, conv));
                    // Only the w x bytes of the pixels are compared; what lies behind them in a
                    // row is not part of the result.
                    for (int y = 0; y < h; ++y)
                        ASSERT_EQ(std::memcmp(got->ScanLine(y), want->ScanLine(y),
                                              size_t(w * bytes)),
                                  0)
                            << "row " << y;
                }
                SetFrameBitmapSimd(true);
            }
        }
}

}  // namespace
}  // namespace kov

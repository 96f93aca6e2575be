// Frame conversion through swscale, the pixel-format sets and the aspect classes.
#include "FFMpegApi.h"
#include "FFMpegDll2.h"
#include "FFMpegUtils2.h"
#include "KovTest.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// A frame of w x h in format, filled with FFmpeg's own buffers.
struct TTestFrame {
    AVFrame* F = nullptr;
    TTestFrame(AVPixelFormat format, int w, int h)
    {
        F = FF.av_frame_alloc();
        F->format = format;
        F->width = w;
        F->height = h;
        // An alignment of 1 leaves no gap between rows: RGBA at 3 x 2 has rows of 12 bytes and
        // needs 24 bytes in all.
        int size = FF.av_image_get_buffer_size(format, w, h, 1);
        FBuffer.resize(size_t(size));
        FF.av_image_fill_arrays(F->data, F->linesize, FBuffer.data(), format, w, h, 1);
    }
    // Frees the frame structure alone; the pixels belong to FBuffer, which the destructor releases
    // afterwards.
    ~TTestFrame() { FF.av_frame_free(&F); }
    std::vector<uint8_t> FBuffer;
};

TEST(FrameConvertor, ConvertsFormatKeepsSizeAndReusesItsContext)
{
    test::TLeakCheck leaks;
    ASSERT_TRUE(LoadFFMpeg(0));
    TTestFrame rgba(AV_PIX_FMT_RGBA, 3, 2);
    for (int i = 0; i < 6; ++i) {
        // Counting on through both rows works only because the rows are tight: pixel 3 lies at
        // byte 12, the start of the second row.
        uint8_t* p = rgba.F->data[0] + i * 4;
        p[0] = uint8_t(10 * i), p[1] = 100, p[2] = 200, p[3] = 255;
    }
    TRef<TFFVideoFormatConvertor> c = New<TFFVideoFormatConvertor>(AV_PIX_FMT_BGRA, SWS_BICUBIC);
    EXPECT_FALSE(c->Convert(rgba.F, AV_PIX_FMT_RGBA));  // no size yet
    EXPECT_FALSE(c->SetSize(0, 2));
    ASSERT_TRUE(c->SetSize(3, 2));
    ASSERT_TRUE(c->Convert(rgba.F, AV_PIX_FMT_RGBA));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The convertor's own rows may be padded, so the row is found by its linesize: pixel 4 is
        // row 1, column 1.
        const uint8_t* q = c->DstData()[0] + (i / 3) * c->DstLinesize()[0] + (i % 3) * 4;
        EXPECT_EQ(q[0], 200);
        EXPECT_EQ(q[1], 100);
        EXPECT_EQ(q[2], 10 * i);
        EXPECT_EQ(q[3], 255);
    }
    EXPECT_FALSE(c->Convert(rgba.F, -1));
    // A target larger than the frame would read past its rows: refused.
    ASSERT_TRUE(c->SetSize(4, 4));
    EXPECT_FALSE(c->Convert(rgba.F, AV_PIX_FMT_RGBA));

    // Into the caller's planes.
    std::vector<uint8_t> out(3 * 2 * 4);
    // This also brings the size back to 3 x 2 after the refused 4 x 4, so the same frame fits
    // again.
    c->UseExternalBuffer(3, 2);
    c->SetPlane(0, out.data(), 12);
    ASSERT_TRUE(c->Convert(rgba.F, AV_PIX_FMT_RGBA));
    // Pixel 5 is the last one; its red is the third byte in BGRA order, at 22, and was set to 10 x
    // 5 = 50.
    EXPECT_EQ(out[4 * 5 + 2], 50);
}

TEST(FrameConvertor, FormatSetsAndAspect)
{
    ASSERT_TRUE(LoadFFMpeg(0));
    struct TCase {
        const char* Why;
        int32_t Format;
        bool Alpha, Packed;
    };
    const TCase cases[] = {
        {"packed RGBA", AV_PIX_FMT_RGBA, true, true},
        {"planar GBRA", AV_PIX_FMT_GBRAP, true, true},
        {"planar YUVA 4:2:0", AV_PIX_FMT_YUVA420P, true, false},
        {"plain 4:2:0", AV_PIX_FMT_YUV420P, false, false},
        {"NV12", AV_PIX_FMT_NV12, false, false},
        {"palette (alpha in the palette only)", AV_PIX_FMT_PAL8, false, false},
        {"none", -1, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(IsAlphaFormat(c.Format), c.Alpha);
        EXPECT_EQ(IsPackedAlphaFormat(c.Format), c.Packed);
    }
    // 16:9 gives 1 and 4:3 gives 2; another ratio such as 1.85, or no ratio at all, gives 0.
    EXPECT_EQ(AspectKindOf(1.7777f), 1);
    EXPECT_EQ(AspectKindOf(1.3333f), 2);
    EXPECT_EQ(AspectKindOf(1.85f), 0);
    EXPECT_EQ(AspectKindOf(0), 0);
}

}  // namespace
}  // namespace kov

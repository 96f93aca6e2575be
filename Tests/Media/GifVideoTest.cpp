// Animated GIFs as videos, against ImageMagick's own composition (-coalesce) of the same file.
#include "GifVideoSource.h"
#include "KovTest.h"
#include "MediaFixtures.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qxVideoSource.h"
#include "qyFileStream.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace kov {
namespace {

// Four frames over a 40 x 30 canvas: a full yellow frame, a blue square cleared after it is
// shown (disposal 2) with a zero delay, a green square taken back after it (disposal 3), a red
// square; three loops.
std::u16string DisposalGif()
{
    // The -delete 0 drops the leading transparent 40 x 30 image, so four images remain. Delays are
    // in hundredths of a second: 10, 0, 20, 10.
    return test::MediaFixture(
        "anim.gif",
        "convert -size 40x30 xc:none \\( -size 40x30 xc:yellow \\) -set delay 10 -set dispose "
        "none \\( -size 10x10 xc:blue -set page +5+5 -set delay 0 -set dispose background \\) "
        "\\( -size 10x10 xc:green -set page +20+10 -set delay 20 -set dispose previous \\) "
        "\\( -size 8x8 xc:red -set page +0+0 -set delay 10 -set dispose none \\) -delete 0 "
        "-loop 3 {out}");
}

// 25 frames of 16 x 16, each its own grey, endless.
std::u16string LongGif()
{
    std::string cmd = "convert -delay 5";
    // Red and green rise by 10 up to 240 at i = 24, so they fit a byte and a picture of the wrong
    // image cannot match the expected one.
    for (int i = 0; i < 25; ++i)
        cmd += " -size 16x16 xc:'rgb(" + std::to_string(i * 10) + "," + std::to_string(i * 10) +
               ",0)'";
    return test::MediaFixture("long.gif", cmd + " -loop 0 {out}");
}

// ImageMagick's coalesced frames as R, G, B, A bytes.
std::vector<uint8_t> Coalesced(const std::u16string& gif, const char* name)
{
    const std::u16string raw = test::MediaFixture(
        name, "convert '" + std::filesystem::path(gif).string() +
                  "' -coalesce -depth 8 rgba:{out}");
    // A file that does not open gives an empty vector, which the size check in ExpectFrame turns
    // into a failure.
    std::ifstream in(std::filesystem::path(raw), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TRef<TGifVideoSource> OpenGif(const std::u16string& file)
{
    TRef<TFileStream> s = OpenFileStreamRead(file);
    TRef<TVideoSource> v = OpenVideoSourceDefault(s.Detach(), true, file);
    // The cast gives null for another kind of source, so callers assert the result before using
    // it.
    return TRef<TGifVideoSource>::Share(dynamic_cast<TGifVideoSource*>(v.Get()));
}

// Compares the source's picture of image i with the coalesced frame i.
void ExpectFrame(TGifVideoSource* g, int32_t number, const std::vector<uint8_t>& co, int32_t i)
{
    const int32_t w = g->Params.Width, h = g->Params.Height;
    TRef<TDirectBitmap> b = New<TDirectBitmap>(w, h, A8R8G8B8);
    // DecodeFrame takes a frame number on the timeline, not an image index, and has to run before
    // ReadBitmap. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(g->DecodeFrame(number));
    ASSERT_TRUE(g->ReadBitmap(b.Get()));
    ASSERT_GE(co.size(), size_t(i + 1) * w * h * 4);
    // Counts differing pixels so that at most three per picture are reported.
    int bad = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* ours = b->Row(y) + 4 * x;
            const uint8_t* theirs = co.data() + (size_t(i) * w * h + size_t(y) * w + x) * 4;
            // The bitmap holds B, G, R, A in memory and the reference R, G, B, A, hence the
            // crossed indices 2 and 0. Alpha has to agree; colour is ignored where the reference
            // is fully transparent.
            const bool same = ours[3] == theirs[3] &&
                              (theirs[3] == 0 || (ours[2] == theirs[0] && ours[1] == theirs[1] &&
                                                  ours[0] == theirs[2]));
            if (!same && bad++ < 3)
                ADD_FAILURE() << "image " << i << " at " << x << "," << y;
        }
}

TEST(GifVideo, FramesEqualImageMagicksComposition)
{
    const std::u16string gif = DisposalGif();
    const std::vector<uint8_t> co = Coalesced(gif, "anim.rgba");
    // Declared before g, so g is released before the leak check is destroyed.
    test::TLeakCheck leaks;
    TRef<TGifVideoSource> g = OpenGif(gif);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Params.Width, 40);
    EXPECT_EQ(g->Params.Height, 30);
    EXPECT_DOUBLE_EQ(g->Params.FPS, 20) << "the zero delay counts 50 ms, the shortest";
    // 100 + 50 + 200 + 100 ms; at 50 ms per frame number that makes the 9 frames of one pass.
    EXPECT_EQ(g->Params.PassDurationMs, 450);
    EXPECT_EQ(g->Params.FrameCount, 9);
    EXPECT_EQ(g->Params.CodecName, u"GIF");
    EXPECT_EQ(g->LoopCount(), 2) << "ImageMagick stores -loop 3 as 2";
    // Frame numbers at 20 per second: image 0 for 100 ms, 1 for 50, 2 for 200, 3 for 100.
    const int32_t numberOf[] = {0, 2, 3, 7};
    // The images start at 0, 100, 150 and 350 ms, which divided by 50 gives the numbers above.
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g->FrameForNumber(numberOf[i]), i);
        ExpectFrame(g.Get(), numberOf[i], co, i);
    }
    // Out of order, so each picture has to come out right whatever was decoded before it,
    // including steps backwards.
    for (const int32_t i : {2, 0, 3, 1}) {
        SCOPED_TRACE(i);
        ExpectFrame(g.Get(), numberOf[i], co, i);
    }
    SCOPED_TRACE("loops");
    // 13 is number 4 of the second pass, at 200 ms; image 2 covers 150 to 350 ms, so 250 ms finds
    // it too.
    EXPECT_EQ(g->FrameForNumber(int32_t(1.5 * 9)), g->FrameIndexAtTime(250));
    EXPECT_EQ(g->FrameForNumber(int32_t(1.5 * 9)), 2);
    // 22 lies beyond the two passes of 9.
    EXPECT_EQ(g->FrameForNumber(int32_t(2.5 * 9)), 3) << "after the loops the last frame stays";
}

TEST(GifVideo, RandomAccessDecodesFromTheNearestKeyFrame)
{
    const std::u16string gif = LongGif();
    const std::vector<uint8_t> co = Coalesced(gif, "long.rgba");
    TRef<TGifVideoSource> g = OpenGif(gif);
    ASSERT_TRUE(g);
    // An endless file reports a fixed constant here; ImageCount gives the images really stored.
    EXPECT_EQ(g->Params.FrameCount, kGifEndlessFrames);
    EXPECT_EQ(g->ImageCount(), 25);
    ExpectFrame(g.Get(), 24, co, 24);
    // Taken after image 24 has been decoded, so the differences below count only the later work.
    const int32_t before = g->ImagesDecoded();
    ExpectFrame(g.Get(), 12, co, 12);
    EXPECT_EQ(g->ImagesDecoded() - before, 3) << "frames 10 to 12 from the cached canvas";
    ExpectFrame(g.Get(), 13, co, 13);
    EXPECT_EQ(g->ImagesDecoded() - before, 4) << "the next frame is one more";
    // Number 28 wraps around the 25 images to image 3.
    ExpectFrame(g.Get(), 25 + 3, co, 3);
}

TEST(GifVideo, AGifThatDoesNotLoopIsNoVideo)
{
    const std::u16string gif = test::MediaFixture(
        "still.gif", "convert -size 8x8 xc:red {out}");
    TRef<TFileStream> s = OpenFileStreamRead(gif);
    EXPECT_FALSE(OpenVideoSourceDefault(s.Detach(), true, gif));
    EXPECT_FALSE(IsAnimatedGifFile(gif));
    EXPECT_TRUE(IsAnimatedGifFile(LongGif()));
}

TEST(GifVideo, HostileBytesUnderAGifNameOpenNothing)
{
    TRef<TMemoryStream> m = New<TMemoryStream>();
    const uint8_t bytes[] = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0};
    m->Write(std::span(bytes), int32_t(sizeof bytes));
    // Back to the first byte, where the opener has to start reading.
    m->SetPosition(0);
    EXPECT_FALSE(OpenVideoSourceDefault(m.Detach(), true, u"x.gif"));
}

TEST(GifVideo, AFrameFarLargerThanTheCanvasIsNotDecoded)
{
    // A damaged file whose third image declares a rectangle far beyond its 40 x 30 canvas.
    const std::u16string file = UTF8ToUnicode(KOV_TEST_DATA "/Gif/hugeframe.gif");
    TRef<TGifVideoSource> g = OpenGif(file);
    ASSERT_TRUE(g);
    TRef<TDirectBitmap> b = New<TDirectBitmap>(40, 30, A8R8G8B8);
    for (int32_t i = 0; i < g->ImageCount(); ++i) {
        int32_t number = 0;
        // Finds the first frame number that shows image i, relying on image indices that do not
        // fall as numbers grow.
        while (g->FrameForNumber(number) < i)
            ++number;
        // Results are ignored, since a damaged image may fail; the test rests on the counter
        // below.
        g->DecodeFrame(number);
        g->ReadBitmap(b.Get());
    }
    // At least two fewer decodes than there are images.
    EXPECT_LT(g->ImagesDecoded(), g->ImageCount() - 1);
}

}  // namespace
}  // namespace kov

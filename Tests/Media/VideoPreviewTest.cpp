// Video previews: the frame taken, its geometry, the film-strip borders, and a real file
// through the image loaders.
#include "FFMpegApi.h"
#include "FFMpegDll2.h"
#include "FFMpegUtils2.h"
#include "KovTest.h"
#include "MediaBackEnd.h"
#include "MediaFixtures.h"
#include "qxBackEnd.h"
#include "SysBitmap.h"
#include "SysBitmapUtils.h"
#include "SysFilmStripFrame.h"
#include "SysPixelFormat.h"
#include "SysVideoPreviewLoader.h"
#include "qxImage.h"
#include "qxStream.h"
#include "qyFileStream.h"
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace kov {
namespace {

// Returns the pixel as one 32-bit value, 0xAARRGGBB on a little-endian machine, since the colour's
// bytes lie in memory as B, G, R, A. Going through memcpy avoids reading the colour type through a
// pointer of another type.
uint32_t PixelAt(const TBitmap* b, int32_t x, int32_t y)
{
    TFColorA c[1];
    b->GetPixels32(c, 0, x, y, 1);
    uint32_t v;
    std::memcpy(&v, &c[0], 4);
    return v;
}

// A source of numbered frames that paints every frame in one colour: luma with neutral chroma,
// or a BGRA colour when the picture asks for packed pixels.
class TPaintedFrames : public TFrameSource {
public:
    explicit TPaintedFrames(const TVideoParams& p) { Params = p; }
    // Logs the index even when it is set to fail, so a test can count the requests as well as
    // check the frame.
    bool DecodeFrame(int32_t index) override
    {
        Asked.push_back(index);
        return !Fail;
    }
    // Fills whatever planes the lock hands out, at their own sizes, so subsampled chroma needs no
    // extra case. After a successful lock the planes must go back through UnlockYUVImage, whose
    // result is the result of the read.
    bool ReadYUV(TYUVImage* image) override
    {
        TYUVPlaneSet planes;
        if (!LockYUVImage(image, planes))
            return false;
        for (int p = 0; p < planes.PlaneCount; ++p) {
            auto* b = static_cast<TSysBitmap*>(planes.Planes[p]);
            for (int32_t y = 0; y < b->Height(); ++y)
                for (int32_t x = 0; x < b->Width(); ++x) {
                    // A direct plane is packed, four bytes a pixel, hence the step of 4 * x; the
                    // other planes hold one byte a pixel.
                    if (image->DirectPlane)
                        std::memcpy(b->ScanLine(y) + 4 * x, &Bgra, 4);
                    else
                        b->ScanLine(y)[x] = p == 0 ? Luma : 128;
                }
        }
        return UnlockYUVImage(image, planes);
    }
    // Refuses, so these colours can reach a picture only through ReadYUV.
    bool ReadBitmap(TBitmap*) override { return false; }

    uint8_t Luma = 160;
    uint32_t Bgra = 0xFF1E140A;  // B 10, G 20, R 30
    bool Fail = false;
    std::vector<int32_t> Asked;
};

TVideoParams ClipParams(int32_t w, int32_t h, double fps, int32_t frames)
{
    TVideoParams p;
    p.Width = w;
    p.Height = h;
    p.FPS = fps;
    p.FrameCount = frames;
    return p;
}

// The media back end without its film strip (plain previews) while it lives.
TMediaBackEnd WithoutFilmStrip()
{
    TMediaBackEnd table = MediaBackEnd();
    table.FilmStrip = nullptr;
    return table;
}
// Made as a local at the top of a test, so that the plain table holds until the test's end. Tests
// that compare corner pixels need it, because the borders would cover them.
struct TPlainPreviews {
    const TBackEndScope<TMediaBackEnd> Scope{MediaBackEnd(), WithoutFilmStrip()};
};

// Grey of video-range luma 160 in full range: (160 - 16) x 255 / 219.
constexpr uint32_t kGrey160 = 0xFFA8A8A8;

// Checks the two steps from coded size to shown size. The aspect sets the width from the height,
// as in 1080 x 4 / 3 = 1440, and then a quarter turn swaps the sides. In the combined case 480 x
// 16 / 9 = 853.3 gives 853 x 480, which the turn makes 480 x 853. The most negative rotation has
// the magnitude 2147483648; 5965232 whole turns leave 128, which is no quarter turn, so the sides
// stay.
TEST(VideoPreview, RotationAndDisplaySize)
{
    struct TCase {
        int32_t W, H, Aspect, Rotation;
        int32_t Normal, ShownW, ShownH;
        const char* Why;
    };
    const TCase cases[] = {
        {1920, 1080, 0, 0, 0, 1920, 1080, "as coded"},
        {1920, 1080, 1, 0, 0, 1440, 1080, "shown as 4:3"},
        {1440, 1080, 2, 0, 0, 1920, 1080, "shown as 16:9"},
        {640, 480, 0, 90, 90, 480, 640, "a quarter turn exchanges the sides"},
        {640, 480, 0, -90, 90, 480, 640, "a negative rotation counts by its magnitude"},
        {640, 480, 0, 450, 90, 480, 640, "whole turns drop"},
        {640, 480, 0, -360, 0, 640, 480, "a whole turn back is none"},
        {640, 480, 2, 270, 270, 480, 853, "aspect first, then the turn"},
        {640, 480, 0, INT32_MIN, 128, 640, 480, "the most negative rotation does not overflow"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TVideoParams p = ClipParams(c.W, c.H, 25, 1);
        p.AspectKind = uint8_t(c.Aspect);
        p.Rotation = c.Rotation;
        EXPECT_EQ(NormalizeRotation(p), c.Normal);
        const TSize shown = DisplaySize(p, true);
        EXPECT_EQ(shown.Width, c.ShownW);
        EXPECT_EQ(shown.Height, c.ShownH);
        const TSize unturned = DisplaySize(p, false);
        EXPECT_EQ(unturned.Height, c.H);
    }
}

// The index is the lesser of half the length and ten seconds, times the frame rate: 600 frames at
// 10 last 60 s, half is 30 s, the cap makes it 10 s and so frame 100. A rate of 0 gives no usable
// length, and frame 0 is taken.
TEST(VideoPreview, TakesTheFrameAtHalfTheLengthButNoLaterThanTenSeconds)
{
    test::TLeakCheck leaks;
    struct TCase {
        double Fps;
        int32_t Frames, Index;
        const char* Why;
    };
    const TCase cases[] = {
        {10, 600, 100, "a 60-second clip shows the frame at 10 seconds"},
        {10, 40, 20, "a 4-second clip the frame at 2 seconds"},
        {0, 40, 0, "an unknown frame rate gives the first frame"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TPaintedFrames> src = New<TPaintedFrames>(ClipParams(8, 6, c.Fps, c.Frames));
        TRef<TVideoPreviewImage> store = New<TVideoPreviewImage>(u"v.mp4", src.Get(), nullptr);
        store->GrabFrame();
        store->GrabFrame();  // once only
        EXPECT_EQ(src->Asked, (std::vector<int32_t>{c.Index}));
        EXPECT_EQ(src->RefCount(), 1) << "the store lets the source go";
    }
}

// The borders of a picture of w x h, cut from the strip scaled by k with a fraction c of its
// height cut away at top and bottom, as the picture (of the colour inside) should show them.
void ExpectStripBorders(const TBitmap* shown, int32_t w, int32_t h, double k, double c,
                        uint32_t inside = kGrey160)
{
    // For h = 48 and k = 1 the strip is 48 high and 48 x 58 / 187 = 14.9, so 15 wide; half is then
    // (15 - 2) / 2 = 6. For h = 40 and k = 1.4 it is 56 high and 17 wide, half is 7, and a c of
    // one seventh gives off = 8, which leaves 56 - 2 x 8 = 40 rows.
    const int32_t sh = int32_t(std::nearbyint(h * k));
    const int32_t sw = int32_t(std::nearbyint(sh * 58.0 / 187.0));
    TRef<TSysBitmap> scaled = CreateDirectSysBitmap(sw, sh, A8R8G8B8);
    StretchNearest32(FilmStripPicture(), scaled.Get());
    const int32_t half = (sw - 2) / 2, off = int32_t(std::nearbyint(sh * c));
    for (int32_t y = 0; y < h; ++y) {
        // The left border skips the strip's first column and is one column narrower than the right
        // one; column half - 1 already belongs to the picture.
        for (int32_t x = 0; x < half - 1; ++x)
            ASSERT_EQ(PixelAt(shown, x, y), PixelAt(scaled.Get(), 1 + x, off + y)) << x << "," << y;
        for (int32_t x = 0; x < half; ++x)
            ASSERT_EQ(PixelAt(shown, w - half + x, y), PixelAt(scaled.Get(), half + x, off + y))
                << x << "," << y;
        ASSERT_EQ(PixelAt(shown, half - 1, y), inside) << "the picture starts after the border";
    }
}

TEST(VideoPreview, FilmStripBordersAtTheSidesOfWhatIsShown)
{
    test::TLeakCheck leaks;
    ASSERT_TRUE(MediaBackEnd().FilmStrip);
    struct TCase {
        int32_t W, H;
        double K, C;
        const char* Why;
    };
    const TCase cases[] = {
        {64, 48, 1.0, 0.0, "4:3: the plain strip"},
        {64, 36, 1.0, 0.0, "exactly 16:9: still the plain strip"},
        {94, 40, 1.4, 1.0 / 7.0, "2.35:1: the strip scaled by 1.4, a seventh cut at each end"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TPaintedFrames> src = New<TPaintedFrames>(ClipParams(c.W, c.H, 10, 10));
        TRef<TVideoPreviewImage> store = New<TVideoPreviewImage>(u"v.mp4", src.Get(), nullptr);
        TBitmap* b = store->GetMipBitmap(0, nullptr, nullptr);
        ASSERT_EQ(b->Width(), c.W);
        ASSERT_EQ(b->Height(), c.H);
        EXPECT_EQ(b->PixelFormat(), A8R8G8B8);
        ExpectStripBorders(b, c.W, c.H, c.K, c.C);
        EXPECT_EQ(PixelAt(b, c.W / 2, c.H / 2), kGrey160);
    }
}

// By the formula in ExpectStripBorders with k = 1, a height of 9 gives a strip 3 wide and half =
// (3 - 2) / 2 = 0, and a height of 1 gives width 0 and half = -1, so border widths of zero and
// below have to be coped with. The picture must come back at the same size with its centre pixel
// unchanged.
TEST(VideoPreview, PicturesTooSmallForBordersStayAsTheyAre)
{
    test::TLeakCheck leaks;
    const TSize sizes[] = {{1, 1}, {3, 1}, {1000, 2}, {2, 9}};
    for (const TSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.Width << " x " << size.Height);
        TRef<TDirectBitmap> plain = New<TDirectBitmap>(size.Width, size.Height, A8R8G8B8);
        plain->FillRect(TRect{0, 0, size.Width, size.Height}, kGrey160);
        TRef<TSysBitmap> framed = AddFilmStrip(plain.Get(), false);
        ASSERT_EQ(framed->Width(), size.Width);
        ASSERT_EQ(framed->Height(), size.Height);
        EXPECT_EQ(PixelAt(framed.Get(), size.Width / 2, size.Height / 2), kGrey160);
    }
}

// A quarter-turned clip is framed in its coded position and then rotated, so the borders run along
// the top and bottom of what is shown, and 64 x 48 becomes 48 x 64.
TEST(VideoPreview, TurnedClipsGetTheirBordersBeforeTheTurn)
{
    test::TLeakCheck leaks;
    // The plain picture framed and turned by hand is what the store must show.
    TRef<TDirectBitmap> plain = New<TDirectBitmap>(64, 48, A8R8G8B8);
    plain->FillRect(TRect{0, 0, 64, 48}, kGrey160);
    TRef<TSysBitmap> framed = AddFilmStrip(plain.Get(), false);
    struct TCase {
        int32_t Rotation;
        const char* Why;
    };
    const TCase cases[] = {
        {90, "clockwise: borders along the top and bottom"},
        {-90, "-90 is taken as 90"},
        {270, "counter-clockwise"},
        {180, "upside down: borders stay at the sides"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TVideoParams p = ClipParams(64, 48, 10, 10);
        p.Rotation = c.Rotation;
        TRef<TPaintedFrames> src = New<TPaintedFrames>(p);
        TRef<TVideoPreviewImage> store = New<TVideoPreviewImage>(u"v.mp4", src.Get(), nullptr);
        TRef<TSysBitmap> want;
        if (c.Rotation == 180) {
            want = framed;  // turned first (the even picture stays as it is), then framed
        } else {
            want = CreateDirectSysBitmap(48, 64, A8R8G8B8);
            if (c.Rotation == 270)
                Rotate90CCW32(framed.Get(), want.Get());
            else
                Rotate90CW32(framed.Get(), want.Get());
        }
        // Params must carry the turned size before GetMipBitmap is called.
        EXPECT_EQ(store->Params.Width, want->Width());
        EXPECT_EQ(store->Params.Height, want->Height());
        TBitmap* b = store->GetMipBitmap(0, nullptr, nullptr);
        ASSERT_EQ(b->Width(), want->Width());
        ASSERT_EQ(b->Height(), want->Height());
        for (int32_t y = 0; y < b->Height(); ++y)
            for (int32_t x = 0; x < b->Width(); ++x)
                ASSERT_EQ(PixelAt(b, x, y), PixelAt(want.Get(), x, y)) << x << "," << y;
        // These two points guard the comparison itself: they show that the hand-made picture has
        // its border at the middle of the top edge and none at the middle of the left edge.
        if (c.Rotation != 180) {
            EXPECT_NE(PixelAt(b, 24, 0), kGrey160) << "a border on top";
            EXPECT_EQ(PixelAt(b, 0, 32), kGrey160) << "no border at the side";
        }
    }
}

TEST(VideoPreview, PackedFramesAndFramesThatCannotBeDecoded)
{
    test::TLeakCheck leaks;
    const TPlainPreviews plain;
    {
        SCOPED_TRACE("frames delivered as BGRA are shown as they are");
        TVideoParams p = ClipParams(16, 8, 10, 10);
        // Alpha makes the store ask for a direct packed plane, so the source paints Bgra instead
        // of luma and chroma.
        p.HasAlpha = true;
        TRef<TPaintedFrames> src = New<TPaintedFrames>(p);
        TRef<TVideoPreviewImage> store = New<TVideoPreviewImage>(u"v.mov", src.Get(), nullptr);
        TBitmap* b = store->GetMipBitmap(0, nullptr, nullptr);
        EXPECT_EQ(PixelAt(b, 0, 0), 0xFF1E140Au);
        EXPECT_EQ(PixelAt(b, 15, 7), 0xFF1E140Au);
    }
    {
        SCOPED_TRACE("a frame that cannot be reached shows the all-zero planes");
        TRef<TPaintedFrames> src = New<TPaintedFrames>(ClipParams(16, 8, 10, 10));
        // The source would still paint luma 160 if ReadYUV were called, so a match with the
        // converted zero picture shows that a failed decode is not followed by a read.
        src->Fail = true;
        TRef<TVideoPreviewImage> store = New<TVideoPreviewImage>(u"v.mov", src.Get(), nullptr);
        TBitmap* b = store->GetMipBitmap(0, nullptr, nullptr);
        TRef<TDirectYUVImage> zero = New<TDirectYUVImage>(src->Params);
        TRef<TDirectBitmap> want = YuvFrameToBitmap(zero.Get(), false);
        EXPECT_EQ(PixelAt(b, 3, 3), PixelAt(want.Get(), 3, 3));
        EXPECT_EQ(store->GetMipBitmap(1, nullptr, nullptr)->Width(), 8) << "levels are derived";
    }
}


TEST(VideoPreview, ShownAspectAndWideGamutColours)
{
    test::TLeakCheck leaks;
    const TPlainPreviews plain;
    {
        SCOPED_TRACE("a square frame shown as 16:9 is stretched to 85 x 48");
        TVideoParams p = ClipParams(48, 48, 10, 10);
        p.AspectKind = 2;
        TRef<TPaintedFrames> src = New<TPaintedFrames>(p);
        TRef<TVideoPreviewImage> store = New<TVideoPreviewImage>(u"v.mp4", src.Get(), nullptr);
        TBitmap* b = store->GetMipBitmap(0, nullptr, nullptr);
        // The width becomes 48 x 16 / 9 = 85.3, so 85, and the height is kept; the opposite
        // corners show that the stretch reaches the edges.
        ASSERT_EQ(b->Width(), 85);
        ASSERT_EQ(b->Height(), 48);
        EXPECT_EQ(PixelAt(b, 0, 0), kGrey160);
        EXPECT_EQ(PixelAt(b, 84, 47), kGrey160);
    }
    {
        SCOPED_TRACE("BT.2020 grey goes from its 2.4 gamma to the sRGB curve and stays grey");
        TVideoParams p = ClipParams(8, 8, 10, 10);
        p.WideGamut = 1;
        TRef<TPaintedFrames> src = New<TPaintedFrames>(p);
        TRef<TVideoPreviewImage> store = New<TVideoPreviewImage>(u"v.mp4", src.Get(), nullptr);
        const uint32_t px = PixelAt(store->GetMipBitmap(0, nullptr, nullptr), 4, 4);
        const int b = int(px & 0xFF), g = int((px >> 8) & 0xFF), r = int((px >> 16) & 0xFF);
        // 168 / 255 = 0.659 at gamma 2.4 is 0.368 linear, which the sRGB curve writes as 163.
        EXPECT_NEAR(g, 163, 2);
        // The tolerance of 2 on green covers rounding in the two curves, while 1 between the
        // channels keeps the result a neutral grey.
        EXPECT_NEAR(b, g, 1);
        EXPECT_NEAR(r, g, 1);
    }
}

// The preview loader over the program's own video openers.
class VideoPreviewFile : public testing::Test {
protected:
    // The openers need FFmpeg loaded; an ASSERT that fails here also skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(LoadFFMpeg(0));
    }
};

// Four seconds at 2 fps whose frame n has the luma 8n (lossless, so the frame is known by it),
// in a file whose extension is upper-case.
std::u16string NumberedClip()
{
    return test::MediaFixture(
        "clip.MKV", "ffmpeg -nostdin -y -f lavfi -i color=c=black:s=64x48:r=2:d=4 "
                    "-vf geq=lum='N*8':cb=128:cr=128 -pix_fmt yuv420p -c:v ffv1 -f matroska {out}");
}

TEST_F(VideoPreviewFile, AVideoFileShowsItsMiddleFrameInTheFilmStrip)
{
    const std::u16string clip = NumberedClip();
    // Starts after the clip is made, so the fixture's own allocations are outside the check.
    test::TLeakCheck leaks;
    {
        SCOPED_TRACE("opened by name: the loader owns the stream, the frame comes on request");
        TRef<TImage> image = LoadImageFromFile(clip);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Params.Width, 64);
        EXPECT_EQ(image->Params.Height, 48);
        TBitmap* b = image->GetBitmap();
        // Frame 4 (2 seconds in) has the luma 32: full-range grey (32 - 16) x 255 / 219.
        EXPECT_EQ(PixelAt(b, 32, 24), 0xFF131313u);
        ExpectStripBorders(b, 64, 48, 1.0, 0.0, 0xFF131313u);
    }
    {
        SCOPED_TRACE("the caller's stream: the frame is taken at once");
        TRef<TFileStream> file = OpenFileStreamRead(clip);
        ASSERT_TRUE(file);
        TRef<TImage> image = LoadImageFromStreamNoOwn(file.Get(), clip);
        ASSERT_TRUE(image);
        // Drops the caller's stream before the picture is read, since the picture must not depend
        // on the caller keeping it.
        file = nullptr;
        EXPECT_EQ(PixelAt(image->GetBitmap(), 32, 24), 0xFF131313u);
    }
}

// A refusal must leave the stream as the next loader expects it: at the same position, here 5 so
// that a plain rewind would show, and with the test's reference still the one that counts. The
// reference is checked both when the hooks reject the bytes and when the table has no VideoOpen at
// all.
TEST_F(VideoPreviewFile, WhatNoVideoHookOpensIsLeftToTheNextLoader)
{
    test::TLeakCheck leaks;
    TRef<TMemoryStream> bytes = New<TMemoryStream>();
    const uint8_t junk[64] = {1, 2, 3};
    bytes->Write(junk, sizeof junk);
    bytes->SetPosition(5);
    EXPECT_FALSE(LoadVideoPreviewStore(bytes.Get(), u"junk.mp4", true, nullptr));
    EXPECT_EQ(bytes->GetPosition(), 5);
    EXPECT_EQ(bytes->RefCount(), 1) << "a refused stream is not released";
    TMediaBackEnd noVideo = MediaBackEnd();
    noVideo.VideoOpen = nullptr;
    const TBackEndScope<TMediaBackEnd> scope(MediaBackEnd(), noVideo);
    EXPECT_FALSE(LoadVideoPreviewStore(bytes.Get(), u"junk.mp4", true, nullptr));
    EXPECT_EQ(bytes->RefCount(), 1);
}

}  // namespace
}  // namespace kov

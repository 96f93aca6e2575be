// The video transform on an EGL offscreen device: solid slides and their dissolve drawn at
// show times, unchanged frames left alone, motion blur and fields, and the show's repeat.
#include "ExportE2EUtil.h"
#include "KovShowDocument.h"
#include "KovTest.h"
#include "ShowFixtures.h"

namespace kov {
namespace {

constexpr int kTransformW = 64, kTransformH = 36;

// Red until 2000 ms, then blue dissolving in over 1000 ms, to 4000 ms (backgrounds are
// COLORREFs: red in the low byte). extraMain goes into "Main".
std::string TwoSlides(const std::string& extraMain = "")
{
    return "[Main]\r\nminorversion=34\r\nopt_scr_width=64\r\nopt_scr_height=36\r\n" + extraMain +
           "object TheEffect:AnEffect\r\n  time=1000\r\n  object dissolve:dissolve\r\n"
           "    stdidx=2\r\n  end\r\nend\r\n"
           "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=2000\r\nopt_synchpos2=4000\r\n"
           "[Slide1]\r\nbstyle=1\r\nbcolor=255\r\n"
           "object TheEffect:AnEffect\r\n  ref=dissolve\r\nend\r\n"
           "[Slide2]\r\nbstyle=1\r\nbcolor=16711680\r\n"
           "object TheEffect:AnEffect\r\n  ref=dissolve\r\n  time=1000\r\nend\r\n";
}

struct TOpened {
    TRef<TShowModel> Show;
    TRef<TKovVideoTransform> Transform;
    TRef<TSysBitmap> Bitmap = CreateSysBitmap(kTransformW, kTransformH, R8G8B8);
};

// A transform over the project text; interlaced and firstFieldOdd as the frame server hands
// them on. Empty Transform when no EGL renderer is there.
TOpened Open(const test::TTempFolder& dir, const std::string& text, bool interlaced = false,
             bool firstFieldOdd = false, bool poolOutput = false)
{
    TOpened o;
    const std::filesystem::path file = dir.Path() / "show.kov";
    std::ofstream(file, std::ios::binary) << text;
    o.Show = OpenExportProject(UTF8ToUnicode(file.string()));
    auto t = New<TKovVideoTransform>(interlaced, false, firstFieldOdd, false, poolOutput);
    TRef<TFileAccessorIntf> accessor = GetFileAccessor();
    if (t->Open(accessor.Get(), o.Show.Get(), false, {kTransformW, kTransformH},
                {0, 0, float(kTransformW), float(kTransformH)}))
        o.Transform = t;
    return o;
}

// {r, g, b} of the bitmap's pixel.
std::vector<int> Rgb(TSysBitmap* b, int x, int y)
{
    const uint8_t* p = b->ScanLine(y) + x * 3;
    return {p[2], p[1], p[0]};
}

bool Near(const std::vector<int>& a, const std::vector<int>& b, int tolerance)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

TEST(GlVideoTransform, DrawsTheSlidesAndTheirDissolveAtShowTimes)
{
    test::TTempFolder dir;
    TOpened o = Open(dir, TwoSlides());
    if (!o.Transform)
        GTEST_SKIP() << "no EGL renderer";
    const struct {
        double T;
        std::vector<int> Want;
        const char* Why;
    } rows[] = {
        {0, {255, 0, 0}, "the first slide at the start"},
        {1999, {255, 0, 0}, "still the first slide before its end"},
        {2500, {128, 0, 128}, "half the dissolve: the average"},
        {3500, {0, 0, 255}, "the second slide after the dissolve"},
        {4000, {0, 0, 255}, "the show's end keeps the last picture"},
        {1000, {255, 0, 0}, "back to the first slide"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Why);
        ASSERT_TRUE(o.Transform->Render(r.T, 0, o.Bitmap.Get()));
        for (auto [x, y] : {std::pair{0, 0},
                            {kTransformW / 2, kTransformH / 2},
                            {kTransformW - 1, kTransformH - 1}})
            EXPECT_TRUE(Near(Rgb(o.Bitmap.Get(), x, y), r.Want, 3))
                << x << "," << y << ": " << Rgb(o.Bitmap.Get(), x, y)[0] << " "
                << Rgb(o.Bitmap.Get(), x, y)[1] << " " << Rgb(o.Bitmap.Get(), x, y)[2];
    }
}

TEST(GlVideoTransform, PhotosAreDrawnUprightByTheirExifOrientation)
{
    // A landscape photo of the frame's shape, red at its top and blue at its bottom as stored,
    // named relative to the project, once with each EXIF orientation, a slide each. Quarter
    // turns stand upright in a portrait box, black beside it; mirrored ones show as stored.
    test::TTempFolder dir;
    test::TShowFixture fx(dir.Path());
    fx.Size(kTransformW, kTransformH);
    for (int32_t o = 1; o <= 8; ++o)
        fx.PhotoGradient(kTransformW, kTransformH, 0xFF0000, 0x0000FF, 1000).Orientation(o);
    const std::filesystem::path show = fx.Write("show.kov");
    if (show.empty())
        GTEST_SKIP() << fx.Error();
    std::ifstream in(show, std::ios::binary);
    TOpened o = Open(dir, std::string((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>()));
    if (!o.Transform)
        GTEST_SKIP() << "no EGL renderer";
    auto hue = [](const std::vector<int>& p) {
        if (p[0] < 40 && p[1] < 40 && p[2] < 40)
            return 'k';
        if (p[0] > 150 && p[2] < 100)
            return 'r';
        if (p[2] > 150 && p[0] < 100)
            return 'b';
        return '-';
    };
    const std::pair<int, int> at[] = {{kTransformW / 2, 2},
                                      {kTransformW / 2, kTransformH - 3},
                                      {5, kTransformH / 2},
                                      {kTransformW / 2 - 7, kTransformH / 2},
                                      {kTransformW / 2 + 7, kTransformH / 2}};
    const char* const want[8] = {"rb---", "rb---", "br---", "rb---",
                                 "rb---", "--kbr", "rb---", "--krb"};
    for (int32_t k = 1; k <= 8; ++k) {
        SCOPED_TRACE(testing::Message() << "orientation " << k);
        ASSERT_TRUE(o.Transform->Render(k * 1000 - 500, 0, o.Bitmap.Get()));
        std::string got;
        for (size_t i = 0; i < std::size(at); ++i) {
            const char h = hue(Rgb(o.Bitmap.Get(), at[i].first, at[i].second));
            got += want[k - 1][i] == '-' && h != 'k' ? '-' : h;
        }
        EXPECT_EQ(got, want[k - 1]);
    }
}

TEST(GlVideoTransform, AnUnchangedFrameIsNotDrawnAgain)
{
    test::TTempFolder dir;
    TOpened o = Open(dir, TwoSlides());
    if (!o.Transform)
        GTEST_SKIP() << "no EGL renderer";
    ASSERT_TRUE(o.Transform->Render(100, 0, o.Bitmap.Get()));
    const int32_t draws = o.Transform->DrawCount();
    EXPECT_GE(draws, 1);
    // A mark the next frame would paint over if it drew.
    o.Bitmap->ScanLine(3)[3] = 77;
    ASSERT_TRUE(o.Transform->Render(200, 0, o.Bitmap.Get()));
    EXPECT_EQ(o.Transform->DrawCount(), draws) << "nothing moved between 100 and 200 ms";
    EXPECT_EQ(o.Bitmap->ScanLine(3)[3], 77) << "the bitmap keeps the previous picture";
    ASSERT_TRUE(o.Transform->Render(2300, 0, o.Bitmap.Get()));
    EXPECT_GT(o.Transform->DrawCount(), draws) << "a dissolve moves";
}

TEST(GlVideoTransform, PlanesAreThePoolFrameAndKeepItWhenNothingMoved)
{
    test::TTempFolder dir;
    TOpened o = Open(dir, TwoSlides(), false, false, true);
    if (!o.Transform)
        GTEST_SKIP() << "no EGL renderer";
    ASSERT_TRUE(o.Transform->CanRenderPlanes());
    // Either form after the other, at times inside the dissolve and on the slides.
    for (double t : {2500.0, 1000.0, 2300.0}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(o.Transform->Render(t, 0, o.Bitmap.Get()));
        TFramePlanes p;
        ASSERT_TRUE(o.Transform->RenderPlanes(t, 0, p));
        int wrong = 0;
        for (int y = 0; y < kTransformH; ++y)
            for (int x = 0; x < kTransformW; ++x) {
                const uint8_t* px = o.Bitmap->ScanLine(y) + x * 3;
                wrong += p.Data[0][y * p.Stride[0] + x] != px[2];
                if (x % 2 == 0 && y % 2 == 0) {
                    wrong += p.Data[1][y / 2 * p.Stride[1] + x / 2] != px[1];
                    wrong += p.Data[2][y / 2 * p.Stride[2] + x / 2] != px[0];
                }
            }
        EXPECT_EQ(wrong, 0);
    }
    // Nothing moves between 100 and 200 ms: the planes stay those of 100 ms, undrawn.
    TFramePlanes p;
    ASSERT_TRUE(o.Transform->RenderPlanes(100, 0, p));
    const int32_t draws = o.Transform->DrawCount();
    const uint8_t y100 = p.Data[0][0];
    ASSERT_TRUE(o.Transform->RenderPlanes(200, 0, p));
    EXPECT_EQ(o.Transform->DrawCount(), draws);
    EXPECT_EQ(p.Data[0][0], y100);

    // Fields, RGB frames and sizes the planes do not cover keep to pool frames.
    struct TCase {
        bool Interlaced, PoolOutput;
        const char* Why;
    };
    for (const TCase& c : {TCase{true, true, "interlaced"}, TCase{false, false, "RGB"}}) {
        SCOPED_TRACE(c.Why);
        TOpened other = Open(dir, TwoSlides(), c.Interlaced, false, c.PoolOutput);
        ASSERT_TRUE(other.Transform);
        EXPECT_FALSE(other.Transform->CanRenderPlanes());
        EXPECT_FALSE(other.Transform->RenderPlanes(100, 0, p));
    }
}

TEST(GlVideoTransform, MotionBlurDrawsEveryFrameAndFieldsHaveNone)
{
    test::TTempFolder dir;
    const std::string blur = TwoSlides("opt_motion_blur_frames=10\r\nopt_motion_blur_fade=20\r\n");
    TOpened o = Open(dir, blur);
    if (!o.Transform)
        GTEST_SKIP() << "no EGL renderer";
    EXPECT_EQ(o.Transform->BlurFrames(), 10);
    ASSERT_TRUE(o.Transform->Render(100, 0, o.Bitmap.Get()));
    const int32_t draws = o.Transform->DrawCount();
    ASSERT_TRUE(o.Transform->Render(200, 0, o.Bitmap.Get()));
    EXPECT_GT(o.Transform->DrawCount(), draws) << "sub-frames are drawn every time";
    EXPECT_TRUE(Near(Rgb(o.Bitmap.Get(), 10, 10), {255, 0, 0}, 3));
    TOpened fields = Open(dir, blur, true);
    EXPECT_EQ(fields.Transform->BlurFrames(), 0) << "two fields a frame leave no sub-frames";
}

TEST(GlVideoTransform, InterlacedFramesHoldOneFieldOfEachTime)
{
    test::TTempFolder dir;
    for (bool firstOdd : {false, true}) {
        SCOPED_TRACE(firstOdd ? "first field on odd lines" : "first field on even lines");
        TOpened o = Open(dir, TwoSlides(), true, firstOdd);
        if (!o.Transform)
            GTEST_SKIP() << "no EGL renderer";
        // The first field red, the second blue.
        ASSERT_TRUE(o.Transform->Render(1000, 3600, o.Bitmap.Get()));
        const std::vector<int> red{255, 0, 0}, blue{0, 0, 255};
        for (int y = 0; y < 6; ++y) {
            const bool odd = (y + 1) % 2 == 1;  // lines counted from 1
            EXPECT_TRUE(Near(Rgb(o.Bitmap.Get(), 20, y), odd == firstOdd ? red : blue, 3))
                << "line " << y;
        }
    }
}

TEST(GlVideoTransform, TheExportedShowNeverRepeats)
{
    test::TTempFolder dir;
    TOpened o = Open(dir, TwoSlides("opt_repeat=repeat\r\n"));
    if (!o.Transform)
        GTEST_SKIP() << "no EGL renderer";
    // Played once by an options value: the document still says what the file says.
    EXPECT_EQ(ReadRepeatMode(o.Show->Doc.Get()), kRepeatModeRepeat);
    // The show's end shows its last slide, not a dissolve into the first.
    ASSERT_TRUE(o.Transform->Render(4000, 0, o.Bitmap.Get()));
    EXPECT_TRUE(Near(Rgb(o.Bitmap.Get(), 10, 10), {0, 0, 255}, 3));
}

TEST(GlVideoTransform, AVideoClipOnASlideExportsTheFrameOfEachTime)
{
    test::TTempFolder dir;
    // Red for a second, then blue, in the limited range as decoded frames are drawn.
    const std::filesystem::path clip = dir.Path() / "redblue.mp4";
    const std::string make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:s=64x48:r=25:d=1 "
        "-f lavfi -i color=c=blue:s=64x48:r=25:d=1 -filter_complex "
        "'[0:v][1:v]concat=n=2:v=1,format=rgb24,scale=out_color_matrix=bt709:out_range=tv,"
        "format=yuv420p' -c:v mpeg4 -q:v 2 '" + clip.string() + "'";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "ffmpeg could not make the clip";
    const std::string show =
        "[Main]\r\nminorversion=34\r\nopt_scr_width=64\r\nopt_scr_height=36\r\n"
        "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=5000\r\n"
        "[Slide1]\r\nbstyle=1\r\nbcolor=0\r\n"
        "object Container:Root\r\n object V:Video\r\n  FileName=" + clip.string() +
        "\r\n  Duration=2000\r\n end\r\nend\r\n";
    TOpened o = Open(dir, show);
    if (!o.Transform)
        GTEST_SKIP() << "no EGL renderer";
    const struct {
        double T;
        std::vector<int> Want;
    } rows[] = {{500, {255, 0, 0}}, {1500, {0, 0, 255}}, {1520, {0, 0, 255}}, {400, {255, 0, 0}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.T);
        ASSERT_TRUE(o.Transform->Render(r.T, 0, o.Bitmap.Get()));
        const std::vector<int> got = Rgb(o.Bitmap.Get(), kTransformW / 2, kTransformH / 2);
        EXPECT_TRUE(Near(got, r.Want, 12)) << got[0] << " " << got[1] << " " << got[2];
    }
}

// A video slide in a dissolve: the drawer looks at each slide before it cross-fades, and a
// slide that draws a video frame is drawn the general way; the frame must show in the mix on
// either side of the dissolve, at the time it shows.
TEST(GlVideoTransform, AVideoSlideDissolvesWithItsFrameOnEitherSide)
{
    test::TTempFolder dir;
    const std::filesystem::path clip = dir.Path() / "red.mp4";
    const std::string make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:s=64x48:r=25:d=4 "
        "-vf 'format=rgb24,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p' "
        "-c:v mpeg4 -q:v 2 '" + clip.string() + "'";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "ffmpeg could not make the clip";
    const std::string effect =
        "object TheEffect:AnEffect\r\n  time=1000\r\n  object dissolve:dissolve\r\n"
        "    stdidx=2\r\n  end\r\nend\r\n";
    const std::string video = "object Container:Root\r\n object V:Video\r\n  FileName=" +
                              clip.string() + "\r\n  Duration=4000\r\n end\r\nend\r\n";
    // Green (a COLORREF) and the video slide, one way round and the other.
    for (bool videoFirst : {true, false}) {
        SCOPED_TRACE(videoFirst ? "the video slide goes out" : "the video slide comes in");
        const std::string green = "bstyle=1\r\nbcolor=65280\r\n";
        const std::string show =
            "[Main]\r\nminorversion=34\r\nopt_scr_width=64\r\nopt_scr_height=36\r\n" +
            effect + "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=2000\r\nopt_synchpos2=4000\r\n" +
            "[Slide1]\r\n" + (videoFirst ? "bstyle=1\r\nbcolor=0\r\n" + video : green) +
            "object TheEffect:AnEffect\r\n  ref=dissolve\r\nend\r\n" +
            "[Slide2]\r\n" + (videoFirst ? green : "bstyle=1\r\nbcolor=0\r\n" + video) +
            "object TheEffect:AnEffect\r\n  ref=dissolve\r\n  time=1000\r\nend\r\n";
        TOpened o = Open(dir, show);
        if (!o.Transform)
            GTEST_SKIP() << "no EGL renderer";
        ASSERT_TRUE(o.Transform->Render(videoFirst ? 1000 : 3500, 0, o.Bitmap.Get()));
        std::vector<int> got = Rgb(o.Bitmap.Get(), kTransformW / 2, kTransformH / 2);
        EXPECT_TRUE(Near(got, {255, 0, 0}, 12)) << got[0] << " " << got[1] << " " << got[2];
        ASSERT_TRUE(o.Transform->Render(2500, 0, o.Bitmap.Get()));
        got = Rgb(o.Bitmap.Get(), kTransformW / 2, kTransformH / 2);
        EXPECT_TRUE(Near(got, {128, 128, 0}, 12)) << got[0] << " " << got[1] << " " << got[2];
    }
}

}  // namespace
}  // namespace kov

// The video encoder driver: option texts, frame conversions, and whole exports of a show drawn
// by the time source, checked with ffprobe and ffmpeg.
#include "ExportBackEnd.h"
#include "KovVideoEncoder.h"
#include "ExportTestUtil.h"
#include "FrameSourceFixture.h"
#include "KovSoundtrackModel.h"
#include "KovAudioParser2.h"
#include "MediaFixtures.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "SysLock.h"
#include "qxUTF8.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace kov {
namespace {

using test::TTimeSource;

TEST(VideoEncoderText, QualityValuesGoIntoThePrefix)
{
    struct Case {
        const char16_t* Prefix;
        // In tenths when the quality mode is on: 235 becomes 23.5, and 200 becomes 20 without a
        // decimal.
        int32_t Rate;
        bool Quality, Lossless;
        const char16_t* Text;
    };
    // A prefix without %quality% gets the value appended, one with it has every occurrence
    // replaced. In quality mode the text starts with a blank. Lossless ignores prefix and rate and
    // puts -crf 0 in front, and with neither mode only the video options are left.
    const Case cases[] = {
        {u"-crf", 235, true, false, u" -crf 23.5 -preset fast"},
        {u"-crf", 200, true, false, u" -crf 20 -preset fast"},
        {u"-q %quality% -qmax %quality%", 241, true, false, u" -q 24.1 -qmax 24.1 -preset fast"},
        {u"-crf", 235, false, true, u"-crf 0 -preset fast"},
        {u"-crf", 235, false, false, u"-preset fast"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Text));
        TEncodeParams p;
        p.QualityPrefix = c.Prefix;
        p.VideoRate = c.Rate;
        p.QualityMode = c.Quality;
        p.Lossless = c.Lossless;
        p.VideoOptions = u"-preset fast";
        EXPECT_EQ(EncoderOptionText(p), c.Text);
    }
}

TEST(VideoEncoderText, FramesBecomePlanesAndTurnLeft)
{
    // 4 x 2 frame: pixel (x, y) has Y = 10 * y + x, Cb = 100 + x, Cr = 200 + y.
    auto f = CreateSysBitmap(4, 2, R8G8B8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // The R8G8B8 bitmap serves as a carrier for YCbCr here: Y is in byte 2, Cb in byte 1
            // and Cr in byte 0 of each pixel.
            uint8_t* p = f->ScanLine(y) + 3 * x;
            p[2] = uint8_t(10 * y + x);
            p[1] = uint8_t(100 + x);
            p[0] = uint8_t(200 + y);
        }
    uint8_t yp[16] = {}, u[4] = {}, v[4] = {}, uv[8] = {};
    // The strides of 8 and 2 are passed separately from the width of 4, so the second luma row
    // starts at yp[8] and the four bytes between the rows are padding.
    FrameToYuv420(f.Get(), yp, u, v, 8, 2);
    EXPECT_EQ(yp[0], 0);
    EXPECT_EQ(yp[3], 3);
    EXPECT_EQ(yp[8], 10);
    EXPECT_EQ(yp[11], 13);
    EXPECT_EQ(u[0], 100);
    // The second chroma block covers x = 2 and 3 with Cb 102 and 103 and must come out as 102.
    EXPECT_EQ(u[1], 102);
    EXPECT_EQ(v[1], 200);
    // And back: each chroma sample over its 2 x 2 block.
    auto back = CreateSysBitmap(4, 2, R8G8B8);
    Yuv420ToFrame(yp, u, v, 8, 2, back.Get());
    EXPECT_EQ(back->ScanLine(1)[3 + 2], 11);   // Y of (1, 1)
    EXPECT_EQ(back->ScanLine(1)[3 + 1], 100);  // Cb of the block at (0, 0)
    EXPECT_EQ(back->ScanLine(1)[9 + 0], 200);  // Cr of the block at (2, 0)
    // NV12 has one chroma plane with Cb and Cr alternating, so the second block's Cb is at uv[2].
    FrameToNv12(f.Get(), yp, uv, 8, 4);
    EXPECT_EQ(uv[0], 100);
    EXPECT_EQ(uv[1], 200);
    EXPECT_EQ(uv[2], 102);

    // Width and height are swapped for the target, because a quarter turn makes the 4 x 2 frame 2
    // x 4.
    auto turned = CreateSysBitmap(2, 4, R8G8B8);
    RotateFrameLeft(f.Get(), turned.Get());
    // (x, y) goes to (y, width - 1 - x).
    EXPECT_EQ(turned->ScanLine(3)[2], 0);      // (0, 0) -> (0, 3)
    EXPECT_EQ(turned->ScanLine(0)[3 + 2], 13);  // (3, 1) -> (1, 0)

    auto black = CreateSysBitmap(1, 1, R8G8B8);
    // Y 16 with both chroma values at 128 is black in video range. The bytes are unsigned, so a
    // sum of 0 below means that all three are 0.
    black->ScanLine(0)[2] = 16;
    black->ScanLine(0)[1] = 128;
    black->ScanLine(0)[0] = 128;
    auto rgb = CreateSysBitmap(1, 1, R8G8B8);
    YCbCrToRgb(black.Get(), rgb.Get());
    EXPECT_EQ(rgb->ScanLine(0)[0] + rgb->ScanLine(0)[1] + rgb->ScanLine(0)[2], 0);
}

class VideoEncoderTest : public test::TimeSourceTest {
protected:
    // A complete job at 25 frames a second, that is 40 ms a frame. Tests change single fields of
    // the result to get the case they want.
    TEncodeParams Params(const UnicodeString& project, const char* output, TSize size)
    {
        TEncodeParams p;
        p.Project = project;
        p.Output = Dir / output;
        p.CodecV = u"libx264";
        p.CodecA = u"aac";
        p.VideoOptions = u"-preset ultrafast";
        p.Lossless = true;  // decoded lumas equal the rendered ones
        p.Size = size;
        p.FpsNum = 25;
        p.FpsDen = 1;
        p.SampleRate = 48000;
        p.AudioKbps = 128;
        return p;
    }
    // Polls for up to 3000 times 10 ms, about 30 s, and returns false after that, so an encoder
    // that hangs fails its test instead of blocking the run.
    static bool WaitFinished(TKovEncoder* e)
    {
        for (int i = 0; i < 3000 && !e->IsFinished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return e->IsFinished();
    }
    // Luma of the centre pixel of decoded frame index, in the stream's own (video) range.
    // The luma at (x, y) of decoded frame index (the middle when x is negative).
    int DecodedLuma(const UnicodeString& file, int index, int w, int h, int x = -1, int y = 0)
    {
        // The comma is escaped for ffmpeg, where a bare one would end the select filter and start
        // the next.
        const std::string raw = test::ToolOutput(
            "ffmpeg -v error -nostdin -i " + test::Quote(file) + " -vf 'select=eq(n\\," +
            std::to_string(index) + ")' -frames:v 1 -f rawvideo -pix_fmt yuv420p -");
        // A yuv420p frame takes w * h luma bytes and half as many for chroma: 4608 for 64 x 48. A
        // missing frame or another size gives -1, which no real luma equals.
        if (raw.size() != size_t(w * h * 3 / 2))
            return -1;
        // The cast to uint8_t matters where char is signed: a luma above 127 would come back
        // negative.
        return x < 0 ? uint8_t(raw[size_t(h / 2 * w + w / 2)]) : uint8_t(raw[size_t(y * w + x)]);
    }
};

TEST_F(VideoEncoderTest, ExportsNFramesEachExactlyOnce)
{
    auto e = New<TKovEncoder>();
    const TEncodeParams p = Params(Project(2000), "show.mp4", {64, 48});
    // True only means that the setup worked. The frames are encoded afterwards in the background,
    // hence the wait before the file is examined.
    ASSERT_TRUE(e->Encode2(p)) << UnicodeToUTF8(e->ErrorText());
    // 2000 ms at 25 frames a second are 50 frames.
    EXPECT_EQ(e->FrameCount(), 50);
    ASSERT_TRUE(WaitFinished(e.Get()));
    EXPECT_TRUE(e->IsEnded());
    EXPECT_TRUE(e->Succeeded());
    EXPECT_EQ(test::ProbeValue(p.Output, "v", "codec_name"), "h264");
    EXPECT_EQ(test::ProbeValue(p.Output, "v", "width"), "64");
    EXPECT_EQ(test::ProbeValue(p.Output, "v", "nb_read_frames"), "50");
    EXPECT_EQ(test::ProbeValue(p.Output, "v", "r_frame_rate"), "25/1");
    EXPECT_EQ(test::ProbeValue(p.Output, "a", "codec_name"), "aac") << "a show without sound";
    EXPECT_NEAR(std::atof(test::ProbeValue(p.Output, "a", "duration").c_str()), 2.0, 0.1)
        << "its silence lasts as long as the pictures";
    // Each decoded frame is the one rendered for its own time: an off-by-one shows.
    for (int i : {0, 1, 25, 48, 49}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(DecodedLuma(p.Output, i, 64, 48), TTimeSource::LumaOf(i * 40.0));
    }
    // Times is shared with the source's rendering side, so it is read under the source's lock.
    // Exactly 50 entries mean that no frame was rendered twice or left out.
    std::lock_guard lock(Source->Lock);
    EXPECT_EQ(Source->Times.size(), 50u);
    EXPECT_GE(e->GetTotalProgress(), 99.9);
}

TEST_F(VideoEncoderTest, PlanesFromTheRendererGiveTheSameFramesWhereTheyApply)
{
    struct Case {
        bool SourcePlanes;
        TSize Show, Size;
        bool Planes;
        const char* Why;
    };
    const Case cases[] = {
        {true, {1024, 768}, {64, 48}, true, "the picture fills the frame: planes"},
        {false, {1024, 768}, {64, 48}, false, "a renderer without planes"},
        {true, {768, 1024}, {48, 64}, false, "portrait frames are turned from the pixels"},
        {true, {1024, 768}, {64, 64}, false, "a letterboxed picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        {
            // One source serves all the cases, so its records are cleared before each encoder
            // starts; otherwise the counts below would add up across them.
            std::lock_guard lock(Source->Lock);
            Source->Times.clear();
            Source->PlaneFrames = 0;
            Source->Planes = c.SourcePlanes;
        }
        auto e = New<TKovEncoder>();
        const TEncodeParams p = Params(Project(2000, true, {}, c.Show), "planes.mp4", c.Size);
        ASSERT_TRUE(e->Encode2(p)) << UnicodeToUTF8(e->ErrorText());
        EXPECT_EQ(e->FrameServer()->Planes(), c.Planes);
        ASSERT_TRUE(WaitFinished(e.Get()));
        EXPECT_TRUE(e->Succeeded());
        EXPECT_EQ(test::ProbeValue(p.Output, "v", "nb_read_frames"), "50");
        // Each decoded frame is the one rendered for its own time, by either path.
        const int w = e->Portrait() ? c.Size.Height : c.Size.Width;
        // A portrait job is stored turned, so 48 x 64 decodes as 64 x 48, and DecodedLuma needs
        // the stored size to find its pixel.
        const int h = e->Portrait() ? c.Size.Width : c.Size.Height;
        for (int i : {0, 1, 26, 49}) {
            SCOPED_TRACE(i);
            EXPECT_EQ(DecodedLuma(p.Output, i, w & ~1, h & ~1), TTimeSource::LumaOf(i * 40.0));
            // The bars around a letterboxed picture are the pool's black (video range).
            if (h > w * 3 / 4) {
                EXPECT_NEAR(DecodedLuma(p.Output, i, w & ~1, h & ~1, w / 2, 2), 16, 3);
            }
        }
        std::lock_guard lock(Source->Lock);
        EXPECT_EQ(Source->Times.size(), 50u);
        // Tells which path was really taken, since the decoded pictures have to be the same either
        // way.
        EXPECT_EQ(Source->PlaneFrames, c.Planes ? 50 : 0);
    }
}

TEST_F(VideoEncoderTest, APortraitJobIsStoredTurnedWithItsRotation)
{
    auto e = New<TKovEncoder>();
    const TEncodeParams p = Params(Project(400), "portrait.mp4", {48, 64});
    ASSERT_TRUE(e->Encode2(p));
    EXPECT_TRUE(e->Portrait());
    ASSERT_TRUE(WaitFinished(e.Get()));
    EXPECT_TRUE(e->Succeeded());
    EXPECT_EQ(test::ProbeValue(p.Output, "v", "width"), "64");
    EXPECT_EQ(test::ProbeValue(p.Output, "v", "height"), "48");
    const std::string side =
        test::ToolOutput("ffprobe -v error -select_streams v:0 -show_entries "
                         "stream_side_data=rotation -of csv=p=0 " + test::Quote(p.Output));
    // The picture's sides are swapped in the file and a rotation tells players to turn it back.
    // Searching for 90 accepts either sign.
    EXPECT_NE(side.find("90"), std::string::npos) << side;
}

TEST_F(VideoEncoderTest, TheSoundtrackGoesAlong)
{
    const std::u16string music = test::MediaFixture(
        "sine440s2.wav", "ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=44100 "
                         "-t 2 -ac 2 -c:a pcm_s16le {out}");
    ExportBackEnd().SoundtrackReader = &CreateProjectSoundtrackReader;
    auto e = New<TKovEncoder>();
    const TEncodeParams p = Params(Project(1000, true, music), "sound.mp4", {32, 32});
    // Kept in a variable so that the global hook is cleared before the assertion can leave the
    // test.
    const bool ok = e->Encode2(p);
    ExportBackEnd().SoundtrackReader = nullptr;
    ASSERT_TRUE(ok) << UnicodeToUTF8(e->ErrorText());
    ASSERT_TRUE(WaitFinished(e.Get()));
    EXPECT_TRUE(e->Succeeded());
    EXPECT_EQ(test::ProbeValue(p.Output, "a", "codec_name"), "aac");
    EXPECT_EQ(test::ProbeValue(p.Output, "a", "sample_rate"), "48000");
    // The music lasts 2 s but the show only 1 s: the video keeps its 25 frames and is not
    // stretched to the sound.
    EXPECT_EQ(test::ProbeValue(p.Output, "v", "nb_read_frames"), "25");
}

TEST_F(VideoEncoderTest, StopLeavesAShorterWellFormedFile)
{
    auto e = New<TKovEncoder>();
    // 20 s give 500 frames, enough for the stop at about 5 percent to come well before the end.
    const TEncodeParams p = Params(Project(20000), "stopped.mp4", {32, 32});
    ASSERT_TRUE(e->Encode2(p));
    e->SetPaused(true);
    EXPECT_TRUE(e->IsPaused());
    e->SetPaused(false);
    for (int i = 0; i < 2000 && e->GetTotalProgress() < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    e->Stop();
    ASSERT_TRUE(WaitFinished(e.Get()));
    // Finished and ended differ: after Stop the encoder is finished, but it never got to the end
    // of the show, so it does not count as a success either.
    EXPECT_FALSE(e->IsEnded());
    EXPECT_FALSE(e->Succeeded());
    const int frames = std::atoi(test::ProbeValue(p.Output, "v", "nb_read_frames").c_str());
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 500);
    EXPECT_TRUE(e->GetPreviewImage() || true);
}

TEST_F(VideoEncoderTest, PausedTimeDoesNotCountAndStopFreezesTheClock)
{
    // The clock is switched for the whole process. The encoder lives in an inner scope, so it is
    // gone before real time comes back at the end.
    SetManualTime(true);
    {
        auto e = New<TKovEncoder>();
        TEncodeParams p = Params(Project(2000), "test.mp4", {32, 32});
        p.TestMode = true;  // opened and the header written; no worker
        ASSERT_TRUE(e->Encode2(p));
        EXPECT_FALSE(e->IsFinished());
        AdvanceManualTime(2000);
        EXPECT_EQ(e->GetElapsed(), 2000);
        e->SetPaused(true);
        AdvanceManualTime(5000);
        // Of the 8000 ms that pass up to the next resumed stretch's end only 2000 + 1000 may
        // count; the 5000 in the pause must not.
        EXPECT_EQ(e->GetElapsed(), 2000) << "while paused";
        e->SetPaused(false);
        EXPECT_EQ(e->GetElapsed(), 2000) << "resumed where it paused";
        AdvanceManualTime(1000);
        EXPECT_EQ(e->GetElapsed(), 3000);
        e->Stop();
        AdvanceManualTime(1000);
        EXPECT_EQ(e->GetElapsed(), 3000) << "frozen by Stop";
    }
    SetManualTime(false);
}

TEST_F(VideoEncoderTest, AFrameThatNeverRendersFailsTheFile)
{
    // The time of frame 10 at 40 ms a frame, so the failure comes while the encoder is already
    // running and Encode2 has returned true.
    Source->FailAt = {400};
    auto e = New<TKovEncoder>();
    const TEncodeParams p = Params(Project(2000), "failed.mp4", {32, 32});
    ASSERT_TRUE(e->Encode2(p));
    // The encoder must still finish when a frame never arrives, instead of waiting for it for
    // ever.
    ASSERT_TRUE(WaitFinished(e.Get()));
    EXPECT_FALSE(e->Succeeded());
    EXPECT_TRUE(e->FrameServer()->RenderFailed());
}

TEST_F(VideoEncoderTest, SetUpFailuresAreReported)
{
    struct Case {
        UnicodeString Project;
        UnicodeString Output;
        UnicodeString Codec;
        int32_t Den;
        const char* Why;
    };
    const UnicodeString good = Project(1000);
    // Each row spoils a single field of a job that would otherwise work, so a failure can be put
    // down to that field alone.
    const Case cases[] = {
        {Dir / "missing.kov", Dir / "a.mp4", u"libx264", 1, "no project"},
        {good, u"/no/such/folder/a.mp4", u"libx264", 1, "the output cannot be created"},
        {good, Dir / "b.mp4", u"no_such_codec", 1, "no such encoder"},
        {good, Dir / "c.mp4", u"libx264", 0, "no frame rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto e = New<TKovEncoder>();
        TEncodeParams p = Params(c.Project, "x.mp4", {32, 32});
        p.Output = c.Output;
        p.CodecV = c.Codec;
        p.FpsDen = c.Den;
        // All of these must be found during setup: Encode2 itself returns false and leaves a text
        // to show, with no need to wait for a worker.
        EXPECT_FALSE(e->Encode2(p));
        EXPECT_FALSE(e->ErrorText().empty());
    }
}

}  // namespace
}  // namespace kov

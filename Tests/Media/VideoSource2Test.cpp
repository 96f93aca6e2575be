// The FFmpeg video source on clips made by ffmpeg at test time: every frame carries its index
// as a block code (16 bits, one 8-pixel column per bit, bright for 1) read back from the
// decoded picture, so the frame a read delivers is known exactly.
#include "FFMpegApi.h"
#include "FFMpegDll2Video.h"
#include "FFMpegVideoSource2.h"
#include "KovTest.h"
#include "MediaFixtures.h"
#include "qxStream.h"
#include "qxVideoSource.h"
#include "qxUTF8.h"
#include "qyFileStream.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace kov {
namespace {

// The luma of each frame codes its index N; chroma is flat.
const std::string kCode =
    "geq=lum='if(mod(floor(N/pow(2\\,floor(X/8)))\\,2)\\,235\\,16)':cb=128:cr=128";

// Builds an ffmpeg lavfi input whose frames show their own index. The picture must be at least 128
// wide, since 16 bits x 8 pixels take 128 columns, which is the default. Index 10 is binary 1010,
// so the columns 8 to 15 and 24 to 31 are bright (235) and the others dark (16). At rate 25, 4
// seconds give 100 frames, coded 0 to 99.
std::string CodedSource(const std::string& rate, double seconds, const std::string& size = "128x32")
{
    return "-f lavfi -i \"color=c=black:s=" + size + ":r=" + rate + ":d=" +
           std::to_string(seconds) + "," + kCode + "\"";
}

// The low quantiser keeps bright and dark columns well apart after lossy coding, so that CodeOf's
// threshold holds. The spaces at both ends let the string be joined to other options without
// gluing words together.
const std::string kX264 = " -c:v libx264 -preset ultrafast -qp 8 -pix_fmt yuv420p ";

// The index coded in the frame the source holds; -1 without one.
int32_t CodeOf(TVideoSource2* s)
{
    const AVFrame* f = s->CurrentFrame();
    // Sixteen columns of 8 pixels need a width of 128; a narrower or missing picture gives -1,
    // which no coded index equals.
    if (!f || f->height < 17 || f->width < 128)
        return -1;
    const AVPixFmtDescriptor* d = FF.av_pix_fmt_desc_get(AVPixelFormat(f->format));
    // Deeper samples are two bytes wide and are shifted down to 8 bits before the test: in 10 bits
    // the bright 940 becomes 940 >> 2 = 235, so one threshold serves both kinds.
    const bool wide = d && d->comp[0].depth > 8;
    const uint8_t* row = f->data[0] + ptrdiff_t(f->linesize[0]) * (f->height / 2);
    int32_t code = 0;
    for (int bit = 0; bit < 16; ++bit) {
        // Samples the middle of each column, x = 4, 12 and so on to 124, because coding blurs the
        // edges between bright and dark first.
        const int x = bit * 8 + 4;
        const int v = wide ? (reinterpret_cast<const uint16_t*>(row)[x] >> (d->comp[0].depth - 8))
                           : row[x];
        if (v > 128)
            code |= 1 << bit;
    }
    return code;
}

// Gives null both for a file that cannot be opened and for one without a usable video stream.
// Detach hands this function's reference to the source, so the stream has no second owner here.
TRef<TVideoSource2> OpenClip(const std::u16string& file)
{
    TRef<TFileStream> stream = OpenFileStreamRead(file);
    if (!stream)
        return nullptr;
    TRef<TVideoSource2> s = New<TVideoSource2>(stream.Detach(), true, file, TVideoExtParams());
    return s->Video() ? s : nullptr;
}

// One clip to generate and what a correct reader must report about it. FirstCode and Frames
// describe the shown part of the stream, so they differ from the encoded frames where a clip
// begins before time 0.
struct TClip {
    const char* Name;
    std::string Command;
    int32_t FirstCode;  // the code of the frame at time 0
    int32_t Frames;     // frames the stream has
    int32_t FpsNum, FpsDen;
    const char* Why;
};

// The entries stress different ways in which container times and decoded frames can disagree. In
// editlist.mp4 the cut at 0.52 s is frame 0.52 x 25 = 13, one past the key frame 12, so 100 - 13 =
// 87 frames remain and time 0 shows code 13. In negative.mp4 the shift of 0.4 s hides 10 of 50
// frames. In wrap.ts the 33-bit, 90 kHz MPEG-TS clock runs out at about 95443.7 s, shortly after
// the start at 95442 s.
std::vector<TClip> Clips()
{
    const std::string h264_25 = CodedSource("25", 4) + kX264 + "-bf 2 -g 12 ";
    // The plain clip must stay first: other tests take Clips()[0] and rely on its 100 frames at 25
    // a second with codes starting at 0.
    return {
        {"plain.mp4", "ffmpeg -nostdin -y " + h264_25 + "{out}", 0, 100, 25, 1,
         "control: H.264 with B-frames, key frame every 12"},
        {"editlist.mp4",
         "ffmpeg -nostdin -y " + h264_25 + "-f mp4 {out}.src.mp4 && ffmpeg -nostdin -y -ss 0.52 "
         "-i {out}.src.mp4 -c copy {out}",
         13, 87, 25, 1, "edit list starting between key frames: frames before it are not shown"},
        {"negative.mp4",
         "ffmpeg -nostdin -y " + CodedSource("25", 2) + kX264 +
             "-bf 2 -g 12 -output_ts_offset -0.4 -avoid_negative_ts disabled {out}",
         10, 40, 25, 1, "negative start: the first 0.4 s lie before time 0"},
        {"start.ts",
         "ffmpeg -nostdin -y " + h264_25 + "-output_ts_offset 3599 -f mpegts {out}", 0, 100, 25,
         1, "MPEG-TS starting near an hour"},
        {"wrap.ts",
         "ffmpeg -nostdin -y " + h264_25 + "-output_ts_offset 95442 -f mpegts {out}", 0, 100,
         25, 1, "MPEG-TS whose clock wraps in the middle"},
        {"opengop.mp4",
         "ffmpeg -nostdin -y " + CodedSource("25", 4) + kX264 +
             "-bf 3 -x264-params open-gop=1:keyint=12:min-keyint=12:scenecut=0 {out}",
         0, 100, 25, 1, "open GOPs: leading pictures follow their key frame in decoding order"},
        {"opengop.ts",
         "ffmpeg -nostdin -y " + CodedSource("25", 4) + kX264 +
             "-bf 3 -x264-params open-gop=1:keyint=12:min-keyint=12:scenecut=0 -f mpegts {out}",
         0, 100, 25, 1, "open GOPs in MPEG-TS"},
        {"ntsc.mp4", "ffmpeg -nostdin -y " + CodedSource("30000/1001", 4) + kX264 + "-g 15 {out}",
         0, 120, 30000, 1001, "30000/1001"},
        {"audiofirst.mp4",
         "ffmpeg -nostdin -y " + CodedSource("25", 2) +
             " -f lavfi -i sine=frequency=440:sample_rate=8000:d=2 -map 1:a -map 0:v" + kX264 +
             "-bf 2 -g 12 -c:a aac {out}",
         0, 50, 25, 1, "audio is stream 0: the last frames come out of the drained decoder"},
        {"longaudio.mkv",
         "ffmpeg -nostdin -y " + CodedSource("25", 5) +
             " -f lavfi -i sine=frequency=440:sample_rate=8000:d=8 -map 0:v -map 1:a" + kX264 +
             "-bf 2 -g 12 -c:a libvorbis -f matroska {out}",
         0, 125, 25, 1, "Matroska whose audio outlasts the video"},
        {"vp9.webm",
         "ffmpeg -nostdin -y " + CodedSource("25", 2) +
             " -c:v libvpx-vp9 -lossless 1 -g 12 -deadline realtime -cpu-used 8 {out}",
         0, 50, 25, 1, "VP9"},
        {"hevc10.mkv",
         "ffmpeg -nostdin -y " + CodedSource("25", 2) +
             " -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -x265-params "
             "lossless=1:log-level=error:keyint=12 {out}",
         0, 50, 25, 1, "10-bit HEVC"},
        {"av1.mkv",
         "ffmpeg -nostdin -y " + CodedSource("25", 2) +
             " -c:v libaom-av1 -cpu-used 8 -crf 1 -g 12 -row-mt 1 {out}",
         0, 50, 25, 1, "AV1"},
    };
}

// The code expected at time t.
int32_t ExpectedCode(const TClip& c, double t)
{
    const double durMs = 1000.0 * c.FpsDen / c.FpsNum;
    // The tiny addition keeps a time computed as i x durMs from rounding to just below its frame
    // and counting as the one before.
    const double f = std::floor((t + 1e-6) / durMs);
    // Times outside the clip fall on its first or last frame: at 40 ms a frame, -50 ms gives
    // floor(-1.25) = -2, which is raised to 0. For editlist.mp4, 40 ms gives 1 and so the code 13
    // + 1 = 14.
    return c.FirstCode + int32_t(std::clamp(f, 0.0, double(c.Frames - 1)));
}

class VideoSource2 : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadFFMpeg(0)); }
};

// Runs the same times over one open source forward, backward and shuffled, so that sequential
// decoding, seeking back and random jumps have to agree. The state left by one order is the
// starting point of the next, so leftovers of an earlier read would show too.
TEST_F(VideoSource2, EveryTimeGivesTheFrameAtOrBeforeIt)
{
    for (const TClip& c : Clips()) {
        SCOPED_TRACE(c.Why);
        const std::u16string file = test::MediaFixture(c.Name, c.Command);
        // Begins after the clip is generated and is declared before the source, so the source is
        // already released when the check runs at the end of the scope.
        test::TLeakCheck leaks;
        TRef<TVideoSource2> s = OpenClip(file);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Params.FrameCount, c.Frames);
        EXPECT_EQ(s->Params.FpsNum, c.FpsNum);
        EXPECT_EQ(s->Params.FpsDen, c.FpsDen);
        const double durMs = 1000.0 * c.FpsDen / c.FpsNum;
        std::vector<double> times;
        for (int32_t i = 0; i < c.Frames; ++i) {
            const double start = i * durMs;
            // For frame 3 at 25 a second these are 120, 121 and 140 ms, which show frame 3; the
            // extra time below is 119 ms, which still shows frame 2.
            times.insert(times.end(), {start, start + 1, start + durMs / 2});
            if (i > 0)
                times.push_back(start - 1);
        }
        times.insert(times.end(), {-50.0, c.Frames * durMs + 500});
        std::vector<double> backward(times.rbegin(), times.rend());
        std::vector<double> shuffled = times;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(44));
        for (const auto& [order, list] : {std::pair{"forward", &times},
                                          std::pair{"backward", &backward},
                                          std::pair{"random", &shuffled}}) {
            SCOPED_TRACE(order);
            int failures = 0;
            for (const double t : *list) {
                TVideoFrameInfo info;
                const bool ok = s->GetFrameAtTime(t, info);
                const int32_t want = ExpectedCode(c, t);
                if (!ok || CodeOf(s.Get()) != want) {
                    ADD_FAILURE() << c.Name << " at " << t << " ms: got "
                                  << (ok ? CodeOf(s.Get()) : -2) << ", want " << want;
                    if (++failures > 5)
                        break;
                }
            }
        }
    }
}

TEST_F(VideoSource2, FramesByIndexAndTheLastIndexLimit)
{
    const TClip c = Clips()[0];
    const std::u16string file = test::MediaFixture(c.Name, c.Command);
    test::TLeakCheck leaks;
    TRef<TVideoSource2> s = OpenClip(file);
    ASSERT_TRUE(s);
    TVideoFrameInfo info;
    // The list mixes a short skip, the same index twice, a step back, neighbours, the last frame
    // and a long jump back, so that reading on, repeating and seeking are all used.
    for (const int32_t i : {0, 2, 5, 5, 1, 60, 61, 62, 99, 30}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(s->ReadFrame(i, info));
        EXPECT_EQ(CodeOf(s.Get()), i);
        EXPECT_EQ(s->CurIndex, i);
        EXPECT_DOUBLE_EQ(info.TimeMs, i * 40.0);
    }
    EXPECT_TRUE(s->ReadFrame(100000, info));
    EXPECT_EQ(CodeOf(s.Get()), 99) << "past the end: the last frame";
    EXPECT_EQ(s->LastIndexLimit, 99);
    EXPECT_TRUE(s->ReadFrame(200, info));
    EXPECT_EQ(CodeOf(s.Get()), 99);
    // Sequential reads from the start.
    ASSERT_TRUE(s->GetFrameAtTime(0, info));
    for (int32_t i = 1; i < 100; ++i) {
        ASSERT_TRUE(s->GetNextFrame(info)) << i;
        ASSERT_EQ(CodeOf(s.Get()), i);
        EXPECT_NEAR(info.TimeMs, i * 40.0, 1e-6);
    }
    EXPECT_TRUE(info.IsLast || !s->GetNextFrame(info));
}

// Over a long clip small errors in the frame length add up, so the frames near 17982 are the
// strict ones. A frame lasts 1001 / 30 = 33.367 ms, and 600,000 / 33.367 = 17982.02, so frame
// 17982 still starts inside the ten minutes and the count is 17983. Access by time and by index
// must give the same frame.
TEST_F(VideoSource2, TenMinutesAt30000Over1001KeepTheirFrames)
{
    const std::u16string file = test::MediaFixture(
        "long.mp4", "ffmpeg -nostdin -y " + CodedSource("30000/1001", 600) + kX264 +
                        "-g 60 {out}");
    TRef<TVideoSource2> s = OpenClip(file);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Params.FrameCount, 17983) << "600 s hold 17982.0 frame lengths: 17983 frames start in them";
    const double durMs = 1001.0 / 30.0;
    TVideoFrameInfo info;
    for (const int32_t i : {17981, 0, 9000, 17982, 1, 17981, 12345}) {
        SCOPED_TRACE(i);
        for (const double t : {i * durMs, i * durMs + durMs / 2}) {
            ASSERT_TRUE(s->GetFrameAtTime(t, info));
            EXPECT_EQ(CodeOf(s.Get()), i);
        }
        ASSERT_TRUE(s->ReadFrame(i, info));
        EXPECT_EQ(CodeOf(s.Get()), i);
    }
}

TEST_F(VideoSource2, ParamsOfTheStream)
{
    {
        SCOPED_TRACE("a display matrix of +90 degrees shows the picture turned by 270");
        const std::u16string src = test::MediaFixture(
            "upright.mp4", "ffmpeg -nostdin -y " + CodedSource("25", 1, "128x48") + kX264 + "{out}");
        const std::u16string file = test::MediaFixture(
            "rotated.mp4", "ffmpeg -nostdin -y -i '" + std::filesystem::path(src).string() +
                               "' -c copy -metadata:s:v:0 rotate=90 {out}");
        TRef<TVideoSource2> s = OpenClip(file);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Params.Rotation, 270);
        // Width and height stay as coded; only Rotation tells that the picture is to be turned.
        EXPECT_EQ(s->Params.Width, 128);
        EXPECT_EQ(s->Params.Height, 48);
        EXPECT_EQ(s->Params.CodecName, u"H264");
    }
    {
        SCOPED_TRACE("odd sizes, 4:3 aspect");
        const std::u16string file = test::MediaFixture(
            "odd.mkv", "ffmpeg -nostdin -y -f lavfi -i testsrc=s=129x97:r=10:d=1 -c:v ffv1 {out}");
        TRef<TVideoSource2> s = OpenClip(file);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Params.Width, 129);
        EXPECT_EQ(s->Params.Height, 97);
        EXPECT_EQ(s->Params.FrameCount, 10);
        EXPECT_EQ(s->Params.CodecName, u"OTHER");
    }
    {
        SCOPED_TRACE("50 fields a second are 25 interlaced frames");
        const std::u16string file = test::MediaFixture(
            "interlaced.mp4", "ffmpeg -nostdin -y " + CodedSource("25", 1) +
                                  " -c:v libx264 -preset ultrafast -flags +ildct+ilme "
                                  "-pix_fmt yuv420p {out}");
        TRef<TVideoSource2> s = OpenClip(file);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Params.FpsNum, 25);
        EXPECT_EQ(s->Params.FpsDen, 1);
        TVideoFrameInfo info;
        ASSERT_TRUE(s->GetFrameAtTime(0, info));
        EXPECT_TRUE(s->Params.Interlaced);
    }
    // The angle of a display matrix runs the other way round from Rotation, so it is mirrored into
    // the range from 0 to 359: 90 becomes 270 and -90 becomes 90. A NaN, which FFmpeg reports for
    // a singular matrix, counts as no rotation.
    EXPECT_EQ(RotationOfAngle(90), 270);
    EXPECT_EQ(RotationOfAngle(-90), 90);
    EXPECT_EQ(RotationOfAngle(180), 180);
    EXPECT_EQ(RotationOfAngle(std::nan("")), 0);
}

TEST_F(VideoSource2, ArgbAnimationKeepsItsAlpha)
{
    const std::u16string file = test::MediaFixture(
        "argb.mov",
        "ffmpeg -nostdin -y -f lavfi -i \"color=c=red@0.5:s=64x16:r=10:d=1,format=argb\" "
        "-c:v qtrle -pix_fmt argb {out}");
    TRef<TVideoSource2> s = OpenClip(file);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Params.FrameCount, 10);
    TVideoFrameInfo info;
    ASSERT_TRUE(s->GetFrameAtTime(550, info));
    const AVFrame* f = s->CurrentFrame();
    ASSERT_TRUE(f);
    const AVPixFmtDescriptor* d = FF.av_pix_fmt_desc_get(AVPixelFormat(f->format));
    ASSERT_TRUE(d);
    // Checks the pixel format, not the alpha values: a conversion to a format without alpha would
    // lose the flag.
    EXPECT_TRUE(d->flags & AV_PIX_FMT_FLAG_ALPHA) << "the alpha channel reaches the frame";
}

TEST_F(VideoSource2, CoverArtAloneIsNoVideo)
{
    const std::u16string file = test::MediaFixture(
        "cover.mp3", "ffmpeg -nostdin -y -f lavfi -i sine=d=1 -f lavfi -i color=s=32x32:d=1 "
                     "-map 0:a -map 1:v -frames:v 1 -c:v mjpeg -disposition:v attached_pic "
                     "-id3v2_version 3 {out}");
    TRef<TFileStream> stream = OpenFileStreamRead(file);
    ASSERT_TRUE(stream);
    // Built by hand because OpenClip returns null for a clip without video and for a missing file
    // alike, and the test needs to tell them apart.
    TRef<TVideoSource2> s = New<TVideoSource2>(stream.Detach(), true, file, TVideoExtParams());
    EXPECT_FALSE(s->Video());
}

TEST_F(VideoSource2, HardwareSlotsAreCapped)
{
    std::vector<bool> got;
    for (int i = 0; i < kMaxHWSlots + 1; ++i)
        got.push_back(TryAcquireHWSlot());
    EXPECT_EQ(std::count(got.begin(), got.end(), true), kMaxHWSlots);
    EXPECT_FALSE(got.back()) << "the eleventh decodes in software";
    // Releases as many slots as were granted; the refused attempt took nothing, and a release for
    // it too would upset the shared count.
    for (int i = 0; i < kMaxHWSlots; ++i)
        ReleaseHWSlot();
    EXPECT_EQ(HWSlotsInUse(), 0);
}

TEST_F(VideoSource2, ASmallClipAskedForHardwareGivesItsSlotBack)
{
    const TClip c = Clips()[0];
    const std::u16string file = test::MediaFixture(c.Name, c.Command);
    TRef<TFileStream> stream = OpenFileStreamRead(file);
    TVideoExtParams ext;
    ext.UseHardware = true;
    TRef<TVideoSource2> s = New<TVideoSource2>(stream.Detach(), true, file, ext);
    ASSERT_TRUE(s->Video());
    EXPECT_FALSE(s->IsHardwareDecoded()) << "128 x 32 at 25 is under the 30,000,000 rule";
    // The clip makes 128 x 32 x 25 = 102,400 pixels a second, so it is decoded in software and
    // must not hold a slot that another source could use.
    EXPECT_EQ(HWSlotsInUse(), 0);
    ext.Denoise = true;
    stream = OpenFileStreamRead(file);
    s = New<TVideoSource2>(stream.Detach(), true, file, ext);
    EXPECT_EQ(HWSlotsInUse(), 0) << "a filtered source takes no slot";
}

TEST(VideoFilterPaths, EscapedTwiceForAGraph)
{
    EXPECT_EQ(EscapeFilterPath(u"C:\\t\\a.trf"), u"C\\\\:\\\\\\\\t\\\\\\\\a.trf");
    EXPECT_EQ(PrefixEscapedPath(u"/a:b", u"x="), u"x=/a\\\\:b");
}

TEST(VideoFilterPaths, SameNamedClipsInTwoFoldersHaveTheirOwnTransforms)
{
    const UnicodeString a = TransformFileName(u"/one/beach.mp4");
    EXPECT_EQ(TransformFileName(u"/one/beach.mp4"), a);
    EXPECT_NE(TransformFileName(u"/two/beach.mp4"), a);
}

TEST_F(VideoSource2, ABrokenFilterGraphDecodesUnfiltered)
{
    const TClip c = Clips()[0];
    const std::u16string file = test::MediaFixture(c.Name, c.Command);
    TRef<TFileStream> stream = OpenFileStreamRead(file);
    TVideoExtParams ext;
    ext.FilterSpec = u"nosuchfilter=1";
    TRef<TVideoSource2> s = New<TVideoSource2>(stream.Detach(), true, file, ext);
    ASSERT_TRUE(s->Video());
    TVideoFrameInfo info;
    ASSERT_TRUE(s->GetFrameAtTime(400, info));
    // At 40 ms a frame, 400 ms is frame 10, so the reader keeps its timing without the graph.
    EXPECT_EQ(CodeOf(s.Get()), 10) << "the picture is the clip's own, not garbled";
}

TEST_F(VideoSource2, ADenoiseGraphFiltersTheFrames)
{
    const TClip c = Clips()[0];
    const std::u16string file = test::MediaFixture(c.Name, c.Command);
    TRef<TFileStream> stream = OpenFileStreamRead(file);
    TVideoExtParams ext;
    // negate makes bright columns dark and dark ones bright, so each of the 16 bits flips: 10 is
    // 0x000A and reads back as 0xFFF5. A graph that was skipped would give 10.
    ext.FilterSpec = u"negate";
    TRef<TVideoSource2> s = New<TVideoSource2>(stream.Detach(), true, file, ext);
    ASSERT_TRUE(s->Video());
    TVideoFrameInfo info;
    ASSERT_TRUE(s->GetFrameAtTime(400, info));
    EXPECT_EQ(CodeOf(s.Get()), 0xFFFF & ~10) << "the graph ran on the frame";
}

}  // namespace
}  // namespace kov

#include "SoundVideoSource.h"
#include "GetImageSizeThread.h"

namespace kov {
namespace {

TEST_F(VideoSource2, TheHookChainGivesSoundFilesTheirPictureSource)
{
    const std::u16string wav = test::MediaFixture(
        "tone.wav", "ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=8000:d=2 {out}");
    test::TLeakCheck leaks;
    TRef<TFileStream> stream = OpenFileStreamRead(wav);
    ASSERT_TRUE(stream);
    TRef<TVideoSource> s = OpenVideoSourceDefault(stream.Detach(), true, wav);
    ASSERT_TRUE(s);
    ASSERT_TRUE(dynamic_cast<TSoundVideoSource*>(s.Get()));
    EXPECT_EQ(s->Params.Width, 256);
    EXPECT_EQ(s->Params.Height, 256);
    EXPECT_DOUBLE_EQ(s->Params.FPS, 60.0);
    // The tone lasts 2 seconds, and 2 x 60 pictures a second make 120.
    EXPECT_EQ(s->Params.FrameCount, 120);
    EXPECT_EQ(s->Params.CodecName, u".wav");
    EXPECT_TRUE(SoundAcceptVideo(u"a.FLAC"));
}

TEST_F(VideoSource2, TheImageSizeWorkerGetsAVideosUprightSizeAndLength)
{
    const std::u16string src = test::MediaFixture(
        "upright.mp4", "ffmpeg -nostdin -y " + CodedSource("25", 1, "128x48") + kX264 + "{out}");
    const std::u16string file = test::MediaFixture(
        "rotated.mp4", "ffmpeg -nostdin -y -i '" + std::filesystem::path(src).string() +
                           "' -c copy -metadata:s:v:0 rotate=90 {out}");
    int32_t w = 0, h = 0, ms = 0;
    ASSERT_TRUE(VideoFileInfo(file, w, h, ms));
    // The file is coded as 128 x 48 with a quarter turn, so the upright size has the sides
    // exchanged. 25 frames at 25 a second last 1000 ms.
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 128);
    EXPECT_EQ(ms, 1000);
    EXPECT_FALSE(VideoFileInfo(u"/no/such/clip.mp4", w, h, ms));
    // w held 48 from the call before, so 0 shows that a failure clears the output.
    EXPECT_EQ(w, 0);
}

}  // namespace
}  // namespace kov

#include "ReverseVideoSource.h"
#include "qxBitmap.h"

namespace kov {
namespace {

TEST_F(VideoSource2, ReversePlayOfAClipGivesItsFramesBackwards)
{
    const TClip c = Clips()[0];
    TRef<TVideoSource2> clip = OpenClip(test::MediaFixture(c.Name, c.Command));
    ASSERT_TRUE(clip);
    TRef<TReverseSource> r = New<TReverseSource>(clip.Get());
    TRef<TSimpleYUV> out = New<TSimpleYUV>(128, 32);
    TVideoFrameInfo info;
    // The reverse source keeps the clip's own numbering, so the backward play comes from counting
    // n down from 99 to 0.
    for (int32_t n = c.Frames - 1; n >= 0; --n) {
        ASSERT_TRUE(r->ReadFrame(n, info));
        ASSERT_TRUE(r->ReadYUV(out.Get()));
        int32_t code = 0;
        for (int bit = 0; bit < 16; ++bit)
            if (out->Plane(0)->Row(16)[bit * 8 + 4] > 128)
                code |= 1 << bit;
        ASSERT_EQ(code, n);
    }
    // The rounded-up division gives the number of runs in the clip; equality shows that no run had
    // to be decoded a second time while n went down.
    EXPECT_EQ(r->Monitor()->RunsDecoded, (c.Frames + kReverseRunLength - 1) / kReverseRunLength);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST_F(VideoSource2, MalformedUTF8InTagsOpensTheClip)
{
    // The shell's printf writes the byte 0xFF, which can never occur in UTF-8; it must become the
    // replacement character U+FFFD while the letters around it survive.
    const std::u16string file = test::MediaFixture(
        "badtags.mkv", "ffmpeg -nostdin -y -f lavfi -i testsrc=s=32x24:r=10:d=0.5 -c:v ffv1 "
                       "-metadata title=\"$(printf 'a\\377b')\" {out}");
    TRef<TVideoSource2> s = OpenClip(file);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Params.FrameCount, 5);
    TFileStreamInfo info;
    s->Video()->GetFileInfo(info);
    EXPECT_EQ(info.Title, u"a\uFFFDb");
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST_F(VideoSource2, AFailingHardwareDecodeFallsBackToSoftwareAfterFiveFailures)
{
    // 1920 x 1080 at 25 is above 30,000,000 pixels a second: hardware is wanted.
    const std::u16string file = test::MediaFixture(
        "hd.mp4", "ffmpeg -nostdin -y " + CodedSource("25", 1, "1920x1080") + kX264 + "{out}");
    TRef<TFileStream> stream = OpenFileStreamRead(file);
    TVideoExtParams ext;
    ext.UseHardware = true;
    TRef<TVideoSource2> s = New<TVideoSource2>(stream.Detach(), true, file, ext);
    ASSERT_TRUE(s->Video());
    ASSERT_TRUE(s->UseHardware);
    EXPECT_EQ(HWSlotsInUse(), 1);
    // Set far above the number of reads below, so that success on the sixth read comes from the
    // reopened decoder and not from the failures running out.
    s->Video()->FailNextDecodes = 1000;  // the device fails from here on
    TVideoFrameInfo info;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(s->ReadFrame(20, info)) << i;
    EXPECT_TRUE(s->UseHardware) << "five failures are borne";
    ASSERT_TRUE(s->ReadFrame(20, info)) << "the sixth reopens in software";
    EXPECT_FALSE(s->UseHardware);
    EXPECT_EQ(HWSlotsInUse(), 0);
    EXPECT_EQ(CodeOf(s.Get()), 20);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// Fills in the stream info by hand, so the rule is tested without a file. For the codecs that
// qualify, width x height x rate must exceed 30,000,000, with the rate taken as a whole number:
// 1001 x 1000 x 30000 / 1001 is exactly 30,000,000 and would not do, while the rounded 30 gives
// 30,030,000.
TEST_F(VideoSource2, HardwareIsWantedAboveThirtyMillionPixelsASecond)
{
    struct TCase {
        int32_t Codec, Width, Height, Num, Den;
        bool Wanted;
        const char* Why;
    };
    const TCase kCases[] = {
        {AV_CODEC_ID_H264, 1920, 1080, 30, 1, true, "1080p30 qualifies"},
        {AV_CODEC_ID_H264, 1280, 720, 30, 1, false, "720p30 is 27,648,000"},
        {AV_CODEC_ID_H264, 1280, 720, 60, 1, true, "720p60"},
        {AV_CODEC_ID_H264, 1000, 1000, 30, 1, false, "exactly 30,000,000 is not above"},
        {AV_CODEC_ID_H264, 1001, 1000, 30, 1, true, "one column more is"},
        {AV_CODEC_ID_H264, 1001, 1000, 30000, 1001, true, "29.97 counts as 30"},
        {AV_CODEC_ID_H264, 1001, 1000, 0, 0, true, "no rate counts as 30"},
        {AV_CODEC_ID_HEVC, 1920, 1080, 25, 1, true, "HEVC"},
        {AV_CODEC_ID_VP9, 1920, 1080, 25, 1, true, "VP9"},
        {AV_CODEC_ID_MPEG4, 3840, 2160, 60, 1, false, "MPEG-4 part 2 is never decoded there"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.Why);
        TRef<TFFMpegVideo> v = New<TFFMpegVideo>();
        v->Info.CodecId = c.Codec;
        v->Info.Width = c.Width;
        v->Info.Height = c.Height;
        v->Info.FrameRate = {c.Num, c.Den};
        EXPECT_EQ(v->WantsHWDecoding(), c.Wanted);
    }
}

// The planes a source writes equal ffmpeg's own decode of the clip to yuv420p, byte for byte,
// odd sizes (rounded-up chroma) included.
TEST_F(VideoSource2, PlanesEqualFfmpegsOwnDecode)
{
    struct TCase {
        const char* Name;
        std::string Command;
        int32_t Width, Height, Frames;
    };
    auto src = [](const char* size) {
        return std::string("ffmpeg -nostdin -y -f lavfi -i testsrc2=size=") + size +
               ":rate=25:d=0.4 ";
    };
    const TCase kCases[] = {
        {"planes.mp4", src("320x180") + kX264 + "-bf 2 -g 4 {out}", 320, 180, 10},
        {"planes321.webm",
         src("320x180") + "-vf scale=321:181,format=yuv420p -c:v libvpx-vp9 -deadline realtime "
                          "-cpu-used 8 -g 4 {out}",
         321, 181, 10},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        const std::u16string clip = test::MediaFixture(c.Name, c.Command);
        const std::u16string raw = test::MediaFixture(
            std::string(c.Name) + ".yuv", "ffmpeg -nostdin -y -i '" + UnicodeToUTF8(clip) +
                                              "' -f rawvideo -pix_fmt yuv420p {out}");
        std::ifstream in(std::filesystem::path(raw), std::ios::binary);
        const std::vector<uint8_t> want((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        // Chroma sides round up: 321 x 181 has chroma of 161 x 91, so a frame takes 58,101 + 2 x
        // 14,651 = 87,403 bytes.
        const int32_t cw = (c.Width + 1) / 2, ch = (c.Height + 1) / 2;
        const size_t frameBytes = size_t(c.Width * c.Height + 2 * cw * ch);
        // Stops here on a wrong size, because the loop below reads the raw file at offsets
        // computed from frameBytes.
        ASSERT_EQ(want.size(), frameBytes * size_t(c.Frames));
        TRef<TVideoSource2> s = OpenClip(clip);
        ASSERT_TRUE(s);
        TRef<TSimpleYUV> out = New<TSimpleYUV>(c.Width, c.Height);
        TVideoFrameInfo info;
        for (int32_t n = 0; n < c.Frames; ++n) {
            SCOPED_TRACE(n);
            ASSERT_TRUE(s->ReadFrame(n, info));
            ASSERT_TRUE(s->ReadYUV(out.Get()));
            const uint8_t* f = want.data() + frameBytes * size_t(n);
            int32_t differing = 0;
            for (int k = 0; k < 3; ++k) {
                const int32_t w = k ? cw : c.Width, h = k ? ch : c.Height;
                // f runs on through the tightly packed Y, U and V planes of the raw file, while
                // Row finds the rows of the output, whose spacing may be wider.
                for (int32_t y = 0; y < h; ++y, f += w)
                    differing += std::memcmp(out->Plane(k)->Row(y), f, size_t(w)) != 0;
            }
            EXPECT_EQ(differing, 0) << "rows that differ";
        }
    }
}

// The analysing pass writes the clip's transforms; a source opened with stabilisation then
// moves its frames, and one without keeps them.
TEST_F(VideoSource2, TwoPassStabilisationChangesTheFrames)
{
    const std::u16string file = test::MediaFixture(
        "shaky.mp4", "ffmpeg -nostdin -y -f lavfi -i testsrc2=size=320x240:rate=25:d=2 -vf "
                     "\"crop=280:200:20+12*sin(n*1.7):20+12*cos(n*2.3)\"" + kX264 + "{out}");
    // The filter settings file is shared state outside this test, so its name is kept here and put
    // back once the last source has been read.
    const UnicodeString saved = GetVideoFiltersFile();
    SetVideoFiltersFile(UTF8ToUnicode(KOV_TEST_DATA "/../../Data/videofilters.ini"));
    // The pass writes to the name that TransformFileName derives from the clip, so a source opened
    // on the same clip can find it.
    const UnicodeString trf = TransformFileName(file);
    ASSERT_TRUE(RunFilterPass(file, trf, u"vidstabdetect=shakiness=10:accuracy=15:result=", 0, 0,
                              0, 0, 0, {}));
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(std::u16string(trf))));
    // Opens the clip anew for each picture and returns the luma of frame 30 without row padding,
    // or an empty vector if opening or reading fails.
    auto frame = [&](bool stabilise) {
        TRef<TFileStream> stream = OpenFileStreamRead(file);
        TVideoExtParams ext;
        ext.Stabilize = stabilise;
        TRef<TVideoSource2> s = New<TVideoSource2>(stream.Detach(), true, file, ext);
        TRef<TSimpleYUV> out = New<TSimpleYUV>(280, 200);
        TVideoFrameInfo info;
        std::vector<uint8_t> luma;
        if (s->Video() && s->ReadFrame(30, info) && s->ReadYUV(out.Get()))
            for (int32_t y = 0; y < 200; ++y)
                luma.insert(luma.end(), out->Plane(0)->Row(y), out->Plane(0)->Row(y) + 280);
        return luma;
    };
    const std::vector<uint8_t> plain = frame(false), again = frame(false), steady = frame(true);
    SetVideoFiltersFile(saved);
    // The size, 56,000 bytes, is checked first, since empty results from failed reads would make
    // the control pass as equal.
    ASSERT_EQ(plain.size(), size_t(280 * 200));
    ASSERT_EQ(steady.size(), plain.size());
    EXPECT_EQ(plain, again) << "control: the same frame twice";
    EXPECT_NE(steady, plain) << "the transform moved the picture";
}

}  // namespace
}  // namespace kov

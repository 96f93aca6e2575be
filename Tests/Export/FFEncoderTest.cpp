// The FFmpeg encoder: a computed pattern and a cosine through real encoders, checked with
// ffprobe and by decoding with the ffmpeg program; option handling, time stamps and failures.
#include "FFMpegApi.h"
#include "FFMpegDll2.h"
#include "FFMpegEncoder.h"
#include "ExportTestUtil.h"
#include "KovTest.h"
#include "qxStream.h"
#include "qyFileStream.h"
#include <gtest/gtest.h>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kov {
namespace {

using test::TCosine;
using test::TLogCapture;

// Runs TFFEncoder on computed pictures and sound and judges what comes out. A TFeeder answers the
// encoder's two callbacks and notes their order; Open starts a file, each Encode step pulls a
// picture or a block of sound, and CloseFile ends it. Whole files go through EncodeAll and are
// then read back with ffprobe or decoded with ffmpeg for a comparison with the pattern. Other
// tests open an encoder on a memory stream and look at its context, frames or log lines instead. A
// file stream has to be closed before an outside program reads the file.
constexpr int kW = 160, kH = 120, kFrames = 25, kRate = 44100;

// Feeds the pattern to an encoder and a cosine to its audio; remembers the order of calls.
struct TFeeder {
    int Frames = kFrames;
    // Counted in stereo frames at the source rate, so a test with another rate has to change it
    // together with Cos.
    int64_t AudioFrames = kRate;  // one second
    TCosine Cos{kRate, 440, 2};
    std::string Order;  // "v" and "a" per callback
    // Draws picture i into the encoder's frame, or returns false once the pictures are used up.
    // That last call is not noted in Order, so Order holds one v per picture delivered.
    bool Video(TFFEncoder*, AVFrame* f, int32_t i)
    {
        if (i >= Frames)
            return false;
        Order += 'v';
        // 4:2:2 has a chroma row for each luma row, 4:2:0 one for two. Both have half the width.
        const bool p422 = f->format == AV_PIX_FMT_YUV422P;
        // Rows are addressed through linesize, which may be larger than the width because FFmpeg
        // pads rows.
        for (int y = 0; y < f->height; ++y)
            for (int x = 0; x < f->width; ++x)
                f->data[0][y * f->linesize[0] + x] = test::PatternY(x, y, i);
        for (int y = 0; y < (p422 ? f->height : f->height / 2); ++y)
            for (int x = 0; x < f->width / 2; ++x) {
                // The chroma sample takes the colour of its place in the full picture: chroma row
                // 10 stands for row 20 in 4:2:0 and for row 10 in 4:2:2.
                const int py = p422 ? y : 2 * y;
                f->data[1][y * f->linesize[1] + x] = test::PatternCb(2 * x, py, i);
                f->data[2][y * f->linesize[2] + x] = test::PatternCr(2 * x, py, i);
            }
        return true;
    }
    // Cos carries its position from call to call, so the sound goes on without a break. The last
    // block may be short, and after AudioFrames the answer is 0, the end of the sound.
    int32_t Audio(TFFEncoder*, uint8_t* buf, int32_t size)
    {
        Order += 'a';
        return Cos.Fill(buf, size, AudioFrames);
    }
    // The callbacks keep a pointer to this feeder, so it must live as long as the encoder takes
    // steps.
    void Attach(TFFEncoder& e)
    {
        e.VideoCallback = TFFEncoder::TVideoCallback(this, &TFeeder::Video);
        e.AudioCallback = TFFEncoder::TAudioCallback(this, &TFeeder::Audio);
    }
};

TRef<TFFEncoder> NewVideoEncoder(const char16_t* codec, int pixFmt)
{
    auto e = TRef<TFFEncoder>::Adopt(new TFFEncoder);
    e->VideoCodecName = codec;
    e->Width = kW;
    e->Height = kH;
    e->PixelFormat = pixFmt;
    e->FrameRateNum = 25;
    e->FrameRateDen = 1;
    e->SampleRate = kRate;
    e->SourceSampleRate = kRate;
    return e;
}

// Encodes until the input ends; the encoder is closed with its trailer.
bool EncodeAll(TFFEncoder& e, TStream& out, const UnicodeString& name, uint8_t mode,
               const UnicodeString& vopt = {}, const UnicodeString& aopt = {})
{
    if (!e.Open(&out, name, vopt, aopt, mode, true))
        return false;
    for (int guard = 0; e.Encode() && guard < 100000; ++guard) {
    }
    // Encode returns false at the end of the input and on a failure alike, so the result is
    // CloseFile's.
    return e.CloseFile(true);
}


// -nostdin keeps ffmpeg from reading the test's own input. The raw samples go to standard output,
// where ToolOutput collects them, and args choose stream and format.
std::string DecodeRaw(const std::u16string& file, const char* args)
{
    return test::ToolOutput("ffmpeg -v error -nostdin -i " + test::Quote(file) + " " + args +
                            " pipe:1");
}

// The PSNR of the worst decoded luma plane against the pattern.
double WorstLumaPsnr(const std::u16string& file, int frames)
{
    // 4:2:0 keeps the luma plane as it is (a grey format would change its range).
    const std::string raw = DecodeRaw(file, "-map 0:v -f rawvideo -pix_fmt yuv420p");
    const size_t plane = size_t(kW) * kH;
    // Luma is followed by two quarter-size chroma planes: 160 x 120 = 19200 bytes of luma make
    // 28800 a frame, and the next frame starts after that.
    const size_t frame = plane * 3 / 2;
    EXPECT_EQ(raw.size(), frame * size_t(frames));
    // EXPECT_EQ does not leave the function, so a wrong size has to return here before the loop
    // reads past the data. A 0 fails the callers' checks.
    if (raw.size() != frame * size_t(frames))
        return 0;
    double worst = 99;
    std::vector<uint8_t> want(plane);
    for (int i = 0; i < frames; ++i) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                want[size_t(y) * kW + x] = test::PatternY(x, y, i);
        worst = std::min(worst, test::Psnr(want.data(),
                                           reinterpret_cast<const uint8_t*>(raw.data()) +
                                               frame * size_t(i),
                                           plane));
    }
    return worst;
}

// The first decoded sample (left channel, 44.1 kHz) louder than half the cosine's peak.
int64_t FirstLoudSample(const std::u16string& file)
{
    const std::string raw = DecodeRaw(file, "-map 0:a -f s16le -ac 2 -ar 44100");
    const auto* s = reinterpret_cast<const int16_t*>(raw.data());
    // A stereo frame is 4 bytes and s[2 * i] its left sample. The cosine peaks at 12000 in its
    // first sample, so without a delay the answer is 0; -1 means no loud sample.
    for (size_t i = 0; i < raw.size() / 4; ++i)
        if (std::abs(s[2 * i]) > 6000)
            return int64_t(i);
    return -1;
}

class FFEncoderTest : public testing::Test {
protected:
    // The tests reach FFmpeg through functions loaded at run time. A fatal failure here keeps the
    // test body from running without them.
    void SetUp() override { ASSERT_TRUE(LoadFFMpeg(0)); }
    std::u16string Out(const std::string& name) { return FFolder / name; }
    test::TTempFolder FFolder;
};

TEST_F(FFEncoderTest, PatternAndCosineMakeAnH264AacMp4)
{
    const std::u16string file = Out("a.mp4");
    TFeeder feed;
    auto e = NewVideoEncoder(u"libx264", AV_PIX_FMT_YUV420P);
    e->AudioCodecName = u"aac";
    e->AudioBitRate = 128000;
    feed.Attach(*e);
    {
        // The block closes the file, so that its last bytes are written before ffprobe opens it.
        auto out = OpenFileStreamWrite(file, true);
        ASSERT_TRUE(EncodeAll(*e, *out, file, kEncodeVideoAudio, u"-crf 18"));
    }
    EXPECT_EQ(test::ProbeValue(file, "v", "codec_name"), "h264");
    EXPECT_EQ(test::ProbeValue(file, "v", "width"), "160");
    EXPECT_EQ(test::ProbeValue(file, "v", "height"), "120");
    EXPECT_EQ(test::ProbeValue(file, "v", "r_frame_rate"), "25/1");
    EXPECT_EQ(test::ProbeValue(file, "v", "nb_read_frames"), "25");
    EXPECT_EQ(test::ProbeValue(file, "v", "color_space"), "smpte170m");
    EXPECT_EQ(test::ProbeValue(file, "v", "color_range"), "tv");
    EXPECT_EQ(test::ProbeValue(file, "a", "codec_name"), "aac");
    EXPECT_EQ(test::ProbeValue(file, "a", "sample_rate"), "44100");
    EXPECT_EQ(test::ProbeValue(file, "a", "channels"), "2");
    EXPECT_GT(WorstLumaPsnr(file, kFrames), 35.0);
    // Sound starts with the picture: the first loud sample within 1 ms of the start.
    const int64_t first = FirstLoudSample(file);
    EXPECT_GE(first, 0);
    // 44100 / 1000 is 44 samples. AAC encoding puts a delay of about a thousand samples in front,
    // so this fails if the file does not tell players to skip it.
    EXPECT_LE(first, kRate / 1000);
}

TEST_F(FFEncoderTest, BT709FramesAreTaggedBT709)
{
    const std::u16string file = Out("709.mp4");
    TFeeder feed;
    feed.Frames = 3;
    auto e = NewVideoEncoder(u"libx264", AV_PIX_FMT_YUV420P);
    e->ColorMatrix = TFFColorMatrix::BT709;
    feed.Attach(*e);
    {
        auto out = OpenFileStreamWrite(file, true);
        ASSERT_TRUE(EncodeAll(*e, *out, file, kEncodeVideo));
    }
    EXPECT_EQ(test::ProbeValue(file, "v", "color_space"), "bt709");
    EXPECT_EQ(test::ProbeValue(file, "v", "color_primaries"), "bt709");
}

TEST_F(FFEncoderTest, HuffyuvAviIsLossless)
{
    const std::u16string file = Out("a.avi");
    TFeeder feed;
    auto e = NewVideoEncoder(u"huffyuv", AV_PIX_FMT_YUV422P);
    feed.Attach(*e);
    {
        auto out = OpenFileStreamWrite(file, true);
        ASSERT_TRUE(EncodeAll(*e, *out, file, kEncodeVideo));
    }
    EXPECT_EQ(test::ProbeValue(file, "v", "codec_name"), "huffyuv");
    EXPECT_EQ(test::ProbeValue(file, "v", "nb_read_frames"), "25");
    EXPECT_EQ(test::ProbeValue(file, "v", "pix_fmt"), "yuv422p");
    // 99 stands for no difference at all; the decoder's step to 4:2:0 thins the chroma and leaves
    // luma untouched.
    EXPECT_EQ(WorstLumaPsnr(file, kFrames), 99);
    // The feeder offers sound too, but in video mode the encoder must not ask for it.
    EXPECT_EQ(feed.Order, std::string(kFrames, 'v'));
}

TEST_F(FFEncoderTest, PortraitCarriesA90DegreeMatrix)
{
    const std::u16string file = Out("portrait.mp4");
    TFeeder feed;
    feed.Frames = 2;
    auto e = NewVideoEncoder(u"libx264", AV_PIX_FMT_YUV420P);
    e->Rotation = 90;
    feed.Attach(*e);
    {
        auto out = OpenFileStreamWrite(file, true);
        ASSERT_TRUE(EncodeAll(*e, *out, file, kEncodeVideo));
    }
    const std::string all = test::ToolOutput("ffprobe -v error -select_streams v:0 -show_streams " +
                                             test::Quote(file));
    // ffprobe counts the angle counterclockwise, so a clockwise turn of 90 degrees shows as -90.
    EXPECT_NE(all.find("rotation=-90"), std::string::npos) << all;
}

TEST_F(FFEncoderTest, CosineMakesAnMp3ThatStartsAtZero)
{
    const std::u16string file = Out("a.mp3");
    TFeeder feed;
    auto e = TRef<TFFEncoder>::Adopt(new TFFEncoder);
    e->AudioCodecName = u"libmp3lame";
    e->AudioBitRate = 192000;
    e->SampleRate = kRate;
    e->SourceSampleRate = kRate;
    feed.Attach(*e);
    {
        auto out = OpenFileStreamWrite(file, true);
        ASSERT_TRUE(EncodeAll(*e, *out, file, kEncodeAudio));
    }
    EXPECT_EQ(test::ProbeValue(file, "a", "codec_name"), "mp3");
    EXPECT_EQ(test::ProbeValue(file, "a", "sample_rate"), "44100");
    EXPECT_EQ(test::ProbeValue(file, "a", "bit_rate"), "192000");
    const std::string raw = DecodeRaw(file, "-f s16le -ac 2 -ar 44100");
    // One second within one MP3 frame.
    EXPECT_NEAR(double(raw.size() / 4), double(kRate), 1152.0);
    const int64_t first = FirstLoudSample(file);
    EXPECT_GE(first, 0);
    EXPECT_LE(first, kRate / 1000);
}

TEST_F(FFEncoderTest, ResamplesWhenTheSourceRateDiffers)
{
    const std::u16string file = Out("r.mp3");
    TFeeder feed;
    // One second at half the output rate: 22050 frames have to become about 44100. Without
    // resampling the file would hold half a second.
    feed.Cos = TCosine(22050, 440, 2);
    feed.AudioFrames = 22050;
    auto e = TRef<TFFEncoder>::Adopt(new TFFEncoder);
    e->AudioCodecName = u"libmp3lame";
    e->AudioBitRate = 128000;
    e->SampleRate = kRate;
    e->SourceSampleRate = 22050;
    feed.Attach(*e);
    {
        auto out = OpenFileStreamWrite(file, true);
        ASSERT_TRUE(EncodeAll(*e, *out, file, kEncodeAudio));
    }
    const std::string raw = DecodeRaw(file, "-f s16le -ac 2 -ar 44100");
    EXPECT_NEAR(double(raw.size() / 4), double(kRate), 2 * 1152.0);
}

// Time stamps: the first picture and the first audio frame are stamped 0; in both-streams
// mode each step serves the stream that is behind, video on a tie.
TEST_F(FFEncoderTest, StepsServeTheStreamThatIsBehind)
{
    TFeeder feed;
    feed.Frames = 10;
    auto e = NewVideoEncoder(u"huffyuv", AV_PIX_FMT_YUV422P);
    e->AudioCodecName = u"pcm_s16le";
    feed.Attach(*e);
    auto out = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    ASSERT_TRUE(e->Open(out.Get(), u"x.avi", {}, {}, kEncodeVideoAudio, true));
    EXPECT_EQ(e->AudioFrame()->nb_samples, 1024) << "pcm_ encoders get 1024-sample frames";
    ASSERT_TRUE(e->Encode());
    EXPECT_EQ(feed.Order, "v") << "equal times go to video";
    EXPECT_EQ(e->LastVideoPts, 0);
    ASSERT_TRUE(e->Encode());
    EXPECT_EQ(feed.Order, "vv") << "no audio written yet: still a tie";
    EXPECT_EQ(e->LastVideoPts, 1);
    // The second picture puts video at 40 ms against 0 for audio, so now sound is behind.
    ASSERT_TRUE(e->Encode());
    EXPECT_EQ(feed.Order, "vva");
    EXPECT_EQ(e->LastAudioPts, 0) << "the first audio frame starts at 0";
    // Twenty more steps use up neither the ten pictures nor the second of sound, so each must
    // succeed.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(e->Encode());
    // 40 ms per picture, 23.2 ms per audio frame: never more than one stream ahead.
    const double v = double(e->LastVideoPts) * 40.0;
    const double a = double(e->LastAudioPts) * 1000.0 / kRate;
    // LastVideoPts counts pictures and LastAudioPts samples, so both were turned into
    // milliseconds; the bound is one picture of 40 ms and a little for rounding.
    EXPECT_LT(std::abs(v - a), 41.0);
    EXPECT_TRUE(e->CloseFile(true));
}

TEST_F(FFEncoderTest, AClosedEncoderOpensAgain)
{
    auto e = NewVideoEncoder(u"huffyuv", AV_PIX_FMT_YUV422P);
    TFeeder feed;
    feed.Frames = 3;
    feed.Attach(*e);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        feed.Order.clear();
        const std::u16string file = Out("again" + std::to_string(round) + ".avi");
        auto out = OpenFileStreamWrite(file, true);
        // The feeder goes by the picture index it is given, so the second round yields pictures
        // only if the encoder counts from 0 again.
        ASSERT_TRUE(EncodeAll(*e, *out, file, kEncodeVideo));
        EXPECT_FALSE(e->IsOpened());
        out = nullptr;
        EXPECT_EQ(test::ProbeValue(file, "v", "nb_read_frames"), "3");
    }
}

TEST_F(FFEncoderTest, OpenFailuresAreLogLines)
{
    struct Case {
        const char16_t* Name;
        const char16_t* VideoCodec;
        const char16_t* AudioCodec;
        uint8_t Mode;
        const char* Line;
    };
    const Case cases[] = {
        {u"noext", u"libx264", u"", kEncodeVideo, "av_guess_format() failed."},
        {u"x.mp4", u"", u"", kEncodeVideo, "Video codec is not set."},
        {u"x.mp3", u"", u"", kEncodeAudio, "Audio codec is not set."},
        {u"x.mp4", u"h264_amf", u"", kEncodeVideo,
         "avcodec_find_encoder_by_name(h264_amf) failed"},
        {u"x.mp4", u"h264_videotoolbox", u"", kEncodeVideo,
         "avcodec_find_encoder_by_name(h264_videotoolbox) failed"},
        {u"x.mp3", u"", u"nosuchcodec", kEncodeAudio,
         "avcodec_find_encoder_by_name(nosuchcodec) failed"},
        // Present in the build, but there is no NVIDIA or Intel device to open.
        {u"x.mp4", u"h264_nvenc", u"", kEncodeVideo, "avcodec_open2(video) failed: "},
        {u"x.mp4", u"h264_qsv", u"", kEncodeVideo, "avcodec_open2(video) failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        // A fresh capture for each case, so a line logged by an earlier one cannot satisfy the
        // check.
        TLogCapture log;
        // The Intel encoder takes NV12; with planar 4:2:0 the refusal could be about the format
        // instead of the device.
        auto e = NewVideoEncoder(c.VideoCodec, std::u16string(c.VideoCodec) == u"h264_qsv"
                                                   ? AV_PIX_FMT_NV12
                                                   : AV_PIX_FMT_YUV420P);
        e->AudioCodecName = c.AudioCodec;
        auto out = TRef<TMemoryStream>::Adopt(new TMemoryStream);
        EXPECT_FALSE(e->Open(out.Get(), c.Name, {}, {}, c.Mode, true));
        EXPECT_TRUE(e->IsOpened()) << "stays open so that CloseFile cleans up";
        EXPECT_TRUE(log.Log->Has(c.Line));
        e->CloseFile(true);
        EXPECT_FALSE(e->IsOpened());
    }
}

TEST_F(FFEncoderTest, H264GetsTheSlowPresetUnlessTheOptionsSayOtherwise)
{
    const struct {
        const char16_t* Options;
        const char* Preset;
    } cases[] = {{u"", "slow"}, {u"-preset veryfast", "veryfast"}, {u"-nosuch 1", "slow"}};
    // An option the encoder does not know is logged and passed over: the open succeeds and the
    // preset stays slow.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Preset);
        TLogCapture log;
        auto e = NewVideoEncoder(u"libx264", AV_PIX_FMT_YUV420P);
        auto out = TRef<TMemoryStream>::Adopt(new TMemoryStream);
        ASSERT_TRUE(e->Open(out.Get(), u"x.mp4", c.Options, {}, kEncodeVideo, false));
        uint8_t* value = nullptr;
        // preset belongs to libx264's private options, which av_opt_get reaches only with the
        // search of child objects. The string it returns is a copy that the caller has to free.
        ASSERT_GE(FF.av_opt_get(e->VideoContext(), "preset", AV_OPT_SEARCH_CHILDREN, &value), 0);
        EXPECT_STREQ(reinterpret_cast<char*>(value), c.Preset);
        FF.av_free(value);
        if (std::u16string(c.Options) == u"-nosuch 1") {
            EXPECT_TRUE(log.Log->Has("av_opt_set(video, nosuch,1) Result: -"));
        }
        e->CloseFile(false);
    }
}

// libx264 reports the B-frames it settled on as the reorder delay (has_b_frames): the preset's
// own unless the options or MaxBFrames turn them off; codecs without them stay without.
TEST_F(FFEncoderTest, BFramesFollowThePresetUnlessTurnedOff)
{
    const struct {
        const char16_t* Codec;
        int PixFmt;
        const char16_t* Options;
        std::optional<int32_t> MaxBFrames;  // none: the encoder's default
        bool Reordered;
    } cases[] = {
        {u"libx264", AV_PIX_FMT_YUV420P, u"", {}, true},
        {u"libx264", AV_PIX_FMT_YUV420P, u"-preset veryfast", {}, true},
        {u"libx264", AV_PIX_FMT_YUV420P, u"-preset ultrafast", {}, false},
        {u"libx264", AV_PIX_FMT_YUV420P, u"-preset veryfast -bf 0", {}, false},
        {u"libx264", AV_PIX_FMT_YUV420P, u"-preset veryfast", 0, false},
        {u"huffyuv", AV_PIX_FMT_YUV422P, u"", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(UnicodeString(c.Codec) + u" " + c.Options));
        auto e = NewVideoEncoder(c.Codec, c.PixFmt);
        // An unset value and 0 differ: unset leaves the encoder's default, while 0 turns B-frames
        // off even with a preset that uses them.
        if (c.MaxBFrames)
            e->MaxBFrames = *c.MaxBFrames;
        auto out = TRef<TMemoryStream>::Adopt(new TMemoryStream);
        ASSERT_TRUE(e->Open(out.Get(), u"x.mp4", c.Options, {}, kEncodeVideo, false));
        EXPECT_EQ(e->VideoContext()->has_b_frames > 0, c.Reordered);
        e->CloseFile(false);
    }
}

TEST_F(FFEncoderTest, MacQualitySetsFixedQuality)
{
    auto e = NewVideoEncoder(u"huffyuv", AV_PIX_FMT_YUV422P);
    auto out = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    ASSERT_TRUE(e->Open(out.Get(), u"x.avi", u"-macquality 2.6", {}, kEncodeVideo, false));
    EXPECT_EQ(e->VideoContext()->flags, AV_CODEC_FLAG_QSCALE);
    // 2.6 is rounded to 3, and FFmpeg takes a fixed quality in units of its lambda.
    EXPECT_EQ(e->VideoContext()->global_quality, 3 * kFFQualityLambda);
    e->CloseFile(false);
    TLogCapture log;
    ASSERT_TRUE(e->Open(out.Get(), u"x.avi", u"-macquality abc", {}, kEncodeVideo, false));
    // The same encoder was opened before with a valid value, so 0 also shows that nothing of it is
    // left over.
    EXPECT_EQ(e->VideoContext()->global_quality, 0) << "a refused value is skipped";
    EXPECT_TRUE(log.Log->Has("macquality"));
    e->CloseFile(false);
}

TEST_F(FFEncoderTest, QsvEndsWithoutBFrames)
{
    auto e = NewVideoEncoder(u"h264_qsv", AV_PIX_FMT_NV12);
    // Both ways of asking for B-frames are used, the field with 3 and the option with 4, and
    // neither may win.
    e->MaxBFrames = 3;
    auto out = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    TLogCapture log;
    // No Intel device here: the open fails, after the options were settled.
    e->Open(out.Get(), u"x.mp4", u"-bf 4", {}, kEncodeVideo, false);
    // The context outlives the failed open until CloseFile, so its settings can still be read.
    ASSERT_NE(e->VideoContext(), nullptr);
    EXPECT_EQ(e->VideoContext()->max_b_frames, 0);
    e->CloseFile(false);
}

TEST_F(FFEncoderTest, Libx264At4KGetsAMaximumRate)
{
    for (const auto& [w, h, rate] : {std::tuple{3840, 2160, kFFMax4KRate}, {1920, 1080, 0}}) {
        SCOPED_TRACE(w);
        auto e = NewVideoEncoder(u"libx264", AV_PIX_FMT_YUV420P);
        e->Width = w;
        e->Height = h;
        auto out = TRef<TMemoryStream>::Adopt(new TMemoryStream);
        ASSERT_TRUE(e->Open(out.Get(), u"x.mp4", u"-preset ultrafast", {}, kEncodeVideo, false));
        EXPECT_EQ(e->VideoContext()->rc_max_rate, rate);
        // The buffer is as large as the rate, one second's worth at the maximum; at 1920 x 1080
        // both stay 0, which means no limit.
        EXPECT_EQ(e->VideoContext()->rc_buffer_size, rate);
        e->CloseFile(false);
    }
}

// A short audio callback leaves silence, not the last frame's samples.
TEST_F(FFEncoderTest, ShortAudioReadsBecomeSilence)
{
    auto e = TRef<TFFEncoder>::Adopt(new TFFEncoder);
    e->AudioCodecName = u"pcm_s16le";
    int calls = 0;
    auto audio = [&](TFFEncoder*, uint8_t* buf, int32_t size) -> int32_t {
        ++calls;
        const int32_t n = calls == 1 ? size : 100;  // whole first frame, then 25 frames
        std::memset(buf, 0x55, size_t(size));       // bytes beyond n must not be used
        return n;
    };
    e->AudioCallback = TFFEncoder::TAudioCallback::Of(audio);
    auto out = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    ASSERT_TRUE(e->Open(out.Get(), u"x.wav", {}, {}, kEncodeAudio, true));
    ASSERT_TRUE(e->Encode());
    ASSERT_TRUE(e->Encode());
    AVFrame* f = e->AudioFrame();
    const auto* s = reinterpret_cast<const int16_t*>(f->data[0]);
    EXPECT_EQ(s[0], 0x5555);
    // Index 49 is the right sample of the 25th frame, the last one delivered. From index 50 on
    // there must be silence, though the callback filled its whole buffer with 0x55.
    EXPECT_EQ(s[2 * 25 - 1], 0x5555);
    for (int i = 2 * 25; i < 2 * f->nb_samples; ++i)
        ASSERT_EQ(s[i], 0) << i;
    EXPECT_FALSE(e->Encode()) << "a short read ended the input";
    EXPECT_TRUE(e->CloseFile(true));
}

TEST_F(FFEncoderTest, NegativeAudioCallbackFailsTheStep)
{
    auto e = TRef<TFFEncoder>::Adopt(new TFFEncoder);
    e->AudioCodecName = u"pcm_s16le";
    // A negative count is an error, unlike 0 or a short one, which end the input.
    auto audio = [](TFFEncoder*, uint8_t*, int32_t) -> int32_t { return -1; };
    e->AudioCallback = TFFEncoder::TAudioCallback::Of(audio);
    auto out = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    TLogCapture log;
    ASSERT_TRUE(e->Open(out.Get(), u"x.wav", {}, {}, kEncodeAudio, true));
    EXPECT_FALSE(e->Encode());
    EXPECT_TRUE(log.Log->Has("Failed in Get Audio Callback"));
    e->CloseFile(true);
}

// A stream that takes only Limit bytes, then writes short.
class TShortStream : public TMemoryStream {
public:
    using TMemoryStream::Read;
    using TMemoryStream::Write;
    // Cuts count to the room left below Limit and returns the smaller number. With Limit 100000
    // and 99000 bytes held, a write of 4096 stores 1000. Room goes by the size, not the position,
    // so a full stream refuses writes over earlier bytes too.
    int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override
    {
        count = int32_t(std::max<int64_t>(0, std::min<int64_t>(count, Limit - GetSize())));
        return TMemoryStream::Write(buffer, offset, count);
    }
    int64_t Limit = 0;
};

TEST_F(FFEncoderTest, AShortWriteFailsTheExport)
{
    TFeeder feed;
    auto e = NewVideoEncoder(u"huffyuv", AV_PIX_FMT_YUV422P);
    feed.Attach(*e);
    auto out = TRef<TShortStream>::Adopt(new TShortStream);
    out->Limit = 100000;  // a few frames' worth
    TLogCapture log;
    EXPECT_FALSE(EncodeAll(*e, *out, u"x.avi", kEncodeVideo));
    EXPECT_TRUE(e->WriteFailed());
    EXPECT_LT(feed.Order.size(), size_t(kFrames)) << "the steps stop at the failed write";
}

TEST(FFEncoderSeek, AnswersFFmpegsWhenceValues)
{
    auto s = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    s->SetSize(100);
    // Each seek builds on the one before: 10, then 10 + 5 = 15, then 100 - 20 = 80 from the end.
    EXPECT_EQ(SeekStreamForFFmpeg(s.Get(), 10, SEEK_SET), 10);
    EXPECT_EQ(SeekStreamForFFmpeg(s.Get(), 5, SEEK_CUR), 15);
    EXPECT_EQ(SeekStreamForFFmpeg(s.Get(), -20, SEEK_END), 80);
    // AVSEEK_FORCE is a flag added to the whence value and has to be masked out before the
    // comparison.
    EXPECT_EQ(SeekStreamForFFmpeg(s.Get(), 30, SEEK_SET | AVSEEK_FORCE), 30);
    EXPECT_EQ(SeekStreamForFFmpeg(s.Get(), 0, AVSEEK_SIZE), 100);
    EXPECT_LT(SeekStreamForFFmpeg(s.Get(), 0, 7), 0) << "unknown whence is an error code";
    EXPECT_LT(SeekStreamForFFmpeg(s.Get(), -1, SEEK_SET), 0);
    // Still where the last good seek left it: the size query and the two refused calls have not
    // moved the stream.
    EXPECT_EQ(s->GetPosition(), 30);
}

}  // namespace
}  // namespace kov

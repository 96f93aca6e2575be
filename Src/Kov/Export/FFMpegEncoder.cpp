// FFMpegEncoder - TFFEncoder: one media file written through FFmpeg.
#include "FFMpegEncoder.h"
#include "FFMpegApi.h"
#include "FFMpegDll2.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <string>

namespace kov {

namespace {

void EncoderLog(const std::string& line)
{
    GetLog()->WriteLine(UTF8ToUnicode(line));
}

// Text and code are joined without a space, so what brings its own separator at the end.
void EncoderFail(const char* what, int code)
{
    EncoderLog(fmt::format("{}{}", what, code));
}

// The channel layout of a speaker mask; the default layout of 2 channels for 0.
AVChannelLayout LayoutOfMask(uint64_t mask)
{
    // A mask FFmpeg does not accept falls back to two channels just as 0 does, so the caller gets
    // a usable layout either way.
    AVChannelLayout layout{};
    if (mask == 0 || FF.av_channel_layout_from_mask(&layout, mask) < 0)
        FF.av_channel_layout_default(&layout, 2);
    return layout;
}

bool IsH26x(AVCodecID id)
{
    return id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC;
}

}  // namespace

// Converts the audio callback's interleaved samples into the encoder's audio frame.
class TFFAudioResampler : public TRefObject {
public:
    // The layouts are released as well as the context, since a layout can own an allocated channel
    // map. OutFrame is left alone because the encoder frees it.
    void Dispose() override
    {
        if (Context)
            FF.swr_free(&Context);
        FF.av_channel_layout_uninit(&InLayout);
        FF.av_channel_layout_uninit(&OutLayout);
        TRefObject::Dispose();
    }
    // Once, with the output frame; false (and a log line) when the context cannot be made.
    bool Init()
    {
        // A second call keeps the context it finds and returns true. Without an output frame it
        // returns false and logs nothing.
        if (Context || !OutFrame)
            return Context != nullptr;
        if (InLayout.nb_channels == 0)
            FF.av_channel_layout_default(&InLayout, 2);
        if (OutLayout.nb_channels == 0)
            FF.av_channel_layout_default(&OutLayout, 2);
        if (InRate == 0)
            InRate = 44100;
        if (OutRate == 0)
            OutRate = 44100;
        // Unset is -1 and not 0, because 0 is a real sample format in FFmpeg (unsigned 8-bit).
        if (InFormat == -1)
            InFormat = AV_SAMPLE_FMT_S16;
        if (OutFormat == -1)
            OutFormat = AV_SAMPLE_FMT_FLTP;
        if (FF.swr_alloc_set_opts2(&Context, &OutLayout, AVSampleFormat(OutFormat), OutRate,
                                   &InLayout, AVSampleFormat(InFormat), InRate, 0,
                                   nullptr) < 0 || !Context) {
            EncoderLog("Cannot create audio resample context.");
            return false;
        }
        if (FF.swr_init(Context) < 0) {
            EncoderLog("Cannot initialize audio resample context.");
            // Leaves Context nil again, so a later Init does not take the failed context for a
            // ready one.
            FF.swr_free(&Context);
            return false;
        }
        return true;
    }
    // Converts inCount input frames (nil: only what the context holds) into the output frame
    // from sample outOffset on; the frames written, negative on failure.
    int Convert(const uint8_t* in, int inCount, int outOffset)
    {
        const int bps = FF.av_get_bytes_per_sample(AVSampleFormat(OutFormat));
        const bool planar = FF.av_sample_fmt_is_planar(AVSampleFormat(OutFormat));
        const int channels = OutFrame->ch_layout.nb_channels;
        uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
        // A planar format has one plane for each channel, an interleaved one a single plane with
        // the channels side by side. From sample 100 on, stereo float planar starts 400 bytes into
        // each of two planes; stereo 16-bit interleaved starts 100 * 2 * 2 = 400 bytes into its
        // only one.
        const int planeCount = planar ? channels : 1;
        for (int i = 0; i < planeCount && i < AV_NUM_DATA_POINTERS; ++i)
            planes[i] = OutFrame->extended_data[i] +
                        size_t(outOffset) * size_t(bps) * size_t(planar ? 1 : channels);
        // One input plane only, so InFormat has to be an interleaved format.
        const uint8_t* inPlanes[1] = {in};
        // The room offered is the rest of the frame. Output that does not fit stays in the
        // context, and FillAudioFrame fetches it first on its next round.
        const int got = FF.swr_convert(Context, planes, OutFrame->nb_samples - outOffset,
                                       in ? inPlanes : nullptr, in ? inCount : 0);
        if (got < 0)
            EncoderLog("swr_convert(audio) failed");
        return got;
    }

    SwrContext* Context = nullptr;
    AVChannelLayout InLayout{}, OutLayout{};
    int32_t InRate = 0, InFormat = -1, OutRate = 0, OutFormat = -1;
    AVFrame* OutFrame = nullptr;  // the encoder's audio frame, not owned
};

// The FFmpeg objects of one open file. CloseFile sets the pointers back to nil and the flags back
// to false, which is what lets the same encoder open another file.
struct TFFEncoder::TImpl {
    AVFormatContext* Format = nullptr;
    AVIOContext* IO = nullptr;
    uint8_t* IOBuffer = nullptr;
    // Tells CloseFile to free IOBuffer itself when there is no IO context to hold it.
    bool OwnsIOBuffer = false;
    const AVOutputFormat* OutputFormat = nullptr;

    AVStream* VideoStream = nullptr;
    AVCodecContext* VideoCtx = nullptr;
    const AVCodec* VideoCodec = nullptr;
    AVCodecParameters* VideoParams = nullptr;
    // Set when the codec refuses to open; CloseFile then writes no trailer.
    bool VideoOpenFailed = false;
    AVFrame* VideoFrame = nullptr;
    AVPacket* VideoPacket = nullptr;
    // Set by the first EncodeVideoEx. CloseFile drains the codec only if it was fed; AudioFed does
    // the same for sound.
    bool VideoFed = false;

    AVStream* AudioStream = nullptr;
    AVCodecContext* AudioCtx = nullptr;
    const AVCodec* AudioCodec = nullptr;
    AVCodecParameters* AudioParams = nullptr;
    bool AudioOpenFailed = false;
    AVFrame* AudioFrame = nullptr;
    AVPacket* AudioPacket = nullptr;
    int32_t AudioFrameBytes = 0;
    TRef<TFFAudioResampler> Resampler;
    // Holds what the audio callback delivers. It grows on demand and is freed only by CloseFile.
    uint8_t* AudioInput = nullptr;
    int32_t AudioInputSize = 0;
    bool AudioFed = false;
    bool AudioEnded = false;  // the callback delivered less than asked once
    bool HeaderWritten = false;
};

TFFEncoder::TFFEncoder()
{
    // A failed load is no error yet: Open asks again, and there it is logged and returned.
    LoadFFMpeg(0);
    FImpl = new TImpl;
}

void TFFEncoder::Dispose()
{
    // Must come before FImpl is deleted, since closing drains the codecs and writes the trailer
    // through it.
    CloseFile(true);
    delete FImpl;
    FImpl = nullptr;
    TRefObject::Dispose();
}

// Nil while no video stream is open. CloseFile frees the context, so the pointer must not be kept
// past it.
AVCodecContext* TFFEncoder::VideoContext() const
{
    return FImpl->VideoCtx;
}

AVCodecContext* TFFEncoder::AudioContext() const
{
    return FImpl->AudioCtx;
}

AVFrame* TFFEncoder::AudioFrame() const
{
    return FImpl->AudioFrame;
}

// FFmpeg calls these from C: nothing may leave them as an exception. A short write is an
// error: FFmpeg would otherwise go on and the file would silently lack its tail.
int TFFEncoder::WritePacket(void* opaque, uint8_t* buf, int size)
{
    auto* self = static_cast<TFFEncoder*>(opaque);
    try {
        // A negative size is cut to 0 for the span, as the cast would otherwise make it a huge
        // length.
        const int32_t n =
            self->FStream->Write(std::span<const uint8_t>(buf, size_t(std::max(size, 0))), 0,
                                 size);
        if (n == size)
            return n;
    } catch (...) {
    }
    // Stays set until the next Open. FFmpeg buffers its output, so the call that caused the write
    // may still report success; Open, Encode and CloseFile therefore look at this flag as well.
    self->FWriteFailed = true;
    return AVERROR(EIO);
}

int64_t TFFEncoder::SeekPacket(void* opaque, int64_t offset, int whence)
{
    return SeekStreamForFFmpeg(static_cast<TFFEncoder*>(opaque)->FStream, offset, whence);
}

// Builds the output first, then the streams the mode asks for, then the header. After a false
// return the encoder still holds what was made so far, until CloseFile or the next Open releases
// it.
bool TFFEncoder::Open(TStream* stream, const UnicodeString& fileName,
                      const UnicodeString& videoOptions, const UnicodeString& audioOptions,
                      uint8_t mode, bool writeHeader)
{
    // A file still open is finished first, trailer included.
    CloseFile(true);
    if (!LoadFFMpeg(0)) {
        EncoderLog("FFmpeg libraries are not loaded.");
        return false;
    }
    KOV_ASSERT_MSG(stream != nullptr, "TFFEncoder.Open without a stream");
    FStream = stream;
    FFileName = fileName;
    FMode = mode;
    FWriteFailed = false;
    FVideoOptions = TRef<qxCommandLine::TCommandLine>::Adopt(
        new qxCommandLine::TCommandLine(videoOptions, u'-'));
    FAudioOptions = TRef<qxCommandLine::TCommandLine>::Adopt(
        new qxCommandLine::TCommandLine(audioOptions, u'-'));
    // Set before the first allocation, because CloseFile returns at once on an encoder that is not
    // open and would leave behind what a failed step had made.
    FOpened = true;
    if (!CreateOutput())
        return false;
    if ((mode == kEncodeVideo || mode == kEncodeVideoAudio) && !OpenVideoStream())
        return false;
    if ((mode == kEncodeAudio || mode == kEncodeVideoAudio) && !OpenAudioStream())
        return false;
    if (writeHeader) {
        // An audio-only file has no video stream to set this on. The rate has to be there before
        // the header, since muxers may write it into the header.
        if (mode != kEncodeAudio)
            FImpl->VideoStream->avg_frame_rate = AVRational{FrameRateNum, FrameRateDen};
        // The muxer may choose other stream time bases here, which is why packets are rescaled
        // from the codec's time base before they are written.
        const int r = FF.avformat_write_header(FImpl->Format, nullptr);
        if (r < 0) {
            EncoderFail("avformat_write_header() failed: ", r);
            return false;
        }
        FImpl->HeaderWritten = true;
    }
    // A failed write can be hidden by FFmpeg's buffering, so the flag is asked even though the
    // header call succeeded.
    return !FWriteFailed;
}

bool TFFEncoder::CreateOutput()
{
    TImpl& m = *FImpl;
    // Allocated with FFmpeg's own allocator, because the IO context may replace or free the buffer
    // itself.
    m.IOBuffer = static_cast<uint8_t*>(FF.av_malloc(kFFEncoderIOBufferSize));
    m.OwnsIOBuffer = true;
    if (m.IOBuffer)
        m.IO = FF.avio_alloc_context(m.IOBuffer, kFFEncoderIOBufferSize, 1, this, nullptr,
                                     &TFFEncoder::WritePacket, &TFFEncoder::SeekPacket);
    // Covers a missing buffer and a failed context alike; av_free accepts nil. Clearing the
    // pointer keeps CloseFile from freeing the buffer a second time.
    if (!m.IO) {
        FF.av_free(m.IOBuffer);
        m.IOBuffer = nullptr;
        EncoderLog("avio_alloc_context() failed.");
        return false;
    }

    const std::string ext = UnicodeToUTF8(ExtractFileExt(FFileName));
    // Only the extension decides the container: a name ending in ".mp4" is guessed as "test.mp4".
    // A name without an extension fails here.
    m.OutputFormat = ext.empty() ? nullptr
                                 : FF.av_guess_format(nullptr, ("test" + ext).c_str(), nullptr);
    if (!m.OutputFormat) {
        EncoderLog("av_guess_format() failed.");
        return false;
    }
    const std::string name = UnicodeToUTF8(FFileName);
    const int r = FF.avformat_alloc_output_context2(&m.Format, m.OutputFormat, nullptr,
                                                    name.c_str());
    if (r < 0 || !m.Format) {
        EncoderFail("avformat_alloc_output_context2() failed: ", r);
        return false;
    }
    m.Format->pb = m.IO;
    // Tells FFmpeg that the IO context is the caller's, so FFmpeg does not close it; CloseFile
    // frees it.
    m.Format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

// Runs before avcodec_open2, since codecs read their options when they open. Results are only
// logged: an option the codec does not know does not stop the file.
void TFFEncoder::ApplyOptions(AVCodecContext* ctx, qxCommandLine::TCommandLine* options,
                              bool video)
{
    for (int32_t i = 0; i < options->GetCount(); ++i) {
        qxCommandLine::TCommand* c = options->GetCommand(i);
        const std::string value = UnicodeToUTF8(c->GetValuesText());
        if (c->Name == "macquality") {
            double q = 0;
            // The whole text has to be a number: "5" is taken, "5x" is skipped. The limit of 1e6
            // also bounds the value before it is rounded and multiplied.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), q);
            if (ec != std::errc() || end != value.data() + value.size() || !std::isfinite(q) ||
                std::fabs(q) > 1e6) {
                EncoderLog(fmt::format("macquality: \"{}\" is no number; skipped", value));
                continue;
            }
            ctx->flags = AV_CODEC_FLAG_QSCALE;
            // Rounded before it is scaled, so 2.5 counts as 3.
            ctx->global_quality = int(std::lround(q)) * kFFQualityLambda;
            continue;
        }
        if (c->Name.empty())
            continue;  // values before any option name nothing to set
        // The search flag reaches into the codec's private options too, so names only that one
        // encoder knows can be set through the same call.
        const int r = FF.av_opt_set(ctx, c->Name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
        EncoderLog(fmt::format("av_opt_set({}, {},{}) Result: {}", video ? "video" : "audio",
                               c->Name, value, r));
    }
}

// Settings travel in a fixed order: stream parameters, codec context, options, and back to the
// parameters, before and after the codec opens. What is set later overrides what came earlier, so
// moving a block changes which value wins.
bool TFFEncoder::OpenVideoStream()
{
    TImpl& m = *FImpl;
    if (VideoCodecName.empty()) {
        EncoderLog("Video codec is not set.");
        return false;
    }
    const std::string codecName = UnicodeToUTF8(VideoCodecName);
    m.VideoCodec = FF.avcodec_find_encoder_by_name(codecName.c_str());
    if (!m.VideoCodec) {
        EncoderLog(fmt::format("avcodec_find_encoder_by_name({}) failed", codecName));
        return false;
    }
    m.VideoStream = FF.avformat_new_stream(m.Format, nullptr);
    if (!m.VideoStream) {
        EncoderLog("avformat_new_stream(video) failed.");
        return false;
    }
    // Numbers the streams in the order they are made: 0 for the first, 1 for the second.
    m.VideoStream->id = int(m.Format->nb_streams) - 1;
    // The side data must be in place before the header is written. Failing to allocate it raises
    // instead of returning false, so a caller of Open has to expect both.
    if (Rotation != 0.0) {
        // FFmpeg 5.1 keeps the display matrix as stream side data.
        uint8_t* data = FF.av_stream_new_side_data(m.VideoStream, AV_PKT_DATA_DISPLAYMATRIX,
                                                   9 * sizeof(int32_t));
        if (!data)
            throw EFFEncoderError("Cannot create side data for rotation.");
        FF.av_display_rotation_set(reinterpret_cast<int32_t*>(data), Rotation);
    }
    m.VideoCtx = FF.avcodec_alloc_context3(m.VideoCodec);
    if (!m.VideoCtx) {
        EncoderLog("fVideoCtx is nil.");
        return false;
    }
    m.VideoParams = m.VideoStream->codecpar;
    if (!m.VideoParams) {
        EncoderLog("fVideoParams is nil.");
        return false;
    }
    AVCodecParameters* p = m.VideoParams;
    p->codec_id = m.VideoCodec->id;
    p->codec_type = AVMEDIA_TYPE_VIDEO;
    p->bit_rate = VideoBitRate;
    p->width = Width;
    p->height = Height;
    p->format = PixelFormat;
    if (IsH26x(p->codec_id) || p->codec_id == AV_CODEC_ID_AV1) {
        // The tag says how the pictures were made (ColorMatrix: the frame server's matrix).
        p->color_range = AVCOL_RANGE_MPEG;
        if (ColorMatrix == TFFColorMatrix::BT709) {
            p->color_primaries = AVCOL_PRI_BT709;
            p->color_trc = AVCOL_TRC_BT709;
            p->color_space = AVCOL_SPC_BT709;
        } else {
            p->color_primaries = AVCOL_PRI_SMPTE170M;
            p->color_trc = AVCOL_TRC_SMPTE170M;
            p->color_space = AVCOL_SPC_SMPTE170M;
        }
    }
    // Fills the context from the parameters above; the settings below that the parameters do not
    // carry, such as the time base and the GOP size, go straight into the context.
    int r = FF.avcodec_parameters_to_context(m.VideoCtx, p);
    if (r < 0) {
        EncoderFail("avcodec_parameters_to_context(fVideoCtx, fVideoParams) failed: ", r);
        return false;
    }
    AVCodecContext* c = m.VideoCtx;
    c->ticks_per_frame = 1;
    // The inverse of the frame rate, so one tick is one picture. At 30000/1001 a tick lasts
    // 1001/30000 s and picture 30 stands at 1.001 s. EncodeVideoEx counts its pts in these ticks.
    c->time_base = AVRational{FrameRateDen, FrameRateNum};
    m.VideoStream->time_base = c->time_base;
    c->framerate = AVRational{FrameRateNum, FrameRateDen};
    c->gop_size = c->codec_id == AV_CODEC_ID_MPEG4 ? 25 : 250;
    c->keyint_min = 25;
    // A negative MaxBFrames leaves the codec's own default.
    if (MaxBFrames >= 0)
        c->max_b_frames = MaxBFrames;
    // Some containers, MP4 among them, keep the codec headers once in the file's header instead of
    // in the stream. The codec must know this before it opens.
    if (m.Format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Set before the caller's options, so a preset named there wins. An encoder without this
    // preset only causes a log line.
    if (IsH26x(c->codec_id) && c->priv_data) {
        r = FF.av_opt_set(c->priv_data, "preset", "slow", 0);
        if (r < 0)
            EncoderFail("av_opt_set() failed: ", r);
    }
    ApplyOptions(c, FVideoOptions.Get(), true);
    // Placed after the options, so they cannot bring B-frames back for these two encoders.
    if (codecName == "h264_qsv" || codecName == "h264_videotoolbox")
        c->max_b_frames = 0;
    // Tested after the options, so a bit rate given there counts and no cap is set. Either side is
    // enough: 3840 x 1600 is capped, 1920 x 1080 is not.
    if (codecName == "libx264" && c->bit_rate == 0 && (Width >= 3840 || Height >= 2160)) {
        c->rc_max_rate = kFFMax4KRate;
        c->rc_buffer_size = kFFMax4KRate;
    }
    r = FF.avcodec_parameters_from_context(p, c);
    if (r < 0)
        EncoderFail("avcodec_parameters_from_context(fVideoParams, fVideoCtx) failed: ", r);
    std::string lower = codecName;
    // Lowers ASCII letters only and does not depend on the locale.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char ch) { return char(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch); });
    if (lower.find("nvenc") != std::string::npos)
        c->refs = 0;
    r = FF.avcodec_open2(c, m.VideoCodec, nullptr);
    if (r < 0) {
        EncoderFail("avcodec_open2(video) failed: ", r);
        m.VideoOpenFailed = true;
        return false;
    }
    // Read back once more because opening fills in the codec headers and may adjust values; the
    // file's header is written from these parameters.
    r = FF.avcodec_parameters_from_context(p, c);
    if (r < 0)
        EncoderFail("avcodec_parameters_from_context(fVideoParams, fVideoCtx) failed: ", r);
    // This one frame is reused for each picture. Its format and size come from the opened context,
    // not from the values asked for.
    m.VideoFrame = FF.av_frame_alloc();
    if (!m.VideoFrame) {
        EncoderLog("av_frame_alloc(video) failed");
        return false;
    }
    m.VideoFrame->format = c->pix_fmt;
    m.VideoFrame->width = c->width;
    m.VideoFrame->height = c->height;
    m.VideoFrame->pts = 0;
    m.VideoFrame->color_range = c->color_range;
    m.VideoFrame->colorspace = c->colorspace;
    // With alignment 0 FFmpeg picks the row alignment itself. Rows can be longer than the picture
    // is wide, so whoever fills the frame has to step by linesize.
    r = FF.av_frame_get_buffer(m.VideoFrame, 0);
    if (r < 0) {
        EncoderFail("av_frame_get_buffer() failed: ", r);
        return false;
    }
    r = FF.av_frame_make_writable(m.VideoFrame);
    if (r < 0) {
        EncoderFail("av_frame_make_writable() failed: ", r);
        return false;
    }
    // The encoder can be used for several files, so positions and counters start over with each
    // one.
    LastVideoPts = 0;
    VideoFrameCount = 0;
    VideoPacketCount = 0;
    return true;
}

// Follows the same order as OpenVideoStream, then builds the one audio frame and the resampler
// that fills it.
bool TFFEncoder::OpenAudioStream()
{
    TImpl& m = *FImpl;
    if (AudioCodecName.empty()) {
        EncoderLog("Audio codec is not set.");
        return false;
    }
    const std::string codecName = UnicodeToUTF8(AudioCodecName);
    m.AudioCodec = FF.avcodec_find_encoder_by_name(codecName.c_str());
    if (!m.AudioCodec) {
        EncoderLog(fmt::format("avcodec_find_encoder_by_name({}) failed", codecName));
        return false;
    }
    m.AudioStream = FF.avformat_new_stream(m.Format, nullptr);
    if (!m.AudioStream) {
        EncoderLog("avformat_new_stream(audio) failed.");
        return false;
    }
    m.AudioStream->id = int(m.Format->nb_streams) - 1;
    m.AudioCtx = FF.avcodec_alloc_context3(m.AudioCodec);
    if (!m.AudioCtx) {
        EncoderLog("fAudioCtx is nil.");
        return false;
    }
    m.AudioParams = m.AudioStream->codecpar;
    if (!m.AudioParams) {
        EncoderLog("fAudioParams is nil.");
        return false;
    }
    AVCodecParameters* p = m.AudioParams;
    p->codec_id = m.AudioCodec->id;
    p->codec_type = AVMEDIA_TYPE_AUDIO;
    p->bit_rate = AudioBitRate;
    // The old layout is released before it is overwritten, since it may own memory.
    FF.av_channel_layout_uninit(&p->ch_layout);
    p->ch_layout = LayoutOfMask(uint32_t(ChannelMask));
    p->sample_rate = SampleRate;
    // Takes the first sample format the codec lists. The caller need not know it, as the resampler
    // converts from the source format to it.
    p->format = m.AudioCodec->sample_fmts ? m.AudioCodec->sample_fmts[0] : AV_SAMPLE_FMT_NONE;
    int r = FF.avcodec_parameters_to_context(m.AudioCtx, p);
    if (r < 0) {
        EncoderFail("avcodec_parameters_to_context(fAudioCtx, fAudioParams) failed: ", r);
        return false;
    }
    AVCodecContext* c = m.AudioCtx;
    // One tick is one sample, so EncodeAudioEx can count its pts in samples.
    c->time_base = AVRational{1, SampleRate > 0 ? SampleRate : 44100};
    if (m.Format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ApplyOptions(c, FAudioOptions.Get(), false);
    r = FF.avcodec_parameters_from_context(p, c);
    if (r < 0)
        EncoderFail("avcodec_parameters_from_context(fAudioParams, fAudioCtx) failed: ", r);
    r = FF.avcodec_open2(c, m.AudioCodec, nullptr);
    if (r < 0) {
        EncoderFail("avcodec_open2(audio) failed: ", r);
        m.AudioOpenFailed = true;
        return false;
    }
    r = FF.avcodec_parameters_from_context(p, c);
    if (r < 0)
        EncoderFail("avcodec_parameters_from_context(fAudioParams, fAudioCtx) failed: ", r);
    m.AudioStream->time_base = c->time_base;
    // PCM codecs take frames of whatever length and report 0. FillAudioFrame needs a fixed length,
    // hence 1024; another codec that reports 0 is turned down by the check below.
    if (c->frame_size == 0 && codecName.starts_with("pcm_"))
        c->frame_size = 1024;
    m.AudioFrame = FF.av_frame_alloc();
    if (!m.AudioFrame) {
        EncoderLog("av_frame_alloc(audio) failed");
        return false;
    }
    AVFrame* f = m.AudioFrame;
    f->nb_samples = c->frame_size;
    f->format = c->sample_fmt;
    FF.av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    f->sample_rate = c->sample_rate;
    f->pts = 0;
    const int channels = c->ch_layout.nb_channels;
    m.AudioFrameBytes =
        FF.av_samples_get_buffer_size(nullptr, channels, c->frame_size, c->sample_fmt, 0);
    if (m.AudioFrameBytes < 0 || channels < 1 || c->frame_size < 1) {
        EncoderLog("Audio. Could not get sample buffer size.");
        return false;
    }
    if (FF.av_frame_get_buffer(f, 0) < 0) {
        EncoderLog("Audio. av_frame_get_buffer() failed");
        return false;
    }
    LastAudioPts = 0;
    AudioFrameCount = 0;
    AudioPacketCount = 0;
    m.AudioEnded = false;
    m.Resampler = TRef<TFFAudioResampler>::Adopt(new TFFAudioResampler);
    TFFAudioResampler& rs = *m.Resampler;
    // A source layout, rate or format left unset gets its default in Init.
    rs.InLayout = LayoutOfMask(SourceChannelLayout);
    rs.InRate = SourceSampleRate;
    rs.InFormat = SourceSampleFormat;
    // The output side follows the opened codec and its frame, not the requested settings, because
    // the samples go straight into that frame.
    FF.av_channel_layout_copy(&rs.OutLayout, &c->ch_layout);
    rs.OutRate = c->sample_rate;
    rs.OutFormat = c->sample_fmt;
    rs.OutFrame = f;
    if (!rs.Init()) {
        EncoderLog("Failed to init fAudioResampler.");
        return false;
    }
    return true;
}

// Makes one step for each call; false means the caller should stop and close the file. With both
// streams the one that is behind goes next: video at 40 ms and sound at 23 ms makes a sound step,
// and a tie goes to the picture. The positions are those of the packets last written, not of the
// frames handed in.
bool TFFEncoder::Encode()
{
    if (!FOpened || FWriteFailed)
        return false;
    switch (FMode) {
    case kEncodeVideo:
        KOV_ASSERT_MSG(bool(VideoCallback), "TFFEncoder.Encode without a video callback");
        return VideoStep();
    case kEncodeAudio:
        KOV_ASSERT_MSG(bool(AudioCallback), "TFFEncoder.Encode without an audio callback");
        return AudioStep();
    default:
        KOV_ASSERT_MSG(VideoCallback && AudioCallback, "TFFEncoder.Encode without callbacks");
        if (FF.av_compare_ts(LastVideoPts, FImpl->VideoStream->time_base, LastAudioPts,
                             FImpl->AudioStream->time_base) <= 0)
            return VideoStep();
        return AudioStep();
    }
}

bool TFFEncoder::VideoStep()
{
    // The codec may still refer to the previous picture's buffer. This gives the frame a buffer of
    // its own then, so the callback does not paint over a picture still being encoded.
    if (!FImpl->VideoFrame || FF.av_frame_make_writable(FImpl->VideoFrame) < 0)
        return false;
    // The callback gets the number of the picture from 0, as the count is raised only in
    // EncodeVideoEx. Its false ends the encoding.
    if (!VideoCallback(this, FImpl->VideoFrame, VideoFrameCount))
        return false;
    EncodeVideoEx(FImpl->VideoFrame);
    return !FWriteFailed;
}

bool TFFEncoder::AudioStep()
{
    if (!FImpl->AudioFrame)
        return false;
    if (!FillAudioFrame())
        return false;
    // Audio alone ends with its input; beside video it goes on as silence.
    if (FMode == kEncodeAudio && LastAudioRead == 0)
        return false;
    EncodeAudioEx(FImpl->AudioFrame);
    return !FWriteFailed;
}

// Fills one whole frame from three sources in turn: what the resampler still holds, what the
// callback delivers, and silence for the rest. False means an error; the end of the input is not
// one.
bool TFFEncoder::FillAudioFrame()
{
    TImpl& m = *FImpl;
    AVFrame* f = m.AudioFrame;
    if (FF.av_frame_make_writable(f) < 0)
        return false;
    TFFAudioResampler& rs = *m.Resampler;
    const int inChannels = rs.InLayout.nb_channels;
    const int inBps = FF.av_get_bytes_per_sample(AVSampleFormat(rs.InFormat));
    const int inFrameBytes = inChannels * inBps;
    const int want = f->nb_samples;
    int filled = 0;
    // Sums the bytes the callback gave for this frame alone; AudioStep looks at it to end a file
    // with sound only.
    LastAudioRead = 0;
    while (filled < want) {
        const int need = want - filled;
        // What the converter holds from the last call comes first.
        if (FF.swr_get_out_samples(rs.Context, 0) >= need) {
            const int got = rs.Convert(nullptr, 0, filled);
            if (got <= 0)
                break;
            filled += got;
            continue;
        }
        // After one short delivery the callback is not asked again for this file.
        if (m.AudioEnded)
            break;
        int inCount = need;
        // Converts the samples still needed to the input's rate, plus one against rounding. For
        // 1024 samples at 48000 from 44100, 940.8 rounds to 941 and 942 are asked for; as 16-bit
        // stereo that is 3768 bytes.
        if (rs.InRate != rs.OutRate)
            inCount = int(FF.av_rescale_q(need, AVRational{1, rs.OutRate},
                                          AVRational{1, rs.InRate})) + 1;
        const int size = inCount * inFrameBytes;
        if (m.AudioInputSize < size) {
            // Kept in a separate pointer because a failed av_realloc leaves the old block valid,
            // and CloseFile still has to free it.
            auto* grown = static_cast<uint8_t*>(FF.av_realloc(m.AudioInput, size_t(size)));
            if (!grown)
                return false;
            m.AudioInput = grown;
            m.AudioInputSize = size;
        }
        const int32_t read = AudioCallback(this, m.AudioInput, size);
        if (read < 0) {
            EncoderLog("Failed in Get Audio Callback");
            return false;
        }
        LastAudioRead += read;
        // The callback answers in bytes, and only whole frames are used: 4098 bytes at 4 bytes a
        // frame give 1024. The minimum guards against an answer larger than the buffer.
        const int whole = std::min(read, size) / inFrameBytes;
        if (whole < inCount)
            m.AudioEnded = true;
        // Nothing to convert: the loop ends and the rest of the frame becomes silence.
        if (whole == 0)
            break;
        const int got = rs.Convert(m.AudioInput, whole, filled);
        if (got < 0) {
            EncoderLog("Failed in fAudioResampler.Resample");
            return false;
        }
        filled += got;
    }
    if (filled < want) {
        // What the source did not deliver is silence, never the previous frame's samples.
        FF.av_samples_set_silence(f->extended_data, filled, want - filled,
                                  f->ch_layout.nb_channels, AVSampleFormat(f->format));
    }
    return true;
}

// Hands one picture to the codec and writes the packets it gives back. A nil frame starts the
// draining, after which the codec takes no more pictures. Running out of packets is the normal end
// and returns true.
bool TFFEncoder::EncodeVideoEx(AVFrame* frame)
{
    if (!FOpened || !FImpl->VideoCtx)
        return false;
    TImpl& m = *FImpl;
    if (frame) {
        // The count rises first and the pts is one less, so the first picture has pts 0. A nil
        // frame is no picture and leaves the count as it is.
        ++VideoFrameCount;
        frame->pts = VideoFrameCount - 1;
    }
    m.VideoFed = true;
    if (!m.VideoPacket)
        m.VideoPacket = FF.av_packet_alloc();
    if (!m.VideoPacket)
        return false;
    int r = FF.avcodec_send_frame(m.VideoCtx, frame);
    // Draining a codec that is already drained reports the end of the stream, which is no failure.
    if (r < 0 && !(frame == nullptr && r == AVERROR_EOF)) {
        EncoderFail("avcodec_send_frame() failed: ", r);
        return false;
    }
    // Every packet the encoder has ready leaves now: a later send would otherwise find the
    // encoder full and lose its picture.
    for (;;) {
        r = FF.avcodec_receive_packet(m.VideoCtx, m.VideoPacket);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0) {
            EncoderFail(fmt::format("avcodec_receive_packet({}) failed: ", VideoFrameCount)
                            .c_str(),
                        r);
            return false;
        }
        ++VideoPacketCount;
        // From picture ticks to the stream's own: at 25 pictures a second and a stream time base
        // of 1/12800, picture 1 becomes 512.
        FF.av_packet_rescale_ts(m.VideoPacket, AVRational{FrameRateDen, FrameRateNum},
                                m.VideoStream->time_base);
        // Packets come in decoding order, so with B-frames this position can step back for a
        // while.
        LastVideoPts = m.VideoPacket->pts;
        m.VideoPacket->stream_index = m.VideoStream->index;
        r = FF.av_interleaved_write_frame(m.Format, m.VideoPacket);
        // The write call takes over the packet's reference. Unreferencing it again does no harm
        // and leaves the packet empty for the next round.
        FF.av_packet_unref(m.VideoPacket);
        if (r < 0 || FWriteFailed) {
            EncoderFail(fmt::format("Saving video frame failed ({}): ", VideoFrameCount).c_str(),
                        r);
            return false;
        }
        // The sound reaches the last picture: what the source no longer gives is silence (a
        // show without sound, or sound shorter than the show), as beside the pictures before.
        // A bound in frames, should the audio encoder hold its packets back.
        if (!frame && FMode == kEncodeVideoAudio && m.AudioFrame && m.AudioCtx) {
            // The frames needed to reach the picture's position, plus 64. At 10 s with 1024
            // samples a frame and 48000 Hz, 468.75 rounds to 469 and the bound is 533.
            const int64_t last =
                FF.av_rescale_q(LastVideoPts, m.VideoStream->time_base,
                                AVRational{m.AudioFrame->nb_samples, m.AudioCtx->sample_rate}) +
                64;
            // Runs only while the video codec is drained. Sound frames are added until the sound's
            // position reaches that of the picture packet just written; the conditions do the
            // work, so the body is empty.
            while (FF.av_compare_ts(LastVideoPts, m.VideoStream->time_base, LastAudioPts,
                                    m.AudioStream->time_base) > 0 &&
                   AudioFrameCount < last && FillAudioFrame() && EncodeAudioEx(m.AudioFrame) &&
                   !FWriteFailed) {
            }
        }
    }
}

// The counterpart of EncodeVideoEx, with a nil frame to drain. It is also called from there, so it
// must not call back into the video side.
bool TFFEncoder::EncodeAudioEx(AVFrame* frame)
{
    if (!FOpened || !FImpl->AudioCtx)
        return false;
    TImpl& m = *FImpl;
    if (frame) {
        // The pts counts samples: with 1024 a frame, the third frame gets 2048.
        ++AudioFrameCount;
        // The first frame starts at 0, so sound and picture begin together.
        frame->pts = int64_t(AudioFrameCount - 1) * frame->nb_samples;
    }
    m.AudioFed = true;
    if (!m.AudioPacket)
        m.AudioPacket = FF.av_packet_alloc();
    if (!m.AudioPacket)
        return false;
    int r = FF.avcodec_send_frame(m.AudioCtx, frame);
    if (r < 0 && !(frame == nullptr && r == AVERROR_EOF)) {
        EncoderFail("avcodec_send_frame(audio) failed: ", r);
        return false;
    }
    for (;;) {
        r = FF.avcodec_receive_packet(m.AudioCtx, m.AudioPacket);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0) {
            EncoderFail(
                fmt::format("avcodec_receive_packet (audio) ({}) failed: ", AudioFrameCount)
                    .c_str(),
                r);
            return false;
        }
        ++AudioPacketCount;
        FF.av_packet_rescale_ts(m.AudioPacket, m.AudioCtx->time_base, m.AudioStream->time_base);
        // This position decides in Encode which stream goes next, and it ends the loop in
        // EncodeVideoEx that fills up the sound.
        LastAudioPts = m.AudioPacket->pts;
        m.AudioPacket->stream_index = m.AudioStream->index;
        r = FF.av_interleaved_write_frame(m.Format, m.AudioPacket);
        FF.av_packet_unref(m.AudioPacket);
        if (r < 0 || FWriteFailed) {
            EncoderFail(fmt::format("Saving audio pack failed ({}): ", AudioFrameCount).c_str(),
                        r);
            return false;
        }
    }
}

// Drains the codecs, writes the trailer, flushes, and only then frees. It also cleans up after an
// Open that failed halfway, so each pointer here may be nil. On an encoder that is not open it
// does nothing and returns true.
bool TFFEncoder::CloseFile(bool writeTrailer)
{
    if (!FOpened)
        return true;
    TImpl& m = *FImpl;
    if (m.Format) {
        // Video has to be drained before sound: its last packets can still call for sound frames,
        // and a drained audio codec would refuse them.
        if (FMode != kEncodeAudio && m.VideoFed)
            EncodeVideoEx(nullptr);
        if (FMode != kEncodeVideo && m.AudioFed)
            EncodeAudioEx(nullptr);
        m.VideoFed = m.AudioFed = false;
        // A trailer without its header would make FFmpeg write through unset state.
        if (writeTrailer && m.HeaderWritten && !m.VideoOpenFailed && !m.AudioOpenFailed) {
            const int r = FF.av_write_trailer(m.Format);
            if (r < 0)
                EncoderFail("av_write_trailer() failed: ", r);
        }
    }
    // Sends the buffered bytes through WritePacket while FStream is still set, so a late write
    // error is known before the result is returned.
    if (m.IO)
        FF.avio_flush(m.IO);
    // Goes before the audio frame, since the resampler keeps a pointer to it.
    m.Resampler = nullptr;
    FF.av_frame_free(&m.VideoFrame);
    FF.av_frame_free(&m.AudioFrame);
    FF.av_free(m.AudioInput);
    m.AudioInput = nullptr;
    m.AudioInputSize = 0;
    FF.avcodec_free_context(&m.VideoCtx);
    FF.avcodec_free_context(&m.AudioCtx);
    FF.av_packet_free(&m.VideoPacket);
    FF.av_packet_free(&m.AudioPacket);
    if (m.IO) {
        // The context may have replaced its buffer: free the one it holds now.
        FF.av_free(m.IO->buffer);
        m.IO->buffer = nullptr;
        FF.avio_context_free(&m.IO);
    } else if (m.OwnsIOBuffer) {
        FF.av_free(m.IOBuffer);
    }
    m.IOBuffer = nullptr;
    m.OwnsIOBuffer = false;
    if (m.Format) {
        // The IO context is already freed at this point, so it is detached before the format
        // context goes.
        m.Format->pb = nullptr;
        FF.avformat_free_context(m.Format);
        m.Format = nullptr;
    }
    // The streams and their parameters belonged to the format context and went with it, so the
    // pointers are only cleared.
    m.VideoStream = m.AudioStream = nullptr;
    m.VideoParams = m.AudioParams = nullptr;
    m.VideoCodec = m.AudioCodec = nullptr;
    m.OutputFormat = nullptr;
    FVideoOptions = nullptr;
    FAudioOptions = nullptr;
    m.VideoOpenFailed = m.AudioOpenFailed = false;
    m.AudioEnded = false;
    m.HeaderWritten = false;
    FOpened = false;
    FStream = nullptr;
    // Tells only whether the bytes reached the stream; a codec or trailer error without a failed
    // write is logged but does not turn this false.
    return !FWriteFailed;
}

}  // namespace kov

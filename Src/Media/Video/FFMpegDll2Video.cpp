// FFMpegDll2Video - decoding the video streams of a container.
#include "FFMpegDll2Video.h"
#include "FFMpegApi.h"
#include "FFMpegUtils2.h"
#include "qyFFLoad.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace kov {

// Everything here that needs FFmpeg's own types, so the header can do with forward declarations.
// ClearFrame frees the frames, and Close frees the graph. The destructor only deletes the struct,
// so Dispose has to run first or they would leak.
struct TFFMpegVideo::TImpl {
    // The decoder writes into DecFrame, SWFrame takes the copy in system memory of a hardware
    // picture, and FilterFrame takes what the graph's sink gives. DecodeFrame allocates them on
    // demand; CurrentFrame and OutputFrame only point at one of them.
    AVFrame* DecFrame = nullptr;
    AVFrame* SWFrame = nullptr;
    AVFrame* FilterFrame = nullptr;
    // The stream's time origin (its first frame) in its own time base: the start time until
    // the first frame after an open is decoded, that frame's time afterwards.
    int64_t Origin = 0;
    // SelectVideoStream clears this when it takes another stream, and the next frame with a known
    // time sets it. While it is set, UpdateFrameTime leaves Origin alone.
    bool OriginFixed = false;
    // Comes from SafeTimeBase once a stream is selected, so neither part is zero and the divisions
    // by it need no check.
    AVRational TimeBase{1, 1};
    // Filter graph.
    AVFilterGraph* Graph = nullptr;
    // Source and Sink belong to Graph and go with it; wherever the graph is freed both are set to
    // null as well.
    AVFilterContext* Source = nullptr;
    AVFilterContext* Sink = nullptr;
    bool Filtering = false;
};

namespace {

// The number in an enum field of FFmpeg's: its C code stores what the stream says (a colour
// primaries code of 205), which may lie beyond what the C++ enum type can hold. Read as the
// int it is stored as, never as the enum.
template <class E>
int32_t FFStoredEnum(const E& field)
{
    // The copy takes exactly four bytes, so an enum stored in any other size has to stop the build
    // rather than give a wrong number.
    static_assert(sizeof(E) == sizeof(int32_t));
    int32_t v = 0;
    std::memcpy(&v, &field, sizeof v);
    return v;
}

void LogVideo(const UnicodeString& text)
{
    GetLog()->WriteLine(u"ffmpeg: " + text);
}

UnicodeString NumText(int64_t n)
{
    return UTF8ToUnicode(std::to_string(n));
}

// The stream's time base with the zero denominators of broken files mended.
AVRational SafeTimeBase(const AVStream* st)
{
    // The order of the mends matters: 1/0 becomes 1/1 by the first step, while 0/0 passes through
    // 0/1 and ends as 1/1.
    AVRational tb = st->time_base;
    if (tb.den == 0)
        tb.den = tb.num;
    if (tb.den == 0)
        tb.den = 1;
    if (tb.num == 0)
        tb.num = 1;
    return tb;
}

int64_t TicksToUs(int64_t t, AVRational tb)
{
    return FF.av_rescale_q(t, tb, AVRational{1, int(kFFTimeBase)});
}

// "HH:MM:SS.fraction" (the per-stream "DURATION" tag Matroska writers leave) in microseconds;
// -1 when it does not read.
int64_t DurationTagUs(const AVDictionary* metadata)
{
    const std::string s = UnicodeToUTF8(FFDictValue(metadata, u"DURATION", u""));
    unsigned h = 0, m = 0;
    double sec = 0;
    // All three fields must be read. "01:02:03.5" gives h 1, m 2 and sec 3.5, which adds up to
    // 3600000000 + 120000000 + 3500000 = 3723500000 microseconds.
    if (s.empty() || std::sscanf(s.c_str(), "%u:%u:%lf", &h, &m, &sec) != 3)
        return -1;
    // The limit on hours keeps the product far inside 64 bits and also turns away a negative
    // number, which %u reads as a huge one. The test on seconds is written as a negation so that a
    // NaN fails it too.
    if (h > 100000 || m > 59 || !(sec >= 0 && sec < 60))
        return -1;
    return int64_t(h) * 3600000000 + int64_t(m) * 60000000 + std::llround(sec * 1e6);
}

}  // namespace

int32_t RotationOfAngle(double angle)
{
    if (!std::isfinite(angle))
        return 0;
    // The sign is turned because FFmpeg counts counter-clockwise, and the fraction is cut off. The
    // remainder of a negative number is negative in C++, hence the added 360: an angle of 90 gives
    // -90 and then 270, an angle of -90 gives 90.
    const int64_t a = int64_t(std::trunc(-angle));
    return int32_t(((a % 360) + 360) % 360);
}

TFFMpegVideo::TFFMpegVideo() : FImpl(new TImpl)
{
    Stream = New<TFFAVStream>();
    Stream->Kind = 1;
    AcquireHWDevice();
}

TFFMpegVideo::~TFFMpegVideo()
{
    delete FImpl;
}

void TFFMpegVideo::Dispose()
{
    // Close and ClearFrame both use Stream, so it is dropped only after them. The hardware device
    // is released last, when the decoder that may hold a reference to it has been freed.
    Close();
    ClearFrame();
    Stream = nullptr;
    ReleaseHWDevice();
    TRefObject::Dispose();
}

bool TFFMpegVideo::Open(TStream* source, const UnicodeString& name)
{
    // Reopening starts from the closed state, including the hardware choice, which is latched
    // anew. Survey runs whether or not the open succeeds, so after a failure the public fields
    // hold their defaults and not the previous file's values.
    Close();
    const bool ok = Stream->Open(source, name);
    if (!ok && !Stream->ErrorText.empty())
        LogVideo(Stream->ErrorText);
    Survey();
    return ok;
}

void TFFMpegVideo::Close()
{
    AtEnd = false;
    SeekStream = -1;
    CurrentStream = -1;
    TimingFrameRate = TFFRational{0, 0};
    ClearFrame();
    TFFPacketState& s = Stream->PacketState;
    // The pointer is taken out of the packet state before the context is freed, so the state never
    // refers to a dead decoder. This happens while the container is still open.
    if (s.Decoder) {
        AVCodecContext* c = s.Decoder;
        s.Decoder = nullptr;
        FF.avcodec_free_context(&c);
    }
    if (FImpl->Graph)
        FF.avfilter_graph_free(&FImpl->Graph);
    FImpl->Source = FImpl->Sink = nullptr;
    FImpl->Filtering = false;
    FImpl->Origin = 0;
    FImpl->OriginFixed = false;
    if (Stream->IsOpen())
        Stream->Close();
    // With the stream closed, Survey stops after its resets, which is how Close puts Info, the
    // counts and the duration back to their defaults.
    Survey();
    UseHW = false;
    HWLatched = false;
    IsHWFrame = false;
}

// Fills the public summary of the container: stream counts, Info, duration and frame count. The
// first video stream has to be found before GetVideoStreamInfo is asked for index -1, since that
// index falls back to FirstVideoStream when none is chosen.
void TFFMpegVideo::Survey()
{
    DurationUs = 0;
    FrameCount = 0;
    StreamCount = -1;
    VideoStreamCount = -1;
    FirstVideoStream = -1;
    Info = TVideoStreamInfo();
    if (!Stream->IsOpen())
        return;
    const AVFormatContext* fc = Stream->FormatContext();
    StreamCount = int32_t(fc->nb_streams);
    VideoStreamCount = 0;
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        // Cover art is stored as a video stream with the attached-picture mark; it is passed over
        // so that an audio file with a cover does not count as a video.
        const AVStream* st = fc->streams[i];
        if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
            st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        if (FirstVideoStream < 0)
            FirstVideoStream = int32_t(i);
        ++VideoStreamCount;
    }
    GetVideoStreamInfo(Info, -1);
    TFileStreamInfo fi;
    GetFileInfo(fi);
    DurationUs = fi.Duration > 0 ? fi.Duration : 0;
    // Without a usable rate FrameCount stays 0, which SeekTo takes as unknown. The check also
    // guards the division below and the use of FirstVideoStream as an index.
    if (VideoStreamCount < 1 || Info.FrameRate.Den < 1 || Info.FrameRate.Num <= 0)
        return;
    // The count comes from the video stream itself: its duration, its frame count, or the
    // duration tag a Matroska writer leaves. The container's duration counts only when the
    // stream says nothing, since it covers the longest stream (audio may outlast the video).
    const AVStream* st = fc->streams[FirstVideoStream];
    const double rate = double(Info.FrameRate.Num) / Info.FrameRate.Den;
    int64_t us = Info.DurationUs;
    if (us <= 0 && st->nb_frames > 0) {
        FrameCount = st->nb_frames;
        return;
    }
    if (us <= 0) {
        // The tag holds where the stream ends, not how long it lasts.
        us = DurationTagUs(st->metadata);
        // For a stream that starts at 2 s and whose tag says 12 s, this leaves 10 s.
        if (us > 0 && Info.StartTimeUs > 0)
            us -= Info.StartTimeUs;
    }
    if (us <= 0 && fc->duration != AV_NOPTS_VALUE && fc->duration > 0)
        us = fc->duration;
    // Rounded to the nearest frame: 10 s at 30000/1001 is 299.7 and counts as 300.
    if (us > 0)
        FrameCount = std::llround(double(us) / 1e6 * rate);
}

void TFFMpegVideo::GetFileInfo(TFileStreamInfo& info) const
{
    Stream->GetFileInfo(info);
}

void TFFMpegVideo::GetVideoStreamInfo(TVideoStreamInfo& info, int32_t streamIndex) const
{
    // Reset first, so each early return below leaves the caller with the defaults and nothing from
    // an earlier call.
    info = TVideoStreamInfo();
    if (!Stream->IsOpen())
        return;
    const AVFormatContext* fc = Stream->FormatContext();
    if (streamIndex < 0)
        streamIndex = CurrentStream >= 0 ? CurrentStream : FirstVideoStream;
    if (streamIndex < 0) {
        LogVideo(u"no video stream.");
        return;
    }
    if (streamIndex >= int32_t(fc->nb_streams)) {
        LogVideo(u"stream index #" + NumText(streamIndex) + u" is invalid.");
        return;
    }
    const AVStream* st = fc->streams[streamIndex];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO) {
        LogVideo(u"stream #" + NumText(streamIndex) + u" is not video stream.");
        return;
    }
    info.Language = FFDictValue(st->metadata, u"language", u"");
    info.CodecName = CodecDisplayName(par);
    info.CodecId = par->codec_id;
    const AVRational tb = SafeTimeBase(st);
    info.StartTime = st->start_time;
    if (st->start_time != AV_NOPTS_VALUE)
        info.StartTimeUs = TicksToUs(st->start_time, tb);
    info.Duration = st->duration;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        info.DurationUs = TicksToUs(st->duration, tb);
    info.BitRate = int32_t(par->bit_rate);
    info.Height = par->height;
    info.Width = par->width;
    // The container's pixel aspect goes before the codec's. A ratio with a zero denominator
    // becomes 0/1, the form for unknown, and that skips the display ratio below.
    AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio
                                                 : par->sample_aspect_ratio;
    if (sar.den == 0)
        sar = AVRational{0, 1};
    info.SampleAspectRatio = TFFRational{sar.num, sar.den};
    info.SampleAspect = sar.den ? float(sar.num) / float(sar.den) : -1.0f;
    // Display aspect is pixel aspect times frame size: 720x576 with 16:15 pixels is 11520:8640,
    // reduced to 4:3. The products are taken in 64 bits, and av_reduce keeps both results within
    // 0x100000, approximating if it must.
    if (sar.num != 0 && par->width > 0 && par->height > 0) {
        int dn = 0, dd = 1;
        FF.av_reduce(&dn, &dd, int64_t(sar.num) * par->width, int64_t(sar.den) * par->height,
                     0x100000);
        info.DisplayAspectRatio = TFFRational{dn, dd};
        if (dd != 0)
            info.DisplayAspect = float(dn) / float(dd);
    }
    // With no pixel aspect known the pixels count as square. Only the float is filled in this
    // case; DisplayAspectRatio stays 0/1.
    if (info.DisplayAspect == -1.0f && info.Height > 0)
        info.DisplayAspect = float(info.Width) / float(info.Height);
    info.PixelFormat = par->format;
    const AVPixFmtDescriptor* desc =
        par->format >= 0 ? FF.av_pix_fmt_desc_get(AVPixelFormat(par->format)) : nullptr;
    info.BitDepth = desc ? desc->comp[0].depth : 0;
    info.ColorSpace = FFStoredEnum(par->color_space);
    info.ColorPrimaries = FFStoredEnum(par->color_primaries);
    info.ColorTransfer = FFStoredEnum(par->color_trc);
    // The average rate is preferred; r_frame_rate, FFmpeg's guess at the base rate, serves when
    // the average has a zero part.
    const AVRational fr = (st->avg_frame_rate.num != 0 && st->avg_frame_rate.den != 0)
                              ? st->avg_frame_rate
                              : st->r_frame_rate;
    info.FrameRate = TFFRational{fr.num, fr.den};
    switch (par->format) {
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_GBRAP:
    case AV_PIX_FMT_YUVA422P12BE:
    case AV_PIX_FMT_YUVA422P12LE:
    case AV_PIX_FMT_YUVA444P12BE:
    case AV_PIX_FMT_YUVA444P12LE:
    case AV_PIX_FMT_YUVA420P:
        info.HasAlpha = true;
        break;
    default:
        break;
    }
    size_t size = 0;
    // A display matrix is nine 32-bit numbers, so shorter side data is not read and the rotation
    // stays 0.
    const uint8_t* matrix = FF.av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix && size >= 9 * sizeof(int32_t))
        info.Rotation = RotationOfAngle(
            FF.av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix)));
}

// Makes a stream the current one and returns its index, or -1 with the old choice untouched. A
// caller that wants another than the first video stream chooses it before the first decode or
// seek, because EnsureVideoDecoder opens its decoder for the choice it finds.
int32_t TFFMpegVideo::SelectVideoStream(int32_t index)
{
    if (!Stream->IsOpen())
        return -1;
    const AVFormatContext* fc = Stream->FormatContext();
    if (index < 0) {
        index = CurrentStream >= 0 ? CurrentStream : FirstVideoStream;
        if (index < 0) {
            LogVideo(u"no video stream.");
            return -1;
        }
    } else if (index >= int32_t(fc->nb_streams)) {
        LogVideo(u"stream index #" + NumText(index) + u" is invalid.");
        return -1;
    } else if (fc->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        LogVideo(u"stream #" + NumText(index) + u" is not video stream.");
        return -1;
    }
    // Timing is set up only when the stream really changes. EnsureVideoDecoder comes through here
    // with -1, and selecting the current stream again must not lose an origin that is already
    // fixed.
    if (index != CurrentStream) {
        ClearFrame();
        const AVStream* st = fc->streams[index];
        const AVRational fr = (st->avg_frame_rate.num != 0 && st->avg_frame_rate.den != 0)
                                  ? st->avg_frame_rate
                                  : st->r_frame_rate;
        TimingFrameRate = TFFRational{fr.num, fr.den};
        FImpl->TimeBase = SafeTimeBase(st);
        FImpl->Origin = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        FImpl->OriginFixed = false;
    }
    CurrentStream = index;
    SeekStream = index;
    Stream->PacketState.StreamIndex = index;
    return index;
}

bool TFFMpegVideo::EnsureVideoDecoder()
{
    TFFPacketState& s = Stream->PacketState;
    // One attempt only: Tried is set before the work, so a codec that fails to open is not tried
    // again, and logged again, on each DecodeFrame. The stream is selected first because the
    // filter graph set up in OpenVideoDecoder needs its time base.
    if (!s.Tried) {
        s.Tried = true;
        const int32_t index = SelectVideoStream(-1);
        if (index >= 0) {
            s.Decoder = OpenVideoDecoder(index);
            if (s.Decoder && !s.Packet)
                s.Packet = FF.av_packet_alloc();
        }
    }
    return s.Decoder != nullptr && s.Packet != nullptr;
}

// Returns an opened context that the caller owns, or null. Each failure after the allocation frees
// the context. LatchHW has to run before this, since UseHW decides on threads, decoder and device.
AVCodecContext* TFFMpegVideo::OpenVideoDecoder(int32_t streamIndex)
{
    if (FailDecoderOpen)
        return nullptr;
    const AVStream* st = Stream->FormatContext()->streams[streamIndex];
    AVCodecContext* c = FF.avcodec_alloc_context3(nullptr);
    if (!c)
        return nullptr;
    if (FF.avcodec_parameters_to_context(c, st->codecpar) < 0 ||
        c->codec_type != AVMEDIA_TYPE_VIDEO) {
        FF.avcodec_free_context(&c);
        return nullptr;
    }
    if (c->width <= 0 || c->height <= 0) {
        LogVideo(u"frame size of codec is invalid in OpenVideoDecoder");
        FF.avcodec_free_context(&c);
        return nullptr;
    }
    const bool hw = UseHW && FFHardware().Available;
    // Requests outside the range are pulled in: 0 becomes 1 and 16 becomes 8. Hardware decoding
    // uses one thread whatever was asked.
    Threads = std::clamp(RequestedThreads, 1, 8);
    c->thread_count = hw ? 1 : Threads;
    // Slice threads share the work within one picture. Frame threads would hold back pictures,
    // about one for each extra thread.
    if (c->thread_count > 1)
        c->thread_type = FF_THREAD_SLICE;
    c->pkt_timebase = st->time_base;
    // For AV1 a search by id may find a software-only decoder such as libdav1d; FFmpeg's own "av1"
    // is the one that works with a hardware device, so it is asked for by name.
    const AVCodec* codec = (c->codec_id == AV_CODEC_ID_AV1 && hw)
                               ? FF.avcodec_find_decoder_by_name("av1")
                               : FF.avcodec_find_decoder(c->codec_id);
    if (!codec) {
        LogVideo(u"avcodec_find_decoder: Unsupported codec");
        FF.avcodec_free_context(&c);
        return nullptr;
    }
    LogVideo(u"avcodec_find_decoder: LDecoder.name = " + UTF8ToUnicode(codec->name));
    if (hw) {
        AVBufferRef* device = FFHWDeviceContext();
        if (!device) {
            FF.avcodec_free_context(&c);
            return nullptr;
        }
        // Both have to be in place before avcodec_open2. The context gets its own reference to the
        // device, which avcodec_free_context gives back.
        c->get_format = &GetHWFormat;
        c->hw_device_ctx = FF.av_buffer_ref(device);
    }
    if (FF.avcodec_open2(c, codec, nullptr) < 0) {
        LogVideo(u"Error while opening codec for input file stream");
        FF.avcodec_free_context(&c);
        return nullptr;
    }
    // A graph that does not set up is dropped: the pictures come unfiltered rather than
    // through some other, garbling graph.
    if (!FilterSpec.empty() && !SetupFilterGraph(c, FilterSpec)) {
        LogVideo(u"filter graph \"" + FilterSpec + u"\" is not used; decoding unfiltered");
        if (FImpl->Graph)
            FF.avfilter_graph_free(&FImpl->Graph);
        FImpl->Source = FImpl->Sink = nullptr;
    }
    FImpl->Filtering = FImpl->Graph != nullptr;
    return c;
}

// Builds buffer source, the graph of spec, and buffer sink. On failure the half-built graph stays
// in FImpl, and OpenVideoDecoder frees it. The filter library is loaded here, so it is needed only
// when a filter is asked for.
bool TFFMpegVideo::SetupFilterGraph(AVCodecContext* c, const UnicodeString& spec)
{
    if (!LoadFFMpeg(kFFDefaultMask | kFFAvFilter) || !FF.avfilter_graph_alloc)
        return false;
    const AVFilter* src = FF.avfilter_get_by_name("buffer");
    const AVFilter* sink = FF.avfilter_get_by_name("buffersink");
    FImpl->Graph = FF.avfilter_graph_alloc();
    if (!FImpl->Graph || !src || !sink) {
        LogVideo(u"Could not allocate filter graph");
        return false;
    }
    const AVRational tb = FImpl->TimeBase;
    char args[512];
    // The source must be told what pictures to expect. The time base is the mended one, matching
    // the times UpdateFrameTime writes into the frames, and an unset pixel aspect of 0/0 is passed
    // as 0/1.
    std::snprintf(args, sizeof args,
                  "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", c->width,
                  c->height, int(c->pix_fmt), tb.num, tb.den, c->sample_aspect_ratio.num,
                  c->sample_aspect_ratio.den ? c->sample_aspect_ratio.den : 1);
    if (FF.avfilter_graph_create_filter(&FImpl->Source, src, "in", args, nullptr,
                                        FImpl->Graph) < 0) {
        LogVideo(u"Could not create buffer source");
        return false;
    }
    if (FF.avfilter_graph_create_filter(&FImpl->Sink, sink, "out", nullptr, nullptr,
                                        FImpl->Graph) < 0) {
        LogVideo(u"Could not create buffer sink");
        return false;
    }
    AVFilterInOut* outputs = FF.avfilter_inout_alloc();
    AVFilterInOut* inputs = FF.avfilter_inout_alloc();
    bool ok = outputs && inputs;
    if (ok) {
        // The names are seen from the parsed text: its input "in" is fed by the source's output
        // pad, and its output "out" runs into the sink's input pad. They are duplicated with
        // av_strdup because avfilter_inout_free frees them.
        outputs->name = FF.av_strdup("in");
        outputs->filter_ctx = FImpl->Source;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->name = FF.av_strdup("out");
        inputs->filter_ctx = FImpl->Sink;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        ok = FF.avfilter_graph_parse_ptr(FImpl->Graph, UnicodeToUTF8(spec).c_str(), &inputs,
                                         &outputs, nullptr) >= 0;
        if (!ok)
            LogVideo(u"Error while parsing filter graph");
    }
    if (ok && FF.avfilter_graph_config(FImpl->Graph, nullptr) < 0) {
        LogVideo(u"Error while configuring filter graph");
        ok = false;
    }
    // Parsing may have used up or replaced the lists, which is why it was given their addresses.
    // Whatever is left is freed here on success and failure alike; null is accepted.
    FF.avfilter_inout_free(&inputs);
    FF.avfilter_inout_free(&outputs);
    return ok;
}

// Fixes the hardware choice at the first decode or seek. A later change of RequestHW has no effect
// until Close, so UseHW keeps matching the decoder that was opened with it.
void TFFMpegVideo::LatchHW()
{
    if (!HWLatched) {
        UseHW = RequestHW;
        HWLatched = true;
    }
}

void TFFMpegVideo::ClearFrame()
{
    // These two point into the frames freed below, so they are cleared first.
    CurrentFrame = nullptr;
    OutputFrame = nullptr;
    IccProfile.clear();
    if (FImpl->DecFrame)
        FF.av_frame_free(&FImpl->DecFrame);
    if (FImpl->SWFrame)
        FF.av_frame_free(&FImpl->SWFrame);
    if (FImpl->FilterFrame)
        FF.av_frame_free(&FImpl->FilterFrame);
    // The last known time is handed to LastPtsUs before CurPtsUs is reset a few lines down; in the
    // other order it would be lost.
    if (CurPtsUs != kFFNoPts && Stream)
        Stream->LastPtsUs = CurPtsUs;
    FrameFormat = FrameWidth = FrameHeight = -1;
    KeyFrame = Interlaced = TopFieldFirst = false;
    PictType = 0;
    CurPtsUs = CurPts = kFFNoPts;
    PacketDts = PacketPts = kFFNoPts;
    PacketStreamIndex = -1;
    PacketPos = -1;
    HasFrame = false;
}

double TFFMpegVideo::CurTimeMs() const
{
    // CurPts is preferred because CurPtsUs is already rounded: 3003 ticks of 1/90000 are 33.3667
    // ms here but 33367 whole microseconds there. With neither known the answer is 0.
    if (CurPts == kFFNoPts)
        return CurPtsUs == kFFNoPts ? 0 : CurPtsUs / 1000.0;
    return double(CurPts) * FImpl->TimeBase.num * 1000.0 / FImpl->TimeBase.den;
}

// Sets CurPts and CurPtsUs for the frame just decoded. The time is the first one known of the
// decoder's best estimate, the frame's own time, and the packet's dts and pts. If none is known, a
// time is guessed only near the end.
void TFFMpegVideo::UpdateFrameTime()
{
    AVFrame* f = FImpl->DecFrame;
    const AVPacket* p = Stream->PacketState.Packet;
    int64_t t = f->best_effort_timestamp;
    if (t == AV_NOPTS_VALUE)
        t = f->pts;
    if (t == AV_NOPTS_VALUE && p)
        t = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
    if (t != AV_NOPTS_VALUE) {
        // Written back because the hardware copy and the filter graph take their time from the
        // frame's pts.
        f->pts = t;
        // Time 0 is the stream's first frame: an edit list, a negative start or a container
        // that starts elsewhere moves nothing.
        if (!FImpl->OriginFixed) {
            FImpl->OriginFixed = true;
            FImpl->Origin = t;
        }
        if (CurPtsUs != kFFNoPts)
            Stream->LastPtsUs = CurPtsUs;
        CurPts = t - FImpl->Origin;
        CurPtsUs = TicksToUs(CurPts, FImpl->TimeBase);
        return;
    }
    int64_t guess = kFFNoPts;
    // After a failed read the decoder hands out its remaining frames, and the step between the
    // last two times is repeated: after 1000000 and 1040000 the guess is 2 * 1040000 - 1000000 =
    // 1080000.
    if (Stream->ReadFailedOnce && Stream->LastPtsUs != kFFNoPts && CurPtsUs != kFFNoPts)
        guess = 2 * CurPtsUs - Stream->LastPtsUs;
    if (CurPtsUs != kFFNoPts)
        Stream->LastPtsUs = CurPtsUs;
    CurPtsUs = guess;
    CurPts = guess == kFFNoPts ? kFFNoPts
                               : FF.av_rescale_q(guess, AVRational{1, int(kFFTimeBase)},
                                                 FImpl->TimeBase);
}

void TFFMpegVideo::SetFrameProps()
{
    const AVFrame* d = FImpl->DecFrame;
    // Taken from the output frame because a hardware picture copied to system memory has another
    // format than the device frame it came from.
    FrameFormat = OutputFrame->format;
    PictType = OutputFrame->pict_type;
    FrameWidth = d->width;
    FrameHeight = d->height;
    KeyFrame = d->key_frame != 0;
    Interlaced = d->interlaced_frame != 0;
    TopFieldFirst = d->top_field_first != 0;
    // A stream that gives its field rate is counted in frames.
    if (Interlaced && Info.FrameRate.Num > 0 && Info.FrameRate.Den > 0 &&
        double(Info.FrameRate.Num) / Info.FrameRate.Den > 48.0) {
        // Interlaced material at 60000/1001 fields becomes 30000/1001 frames, and a count of 600
        // becomes 300. The new rate is below 48, so the next interlaced frame does not halve it
        // again.
        Info.FrameRate.Num /= 2;
        FrameCount /= 2;
    }
    const AVPacket* p = Stream->PacketState.Packet;
    if (p) {
        PacketDts = p->dts;
        PacketPts = p->pts;
        PacketStreamIndex = p->stream_index;
        PacketPos = p->pos;
    }
    HasFrame = true;
}

// Feeds packets until the decoder gives a picture, then times it, copies it from the device if
// needed, filters it and publishes its properties. Frame pointers and colour profile are cleared
// first, so a call that ends early does not show the previous picture.
bool TFFMpegVideo::DecodeFrame(int64_t minPtsUs)
{
    IsHWFrame = false;
    LatchHW();
    CurrentFrame = nullptr;
    OutputFrame = nullptr;
    IccProfile.clear();
    if ((Stream->EndOfStream && Stream->ReadFailedOnce) || !EnsureVideoDecoder())
        return false;
    if (FailNextDecodes > 0) {
        --FailNextDecodes;
        return false;
    }
    TFFPacketState& s = Stream->PacketState;
    TImpl& m = *FImpl;
    // ClearFrame frees these on each seek, so they are made again here when missing.
    if ((!m.DecFrame && !(m.DecFrame = FF.av_frame_alloc())) ||
        (!m.SWFrame && !(m.SWFrame = FF.av_frame_alloc())) ||
        (!m.FilterFrame && !(m.FilterFrame = FF.av_frame_alloc())))
        return false;
    while (Stream->ReadAndSendPacket(s)) {
        const int code = FF.avcodec_receive_frame(s.Decoder, m.DecFrame);
        if (code == AVERROR_EOF)
            AtEnd = true;
        // The decoder needs more input, or has nothing left. The packet is released only in this
        // case; after a delivered picture it stays, because its times and position are read for
        // that frame.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
            Stream->ReleasePacket(s);
            continue;
        }
        if (code < 0)
            return false;
        if (const AVFrameSideData* icc = FF.av_frame_get_side_data(m.DecFrame,
                                                                   AV_FRAME_DATA_ICC_PROFILE))
            if (icc->size > 0)
                IccProfile.assign(icc->data, icc->data + icc->size);
        UpdateFrameTime();
        // The time is already updated here while both frame pointers are still null, which is how
        // SeekTo steps over frames cheaply: no device copy and no filtering.
        if (minPtsUs != kFFNoPts && minPtsUs > CurPtsUs)
            return true;  // before the wanted time: no frame
        CurrentFrame = m.DecFrame;
        // The format is checked for each frame, as a decoder opened with a device may still
        // deliver pictures in system memory.
        if (UseHW && FFHardware().Available && m.DecFrame->format == FFHardware().PixelFormat) {
            IsHWFrame = true;
            if (!KeepHWFrames) {
                FF.av_frame_unref(m.SWFrame);
                if (FF.av_hwframe_transfer_data(m.SWFrame, m.DecFrame, 0) < 0)
                    return false;
                // The transfer copies picture data but not the time, so the pts is carried over by
                // hand.
                m.SWFrame->pts = m.DecFrame->pts;
                CurrentFrame = m.SWFrame;
            }
        }
        OutputFrame = CurrentFrame;
        if (m.Filtering && CurrentFrame->width > 0) {
            FF.av_frame_unref(m.FilterFrame);
            if (FF.av_buffersrc_add_frame(m.Source, CurrentFrame) < 0)
                return false;
            if (FF.av_buffersink_get_frame(m.Sink, m.FilterFrame) < 0)
                return true;  // the graph holds the frame back for now: no frame yet
            OutputFrame = m.FilterFrame;
        }
        SetFrameProps();
        return true;
    }
    if (Stream->EndOfStream)
        AtEnd = true;
    return false;
}

bool TFFMpegVideo::Seek(int64_t targetUs)
{
    AtEnd = false;
    LatchHW();
    if (!Stream->IsOpen())
        return false;
    if (!EnsureVideoDecoder())
        return false;
    // Comes after the decoder is ensured, since that selects the stream and with it Origin,
    // TimeBase and SeekStream used below. Clearing also makes the current time unknown until the
    // next decode.
    ClearFrame();
    const int64_t originUs = TicksToUs(FImpl->Origin, FImpl->TimeBase);
    // A stream that ends in the middle of the open and after is read the decoder forgets,
    // then its frames time from the origin fixed at the open.
    bool ok = Stream->Seek(Stream->PacketState.Decoder, SeekStream, originUs + targetUs, 0);
    if (!ok && targetUs <= 0) {
        // Some demuxers refuse a time before their first key frame: the file's start is it.
        ok = FF.av_seek_frame(Stream->FormatContext(), -1, 0, AVSEEK_FLAG_BYTE) >= 0;
    }
    if (!ok && Stream->EndOfStream)
        AtEnd = true;
    return ok;
}

bool TFFMpegVideo::Rewind()
{
    AtEnd = false;
    LatchHW();
    if (!Stream->IsOpen() || !EnsureVideoDecoder())
        return false;
    AVFormatContext* fc = Stream->FormatContext();
    // Formats that cannot be searched by bytes go straight to Seek(0), and so does a byte search
    // that fails.
    if (fc->iformat && !(fc->iformat->flags & AVFMT_NO_BYTE_SEEK)) {
        ClearFrame();
        // The result is not looked at: this call is for the decoder and the packet state, and the
        // byte search after it sets the position.
        Stream->Seek(Stream->PacketState.Decoder, SeekStream, 0, 0);  // flushes, resets state
        if (FF.av_seek_frame(fc, -1, 0, AVSEEK_FLAG_BYTE) >= 0)
            return true;
    }
    return Seek(0);
}

bool TFFMpegVideo::SeekTo(int64_t targetUs)
{
    if (!Seek(targetUs))
        return false;
    int64_t step = FrameCount > 0 ? int64_t(uint32_t(DurationUs / FrameCount)) : 1;
    // The length of one frame, 40000 microseconds at 25 frames a second. The stream's rate is
    // preferred; without it the average from duration and count serves, or 1 when there is no
    // count.
    if (TimingFrameRate.Num > 0 && TimingFrameRate.Den > 0)
        step = int64_t(1e6 * TimingFrameRate.Den / TimingFrameRate.Num);
    const int64_t half = step / 2;
    for (;;) {
        // Half a frame of tolerance makes this pick the nearest frame. At 25 frames a second a
        // target of 90000 accepts times from 70000 and ends on frame 80000; a target of 110000
        // accepts from 90000, passes over 80000 and ends on 120000.
        if (!DecodeFrame(targetUs - half))
            return false;
        if (Stream->EndOfStream || (OutputFrame && (targetUs + half <= CurPtsUs ||
                                                    targetUs <= 0 ||
                                                    targetUs + half - CurPtsUs < step)))
            return true;
    }
}

bool TFFMpegVideo::IsHWCodec() const
{
    switch (Info.CodecId) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_AV1:
        return true;
    default:
        return false;
    }
}

// Advice for the owner, from Info alone; it does not set RequestHW. At 30 frames a second 1280x720
// is 27648000 pixels and stays in software, while 1920x1080 is 62208000 and asks for the device.
bool TFFMpegVideo::WantsHWDecoding() const
{
    if (!IsHWCodec())
        return false;
    if (Info.CodecId == AV_CODEC_ID_AV1 && !FFHardware().Available)
        return false;
    // 30000/1001 rounds to 30, and a stream without a rate is taken as 30. The product is formed
    // in double, so large sizes do not overflow.
    const double rate = (Info.FrameRate.Num != 0 && Info.FrameRate.Den != 0)
                            ? std::round(double(Info.FrameRate.Num) / Info.FrameRate.Den)
                            : 30.0;
    return rate * double(Info.Width) * double(Info.Height) > 30000000.0;
}

}  // namespace kov

// FFMpegDll2Audio - decoding and converting the audio streams of a container.
#include "FFMpegDll2Audio.h"
#include "FFMpegApi.h"
#include "FFMpegUtils2.h"
#include "SysLog.h"
#include "qxAudioSource.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kov {

// Turns the packets of one audio stream into blocks of samples in the format given by the Out
// fields. Open surveys the container, and the first DecodePacket picks the stream and opens its
// decoder. DecodePacket then reads a packet, receives a frame and lets ConvertFrame copy or
// resample it into OutBuffer, where Data points. Seek moves the stream, decodes forward along the
// same path and trims the block it stops at. The output layout is built once and kept until Close,
// so OutChannels must be settled before the first decode.
struct TFFMpegAudio::TImpl {
    // The resampler's source.
    int32_t SrcRate = 0;
    // -1 is FFmpeg's "no format", which no decoded frame carries.
    int32_t SrcFormat = -1;
    AVChannelLayout SrcLayout{};
    SwrContext* Swr = nullptr;
    AVFrame* Frame = nullptr;
    AVChannelLayout OutLayout{};
    // The layout of the incoming frames and the values it was cached for.
    AVChannelLayout FrameLayout{};
    // -1 matches no real layout, so the first frame after an open always fills FrameLayout.
    int32_t CachedOrder = -1, CachedCount = -1;
    uint64_t CachedMask = 0;
    std::vector<uint8_t> OutBuffer;
    // Receives the resampler's output for one frame before it is copied to OutBuffer.
    std::vector<uint8_t> ConvBuffer;
    // Set at the first attempt, successful or not, so a stream without a usable decoder is not
    // tried again at every call.
    bool DecoderTried = false;
};

namespace {

UnicodeString AudioLogLine(const char16_t* text)
{
    return UnicodeString(u"ffmpeg: ") + text;
}

void LogFF(const UnicodeString& text)
{
    GetLog()->WriteLine(text);
}

UnicodeString IntText(int64_t n)
{
    return UTF8ToUnicode(std::to_string(n));
}

// 45000 ticks of 1/90000 s give 500000 us. Callers must sort out AV_NOPTS_VALUE first, because it
// would be scaled like an ordinary number.
int64_t ToUs(int64_t t, AVRational tb)
{
    return FF.av_rescale_q(t, tb, AVRational{1, int(kFFTimeBase)});
}

}  // namespace

TFFMpegAudio::TFFMpegAudio() : FImpl(std::make_unique<TImpl>())
{
    Stream = New<TFFAVStream>();
    Stream->Kind = 2;
}

TFFMpegAudio::~TFFMpegAudio() = default;

void TFFMpegAudio::Dispose()
{
    // Close works on both Stream and FImpl, so it has to come before they are dropped.
    Close();
    Stream.Reset();
    FImpl.reset();
    TRefObject::Dispose();
}

bool TFFMpegAudio::Open(TStream* source, const UnicodeString& name, bool adoptSourceFormat)
{
    // Whatever was open is closed even if the new source turns out to be null or unreadable.
    Close();
    if (!source || !Stream->Open(source, name))
        return false;
    Survey();
    if (adoptSourceFormat) {
        // A rate that is unknown or above the limit leaves OutSampleRate as it was. Streams with
        // more than one channel likewise keep OutChannels, so with the default of 2 a six-channel
        // stream comes out as stereo.
        if (Info.SampleRate > 0 && Info.SampleRate <= kMaxAudioSampleRate)
            OutSampleRate = Info.SampleRate;
        if (Info.Channels == 1)
            OutChannels = 1;
    }
    // Must follow the choices above, since it copies them to the published fields. A 48000 Hz mono
    // stream now shows 96000 bytes per second in 16-bit samples.
    ResetOutput();
    return true;
}

void TFFMpegAudio::Survey()
{
    AVFormatContext* fc = Stream->FormatContext();
    StreamCount = fc ? int32_t(fc->nb_streams) : -1;
    AudioStreamCount = 0;
    FirstAudioStream = -1;
    for (int32_t i = 0; fc && i < StreamCount; ++i) {
        if (fc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (FirstAudioStream < 0)
                FirstAudioStream = i;
            ++AudioStreamCount;
        }
    }
    // Close has set CurrentStream to -1, so this describes the first audio stream and has to wait
    // until the loop has found it.
    GetAudioStreamInfo(Info, -1);
    // FFmpeg gives the container's duration in its own time base, microseconds, so it needs no
    // rescaling, unlike a stream's duration.
    DurationUs = (fc && fc->duration != AV_NOPTS_VALUE) ? fc->duration : kFFNoPts;
}

void TFFMpegAudio::Close()
{
    if (Stream) {
        if (Stream->PacketState.Decoder) {
            // A local copy of the pointer lets the context be freed after the stream has closed.
            AVCodecContext* d = Stream->PacketState.Decoder;
            Stream->Close();  // releases the packet; the decoder is ours
            FF.avcodec_free_context(&d);
        } else {
            Stream->Close();
        }
    }
    StreamCount = AudioStreamCount = FirstAudioStream = CurrentStream = -1;
    DurationUs = kFFNoPts;
    SeekStream = -1;
    Info = TAudioStreamInfo();
    DecodeCount = 0;
    if (FImpl) {
        // Dropping the resampler here forces the next open to build one for its own source format.
        FreeResampler();
        if (FImpl->Frame)
            FF.av_frame_free(&FImpl->Frame);
        // The function pointer is null while FFmpeg is not loaded, and then no layout was ever
        // filled. Clearing the layouts sets their channel count to 0, which makes ConvertFrame
        // take up the new source and rebuild the output layout after the next open.
        if (FF.av_channel_layout_uninit) {
            FF.av_channel_layout_uninit(&FImpl->SrcLayout);
            FF.av_channel_layout_uninit(&FImpl->OutLayout);
            FF.av_channel_layout_uninit(&FImpl->FrameLayout);
        }
        FImpl->CachedOrder = FImpl->CachedCount = -1;
        FImpl->CachedMask = 0;
        FImpl->OutBuffer.clear();
        FImpl->OutBuffer.shrink_to_fit();
        FImpl->ConvBuffer.clear();
        FImpl->ConvBuffer.shrink_to_fit();
        FImpl->DecoderTried = false;
    }
    HasData = false;
    // Data pointed into OutBuffer, whose memory has just been given up.
    Data = nullptr;
    DataSize = 0;
}

void TFFMpegAudio::GetAudioStreamInfo(TAudioStreamInfo& info, int32_t streamIndex) const
{
    info = TAudioStreamInfo();
    AVFormatContext* fc = Stream ? Stream->FormatContext() : nullptr;
    if (!fc)
        return;
    // -1 means the chosen stream, or the first audio stream before one is chosen. When there is
    // neither, the index stays negative and the next check leaves the defaults.
    const int32_t index = streamIndex == -1
                              ? (CurrentStream >= 0 ? CurrentStream : FirstAudioStream)
                              : streamIndex;
    if (index < 0 || index >= int32_t(fc->nb_streams))
        return;
    const AVStream* st = fc->streams[index];
    const AVCodecParameters* p = st->codecpar;
    if (p->codec_type != AVMEDIA_TYPE_AUDIO)
        return;
    info.Language = FFDictValue(st->metadata, u"language", u"");
    info.CodecName = CodecDisplayName(p);
    if (st->start_time != AV_NOPTS_VALUE) {
        info.StartTime = st->start_time;
        info.StartTimeUs = ToUs(st->start_time, st->time_base);
    }
    if (st->duration != AV_NOPTS_VALUE) {
        info.Duration = st->duration;
        info.DurationUs = ToUs(st->duration, st->time_base);
    }
    // FFmpeg's bit rate is 64-bit; clamping keeps a huge value from wrapping into a wrong one.
    info.BitRate = int32_t(std::clamp<int64_t>(p->bit_rate, INT32_MIN, INT32_MAX));
    info.Channels = p->ch_layout.nb_channels;
    info.SampleRate = p->sample_rate;
    info.SampleFormat = p->format;
}

void TFFMpegAudio::GetFileInfo(TFileStreamInfo& info) const
{
    Stream->GetFileInfo(info);
}

// A rejected index leaves the current stream, its block and the resampler untouched. With -1 the
// choice rests on CurrentStream and FirstAudioStream, which are audio streams whenever they are
// not negative.
int32_t TFFMpegAudio::SelectAudioStream(int32_t index)
{
    AVFormatContext* fc = Stream->FormatContext();
    int32_t choice = index;
    if (index == -1) {
        choice = CurrentStream >= 0 ? CurrentStream : FirstAudioStream;
        if (choice < 0) {
            LogFF(AudioLogLine(u"No audio stream."));
            return -1;
        }
    } else if (!fc || index < 0 || index >= int32_t(fc->nb_streams)) {
        LogFF(AudioLogLine(u"Stream index is invalid (") + IntText(index) + u")");
        return -1;
    } else if (fc->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        LogFF(AudioLogLine(u"Stream is not audio stream (") + IntText(index) + u")");
        return -1;
    }
    // Choosing the same stream again keeps the current block and the samples the resampler still
    // holds.
    if (choice != CurrentStream) {
        ResetOutput();
        FreeResampler();
    }
    CurrentStream = choice;
    // Seek passes this index on; until a stream has been selected it is -1.
    SeekStream = choice;
    return choice;
}

bool TFFMpegAudio::OpenAudioDecoder(int32_t streamIndex)
{
    AVFormatContext* fc = Stream->FormatContext();
    TFFPacketState& s = Stream->PacketState;
    if (!fc || streamIndex < 0 || streamIndex >= int32_t(fc->nb_streams))
        return false;
    const AVCodecParameters* p = fc->streams[streamIndex]->codecpar;
    // SelectAudioStream lets only audio streams through, so another type here is a caller's error.
    KOV_ASSERT(p->codec_type == AVMEDIA_TYPE_AUDIO);
    if (s.Decoder) {
        FF.avcodec_free_context(&s.Decoder);
        s.Decoder = nullptr;
    }
    const AVCodec* codec = FF.avcodec_find_decoder(p->codec_id);
    if (!codec) {
        LogFF(AudioLogLine(u"Unsupported codec (id=") + IntText(p->codec_id) +
              u") for input file stream #" + IntText(streamIndex));
        return false;
    }
    AVCodecContext* c = FF.avcodec_alloc_context3(codec);
    if (!c)
        return false;
    if (FF.avcodec_parameters_to_context(c, p) < 0 || FF.avcodec_open2(c, codec, nullptr) < 0) {
        LogFF(AudioLogLine(u"Error while opening codec for input file stream #") +
              IntText(streamIndex));
        // One exit serves both failures: avcodec_free_context also releases a context that was
        // never opened.
        FF.avcodec_free_context(&c);
        return false;
    }
    // Stored only after the codec has opened, so a decoder in the packet state is always ready to
    // use.
    s.Decoder = c;
    s.StreamIndex = streamIndex;
    return true;
}

// Publishes the output format and forgets the last block, while the buffers keep their memory for
// the next one.
void TFFMpegAudio::ResetOutput()
{
    Channels = OutChannels;
    SampleRate = OutSampleRate;
    SampleFormat = OutSampleFormat;
    // Without FFmpeg loaded the sample size is 0, and so is the byte rate below. With the defaults
    // it is 2 * 44100 * 2 = 176400.
    BytesPerSample =
        FF.av_get_bytes_per_sample ? FF.av_get_bytes_per_sample(AVSampleFormat(OutSampleFormat))
                                   : 0;
    BytesPerSecond = OutChannels * OutSampleRate * BytesPerSample;
    PtsUs = PacketDts = PacketPts = kFFNoPts;
    PacketStreamIndex = -1;
    HasData = false;
    Data = nullptr;
    DataSize = 0;
    DataDurationUs = kFFNoPts;
}

// swr_free also nulls the pointer, which is how ConvertFrame knows to build a new resampler.
// Samples still held inside are lost.
void TFFMpegAudio::FreeResampler()
{
    if (FImpl && FImpl->Swr)
        FF.swr_free(&FImpl->Swr);
}

bool TFFMpegAudio::DecodePacket()
{
    TFFPacketState& s = Stream->PacketState;
    if (!Stream->IsOpen() || (Stream->EndOfStream && Stream->ReadFailedOnce))
        return false;
    // The decoder is opened on the first call rather than in Open. If that fails, this and every
    // later call returns false until Close clears the flag.
    if (!FImpl->DecoderTried) {
        FImpl->DecoderTried = true;
        const int32_t index = SelectAudioStream(-1);
        if (index >= 0 && OpenAudioDecoder(index))
            s.Packet = FF.av_packet_alloc();
    }
    if (!s.Decoder || !s.Packet)
        return false;
    // One frame is allocated and reused, as avcodec_receive_frame drops its old contents first.
    if (!FImpl->Frame && !(FImpl->Frame = FF.av_frame_alloc()))
        return false;
    ResetOutput();
    int code;
    for (;;) {
        if (!Stream->ReadAndSendPacket(s))
            return false;
        code = FF.avcodec_receive_frame(s.Decoder, FImpl->Frame);
        // The decoder has taken the packet but has no frame ready, as happens with codecs that
        // start with a delay. The packet is released and the next one read, until a frame comes or
        // reading fails.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
            Stream->ReleasePacket(s);
            continue;
        }
        break;
    }
    // Any other negative code is a real decoding error. The packet must still be released, and
    // HasData stays false from the reset above.
    if (code < 0) {
        Stream->ReleasePacket(s);
        return false;
    }
    // The packet's time: its dts, else its pts, from the stream's start.
    int64_t t = s.Packet->dts != AV_NOPTS_VALUE ? s.Packet->dts : s.Packet->pts;
    if (t != AV_NOPTS_VALUE) {
        const AVStream* st = Stream->FormatContext()->streams[s.StreamIndex];
        // With a start time of 90000 and a time base of 1/90000, a packet stamped 180000 lies at
        // 1000000 us.
        if (st->start_time != AV_NOPTS_VALUE)
            t -= st->start_time;
        t = ToUs(t, st->time_base);
    }
    // PtsUs counts from the stream's start in microseconds, whereas PacketDts and PacketPts keep
    // the container's raw ticks.
    PtsUs = t == AV_NOPTS_VALUE ? kFFNoPts : t;
    PacketDts = s.Packet->dts;
    PacketPts = s.Packet->pts;
    int32_t total = 0;
    int32_t n;
    do {
        n = ConvertFrame(total);
        if (n > 0) {
            total += n;
            n = FF.avcodec_receive_frame(s.Decoder, FImpl->Frame);
        }
    } while (n > 0);
    // Running out of frames is normal. A negative result from ConvertFrame or a decoder error
    // makes the call return false, yet the block fields below are filled in all the same.
    const bool ok = n == 0 || n == AVERROR_EOF || n == AVERROR(EAGAIN);
    PacketStreamIndex = s.Packet->stream_index;
    Stream->ReleasePacket(s);
    DataSize = total;
    Data = total > 0 ? FImpl->OutBuffer.data() : nullptr;
    // 4608 bytes of 16-bit stereo at 44100 Hz are 1152 frames, or 26122 us. If a factor is
    // missing, the duration stays unknown from the reset.
    if (BytesPerSample > 0 && OutSampleRate > 0 && OutChannels > 0)
        DataDurationUs = std::llround(double(DataSize) * 1000000.0 / BytesPerSample /
                                      OutSampleRate / OutChannels);
    // Set even when the block is empty, so callers have to look at DataSize too.
    HasData = true;
    ++DecodeCount;
    return ok;
}

// Writes the current frame to OutBuffer from offset on and returns its size in bytes. 0 means
// there was nothing to write, as for an empty frame, and a negative value means failure.
int32_t TFFMpegAudio::ConvertFrame(int32_t offset)
{
    TImpl& m = *FImpl;
    AVFrame* fr = m.Frame;
    if (fr->nb_samples <= 0)
        return 0;
    // 1. The layout of the incoming frames.
    const AVChannelLayout& fl = fr->ch_layout;
    if (int32_t(fl.order) != m.CachedOrder || fl.nb_channels != m.CachedCount ||
        (fl.order == AV_CHANNEL_ORDER_NATIVE && fl.u.mask != m.CachedMask)) {
        FF.av_channel_layout_uninit(&m.FrameLayout);
        // A layout that FFmpeg finds invalid or cannot copy is replaced by its default layout for
        // the same number of channels.
        if (FF.av_channel_layout_check(&fl) != 1 ||
            FF.av_channel_layout_copy(&m.FrameLayout, &fl) < 0)
            FF.av_channel_layout_default(&m.FrameLayout, fl.nb_channels);
        // The key holds the frame's own values, not those of a substituted layout, so further
        // frames of the same kind match without another check.
        m.CachedOrder = int32_t(fl.order);
        m.CachedCount = fl.nb_channels;
        m.CachedMask = fl.order == AV_CHANNEL_ORDER_NATIVE ? fl.u.mask : 0;
    }
    if (m.FrameLayout.nb_channels <= 0)
        return -1;
    // 2. A new source for the resampler.
    if (FF.av_channel_layout_compare(&m.SrcLayout, &m.FrameLayout) != 0 ||
        m.SrcRate != fr->sample_rate || m.SrcFormat != fr->format) {
        // A resampler is bound to its source format and cannot outlive a change. The first frame
        // after an open always comes this way, because SrcLayout is still empty.
        FreeResampler();
        FF.av_channel_layout_uninit(&m.SrcLayout);
        FF.av_channel_layout_copy(&m.SrcLayout, &m.FrameLayout);
        m.SrcRate = fr->sample_rate;
        m.SrcFormat = fr->format;
    }
    // 3. The output layout.
    if (m.OutLayout.nb_channels == 0)
        FF.av_channel_layout_default(&m.OutLayout, OutChannels);
    const uint8_t* src;
    int32_t bytes;
    if (FF.av_channel_layout_compare(&m.OutLayout, &m.SrcLayout) != 0 ||
        OutSampleRate != m.SrcRate || OutSampleFormat != m.SrcFormat) {
        // Resampling needs a real source rate, and a decoder may leave it at 0.
        if (m.SrcRate <= 0)
            return -1;
        // The resampler is kept from frame to frame, so its filter carries on across block
        // borders.
        if (!m.Swr) {
            if (FF.swr_alloc_set_opts2(&m.Swr, &m.OutLayout, AVSampleFormat(OutSampleFormat),
                                       OutSampleRate, &m.SrcLayout, AVSampleFormat(m.SrcFormat),
                                       m.SrcRate, 0, nullptr) < 0)
                m.Swr = nullptr;
            if (m.Swr && FF.swr_init(m.Swr) < 0) {
                LogFF(AudioLogLine(u"swr_init() failed"));
                // This also nulls Swr, so the check below reports the failure and the next frame
                // tries again.
                FreeResampler();
            }
        }
        if (!m.Swr) {
            LogFF(AudioLogLine(u"Can not resample"));
            return -1;
        }
        const int32_t frameBytes = OutChannels * BytesPerSample;
        if (frameBytes <= 0)
            return -1;
        // Room for what this frame gives and what the resampler still holds.
        int32_t room = std::max(FF.swr_get_out_samples(m.Swr, fr->nb_samples), 0) + 256;
        int32_t got = 0;
        const uint8_t** in = const_cast<const uint8_t**>(fr->extended_data);
        int32_t inCount = fr->nb_samples;
        for (;;) {
            // Room for what has been collected plus one more full round. With 1500 frames
            // collected, room for 1500 more and 4 bytes per frame, that is 12000 bytes.
            const size_t need = size_t(got + room) * size_t(frameBytes);
            if (m.ConvBuffer.size() < need)
                m.ConvBuffer.resize(need);
            // Computed on each round, after the resize, because growing the buffer may move it.
            uint8_t* out = m.ConvBuffer.data() + size_t(got) * size_t(frameBytes);
            const int32_t n = FF.swr_convert(m.Swr, &out, room, in, inCount);
            if (n < 0) {
                LogFF(AudioLogLine(u"swr_convert() failed"));
                return n;
            }
            got += n;
            // A full buffer means the resampler may hold more: drain it rather than let a
            // re-initialisation drop it.
            if (n < room)
                break;
            in = nullptr;
            inCount = 0;
        }
        bytes = got * frameBytes;
        src = m.ConvBuffer.data();
    } else {
        // The frame already has the output format and is taken as it is. Alignment 1 counts no
        // padding: 1024 frames of 16-bit stereo are 4096 bytes. Reading data[0] alone relies on
        // interleaved samples, where one plane holds every channel.
        bytes = FF.av_samples_get_buffer_size(nullptr, m.FrameLayout.nb_channels,
                                              fr->nb_samples, AVSampleFormat(fr->format), 1);
        if (bytes < 0)
            return -1;
        src = fr->data[0];
    }
    // The buffer only grows, and growing keeps the bytes before offset. It may be longer than the
    // block, so DataSize marks where valid data ends.
    if (m.OutBuffer.size() < size_t(offset) + size_t(bytes))
        m.OutBuffer.resize(size_t(offset) + size_t(bytes));
    if (bytes > 0)
        std::memcpy(m.OutBuffer.data() + offset, src, size_t(bytes));
    Data = m.OutBuffer.data();
    DataSize = offset + bytes;
    return bytes;
}

bool TFFMpegAudio::Seek(int64_t targetUs)
{
    TFFPacketState& s = Stream->PacketState;
    // These decoders must have been opened before their first seek.
    if (DecodeCount == 0 && !s.Decoder && (Info.CodecName == u"MP2" || Info.CodecName == u"AC3"))
        DecodePacket();
    const bool ok = Stream->Seek(s.Decoder, SeekStream, targetUs, 0);
    // Drops the block from before the move, including one decoded just above to open the decoder.
    ResetOutput();
    // A failed seek is forgiven only for target 0 with nothing decoded yet, since the stream is
    // then still at its beginning.
    if (!ok && (DecodeCount != 0 || targetUs != 0))
        return false;
    // The start needs no trimming, so no block is prepared and the next DecodePacket delivers the
    // first one.
    if (targetUs <= 0)
        return true;
    while (!Stream->EndOfStream) {
        const bool decoded = DecodePacket();
        // Neither a block nor success means the end or an error, so searching further is
        // pointless.
        if (!HasData && !decoded)
            break;
        // A block without a time cannot be compared with the target and is passed over.
        if (!HasData || PtsUs == kFFNoPts)
            continue;
        const int64_t end = DataDurationUs == kFFNoPts ? PtsUs : PtsUs + DataDurationUs;
        // A block that ends exactly at the target holds nothing of it and is skipped too.
        if (end <= targetUs)
            continue;
        // The packet that holds the target: its audio before the target is cut off.
        const int32_t frameBytes = OutChannels * BytesPerSample;
        if (PtsUs < targetUs && frameBytes > 0 && DataSize > 0) {
            // For a block at 1000000 us and a target of 1010000, 10000 us at 44100 Hz are 441
            // frames, so 1764 bytes go in 16-bit stereo. Cutting whole frames keeps the channels
            // in step, and the limit to DataSize keeps Data inside the block.
            const int64_t frames = (targetUs - PtsUs) * OutSampleRate / 1000000;
            const int64_t cut = std::min<int64_t>(frames * frameBytes, DataSize);
            Data += cut;
            DataSize -= int32_t(cut);
            PtsUs = targetUs;
        }
        // A block that starts after the target is kept whole.
        break;
    }
    // Success speaks of the move, not of a block being ready, which is why TFFMpegAudioSource
    // checks HasData and DataSize afterwards.
    return ok || targetUs == 0;
}

}  // namespace kov

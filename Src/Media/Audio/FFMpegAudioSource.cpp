// FFMpegAudioSource - audio sources over FFmpeg and the swresample converter.
#include "FFMpegAudioSource.h"
#include "FFMpegDll2Audio.h"
#include "FFMpegApi.h"
#include "FFMpegDll2.h"
#include "MediaBackEnd.h"
#include "qxStream.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kov {

namespace {

// Serves decoded or converted audio block by block through NextBlock, and offers both services to
// the media back end as function pointers. Opening runs from FFmpegOpenHook to OpenFFmpegAudio,
// which opens a TFFMpegAudio, checks its length and output format, and wraps it in a
// TFFMpegAudioSource. Conversion starts in FFmpegConvertAudio, which declines unsuitable formats
// up front, because a failure inside the TFFMpegAudioConverter constructor is an assertion. The
// format and mask functions translate between the two naming schemes for both paths. Init saves
// the opener it replaces, and Finish puts it back.
struct TSampleKind {
    int32_t Bits;
    uint8_t Flags;
    AVSampleFormat Format;
};

// Read the flags as bits: 1 signed, 2 floating point, 4 planar, so 7 is planar float. Each pair of
// size and flags occurs once, and so does each format, so the first match is the only one in
// either direction.
constexpr TSampleKind kSampleKinds[] = {
    {8, 0, AV_SAMPLE_FMT_U8},    {16, 1, AV_SAMPLE_FMT_S16},  {32, 1, AV_SAMPLE_FMT_S32},
    {32, 3, AV_SAMPLE_FMT_FLT},  {64, 3, AV_SAMPLE_FMT_DBL},  {64, 1, AV_SAMPLE_FMT_S64},
    {8, 4, AV_SAMPLE_FMT_U8P},   {16, 5, AV_SAMPLE_FMT_S16P}, {32, 5, AV_SAMPLE_FMT_S32P},
    {32, 7, AV_SAMPLE_FMT_FLTP}, {64, 7, AV_SAMPLE_FMT_DBLP}, {64, 5, AV_SAMPLE_FMT_S64P},
};

// Our speaker bits 18-24 and FFmpeg's channels they stand for.
constexpr uint64_t kUpperChannels[] = {
    AV_CH_STEREO_LEFT,          AV_CH_STEREO_RIGHT,          AV_CH_WIDE_LEFT, AV_CH_WIDE_RIGHT,
    AV_CH_SURROUND_DIRECT_LEFT, AV_CH_SURROUND_DIRECT_RIGHT, AV_CH_LOW_FREQUENCY_2,
};

TAudioFormat DecoderFormat(const TFFMpegAudio& d)
{
    TAudioFormat f;
    f.SampleRate = d.OutSampleRate;
    FromFFmpegSampleFormat(d.OutSampleFormat, f.BitsPerSample, f.SampleFlags);
    f.Channels = d.OutChannels;
    // OutChannels is 2 by default and Open lowers it only to 1, so these two masks cover what the
    // opener can produce.
    f.ChannelMask = d.OutChannels == 1 ? kMaskMono : kMaskStereo;
    return f;
}

}  // namespace

int32_t ToFFmpegSampleFormat(int32_t bitsPerSample, uint8_t sampleFlags)
{
    for (const TSampleKind& k : kSampleKinds)
        if (k.Bits == bitsPerSample && k.Flags == sampleFlags)
            return k.Format;
    return AV_SAMPLE_FMT_NONE;
}

void FromFFmpegSampleFormat(int32_t format, int32_t& bitsPerSample, uint8_t& sampleFlags)
{
    bitsPerSample = 0;
    sampleFlags = 0;
    for (const TSampleKind& k : kSampleKinds)
        if (k.Format == format) {
            bitsPerSample = k.Bits;
            sampleFlags = k.Flags;
            return;
        }
}

// Bits 0-17 pass unchanged, 18-24 go through the table, and higher bits are dropped. For example
// 0x40003 keeps its two low bits and turns bit 18 into FFmpeg's bit 29, giving 0x20000003.
uint64_t ToFFmpegMask(uint32_t mask)
{
    uint64_t m = mask & 0x3FFFFu;
    for (int i = 0; i < 7; ++i)
        if (mask & (1u << (18 + i)))
            m |= kUpperChannels[i];
    return m;
}

// FFmpeg channels without a speaker bit here are lost, and the channel count comes from the mask
// that remains, so it can be smaller than the layout's own count.
uint32_t FromFFmpegMask(uint64_t mask, int32_t& channels)
{
    uint32_t m = uint32_t(mask & 0x3FFFFu);
    for (int i = 0; i < 7; ++i)
        if (mask & kUpperChannels[i])
            m |= 1u << (18 + i);
    channels = ChannelsFromMask(m).first;
    return m;
}

// The opener

TRef<TAudioSource> OpenFFmpegAudio(const TRef<TStream>& stream, const UnicodeString& fileName,
                                   double startMs)
{
    if (!stream || !LoadFFMpeg(0))
        return {};
    TRef<TFFMpegAudio> d = New<TFFMpegAudio>();
    if (!d->Open(stream.Get(), fileName, true))
        return {};
    if (d->FirstAudioStream < 0)
        return {};
    // Only a known length refuses a start past it: containers that do not say how long they
    // are still play.
    double durationMs = 0;
    // The container's length wins, and the audio stream's own length is the fallback. Both are
    // microseconds: 2500000 becomes 2500 ms.
    if (d->DurationUs != kFFNoPts && d->DurationUs > 0)
        durationMs = double(d->DurationUs) / 1000.0;
    else if (d->Info.DurationUs > 0)
        durationMs = double(d->Info.DurationUs) / 1000.0;
    // A start exactly at the end is refused as well. The negated comparison also turns down a
    // start that is not a number.
    if (durationMs > 0 && !(startMs * 1000.0 < durationMs * 1000.0))
        return {};
    // Blocks are handed on as one buffer of interleaved samples, which a planar format would not
    // fit.
    if (FF.av_sample_fmt_is_planar(AVSampleFormat(d->OutSampleFormat)))
        return {};
    const TAudioFormat f = DecoderFormat(*d);
    if (f.BitsPerSample == 0)
        return {};
    return New<TFFMpegAudioSource>(std::move(d), stream, f, durationMs, startMs);
}

// TFFMpegAudioSource

TFFMpegAudioSource::TFFMpegAudioSource(TRef<TFFMpegAudio> decoder, const TRef<TStream>& stream,
                                       const TAudioFormat& format, double durationMs,
                                       double startMs)
    : TBlockAudioSource(format, durationMs, startMs), FDecoder(std::move(decoder)),
      FStream(stream)
{
    KOV_ASSERT_MSG(LoadFFMpeg(0), "FFMpegDll2 not Inited");
    // A start of 1500 ms becomes a seek to 1500000 us. The seek decodes up to the target, so its
    // trimmed block is already waiting and must be served before anything else is decoded.
    // FPending stays false when no samples were left, and NextBlock then decodes as usual.
    if (startMs > 0) {
        FDecoder->Seek(std::llround(startMs * 1000.0));
        FPending = FDecoder->HasData && FDecoder->DataSize > 0;
    }
}

void TFFMpegAudioSource::Dispose()
{
    // The decoder only borrows the stream, so it goes first. FStream is what keeps the stream
    // alive until then.
    FDecoder.Reset();
    FStream.Reset();
    TBlockAudioSource::Dispose();
}

int32_t TFFMpegAudioSource::NextBlock(uint8_t*& data)
{
    if (!FPending) {
        // DecodePacket can return false after it has already converted samples, when the decoder
        // reports an error on the following frame. Those samples are still served, and only a
        // failure with an empty block ends the source.
        if (!FDecoder->DecodePacket() && !(FDecoder->HasData && FDecoder->DataSize > 0))
            return 0;
    }
    FPending = false;
    if (!FDecoder->HasData || FDecoder->DataSize <= 0 || !FDecoder->Data) {
        // A packet that gave no samples (a decoder's delay) is not the end.
        for (int i = 0; i < 64; ++i) {
            // Up to 64 further packets are tried before a run without samples counts as the end,
            // which keeps a stream that yields nothing from holding the caller here indefinitely.
            if (!FDecoder->DecodePacket() && !(FDecoder->HasData && FDecoder->DataSize > 0))
                return 0;
            if (FDecoder->DataSize > 0)
                break;
        }
        if (FDecoder->DataSize <= 0)
            return 0;
    }
    // The pointer leads into the decoder's own buffer, so the block has to be consumed before the
    // next decode or seek.
    data = FDecoder->Data;
    return FDecoder->DataSize;
}

// The converter

struct TFFMpegAudioConverter::TImpl {
    SwrContext* Swr = nullptr;
    std::vector<uint8_t> In, Out;
    int32_t InFrames = 0, OutFrames = 0;
};

TRef<TAudioSource> FFmpegConvertAudio(const TRef<TAudioSource>& source,
                                      const TAudioFormat& target)
{
    if (!source || !LoadFFMpeg(0))
        return {};
    const TAudioFormat& f = source->Format;
    if ((f.SampleFlags | target.SampleFlags) & kSamplePlanar)
        return {};
    if (ToFFmpegSampleFormat(f.BitsPerSample, f.SampleFlags) == AV_SAMPLE_FMT_NONE ||
        ToFFmpegSampleFormat(target.BitsPerSample, target.SampleFlags) == AV_SAMPLE_FMT_NONE)
        return {};
    if (f.SampleRate <= 0 || target.SampleRate <= 0 || f.SampleRate > kMaxAudioSampleRate ||
        target.SampleRate > kMaxAudioSampleRate)
        return {};
    int32_t n = 0;
    // Sending the mask there and back removes speakers FFmpeg cannot be told about. If the
    // remaining count differs from Channels, the frame size and the layout given to swresample
    // would disagree, so the format is declined.
    FromFFmpegMask(ToFFmpegMask(f.ChannelMask), n);
    if (n != f.Channels || n <= 0)
        return {};
    FromFFmpegMask(ToFFmpegMask(target.ChannelMask), n);
    if (n != target.Channels || n <= 0)
        return {};
    return New<TFFMpegAudioConverter>(source, target);
}

// The base class is initialised before FSource, so source is still intact when its duration is
// read. The null test there lets an empty source get as far as the assertion.
TFFMpegAudioConverter::TFFMpegAudioConverter(TRef<TAudioSource> source,
                                             const TAudioFormat& target)
    : TBlockAudioSource(target, source ? source->DurationMs : 0, 0), FSource(std::move(source)),
      FImpl(std::make_unique<TImpl>())
{
    KOV_ASSERT_MSG(LoadFFMpeg(0), "FFMpegDll2 not Inited");
    KOV_ASSERT(FSource);
    const TAudioFormat& sf = FSource->Format;
    const auto [in, out] = ReduceRatio(sf.SampleRate, target.SampleRate);
    KOV_ASSERT(in >= 1 && out >= 1);
    // Picks the smallest multiple of the reduced ratio that gives at least 1024 output frames.
    // From 44100 to 48000 Hz the ratio is 147:160, so k is 1023 / 160 + 1 = 7, with 1029 frames in
    // and 1120 out. Whole multiples keep both counts exact, with no rounding drift between blocks.
    const int32_t k = 1023 / out + 1;
    FImpl->InFrames = k * in;
    FImpl->OutFrames = k * out;
    FInBytes = FImpl->InFrames * FSource->BytesPerFrame;
    FOutBytes = FImpl->OutFrames * BytesPerFrame;
    FImpl->In.assign(size_t(FInBytes), 0);
    FImpl->Out.assign(size_t(FOutBytes), 0);
    AVChannelLayout outLayout{}, inLayout{};
    FF.av_channel_layout_from_mask(&outLayout, ToFFmpegMask(target.ChannelMask));
    FF.av_channel_layout_from_mask(&inLayout, ToFFmpegMask(sf.ChannelMask));
    if (FF.swr_alloc_set_opts2(&FImpl->Swr, &outLayout,
                               AVSampleFormat(ToFFmpegSampleFormat(target.BitsPerSample,
                                                                   target.SampleFlags)),
                               target.SampleRate, &inLayout,
                               AVSampleFormat(ToFFmpegSampleFormat(sf.BitsPerSample,
                                                                   sf.SampleFlags)),
                               sf.SampleRate, 0, nullptr) < 0)
        FImpl->Swr = nullptr;
    // swresample has copied the layouts into its context by now, so the local ones can be released
    // whether or not the allocation worked.
    FF.av_channel_layout_uninit(&outLayout);
    FF.av_channel_layout_uninit(&inLayout);
    KOV_ASSERT_MSG(FImpl->Swr, "Cannot create audio resample context.");
    KOV_ASSERT_MSG(FF.swr_init(FImpl->Swr) >= 0, "Cannot initialize audio resample context.");
    // Prime the filter with one block of silence, so that every later block gives exactly
    // its share of output frames.
    uint8_t* o = FImpl->Out.data();
    const uint8_t* i = FImpl->In.data();
    // What this call writes is never served; the first real block overwrites it.
    KOV_ASSERT(FF.swr_convert(FImpl->Swr, &o, FImpl->OutFrames, &i, FImpl->InFrames) >= 0);
}

// Defined here because the unique_ptr needs the complete TImpl to destroy it.
TFFMpegAudioConverter::~TFFMpegAudioConverter() = default;

void TFFMpegAudioConverter::Dispose()
{
    // TImpl holds a raw pointer and has no destructor of its own, so the context must be freed
    // before FImpl is reset.
    if (FImpl && FImpl->Swr)
        FF.swr_free(&FImpl->Swr);
    FImpl.reset();
    FSource.Reset();
    TBlockAudioSource::Dispose();
}

int32_t TFFMpegAudioConverter::NextBlock(uint8_t*& data)
{
    const int32_t a = FSource->ReadAdvance(std::span<uint8_t>(FImpl->In.data(), size_t(FInBytes)));
    if (a <= 0)
        return 0;
    // A short last read is filled up with zeros, since the converter is given InFrames every time.
    // Otherwise the tail of the previous block would be converted again.
    if (a < FInBytes)
        std::memset(FImpl->In.data() + a, 0, size_t(FInBytes - a));
    uint8_t* o = FImpl->Out.data();
    const uint8_t* i = FImpl->In.data();
    const int32_t n = FF.swr_convert(FImpl->Swr, &o, FImpl->OutFrames, &i, FImpl->InFrames);
    if (n <= 0)
        return 0;
    data = FImpl->Out.data();
    // swr_convert counts frames per channel, so the size in bytes follows from the target's frame
    // size.
    return n * BytesPerFrame;
}

namespace {

TAudioOpenFunc gFFPreviousOpenHook = nullptr;

// The decoders chain: this opener asks the one it replaced when it declines; the WAV reader
// comes after the whole chain.
TRef<TAudioSource> FFmpegOpenHook(const TRef<TStream>& stream, const UnicodeString& fileName,
                                  double startMs)
{
    if (!stream)
        return {};
    // The attempt below may move the stream, and the previous opener has to find it where the
    // caller left it.
    const int64_t pos = stream->GetPosition();
    TRef<TAudioSource> s = OpenFFmpegAudio(stream, fileName, startMs);
    if (s || !gFFPreviousOpenHook)
        return s;
    stream->SetPosition(pos);
    return gFFPreviousOpenHook(stream, fileName, startMs);
}

}  // namespace

void InitFFMpegAudioSourceModule()
{
    TMediaBackEnd& backEnd = MediaBackEnd();
    // The old opener must be saved before the next line replaces it. Init may run only once per
    // Finish: a second run would save FFmpegOpenHook as its own predecessor, and a declined file
    // would then call it without end.
    gFFPreviousOpenHook = backEnd.AudioOpen;
    backEnd.AudioOpen = &FFmpegOpenHook;
    backEnd.AudioConvert = &FFmpegConvertAudio;
}

void FinishFFMpegAudioSourceModule()
{
    TMediaBackEnd& backEnd = MediaBackEnd();
    // Restores the old opener only while this one is still on top. An opener installed later stays
    // in place, and so does whatever it chains to.
    if (backEnd.AudioOpen == &FFmpegOpenHook)
        backEnd.AudioOpen = gFFPreviousOpenHook;
    if (backEnd.AudioConvert == &FFmpegConvertAudio)
        backEnd.AudioConvert = nullptr;
}

}  // namespace kov

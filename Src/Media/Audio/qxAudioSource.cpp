// qxAudioSource - the source model, the opener chain and format conversion.
#include "qxAudioSource.h"
#include "GetImageSizeThread.h"
#include "MediaBackEnd.h"
#include "qxFileExts.h"
#include "qxImage.h"
#include "qxStream.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace kov {

// Provides the arithmetic between bytes, frames and milliseconds, the base classes that audio is
// pulled through, and the functions that turn a file into a source. Opening tries the back end's
// opener first and the WAV reader last; the duration queries open a source the same way and drop
// it again. Conversion likewise prefers the back end and falls back to the linear resampler.
// Positions and lengths are byte counts made from whole frames, and Read leaves Position where it
// was, so a consumer that wants to move on calls ReadAdvance.
TAudioFormat DefaultAudioFormat()
{
    return TAudioFormat{44100, 16, kSampleSigned, 2, kMaskStereo};
}

int32_t BytesPerFrame(const TAudioFormat& format)
{
    // Adding 7 rounds up to whole bytes: one 12-bit channel gives 19 / 8 = 2.
    return (format.Channels * format.BitsPerSample + 7) / 8;
}

bool SameAudioFormat(const TAudioFormat& a, const TAudioFormat& b)
{
    return a.SampleRate == b.SampleRate && a.BitsPerSample == b.BitsPerSample &&
           a.SampleFlags == b.SampleFlags && a.ChannelMask == b.ChannelMask;
}

std::pair<int32_t, uint32_t> ChannelsFromMask(uint32_t mask)
{
    const uint32_t m = mask & 0x1FFFFFFu;
    return {std::popcount(m), m};
}

double BytesToMs(const TAudioFormat& format, int64_t bytes)
{
    const int32_t f = BytesPerFrame(format);
    if (f <= 0 || format.SampleRate <= 0)
        return 0;
    return double(bytes / f) * 1000.0 / double(format.SampleRate);
}

int64_t MsToBytes(const TAudioFormat& format, double ms)
{
    // nearbyint rounds half to even in the default rounding mode; frames, never part of one.
    const double frames = std::nearbyint(double(format.SampleRate) * ms / 1000.0);
    // Written as a negated range because every comparison with NaN is false. The bound also keeps
    // the cast defined and leaves room in int64_t for the multiplication by the frame size.
    if (!(frames > -4e15 && frames < 4e15))  // NaN and absurd lengths
        return 0;
    return int64_t(frames) * BytesPerFrame(format);
}

// TAudioSource

TAudioSource::TAudioSource(const TAudioFormat& format, double durationMs, double startMs)
    : Format(format), BytesPerFrame(kov::BytesPerFrame(format))
{
    Position = MsToBytes(startMs);
    SetDuration(durationMs);
}

int64_t TAudioSource::MsToBytes(double ms) const
{
    return kov::MsToBytes(Format, ms);
}

double TAudioSource::BytesToMs(int64_t bytes) const
{
    return kov::BytesToMs(Format, bytes);
}

double TAudioSource::GetPositionMs() const
{
    return BytesToMs(Position);
}

void TAudioSource::SetDuration(double ms)
{
    DurationMs = ms;
    Length = MsToBytes(ms);
}

int32_t TAudioSource::ReadAdvance(std::span<uint8_t> buffer)
{
    const int32_t n = Read(buffer);
    if (n > 0)
        Position += n;
    return n;
}

// TBlockAudioSource

int32_t TBlockAudioSource::Read(std::span<uint8_t> buffer)
{
    // Bytes come from the block in progress, not from Position, so successive calls run on through
    // the audio even when Position stays put. With an empty block, a read of 1500 bytes over
    // blocks of 1000 takes one whole block, asks for the next with Position 1000 further on, and
    // leaves 500 bytes for the next call.
    const int64_t p0 = Position;
    const int32_t count = int32_t(std::min<size_t>(buffer.size(), INT32_MAX));
    int32_t copied = 0;
    int32_t remaining = count;
    while (remaining > 0) {
        if (BlockLeft > 0) {
            const int32_t n = std::min(BlockLeft, remaining);
            std::memcpy(buffer.data() + copied, BlockData, size_t(n));
            BlockData += n;
            BlockLeft -= n;
            remaining -= n;
            copied += n;
            continue;
        }
        Position = p0 + copied;  // NextBlock sees where the reader stands
        uint8_t* data = nullptr;
        const int32_t n = NextBlock(data);
        if (n <= 0 || !data) {
            BlockLeft = 0;
            break;
        }
        BlockData = data;
        BlockLeft = n;
    }
    // Undoes the moves made for NextBlock; ReadAdvance adds the count itself and would otherwise
    // count those bytes twice.
    Position = p0;
    return count - remaining;
}

// The opener chain

TRef<TAudioSource> OpenAudioStream(const TRef<TStream>& stream, const UnicodeString& fileName,
                                   double startMs)
{
    if (!stream)
        return {};
    const int64_t start = stream->GetPosition();
    if (const TAudioOpenFunc open = MediaBackEnd().AudioOpen) {
        TRef<TAudioSource> s = open(stream, fileName, startMs);
        if (s)
            return s;
        // A decoder that declined may have read on: the WAV reader starts where we began.
        stream->SetPosition(start);
    }
    TWavInfo info;
    // Only format tag 1, which is PCM in WAV files, is accepted; the header reader has then left
    // the stream at the first sample byte.
    if (ReadWavHeader(*stream, info) == 1)
        return New<TWavAudioSource>(stream, info, startMs);
    return {};
}

TRef<TAudioSource> OpenAudioSource(const UnicodeString& fileName, double startMs)
{
    TRef<TStream> stream = ReadFile(fileName);
    if (!stream)
        return {};
    return OpenAudioStreamToPlay(stream, fileName, startMs);
}

TRef<TAudioSource> OpenAudioStreamToPlay(const TRef<TStream>& stream,
                                         const UnicodeString& fileName, double startMs)
{
    TRef<TAudioSource> s = OpenAudioStream(stream, fileName, startMs);
    // A video without a sound track is whole: its pictures are checked, and named when they do
    // not decode, where the video is drawn.
    if (!s && !IsVideoFile(fileName))
        ReportUndecodableFile(u"sound", fileName, u"no sound decoder takes it", u"it is silent");
    return s;
}

bool GetAudioStreamDuration(const TRef<TStream>& stream, const UnicodeString& fileName,
                            double& durationMs)
{
    durationMs = 0;
    if (!stream)
        return false;
    const int64_t pos = stream->GetPosition();
    bool ok = false;
    {
        // The source lives only in this inner block, so its reference is gone before the stream's
        // position is put back.
        TRef<TAudioSource> s = OpenAudioStream(stream, fileName, 0);
        if (s) {
            durationMs = s->DurationMs;
            ok = true;
        }
    }
    stream->SetPosition(pos);
    return ok;
}

bool GetAudioFileDuration(const UnicodeString& fileName, double& durationMs)
{
    durationMs = 0;
    TRef<TStream> stream = ReadFile(fileName);
    if (!stream)
        return false;
    return GetAudioStreamDuration(stream, fileName, durationMs);
}

int32_t AudioFileDurationMs(const UnicodeString& fileName)
{
    try {
        double ms = 0;
        // The negated test turns NaN into 0 as well as zero and negative lengths.
        if (!GetAudioFileDuration(fileName, ms) || !(ms > 0))
            return 0;
        // The limit is checked before rounding, since a larger value would not fit the result.
        return ms >= double(INT32_MAX) ? INT32_MAX : int32_t(std::lround(ms));
    } catch (const std::exception&) {
        return 0;  // a worker's question: an unreadable file simply has no length
    }
}

TRef<TAudioSource> ConvertAudioFormat(TRef<TAudioSource> source, const TAudioFormat& target)
{
    if (!source)
        return {};
    const TAudioFormat& f = source->Format;
    if (f.Channels == 1 && target.Channels == 2) {
        // Mono to stereo takes two steps: the recursive call converts everything but the channel
        // count, then each sample is doubled. A 22050 Hz mono source wanted at 44100 Hz stereo is
        // first brought to 44100 Hz mono. The recursion goes one level deep, because its target
        // has one channel. The fields of f are copied before the move, as f refers into source.
        TAudioFormat mono = target;
        mono.Channels = f.Channels;
        mono.ChannelMask = f.ChannelMask;
        TRef<TAudioSource> m = ConvertAudioFormat(std::move(source), mono);
        if (!m)
            return {};
        return New<TMono2StereoResampler>(std::move(m));
    }
    if (SameAudioFormat(f, target))
        return source;
    if (const TAudioConvertFunc convert = MediaBackEnd().AudioConvert) {
        // Passes source without moving it, so the resampler below can still take it when the back
        // end declines.
        TRef<TAudioSource> c = convert(source, target);
        if (c)
            return c;
    }
    if (f.BitsPerSample == 16 && target.BitsPerSample == 16 && f.Channels == target.Channels &&
        target.SampleRate > 0)
        return New<TAudioResampler>(std::move(source), target.SampleRate);
    return {};
}

}  // namespace kov

// qxAudioSource - the RIFF WAV reader, the linear resampler and the mono-to-stereo converter.
#include "qxAudioSource.h"
#include "qxStream.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kov {

namespace {

// The range takes in the space, so a padded id such as "fmt " passes, while control bytes, zero
// and bytes from 0x7F up do not.
bool IsChunkIdByte(uint8_t c)
{
    return c >= 0x20 && c <= 0x7E;
}

// Whether four printable bytes stand at pos (a chunk id); the position is restored.
bool ChunkIdAt(TStream& stream, int64_t pos)
{
    const int64_t keep = stream.GetPosition();
    uint8_t id[4] = {};
    stream.SetPosition(pos);
    // A short read at the end of the stream counts as no id, so a place past the last chunk
    // answers false.
    const bool ok = stream.Read(std::span<uint8_t>(id, 4), 4) == 4 && IsChunkIdByte(id[0]) &&
                    IsChunkIdByte(id[1]) && IsChunkIdByte(id[2]) && IsChunkIdByte(id[3]);
    stream.SetPosition(keep);
    return ok;
}

}  // namespace

// Reads from the current position and does not restore it. After a four-byte tag the stream stands
// behind those bytes whether they matched or not, and ReadWavHeader relies on that to read the
// chunk size next.
bool StreamMatchesTag(TStream& stream, std::string_view tag)
{
    // The bound keeps the read inside buf.
    if (tag.size() > 255)
        return false;
    uint8_t buf[255];
    const int32_t n = stream.Read(std::span<uint8_t>(buf, tag.size()), int32_t(tag.size()));
    return n == int32_t(tag.size()) && std::memcmp(buf, tag.data(), tag.size()) == 0;
}

// Returns the format tag, or 0 as a refusal with the stream put back at its starting position. On
// success the stream stands at the first sound byte. info is written only then, so a refused
// stream leaves the caller's values alone.
uint16_t ReadWavHeader(TStream& stream, TWavInfo& info)
{
    const int64_t a = stream.GetPosition();
    const int64_t size = stream.GetSize();
    auto fail = [&]() -> uint16_t {
        stream.SetPosition(a);
        return 0;
    };
    // The fixed fields read below end at a + 36, so a stream that passes this test holds all of
    // them.
    if (size <= a + 36 || !StreamMatchesTag(stream, "RIFF"))
        return fail();
    stream.SetPosition(a + 16);
    const uint32_t fmtSize = stream.ReadCardinal();
    const uint16_t tag = stream.ReadWord();
    const uint16_t channels = stream.ReadWord();
    TAudioFormat f;
    if (channels == 1) {
        f.Channels = 1;
        f.ChannelMask = kMaskMono;
    } else if (channels == 2) {
        f.Channels = 2;
        f.ChannelMask = kMaskStereo;
    } else {
        return fail();
    }
    const uint32_t rate = stream.ReadCardinal();
    // Skips the six bytes between the rate and the sample width, which are not used: frame sizes
    // come from channels and width.
    stream.SetPosition(a + 34);
    const uint16_t bits = stream.ReadWord();
    // A zero or absurd rate and widths that are no whole bytes would size buffers from lies.
    if (rate == 0 || rate > uint32_t(kMaxAudioSampleRate) || bits == 0 || bits > 32 ||
        bits % 8 != 0)
        return fail();
    f.SampleRate = int32_t(rate);
    f.BitsPerSample = bits;
    f.SampleFlags = bits == 8 ? 0 : kSampleSigned;
    // The chunk walk starts behind the format chunk, whatever its length: with a = 0, a size of 16
    // gives 36 and a size of 18 gives 38.
    int64_t pos = a + 20 + int64_t(fmtSize);
    while (pos + 4 < size) {
        stream.SetPosition(pos);
        if (StreamMatchesTag(stream, "data")) {
            // Held in 64 bits so that start plus size cannot wrap before it is compared with the
            // stream's size.
            const int64_t dataSize = stream.ReadCardinal();
            const int64_t dataStart = stream.GetPosition();
            // A format tag of 0 would read as a refusal: it is one.
            if (dataStart + dataSize > size || tag == 0)
                return fail();
            info.Format = f;
            info.DataStart = dataStart;
            info.DataSize = dataSize;
            return tag;
        }
        const int64_t n = stream.ReadCardinal();
        // A chunk at 100 with n = 5 ends at 113, so ids are looked for at 114 and 113. When both
        // places or neither hold one, the pad byte is assumed and the walk goes on at 114.
        pos = stream.GetPosition() + n;
        // Chunks of odd size are followed by a pad byte; writers that forgot it are still
        // read when the padded place holds no chunk id and the unpadded one does.
        if ((n & 1) && (ChunkIdAt(stream, pos + 1) || !ChunkIdAt(stream, pos)))
            ++pos;
    }
    return fail();
}

// TWavAudioSource

TWavAudioSource::TWavAudioSource(const TRef<TStream>& stream, const TWavInfo& info,
                                 double startMs)
    : TBlockAudioSource(info.Format, kov::BytesToMs(info.Format, info.DataSize), startMs),
      FStream(stream), FDataEnd(info.DataStart + info.DataSize)
{
    KOV_ASSERT(FStream && BytesPerFrame > 0 && Format.SampleRate > 0);
    // A start before 0 plays from the beginning. One past the end puts the stream at the end of
    // the data, and the first NextBlock returns 0.
    const int64_t skip = std::clamp<int64_t>(MsToBytes(startMs), 0, info.DataSize);
    FStream->SetPosition(info.DataStart + skip);
    FBufferSize = BytesPerFrame * Format.SampleRate;  // one second
    FBuffer = std::make_unique<uint8_t[]>(size_t(FBufferSize));
}

void TWavAudioSource::Dispose()
{
    FStream.Reset();
    FBuffer.reset();
    TBlockAudioSource::Dispose();
}

// The stream's position is the only record of progress, so nothing else may move it between calls.
// data points into FBuffer, which the next call overwrites, and stays unset when nothing was read.
int32_t TWavAudioSource::NextBlock(uint8_t*& data)
{
    // The audio ends with the "data" chunk; what follows it (tags, lists) is no sound.
    const int64_t left = std::min(FDataEnd, FStream->GetSize()) - FStream->GetPosition();
    // The clamp turns a position past the end into 0 and makes the narrowing to 32 bits lossless.
    const int32_t n = int32_t(std::clamp<int64_t>(left, 0, FBufferSize));
    if (n <= 0)
        return 0;
    const int32_t got = FStream->Read(std::span<uint8_t>(FBuffer.get(), size_t(n)), n);
    if (got > 0)
        data = FBuffer.get();
    return got;
}

// Ratios and the linear resampler

int32_t Gcd(int32_t a, int32_t b)
{
    // Taken in 64 bits because the absolute value of INT32_MIN does not fit in 32. For 44100 and
    // 48000 the remainders run 44100, 3900, 1200, 300, 0, which gives 300.
    int64_t x = std::llabs(a), y = std::llabs(b);
    while (y != 0) {
        const int64_t t = x % y;
        x = y;
        y = t;
    }
    return int32_t(x);
}

// The second number comes out non-negative, with the sign carried by the first. 44100 to 48000
// becomes 147 to 160.
std::pair<int32_t, int32_t> ReduceRatio(int32_t a, int32_t b)
{
    if (b < 0) {
        a = -a;
        b = -b;
    }
    if (b != 1) {
        const int32_t g = Gcd(a, b);
        // Besides skipping a useless division by 1, the test keeps out the 0 that Gcd gives for
        // two zeros.
        if (g > 1) {
            a /= g;
            b /= g;
        }
    }
    return {a, b};
}

// Counts are frames, and the two buffers must not overlap. The first and last output frames fall
// on the first and last input frames, with positions counted in 1/256 of an input frame. Three
// frames stretched to five give a step of 128, so output frame 1 lies halfway between inputs 0 and
// 1.
void ResampleLinear16(const int16_t* in, int16_t* out, int32_t inCount, int32_t outCount,
                      int32_t channels)
{
    if (inCount <= 0 || outCount <= 0 || channels <= 0)
        return;
    // A single output frame takes the first input frame; the formula would divide by zero.
    const float step =
        outCount < 2 ? 0.0f : float(double(inCount - 1) * 256.0 / double(outCount - 1));
    for (int32_t i = 0; i < outCount; ++i) {
        const float prod = float(i) * step;
        const int32_t p = int32_t(std::nearbyintf(prod));
        const int32_t f = p % 256;
        const int32_t j = p / 256;
        int16_t* o = out + size_t(i) * size_t(channels);
        // The last input frame has no right neighbour to blend with, so it is copied. This also
        // catches a position that float rounding pushed past the end.
        if (j >= inCount - 1) {
            std::memcpy(o, in + size_t(inCount - 1) * size_t(channels),
                        size_t(channels) * sizeof(int16_t));
            continue;
        }
        const int16_t* s = in + size_t(j) * size_t(channels);
        if (f == 0) {
            std::memcpy(o, s, size_t(channels) * sizeof(int16_t));
            continue;
        }
        for (int32_t c = 0; c < channels; ++c) {
            const int32_t s0 = s[c];
            const int32_t s1 = s[c + channels];
            // With f = 128, s0 = 100 and s1 = -101 the term is -25728 / 256 = -100, giving 0. A
            // right shift would round down to -101 and give -1.
            o[c] = int16_t(s0 + (f * (s1 - s0)) / 256);  // C++ division truncates to zero
        }
    }
}

// TAudioResampler

namespace {

TAudioFormat WithRate(TAudioFormat f, int32_t rate)
{
    f.SampleRate = rate;
    return f;
}

TAudioFormat AsStereo(TAudioFormat f)
{
    f.Channels = 2;
    f.ChannelMask = kMaskStereo;
    return f;
}

}  // namespace

// The base is initialized before FSource, so source is still valid while its format, duration and
// position are read. After the move only FSource may be used. Times in ms carry over unchanged, as
// only the number of frames per second differs.
TAudioResampler::TAudioResampler(TRef<TAudioSource> source, int32_t targetRate)
    : TBlockAudioSource(WithRate(source->Format, targetRate), source->DurationMs,
                        source->GetPositionMs()),
      FSource(std::move(source))
{
    const auto [in, out] = ReduceRatio(FSource->Format.SampleRate, targetRate);
    KOV_ASSERT_MSG(in >= 1 && out >= 1, "TAudioResampler: rate ratio below 1");
    KOV_ASSERT(Format.BitsPerSample == 16 && BytesPerFrame > 0);
    // The smallest multiple that yields at least 1024 output frames. For 147 to 160 it is 7, so a
    // block turns 1029 frames into 1120. Whole multiples keep the ratio exact from block to block.
    const int32_t k = 1023 / out + 1;
    FInFrames = k * in;
    FOutFrames = k * out;
    FInBuffer = std::make_unique<uint8_t[]>(size_t(FInFrames) * size_t(BytesPerFrame));
    FOutBuffer = std::make_unique<uint8_t[]>(size_t(FOutFrames) * size_t(BytesPerFrame));
}

void TAudioResampler::Dispose()
{
    FSource.Reset();
    FInBuffer.reset();
    FOutBuffer.reset();
    TBlockAudioSource::Dispose();
}

int32_t TAudioResampler::NextBlock(uint8_t*& data)
{
    data = FOutBuffer.get();
    const int32_t a = FInFrames * BytesPerFrame;
    const int32_t c = FSource->ReadAdvance(std::span<uint8_t>(FInBuffer.get(), size_t(a)));
    if (c <= 0)
        return 0;
    // The resampler always works on the full input block, so the tail is silenced; otherwise
    // samples of the previous block would sound there.
    if (c < a)
        std::memset(FInBuffer.get() + c, 0, size_t(a - c));
    ResampleLinear16(reinterpret_cast<const int16_t*>(FInBuffer.get()),
                     reinterpret_cast<int16_t*>(FOutBuffer.get()), FInFrames, FOutFrames,
                     Format.Channels);
    const int32_t d = FOutFrames * BytesPerFrame;
    // For 1029 stereo frames in and 1120 out, a is 4116 and d is 4480. A read of 1764 bytes then
    // returns 1920.
    if (c == a)
        return d;
    // In proportion to the input read, rounded up.
    return int32_t((int64_t(c) * d + a - 1) / a);
}

// TMono2StereoResampler

namespace {
constexpr int32_t kMonoInSamples = 4096;
}

TMono2StereoResampler::TMono2StereoResampler(TRef<TAudioSource> source)
    : TBlockAudioSource(AsStereo(source->Format), source->DurationMs, source->GetPositionMs()),
      FSource(std::move(source))
{
    KOV_ASSERT_MSG(FSource->Format.Channels == 1, "TMono2StereoResampler: source not mono");
    // A mono frame is one sample, so its frame size is the sample size. Both buffers below are
    // sized from it.
    FSampleBytes = FSource->BytesPerFrame;
    KOV_ASSERT(FSampleBytes > 0);
    FInBuffer = std::make_unique<uint8_t[]>(size_t(kMonoInSamples) * size_t(FSampleBytes));
    FOutBuffer = std::make_unique<uint8_t[]>(size_t(2 * kMonoInSamples) * size_t(FSampleBytes));
}

void TMono2StereoResampler::Dispose()
{
    FSource.Reset();
    FInBuffer.reset();
    FOutBuffer.reset();
    TBlockAudioSource::Dispose();
}

int32_t TMono2StereoResampler::NextBlock(uint8_t*& data)
{
    data = FOutBuffer.get();
    const int32_t c = FSource->ReadAdvance(
        std::span<uint8_t>(FInBuffer.get(), size_t(kMonoInSamples) * size_t(FSampleBytes)));
    if (c <= 0)
        return 0;
    // The division drops an incomplete sample at the end of the read.
    const int32_t samples = c / FSampleBytes;
    const uint8_t* in = FInBuffer.get();
    uint8_t* out = FOutBuffer.get();
    // Both branches give the same bytes; this one copies with a fixed size for the 16-bit case.
    if (FSampleBytes == 2) {
        for (int32_t i = 0; i < samples; ++i) {
            std::memcpy(out + 4 * i, in + 2 * i, 2);
            std::memcpy(out + 4 * i + 2, in + 2 * i, 2);
        }
    } else {
        for (int32_t i = 0; i < samples; ++i) {
            std::memcpy(out + size_t(2 * i) * FSampleBytes, in + size_t(i) * FSampleBytes,
                        size_t(FSampleBytes));
            std::memcpy(out + size_t(2 * i + 1) * FSampleBytes, in + size_t(i) * FSampleBytes,
                        size_t(FSampleBytes));
        }
    }
    return 2 * samples * FSampleBytes;
}

}  // namespace kov

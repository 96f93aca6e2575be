// qxAudioSource - pull-model audio: the format record, the source base classes, the opener
// chain that turns a file into a decoding source, format conversion, and the built-in
// decoders and converters (RIFF WAV, the linear resampler, mono to stereo).
//
// All audio is pulled: a consumer asks a source for the next run of interleaved PCM bytes.
// A source is used by one thread at a time (its consumer's). The back end's openers and converter are
// written by the media start-up before any worker runs and only read afterwards. Every
// function returning a TRef hands the caller its own reference. Not a mixer and not an
// output: those are qxCompositeAudioSource and qxWaveOut.
#pragma once
#include "SysObj.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

namespace kov {

class TStream;

// Sample kind flags of TAudioFormat::SampleFlags; 0 is unsigned integer, interleaved.
constexpr uint8_t kSampleSigned = 1;
constexpr uint8_t kSampleFloat = 2;
constexpr uint8_t kSamplePlanar = 4;

// Speaker masks of the two layouts the decoders produce.
constexpr uint32_t kMaskMono = 4;    // front centre
constexpr uint32_t kMaskStereo = 3;  // front left and right

// Sample rates above this are refused by every reader: a lying header must not size buffers.
constexpr int32_t kMaxAudioSampleRate = 384000;

struct TAudioFormat {
    int32_t SampleRate = 0;
    int32_t BitsPerSample = 0;  // of one sample of one channel
    uint8_t SampleFlags = 0;
    int32_t Channels = 0;
    uint32_t ChannelMask = 0;  // one bit per speaker, bit 0 front left ... bit 24 second LFE
};

// 44100 Hz, 16 bits, signed, interleaved stereo: what a device or caller that names no
// format gets.
TAudioFormat DefaultAudioFormat();
// (Channels x BitsPerSample + 7) div 8.
int32_t BytesPerFrame(const TAudioFormat& format);
// Rate, bits, flags and mask equal (the mask implies the channel count).
bool SameAudioFormat(const TAudioFormat& a, const TAudioFormat& b);
// (set bits among bits 0-24, those bits of mask).
std::pair<int32_t, uint32_t> ChannelsFromMask(uint32_t mask);
// Whole frames of bytes as milliseconds (a trailing partial frame is dropped); 0 for a format
// without frames or rate.
double BytesToMs(const TAudioFormat& format, int64_t bytes);
// Milliseconds as bytes of whole frames: SampleRate x ms / 1000 rounded half to even.
int64_t MsToBytes(const TAudioFormat& format, double ms);

class TAudioSource : public TRefObject {
public:
    // Position := MsToBytes(startMs), then SetDuration(durationMs).
    TAudioSource(const TAudioFormat& format, double durationMs, double startMs);

    TAudioFormat Format;
    double DurationMs = 0;
    int32_t BytesPerFrame = 0;
    int64_t Position = 0;  // bytes from the start of the audio
    int64_t Length = 0;    // MsToBytes(DurationMs)

    int64_t MsToBytes(double ms) const;
    double BytesToMs(int64_t bytes) const;
    double GetPositionMs() const;
    void SetDuration(double ms);

    // Copies up to buffer.size() bytes; fewer means the end of the audio. Position does not
    // move: wrapping sources read their inner source with Read.
    virtual int32_t Read(std::span<uint8_t> buffer) = 0;
    // Read, and Position moves on by what came.
    int32_t ReadAdvance(std::span<uint8_t> buffer);
};

// A source that produces its audio in blocks; Read serves reads of any size from them.
class TBlockAudioSource : public TAudioSource {
public:
    using TAudioSource::TAudioSource;
    int32_t Read(std::span<uint8_t> buffer) override;

protected:
    // The next block: data points at its first byte (owned by the subclass, valid until the
    // next call); the result is its size, 0 or less at the end or on error. Position stands
    // where the reader is when it is called.
    virtual int32_t NextBlock(uint8_t*& data) = 0;

    uint8_t* BlockData = nullptr;
    int32_t BlockLeft = 0;
};

// The opener chain: the back end's AudioOpen (MediaBackEnd.h) tries a decoder and, when it
// declines, the opener it replaced; the built-in WAV reader comes last.

// The chain on a stream; empty when nothing accepts it. The one error that passes out is the
// stream read error of a WAV file cut inside a chunk header.
TRef<TAudioSource> OpenAudioStream(const TRef<TStream>& stream, const UnicodeString& fileName,
                                   double startMs);
// The chain on a file opened through the ReadFile hook, to be played; empty when it is missing
// or gives no sound (OpenAudioStreamToPlay).
TRef<TAudioSource> OpenAudioSource(const UnicodeString& fileName, double startMs);
// OpenAudioStream for playing: a file that is there but gives no sound is named once
// (ReportUndecodableFile), as the show plays on silent where it belongs.
TRef<TAudioSource> OpenAudioStreamToPlay(const TRef<TStream>& stream,
                                         const UnicodeString& fileName, double startMs);
// The duration of the audio in the stream; the stream's position is kept. False (and 0) when
// nothing opens it.
bool GetAudioStreamDuration(const TRef<TStream>& stream, const UnicodeString& fileName,
                            double& durationMs);
bool GetAudioFileDuration(const UnicodeString& fileName, double& durationMs);
// The image-size worker's form (the programs install it as the imaging seam's
// AudioFileDuration): whole ms, 0 when unreadable; never raises.
int32_t AudioFileDurationMs(const UnicodeString& fileName);

// A source delivering target: the source itself, a wrapper around it, or empty when no
// converter can (the source is then dropped). Consumes the caller's handle.
TRef<TAudioSource> ConvertAudioFormat(TRef<TAudioSource> source, const TAudioFormat& target);

// RIFF WAV.

struct TWavInfo {
    TAudioFormat Format;
    int64_t DataStart = 0;
    int64_t DataSize = 0;
};

// Reads as many bytes as tag has (at most 255) and compares; the bytes are consumed.
bool StreamMatchesTag(TStream& stream, std::string_view tag);
// The format tag of the WAV file at the stream's position (the stream then stands at the
// first sample byte); 0, the stream back where it was, for anything this reader refuses.
// Raises EStreamReadError only for a file that ends inside a chunk's size field.
uint16_t ReadWavHeader(TStream& stream, TWavInfo& info);

class TWavAudioSource : public TBlockAudioSource {
public:
    TWavAudioSource(const TRef<TStream>& stream, const TWavInfo& info, double startMs);
    void Dispose() override;

protected:
    int32_t NextBlock(uint8_t*& data) override;

private:
    TRef<TStream> FStream;
    int64_t FDataEnd = 0;
    std::unique_ptr<uint8_t[]> FBuffer;
    int32_t FBufferSize = 0;
};

// Reduces a:b by their greatest common divisor (not when b is 1); a negative b negates both.
std::pair<int32_t, int32_t> ReduceRatio(int32_t a, int32_t b);
int32_t Gcd(int32_t a, int32_t b);
// One block of interleaved 16-bit frames, linear with an 8-bit fraction; the first and last
// output frames are the first and last input frames.
void ResampleLinear16(const int16_t* in, int16_t* out, int32_t inCount, int32_t outCount,
                      int32_t channels);

// Changes the rate of 16-bit audio, block by block.
class TAudioResampler : public TBlockAudioSource {
public:
    TAudioResampler(TRef<TAudioSource> source, int32_t targetRate);
    void Dispose() override;
    int32_t InFrames() const { return FInFrames; }
    int32_t OutFrames() const { return FOutFrames; }

protected:
    int32_t NextBlock(uint8_t*& data) override;

private:
    TRef<TAudioSource> FSource;
    int32_t FInFrames = 0, FOutFrames = 0;
    std::unique_ptr<uint8_t[]> FInBuffer, FOutBuffer;
};

// Writes each sample of a one-channel source twice: left and right.
class TMono2StereoResampler : public TBlockAudioSource {
public:
    explicit TMono2StereoResampler(TRef<TAudioSource> source);
    void Dispose() override;

protected:
    int32_t NextBlock(uint8_t*& data) override;

private:
    TRef<TAudioSource> FSource;
    int32_t FSampleBytes = 0;
    std::unique_ptr<uint8_t[]> FInBuffer, FOutBuffer;
};

}  // namespace kov

// Audio sources: the format record, block reads, the WAV reader, the resamplers, format
// conversion and the opener chain.
#include "AudioTestUtil.h"
#include "FFMpegAudioSource.h"
#include "FFMpegDll2.h"
#include "GetImageSizeThread.h"
#include "KovTest.h"
#include "qxAudioSource.h"
#include "qxMpeg123AudioSource.h"
#include "qxStream.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numeric>

namespace kov {
namespace {

using test::Bytes16;
using test::FileBytes;
using test::MediaFixture;
using test::MemStream;
using test::Pcm16;
using test::RawOf;
using test::ReadAll;
using test::Samples16;
using test::TBytesSource;
using test::TLeakCheck;
using test::TWavSpec;
using test::ToneWav;
using test::Utf8;
using test::WavBytes;

// FFmpeg counts as absent for the scope (the folder is emptied, as a user may do).
class TNoFFmpeg {
public:
    // The member is initialised before the body runs, so the old folder is saved before it is
    // emptied.
    TNoFFmpeg() : FFolder(GetFFmpegFolder()) { SetFFmpegFolder(u""); }
    // A failed ASSERT returns from the test function, and the destructor still restores the folder
    // then, so later tests find FFmpeg again.
    ~TNoFFmpeg() { SetFFmpegFolder(FFolder); }

private:
    UnicodeString FFolder;
};

TEST(AudioFormat, MillisecondsAndBytes)
{
    const TAudioFormat f = DefaultAudioFormat();
    EXPECT_EQ(f.SampleRate, 44100);
    EXPECT_EQ(BytesPerFrame(f), 4);
    // One second is 44100 frames of 4 bytes.
    EXPECT_EQ(MsToBytes(f, 1000), 176400);
    struct Case {
        double Ms;
        int64_t Bytes;
        const char* Why;
    };
    const Case cases[] = {
        {0, 0, "nothing"},
        {0.01, 0, "0.441 frames round to none"},
        {1, 44 * 4, "44.1 frames round down"},
        {10, 441 * 4, "whole"},
        // 8000 Hz: 0.0625 ms is half a frame; halves go to the even neighbour.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(MsToBytes(f, c.Ms), c.Bytes);
        // A byte count that is not a whole number of frames would swap channels or split samples
        // when used as a seek offset.
        EXPECT_EQ(MsToBytes(f, c.Ms) % 4, 0);
    }
    // At 8000 Hz mono a millisecond is 8 frames of 2 bytes. 0.0625 and 0.1875 are exact in binary,
    // so the products 0.5 and 1.5 are true halves and really exercise the tie rule.
    const TAudioFormat m8 = Pcm16(8000, 1);
    EXPECT_EQ(MsToBytes(m8, 0.0625), 0);     // 0.5 frame -> 0
    EXPECT_EQ(MsToBytes(m8, 0.1875), 2 * 2);  // 1.5 frames -> 2
    // A trailing partial frame is dropped.
    EXPECT_DOUBLE_EQ(BytesToMs(f, 176403), 1000.0);
    // Three bytes do not fill one frame of four, so they last no time.
    EXPECT_DOUBLE_EQ(BytesToMs(f, 3), 0.0);
    EXPECT_DOUBLE_EQ(BytesToMs(TAudioFormat{}, 100), 0.0);  // no frames: no time, no crash
}

TEST(AudioFormat, SameFormatComparesTheMaskNotTheCount)
{
    TAudioFormat a = DefaultAudioFormat(), b = a;
    // The count alone is changed while the mask still says stereo, and the formats count as the
    // same; code that changes the channels must therefore change the mask too.
    b.Channels = 7;
    EXPECT_TRUE(SameAudioFormat(a, b));
    b = a;
    b.ChannelMask = 0x33;
    EXPECT_FALSE(SameAudioFormat(a, b));
    b = a;
    b.SampleFlags = kSampleSigned | kSampleFloat;
    EXPECT_FALSE(SameAudioFormat(a, b));
    // The count is the number of mask bits set: 0x3F has six.
    EXPECT_EQ(ChannelsFromMask(0x3F), (std::pair<int32_t, uint32_t>{6, 0x3F}));
    // Bits 25 to 31 are dropped from the mask before counting, which leaves bit 0 and one channel.
    EXPECT_EQ(ChannelsFromMask(0xFE000001u), (std::pair<int32_t, uint32_t>{1, 1}));
}

TEST(AudioSource, ReadSpansBlocksAndLeavesThePosition)
{
    std::vector<uint8_t> bytes(1000);
    // The values run from 0 to 255 and start over, so a block that is skipped or repeated shows up
    // in the comparison.
    std::iota(bytes.begin(), bytes.end(), uint8_t(0));
    auto s = New<TBytesSource>(Pcm16(44100, 2), bytes, 300);
    std::vector<uint8_t> buf(700);
    EXPECT_EQ(s->Read(buf), 700);
    EXPECT_EQ(s->Position, 0);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), bytes.begin()));
    // With 300 bytes to a block, 700 bytes take two whole blocks and 100 bytes of a third.
    EXPECT_EQ(s->Blocks, 3);
    // Read has consumed its 700 bytes although Position stayed at 0, so this call continues at
    // byte 700 and finds 300. Position then counts only those 300, as only ReadAdvance moves it.
    EXPECT_EQ(s->ReadAdvance(buf), 300);  // the rest: fewer than asked is the end
    EXPECT_EQ(s->Position, 300);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 300, bytes.begin() + 700));
    EXPECT_EQ(s->ReadAdvance(buf), 0);
    EXPECT_EQ(s->Position, 300);
}

// WAV

TEST(WavReader, DecodesWhatSoxWrote)
{
    struct Case {
        int Rate, Channels, Bits;
    };
    for (const Case c : {Case{44100, 2, 16}, Case{22050, 1, 16}, Case{8000, 1, 8},
                         Case{11025, 2, 8}}) {
        SCOPED_TRACE(fmt::format("{} Hz, {} ch, {} bits", c.Rate, c.Channels, c.Bits));
        const std::u16string wav = ToneWav(c.Rate, c.Channels, c.Bits, 0.3);
        // sox strips the header and leaves the bare samples, which gives a reference that does not
        // rest on the reader under test.
        const std::u16string raw =
            RawOf(wav, fmt::format("tone_{}_{}_{}.raw", c.Rate, c.Channels, c.Bits),
                  "sox {} -t raw {{out}}");
        TNoFFmpeg noFFmpeg;  // the chain's last resort
        TRef<TAudioSource> s = OpenAudioSource(wav, 0);
        ASSERT_TRUE(s);
        EXPECT_TRUE(dynamic_cast<TWavAudioSource*>(s.Get()));
        EXPECT_EQ(s->Format.SampleRate, c.Rate);
        EXPECT_EQ(s->Format.Channels, c.Channels);
        EXPECT_EQ(s->Format.ChannelMask, c.Channels == 1 ? kMaskMono : kMaskStereo);
        // WAV stores 8-bit samples unsigned and 16-bit samples signed, so only the latter carry
        // the flag.
        EXPECT_EQ(s->Format.SampleFlags, c.Bits == 8 ? 0 : kSampleSigned);
        EXPECT_NEAR(s->DurationMs, 300, 0.5);
        // 777 is no multiple of the 2 and 4 byte frames, so reads also end inside a frame.
        EXPECT_EQ(ReadAll(*s, 777), FileBytes(raw));
    }
}

TEST(WavReader, StartsAtTheAskedTime)
{
    std::vector<int16_t> samples(2 * 4410);
    // Each sample holds its own index, so the first value read tells exactly where playback began.
    // The largest, 8819, fits 16 bits.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i);
    TWavSpec w;
    w.Data = Bytes16(samples);
    TWavInfo info;
    TRef<TStream> st = MemStream(WavBytes(w));
    ASSERT_EQ(ReadWavHeader(*st, info), 1);
    // 50 ms at 44100 Hz is 2205 frames, half of the 4410 in the file.
    auto s = New<TWavAudioSource>(st, info, 50.0);
    EXPECT_EQ(s->Position, 2205 * 4);
    const std::vector<uint8_t> got = ReadAll(*s);
    ASSERT_EQ(got.size(), size_t(4410 - 2205) * 4);
    // Frame 2205 begins with sample 2 x 2205 = 4410, the left channel; an offset that is wrong by
    // one sample would give an odd number.
    EXPECT_EQ(Samples16(got)[0], 2 * 2205);
}

TEST(WavReader, WalksChunksAndStopsAtTheDataEnd)
{
    // Six samples make three stereo frames, 12 bytes in all.
    const std::vector<uint8_t> pcm = Bytes16({1, -1, 2, -2, 3, -3});
    struct Case {
        const char* Why;
        TWavSpec Spec;
    };
    std::vector<Case> cases;
    {
        TWavSpec w;
        w.Data = pcm;
        w.Before = {{"LIST", std::vector<uint8_t>(26, 'x')}};
        w.After = {{"id3 ", std::vector<uint8_t>(40, 0x7F)}};
        cases.push_back({"LIST before and tags after the data", w});
    }
    {
        TWavSpec w;
        w.Data = pcm;
        // RIFF chunks begin at even offsets, so chunks of 5 and 3 bytes are each followed by a pad
        // byte that their size does not count.
        w.Before = {{"junk", std::vector<uint8_t>(5, 'j')}, {"LIST", {1, 2, 3}}};
        cases.push_back({"odd chunks with their pad bytes", w});
    }
    {
        TWavSpec w;
        w.Data = pcm;
        w.Before = {{"junk", std::vector<uint8_t>(5, 'j')}};
        // Here the next chunk id follows the five bytes directly, at an odd offset. The reader has
        // to find "data" both with and without the pad byte.
        w.PadOddChunks = false;
        cases.push_back({"an odd chunk whose writer forgot the pad byte", w});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TStream> st = MemStream(WavBytes(c.Spec));
        TWavInfo info;
        ASSERT_EQ(ReadWavHeader(*st, info), 1);
        // The size is that of the data chunk alone; it is what keeps the tags of the first case
        // out of the sound.
        EXPECT_EQ(info.DataSize, int64_t(pcm.size()));
        auto s = New<TWavAudioSource>(st, info, 0);
        EXPECT_DOUBLE_EQ(s->DurationMs, 3 * 1000.0 / 44100);
        EXPECT_EQ(ReadAll(*s), pcm);  // nothing of the chunks after "data"
    }
}

TEST(WavReader, RefusesWhatItCannotPlay)
{
    const std::vector<uint8_t> pcm(400, 0x10);
    struct Case {
        const char* Why;
        TWavSpec Spec;
        uint16_t Tag;  // what ReadWavHeader answers
    };
    // Starts from a spec with 400 bytes of data and applies one change to it, so that a refusal
    // can be traced to that change.
    auto spec = [&](auto change) {
        TWavSpec w;
        w.Data = pcm;
        change(w);
        return w;
    };
    // DataSizeDelta is added to the true size of 400: a delta of 1 declares 401 bytes, one more
    // than there are, and the next case declares 0xFFFFFFF0, which would be negative in a signed
    // 32-bit integer. A readable header with another sample format answers with its tag, while
    // broken or unsupported values answer 0.
    const Case cases[] = {
        {"data size past the end", spec([](TWavSpec& w) { w.DataSizeDelta = 1; }), 0},
        {"data size of 4 GiB", spec([](TWavSpec& w) { w.DataSizeDelta = 0xFFFFFFF0 - 400; }), 0},
        {"zero rate", spec([](TWavSpec& w) { w.Rate = 0; }), 0},
        {"rate beyond the cap", spec([](TWavSpec& w) { w.Rate = 4000000000u; }), 0},
        {"zero bits", spec([](TWavSpec& w) { w.Bits = 0; }), 0},
        {"12 bits", spec([](TWavSpec& w) { w.Bits = 12; }), 0},
        {"zero channels", spec([](TWavSpec& w) { w.Channels = 0; }), 0},
        {"three channels", spec([](TWavSpec& w) { w.Channels = 3; }), 0},
        {"float samples (tag 3)", spec([](TWavSpec& w) { w.Tag = 3, w.Bits = 32; }), 3},
        {"extensible (tag 65534)", spec([](TWavSpec& w) { w.Tag = 65534; }), 65534},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TStream> st = MemStream(WavBytes(c.Spec));
        TWavInfo info;
        EXPECT_EQ(ReadWavHeader(*st, info), c.Tag);
        if (c.Tag == 0) {
            // After an answer of 0 the stream stands at its start again, so another reader can try
            // the same stream.
            EXPECT_EQ(st->GetPosition(), 0);
        }
        TNoFFmpeg noFFmpeg;
        // A new stream is built, so the result does not depend on where the header check left the
        // first one.
        EXPECT_FALSE(OpenAudioStream(MemStream(WavBytes(c.Spec)), u"x.wav", 0));
    }
    // Too short, not RIFF.
    TWavInfo none;
    // 36 bytes are fewer than the 44 of the plainest WAV header, and the text does not begin with
    // RIFF.
    EXPECT_EQ(ReadWavHeader(*MemStream(std::vector<uint8_t>(36, 'R')), none), 0);
}

TEST(WavReader, FilesSoxWritesWithFloatsOrExtensibleHeadersAreNotOpened)
{
    const std::u16string f32 = MediaFixture(
        "float.wav", "sox -n -r 22050 -c 2 -b 32 -e floating-point {out} synth 0.1 sine 440");
    // For 24-bit samples sox writes the extensible header by itself, so no option asks for it.
    const std::u16string ext =
        MediaFixture("ext.wav", "sox -n -r 22050 -c 2 -b 24 {out} synth 0.1 sine 440");
    TNoFFmpeg noFFmpeg;
    for (const std::u16string& file : {f32, ext}) {
        TRef<TStream> st = ReadFile(file);
        ASSERT_TRUE(st);
        TWavInfo info;
        // The reader reports the tag it found even though it will not play the file: 3 for floats,
        // 65534 for extensible.
        EXPECT_EQ(ReadWavHeader(*st, info), file == f32 ? 3 : 65534);
        EXPECT_FALSE(OpenAudioSource(file, 0));
    }
}

TEST(WavReader, FileCutInsideAChunkSizeRaisesTheStreamError)
{
    TWavSpec w;
    w.Data = Bytes16({1, 2});
    std::vector<uint8_t> b = WavBytes(w);
    // "fmt " chunk, then a chunk id and two bytes of its size.
    b.resize(12 + 8 + 16);
    // Four bytes of id and two of the four size bytes end the file at byte 42, in the middle of a
    // number the reader needs.
    b.insert(b.end(), {'L', 'I', 'S', 'T', 9, 0});
    // A file cut at this point raises an exception where other bad headers answer 0, so callers
    // must be ready for both. The temporary stream and record live until the whole expression is
    // done.
    EXPECT_THROW(ReadWavHeader(*MemStream(b), *std::make_unique<TWavInfo>()), EStreamReadError);
}

// Resampling

TEST(Resampler, RatiosAndBlockSizes)
{
    // The greatest common divisor is 300: 44100 / 300 = 147 and 48000 / 300 = 160.
    EXPECT_EQ(ReduceRatio(44100, 48000), (std::pair<int32_t, int32_t>{147, 160}));
    EXPECT_EQ(ReduceRatio(22050, 44100), (std::pair<int32_t, int32_t>{1, 2}));
    EXPECT_EQ(ReduceRatio(44100, 44100), (std::pair<int32_t, int32_t>{1, 1}));
    // The divisor is 2, and the sign moves to the first number, so the second stays positive.
    EXPECT_EQ(ReduceRatio(6, -4), (std::pair<int32_t, int32_t>{-3, 2}));
    EXPECT_EQ(ReduceRatio(6, 1), (std::pair<int32_t, int32_t>{6, 1}));
    EXPECT_EQ(Gcd(-12, 18), 6);
    // Only the block sizes are looked at, so a single stereo frame is enough of a source.
    auto mk = [](int rate, int target) {
        return New<TAudioResampler>(New<TBytesSource>(Pcm16(rate, 2), std::vector<uint8_t>(4), 4),
                                    target);
    };
    // 1029 is 7 x 147 and 1120 is 7 x 160. A block holds the reduced ratio a whole number of
    // times, so full blocks convert without a remainder that would build up as drift.
    EXPECT_EQ(mk(44100, 48000)->InFrames(), 1029);
    EXPECT_EQ(mk(44100, 48000)->OutFrames(), 1120);
    EXPECT_EQ(mk(22050, 44100)->InFrames(), 512);
    EXPECT_EQ(mk(22050, 44100)->OutFrames(), 1024);
    EXPECT_EQ(mk(44100, 44100)->InFrames(), 1024);
}

TEST(Resampler, FullAndShortBlocksAtTwiceTheRate)
{
    // 22050 -> 44100 stereo: 2048 input bytes a block give 4096; a short last block of c bytes
    // gives (c x 4096 + 2047) div 2048.
    const int c = 1000;
    std::vector<uint8_t> in(2048 + c);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i * 7);
    // The source hands out 333 bytes at a time, which fits neither the frame nor the 2048 byte
    // input block, so the resampler has to gather several source blocks for one of its own.
    auto r = New<TAudioResampler>(New<TBytesSource>(Pcm16(22050, 2), in, 333), 44100);
    std::vector<uint8_t> buf(4096);
    EXPECT_EQ(r->ReadAdvance(buf), 4096);
    // With c = 1000 this is (4096000 + 2047) / 2048 = 2000 bytes; adding 2047 rounds up, and here
    // the division is already exact.
    EXPECT_EQ(r->ReadAdvance(buf), (c * 4096 + 2047) / 2048);
    EXPECT_EQ(r->ReadAdvance(buf), 0);
}

TEST(Resampler, EqualRatesCopyEachBlock)
{
    std::vector<int16_t> s(3000);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(i * 13 - 20000);
    // Source blocks of 999 bytes end in the middle of a sample, which must not show in the output.
    auto r = New<TAudioResampler>(New<TBytesSource>(Pcm16(32000, 2), Bytes16(s), 999), 32000);
    // The 6000 bytes make one full block of 1024 frames, 4096 bytes, and a short one of 1904,
    // which must come out without padding.
    EXPECT_EQ(ReadAll(*r, 512), Bytes16(s));
}

TEST(Resampler, LinearInterpolationWithAnEightBitFraction)
{
    // A ramp stays a ramp; the ends are the input's ends.
    const std::vector<int16_t> in = {0, 1000, -1000, 5000, 7};
    std::vector<int16_t> out(9);
    // The arguments after the buffers are input frames, output frames and channels; the frame
    // counts are per channel.
    ResampleLinear16(in.data(), out.data(), 5, 9, 1);
    // step = 4 x 256 / 8 = 128: every second output falls halfway.
    const std::vector<int16_t> want = {0, 500, 1000, 0, -1000, 2000, 5000, 2504, 7};
    // Output 7 stands at 7 x 128 = 896, that is 3 x 256 + 128, halfway between 5000 and 7. The
    // difference -4993 x 128 / 256 is -2496.5, cut to -2496, which gives 2504.
    EXPECT_EQ(out, want);
    // Truncation toward zero: halfway between 0 and -3 is -1.
    const std::vector<int16_t> neg = {0, -3};
    std::vector<int16_t> o3(3);
    // The middle output is -3 x 128 / 256 = -1.5, cut to -1. Replacing the division with an
    // arithmetic right shift would round down and give -2.
    ResampleLinear16(neg.data(), o3.data(), 2, 3, 1);
    EXPECT_EQ(o3, (std::vector<int16_t>{0, -1, -3}));
    // One output frame: the first input frame.
    std::vector<int16_t> one(2);
    const std::vector<int16_t> st = {11, 22, 33, 44};
    // The step divides by the output frames less one, which would be zero here, so a single frame
    // needs its own path. Both channels of the first frame are expected.
    ResampleLinear16(st.data(), one.data(), 2, 1, 2);
    EXPECT_EQ(one, (std::vector<int16_t>{11, 22}));
}

TEST(Resampler, MonoTwiceTheRate)
{
    std::vector<int16_t> s(512);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(i * 64);
    // 512 mono samples are 1024 bytes, exactly one input block of 512 frames, so no short block
    // takes part.
    auto r = New<TAudioResampler>(New<TBytesSource>(Pcm16(22050, 1), Bytes16(s), 1024), 44100);
    const std::vector<int16_t> out = Samples16(ReadAll(*r));
    ASSERT_EQ(out.size(), 1024u);
    EXPECT_EQ(out.front(), 0);
    // 511 x 256 / 1023 is not a whole step, yet the last output must still meet the last input,
    // 32704.
    EXPECT_EQ(out.back(), 511 * 64);
    // The input only rises, so a dip in the output would mean a wrong neighbour or an overflow in
    // the interpolation.
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_GE(out[i], out[i - 1]) << i;
}

TEST(Resampler, MonoToStereoDoublesEverySample)
{
    std::vector<int16_t> s(100);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(i * 301 - 9000);
    // 60 bytes a block are 30 mono samples, so the 100 samples arrive in several blocks, the last
    // one short.
    auto m = New<TMono2StereoResampler>(New<TBytesSource>(Pcm16(44100, 1), Bytes16(s), 60));
    EXPECT_EQ(m->Format.Channels, 2);
    EXPECT_EQ(m->Format.ChannelMask, kMaskStereo);
    const std::vector<uint8_t> out = ReadAll(*m);
    // 100 samples of 2 bytes become 100 frames of 4.
    ASSERT_EQ(out.size(), 400u);
    const std::vector<int16_t> o = Samples16(out);
    for (size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(o[2 * i], s[i]);
        EXPECT_EQ(o[2 * i + 1], s[i]);
    }
}

// ConvertAudioFormat

TEST(ConvertAudioFormat, OwnFormatGivesTheSameSource)
{
    // Declared before the sources, so it is destroyed after them and they have been released by
    // the time its scope ends.
    TLeakCheck leaks;
    TRef<TAudioSource> s = New<TBytesSource>(Pcm16(44100, 2), std::vector<uint8_t>(8), 8);
    TAudioSource* raw = s.Get();
    // The pointer itself is compared: a wrapper with the same format would not do.
    EXPECT_EQ(ConvertAudioFormat(s, DefaultAudioFormat()).Get(), raw);
    EXPECT_FALSE(ConvertAudioFormat(nullptr, DefaultAudioFormat()));
}

TEST(ConvertAudioFormat, WithoutFFmpegMonoToStereoWrapsTheLinearResampler)
{
    TLeakCheck leaks;
    TNoFFmpeg noFFmpeg;
    std::vector<int16_t> s(2000, 1234);
    TRef<TAudioSource> c = ConvertAudioFormat(
        New<TBytesSource>(Pcm16(22050, 1), Bytes16(s), 500), DefaultAudioFormat());
    ASSERT_TRUE(c);
    // The channel step is the outer one, so the rate is changed while the sound is still mono and
    // each sample is doubled afterwards.
    EXPECT_TRUE(dynamic_cast<TMono2StereoResampler*>(c.Get()));
    EXPECT_TRUE(SameAudioFormat(c->Format, DefaultAudioFormat()));
    const std::vector<int16_t> out = Samples16(ReadAll(*c));
    // 2000 frames are three input blocks of 512 and one of 464, giving 3 x 1024 + 928 = 4000
    // stereo frames. The check after this leaves out the last 8 samples, four frames.
    EXPECT_EQ(out.size(), 2u * 4000u);
    // The last frames lean toward the silence that pads the short last block.
    EXPECT_TRUE(std::all_of(out.begin(), out.end() - 8, [](int16_t v) { return v == 1234; }));
}

TEST(ConvertAudioFormat, WithoutFFmpegA24BitSourceGivesNothingAndIsReleased)
{
    TLeakCheck leaks;
    TNoFFmpeg noFFmpeg;
    TAudioFormat f24{44100, 24, kSampleSigned, 2, kMaskStereo};
    // The source is passed as a temporary, so after a refusal the test holds no reference to it,
    // and one kept by the conversion would remain for the leak check to find.
    EXPECT_FALSE(ConvertAudioFormat(New<TBytesSource>(f24, std::vector<uint8_t>(60), 60),
                                    DefaultAudioFormat()));
}

TEST(ConvertAudioFormat, FFmpegConvertsRatesInBlocksOf1120Frames)
{
    // Loading comes before the leak check, so whatever the libraries keep after loading falls
    // outside its scope.
    ASSERT_TRUE(LoadFFMpeg(0));
    TLeakCheck leaks;
    // Three input blocks of 1029 stereo frames exactly, so that no short block follows.
    std::vector<int16_t> s(2 * 1029 * 3);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(std::lround(8000 * std::sin(double(i / 2) * 0.05)));
    TRef<TAudioSource> c = ConvertAudioFormat(
        New<TBytesSource>(Pcm16(44100, 2), Bytes16(s), 4096), Pcm16(48000, 2));
    ASSERT_TRUE(c);
    auto* conv = dynamic_cast<TFFMpegAudioConverter*>(c.Get());
    ASSERT_TRUE(conv);
    // 1029 frames of 4 bytes are 4116, while the source gives 4096 at a time, so the converter has
    // to join source blocks to fill its own.
    EXPECT_EQ(conv->InBytes(), 1029 * 4);
    EXPECT_EQ(conv->OutBytes(), 4480);
    std::vector<uint8_t> buf(4480);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c->ReadAdvance(buf), 4480) << i;
    // Once the input is used up the answer is 0; what the rate filter may still hold does not come
    // out as a fourth block.
    EXPECT_EQ(c->ReadAdvance(buf), 0);
}

TEST(ConvertAudioFormat, FFmpegTurnsFloatsIntoShortsAndDeclinesPlanar)
{
    ASSERT_TRUE(LoadFFMpeg(0));
    TLeakCheck leaks;
    const TAudioFormat flt{44100, 32, kSampleSigned | kSampleFloat, 2, kMaskStereo};
    std::vector<float> v(2 * 2048);
    // The channels get different values, so swapped or mixed channels would be noticed.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (i % 2 ? -0.25f : 0.5f);
    std::vector<uint8_t> bytes(v.size() * 4);
    std::memcpy(bytes.data(), v.data(), bytes.size());
    TRef<TAudioSource> c =
        ConvertAudioFormat(New<TBytesSource>(flt, bytes, 1000), DefaultAudioFormat());
    ASSERT_TRUE(c);
    EXPECT_TRUE(dynamic_cast<TFFMpegAudioConverter*>(c.Get()));
    const std::vector<int16_t> out = Samples16(ReadAll(*c));
    // The rate stays the same, so each float must give one short, with none lost at the ends of
    // the 1000 byte source blocks.
    ASSERT_EQ(out.size(), v.size());
    // Full scale is 32768: 0.5 x 32768 = 16384 and -0.25 x 32768 = -8192.
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[1], -8192);
    // Planar on either side: the hook declines and the source stays the caller's.
    TAudioFormat planar = DefaultAudioFormat();
    planar.SampleFlags |= kSamplePlanar;
    TRef<TAudioSource> src = New<TBytesSource>(flt, bytes, 1000);
    // The hook is called directly because ConvertAudioFormat could go on to other ways of
    // converting.
    EXPECT_FALSE(FFmpegConvertAudio(src, planar));
    // A count of 1 means that only src holds the source, so the refusal kept no reference and the
    // caller can try something else with it.
    EXPECT_EQ(src->RefCount(), 1);
}

TEST(ConvertAudioFormat, SampleKindsAndMasksMapBothWays)
{
    // The starting values are none that a conversion gives, so an output left unset would fail the
    // comparison.
    int32_t bits = -1;
    uint8_t flags = 99;
    // Pairs of bits and flags. The last six repeat the first six with flag 4, planar, added, so
    // the packed and planar variant of each kind must map to different FFmpeg formats for the way
    // back to work.
    for (auto [b, f] : {std::pair{8, 0}, {16, 1}, {32, 1}, {32, 3}, {64, 3}, {64, 1}, {8, 4},
                        {16, 5}, {32, 5}, {32, 7}, {64, 7}, {64, 5}}) {
        const int32_t ff = ToFFmpegSampleFormat(b, uint8_t(f));
        EXPECT_GE(ff, 0) << b << "/" << f;
        FromFFmpegSampleFormat(ff, bits, flags);
        EXPECT_EQ(bits, b);
        EXPECT_EQ(flags, f);
    }
    // FFmpeg has no sample format of 24 bits, and the resulting -1 turns back into zero bits and
    // no flags.
    EXPECT_EQ(ToFFmpegSampleFormat(24, 1), -1);
    FromFFmpegSampleFormat(-1, bits, flags);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(flags, 0);
    int32_t n = 0;
    EXPECT_EQ(ToFFmpegMask(3), 3u);
    // Low mask bits are the same on both sides, but bit 18 moves to 29 and bit 24 to 35, both up
    // by 11. The FFmpeg mask therefore needs 64 bits.
    EXPECT_EQ(ToFFmpegMask(1u << 18), 1ull << 29);
    EXPECT_EQ(ToFFmpegMask(1u << 24), 1ull << 35);
    EXPECT_EQ(FromFFmpegMask((1ull << 35) | 0x3F, n), (1u << 24) | 0x3F);
    // Six bits of 0x3F and the one moved down from 35 make seven channels.
    EXPECT_EQ(n, 7);
}

// The opener chain

TEST(OpenerChain, Mp3NamesGoToLibmpg123AndTheRestOnward)
{
    const std::u16string wav = ToneWav(44100, 2, 16, 0.5);
    // The upper-case extension shows that the name is matched without regard to case.
    const std::u16string mp3 = MediaFixture(
        "SONG.MP3", fmt::format("ffmpeg -nostdin -y -i '{}' -c:a libmp3lame -b:a 128k -f mp3 {{out}}",
                                Utf8(wav)));
    TRef<TAudioSource> m = OpenAudioSource(mp3, 0);
    ASSERT_TRUE(m);
    EXPECT_TRUE(dynamic_cast<TMpg123AudioSource*>(m.Get()));
    // A WAV file named ".mp3": libmpg123 declines, FFmpeg reads it; without FFmpeg, the WAV
    // reader does.
    const std::u16string fake = MediaFixture(
        "bad.mp3", fmt::format("cp '{}' {{out}}", Utf8(wav)));
    TRef<TAudioSource> f = OpenAudioSource(fake, 0);
    ASSERT_TRUE(f);
    EXPECT_FALSE(dynamic_cast<TMpg123AudioSource*>(f.Get()));
    // Although the name promises MP3, the stream must reach the next reader in a state in which it
    // can still be read from its start.
    EXPECT_TRUE(dynamic_cast<TFFMpegAudioSource*>(f.Get()));
    {
        // The inner scope gives FFmpeg back before the junk below is tried, so that stream has to
        // be refused by the whole chain.
        TNoFFmpeg noFFmpeg;
        TRef<TAudioSource> w = OpenAudioSource(fake, 0);
        ASSERT_TRUE(w);
        EXPECT_TRUE(dynamic_cast<TWavAudioSource*>(w.Get()));
    }
    // Not a sound at all.
    TRef<TStream> junk = MemStream(std::vector<uint8_t>(5000, 0x55));
    EXPECT_FALSE(OpenAudioStream(junk, u"junk.mp3", 0));
    // A missing file gives an empty result and no exception.
    EXPECT_FALSE(OpenAudioSource(u"/no/such/file.wav", 0));
}

TEST(OpenerChain, DurationsAndTheImageSizeWorkersHook)
{
    const std::u16string wav = ToneWav(22050, 1, 16, 1.25);
    double ms = 0;
    EXPECT_TRUE(GetAudioFileDuration(wav, ms));
    EXPECT_NEAR(ms, 1250, 0.1);
    TRef<TStream> st = ReadFile(wav);
    // An arbitrary position away from the start, so that a mere rewind to 0 would be noticed.
    st->SetPosition(7);
    GetAudioStreamDuration(st, wav, ms);
    EXPECT_EQ(st->GetPosition(), 7);  // the stream's position is kept
    EXPECT_FALSE(GetAudioFileDuration(u"/no/such.wav", ms));
    // ms still held the length of the good file, so 0 shows that a failure overwrites it.
    EXPECT_EQ(ms, 0);
    EXPECT_EQ(AudioFileDurationMs(wav), 1250);
    // This function has no separate success flag, so a caller cannot tell a missing file from a
    // sound of no length.
    EXPECT_EQ(AudioFileDurationMs(u"/no/such.wav"), 0);
}

}  // namespace
}  // namespace kov

// Compressed audio: MP3 through libmpg123 against the mpg123 program, and AAC, Vorbis and FLAC
// through FFmpeg against ffmpeg's own 16-bit output; the FFmpeg audio decoder's stream choice,
// formats and seeking.
#include "AudioTestUtil.h"
#include "FFMpegAudioSource.h"
#include "FFMpegDll2.h"
#include "FFMpegDll2Audio.h"
#include "KovTest.h"
#include "mpg123decoder.h"
#include "qxAudioSource.h"
#include "qxMpeg123AudioSource.h"
#include "qxStream.h"
#include <gtest/gtest.h>
#include <cstdio>

namespace kov {
namespace {

using test::FileBytes;
using test::MediaFixture;
using test::MemStream;
using test::RawOf;
using test::ReadAll;
using test::SmallClip;
using test::ToneWav;
using test::Utf8;

// The doubled braces pass through this fmt::format as {out}, the placeholder MediaFixture is
// handed for its output file; a single pair would be taken as an argument here.
std::u16string Mp3Of(const std::u16string& wav, const std::string& name)
{
    return MediaFixture(name, fmt::format("ffmpeg -nostdin -y -i '{}' -c:a libmp3lame -b:a 96k "
                                          "-f mp3 {{out}}",
                                          Utf8(wav)));
}

// mpg123 writes its samples to standard output with -s, hence the redirection into the output
// file. The result has no header, so a byte offset in it is a sample offset.
std::u16string Mpg123Raw(const std::u16string& mp3, const std::string& name)
{
    return RawOf(mp3, name, "{{ mpg123 -q -e s16 -s {} > {{out}}; }}");
}

// Neither a rate nor a channel count is given, so ffmpeg keeps those of the file, and the raw
// bytes can be compared one to one with what the source under test returns.
std::u16string FFmpegRaw(const std::u16string& file, const std::string& name)
{
    return RawOf(file, name, "ffmpeg -nostdin -y -i {} -f s16le -c:a pcm_s16le {{out}}");
}

// The first byte where a and b differ, or -1.
int64_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Where one buffer is the beginning of the other, the answer is the shorter length: {1, 2}
    // against {1, 2, 3} gives 2. Only equal sizes with equal bytes give -1.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return int64_t(i);
    return a.size() == b.size() ? -1 : int64_t(n);
}

TEST(Mp3Decoding, GivesExactlyTheSamplesOfMpg123)
{
    struct Case {
        int Rate, Channels;
    };
    for (const Case c : {Case{44100, 2}, Case{22050, 1}, Case{48000, 2}}) {
        SCOPED_TRACE(fmt::format("{} Hz, {} ch", c.Rate, c.Channels));
        const std::u16string wav = ToneWav(c.Rate, c.Channels, 16, 1.7);
        // Rate and channels are part of the name, so the cases do not share a fixture.
        const std::u16string mp3 = Mp3Of(wav, fmt::format("tone_{}_{}.mp3", c.Rate, c.Channels));
        const std::vector<uint8_t> ref =
            FileBytes(Mpg123Raw(mp3, fmt::format("tone_{}_{}.mp3.raw", c.Rate, c.Channels)));
        // Two empty buffers would compare as equal further down, so a reference without real
        // content must stop the test here. Even the smallest case should hold about 22050 x 2 x
        // 1.7 = 74970 bytes.
        ASSERT_GT(ref.size(), 10000u);
        TRef<TAudioSource> s = OpenAudioSource(mp3, 0);
        ASSERT_TRUE(s);
        // The opener can fall back on other decoders, so the type is checked before the samples
        // are credited to libmpg123.
        ASSERT_TRUE(dynamic_cast<TMpg123AudioSource*>(s.Get()));
        EXPECT_EQ(s->Format.SampleRate, c.Rate);
        EXPECT_EQ(s->Format.Channels, c.Channels);
        // The length is known before decoding; its milliseconds are whole.
        EXPECT_NEAR(double(s->Length), double(ref.size()), c.Rate * 2 * c.Channels / 1000.0);
        // 4093 is odd and so no multiple of a 2 or 4 byte frame; the joined result must not depend
        // on where a read ends.
        const std::vector<uint8_t> got = ReadAll(*s, 4093);
        EXPECT_EQ(got.size(), ref.size());
        EXPECT_EQ(FirstDifference(got, ref), -1);
    }
}

TEST(Mp3Decoding, SeeksToASample)
{
    const std::u16string wav = ToneWav(44100, 2, 16, 1.7);
    const std::u16string mp3 = Mp3Of(wav, "tone_44100_2.mp3");
    const std::vector<uint8_t> ref = FileBytes(Mpg123Raw(mp3, "tone_44100_2.mp3.raw"));
    // A start well inside the file, one with a fraction of a millisecond, and one within the first
    // MP3 frame.
    for (const double startMs : {500.0, 1000.4, 1.0}) {
        SCOPED_TRACE(startMs);
        TRef<TAudioSource> s = OpenAudioSource(mp3, startMs);
        ASSERT_TRUE(s);
        // The samples start at the whole millisecond, in frames of 4 bytes: 1000.4 ms becomes
        // 1000, which is 44100 frames or 176400 bytes, and 1 ms is 44.1 frames, rounded to 44, or
        // 176 bytes.
        const size_t skip = size_t(std::llround(44100 * std::round(startMs) / 1000)) * 4;
        // Position follows the unrounded time, unlike the skip above: 1000.4 ms is 44117.64
        // frames, so 44118 x 4 = 176472 here against 176400 there.
        EXPECT_EQ(s->Position, int64_t(MsToBytes(s->Format, startMs)));
        const std::vector<uint8_t> got = ReadAll(*s);
        ASSERT_EQ(got.size(), ref.size() - skip);
        EXPECT_EQ(FirstDifference(got, std::vector<uint8_t>(ref.begin() + skip, ref.end())), -1);
    }
}

TEST(Mp3Decoding, ReaderSeeksStayInsideTheStream)
{
    auto r = New<TMP3Source>(MemStream(std::vector<uint8_t>(1000, 1)));
    // Each seek starts from where the one before it ended, so the order of these lines matters.
    // The callback returns the new position, and targets outside the 1000 bytes are clamped to 0
    // or 1000.
    EXPECT_EQ(r->SeekCallback(100, SEEK_SET), 100);
    EXPECT_EQ(r->SeekCallback(-50, SEEK_CUR), 50);
    EXPECT_EQ(r->SeekCallback(-10, SEEK_END), 990);
    EXPECT_EQ(r->SeekCallback(5000, SEEK_SET), 1000);
    EXPECT_EQ(r->SeekCallback(-5000, SEEK_CUR), 0);
    r->SeekCallback(300, SEEK_SET);
    EXPECT_EQ(r->SeekCallback(0, 7), -1);  // an unknown whence is an error, not "moved to 0"
    EXPECT_EQ(r->Position, 300);
    std::vector<uint8_t> buf(800);
    // From position 300 only 700 of the 800 bytes asked for are left, so the read is short and
    // does not fail.
    EXPECT_EQ(r->ReadCallback(buf.data(), buf.size()), 700);
}

TEST(Mp3Decoding, GarbageNamedMp3PlaysNothingAndCrashesNothing)
{
    std::vector<uint8_t> junk(20000);
    // A generator with a fixed seed gives the same noise on each run. The product wraps modulo
    // 2^32, which is defined for unsigned types, and the top byte is taken because the low bits of
    // such a generator repeat quickly.
    uint32_t x = 12345;
    for (uint8_t& b : junk) {
        x = x * 1103515245 + 12345;
        b = uint8_t(x >> 24);
    }
    TRef<TAudioSource> s = OpenAudioStream(MemStream(junk), u"noise.mp3", 0);
    if (s)
        ReadAll(*s);  // whatever a decoder made of it, it ends
    TRef<TMP3Decoder> d = New<TMP3Decoder>();
    d->Open(MemStream(std::vector<uint8_t>()), u"empty.mp3");
    // Read may report success on an empty stream, but not together with decoded bytes. What Open
    // returns is left unchecked.
    EXPECT_FALSE(d->Read() && d->Done > 0);
}

TEST(FFmpegDecoding, MatchesFfmpegsOwn16BitOutput)
{
    ASSERT_TRUE(LoadFFMpeg(0));
    struct Case {
        const char* Name;
        // The text is pasted after -c:a, so it can carry encoder options along with the name.
        const char* Codec;
        int Rate, Channels;
    };
    const Case cases[] = {
        {"tone.m4a", "aac -b:a 96k", 44100, 2},
        {"tone.ogg", "libvorbis -q:a 3", 48000, 2},
        {"tone.flac", "flac", 22050, 1},
        {"tone_mono.m4a", "aac", 32000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::u16string wav = ToneWav(c.Rate, c.Channels, 16, 1.3);
        const std::u16string file = MediaFixture(
            c.Name, fmt::format("ffmpeg -nostdin -y -i '{}' -c:a {} {{out}}", Utf8(wav), c.Codec));
        const std::vector<uint8_t> ref =
            FileBytes(FFmpegRaw(file, std::string(c.Name) + ".raw"));
        ASSERT_GT(ref.size(), 10000u);
        TRef<TAudioSource> s = OpenAudioSource(file, 0);
        ASSERT_TRUE(s);
        ASSERT_TRUE(dynamic_cast<TFFMpegAudioSource*>(s.Get()));
        EXPECT_EQ(s->Format.SampleRate, c.Rate);
        EXPECT_EQ(s->Format.Channels, c.Channels);
        // FFmpeg decodes AAC and Vorbis to floating point, so for those files this also shows that
        // a conversion to 16 bits took place.
        EXPECT_EQ(s->Format.BitsPerSample, 16);
        // Lossy encoders work in whole blocks and may add padding; one AAC block of 1024 samples
        // is 32 ms at 32000 Hz.
        EXPECT_NEAR(s->DurationMs, 1300, 60);
        const std::vector<uint8_t> got = ReadAll(*s, 5000);
        EXPECT_EQ(got.size(), ref.size());
        EXPECT_EQ(FirstDifference(got, ref), -1);
    }
}

TEST(FFmpegDecoding, AdoptsTheSourceFormat)
{
    ASSERT_TRUE(LoadFFMpeg(0));
    struct Case {
        int Rate, Channels;
        // Mono and stereo keep their channel count, while the six-channel file is folded down to
        // two.
        int OutChannels;
    };
    for (const Case c : {Case{22050, 1, 1}, Case{48000, 2, 2}, Case{44100, 6, 2}}) {
        SCOPED_TRACE(fmt::format("{} Hz, {} ch", c.Rate, c.Channels));
        const std::u16string file = MediaFixture(
            fmt::format("adopt_{}_{}.flac", c.Rate, c.Channels),
            fmt::format("ffmpeg -nostdin -y -f lavfi -i sine=frequency=300:sample_rate={} -t 0.5 "
                        "-ac {} -c:a flac {{out}}",
                        c.Rate, c.Channels));
        TRef<TStream> st = ReadFile(file);
        ASSERT_TRUE(st);
        auto d = New<TFFMpegAudio>();
        // The last argument makes the decoder adopt the file's own rate; with false, as in the
        // resampling test, it delivers its default output.
        ASSERT_TRUE(d->Open(st.Get(), file, true));
        EXPECT_EQ(d->Info.Channels, c.Channels);
        EXPECT_EQ(d->Info.CodecName, u"FLAC");
        EXPECT_EQ(d->OutChannels, c.OutChannels);
        EXPECT_EQ(d->OutSampleRate, c.Rate);
        // Output samples take 2 bytes, so 44100 Hz with six channels folded to two gives 44100 x 2
        // x 2 = 176400.
        EXPECT_EQ(d->BytesPerSecond, c.Rate * c.OutChannels * 2);
        int64_t bytes = 0;
        while (d->DecodePacket())
            bytes += d->DataSize;
        // The call that ends the loop can still leave data behind. HasData tells whether DataSize
        // counts once more.
        bytes += d->HasData ? d->DataSize : 0;
        // Every channel layout comes out as the asked number of channels: whole frames.
        EXPECT_EQ(bytes % (2 * c.OutChannels), 0);
        // Half a second is Rate / 2 frames, 11025 in the first case; dividing by the output frame
        // size makes the cases comparable.
        EXPECT_NEAR(double(bytes) / (2 * c.OutChannels), c.Rate / 2.0, 4096);
        d->Close();
    }
}

TEST(FFmpegDecoding, ResamplesWithoutLosingWhatTheResamplerHolds)
{
    ASSERT_TRUE(LoadFFMpeg(0));
    // This command does not go through fmt::format, so {out} has single braces.
    const std::u16string file = MediaFixture(
        "resample_22050.flac", "ffmpeg -nostdin -y -f lavfi -i sine=frequency=300:sample_rate=22050 "
                               "-t 2 -c:a flac {out}");
    TRef<TStream> st = ReadFile(file);
    auto d = New<TFFMpegAudio>();
    ASSERT_TRUE(d->Open(st.Get(), file, false));  // the default output: 44100 Hz stereo
    EXPECT_EQ(d->OutSampleRate, 44100);
    int64_t bytes = 0;
    while (d->DecodePacket())
        bytes += d->DataSize;
    bytes += d->HasData ? d->DataSize : 0;
    // Two seconds at twice the rate, less at most the resampler's filter delay at the end.
    const double frames = double(bytes) / 4;
    // Two seconds at 22050 Hz are 44100 frames, and doubling the rate makes 88200. The 64 frames
    // allowed below are about 1.5 ms, much less than a FLAC block.
    EXPECT_LE(frames, 88200);
    EXPECT_GE(frames, 88200 - 64);
}

TEST(FFmpegDecoding, StreamChoice)
{
    ASSERT_TRUE(LoadFFMpeg(0));
    TRef<TStream> st = ReadFile(SmallClip());  // video stream 1, audio stream 0
    ASSERT_TRUE(st);
    auto d = New<TFFMpegAudio>();
    ASSERT_TRUE(d->Open(st.Get(), u"clip.mp4", false));
    EXPECT_EQ(d->StreamCount, 2);
    EXPECT_EQ(d->AudioStreamCount, 1);
    EXPECT_EQ(d->FirstAudioStream, 0);
    // Index 5 lies past the two streams. A refused index gives -1, whereas passing -1 asks for the
    // default and gives the first audio stream.
    EXPECT_EQ(d->SelectAudioStream(5), -1);
    EXPECT_EQ(d->SelectAudioStream(1), -1);  // video
    EXPECT_EQ(d->SelectAudioStream(-1), 0);
    EXPECT_EQ(d->OutSampleRate, 44100);  // not adopted: the default output
    TAudioStreamInfo info;
    d->GetAudioStreamInfo(info, 1);
    EXPECT_EQ(info.SampleRate, -1);  // not an audio stream: defaults
    // The same record is filled again, so the defaults left by the video stream must be
    // overwritten.
    d->GetAudioStreamInfo(info, 0);
    EXPECT_EQ(info.SampleRate, 8000);
    EXPECT_EQ(info.CodecName, u"AAC");
}

TEST(FFmpegDecoding, SeeksToATime)
{
    ASSERT_TRUE(LoadFFMpeg(0));
    const std::u16string wav = ToneWav(44100, 2, 16, 1.3);
    const std::u16string flac = MediaFixture(
        "seek.flac", fmt::format("ffmpeg -nostdin -y -i '{}' -c:a flac {{out}}", Utf8(wav)));
    const std::vector<uint8_t> ref = FileBytes(FFmpegRaw(flac, "seek.flac.raw"));
    TRef<TAudioSource> s = OpenAudioSource(flac, 500);
    ASSERT_TRUE(s);
    const std::vector<uint8_t> got = ReadAll(*s);
    // The first bytes are the file's audio at 500 ms, to within a frame of timestamp rounding.
    const size_t at = 22050 * 4;
    // The comparison below reads 8192 bytes from the start of the result, so a shorter one must
    // end the test first.
    ASSERT_GT(got.size(), 8192u);
    bool found = false;
    // The window of 2048 frames is tried one frame early, on time and one frame late, at bytes
    // 88196, 88200 and 88204 of the reference.
    for (int d = -1; d <= 1 && !found; ++d)
        found = std::equal(got.begin(), got.begin() + 8192, ref.begin() + at + 4 * d);
    EXPECT_TRUE(found);
    // Eight bytes are two stereo frames, so the rest of the file must be there up to its end.
    EXPECT_NEAR(double(got.size()), double(ref.size() - at), 8.0);
    // A start at or past a known end is refused.
    EXPECT_FALSE(OpenAudioSource(flac, 1300));
    EXPECT_FALSE(OpenAudioSource(flac, 5000));
}

TEST(FFmpegDecoding, Mp2OpensItsDecoderBeforeTheFirstSeek)
{
    ASSERT_TRUE(LoadFFMpeg(0));
    const std::u16string wav = ToneWav(44100, 2, 16, 0.5);
    const std::u16string mp2 = MediaFixture(
        "tone.mp2", fmt::format("ffmpeg -nostdin -y -i '{}' -c:a mp2 {{out}}", Utf8(wav)));
    const std::u16string flac = MediaFixture(
        "tone_s.flac", fmt::format("ffmpeg -nostdin -y -i '{}' -c:a flac {{out}}", Utf8(wav)));
    struct Case {
        std::u16string File;
        // How many decodes have happened once Seek returns: one for MP2, none for FLAC.
        int64_t DecodedBySeek;
    };
    for (const Case& c : {Case{mp2, 1}, Case{flac, 0}}) {
        SCOPED_TRACE(Utf8(c.File));
        TRef<TStream> st = ReadFile(c.File);
        auto d = New<TFFMpegAudio>();
        ASSERT_TRUE(d->Open(st.Get(), c.File, true));
        EXPECT_TRUE(d->Seek(0));
        // The count is read before any DecodePacket call of the test, so it holds only what Open
        // and Seek did themselves.
        EXPECT_EQ(d->DecodeCount, c.DecodedBySeek);
    }
}

TEST(FFmpegDecoding, UnknownLengthStillPlaysFromTheStart)
{
    ASSERT_TRUE(LoadFFMpeg(0));
    // Matroska written to a pipe carries no duration.
    const std::u16string mkv = MediaFixture(
        "nolength.mka", "{ ffmpeg -nostdin -f lavfi -i sine=frequency=500:sample_rate=16000 "
                        "-t 0.5 -c:a flac -f matroska pipe:1 > {out}; }");
    TRef<TAudioSource> s = OpenAudioSource(mkv, 0);
    ASSERT_TRUE(s);
    // Half a second of 16000 Hz mono is 8000 frames of 2 bytes; the tolerance is 1024 frames.
    EXPECT_NEAR(double(ReadAll(*s).size()), 8000 * 2, 2048);
}

}  // namespace
}  // namespace kov

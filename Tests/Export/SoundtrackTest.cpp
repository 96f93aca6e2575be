// The audio parser's layout of music and slide clips, and the soundtrack export to WAV and MP3
// over sine WAVs made with ffmpeg.
#include "ExportBackEnd.h"
#include "ConvertAudioTracksToAnyCodec2.h"
#include "ExportTestUtil.h"
#include "KovAudioParser2.h"
#include "KovObjectUtils.h"
#include "KovShowModel.h"
#include "KovSoundtrackModel.h"
#include "KovTest.h"
#include "MediaFixtures.h"
#include "qxAVEncodeHelpers.h"
#include "qxAudioSource.h"
#include "qxCompositeClasses.h"
#include "qxIni.h"
#include "qxWavWriter.h"
#include "qxStream.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace kov {
namespace {

// The soundtrack model as the tests describe it.
class TFakeReader : public TSoundtrackReader {
public:
    // Files and Music are set independently, so a case can list a file the parser must refuse
    // beside a music length that is perfectly usable.
    std::vector<UnicodeString> MusicFiles(TShowModel&) override { return Files; }
    TSoundDescription ReadMusic(TShowModel&) override { return Music; }
    TSoundDescription ReadSlideClips(TShowModel&, TRefObject*, int32_t slide) override
    {
        // Looking up with find leaves Clips unchanged for a slide without an entry. Such a slide
        // gets an empty description, which lays out no piece.
        auto it = Clips.find(slide);
        return it == Clips.end() ? TSoundDescription{} : it->second;
    }
    std::vector<UnicodeString> Files;
    TSoundDescription Music;
    // Keyed by slide number counting from 1: with slides ending at 2000 and 5000, the clip under
    // key 2 starts at 2000.
    std::map<int32_t, TSoundDescription> Clips;
};

// Slides ending at the given times.
TRef<TIniFile> Project(const std::vector<int32_t>& ends)
{
    auto ini = TRef<TIniFile>::Adopt(new TIniFile);
    ini->WriteInteger(u"Times", u"opt_slidescount", int32_t(ends.size()));
    for (size_t i = 0; i < ends.size(); ++i) {
        // The ends are running times, not durations, and the keys count from 1 while the vector
        // counts from 0. Project({2500, 5000}) writes opt_synchpos1 = 2500 and opt_synchpos2 =
        // 5000, so slide 2 runs from 2500 to 5000.
        ini->WriteInteger(u"Times", u"opt_synchpos" + IntToStr(int32_t(i + 1)), ends[i]);
        // No test here looks at x; the write gives each slide a section of its own.
        ini->WriteString(u"Slide" + IntToStr(int32_t(i + 1)), u"x", u"1");
    }
    return ini;
}

// Writes the tracks in the parser's own order as kind@start+length, separated by blanks, so one
// string comparison covers count, order and times. Kind 0 is music and kind 1 a slide's clips:
// "0@0+2000 1@2500+1500" is 2 s of music from the start and 1.5 s of clips from 2500 ms.
std::string Layout(TKovAudioParser& p)
{
    std::string s;
    for (const TKovAudioTrack& t : p.Tracks)
        s += (s.empty() ? "" : " ") + std::to_string(t.Kind) + "@" + std::to_string(t.Start) +
             "+" + std::to_string(t.Length);
    return s;
}

// One row of the layout table: the show and its sounds as the fake reader will report them, and
// the layout they must give.
struct ParseCase {
    std::vector<int32_t> Ends;
    int32_t MusicMs;
    bool Repeat;
    std::vector<UnicodeString> Files;
    std::map<int32_t, int32_t> ClipMs;  // slide -> clip length
    // In the form Layout writes; the empty string demands that there is no piece at all, neither
    // music nor clips.
    const char* Expect;
    const char* Why;
};

class AudioParserTest : public testing::Test {
protected:
    // Makes a one-byte file and returns its path. Its content is no sound, yet m.mp3 must still be
    // laid out, so the layout may depend on a file's name and kind but not on decoding it.
    std::u16string Existing(const std::string& name)
    {
        const std::u16string p = FDir / name;
        // The stream is a temporary that closes at the end of the statement, so the byte is on
        // disk before the path is returned.
        std::ofstream(std::filesystem::path(p)) << "x";
        return p;
    }
    test::TTempFolder FDir;
};

TEST_F(AudioParserTest, LaysOutMusicAndSlideClips)
{
    const std::u16string mp3 = Existing("m.mp3");
    // Same content as m.mp3 and an extension in capitals: only the name can tell the parser that
    // this is MIDI, and the comparison must ignore case.
    const std::u16string mid = Existing("m.MID");
    const std::u16string kar = Existing("m.kar");
    const std::u16string missing = FDir / "gone.mp3";
    const std::u16string fifo = FDir / "pipe.mp3";
    // Opening a pipe for reading blocks until somebody opens the other end, and nobody does here.
    // The parser has to refuse it by its file type first, or the test would hang.
    ASSERT_EQ(mkfifo(std::filesystem::path(fifo).c_str(), 0600), 0);
    // A folder named like a sound file exists and has a fitting extension, so neither of those
    // checks alone can turn it down.
    const std::u16string folder = FDir / "folder.mp3";
    std::filesystem::create_directory(std::filesystem::path(folder));
    // The limits worked out: 150000 ms less two pieces of 60000 leaves a third of 30000. Two
    // pieces of 49999 leave 2 ms, which get nothing, while two of 49998 leave 4 ms, which do. An
    // unusable music file empties the whole layout, including the 1500 ms clip that would be fine
    // alone, whereas an empty file list lets the clips through.
    const ParseCase cases[] = {
        {{50000, 100000, 150000}, 60000, true, {mp3}, {}, "0@0+60000 0@60000+60000 0@120000+30000",
         "repeated music is cut at the show's end"},
        {{50000, 100000, 150000}, 60000, false, {mp3}, {}, "0@0+60000", "no repeat: once"},
        {{100000}, 49999, true, {mp3}, {}, "0@0+49999 0@49999+49999",
         "less than 3 ms left: no further piece"},
        {{100000}, 49998, true, {mp3}, {}, "0@0+49998 0@49998+49998 0@99996+4",
         "4 ms left still get a piece"},
        {{100000}, 0, true, {}, {}, "", "no music"},
        {{100000}, -5, true, {}, {}, "", "a negative music length"},
        {{2000, 5000}, 0, false, {}, {{1, 1500}, {2, 700}}, "1@0+1500 1@2000+700",
         "clips start with their slide"},
        {{2000, 5000}, 0, false, {}, {{2, 0}}, "", "clips of length 0 are dropped"},
        {{2000, 5000}, 3000, false, {mid}, {{1, 1500}}, "", "MIDI music: nothing at all"},
        {{2000, 5000}, 3000, false, {kar}, {{1, 1500}}, "", "karaoke MIDI too"},
        {{2000, 5000}, 3000, false, {missing}, {{1, 1500}}, "", "a missing music file"},
        {{2000, 5000}, 3000, false, {u"/dev/zero"}, {{1, 1500}}, "", "a device is no sound"},
        {{2000, 5000}, 3000, false, {u"/dev/null"}, {{1, 1500}}, "", "nor an empty device"},
        {{2000, 5000}, 3000, false, {fifo}, {{1, 1500}}, "", "nor a pipe"},
        {{2000, 5000}, 3000, false, {folder}, {{1, 1500}}, "", "nor a folder"},
        {{}, 3000, false, {mp3}, {{1, 1500}}, "", "no slides: no show length"},
        {{0}, 3000, false, {mp3}, {{1, 1500}}, "", "a show of length 0"},
    };
    // Document, reader and parser are made anew for each row, so no track or time of an earlier
    // row can reach a later one.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TIniFile> ini = Project(c.Ends);
        auto reader = TRef<TFakeReader>::Adopt(new TFakeReader);
        reader->Files = c.Files;
        reader->Music = {u"music", c.MusicMs, c.Repeat};
        for (const auto& [slide, ms] : c.ClipMs)
            reader->Clips[slide] = {u"clips" + IntToStr(slide), ms, false};
        auto p = TRef<TKovAudioParser>::Adopt(new TKovAudioParser);
        p->Reader = reader;
        // SetShow comes before Parse because it takes over the slide count and the show's length
        // that the layout is cut to. The test's own reference to the model ends with this
        // statement.
        p->SetShow(ShowModelOf(ini.Get()).Get(), nullptr);
        p->Parse();
        EXPECT_EQ(Layout(*p), c.Expect);
    }
}

// With 1 ms of repeating music a show of 2000000000 ms would need two billion pieces. The parser
// must stop at kMaxMusicPieces, which bounds both memory and time. The show's length still fits an
// int32_t, whose largest value is 2147483647.
TEST_F(AudioParserTest, RepeatsStopAtThePieceLimit)
{
    TRef<TIniFile> ini = Project({2000000000});
    auto reader = TRef<TFakeReader>::Adopt(new TFakeReader);
    reader->Music = {u"m", 1, true};
    auto p = TRef<TKovAudioParser>::Adopt(new TKovAudioParser);
    p->Reader = reader;
    p->SetShow(ShowModelOf(ini.Get()).Get(), nullptr);
    p->Parse();
    EXPECT_EQ(p->GetCount(), kMaxMusicPieces);
}

// The parser takes the times the show's loader read: what the document says afterwards is not
// read again, and a section past the slide count is no slide of the show.
TEST_F(AudioParserTest, SlideTimesComeFromTheShowsTimes)
{
    TRef<TIniFile> ini = Project({1200, 3400, 5000});
    // Lowers the count after three slides were written, so the end time 5000 and the section
    // Slide3 remain in the document without belonging to the show.
    ini->WriteInteger(u"Times", u"opt_slidescount", 2);
    TRef<TShowModel> show = ShowModelOf(ini.Get());
    // Written after the model was built. If the parser went back to the document, slide 2 would
    // start at 9999 instead of 1200.
    ini->WriteInteger(u"Times", u"opt_synchpos1", 9999);
    auto reader = TRef<TFakeReader>::Adopt(new TFakeReader);
    reader->Clips = {{2, {u"two", 500, false}}, {3, {u"three", 500, false}}};
    auto p = TRef<TKovAudioParser>::Adopt(new TKovAudioParser);
    p->Reader = reader;
    // A null show is allowed and leaves the parser as it was; the real show is then set on the
    // same object.
    p->SetShow(nullptr, nullptr);
    EXPECT_EQ(p->Ini, nullptr) << "nil changes nothing";
    p->SetShow(show.Get(), nullptr);
    EXPECT_EQ(p->SlideCount, 2);
    // The length is the end of the last counted slide, so 3400 and not 5000.
    EXPECT_EQ(p->ShowLength, 3400);
    p->Parse();
    // Slide 2 starts where slide 1 ends, at 1200. The clip offered for slide 3 must not appear.
    EXPECT_EQ(Layout(*p), "1@1200+500");
}

// Reader stays unset here, and Parse has to take that as a show without sound instead of calling
// through it.
TEST_F(AudioParserTest, WithoutASoundtrackModelThereAreNoPieces)
{
    TRef<TIniFile> ini = Project({1000});
    auto p = TRef<TKovAudioParser>::Adopt(new TKovAudioParser);
    p->SetShow(ShowModelOf(ini.Get()).Get(), nullptr);
    p->Parse();
    EXPECT_EQ(p->GetCount(), 0);
}

// ---- the export ----

constexpr int32_t kSoundtrackRate = 44100;

// Gives the path of a 16-bit stereo sine at 44100 Hz, the same rate as kSoundtrackRate.
std::u16string SineWav(int hz, int seconds)
{
    return test::MediaFixture(
        "sine" + std::to_string(hz) + ".wav",
        "ffmpeg -nostdin -y -f lavfi -i sine=frequency=" + std::to_string(hz) +
            ":sample_rate=44100 -t " + std::to_string(seconds) + " -ac 2 -c:a pcm_s16le {out}");
}

// Describes a mix of a single file in text form, which is what the first field of a
// TSoundDescription holds for the export. The whole and its one item get the same duration.
UnicodeString Mix(const std::u16string& file, int32_t ms)
{
    auto p = New<TCompositeParams>();
    p->Duration = ms;
    p->AddItem(file, 0)->Duration = ms;
    return p->SaveToText();
}

class SoundtrackTest : public testing::Test {
protected:
    void SetUp() override
    {
        FReader = TRef<TFakeReader>::Adopt(new TFakeReader);
        gReader = FReader.Get();
        // The lambda captures nothing and reaches the running test's reader through the static
        // gReader. FReader keeps its own reference throughout, so a test can go on changing the
        // description after this.
        ExportBackEnd().SoundtrackReader = [] { return TRef<TSoundtrackReader>::Share(gReader); };
    }
    void TearDown() override
    {
        // The hook is global and outlives the fixture. Without the reset, a later test's export
        // would ask for the reader of a test that is over.
        ExportBackEnd().SoundtrackReader = nullptr;
        gReader = nullptr;
    }
    // Music of a 440 Hz sine (2 s, repeating) and a 660 Hz clip on slide 2, over 2 slides.
    TRef<TIniFile> MusicProject()
    {
        // Over the 5 s show the 2 s music plays at 0, at 2000 and, cut to 1 s, at 4000. The clip
        // belongs to slide 2, which starts at 2500, so both tones sound together from 2500 to 3500
        // ms. The time windows measured below rely on this.
        FReader->Files = {SineWav(440, 2)};
        FReader->Music = {Mix(SineWav(440, 2), 2000), 2000, true};
        FReader->Clips[2] = {Mix(SineWav(660, 1), 1000), 1000, false};
        return Project({2500, 5000});
    }
    // Reads the whole file unchanged. A file that cannot be opened gives an empty string, so a
    // missing export shows as a wrong size.
    std::string FileBytes(const std::u16string& f)
    {
        std::ifstream in(std::filesystem::path(f), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Set only between SetUp and TearDown, and not an owner: FReader holds the object.
    static TFakeReader* gReader;
    TRef<TFakeReader> FReader;
    test::TTempFolder FDir;
};
TFakeReader* SoundtrackTest::gReader = nullptr;

TEST_F(SoundtrackTest, WavEqualsTheMixersPcm)
{
    TRef<TIniFile> ini = MusicProject();
    const std::u16string file = FDir / "s.wav";
    EXPECT_EQ(ExportSoundtrack(ShowModelOf(ini.Get()).Get(), file, kSoundtrackWav, 0), 5000);
    const std::string bytes = FileBytes(file);
    // A 44-byte header and 5 * 44100 frames of 4 bytes, 882044 bytes in all. It is an assertion
    // because the comparison below starts at byte 44.
    ASSERT_EQ(bytes.size(), 44u + 5u * kSoundtrackRate * 4u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(test::ProbeValue(file, "a", "sample_rate"), "44100");
    EXPECT_EQ(test::ProbeValue(file, "a", "channels"), "2");
    EXPECT_EQ(test::ProbeValue(file, "a", "codec_name"), "pcm_s16le");
    // The same mix read directly.
    TRef<TKovAudioSource> mix = BuildSoundtrackSource(ShowModelOf(ini.Get()).Get(), kSoundtrackRate,
                                                      nullptr);
    ASSERT_TRUE(mix);
    // Length counts bytes, so the buffer takes the whole mix and a single ReadAdvance has to fill
    // it.
    std::string pcm(size_t(mix->Length), '\0');
    ASSERT_EQ(mix->ReadAdvance(std::span<uint8_t>(reinterpret_cast<uint8_t*>(pcm.data()),
                                                  pcm.size())),
              int32_t(pcm.size()));
    // Compared as a bool so that a mismatch does not print 882000 bytes of sound into the test
    // log.
    EXPECT_TRUE(bytes.compare(44, std::string::npos, pcm) == 0);
    // Slide 2's clip sounds over the repeated music: louder there than the music alone.
    const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
    // Largest absolute sample of the left channel between two times. The samples are interleaved,
    // so frame i has its left sample at 2 * i; 2600 ms is frame 114660.
    auto peak = [&](int ms0, int ms1) {
        int m = 0;
        for (int64_t i = int64_t(ms0) * kSoundtrackRate / 1000;
             i < int64_t(ms1) * kSoundtrackRate / 1000; ++i)
            m = std::max(m, std::abs(int(s[2 * i])));
        return m;
    };
    // The first window lies inside 2500 to 3500, where clip and music overlap; the second has
    // music alone.
    EXPECT_GT(peak(2600, 3400), peak(500, 1500) + 1000);
    // This window falls after the first 2 s of music and before the clip at 2500, so only a repeat
    // can be heard in it.
    EXPECT_GT(peak(2100, 2400), 1000) << "the music repeats after 2 s";
}

TEST_F(SoundtrackTest, Mp3DecodesToTheSameLengthAndCorrelatesWithTheWav)
{
    TRef<TIniFile> ini = MusicProject();
    const std::u16string wav = FDir / "s.wav", mp3 = FDir / "s.mp3";
    ASSERT_EQ(ExportSoundtrack(ShowModelOf(ini.Get()).Get(), wav, kSoundtrackWav, 0), 5000);
    ASSERT_EQ(ExportSoundtrack(ShowModelOf(ini.Get()).Get(), mp3, kSoundtrackMp3, 256000), 5000);
    EXPECT_EQ(test::ProbeValue(mp3, "a", "codec_name"), "mp3");
    EXPECT_EQ(test::ProbeValue(mp3, "a", "bit_rate"), "256000");
    // Drops the WAV header, leaving the same kind of raw 16-bit stereo samples that ffmpeg decodes
    // from the MP3.
    const std::string a = FileBytes(wav).substr(44);
    const std::string b = test::ToolOutput("ffmpeg -v error -nostdin -i " + test::Quote(mp3) +
                                           " -f s16le -ac 2 -ar 44100 pipe:1");
    // Both sizes are divided by 4 to count frames. 1152 is the number of samples per channel in
    // one MPEG-1 Layer III frame, so the padding may differ by one such frame at most.
    EXPECT_NEAR(double(b.size() / 4), double(a.size() / 4), 1152.0);
    const auto* x = reinterpret_cast<const int16_t*>(a.data());
    const auto* y = reinterpret_cast<const int16_t*>(b.data());
    const size_t n = std::min(a.size(), b.size()) / 2;
    // Summed as double: a single product can reach about 1.07e9, and hundreds of thousands of them
    // would overflow an int.
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < n; ++i) {
        xy += double(x[i]) * y[i];
        xx += double(x[i]) * x[i];
        yy += double(y[i]) * y[i];
    }
    // Normalised correlation: 1 for the same waveform at any volume. It is sensitive to delay as
    // well. A period of 440 Hz lasts about 100 samples at 44100 Hz, so a shift of only 25 would
    // bring the music's share close to 0.
    EXPECT_GT(xy / std::sqrt(xx * yy), 0.95);
}

TEST_F(SoundtrackTest, AnEmptySoundtrackExportsNothing)
{
    // No music and no clips, though the slides last 5 s. The export must answer 0 and create no
    // file, not write five seconds of silence.
    FReader->Music = {};
    TRef<TIniFile> ini = Project({5000});
    const std::u16string file = FDir / "none.wav";
    EXPECT_EQ(ExportSoundtrack(ShowModelOf(ini.Get()).Get(), file, kSoundtrackWav, 0), 0);
    EXPECT_FALSE(FileExists(file));
}

// A cancel or a failure leaves no file, and an existing file as it was.
TEST_F(SoundtrackTest, CancelLeavesNoFileAndKeepsTheOldOne)
{
    TRef<TIniFile> ini = MusicProject();
    for (int32_t format : {kSoundtrackWav, kSoundtrackMp3}) {
        SCOPED_TRACE(format);
        // The names have no extension, so the format argument alone decides what is written.
        const std::u16string fresh = FDir / ("fresh" + std::to_string(format));
        const std::u16string old = FDir / ("old" + std::to_string(format));
        std::ofstream(std::filesystem::path(old)) << "previous";
        int calls = 0;
        auto progress = [&](TRefObject*, int64_t done, int64_t total, bool& cancel) {
            EXPECT_LE(done, total);
            // Cancels on the second report, when the export is already under way and not merely
            // about to start.
            cancel = ++calls == 2;
        };
        for (const std::u16string& f : {fresh, old}) {
            // Counted afresh for each file; otherwise the second export would be past 2 and never
            // be cancelled.
            calls = 0;
            EXPECT_EQ(ExportSoundtrack(ShowModelOf(ini.Get()).Get(), f, format, 128000,
                                       TSoundtrackProgress::Of(progress)),
                      0);
        }
        EXPECT_FALSE(FileExists(fresh));
        EXPECT_EQ(FileBytes(old), "previous");
        // The folder is shared by both rounds: after the WAV round it holds one old file, after
        // the MP3 round two. Anything more is a leftover of a cancelled export, under whatever
        // name. The expected counts depend on WAV coming first.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir.Path()), {}),
                  std::ptrdiff_t(format == kSoundtrackWav ? 1 : 2))
            << "no partial files stay behind";
    }
}

TEST_F(SoundtrackTest, ProgressCountsUpToTheLength)
{
    TRef<TIniFile> ini = MusicProject();
    int64_t last = -1, total = 0;
    auto progress = [&](TRefObject*, int64_t done, int64_t t, bool&) {
        EXPECT_GE(done, last);
        last = done;
        total = t;
    };
    ASSERT_EQ(ExportSoundtrack(ShowModelOf(ini.Get()).Get(), FDir / "p.wav", kSoundtrackWav, 0,
                               TSoundtrackProgress::Of(progress)),
              5000);
    // Progress is counted in bytes of PCM, not in milliseconds or file bytes: 5 * 44100 * 4 =
    // 882000, without the 44-byte header. The last report has to reach that total.
    EXPECT_EQ(total, int64_t(5) * kSoundtrackRate * 4);
    EXPECT_EQ(last, total);
}

TEST_F(SoundtrackTest, AnExistingFileIsReplacedOnSuccess)
{
    TRef<TIniFile> ini = MusicProject();
    const std::u16string file = FDir / "r.wav";
    std::ofstream(std::filesystem::path(file)) << "previous";
    ASSERT_EQ(ExportSoundtrack(ShowModelOf(ini.Get()).Get(), file, kSoundtrackWav, 0), 5000);
    // The full size of 882044 bytes shows that the eight old bytes were replaced and not kept or
    // added to.
    EXPECT_EQ(FileBytes(file).size(), 44u + 5u * kSoundtrackRate * 4u);
}

TEST_F(SoundtrackTest, AFolderThatCannotBeWrittenGivesZero)
{
    TRef<TIniFile> ini = MusicProject();
    // A target that cannot be created is answered with 0, the same result as for a cancel or an
    // empty soundtrack.
    EXPECT_EQ(ExportSoundtrack(ShowModelOf(ini.Get()).Get(), FDir / "no/such/folder/x.wav", kSoundtrackWav, 0), 0);
}

// A source that announces more than it delivers.
class TShortSoundtrackSource : public TAudioSource {
public:
    TShortSoundtrackSource() : TAudioSource(DefaultAudioFormat(), 1000, 0) {}
    int32_t Read(std::span<uint8_t> buffer) override
    {
        // Delivers only up to half of Length and then returns 0 on every call. Read itself does
        // not move Position, so reading on depends on the caller's side advancing it. The lower
        // bound of 0 keeps a position beyond the half from giving a negative count.
        const int64_t left = std::max<int64_t>(0, Length / 2 - Position);
        const int32_t n = int32_t(std::min<int64_t>(left, int64_t(buffer.size())));
        std::memset(buffer.data(), 0, size_t(n));
        return n;
    }
};

// The project's own soundtrack model: a Music block and an audio object on slide 2, read as
// the export reads a real project.
TEST(ProjectSoundtrack, MusicBlockAndSlideClipsReachTheExport)
{
    const std::u16string music = SineWav(440, 2);
    const std::u16string beep = SineWav(660, 1);
    TRef<TIniFile> ini = Project({2500, 5000});
    TIniObject* block = TIniObject::Create(ini->ForceSection(u"Main"), u"Music", u"Music");
    TIniObject* track = TIniObject::Create(block, u"Track1", u"TMusicTrack");
    TIniObject* item = TIniObject::Create(track, u"Item1", u"TMusicItem");
    TIniList::WriteString(item, u"FileName", music);
    TIniList::WriteString(item, u"Duration", u"2000");
    TIniList::WriteString(TIniObject::Create(block, u"Options", u"TMusicOptions"), u"IsRepeat",
                          u"1");
    TIniObject* audio = TIniObject::Create(ini->ForceSection(u"Slide2"), u"Beep", u"Audio");
    TIniList::WriteString(audio, u"FileName", beep);
    // The beep starts 500 ms into slide 2 and lasts 1000. The slide's clips therefore form one
    // piece of 1500 ms that starts with the slide at 2500, silence included, and the beep itself
    // is heard from 3000 to 4000.
    TIniList::WriteString(audio, u"StartKOVTime", u"500");
    TIniList::WriteString(audio, u"Duration", u"1000");

    auto p = TRef<TKovAudioParser>::Adopt(new TKovAudioParser);
    p->Reader = CreateProjectSoundtrackReader();
    p->SetShow(ShowModelOf(ini.Get()).Get(), nullptr);
    p->Parse();
    // The 2 s music repeats over the 5 s show; slide 2's clips start with the slide.
    EXPECT_EQ(Layout(*p), "0@0+2000 0@2000+2000 0@4000+1000 1@2500+1500");

    // Through the export, with the model installed as the programs install it.
    ExportBackEnd().SoundtrackReader = &CreateProjectSoundtrackReader;
    TRef<TKovAudioSource> mix = BuildSoundtrackSource(ShowModelOf(ini.Get()).Get(), kSoundtrackRate,
                                                      nullptr);
    // Taken out before the assertion, which would leave the test at once and keep the hook set for
    // later tests. The mix is read afterwards, so it must not need the hook any more.
    ExportBackEnd().SoundtrackReader = nullptr;
    ASSERT_TRUE(mix);
    // Length is in bytes and a sample has two, hence half as many elements and the factor 2 in the
    // read below.
    std::vector<int16_t> pcm(size_t(mix->Length / 2));
    ASSERT_EQ(mix->ReadAdvance(std::span<uint8_t>(reinterpret_cast<uint8_t*>(pcm.data()),
                                                  pcm.size() * 2)),
              int32_t(pcm.size() * 2));
    // Loud where music plays; louder still where the beep joins it (3000..4000 ms).
    auto rms = [&](int32_t fromMs, int32_t toMs) {
        double sum = 0;
        // Turns milliseconds into an index of interleaved samples: 100 ms is 4410 frames, so index
        // 8820. Both channels enter the mean.
        const size_t a = size_t(fromMs) * kSoundtrackRate / 1000 * 2,
                     b = size_t(toMs) * kSoundtrackRate / 1000 * 2;
        for (size_t i = a; i < b; ++i)
            sum += double(pcm[i]) * pcm[i];
        return std::sqrt(sum / double(b - a));
    };
    EXPECT_GT(rms(100, 900), 1000.0);
    // An equally loud tone of another frequency would raise the rms by about 1.41, the square root
    // of 2, so a factor of 1.2 leaves room. Both windows stay 100 ms clear of where the sounds
    // start and stop.
    EXPECT_GT(rms(3100, 3900), rms(100, 900) * 1.2);
}

// A show published with its soundtrack premixed: the reader finds the one file, played once at
// full volume, and the slides' clips no longer sound.
TEST(ProjectSoundtrack, AReplacedSoundtrackPlaysTheOneFileAndMutesTheClips)
{
    const std::u16string music = SineWav(440, 2);
    const std::u16string premixed = SineWav(550, 5);
    TRef<TIniFile> ini = Project({2500, 5000});
    TIniObject* block = TIniObject::Create(ini->ForceSection(u"Main"), u"Music", u"Music");
    TIniObject* track = TIniObject::Create(block, u"Track1", u"TMusicTrack");
    TIniObject* item = TIniObject::Create(track, u"Item1", u"TMusicItem");
    TIniList::WriteString(item, u"FileName", music);
    TIniList::WriteString(item, u"Duration", u"2000");
    TIniObject* audio = TIniObject::Create(ini->ForceSection(u"Slide2"), u"Beep", u"Audio");
    TIniList::WriteString(audio, u"FileName", SineWav(660, 1));
    // Without the replacement this object would be laid out as a 1000 ms piece at 2500.
    TIniList::WriteString(audio, u"Duration", u"1000");

    // Works on the document, so the reader and the show models have to be made after it to see the
    // new soundtrack.
    ReplaceSoundtrack(ini.Get(), premixed, 5000);
    TRef<TSoundtrackReader> reader = CreateProjectSoundtrackReader();
    TRef<TShowModel> show = ShowModelOf(ini.Get());
    EXPECT_EQ(reader->MusicFiles(*show), std::vector<UnicodeString>{premixed});
    const TSoundDescription music2 = reader->ReadMusic(*show);
    EXPECT_EQ(music2.LengthMs, 5000);
    EXPECT_FALSE(music2.Repeat);
    auto p = TRef<TKovAudioParser>::Adopt(new TKovAudioParser);
    p->Reader = reader;
    p->SetShow(ShowModelOf(ini.Get()).Get(), nullptr);
    p->Parse();
    EXPECT_EQ(Layout(*p), "0@0+5000") << "no slide clips sound";
}

// The source announces twice what it delivers, so a loop that waits for the full length would
// never finish. Both the MP3 encoder and the WAV writer must stop at the first empty read and
// report failure.
TEST(AudioEncodeHelper, ASourceThatStopsShortEndsTheLoop)
{
    auto out = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    EXPECT_FALSE(
        EncodeAudioToStream(New<TShortSoundtrackSource>(), out.Get(), 128000, u"libmp3lame"));
    EXPECT_FALSE(WriteWavFile(*out, New<TShortSoundtrackSource>(), 0, true));
}

// The MP3 keeps the source's channels: a mono recording is not made stereo, and stereo stays.
TEST(AudioEncodeHelper, TheMp3HasTheSourcesChannelCount)
{
    test::TTempFolder dir;
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::string ac = std::to_string(channels);
        const std::u16string wav = test::MediaFixture(
            "sine440x" + ac + ".wav", "ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:"
                                      "sample_rate=44100 -t 1 -ac " + ac + " -c:a pcm_s16le {out}");
        TRef<TAudioSource> source = OpenAudioSource(wav, 0);
        ASSERT_TRUE(source);
        // Checks the premise: if the source did not open with the recording's own channel count,
        // the result would say nothing about the encoder.
        ASSERT_EQ(source->Format.Channels, channels);
        auto out = TRef<TMemoryStream>::Adopt(new TMemoryStream);
        ASSERT_TRUE(EncodeAudioToStream(source, out.Get(), 96000, u"libmp3lame"));
        const std::u16string mp3 = dir / ("out" + ac + ".mp3");
        // The temporary stream is closed at the end of the statement, so ffprobe finds the
        // complete file.
        std::ofstream(std::filesystem::path(mp3), std::ios::binary)
            .write(reinterpret_cast<const char*>(out->Data()), std::streamsize(out->GetSize()));
        EXPECT_EQ(test::ProbeValue(mp3, "a", "channels"), ac);
        EXPECT_EQ(test::ProbeValue(mp3, "a", "bit_rate"), "96000");
    }
}

TEST(AudioEncodeHelper, OnlyLibmp3lameFindsAContainer)
{
    auto out = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    test::TLogCapture log;
    // The log shows where this fails: in the search for a container, before any sound is read. The
    // two calls below check that an empty source and a null stream are refused with a result of
    // false.
    EXPECT_FALSE(EncodeAudioToStream(New<TShortSoundtrackSource>(), out.Get(), 128000, u"aac"));
    EXPECT_TRUE(log.Log->Has("av_guess_format() failed."));
    EXPECT_FALSE(EncodeAudioToStream({}, out.Get(), 128000, u"libmp3lame"));
    EXPECT_FALSE(
        EncodeAudioToStream(New<TShortSoundtrackSource>(), nullptr, 128000, u"libmp3lame"));
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(WavWriter, CompletesTheHeaderSizesWhenItCloses)
{
    auto s = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    // Four bytes in front put the header at offset 4. A writer that filled in the sizes at fixed
    // positions from the stream's start would miss them.
    s->WriteCardinal(7);  // the header goes where the stream stands
    {
        // The inner scope holds the only reference to the writer. The sizes are not final until it
        // closes, so everything below has to come after the brace.
        auto w = TRef<TWavWriter>::Adopt(new TWavWriter(s.Get(), true));
        w->WriteHeader(48000, 16, 2);
        const uint8_t pcm[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        w->Write(pcm);
        EXPECT_EQ(w->DataSize(), 12);
    }  // the last reference closes it
    ASSERT_EQ(s->GetSize(), 4 + 44 + 12);
    s->SetPosition(4);
    EXPECT_TRUE(StreamMatchesTag(*s, "RIFF"));
    // Matching the tag has moved the stream on to the size field. A RIFF size leaves out its own 8
    // bytes of tag and size, so it is 44 - 8 + 12 = 48.
    EXPECT_EQ(s->ReadCardinal(), 36u + 12u);
    TWavInfo info;
    // Back to where the header starts, not to 0, since the four leading bytes are no part of the
    // WAV.
    s->SetPosition(4);
    ASSERT_NE(ReadWavHeader(*s, info), 0);
    EXPECT_EQ(info.Format.SampleRate, 48000);
    EXPECT_EQ(info.Format.Channels, 2);
    EXPECT_EQ(info.Format.BitsPerSample, 16);
    EXPECT_EQ(info.DataSize, 12);
}

}  // namespace
}  // namespace kov

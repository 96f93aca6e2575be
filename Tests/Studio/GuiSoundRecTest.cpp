// The sound recording dialog on the SDL offscreen driver, capturing from SDL's disk audio driver
// (a generated tone fed through SDL_DISKAUDIOFILEIN): WAV and MP3 saved as chosen, the question
// before a new recording, errors at Save that keep the dialog and the recording; the recorded
// time's text and the device GUIDs.
#include "KovTest.h"
#include "FFMpegDll2.h"
#include "MediaBackEnd.h"
#include "OsText.h"
#include "StudioTestSupport.h"
#include "UnitSoundRec.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxStdFrameControls.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxRecorder.h"
#include "qxStringUtils.h"
#include "Startup.h"
#include "qyFFLoad.h"
#include "qyFileUtils.h"
#include "qyMusic3.h"
#include <SDL.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kov {
void InitMusicModule();
namespace {

TEST(SoundRecTime, ShowsMinutesSecondsAndMilliseconds)
{
    struct Case { int64_t Ms; const char16_t* Text; const char* Why; };
    // 61005 ms is one minute, one second and 5 ms, so all three fields need zeros in front:
    // 01:01.005. 6000000 ms is 100 whole minutes, and the minutes field grows to three digits
    // instead of turning into hours.
    const Case cases[] = {
        {0, u"00:00.000", "the start"},
        {59999, u"00:59.999", "the last millisecond of a minute"},
        {61005, u"01:01.005", "every field padded"},
        {6000000, u"100:00.000", "minutes pass two digits"},
        {-5, u"00:00.000", "never negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(FormatRecordTime(c.Ms), c.Text);
    }
}

TEST(SoundRecDevice, GUIDsAreStableNameBasedAndWellFormed)
{
    const UnicodeString a = RecordDeviceGUID(u"Primary Sound Capture Driver");
    EXPECT_EQ(a.size(), 38u);
    EXPECT_EQ(a, RecordDeviceGUID(u"Primary Sound Capture Driver")) << "the same name, the same GUID";
    EXPECT_NE(a, RecordDeviceGUID(u"USB Microphone"));
    TGUID g;
    EXPECT_TRUE(StrToGUID(a, g));
    // Counting from the opening brace at index 0, eight digits, a hyphen, four digits and another
    // hyphen fill indexes 1 to 14. Index 15 is therefore the first digit of the third group, where
    // a UUID carries its version.
    EXPECT_EQ(a[15], u'5') << "a name-based (SHA-1) UUID";
}

// The cases over the disk driver are off for now: with the dialog polling the recorder, the main
// thread was seen waiting on the recorder's monitor for good (to be found before they go on).
class GuiSoundRec : public test::MainWindowTest {
protected:
    // The FFmpeg loader the MP3 encoder needs, as the studio program starts it (once for the
    // process; it finishes with the other modules). Not the whole media library: its default
    // sound output would keep SDL audio up and turn the disk driver cases after the first off.
    static void SetUpTestSuite()
    {
        static constexpr TModuleStep kFFmpeg[] = {
            {"qyFFLoad", &InitFFLoadModule, &FinishFFLoadModule},
            {"FFMpegDll2", &InitFFMpegDll2Module, &FinishFFMpegDll2Module},
        };
        // A function-local static is initialised once in the process, so a second call of this
        // method starts nothing again. The comma operator drops the result of StartModules and
        // leaves true as the value.
        static const bool started = (StartModules(kFFmpeg), true);
        (void)started;
    }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (!MediaBackEnd().MusicPlayer)
            InitMusicModule();
    }
    void TearDown() override
    {
        // Form is null when a case built no dialog, as after a skip, or when it freed the dialog
        // itself to check what is left behind. A case that frees it must also set it to null, or
        // it would be freed twice here.
        if (Form)
            Free(Form);
        Form = nullptr;
        MainWindowTest::TearDown();
    }
    // The disk driver fed with 3 s of a 440 Hz tone; false when SDL audio already runs.
    bool UseDiskDriver()
    {
        // SDL picks its audio driver when the audio subsystem starts, so variables set after that
        // would have no effect. The callers skip on false rather than capture from some other
        // driver.
        if (SDL_WasInit(SDL_INIT_AUDIO))
            return false;
        std::string tone;
        for (int i = 0; i < 48000 * 2 * 3; ++i) {
            // The peak of 12000 stays within the 16-bit limit of 32767, so no sample wraps. The
            // two pushes below store it low byte first: 288000 samples become 576000 bytes.
            const auto s = int16_t(12000 * std::sin(i * 2 * M_PI * 440 / 44100));
            tone.push_back(char(s & 0xFF));
            tone.push_back(char((s >> 8) & 0xFF));
        }
        Env->Write("audio/in.raw", tone);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", Env->U("audio/in.raw").c_str(), 1);
        setenv("SDL_DISKAUDIOFILE", Env->U("audio/out.raw").c_str(), 1);
        // A delay of 1 ms between buffers lets the driver hand out the tone faster than real time.
        setenv("SDL_DISKAUDIODELAY", "1", 1);
        return true;
    }
    TSoundRecFrame* Build(const UnicodeString& target)
    {
        Form = CreateFormServices(3, false);
        Form->IsMainForm = false;
        auto* d = CreateDialogForm<TSoundRecFrame>(Form->RootControl);
        // Both hooks are set before Build, so they are in place for whatever the dialog reports.
        // AnswerYes is read when the question comes, not now, so a case can change the answer
        // between two recordings.
        d->AskReplace = [this](const UnicodeString& text) {
            Asked.push_back(text);
            return AnswerYes;
        };
        d->ShowError = [this](const UnicodeString& text) { Errors.push_back(text); };
        d->Build(target);
        return d;
    }
    // Records until the dialog's time passes ms (bounded), then stops.
    bool RecordFor(TSoundRecFrame* d, int32_t ms)
    {
        d->Record();
        // The loop itself calls Update to refresh the time label. If the time is not reached after
        // 4000 rounds, about 20 s of delays, the recorder is stopped all the same and the caller
        // gets Stop's result.
        for (int i = 0; i < 4000; ++i) {
            d->Update();
            const UnicodeString t = d->TimeText->GetText();
            // The time is read back from the label: the minutes before the colon, the seconds with
            // their fraction from index 3 on, which fits while the minutes have two digits.
            // "00:01.005" gives 0 * 60000 + 1005. Rounding matters, as 1.005 * 1000 can come out
            // just below 1005 in floating point and a plain cast would make it 1004.
            const int32_t shown = std::stoi(UnicodeToUTF8(t.substr(0, t.find(u':')))) * 60000 +
                                  int32_t(std::lround(std::stod(UnicodeToUTF8(t.substr(3))) * 1000));
            if (shown >= ms)
                break;
            SDL_Delay(5);
        }
        return d->Stop();
    }
    // ffprobe's answer for one stream field and the container's duration.
    static std::string Probe(const std::string& file, const std::string& entries)
    {
        // With wrappers and keys switched off, ffprobe prints the bare values, one to a line. The
        // path stands in single quotes for the shell, so it must not contain one.
        const std::string cmd = "ffprobe -v error -show_entries " + entries +
                                " -of default=noprint_wrappers=1:nokey=1 '" + file + "'";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, p))
                out += buf;
            pclose(p);
        }
        return out;
    }

    TFormServices* Form = nullptr;
    std::vector<UnicodeString> Asked, Errors;
    bool AnswerYes = true;
};

TEST_F(GuiSoundRec, OneSecondOfToneIsSavedAsWavAndAsMp3WithTheChosenSettings)
{
    if (!UseDiskDriver())
        GTEST_SKIP() << "SDL audio already started in this process";
    std::filesystem::create_directories(Env->U("voice"));
    TSoundRecFrame* d = Build(UTF8ToUnicode(Env->U("voice/Comment.mp3")));
    EXPECT_EQ(d->TimeText->GetText(), u"00:00.000");
    EXPECT_FALSE(d->SaveButton->IsEnabled()) << "nothing to save before a stop";
    // WAV, two channels, 8 bits.
    d->SelectItem(d->FormatRow, 1);
    EXPECT_EQ(d->FileEdit->GetText(), UTF8ToUnicode(Env->U("voice/Comment.wav")))
        << "the target follows the format at once";
    // In the channels row index 1 is stereo, and in the bit count row index 0 is 8 bits; the probe
    // of the saved file expects them as 2 and 8.
    d->SelectItem(d->ChannelsRow, 1);
    d->SelectItem(d->BitCountRow, 0);
    ASSERT_TRUE(RecordFor(d, 1000));
    EXPECT_TRUE(d->SaveButton->IsEnabled());
    ASSERT_TRUE(d->Save()) << (Errors.empty() ? "" : UnicodeToUTF8(Errors[0]));
    const std::string wav = Env->U("voice/Comment.wav");
    ASSERT_TRUE(std::filesystem::exists(wav));
    EXPECT_EQ(Probe(wav, "stream=channels,bits_per_sample"), "2\n8\n");
    const double wavSeconds = std::stod(Probe(wav, "format=duration"));
    // Recording stops at the first poll that shows 1000 ms or more, so the file may run somewhat
    // over a second.
    EXPECT_GE(wavSeconds, 0.99);
    EXPECT_LE(wavSeconds, 1.3);
    Free(Form);
    Form = nullptr;
    unsetenv("SDL_AUDIODRIVER");
}

// MP3, one channel, 96 kbit/s: the bit rate chosen, not a fixed one, and the MP3 stays mono.
TEST_F(GuiSoundRec, AMonoRecordingIsSavedAsMp3AtTheChosenBitRate)
{
    if (!UseDiskDriver())
        GTEST_SKIP() << "SDL audio already started in this process";
    std::filesystem::create_directories(Env->U("voice"));
    TSoundRecFrame* d = Build(UTF8ToUnicode(Env->U("voice/Comment2.wav")));
    d->SelectItem(d->FormatRow, 0);
    EXPECT_EQ(d->FileEdit->GetText(), UTF8ToUnicode(Env->U("voice/Comment2.mp3")));
    d->SelectItem(d->ChannelsRow, 0);
    // Index 3 of the bit rate row is 96 kbit/s. ffprobe reports bits per second, hence 96000
    // below, while the settings keep the index 3 and not the rate.
    d->SelectItem(d->BitrateRow, 3);
    EXPECT_EQ(d->Mp3BitRate(), 96);
    ASSERT_TRUE(RecordFor(d, 1000)) << (Errors.empty() ? "" : UnicodeToUTF8(Errors[0]));
    ASSERT_TRUE(d->Save());
    const std::string mp3 = Env->U("voice/Comment2.mp3");
    ASSERT_TRUE(std::filesystem::exists(mp3));
    EXPECT_EQ(Probe(mp3, "stream=channels,bit_rate"), "1\n96000\n");
    const double mp3Seconds = std::stod(Probe(mp3, "format=duration"));
    EXPECT_GE(mp3Seconds, 0.99);
    EXPECT_LE(mp3Seconds, 1.35);
    // The two settings checks below depend on this step, so it cannot be left to TearDown as in
    // the cases that follow.
    Free(Form);
    Form = nullptr;
    EXPECT_EQ(GetRecordFileExt(), u".mp3") << "the settings were written when the dialog went";
    EXPECT_EQ(GetKovProgram()->GetSettingsIni()->ReadInteger(u"SoundRecForm", u"BitrateCB", -1), 3);
    unsetenv("SDL_AUDIODRIVER");
}

TEST_F(GuiSoundRec, ASecondRecordingAsksAndNoKeepsTheFirstUnderTheNextName)
{
    if (!UseDiskDriver())
        GTEST_SKIP() << "SDL audio already started in this process";
    TSoundRecFrame* d = Build(UTF8ToUnicode(Env->U("voice/c.wav")));
    d->SelectItem(d->FormatRow, 1);
    ASSERT_TRUE(RecordFor(d, 100));
    // OutputFile is the recording's own file, not the target: the dialog was built for c.wav, yet
    // the name here is Comment.wav.
    const UnicodeString first = d->OutputFile;
    EXPECT_EQ(ExtractFileName(first), u"Comment.wav");
    EXPECT_TRUE(Asked.empty()) << "nothing to replace the first time";
    AnswerYes = false;
    ASSERT_TRUE(RecordFor(d, 100));
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(ExtractFileName(d->OutputFile), u"Comment2.wav");
    EXPECT_TRUE(FileExists(first)) << "No keeps the first recording";
    AnswerYes = true;
    ASSERT_TRUE(RecordFor(d, 100));
    // The third recording asks again, so the count is two. This time the current file,
    // Comment2.wav, is replaced and the number does not go up to 3.
    EXPECT_EQ(Asked.size(), 2u);
    EXPECT_EQ(ExtractFileName(d->OutputFile), u"Comment2.wav") << "Yes frees the name";
    unsetenv("SDL_AUDIODRIVER");
}

TEST_F(GuiSoundRec, AFailedSaveShowsTheErrorAndKeepsTheDialogAndTheRecording)
{
    if (!UseDiskDriver())
        GTEST_SKIP() << "SDL audio already started in this process";
    // Directories cannot be created under /proc, even by root, so Save fails here whatever user
    // runs the test.
    TSoundRecFrame* d = Build(u"/proc/kov-no-such-place/Comment.wav");
    d->SelectItem(d->FormatRow, 1);
    EXPECT_FALSE(d->Save()) << "no Save before a recording";
    ASSERT_EQ(Errors.size(), 1u);
    ASSERT_TRUE(RecordFor(d, 100));
    EXPECT_FALSE(d->Save()) << "the target cannot be written";
    ASSERT_EQ(Errors.size(), 2u);
    // Index 0 holds the error of the Save without a recording. Index 1 is the failed write, and
    // its text must name the target path.
    EXPECT_NE(Errors[1].find(u"/proc/kov-no-such-place/Comment.wav"), UnicodeString::npos);
    EXPECT_TRUE(FileExists(d->OutputFile)) << "the recording stays";
    EXPECT_TRUE(d->Recorder) << "the recorder stays for another try";
    d->FileEdit->SetText(UTF8ToUnicode(Env->U("ok/Comment.wav")));
    std::filesystem::create_directories(Env->U("ok"));
    EXPECT_TRUE(d->Save()) << "a writable target then works";
    EXPECT_TRUE(std::filesystem::exists(Env->U("ok/Comment.wav")));
    unsetenv("SDL_AUDIODRIVER");
}

TEST_F(GuiSoundRec, TheSettingsViewShowsTheRowsOfTheFormat)
{
    // This case records nothing, so it needs no disk driver and is not skipped when SDL audio is
    // already running.
    TSoundRecFrame* d = Build(u"/tmp/x.mp3");
    EXPECT_FALSE(d->OptionsList->GetVisible());
    d->ToggleSettings();
    EXPECT_TRUE(d->OptionsList->GetVisible());
    EXPECT_FALSE(d->FileEdit->GetVisible());
    EXPECT_TRUE(d->BitrateRow.Line->GetVisible()) << "MP3 has a bit rate";
    EXPECT_FALSE(d->BitCountRow.Line->GetVisible());
    d->SelectItem(d->FormatRow, 1);
    EXPECT_FALSE(d->BitrateRow.Line->GetVisible());
    EXPECT_TRUE(d->BitCountRow.Line->GetVisible());
    int32_t ch, rate, bits;
    d->SelectItem(d->BitCountRow, 0);
    // RecordFormat fills the three variables from the rows. The bit count row is not touched again
    // after this, which makes the 16 expected below a rule of the MP3 format and not of the row.
    d->RecordFormat(ch, rate, bits);
    EXPECT_EQ(bits, 8);
    d->SelectItem(d->FormatRow, 0);
    d->RecordFormat(ch, rate, bits);
    EXPECT_EQ(bits, 16) << "MP3 records 16 bits whatever the bit count row says";
    EXPECT_EQ(rate, 44100);
    d->ToggleSettings();
    EXPECT_TRUE(d->FileEdit->GetVisible());
    EXPECT_FALSE(d->LevelRight->GetVisible()) << "one channel: one level bar";
}

}  // namespace
}  // namespace kov

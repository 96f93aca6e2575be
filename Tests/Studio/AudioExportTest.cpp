// The soundtrack export command with its dialogs and encoder replaced: the defaults give WAV,
// "320" at MP3 passes 320000, progress of 1000 of 4000 bytes shows 25, a failing encoder gives an
// error box and no file, and without sound only the notice shows.
#include "KovAudioExport.h"
#include "KovTest.h"
#include "OsText.h"
#include "StudioBackEnd.h"
#include "qxApplication.h"
#include <filesystem>
#include <fstream>
#include <optional>

namespace kov {
namespace {

namespace fs = std::filesystem;

// What the replaced back ends were given, and what they are to answer. The start values tell a
// call that never came from a real result: Format stays -1 without an encoder run, and
// ExistedBefore starts true so that false proves the encoder looked.
struct TAeRecord {
    UnicodeString Target, Filter, Ext, Box, BoxCaption;
    int32_t Format = -1, Bitrate = -1, Result = 1234;
    uint8_t ChosenFormat = kSoundtrackWav;
    UnicodeString ChosenRate = u"256";
    bool ExistedBefore = true;
    std::vector<int32_t> Percents;
    int32_t FinishedMs = -1;
};
// The back ends are plain functions with no object of their own, so they reach the running test's
// record through this pointer. It is valid from SetUp to TearDown.
TAeRecord* AeNow = nullptr;

bool AeOptions(TFormServices*, uint8_t& format, UnicodeString& bitrate)
{
    format = AeNow->ChosenFormat;
    bitrate = AeNow->ChosenRate;
    return true;
}

// Answers the save dialog with the record's target and keeps the filter and extension it was
// offered, which depend on the chosen format.
bool AeSave(TFormServices*, const UnicodeString& filter, const UnicodeString& ext,
            UnicodeString& fileName)
{
    AeNow->Filter = filter;
    AeNow->Ext = ext;
    fileName = AeNow->Target;
    return true;
}

void AeMessage(TFormServices*, const UnicodeString& text, const UnicodeString& caption)
{
    AeNow->Box = text;
    AeNow->BoxCaption = caption;
}

int32_t AeEncode(TIniFile*, const UnicodeString& fileName, int32_t format, int32_t bitrate,
                 TSoundtrackProgress progress)
{
    // Must come before the file is written below, otherwise it would always be found.
    AeNow->ExistedBefore = fs::exists(ToOsText(fileName));
    AeNow->Format = format;
    AeNow->Bitrate = bitrate;
    // Written whatever the result will be, so that a failing run leaves something to delete. The
    // temporary stream closes the file at once.
    std::ofstream(ToOsText(fileName)) << "partial";
    bool cancel = false;
    progress(nullptr, 1000, 4000, cancel);
    return AeNow->Result;
}

class AudioExport : public testing::Test {
protected:
    void SetUp() override
    {
        CreateApplication();
        AeNow = &Rec;
        FBackEnd.emplace(StudioBackEnd(), BackEnd());
    }
    // The export's back ends answered here: the options dialog closed on its defaults.
    static TStudioBackEnd BackEnd()
    {
        // The options function leaves both references untouched and returns true, so the command
        // goes on with the values it passed in.
        return {.AudioExportOptions = [](TFormServices*, uint8_t&, UnicodeString&) { return true; },
                .AudioExportSave = &AeSave,
                .AudioExportMessage = &AeMessage,
                .AudioExportEncode = &AeEncode};
    }
    void TearDown() override
    {
        // The real back ends return before the record's pointer is cleared, so none of the
        // replaced functions can be reached with a null record.
        FBackEnd.reset();
        AeNow = nullptr;
        Free(Application);
    }
    // Runs the command and the loop until the job has come back.
    bool RunExport(bool hasSound)
    {
        auto e = New<TKovAudioExport>();
        // Finishing is what ends the message loop below; without this call Run would not return.
        auto finished = [this](const UnicodeString&, int32_t ms) {
            Rec.FinishedMs = ms;
            Application->Terminate();
        };
        auto progress = [this](int32_t percent) { Rec.Percents.push_back(percent); };
        // Both lambdas are named locals and live until this function returns, which is after
        // WaitFor.
        e->OnFinished = decltype(e->OnFinished)::Of(finished);
        e->OnProgress = decltype(e->OnProgress)::Of(progress);
        const bool started = e->Run(nullptr, hasSound, nullptr, u"show", nullptr);
        // Without a started job nothing would end the loop, so it is not entered.
        if (started)
            Application->Run();
        e->Terminate();
        e->WaitFor();
        return started;
    }
    test::TTempFolder Tmp;
    TAeRecord Rec;
    std::optional<TBackEndScope<TStudioBackEnd>> FBackEnd;
};

TEST_F(AudioExport, TheDefaultsWriteAWav)
{
    Rec.Target = Tmp / "out.wav";
    // An older file at the target, which must be gone by the time the encoder starts.
    std::ofstream(Tmp.Path() / "out.wav") << "an older file";
    ASSERT_TRUE(RunExport(true));
    EXPECT_EQ(Rec.Format, kSoundtrackWav);
    EXPECT_EQ(Rec.Ext, u"wav");
    EXPECT_TRUE(Rec.Filter.ends_with(u" (*.wav)|*.wav"));
    EXPECT_FALSE(Rec.ExistedBefore) << "the chosen file is deleted first";
    EXPECT_EQ(Rec.Percents, std::vector<int32_t>{25}) << "1000 of 4000 bytes";
    EXPECT_EQ(Rec.FinishedMs, 1234);
    EXPECT_TRUE(fs::exists(Tmp.Path() / "out.wav"));
    EXPECT_TRUE(Rec.Box.empty());
}

TEST_F(AudioExport, Mp3At320PassesItsBitRate)
{
    TStudioBackEnd backEnd = BackEnd();
    backEnd.AudioExportOptions = &AeOptions;
    // Laid over the fixture's replacement for this test alone. It ends with the test body, before
    // TearDown takes the outer one away.
    const TBackEndScope<TStudioBackEnd> mp3(StudioBackEnd(), backEnd);
    Rec.ChosenFormat = kSoundtrackMp3;
    Rec.ChosenRate = u"320";
    Rec.Target = Tmp / "out.mp3";
    ASSERT_TRUE(RunExport(true));
    EXPECT_EQ(Rec.Format, kSoundtrackMp3);
    // The dialog's text is in kilobits and the encoder takes bits: "320" becomes 320 * 1000.
    EXPECT_EQ(Rec.Bitrate, 320000);
    EXPECT_EQ(Rec.Ext, u"mp3");
    EXPECT_TRUE(Rec.Filter.ends_with(u" (*.mp3)|*.mp3"));
}

TEST_F(AudioExport, AFailingEncoderGivesAnErrorBoxAndNoFile)
{
    Rec.Target = Tmp / "out.wav";
    // A result of 0 means failure. The job still starts, so RunExport gives true and the failure
    // arrives through OnFinished.
    Rec.Result = 0;
    ASSERT_TRUE(RunExport(true));
    EXPECT_EQ(Rec.FinishedMs, 0);
    EXPECT_FALSE(fs::exists(Tmp.Path() / "out.wav")) << "the partial file is deleted";
    EXPECT_FALSE(Rec.Box.empty());
    EXPECT_EQ(Rec.BoxCaption, u"Error");
}

TEST_F(AudioExport, WithoutSoundOnlyTheNoticeShows)
{
    Rec.Target = Tmp / "out.wav";
    EXPECT_FALSE(RunExport(false));
    EXPECT_EQ(Rec.Format, -1) << "nothing was encoded";
    EXPECT_FALSE(Rec.BoxCaption.empty());
}

}  // namespace
}  // namespace kov

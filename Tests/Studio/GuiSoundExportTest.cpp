// The soundtrack export from the main window on the SDL offscreen driver: the options dialog
// (the start format, the bit-rate line following the format, what OK hands back) and the
// command (the proposed file name, one exporter for the window, the notice without sound, a
// running export cancelled when the window closes);
// CleanFileName's table.
#include "KovAudioExport.h"
#include "KovAudioExportOptions.h"
#include "KovProject.h"
#include "KovProjectDialogs.h"
#include "KovTest.h"
#include "OsText.h"
#include "StudioBackEnd.h"
#include "StudioTestSupport.h"
#include "qxActions.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameOptionsList.h"
#include "qxStdFrameControls.h"
#include "qxFileNameUtils.h"
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace kov {
namespace {

struct TSeCall {
    std::vector<UnicodeString> Proposed;
    UnicodeString Notice;
    UnicodeString Target;
    std::atomic<bool> EncoderStarted{false}, Cancelled{false};
};
TSeCall* SeNow = nullptr;

bool SeSaveCancelled(TFormServices*, const UnicodeString&, const UnicodeString&,
                     UnicodeString& fileName)
{
    SeNow->Proposed.push_back(fileName);
    return false;
}

bool SeSaveTo(TFormServices*, const UnicodeString&, const UnicodeString&, UnicodeString& fileName)
{
    fileName = SeNow->Target;
    return true;
}

// An encoder that writes a part and goes on until it is cancelled (bounded).
int32_t SeEncodeUntilCancelled(TIniFile*, const UnicodeString& fileName, int32_t, int32_t,
                               TSoundtrackProgress progress)
{
    std::ofstream(ToOsText(fileName)) << "partial";
    SeNow->EncoderStarted = true;
    for (int32_t i = 0; i < 50000000; ++i) {
        bool cancel = false;
        progress(nullptr, 1, 100, cancel);
        if (cancel) {
            SeNow->Cancelled = true;
            return 0;
        }
        std::this_thread::yield();
    }
    return 1000;
}

void SeMessage(TFormServices*, const UnicodeString& text, const UnicodeString&)
{
    SeNow->Notice = text;
}

class GuiSoundExport : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SeNow = &Calls;
        FBackEnd.emplace(StudioBackEnd(), BackEnd());
    }
    // The export's back ends answered here: the options dialog closed on its defaults (WAV),
    // the save dialog cancelled; the library's own encoder.
    static TStudioBackEnd BackEnd()
    {
        return {.AudioExportOptions = [](TFormServices*, uint8_t&, UnicodeString&) { return true; },
                .AudioExportSave = &SeSaveCancelled,
                .AudioExportMessage = &SeMessage};
    }
    void TearDown() override
    {
        if (Dialog)
            Free(Dialog);
        FBackEnd.reset();
        SeNow = nullptr;
        MainWindowTest::TearDown();
    }
    // The dialog built as the export shows it, not run.
    TFrameAudioExport* BuildDialog(uint8_t format)
    {
        Dialog = CreateFormServices(3, false);
        Dialog->IsMainForm = false;
        auto* d = CreateDialogForm<TFrameAudioExport>(Dialog->RootControl);
        d->Build(format, u"256", u"64|96|128|160|192|256|320", u"Bit rate", u"OK", u"Cancel");
        return d;
    }
    void RunExportAction()
    {
        TAction* a = Frame->RootActions->FindById(1006);
        ASSERT_NE(a, nullptr);
        a->Execute();
    }

    TSeCall Calls;
    TFormServices* Dialog = nullptr;
    std::optional<TBackEndScope<TStudioBackEnd>> FBackEnd;
};

TEST_F(GuiSoundExport, TheDialogStartsOnTheFormatAndTheBitRateLineFollowsIt)
{
    TFrameAudioExport* wav = BuildDialog(1);
    EXPECT_TRUE(wav->WavChosen()) << "1 is WAV, so OK without a change keeps WAV";
    EXPECT_EQ(wav->FormatButton->GetCaption()->GetText(), u"WAV");
    EXPECT_FALSE(wav->BitRateLine->IsEnabled()) << "WAV has no bit rate";
    EXPECT_EQ(wav->BitRateText(), u"256");
    EXPECT_EQ(wav->BitRateCombo->Items.size(), 7u);
    EXPECT_EQ(wav->FormatCombo->Items, (std::vector<UnicodeString>{u"MP3", u"WAV"}));
    // A choice in the drop-down goes through the combo's writer.
    wav->FormatCombo->OnSelect(wav->FormatCombo, nullptr, u"MP3", true);
    EXPECT_FALSE(wav->WavChosen());
    EXPECT_TRUE(wav->BitRateLine->IsEnabled());
    wav->FormatCombo->OnSelect(wav->FormatCombo, nullptr, u"WAV", true);
    EXPECT_FALSE(wav->BitRateLine->IsEnabled());
    Free(Dialog);
    Dialog = nullptr;

    TFrameAudioExport* mp3 = BuildDialog(0);
    EXPECT_FALSE(mp3->WavChosen());
    EXPECT_TRUE(mp3->BitRateLine->IsEnabled());
    EXPECT_GT(mp3->Height(), mp3->ScaleY(60)) << "two lines and the buttons";
}

TEST_F(GuiSoundExport, TheCommandProposesTheProjectNameMadeSafe)
{
    ASSERT_NE(Open(), nullptr);
    Frame->SoundtrackLength = [] { return 5000; };
    RunExportAction();
    TKovAudioExport* first = Frame->SoundExporter;
    ASSERT_NE(first, nullptr) << "made by the first export";
    Frame->GetProject()->WriteString(u"::projectname:Project1", u"a:b");
    RunExportAction();
    EXPECT_EQ(Frame->SoundExporter, first) << "one exporter for the window's life";
    EXPECT_EQ(Calls.Proposed, (std::vector<UnicodeString>{u"Project1", u"a b"}));
    EXPECT_TRUE(Calls.Notice.empty());
    EXPECT_TRUE(CloseWindow());
    EXPECT_LT(NoteAt("Destroy:WorkersAsked"), NoteAt("Destroy:WorkersStopped"));
}

TEST_F(GuiSoundExport, WithoutASoundtrackOnlyTheNoticeShows)
{
    ASSERT_NE(Open(), nullptr);
    RunExportAction();  // an empty project: its mixed soundtrack measures 0
    EXPECT_EQ(Calls.Notice, u"The project has no soundtrack to export.");
    EXPECT_TRUE(Calls.Proposed.empty()) << "no file is asked for";
}

TEST_F(GuiSoundExport, ClosingTheWindowCancelsARunningExportAndDropsItsFile)
{
    test::TTempFolder tmp;
    Calls.Target = tmp / "running.wav";
    TStudioBackEnd backEnd = BackEnd();
    backEnd.AudioExportSave = &SeSaveTo;
    backEnd.AudioExportEncode = &SeEncodeUntilCancelled;
    const TBackEndScope<TStudioBackEnd> running(StudioBackEnd(), backEnd);
    ASSERT_NE(Open(), nullptr);
    Frame->SoundtrackLength = [] { return 5000; };
    RunExportAction();
    // The worker takes the job on its own: wait for it (bounded), the loop kept running.
    for (int32_t i = 0; i < 100000 && !Calls.EncoderStarted; ++i) {
        Pump();
        std::this_thread::yield();
    }
    ASSERT_TRUE(Calls.EncoderStarted);
    EXPECT_TRUE(CloseWindow()) << "the close does not wait for the export to end";
    EXPECT_TRUE(Calls.Cancelled);
    EXPECT_FALSE(std::filesystem::exists(tmp.Path() / "running.wav")) << "no partial file stays";
}

struct TCleanCase {
    const char16_t* In;
    const char16_t* Out;
    const char* Why;
};
constexpr TCleanCase kCleanCases[] = {
    {u"Project1", u"Project1", "nothing to clean"},
    {u"a:b", u"a b", "a colon inside becomes a blank"},
    {u":ab?", u"ab", "dropped at the first and the last character"},
    {u"x/y\\z|w*v\"u<t>s", u"x y z w v u t s", "every forbidden character inside"},
    {u"?", u"", "a single forbidden character"},
    {u"", u"", "empty"},
};

TEST(CleanFileName, ReplacesWhatFileNamesCannotHold)
{
    for (const TCleanCase& c : kCleanCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(CleanFileName(c.In), UnicodeString(c.Out));
    }
}

}  // namespace
}  // namespace kov

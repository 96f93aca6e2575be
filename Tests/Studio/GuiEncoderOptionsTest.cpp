// The video output options dialog on the SDL offscreen driver, built as ShowEncoderOptions
// builds it but not run: the rows following the choices, the lock keeping the aspect as the
// width is typed, the format switching the output's extension, the settings stored at a
// Cancel, OK refusing an output in use (five names at most) or a path the job cannot carry
// while staying open, and OK starting the encoder with the job.
#include "KovEncoderJob.h"
#include "KovEncoderOptionsFrame.h"
#include "KovTest.h"
#include "ServicesSeam.h"
#include "StudioBackEnd.h"
#include "StudioTestSupport.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "winFileAPI.h"
#include "winProcessUtils.h"
#include "winShellFolders.h"
#include <optional>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace kov {
namespace {

// Builds the options dialog over ini files held in memory and works it through its controls, with
// message boxes and process starts recorded instead of carried out. Build fills a TEncoderOptions,
// loads it and passes it to the dialog; a test then types, picks or clicks, and ends with Confirm,
// with StartPreview, or by freeing Form, which stands for a Cancel. Several tests turn on who owns
// the temporary project: it is deleted with the dialog unless an encoder was started on it. A test
// that frees Form must set it to null, because TearDown frees whatever is left there.
const UnicodeString kGuiPresets = UTF8ToUnicode(KOV_STUDIO_DATA "/Presets");

// The options get plain pointers to Settings and Project, so these two must outlive the dialog.
// They do, as the form is freed in TearDown and the members go later.
class GuiEncoderOptions : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Settings = TRef<TIniFile>::Adopt(new TIniFile());
        Project = TRef<TIniFile>::Adopt(new TIniFile());
        Project->WriteString(u"Main", u"projectname", u"Trip");
        // Where the export's temporary projects live, so the dialog may delete it.
        TempProject = GetTempFolder(true) + u"kovtest-trip-" +
                      UTF8ToUnicode(std::to_string(::getpid())) + u".kov";
        // A stub will do, as these tests only ask whether the file exists. The process id in its
        // name keeps test processes running side by side from sharing it.
        std::ofstream(std::filesystem::path(TempProject)) << "[Main]\n";
        // The optional lets the replacement begin here and end in TearDown. The lambda reads
        // Answer at the time of the call, so a test can change the reply after SetUp.
        Boxes.emplace(StudioBackEnd(),
                      TStudioBackEnd{.EncoderOptionsMessage =
                                         [this](const UnicodeString& text, const UnicodeString&,
                                                int32_t, const std::vector<UnicodeString>&) {
                                             Messages.push_back(text);
                                             return Answer;
                                         }});
        // Starts from a copy of the present services, so that only ProcessLaunch changes and the
        // others go on as they were.
        TServicesSeam services = ServicesSeam().Get();
        services.ProcessLaunch = [this](const std::vector<UnicodeString>& argv,
                                        const UnicodeString&) {
            // Recorded before the answer is given, so a start that is made to fail is in Launched
            // too.
            Launched.push_back(argv);
            return LaunchWorks;
        };
        Launches.emplace(ServicesSeam(), std::move(services));
    }
    void TearDown() override
    {
        // The form goes first: closing the dialog stores settings and may delete the project, and
        // this should happen while the ini files and the recorders are still in place.
        if (Form)
            Free(Form);
        // The dialog has often deleted the file already; with an error code, remove doesn't throw.
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(TempProject), ec);
        Boxes.reset();
        Launches.reset();
        MainWindowTest::TearDown();
    }
    TKovEncoderOptionsFrame* Build(int32_t kind)
    {
        auto o = std::make_unique<TEncoderOptions>(kind, kGuiPresets);
        o->Settings = Settings.Get();
        o->Project = Project.Get();
        o->TempProject = TempProject;
        o->DefaultFolder = UnicodeString(Dir / "");
        o->ProposedBase = Dir / "Trip";
        // Loaded once the ini files and paths are set, and before the options are moved into the
        // dialog, after which o is empty.
        o->Load();
        Form = CreateFormServices(3, false);
        Form->IsMainForm = false;
        auto* d = CreateDialogForm<TKovEncoderOptionsFrame>(Form->RootControl);
        // A fixed vendor makes the hardware box independent of the machine the test runs on. Both
        // services are set before Build so that they are there for whatever it asks.
        d->Services.GpuVendor = [] { return 3; };
        d->Services.NewTempFolder = [this] { return UnicodeString(Dir / "") ; };
        d->Build(std::move(o));
        d->SetClientSize(600, 527);
        return d;
    }
    // Calls the selection handler directly, without opening the list. The index must be within
    // Items, as it is not checked here.
    static void Choose(TFrameButton* combo, int32_t index)
    {
        TComboHelper* h = ComboHelperOf(combo);
        ASSERT_NE(h, nullptr);
        h->OnSelect(h, combo, h->Items[size_t(index)], true);
    }
    // A control may count as visible itself while a container above it is hidden, so the whole
    // chain of parents is walked. One hidden parent is enough for false.
    static bool RowShown(TFrameControl* c)
    {
        for (TFrameControl* p = c; p; p = p->Parent())
            if (!p->GetVisible())
                return false;
        return true;
    }

    test::TTempFolder Dir;
    TRef<TIniFile> Settings, Project;
    UnicodeString TempProject;
    TFormServices* Form = nullptr;
    std::vector<UnicodeString> Messages;
    std::vector<std::vector<UnicodeString>> Launched;
    std::optional<TSeamScope<TServicesSeam>> Launches;  // the starts recorded in Launched
    std::optional<TBackEndScope<TStudioBackEnd>> Boxes;  // the boxes recorded in Messages
    int32_t Answer = 0;
    bool LaunchWorks = true;
};

TEST_F(GuiEncoderOptions, TheCustomLinkSwapsThePresetRowsForTheCustomOnes)
{
    TKovEncoderOptionsFrame* d = Build(kExportHD);
    EXPECT_TRUE(RowShown(d->PresetCombo));
    EXPECT_FALSE(RowShown(d->WidthEdit));
    d->HandleEvent(d->CustomLink, fcClick, nullptr);
    EXPECT_FALSE(RowShown(d->PresetCombo));
    EXPECT_TRUE(RowShown(d->WidthEdit));
    EXPECT_EQ(d->WidthEdit->GetText(), u"1920") << "the chosen preset's size";
    EXPECT_EQ(d->HeightEdit->GetText(), u"1080");
    // The low-compression codec has no mode, quality or bit rate.
    EXPECT_TRUE(RowShown(d->ModeCombo));
    // Setting the field raises no event, so ShowValues has to be called to bring the rows in line.
    d->Options->C.LowCompIndex = 1;
    d->ShowValues();
    EXPECT_FALSE(RowShown(d->ModeCombo));
    EXPECT_FALSE(RowShown(d->QualityEdit));
    EXPECT_FALSE(RowShown(d->VidRateEdit));
}

TEST_F(GuiEncoderOptions, TypingTheWidthUnderTheLockSetsTheHeight)
{
    TKovEncoderOptionsFrame* d = Build(kExportHD);
    d->HandleEvent(d->CustomLink, fcClick, nullptr);
    // The figures below hold only with the lock on from the start, which ties the sizes to 1920 x
    // 1080.
    ASSERT_TRUE(d->Options->C.SizeLock);
    // The height follows as 1280 * 1080 / 1920 = 720.
    d->WidthEdit->SetText(u"1280");
    EXPECT_EQ(d->HeightEdit->GetText(), u"720");
    // The lock works both ways: 360 * 1920 / 1080 = 640.
    d->HeightEdit->SetText(u"360");
    EXPECT_EQ(d->WidthEdit->GetText(), u"640");
    d->HandleEvent(d->LockButton, fcClick, nullptr);  // unlocked
    // Locked, a width of 1000 would have moved the height to about 562; unlocked, it stays at 360.
    d->WidthEdit->SetText(u"1000");
    EXPECT_EQ(d->HeightEdit->GetText(), u"360");
}

TEST_F(GuiEncoderOptions, TheFormatSwitchesTheOutputExtension)
{
    TKovEncoderOptionsFrame* d = Build(kExportHD);
    EXPECT_EQ(ExtractFileExt(d->OutputEdit->GetText()), u".mp4");
    Choose(d->FormatCombo, 1);
    EXPECT_EQ(ExtractFileExt(d->OutputEdit->GetText()), u".mkv");
    EXPECT_FALSE(RowShown(d->HwBox)) << "no hardware AV1";
    // Going back to the first format must undo both effects, the extension and the hidden hardware
    // box.
    Choose(d->FormatCombo, 0);
    EXPECT_EQ(ExtractFileExt(d->OutputEdit->GetText()), u".mp4");
    EXPECT_TRUE(RowShown(d->HwBox));
}

TEST_F(GuiEncoderOptions, CancelStillStoresTheSettings)
{
    TKovEncoderOptionsFrame* d = Build(kExportAvi);
    Choose(d->QualityCombo, 2);
    d->OutputEdit->SetText(Dir / "mine.avi");
    // Frees the dialog without a Confirm. The values are then read from the fixture's ini files,
    // which are still there.
    Free(Form);  // closed without OK
    Form = nullptr;
    // The default of -1 can't be taken for the chosen index 2, so a missing key fails the test.
    EXPECT_EQ(Settings->ReadInteger(u"EncoderOptions_Avi", u"QualityIdx", -1), 2);
    EXPECT_EQ(Project->ReadString(u"Main", u"opt_vidavifn", u""), Dir / "mine.avi");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(TempProject)))
        << "the temporary project goes with the dialog when nobody took it";
    EXPECT_TRUE(Launched.empty());
}

TEST_F(GuiEncoderOptions, FilesInUseStopOkAndFiveAreNamed)
{
    std::vector<UnicodeString> six;
    // Six files are one more than the message names: the fifth, six[4], is followed by the dots,
    // and the sixth must not appear.
    for (int i = 0; i < 6; ++i)
        six.push_back(Dir / ("f" + std::to_string(i) + ".mp4"));
    const UnicodeString text = InUseMessage(six);
    EXPECT_NE(text.find(six[4] + u"\r\n..."), UnicodeString::npos);
    EXPECT_EQ(text.find(six[5]), UnicodeString::npos);
    const UnicodeString one = InUseMessage({six[0]});
    EXPECT_NE(one.find(six[0] + u"\r\r"), UnicodeString::npos) << "no line break after the last";

    // An output another handle holds without sharing cannot be replaced.
    TKovEncoderOptionsFrame* d = Build(kExportHD);
    const UnicodeString out = Dir / "held.mp4";
    std::ofstream(std::filesystem::path(out)) << "old";
    d->OutputEdit->SetText(out);
    // The share mode of 0 lets nobody else open the file while this handle is open, so Confirm
    // must be called before it is closed.
    const THandle held = FileAPI->CreateFile(out, GENERIC_READ, 0, OPEN_EXISTING, 0);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Answer = 0;  // yes, replace it
    EXPECT_FALSE(d->Confirm());
    // Closed before the checks that follow, since a failing ASSERT would leave the test with the
    // handle still open.
    FileAPI->CloseHandle(held);
    ASSERT_EQ(Messages.size(), 2u) << "the question, then the refusal";
    EXPECT_NE(Messages[1].find(out), UnicodeString::npos);
    EXPECT_TRUE(Launched.empty());
    // Asks only whether the file still has bytes in it, which shows that it was not emptied; the
    // text itself is not compared.
    EXPECT_EQ(std::ifstream(std::filesystem::path(out)).rdbuf()->in_avail() > 0, true)
        << "the old file is kept";
}

TEST_F(GuiEncoderOptions, OkStartsTheEncoderOrSaysWhyNot)
{
    TKovEncoderOptionsFrame* d = Build(kExportHD);
    // The bar parts the fields of a job, so a path with one in it would be split in the wrong
    // place. It is refused before any start.
    d->OutputEdit->SetText(Dir / "a|b.mp4");
    EXPECT_FALSE(d->Confirm()) << "a bar cannot be carried by the job";
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Launched.empty());

    d->OutputEdit->SetText(Dir / "show.mp4");
    LaunchWorks = false;
    EXPECT_FALSE(d->Confirm()) << "a failed start is reported";
    // One message for each failed try, the bar and then the start. The dialog is still usable, and
    // the third try goes through.
    EXPECT_EQ(Messages.size(), 2u);
    EXPECT_FALSE(d->Options->EncoderStarted) << "the project stays the dialog's";

    LaunchWorks = true;
    ASSERT_TRUE(d->Confirm());
    // The last entry is looked at, not the number of entries, because the failed start was
    // recorded as well.
    ASSERT_EQ(Launched.back().size(), 3u);
    EXPECT_EQ(Launched.back()[1], u"-encoder");
    EXPECT_EQ(Launched.back()[2], d->Job);
    TEncoderJob j;
    // The job is parsed back to see what it carries. The callback has to supply two numbers; zeros
    // will do, as only the output and the project are compared.
    ParseJob(d->Job, j, [](const UnicodeString&, int32_t& n, int32_t& den) { n = den = 0; });
    EXPECT_EQ(j.Output, Dir / "show.mp4");
    EXPECT_EQ(j.Project, TempProject);
    EXPECT_TRUE(d->Options->EncoderStarted);
    Free(Form);
    Form = nullptr;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(TempProject)))
        << "the encoder has the temporary project now";
}

TEST_F(GuiEncoderOptions, APreviewsEncoderKeepsTheTemporaryProjectAfterCancel)
{
    TKovEncoderOptionsFrame* d = Build(kExportHD);
    d->PreviewEdit->SetText(u"1");
    // The preview starts an encoder of its own without a Confirm, and this alone must be enough to
    // keep the project when the dialog is freed.
    ASSERT_TRUE(d->StartPreview());
    ASSERT_EQ(Launched.size(), 1u);
    TEncoderJob j;
    ParseJob(Launched[0][2], j, [](const UnicodeString&, int32_t& n, int32_t& den) { n = den = 0; });
    EXPECT_EQ(j.Project, TempProject) << "the preview renders the temporary project";
    EXPECT_EQ(ExtractFileName(j.Output), u"preview.mp4");
    Free(Form);  // Cancel while the preview may still read the project
    Form = nullptr;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(TempProject)))
        << "the preview's encoder still has it";
}

}  // namespace
}  // namespace kov

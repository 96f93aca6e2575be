// The HTML5 output options dialog on the SDL offscreen driver, built as ShowHtml5Options builds
// it but not run: stored settings and their fallbacks, the custom rows following the preset, the
// lock keeping the aspect as a size is typed, a quality item filling the custom edits, the output
// proposed or kept, the settings stored at a Cancel, and OK refusing what it cannot do (an output
// in use, a path the job cannot carry, a failed start) while staying open, else starting the
// encoder with the HTML5 job.
#include "KovEncoderJob.h"
#include "KovEncoderOptionsFrame.h"
#include "KovHtml5OptionsFrame.h"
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

// Opens the HTML5 options dialog on in-memory settings and a real temporary project file, then
// works its controls and its Confirm step without a modal loop. SetUp replaces the message box and
// the process launch with recorders, so Messages and Launched show what the dialog asked and
// started, while Answer and LaunchWorks decide what it gets back. Build loads the options and
// hands them to the dialog, and freeing the dialog writes them back to Settings and Project. The
// temporary project is deleted with the dialog unless an encoder was started. Tests that build
// several dialogs must close each before the next.
class GuiHtml5Options : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Settings = TRef<TIniFile>::Adopt(new TIniFile());
        Project = TRef<TIniFile>::Adopt(new TIniFile());
        Project->WriteString(u"Main", u"projectname", u"Trip");
        TempProject = GetTempFolder(true) + u"kovtest-html5-" +
                      UTF8ToUnicode(std::to_string(::getpid())) + u".kov";
        // The file has to exist, because the tests tell who owns the temporary project by whether
        // it is still there after a close.
        std::ofstream(std::filesystem::path(TempProject)) << "[Main]\n";
        Boxes.emplace(StudioBackEnd(),
                      TStudioBackEnd{.EncoderOptionsMessage =
                                         [this](const UnicodeString& text, const UnicodeString&,
                                                int32_t, const std::vector<UnicodeString>&) {
                                             Messages.push_back(text);
                                             return Answer;
                                         }});
        // The current services are copied and only the launch is replaced, so every other service
        // keeps working as before.
        TServicesSeam services = ServicesSeam().Get();
        services.ProcessLaunch = [this](const std::vector<UnicodeString>& argv,
                                        const UnicodeString&) {
            // The call is recorded before the result is returned, so a failed start shows up in
            // Launched too.
            Launched.push_back(argv);
            return LaunchWorks;
        };
        Launches.emplace(ServicesSeam(), std::move(services));
    }
    void TearDown() override
    {
        // The dialog is freed while both recorders are still installed, so nothing it does on the
        // way out can reach a real box or process.
        if (Dialog)
            Free(Dialog);
        std::error_code ec;
        // A cancelled dialog has already deleted the file. The error code form reports that
        // quietly and does not throw.
        std::filesystem::remove(std::filesystem::path(TempProject), ec);
        Boxes.reset();
        Launches.reset();
        MainWindowTest::TearDown();
    }
    TKovHtml5OptionsFrame* Build()
    {
        // The folder, sample and project fields are filled in before Load, which picks the output
        // name from them. The options are then moved into the dialog, so tests reach them through
        // its Options member.
        auto o = THtml5Options::FromFolder(UTF8ToUnicode(KOV_STUDIO_DATA "/Presets"));
        o->Settings = Settings.Get();
        o->Project = Project.Get();
        o->TempProject = TempProject;
        o->DefaultFolder = UnicodeString(Dir / "");
        o->SampleFolder = UnicodeString(Dir / "sample") + u"/";
        o->ProposedBase = Dir / "Trip";
        o->Load();
        Dialog = CreateFormServices(3, false);
        Dialog->IsMainForm = false;
        auto* d = CreateDialogForm<TKovHtml5OptionsFrame>(Dialog->RootControl);
        // A fixed answer keeps the dialog from depending on the graphics card of the machine
        // running the tests.
        d->Services.GpuVendor = [] { return 3; };
        d->Build(std::move(o));
        d->SetClientSize(600, 550);
        return d;
    }
    void Close()
    {
        Free(Dialog);
        // Clearing the pointer stops TearDown from freeing the dialog a second time.
        Dialog = nullptr;
    }
    // Calls the combo's select handler directly, as if the item had been picked, without opening
    // the list. The index is not checked, so it must lie within Items. The function returns void
    // because ASSERT_NE needs that.
    static void Choose(TFrameButton* combo, int32_t index)
    {
        TComboHelper* h = ComboHelperOf(combo);
        ASSERT_NE(h, nullptr);
        h->OnSelect(h, combo, h->Items[size_t(index)], true);
    }
    static UnicodeString Caption(TFrameButton* b) { return b->GetCaption()->GetText(); }
    static bool RowShown(TFrameControl* c)
    {
        // A row is hidden through a parent while the edit's own flag stays true, so the whole
        // chain up to the root has to be visible.
        for (TFrameControl* p = c; p; p = p->Parent())
            if (!p->GetVisible())
                return false;
        return true;
    }
    static TEncoderJob Parse(const UnicodeString& text)
    {
        TEncoderJob j;
        // The callback that supplies a frame rate answers 0/0, so a real rate found in the parsed
        // job did not come from it.
        ParseJob(text, j, [](const UnicodeString&, int32_t& n, int32_t& d) { n = d = 0; });
        return j;
    }

    test::TTempFolder Dir;
    TRef<TIniFile> Settings, Project;
    UnicodeString TempProject;
    TFormServices* Dialog = nullptr;
    std::vector<UnicodeString> Messages;
    std::vector<std::vector<UnicodeString>> Launched;
    // Optional, so that the replacement begins in SetUp and ends in TearDown, before the base
    // class shuts down.
    std::optional<TSeamScope<TServicesSeam>> Launches;  // the starts recorded in Launched
    std::optional<TBackEndScope<TStudioBackEnd>> Boxes;  // the boxes recorded in Messages
    // The button the message box reports: 0 goes ahead and 1 is Cancel.
    int32_t Answer = 0;
    bool LaunchWorks = true;
};

TEST_F(GuiHtml5Options, StoredChoicesOutsideTheirListsFallBackToThePresetDefaults)
{
    // The shipped defaults: preset 1 (1280x720), quality 1 (medium), 30p.
    struct Case { int32_t Preset, Quality, Fps; const char16_t *PresetText, *FpsText; };
    const Case kCases[] = {
        {99, -3, 42, u"1280x720", u"30p"},
        {-1, 7, -2, u"1280x720", u"30p"},
        {2, 2, 4, u"854x480", u"60p"},  // in range: kept
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Preset);
        // Closing a dialog writes its values into the same Settings, so every pass sets all three
        // keys again.
        Settings->WriteInteger(THtml5Options::kSection, u"PresetIdx", c.Preset);
        Settings->WriteInteger(THtml5Options::kSection, u"QualityIdx", c.Quality);
        Settings->WriteInteger(THtml5Options::kSection, u"FPSIdx", c.Fps);
        TKovHtml5OptionsFrame* d = Build();
        // The preset's caption holds more than the size, so it is searched, while the frame rate's
        // caption must match exactly.
        EXPECT_NE(Caption(d->PresetCombo).find(c.PresetText), UnicodeString::npos)
            << UnicodeToUTF8(Caption(d->PresetCombo));
        EXPECT_EQ(Caption(d->FpsCombo), c.FpsText);
        EXPECT_EQ(d->Options->C.QualityIndex, c.Quality == 2 ? 2 : 1);
        EXPECT_FALSE(RowShown(d->WidthEdit)) << "a preset hides the custom rows";
        Close();
    }
}

TEST_F(GuiHtml5Options, CustomShowsItsRowsAndTheLockKeepsTheAspect)
{
    TKovHtml5OptionsFrame* d = Build();
    Choose(d->PresetCombo, 0);  // 1920x1080 into the custom edits
    EXPECT_EQ(d->WidthEdit->GetText(), u"1920");
    EXPECT_EQ(d->HeightEdit->GetText(), u"1080");
    EXPECT_FALSE(RowShown(d->WidthEdit));
    // Custom is the last entry of the preset list.
    Choose(d->PresetCombo, int32_t(d->Options->Presets.size()) - 1);
    EXPECT_TRUE(RowShown(d->WidthEdit));
    EXPECT_TRUE(RowShown(d->AudRateCombo));
    EXPECT_TRUE(RowShown(d->PlayerWidthEdit)) << "the player rows always show";

    // 1000 x 562 locked: the aspect is the single-precision 1000 / 562, so 1280 gives 719.
    ASSERT_TRUE(d->Options->C.SizeLock);
    d->HandleEvent(d->LockButton, fcClick, nullptr);  // off
    d->WidthEdit->SetText(u"1000");
    d->HeightEdit->SetText(u"562");
    d->HandleEvent(d->LockButton, fcClick, nullptr);  // on: the aspect of 1000 x 562
    d->WidthEdit->SetText(u"1280");
    EXPECT_EQ(d->HeightEdit->GetText(), u"719");
    // The other direction uses the same aspect: 360 * 1000 / 562 is 640.57, which rounds to 641.
    d->HeightEdit->SetText(u"360");
    EXPECT_EQ(d->WidthEdit->GetText(), u"641");

    // A quality item fills the custom quality and audio bit rate.
    Choose(d->QualityCombo, 2);
    EXPECT_EQ(d->QualityEdit->GetText(), u"43");
    EXPECT_EQ(Caption(d->AudRateCombo), u"128");
}

TEST_F(GuiHtml5Options, TheOutputIsKeptWithTheExtensionOrProposedBesideTheProject)
{
    // The sample folder must exist, or its case would fall back for a missing folder and not for
    // lying inside the sample project.
    std::filesystem::create_directories(std::filesystem::path(Dir / "sample"));
    struct Case { UnicodeString Stored, Expected; };
    const Case kCases[] = {
        {Dir / "page.webm", Dir / "page.mp4"},                // kept, the preset's extension
        {Dir / "gone/page.mp4", Dir / "Trip.mp4"},            // its folder is missing
        {Dir / "sample/page.mp4", Dir / "Trip.mp4"},          // inside the sample project
        {u"", Dir / "Trip.mp4"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Stored));
        Project->WriteString(u"Main", u"opt_vidhtml5fn", c.Stored);
        TKovHtml5OptionsFrame* d = Build();
        EXPECT_EQ(d->OutputEdit->GetText(), c.Expected);
        Close();
    }
    std::ofstream(std::filesystem::path(Dir / "Trip.mp4")) << "x";
    // The last dialog stored Trip.mp4 when it closed. Blanking the entry makes the next one
    // propose a name again, and now that the file exists the proposal moves on to a numbered one.
    Project->WriteString(u"Main", u"opt_vidhtml5fn", u"");
    TKovHtml5OptionsFrame* d = Build();
    EXPECT_EQ(d->OutputEdit->GetText(), Dir / "Trip (2).mp4") << "an existing name is not taken";
}

TEST_F(GuiHtml5Options, CancelStoresEverySettingAndDropsTheTemporaryProject)
{
    TKovHtml5OptionsFrame* d = Build();
    Choose(d->QualityCombo, 2);
    Choose(d->PanScanCombo, 1);
    d->LoopBox->SetChecked(false);
    d->PlayerWidthEdit->SetText(u"640");
    d->OutputEdit->SetText(Dir / "mine.mp4");
    Close();  // without OK
    const UnicodeString s = THtml5Options::kSection;
    // The fallback values in these reads differ from the expected ones, so a key that was never
    // written fails the check.
    EXPECT_EQ(Settings->ReadInteger(s, u"QualityIdx", -1), 2);
    EXPECT_FALSE(Settings->ReadBool(s, u"PanScan", true));
    EXPECT_FALSE(Settings->ReadBool(s, u"HTMLLoop", true));
    EXPECT_TRUE(Settings->ReadBool(s, u"HTMLControls", false));
    EXPECT_EQ(Settings->ReadString(s, u"HTMLWidth", u""), u"640");
    // The audio rate was not chosen directly: quality item 2 filled it in, and it is stored
    // although the custom rows are hidden.
    EXPECT_EQ(Settings->ReadString(s, u"AudRate", u""), u"128");
    EXPECT_EQ(Project->ReadString(u"Main", u"opt_vidhtml5fn", u""), Dir / "mine.mp4");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(TempProject)));
    EXPECT_TRUE(Launched.empty());

    // The next dialog shows what was stored.
    TKovHtml5OptionsFrame* again = Build();
    EXPECT_EQ(again->PlayerWidthEdit->GetText(), u"640");
    EXPECT_FALSE(again->LoopBox->GetChecked());
    EXPECT_EQ(again->OutputEdit->GetText(), Dir / "mine.mp4");
}

TEST_F(GuiHtml5Options, OkRefusesWhatItCannotDoAndStaysOpen)
{
    TKovHtml5OptionsFrame* d = Build();
    // A bar cannot be carried by the job.
    d->OutputEdit->SetText(Dir / "a|b.mp4");
    EXPECT_FALSE(d->Confirm());
    ASSERT_EQ(Messages.size(), 1u);

    // An existing output: the question; Cancel keeps the dialog.
    const UnicodeString out = Dir / "held.mp4";
    std::ofstream(std::filesystem::path(out)) << "old";
    d->OutputEdit->SetText(out);
    // With Cancel as the answer only the question is recorded, which brings the count to 2.
    Answer = 1;
    EXPECT_FALSE(d->Confirm());
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_NE(Messages[1].find(u"\"held.mp4\"\r"), UnicodeString::npos);

    // Replacing a file held by another handle is refused; the old file is kept.
    const THandle held = FileAPI->CreateFile(out, GENERIC_READ, 0, OPEN_EXISTING, 0);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Answer = 0;
    EXPECT_FALSE(d->Confirm());
    // The handle is closed before the next ASSERT, which could leave the test early.
    FileAPI->CloseHandle(held);
    ASSERT_EQ(Messages.size(), 4u) << "the question, then the refusal";
    EXPECT_NE(Messages[3].find(out), UnicodeString::npos);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(out)));

    // A start that fails is reported and the temporary project stays the dialog's.
    d->OutputEdit->SetText(Dir / "page.mp4");
    LaunchWorks = false;
    EXPECT_FALSE(d->Confirm());
    EXPECT_EQ(Messages.size(), 5u);
    EXPECT_FALSE(d->Options->EncoderStarted);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(TempProject)));
    // One entry in total also shows that none of the earlier refusals got as far as a launch.
    EXPECT_EQ(Launched.size(), 1u) << "only the failed start was tried";
}

TEST_F(GuiHtml5Options, OkStartsTheEncoderWithThePagesJob)
{
    TKovHtml5OptionsFrame* d = Build();
    Choose(d->PresetCombo, 0);  // 1920x1080
    Choose(d->FpsCombo, 2);     // 30p
    d->AutoPlayBox->SetChecked(false);
    d->PlayerWidthEdit->SetText(u"800");
    d->OutputEdit->SetText(Dir / "page.mp4");
    ASSERT_TRUE(d->Confirm());
    ASSERT_EQ(Launched.size(), 1u);
    // The arguments are the program, the encoder switch and the whole job as a single string.
    ASSERT_EQ(Launched[0].size(), 3u);
    EXPECT_EQ(Launched[0][1], u"-encoder");
    EXPECT_EQ(Launched[0][2], d->Job);
    const TEncoderJob j = Parse(d->Job);
    EXPECT_EQ(j.Kind, kExportHtml5);
    EXPECT_EQ(j.Project, TempProject);
    EXPECT_EQ(j.Output, Dir / "page.mp4");
    EXPECT_EQ(j.Width, 1920);
    EXPECT_EQ(j.Height, 1080);
    // The 30p choice is the broadcast rate, 30000 / 1001 or about 29.97 frames a second.
    EXPECT_EQ(j.FpsNum, 30000);
    EXPECT_EQ(j.FpsDen, 1001);
    EXPECT_EQ(j.PlayerWidthText, u"800");
    // The mask compares just these three bits: autoplay was switched off above, while controls and
    // loop keep their defaults.
    EXPECT_EQ(j.Flags & (jfHtmlControls | jfHtmlAutoplay | jfHtmlLoop),
              jfHtmlControls | jfHtmlLoop);
    // After a successful OK the close must leave the file alone, since the started process is to
    // read it. Here no encoder really runs, so TearDown removes it.
    Close();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(TempProject)))
        << "the encoder has the temporary project now";
}

}  // namespace
}  // namespace kov

// The video output options on a real X server (RunOnXvfb.sh) with the real encoder: the
// program's own encoder mode is KovVantorStudio's, started as the dialog starts it. Preview,
// clicked with pushed SDL events after a length of 1 second is typed, writes a "preview.mp4" of
// about a second; a 3 s clip converted from the file list with Crop at 1-2 s, then OK, gives a
// ".converted.mp4" of about a second. The HTML5 entry opens its own dialog, drawn with the
// preset rows and the player rows and without the custom ones (a screenshot). Runs only where
// the test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "GuiBackEndScopes.h"
#include "KovEncoderJob.h"
#include "KovEncoderOptionsFrame.h"
#include "KovHtml5OptionsFrame.h"
#include "KovVideoTimesFrame.h"
#include "MediaStartup.h"
#include "ServicesSeam.h"
#include "UnitMainPublish.h"
#include "qxActions.h"
#include "qxDrawFormServices.h"
#include "qxFileExts.h"
#include "qxStyleUtilsEx.h"
#include "qxForms.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxKOVSlideManager.h"
#include "qxStdFrameControls.h"
#include "winProcessUtils.h"
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kov {
namespace {

test::TXvfbSteps GVoSteps;
void (*GVoSavedModalWait)() = nullptr;

void VoModalWait()
{
    GVoSteps.RunNext("the video options never reached their step", [] {
        if (TVideoTimesComponent* t = RunningVideoTimes())
            t->FormServices->Close(false);
        else if (TKovEncoderOptionsFrame* d = RunningEncoderOptions())
            d->FormServices->Close(false);
        else if (TKovHtml5OptionsFrame* h = RunningHtml5Options())
            h->FormServices->Close(false);
    });
    test::WaitAsBefore(GVoSavedModalWait);
}

// The container's duration in seconds as ffprobe reads it; -1 while it cannot (not written
// yet, or not whole).
double VoDuration(const std::string& file)
{
    const std::string cmd = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file +
                            "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    double seconds = -1;
    if (std::fscanf(p, "%lf", &seconds) != 1)
        seconds = -1;
    pclose(p);
    return seconds;
}

// Waits up to 120 s for file to be a whole video; its duration, -1 when it never was.
double VoWaitForVideo(const std::string& file)
{
    for (int i = 0; i < 600; ++i) {
        if (std::filesystem::exists(file)) {
            const double d = VoDuration(file);
            if (d > 0)
                return d;
        }
        SDL_Delay(200);
    }
    return -1;
}

class XvfbVideoOutput : public test::XvfbMainWindowTest {
protected:
    // The video readers, as the program starts them.
    static void SetUpTestSuite()
    {
        static const bool media = (StartModules(MediaModuleSteps()), true);
        (void)media;
    }
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        PumpRounds = 250;
        GVoSavedModalWait = DrawBackEnd().ModalWait;
        test::BeginModalWait(&VoModalWait);
        GVoSteps.clear();
        // The encoder mode is the studio program's; the launches are recorded on their way.
        SavedExe = ExeName;
        ExeName = UTF8ToUnicode(KOV_STUDIO_EXE);
        TServicesSeam services = ServicesSeam().Get();
        services.ProcessLaunch = [this](const std::vector<UnicodeString>& argv,
                                        const UnicodeString& folder) {
            Launched.push_back(argv);
            // The encoder's own window is not what these cases look at (and a finished
            // preview would open a player): the encoder runs headless.
            std::vector<UnicodeString> headless = argv;
            headless.push_back(u"--headless");
            return SpawnProcess(headless, folder) > 0;
        };
        Launches.emplace(ServicesSeam(), std::move(services));
    }
    void TearDown() override
    {
        if (test::OnXvfb()) {
            Launches.reset();
            ExeName = SavedExe;
            test::EndModalWait();
            GVoSteps.clear();
        }
        test::XvfbMainWindowTest::TearDown();
    }
    // The shipped presets, and the boxes recorded instead of shown.
    void Prepare()
    {
        ASSERT_NE(Frame, nullptr);
        Frame->Publishing->VideoPresetsFolder = UTF8ToUnicode(KOV_STUDIO_DATA "/Presets");
        Frame->Dialogs.Box = [this](const std::string& key, const UnicodeString& text) {
            Boxes.push_back(key + ": " + UnicodeToUTF8(text));
            return 0;
        };
    }
    // The running options dialog once its window shows a painted frame.
    static TKovEncoderOptionsFrame* PaintedOptions()
    {
        TKovEncoderOptionsFrame* d = RunningEncoderOptions();
        auto* s = d ? static_cast<TDrawFormServices*>(d->FormServices) : nullptr;
        SDL_Window* w = s ? SDL_GetWindowFromID(WindowOf(s)) : nullptr;
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) && s->ServiceForm->RepaintCount > 0
                   ? d
                   : nullptr;
    }
    // A left click on the centre of a control of the options dialog, pushed to its window.
    static void PushClickOn(TFrameControl* control)
    {
        auto* s = static_cast<TDrawFormServices*>(RunningEncoderOptions()->FormServices);
        const TPoint origin = s->ServiceForm->ClientToScreen({0, 0});
        const TPoint c = control->ClientToScreen(control->Width() / 2, control->Height() / 2);
        PushClick(WindowOf(s), c.X - origin.X, c.Y - origin.Y);
    }
    // The output named by the last job started.
    UnicodeString LastOutput() const
    {
        if (Launched.empty() || Launched.back().size() < 3)
            return {};
        TEncoderJob j;
        ParseJob(Launched.back()[2], j, [](const UnicodeString&, int32_t& n, int32_t& d) {
            n = d = 0;
        });
        return j.Output;
    }

    UnicodeString SavedExe;
    std::vector<std::vector<UnicodeString>> Launched;
    std::optional<TSeamScope<TServicesSeam>> Launches;  // the starts recorded in Launched
    std::vector<std::string> Boxes;
};

TEST_F(XvfbVideoOutput, PreviewOfOneSecondWritesPreviewMp4)
{
    const test::TXvfbRgb red{220, 40, 40}, green{40, 200, 40};
    const std::string show = Env->U("shows/Out.kov");
    Env->Write("shows/Out.kov", test::SolidSlidesProject({red, green}, 2000));
    OpenProjectShown(show);
    Prepare();
    double seconds = -1;
    UnicodeString output;
    GVoSteps.push_back({[] { return PaintedOptions() != nullptr; }, [] {
                            TKovEncoderOptionsFrame* d = RunningEncoderOptions();
                            ASSERT_NE(d->PreviewEdit, nullptr);
                            d->PreviewEdit->SetText(u"1");
                            PushClickOn(d->PreviewButton);
                        }});
    GVoSteps.push_back({[this] { return !Launched.empty(); }, [&] {
                            // The preview runs on its own; the dialog waits for it as a user
                            // would, then closes.
                            output = LastOutput();
                            seconds = VoWaitForVideo(UnicodeToUTF8(output));
                            RunningEncoderOptions()->FormServices->Close(false);
                        }});
    Frame->RootActions->FindById(11006)->Execute();
    EXPECT_TRUE(GVoSteps.empty());
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
    ASSERT_EQ(Launched.size(), 1u) << "Preview started the encoder once";
    EXPECT_EQ(Launched[0][1], u"-encoder");
    EXPECT_EQ(ExtractFileName(output), u"preview.mp4");
    EXPECT_NEAR(seconds, 1.0, 0.2) << "a preview of the length typed";
}

TEST_F(XvfbVideoOutput, ACropOfOneSecondConvertsToOneSecond)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(); }));
    Prepare();
    const std::string clip = Env->U("media/Three.mp4");
    std::filesystem::create_directories(std::filesystem::path(clip).parent_path());
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                           "testsrc=size=320x240:rate=25 -t 3 -pix_fmt yuv420p '" +
                           clip + "'")
                              .c_str()),
              0);
    TFrameFileListView* list = Frame->FileList.Get();
    list->SetItems({{UTF8ToUnicode(clip)}});
    list->Items[0].Selected = true;
    bool cropped = false;
    GVoSteps.push_back({[] { return PaintedOptions() != nullptr; }, [] {
                            TKovEncoderOptionsFrame* d = RunningEncoderOptions();
                            ASSERT_NE(d->CropButton, nullptr) << "a conversion crops";
                            PushClickOn(d->CropButton);
                        }});
    GVoSteps.push_back({[] { return RunningVideoTimes() != nullptr; }, [&] {
                            TVideoTimesComponent* t = RunningVideoTimes();
                            t->SetStartTime(1000);
                            t->SetEndTime(2000);
                            cropped = t->MediaDuration > 2500;
                            t->FormServices->Close(true);
                        }});
    GVoSteps.push_back({[] { return !RunningVideoTimes() && PaintedOptions(); }, [] {
                            PushClickOn(RunningEncoderOptions()->OkButton);
                        }});
    Frame->RunCommand(1, 2510, nullptr);
    EXPECT_TRUE(GVoSteps.empty());
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
    EXPECT_TRUE(cropped) << "the clip times read the 3 s clip";
    ASSERT_EQ(Launched.size(), 1u) << "OK started the encoder";
    const UnicodeString output = LastOutput();
    EXPECT_EQ(output, UTF8ToUnicode(Env->U("media/Three.converted.mp4")));
    const double seconds = VoWaitForVideo(UnicodeToUTF8(output));
    EXPECT_NEAR(seconds, 1.0, 0.2) << "the cropped second only";
}

TEST_F(XvfbVideoOutput, TheHtml5EntryOpensItsDialog)
{
    const std::string show = Env->U("shows/Page.kov");
    Env->Write("shows/Page.kov", test::SolidSlidesProject({{220, 40, 40}}, 2000));
    OpenProjectShown(show);
    Prepare();
    int colours = 0;
    bool customHidden = false;
    UnicodeString temp;
    GVoSteps.push_back({[] {
                            TKovHtml5OptionsFrame* d = RunningHtml5Options();
                            auto* s = d ? static_cast<TDrawFormServices*>(d->FormServices) : nullptr;
                            SDL_Window* w = s ? SDL_GetWindowFromID(WindowOf(s)) : nullptr;
                            return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) &&
                                   s->ServiceForm->RepaintCount > 0;
                        },
                        [&] {
                            TKovHtml5OptionsFrame* d = RunningHtml5Options();
                            temp = d->Options->TempProject;
                            auto* s = static_cast<TDrawFormServices*>(d->FormServices);
                            s->FlushUpdates();
                            SDL_Delay(200);
                            SDL_Rect r{};
                            SDL_Window* w = SDL_GetWindowFromID(WindowOf(s));
                            SDL_GetWindowPosition(w, &r.x, &r.y);
                            SDL_GetWindowSize(w, &r.w, &r.h);
                            const test::TXvfbShot shot = test::XvfbScreenshot("html5_options", &r);
                            std::set<uint32_t> seen;
                            for (int y = r.y; y < r.y + r.h; y += 3)
                                for (int x = r.x; x < r.x + r.w; x += 3)
                                    seen.insert(shot.Packed(x, y));
                            colours = int(seen.size());
                            for (TFrameControl* c = d->WidthEdit; c; c = c->Parent())
                                customHidden = customHidden || !c->GetVisible();
                            // "Custom" shows the video and audio rows (a second screenshot).
                            TComboHelper* h = ComboHelperOf(d->PresetCombo);
                            h->OnSelect(h, d->PresetCombo, h->Items.back(), true);
                            s->FlushUpdates();
                            SDL_Delay(200);
                            test::XvfbScreenshot("html5_options_custom", &r);
                            d->FormServices->Close(false);
                        }});
    Frame->RootActions->FindById(11012)->Execute();
    EXPECT_TRUE(GVoSteps.empty()) << "the HTML5 dialog never showed";
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
    EXPECT_GT(colours, 10) << "the dialog is drawn";
    EXPECT_TRUE(customHidden) << "a preset hides the custom rows";
    EXPECT_TRUE(Launched.empty());
    EXPECT_FALSE(temp.empty());
    EXPECT_FALSE(FileExists(temp)) << "Cancel leaves no copy of the project behind";
}

}  // namespace
}  // namespace kov

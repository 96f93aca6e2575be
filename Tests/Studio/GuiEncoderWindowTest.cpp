// The encoder mode's progress window on the SDL offscreen driver, over real runs of small jobs
// whose frames come from the export tests' time source: Pause says Resume and holds the write
// loop, a finished run offers Play and the file manager, Cancel asks and leaves only Close, a
// close while encoding asks and closes once the file is closed, a preview opens its file once.
#include "ExportBackEnd.h"
#include "FrameSourceFixture.h"
#include "KovEncoderJob.h"
#include "KovEncoderOptions.h"
#include "KovFrameEncoder.h"
#include "KovFrameEncoderWindow.h"
#include "KovLangTexts.h"
#include "KovVideoEncoder.h"
#include "MediaStartup.h"
#include "StudioTestSupport.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameSmallProgress.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include <chrono>
#include <thread>

namespace kov {
namespace {

// Runs small real encodes in the progress window and checks what it shows, asks and logs. Open
// builds the window, connects its questions, opened files, closes and log lines to recorders, and
// starts the job. UpdateUntil then calls Update again and again, as these tests wait for a run in
// their own loop. The frames come from Source, which SetUp registers before a job can start and
// TearDown withdraws only after the form is gone.
class GuiEncoderWindow : public test::MainWindowTest {
protected:
    // The FFmpeg libraries, as the program finds them.
    static void SetUpTestSuite()
    {
        // A local static, so the modules are started once in the process however often the suite
        // is set up.
        static const bool media = (StartModules(MediaModuleSteps()), true);
        (void)media;
    }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Source = New<test::TTimeSource>();
        // A frame takes 2 ms at least: the tests act while a run is under way.
        Source->FrameMs = 2;
        // The factory set in the next line takes no argument from the fixture, so the source is
        // handed over through this shared place. The fixture's own reference keeps it alive for
        // the test.
        test::CurrentTimeSource() = Source.Get();
        ExportBackEnd().CreateFrameSource = &test::MakeTimeSource;
    }
    void TearDown() override
    {
        // A test that ends early can leave a run under way. The form is freed and pending events
        // are handled before the source is taken from under it.
        if (Form)
            Free(Form);
        Form = nullptr;
        Pump();
        ExportBackEnd().CreateFrameSource = nullptr;
        test::CurrentTimeSource() = nullptr;
        MainWindowTest::TearDown();
    }
    // A show of two slides, lengthMs long.
    UnicodeString Project(int32_t lengthMs)
    {
        auto ini = New<TIniFile>();
        ini->WriteInteger(u"Main", u"opt_scr_width", 640);
        ini->WriteInteger(u"Main", u"opt_scr_height", 360);
        ini->WriteInteger(u"Times", u"opt_slidescount", 2);
        // The two sync points are the ends of the slides: a show of 20000 ms has them at 10000 and
        // 20000.
        ini->WriteInteger(u"Times", u"opt_synchpos1", lengthMs / 2);
        ini->WriteInteger(u"Times", u"opt_synchpos2", lengthMs);
        ini->WriteString(u"Slide1", u"x", u"1");
        ini->WriteString(u"Slide2", u"x", u"1");
        // The counter gives every project a file of its own, so the two in one job don't overwrite
        // each other.
        const UnicodeString f = Dir / ("show" + std::to_string(++Count) + ".kov");
        EXPECT_TRUE(ini->SaveToFile(f));
        return f;
    }
    UnicodeString Job(const std::vector<UnicodeString>& projects,
                      const std::vector<UnicodeString>& outputs, int32_t preview = 0)
    {
        TEncoderJob j = test::SmallTestJob();
        // Zero, the default, encodes the show as a normal export; the preview test passes 1.
        j.PreviewSeconds = preview;
        return MakeJob(j, projects, outputs);
    }
    // The window on a form of its own, its questions answered from Answers (in turn), its
    // opened files and closes recorded.
    TKovFrameEncoder* Open(const UnicodeString& job)
    {
        Form = CreateFormServices(0, false);
        auto* w = CreateDialogForm<TKovFrameEncoder>(Form->RootControl);
        w->Services = Form;
        // The hooks are set before Start, so that the first lines and questions are recorded too.
        w->Ask = [this](const UnicodeString& text, const UnicodeString&, int32_t,
                        const std::vector<UnicodeString>& buttons) {
            // Only the first button is noted with the text, as in "Stop the export? [Stop]".
            Asked.push_back(UnicodeToUTF8(text) + " [" + UnicodeToUTF8(buttons[0]) + "]");
            // With no answer left the reply is 1, the one the tests use for Continue and No, so an
            // unexpected question doesn't stop a run.
            const int32_t a = Answers.empty() ? 1 : Answers.front();
            if (!Answers.empty())
                Answers.erase(Answers.begin());
            return a;
        };
        w->Open = [this](const UnicodeString& f, bool select) {
            Opened.push_back((select ? "select " : "open ") + UnicodeToUTF8(f));
        };
        w->OnClose = [this] { ++Closes; };
        w->OnLine = [this](const UnicodeString& l) { Lines.push_back(UnicodeToUTF8(l)); };
        w->Start(job);
        return w;
    }
    // Updates until the run is done (or until stop says so).
    bool UpdateUntil(TKovFrameEncoder* w, const std::function<bool()>& stop = {})
    {
        // At most 6000 passes with 5 ms of sleep, so a run that hangs fails after 30 seconds or a
        // little more instead of blocking the tests. True also comes back when the run ends before
        // stop holds, so a test that acts in the middle of a run needs a long enough show.
        for (int i = 0; i < 6000 && !w->IsDone(); ++i) {
            if (stop && stop())
                return true;
            w->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return w->IsDone();
    }
    bool Said(const std::string& part) const
    {
        for (const std::string& l : Lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    static std::string Caption(TFrameButton* b) { return UnicodeToUTF8(b->GetCaption()->GetText()); }

    TRef<test::TTimeSource> Source;
    test::TTempFolder Dir;
    int Count = 0;
    TFormServices* Form = nullptr;
    std::vector<int32_t> Answers;
    std::vector<std::string> Asked, Opened, Lines;
    int Closes = 0;
};

TEST_F(GuiEncoderWindow, PauseHoldsTheRunAndAFinishedRunOffersPlayAndTheFileManager)
{
    const UnicodeString a = Dir / "a.mp4", b = Dir / "b.mp4";
    // The first show is long, to leave time for the pause; the second is short, as only the change
    // to it matters.
    TKovFrameEncoder* w = Open(Job({Project(20000), Project(400)}, {a, b}));
    EXPECT_TRUE(w->TotalBar->GetVisible()) << "two files: the total shows";
    EXPECT_EQ(w->OutputLabel->GetText(), a);
    EXPECT_EQ(Caption(w->PauseButton), "Pause");
    ASSERT_TRUE(UpdateUntil(w, [w] { return w->FileBar->Percent > 0.5; }));
    w->TogglePause();
    EXPECT_EQ(Caption(w->PauseButton), "Resume");
    EXPECT_TRUE(w->Run()->Encoder()->IsPaused());
    const double held = w->Run()->Encoder()->GetTotalProgress();
    // Sixty passes take at least 300 ms. At 2 ms or more a frame, a run that was not held would
    // move on in that time, and the total would differ.
    for (int i = 0; i < 60; ++i) {
        w->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_DOUBLE_EQ(w->Run()->Encoder()->GetTotalProgress(), held) << "paused: no frame";
    EXPECT_TRUE(Said("Paused")) << "a paused run still writes its lines";
    w->TogglePause();
    EXPECT_EQ(Caption(w->PauseButton), "Pause");
    // The condition is tested before each Update, so the run may be on the second file while the
    // label still names the first. The extra Update after it brings the label up to date.
    ASSERT_TRUE(UpdateUntil(w, [&] { return w->Run()->JobIndex() == 1; }));
    w->Update();
    EXPECT_EQ(w->OutputLabel->GetText(), b) << "the label names the file being written";
    ASSERT_TRUE(UpdateUntil(w));
    EXPECT_TRUE(w->IsSuccess()) << UnicodeToUTF8(w->Run()->ErrorText());
    EXPECT_FALSE(w->PauseButton->GetVisible());
    EXPECT_FALSE(w->CancelButton->GetVisible());
    EXPECT_TRUE(w->CloseButton->GetVisible());
    EXPECT_TRUE(w->PlayButton->GetVisible());
    EXPECT_TRUE(w->ExplorerButton->GetVisible());
    EXPECT_TRUE(w->ReadyMark->GetVisible());
    EXPECT_FALSE(w->RemainingLabel->GetVisible());
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(Lines.back(), "Done") << "the main window waits for it";
    // Joins the lines as the progress text would hold them and gives them to the reader, to check
    // that both sides agree on the format.
    std::string read;
    for (const std::string& l : Lines)
        read += l + "\n";
    EXPECT_TRUE(ReadEncoderProgress(read).Shown)
        << "the open window names the video: the main window shows no second box";
    // Both buttons use the first output of the job, a, although b was written last.
    w->HandleEvent(w->PlayButton, fcClick, nullptr);
    w->HandleEvent(w->ExplorerButton, fcClick, nullptr);
    EXPECT_EQ(Opened, (std::vector<std::string>{"open " + UnicodeToUTF8(a),
                                                "select " + UnicodeToUTF8(a)}));
    w->HandleEvent(w->CloseButton, fcClick, nullptr);
    EXPECT_TRUE(Asked.empty()) << "a finished run closes without a question";
    EXPECT_EQ(Closes, 1);
}

TEST_F(GuiEncoderWindow, CancelAsksAndStopLeavesOnlyClose)
{
    const UnicodeString out = Dir / "long.mp4";
    // A minute of show at 2 ms or more a frame leaves time for both questions before the run could
    // end by itself.
    TKovFrameEncoder* w = Open(Job({Project(60000)}, {out}));
    ASSERT_TRUE(UpdateUntil(w, [w] { return w->FileBar->Percent > 0.5; }));
    // Taken from the front, one for each question: the first click goes on, the second stops.
    Answers = {1, 0};  // Continue, then Stop
    w->HandleEvent(w->CancelButton, fcClick, nullptr);
    EXPECT_TRUE(w->CancelButton->GetVisible()) << "Continue goes on";
    EXPECT_FALSE(w->Run()->CancelRequested());
    w->HandleEvent(w->CancelButton, fcClick, nullptr);
    ASSERT_EQ(Asked.size(), 2u);
    EXPECT_EQ(Asked[1], "Stop the export? [Stop]");
    // These are checked before the next Update: the buttons and the bar change with the answer,
    // not when the run has ended.
    EXPECT_FALSE(w->PauseButton->GetVisible());
    EXPECT_FALSE(w->CancelButton->GetVisible());
    EXPECT_FALSE(w->FileBar->GetVisible());
    EXPECT_TRUE(w->CloseButton->GetVisible());
    // The write loop ends later than the click, so the outcome is only asked after this wait.
    ASSERT_TRUE(UpdateUntil(w));
    EXPECT_FALSE(w->IsSuccess());
    EXPECT_FALSE(w->PlayButton->GetVisible());
    EXPECT_FALSE(w->ExplorerButton->GetVisible());
    EXPECT_TRUE(Said("Cancelled")) << "the main window ends it as cancelled, not failed";
    EXPECT_FALSE(Said("Done"));
    EXPECT_FALSE(Said("Failed"));
    EXPECT_EQ(Closes, 0) << "the window stays until closed";
}

TEST_F(GuiEncoderWindow, ClosingWhileEncodingAsksAndClosesOnceTheFileIsClosed)
{
    TKovFrameEncoder* w = Open(Job({Project(60000)}, {Dir / "c.mp4"}));
    ASSERT_TRUE(UpdateUntil(w, [w] { return w->FileBar->Percent > 0.5; }));
    Answers = {1};  // No
    // CloseQuery gives false twice for different reasons: here the user said No, below the run was
    // told to stop but is still writing.
    EXPECT_FALSE(w->CloseQuery());
    EXPECT_FALSE(w->Run()->CancelRequested()) << "No goes on";
    Answers = {0};  // Yes
    EXPECT_FALSE(w->CloseQuery()) << "still writing: not yet";
    EXPECT_EQ(Closes, 0);
    // Nobody asks to close again. The wish is remembered, and the close comes from the updates
    // once the run has ended.
    ASSERT_TRUE(UpdateUntil(w));
    EXPECT_EQ(Closes, 1) << "closed once the write loop ended";
    EXPECT_TRUE(Said("Cancelled"));
    EXPECT_TRUE(w->CloseQuery()) << "done: no second question";
    EXPECT_EQ(Asked.size(), 2u);
}

TEST_F(GuiEncoderWindow, APreviewOpensItsFileOnceAndOffersNoFileManager)
{
    const UnicodeString out = Dir / "preview.mp4";
    // One second of a show of three, which makes this job a preview.
    TKovFrameEncoder* w = Open(Job({Project(3000)}, {out}, 1));
    EXPECT_FALSE(w->OutputLabel->GetVisible());
    ASSERT_TRUE(UpdateUntil(w));
    EXPECT_TRUE(w->IsSuccess()) << UnicodeToUTF8(w->Run()->ErrorText());
    EXPECT_TRUE(w->PlayButton->GetVisible());
    EXPECT_FALSE(w->ExplorerButton->GetVisible());
    // One more pass after the end, to show that the file is not opened again. The single entry
    // came without a click on Play.
    w->Update();
    EXPECT_EQ(Opened, std::vector<std::string>{"open " + UnicodeToUTF8(out)});
}

TEST_F(GuiEncoderWindow, TheCaptionNamesTheKind)
{
    struct Case {
        int32_t Kind;
        const char* Caption;
    };
    // A conversion gets the same caption as the HD export, so two of the four kinds share a text.
    const Case cases[] = {{kExportHD, "Video in HD x"}, {kExportAvi, "AVI Video x"},
                          {kExportHtml5, "HTML5 Video x"}, {kExportConverted, "Video in HD x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        EXPECT_EQ(UnicodeToUTF8(EncoderWindowCaption(c.Kind, u"x")), c.Caption);
    }
    // Without a name the blank before it goes too.
    EXPECT_EQ(UnicodeToUTF8(EncoderWindowCaption(kExportHD, u"")), "Video in HD");
}

}  // namespace
}  // namespace kov

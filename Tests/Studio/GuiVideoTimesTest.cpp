// The clip times dialog on the SDL offscreen driver over a fake 10 s clip: the duration capped
// at the media's end, key points setting the stored speed, Cancel writing back what was read,
// an audio clip showing only the time rows, the segment strip without a project; the time
// texts with their hours.
#include "KovProject.h"
#include "KovProjectUtils.h"
#include "KovVideoTimesFrame.h"
#include "StudioBackEnd.h"
#include "StudioTestSupport.h"
#include "qxFrameCaption.h"
#include "qxFrameDialogForm.h"
#include "qxFrameEdit.h"
#include "qxFrameSegmentEditor.h"
#include "qxFrameShowViewer.h"
#include "qxKovEngine2.h"
#include "qxKovEngineTypes.h"
#include "qxIni.h"
#include "qxKovTimeEdit.h"
#include "qxSpeedIntervalControls.h"
#include "qxStdFrameControls.h"
#include <cmath>
#include <optional>
#include <limits>

namespace kov {
namespace {

constexpr int32_t kFakeClipMs = 10000;

class GuiVideoTimes : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Preview.emplace(StudioBackEnd(),
                        TStudioBackEnd{.VideoTimesPreview = [](const UnicodeString&,
                                                               TMediaPreviewInfo& info) {
                            info.Duration = kFakeClipMs;  // no preview show: nothing to play
                            return true;
                        }});
        Doc = TRef<TIniFile>::Adopt(new TIniFile());
    }
    void TearDown() override
    {
        if (Dialog)
            Free(Dialog);
        Preview.reset();
        Doc.Reset();
        MainWindowTest::TearDown();
    }
    std::optional<TBackEndScope<TStudioBackEnd>> Preview;  // a fake clip's length, no file
    // A clip block named name with the given keys ("key=value" lines).
    TIniList* Clip(const char16_t* name, std::initializer_list<std::pair<const char16_t*, const char16_t*>> keys)
    {
        TIniList* block = TIniObject::Create(Doc->ForceSection(u"Slide1"), name, u"Video");
        TIniList::WriteString(block, u"FileName", u"/nowhere/clip.mp4");
        for (auto [k, v] : keys)
            TIniList::WriteString(block, k, v);
        return block;
    }
    // The dialog as ShowVideoTimes builds it, loaded, not run.
    TVideoTimesComponent* Open(TIniList* block, TKovProject* project)
    {
        Dialog = CreateFormServices(3, false);
        Dialog->IsMainForm = false;
        auto* form = CreateDialogForm<TFrameDialogForm>(Dialog->RootControl);
        form->SetClientSize(870, 557);
        auto* times = new TVideoTimesComponent(form->GetClientPanel(), true);
        Free(times);
        times->Start(true, false);
        times->OnChange = [this](TRefObject*) { ++Changes; };
        times->LoadClip(block, project);
        return times;
    }
    static double Key(TIniList* block, const char16_t* key)
    {
        return TIniItem::GetFloat(TIniList::FindKey(block, key), -12345);
    }

    TRef<TIniFile> Doc;
    TFormServices* Dialog = nullptr;
    int32_t Changes = 0;
};

TEST_F(GuiVideoTimes, ADurationPastTheMediaEndsAtTheMedia)
{
    TIniList* block = Clip(u"Video1", {{u"StartVideoTime", u"4000"}, {u"Duration", u"60000"}});
    TVideoTimesComponent* t = Open(block, nullptr);
    EXPECT_EQ(t->MediaDuration, kFakeClipMs);
    EXPECT_EQ(t->StartEdit->GetTime(), 4000);
    EXPECT_EQ(t->EndEdit->GetTime(), kFakeClipMs) << "start plus duration lies past the media";
    EXPECT_EQ(t->DurationEdit->GetTime(), 6000);
    t->StoreClip();
    EXPECT_EQ(Key(block, u"Duration"), 6000);

    // Typed times are clamped to the media too.
    t->EndEdit->SetTime(500000);
    EXPECT_EQ(t->ClipEnd, kFakeClipMs);
    EXPECT_EQ(Key(block, u"Duration"), 6000);
    EXPECT_GT(Changes, 0) << "each edit tells the caller";
}

TEST_F(GuiVideoTimes, TimesThatAreNoNumbersLeaveTheClipAsItWas)
{
    TIniList* block = Clip(u"Video1", {{u"StartVideoTime", u"2000"}, {u"Duration", u"3000"}});
    TVideoTimesComponent* t = Open(block, nullptr);
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    for (double v : {nan, inf, -inf}) {
        t->SetStartTime(v);
        t->SetEndTime(v);
        t->SetPositionTime(v);
        EXPECT_EQ(t->ClipStart, 2000);
        EXPECT_EQ(t->ClipEnd, 5000);
        EXPECT_TRUE(std::isfinite(t->Position));
    }
    t->StoreClip();
    EXPECT_EQ(Key(block, u"StartVideoTime"), 2000);
    EXPECT_EQ(Key(block, u"Duration"), 3000);
}

TEST_F(GuiVideoTimes, TheSpeedShortensTheShownDurationAndIsStored)
{
    TIniList* block = Clip(u"Video1", {{u"Duration", u"8000"}});
    TVideoTimesComponent* t = Open(block, nullptr);
    t->SpeedEdit->SetText(u"200,00");  // the comma of a comma-decimal locale
    EXPECT_EQ(t->Multiplier, 2);
    EXPECT_EQ(t->DurationEdit->GetTime(), 4000);
    EXPECT_EQ(Key(block, u"FPSMultiplier"), 2);
    t->SpeedEdit->SetText(u"fast");
    EXPECT_EQ(Key(block, u"FPSMultiplier"), 1) << "not a number gives 1";

    // The duration edit moves the end through the speed.
    t->SpeedEdit->SetText(u"50");
    t->DurationEdit->SetTime(6000);
    EXPECT_EQ(t->ClipEnd, 3000);
    EXPECT_EQ(Key(block, u"Duration"), 3000);
}

TEST_F(GuiVideoTimes, KeyPointsSetTheStoredMultiplier)
{
    TRef<TKovProject> project = CreateEmptyProject(5000, true);
    // A constant double speed as key points: 10 s of media last 5 s in the show.
    TIniList* block = Clip(u"Video1", {{u"UseSpeeds", u"1"},
                                       {u"Speeds", u"0,2,10000,2"},
                                       {u"FPSMultiplier", u"1"},
                                       {u"Duration", u"10000"}});
    TVideoTimesComponent* t = Open(block, project.Get());
    ASSERT_TRUE(t->KeyPointsUsed());
    EXPECT_FALSE(t->SpeedEdit->IsEnabled()) << "the key points set the speed";
    EXPECT_EQ(t->DurationEdit->GetTime(), 5000);
    t->StoreClip();
    EXPECT_DOUBLE_EQ(Key(block, u"FPSMultiplier"), 2);
    EXPECT_EQ(TIniList::ReadString(block, u"Speeds", u""), u"0,2,10000,2");
    EXPECT_TRUE(TIniList::ReadBool(block, u"UseSpeeds", false));
}

TEST_F(GuiVideoTimes, TheKeyPointGraphSetsTheSpeedAndTrims)
{
    TRef<TKovProject> project = CreateEmptyProject(5000, true);
    TIniList* block = Clip(u"Video1", {{u"Duration", u"10000"}, {u"FPSMultiplier", u"1"}});
    TVideoTimesComponent* t = Open(block, project.Get());
    ASSERT_NE(t->SpeedGraph, nullptr) << "a project's video gets the graph";
    EXPECT_TRUE(t->GraphHost->GetVisible());
    EXPECT_TRUE(t->SegmentEditor == nullptr || !t->SegmentEditor->GetVisible());
    EXPECT_GT(t->SpeedGraph->Width(), 0);
    EXPECT_EQ(t->SpeedGraph->Duration, kFakeClipMs);
    EXPECT_TRUE(t->SpeedEdit->IsEnabled()) << "no dots yet: the speed edit rules";

    // Dots drawn at double speed: 10 s of media last 5 s.
    Changes = 0;
    t->SpeedGraph->LoadSpeedsText(u"0,2,10000,2", kFakeClipMs);
    EXPECT_TRUE(TIniList::ReadBool(block, u"UseSpeeds", false));
    EXPECT_FALSE(TIniList::ReadString(block, u"Speeds", u"").empty());
    EXPECT_DOUBLE_EQ(Key(block, u"FPSMultiplier"), 2);
    EXPECT_EQ(t->DurationEdit->GetTime(), 5000);
    EXPECT_FALSE(t->SpeedEdit->IsEnabled());
    EXPECT_EQ(Changes, 1) << "a finished edit tells the caller";

    // Its start and end lines trim; the edits follow, and the lines follow the edits.
    t->SpeedGraph->OnStartChange(2000);
    EXPECT_EQ(t->StartEdit->GetTime(), 2000);
    EXPECT_EQ(Key(block, u"StartVideoTime"), 2000);
    EXPECT_EQ(Key(block, u"Duration"), 8000);
    t->SetEndTime(6000);
    EXPECT_EQ(t->SpeedGraph->GetEnd(true), 6000);

    // Zoom keeps within its range; clearing the dots gives the speed edit back.
    for (int i = 0; i < 40; ++i)
        t->ZoomGraph(true);
    EXPECT_DOUBLE_EQ(t->ScrollScale, 0.01);
    EXPECT_GT(t->SpeedGraph->Width(), t->GraphHost->Width());
    t->ClearKeyPoints();
    EXPECT_FALSE(TIniList::ReadBool(block, u"UseSpeeds", true));
    EXPECT_TRUE(t->SpeedEdit->IsEnabled());
}

TEST_F(GuiVideoTimes, CancelWritesBackTheSixKeysReadAtOpening)
{
    TRef<TKovProject> project = CreateEmptyProject(5000, true);
    TIniList* block = Clip(u"Video1", {{u"StartVideoTime", u"1000"},
                                       {u"Duration", u"5000"},
                                       {u"FPSMultiplier", u"1.5"},
                                       {u"InterpFrames", u"0"},
                                       {u"UseSpeeds", u"0"},
                                       {u"Speeds", u"0,1,10000,1"}});
    TVideoTimesComponent* t = Open(block, project.Get());
    t->SetStartTime(2500);
    t->SetEndTime(9000);
    t->SetInterpolation(true);
    t->SpeedsText = u"0,3,10000,3";
    t->ScrollPos = 0.5;
    t->SetSpeedText(u"80");
    ASSERT_EQ(Key(block, u"StartVideoTime"), 2500) << "edits are stored at once";
    ASSERT_EQ(TIniList::ReadString(block, u"Speeds", u""), u"0,3,10000,3");

    t->RestoreClip();
    EXPECT_EQ(Key(block, u"StartVideoTime"), 1000);
    EXPECT_EQ(Key(block, u"Duration"), 5000);
    EXPECT_EQ(Key(block, u"FPSMultiplier"), 1.5);
    EXPECT_FALSE(TIniList::ReadBool(block, u"InterpFrames", true));
    EXPECT_FALSE(TIniList::ReadBool(block, u"UseSpeeds", true));
    EXPECT_EQ(TIniList::ReadString(block, u"Speeds", u""), u"0,1,10000,1");
    EXPECT_EQ(Key(block, u"ScrollPos"), 0.5) << "the view keeps its last place";
}

TEST_F(GuiVideoTimes, AnAudioClipShowsOnlyTheTimeRows)
{
    TVideoTimesComponent* t = Open(Clip(u"Audio", {}), nullptr);
    EXPECT_TRUE(t->IsAudio);
    EXPECT_FALSE(t->SpeedEdit->GetVisible());
    EXPECT_FALSE(t->SpeedCaption->GetVisible());
    EXPECT_FALSE(t->InterpBox->GetVisible());
    EXPECT_TRUE(t->StartEdit->GetVisible());
    EXPECT_TRUE(t->EndEdit->GetVisible());
    EXPECT_TRUE(t->DurationEdit->GetVisible());
    EXPECT_EQ(t->EndEdit->GetTime(), kFakeClipMs) << "no duration stored: the whole media";
    // Even with a project a sound has no key points.
    TRef<TKovProject> project = CreateEmptyProject(5000, true);
    Free(Dialog);
    Dialog = nullptr;
    t = Open(Clip(u"Audio", {}), project.Get());
    EXPECT_EQ(t->SpeedGraph, nullptr);
}

TEST_F(GuiVideoTimes, WithoutAProjectTheSegmentStripTrims)
{
    TIniList* block = Clip(u"Video1", {{u"StartVideoTime", u"1000"}, {u"Duration", u"3000"}});
    TVideoTimesComponent* t = Open(block, nullptr);
    ASSERT_NE(t->SegmentEditor, nullptr);
    EXPECT_TRUE(t->SegmentEditor->GetVisible());
    EXPECT_EQ(t->SegmentEditor->Max, kFakeClipMs);
    EXPECT_EQ(t->SegmentEditor->Start, 1000);
    EXPECT_EQ(t->SegmentEditor->End, 4000);
    EXPECT_GT(t->SegmentEditor->Width(), 0);
    // A drag of the strip moves the edits; its end stores.
    t->SegmentEditor->SetStart(2000);
    t->SegmentEditor->OnChange(t->SegmentEditor);
    EXPECT_EQ(t->StartEdit->GetTime(), 2000);
    EXPECT_EQ(t->DurationEdit->GetTime(), 2000);
    t->SegmentEditor->OnDragEnd(t->SegmentEditor);
    EXPECT_EQ(Key(block, u"StartVideoTime"), 2000);
    EXPECT_EQ(Key(block, u"Duration"), 2000);
    // "[" and "]" take the position.
    t->SetPositionTime(7000);
    t->MarkEnd();
    EXPECT_EQ(Key(block, u"Duration"), 5000);
}

// The preview of a clip without a project follows the marker of the segment strip while it is
// dragged (the viewer is asked for the dragged time); a change that leaves the marker where it
// was asks for nothing.
TEST_F(GuiVideoTimes, DraggingTheSegmentMarkerMovesThePreview)
{
    TStudioBackEnd backEnd;
    backEnd.VideoTimesPreview = [](const UnicodeString&, TMediaPreviewInfo& info) {
        info.Duration = kFakeClipMs;
        info.Width = 320;
        info.Height = 180;
        info.Document = TRef<TIniFile>::Adopt(new TIniFile());
        info.Document->WriteString(u"Main", u"opt_scr_width", u"320");
        info.Document->WriteString(u"Main", u"opt_scr_height", u"180");
        info.Document->WriteString(u"Times", u"opt_slidescount", u"1");
        info.Document->WriteString(u"Times", u"opt_synchpos1", IntToStr(kFakeClipMs));
        TIniObject::Create(info.Document->ForceSection(u"Slide1"), u"Container", u"Root");
        return true;
    };
    const TBackEndScope<TStudioBackEnd> withPreview(StudioBackEnd(), std::move(backEnd));
    TIniList* block = Clip(u"Video1", {{u"StartVideoTime", u"1000"}, {u"Duration", u"3000"}});
    TVideoTimesComponent* t = Open(block, nullptr);
    ASSERT_NE(t->SegmentEditor, nullptr);
    ASSERT_TRUE(t->Viewer && t->Viewer->Engine());
    TKovEngine* engine = t->Viewer->Engine();
    const struct {
        int32_t Marker;  // the strip's marker after the move
        bool Asked;      // whether the preview is asked for a new time (the marker's)
    } moves[] = {{2500, true}, {7000, true}, {7000, false}, {0, true}};
    for (const auto& m : moves) {
        const int32_t before = engine->CurrentRequestId;
        t->SegmentEditor->SetPosition(m.Marker);
        t->SegmentEditor->OnChange(t->SegmentEditor);
        EXPECT_EQ(t->Position, m.Marker);
        EXPECT_EQ(engine->CurrentRequestId != before, m.Asked) << "marker at " << m.Marker;
        EXPECT_EQ(engine->GetShowTime(), m.Marker);
    }
}

TEST(ClipTimeText, ShowsHoursFromOneHourOn)
{
    struct Case { int64_t Ms; const char16_t* Text; const char* Why; };
    constexpr Case kCases[] = {
        {0, u"00:00.000", "zero"},
        {-5, u"00:00.000", "negative counts as 0"},
        {65250, u"01:05.250", "minutes and seconds two digits"},
        {3599999, u"59:59.999", "just under an hour"},
        {3600000, u"1:00:00.000", "an hour shows its hours"},
        {3723004, u"1:02:03.004", "minutes modulo 60 after the hours"},
        {360000000, u"100:00:00.000", "the longest clip"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ClipTimeText(c.Ms), c.Text);
    }
}

}  // namespace
}  // namespace kov

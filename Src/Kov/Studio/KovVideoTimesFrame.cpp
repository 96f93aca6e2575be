// KovVideoTimesFrame - the clip times dialog.
#include "KovVideoTimesFrame.h"
#include "StudioBackEnd.h"
#include "KovDocClipKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTimeKeys.h"
#include "KovLangTexts.h"
#include "KovObjectUtils.h"
#include "KovProject.h"
#include "KovProjectUtils.h"
#include "ProgramTypes.h"
#include "VideoSpeedHelper.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameControls.h"
#include "qxFrameDialogForm.h"
#include "qxFrameEdit.h"
#include "qxFrameSegmentEditor.h"
#include "qxFrameShowViewer.h"
#include "qxFormServices.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include "qxKovFileAccessor2.h"
#include "qxKovTimeEdit.h"
#include "qxSpeedIntervalControls.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "qxVideoSourceFactory.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace kov {

namespace {

// Edits which part of a media file a clip plays and at what speed, in a modal dialog with a live
// preview. ClipStart, ClipEnd and Position are milliseconds in the media; the duration edit shows
// time as played, and MediaToShow and ShowToMedia convert between the two. LoadClip reads the clip
// block into fields and controls; the setters change the fields, refresh the controls and end in
// StoreClip, which writes the block while the dialog is still open, so cancelling needs
// RestoreClip. FUpdating is raised while code fills controls, which keeps their change events from
// being taken for user input.
TVideoTimesComponent* RunningTimes = nullptr;

constexpr int32_t kTrimDesignWidth = 870, kTrimDesignHeight = 557;
constexpr int32_t kTimeColumn = 250;  // design units
// SetSpeedText clamps to these, so a typed speed gives a multiplier from 0.1 to 2.
constexpr double kMinSpeedPercent = 10, kMaxSpeedPercent = 200;

UnicodeString VtTimesText(const char16_t* section, const char16_t* key, const char16_t* def)
{
    return GetLangText(section, key, def);
}

// Reads a percentage with either decimal separator; false when it is no number.
bool VtReadPercent(const UnicodeString& text, double& value)
{
    // The text "87,5 %" becomes "87.5" before it is converted. A text of blanks is erased whole
    // here, as the search then finds no position, and is refused below.
    std::string s = UnicodeToUTF8(text);
    std::replace(s.begin(), s.end(), ',', '.');
    s.erase(0, s.find_first_not_of(' '));
    while (!s.empty() && (s.back() == ' ' || s.back() == '%'))
        s.pop_back();
    if (s.empty())
        return false;
    char* end = nullptr;
    // The whole text has to be a number, so "12x" is refused, and so are the "inf" and "nan" that
    // strtod accepts. The value is written only on success.
    const double v = std::strtod(s.c_str(), &end);
    if (!end || *end != '\0' || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

UnicodeString VtPercentText(double multiplier)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", multiplier * 100);
    return UTF8ToUnicode(buf);
}

TFrameCaption* VtNewCaption(TFrameControl* parent, const UnicodeString& text, bool link)
{
    auto* c = HandToParent(new TFrameCaption(parent->CreateChildFrame()), u"");
    c->SetText(text);
    if (link)
        HyperlinkHelperOf(c);
    return c;
}

TFrameControl* VtNewFlatButton(TFrameControl* parent, const UnicodeString& caption,
                             const UnicodeString& name)
{
    TFrameSpeedButton* b = FrameSpeedButtonFactory(parent->CreateChildFrame(), name);
    b->SetFlat(true);
    if (TFrameCaption* c = b->GetCaption())
        c->SetText(caption);
    return b;
}

}  // namespace

UnicodeString ClipTimeText(int64_t ms)
{
    if (ms < 0)
        ms = 0;
    // For 3723004 ms this gives 1, 2, 3 and 4, written as "1:02:03.004"; below an hour the hours
    // are left out, so 62003 reads "01:02.003".
    const int64_t h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, f = ms % 1000;
    char buf[64];
    if (h > 0)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%03lld", (long long)h, (long long)m,
                      (long long)s, (long long)f);
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld.%03lld", (long long)m, (long long)s,
                      (long long)f);
    return UTF8ToUnicode(buf);
}

TVideoTimesComponent::TVideoTimesComponent(TFrameControl* owner, bool fillOwner)
    : TFormComponent(owner, fillOwner)
{
}

void TVideoTimesComponent::Dispose()
{
    // ShowVideoTimes reads this size at the next opening. A width of 0 leaves the saved size
    // alone.
    if (TKovProgram* program = GetKovProgram(); program && program->GetSettingsIni() && Width() > 0) {
        program->GetSettingsIni()->WriteInteger(u"VideoTrim", u"XSize", Width());
        program->GetSettingsIni()->WriteInteger(u"VideoTrim", u"YSize", Height());
    }
    if (Viewer) {
        // Stopped and released before the preview document it was opened with.
        Viewer->SetPaused(true);
        Viewer.Reset();
    }
    PreviewDocument.Reset();
    FSpeedMap.Reset();
    TFormComponent::Dispose();
}

void TVideoTimesComponent::InitControls()
{
    MediaDurationText = VtNewCaption(this, {}, false);
    StartCaption = VtNewCaption(this, VtTimesText(u"ClipTimes", u"StartTime", u"Start time:"), true);
    EndCaption = VtNewCaption(this, VtTimesText(u"ClipTimes", u"EndTime", u"End time:"), true);
    DurationCaption =
        VtNewCaption(this, VtTimesText(u"Objects", u"LabelVideoDuration", u"Duration:"), true);
    SpeedCaption =
        VtNewCaption(this, VtTimesText(u"Objects", u"VideoSpeedMultiplier", u"Speed, %:"), true);
    StartEdit = CreateTimeEdit(this, u"StartTime");
    EndEdit = CreateTimeEdit(this, u"EndTime");
    DurationEdit = CreateTimeEdit(this, u"Duration");
    for (TFrameTimeEdit* e : {StartEdit, EndEdit, DurationEdit}) {
        e->SetRange(0, kMaxClipTimeEdit);
        // A changed time is applied at once through fcChange; a focus change stores the clip again
        // and tells the owner.
        e->GetEvents()->Add(fcChange, this);
        e->GetEvents()->Add(fcFocusChanged, this);
    }
    SpeedEdit = CreateFrameEdit(CreateChildFrame());
    SpeedEdit->SetName(u"Speed");
    SpeedEdit->GetEvents()->Add(fcChange, this);
    InterpBox = FrameCheckBoxFactory(CreateChildFrame(), u"InterpFrames");
    if (TFrameCaption* c = InterpBox->GetCaption())
        c->SetText(VtTimesText(u"Objects", u"VideoFrameInterpolation", u"Frame interpolation"));
    InterpBox->GetEvents()->Add(fcChange, this);
    InterpBox->GetEvents()->Add(fcClick, this);
    PreviewHost = HandToParent(new TFramePanel(CreateChildFrame()), u"Preview");
    PositionText = VtNewCaption(this, ClipTimeText(0), true);
    MarkStartButton = VtNewFlatButton(this, u"[", u"MarkStart");
    MarkEndButton = VtNewFlatButton(this, u"]", u"MarkEnd");
    for (TFrameCaption* c : {StartCaption, EndCaption, DurationCaption, SpeedCaption, PositionText})
        c->GetEvents()->Add(fcClick, this);
    for (TFrameControl* b : {MarkStartButton, MarkEndButton})
        b->GetEvents()->Add(fcClick, this);
}

double TVideoTimesComponent::MediaToShow(double t) const
{
    if (KeyPointsUsed())
        return FSpeedMap->VideoToShow(t);
    // At multiplier 2, media time 10000 is shown at 5000. A multiplier of 0 leaves the time as it
    // is instead of dividing by it.
    return Multiplier != 0 ? t / Multiplier : t;
}

double TVideoTimesComponent::ShowToMedia(double x) const
{
    if (KeyPointsUsed())
        return FSpeedMap->ShowToVideo(x);
    return x * Multiplier;
}

bool TVideoTimesComponent::KeyPointsUsed() const
{
    // Without a project the constant multiplier applies, even when the block has key points.
    return Project && FSpeedMap && FSpeedMap->SpeedsUsed();
}

void TVideoTimesComponent::LoadClip(TIniList* block, TKovProject* project)
{
    KOV_ASSERT_MSG(block, "the clip times dialog needs a clip");
    // Filling the controls raises change events; the counter keeps them from storing a half-loaded
    // clip. It counts because guarded sections can nest, so each raise needs its own lowering.
    ++FUpdating;
    Block = block;
    Project = project;
    FromTracks = false;
    IsAudio = block->GetName() == u"Audio";
    for (TFrameControl* c : {static_cast<TFrameControl*>(SpeedCaption),
                             static_cast<TFrameControl*>(SpeedEdit),
                             static_cast<TFrameControl*>(InterpBox)})
        if (c)
            c->SetVisible(!IsAudio);
    // A clip linked to the project's tracks is edited there; the slide's block follows it.
    if (project) {
        const UnicodeString guid = ReadClipGuid(block);
        if (!guid.empty())
            if (TIniList* clip = FindVideoClip(project->GetTracks(false), guid)) {
                // From here on the track's clip is read and written in place of the passed block,
                // and FromTracks makes StoreClip and RestoreClip report the tracks as changed.
                Block = clip;
                FromTracks = true;
            }
    }
    const UnicodeString file = ReadFileName(Block);
    TMediaPreviewInfo info;
    const auto& preview = StudioBackEnd().VideoTimesPreview;
    const bool made = preview ? preview(file, info) : CreateMediaPreviewProject(file, info, true);
    // A file without a preview gets length 0, and as the upper limit this holds the start, end and
    // position at 0.
    MediaDuration = made ? std::max(0, info.Duration) : 0;
    PreviewDocument = info.Document;
    MediaDurationText->SetText(VtTimesText(u"Objects", u"LabelVideoDurationBase", u"Media length:") +
                               u" " + ClipTimeText(int64_t(MediaDuration)));

    ClipStart = std::clamp(ReadClipNumber(Block, DocKey::StartVideoTime), 0.0, MediaDuration);
    const double duration = ReadClipDuration(Block, MediaDuration);
    Multiplier = ReadClipNumber(Block, DocKey::FpsMultiplier);
    Interpolate = ReadDoc(Block, DocKey::InterpFrames);
    UseSpeeds = ReadDoc(Block, DocKey::UseSpeeds);
    SpeedsText = ReadDoc(Block, DocKey::Speeds);
    ScrollScale = ReadClipNumber(Block, DocKey::TimesViewScale);
    if (ScrollScale < 0)
        ScrollScale = 1;
    ScrollPos = ReadClipNumber(Block, DocKey::TimesViewPosition);
    // RestoreClip writes these back on cancel. The start is read again because ClipStart has
    // already been clamped to the media.
    FOpening = {ReadClipNumber(Block, DocKey::StartVideoTime),
                ReadClipDuration(Block, MediaDuration), Multiplier, Interpolate, UseSpeeds,
                FindDocKey(Block, DocKey::UseSpeeds) != nullptr, SpeedsText};
    Position = ClipStart;
    // With start 8000, duration 5000 and a media length of 10000 the end becomes 10000, not 13000.
    ClipEnd = std::min(MediaDuration, ClipStart + duration);
    // Made from Block, so it has to come after the switch to the track's clip and before
    // KeyPointsUsed is asked.
    FSpeedMap = TRef<TSpeedHelper>::Adopt(new TSpeedHelper(Block));
    // The graph's axis also counts the freezes, so its length is the media length plus the freeze
    // time.
    ShowLength = std::round(MediaDuration + FSpeedMap->GetFreezeTime(MediaDuration));

    if (project && !IsAudio) {
        // The key-point graph trims and times the clip; the strip is not shown.
        BuildGraph();
        // GraphChanged ignores this clearing because FUpdating is raised; otherwise it would write
        // an empty set of key points to the clip.
        SpeedGraph->Clear();
        SpeedGraph->LoadSpeedsText(SpeedsText, int32_t(std::lround(ShowLength)));
        SpeedGraph->SetStart(int32_t(std::lround(ClipStart)));
        SpeedGraph->SetEnd(int32_t(std::lround(ClipEnd)));
        SpeedGraph->SetPosition(int32_t(std::lround(SpeedGraph->AxisTime(Position))));
        ScrollScale = std::clamp(ScrollScale, 0.01, 10.0);
        ScrollPos = std::clamp(ScrollPos, 0.0, 1.0);
        if (SegmentEditor)
            SegmentEditor->SetVisible(false);
    } else {
        if (GraphHost)
            GraphHost->SetVisible(false);
        if (!SegmentEditor) {
            SegmentEditor = HandToParent(new TFrameSegmentEditor(CreateChildFrame(), 400, 30),
                                         u"Segments");
            SegmentEditor->OnChange = [this](TFrameSegmentEditor* s) {
                if (FUpdating)
                    return;
                // Compared before Position is overwritten, so the viewer is moved only when the
                // marker's position differs and not for a moved start or end.
                const bool moved = Position != double(s->Position);
                Position = s->Position;
                ClipStart = s->Start;
                ClipEnd = s->End;
                // Setting the edits would otherwise come back through HandleEvent as typed times.
                ++FUpdating;
                FillTimeEdits();
                --FUpdating;
                UpdateDuration();
                // The preview follows the marker while it is dragged.
                if (moved && Viewer)
                    Viewer->SetPosition(int32_t(MediaToShow(Position)));
            };
            // While the drag lasts only fields and controls follow; the block is written and the
            // owner told at its end.
            SegmentEditor->OnDragEnd = [this](TFrameSegmentEditor*) { Changed(); };
        }
        SegmentEditor->SetVisible(true);
        SegmentEditor->SetRange(int32_t(std::lround(ClipStart)), int32_t(std::lround(ClipEnd)),
                                int32_t(std::lround(MediaDuration)));
        SegmentEditor->SetPosition(int32_t(std::lround(Position)));
    }
    // With key points the speed is a result of the graph and cannot be typed.
    if (SpeedEdit)
        SpeedEdit->SetEnabled(!KeyPointsUsed());
    if (SpeedCaption)
        SpeedCaption->SetEnabled(!KeyPointsUsed());
    if (InterpBox)
        InterpBox->SetChecked(Interpolate);
    if (SpeedEdit)
        SpeedEdit->SetText(VtPercentText(Multiplier));
    FillTimeEdits();
    --FUpdating;
    UpdateDuration();
    if (PreviewDocument && PreviewHost && !Viewer) {
        Viewer = CreateShowViewer(PreviewHost);
        TRef<TFileAccessor> files = CreateDiskFileAccessor();
        files->SetProjectFolder(ExtractFilePath(file, false));
        Viewer->OpenShow(files.Get(), PreviewDocument.Get(), int32_t(MediaToShow(Position)));
    }
    Layout();
}

void TVideoTimesComponent::BuildGraph()
{
    // A second call only shows the existing graph, so its handlers are not set up twice.
    if (SpeedGraph) {
        GraphHost->SetVisible(true);
        return;
    }
    GraphHost = HandToParent(new TFramePanel(CreateChildFrame()), u"KeyPoints");
    SpeedGraph = HandToParent(new TSpeedRoot(GraphHost->CreateChildFrame()), u"SpeedGraph");
    SpeedGraph->OnChange = [this](bool final) { GraphChanged(final); };
    SpeedGraph->OnStartChange = [this](int32_t v) {
        if (FUpdating)
            return;
        ClipStart = std::clamp(double(v), 0.0, std::min(ClipEnd, MediaDuration));
        ++FUpdating;
        FillTimeEdits();
        --FUpdating;
        UpdateDuration();
        StoreClip();
    };
    SpeedGraph->OnEndChange = [this](int32_t v) {
        if (FUpdating)
            return;
        ClipEnd = std::clamp(double(v), ClipStart, MediaDuration);
        ++FUpdating;
        FillTimeEdits();
        --FUpdating;
        UpdateDuration();
        StoreClip();
    };
    SpeedGraph->OnPositionChange = [this](int32_t axis) {
        if (FUpdating)
            return;
        // The graph reports axis time; the freezes are taken out first, since Position counts
        // media time.
        Position = std::clamp(SpeedGraph->RemoveFreezes(double(axis)), 0.0, MediaDuration);
        ++FUpdating;
        FillTimeEdits();
        --FUpdating;
        if (Viewer)
            Viewer->SetPosition(int32_t(MediaToShow(Position)));
    };
    SpeedGraph->OnWheel = [this](const TMouseEx& mouse) {
        // One step with Ctrl turns a scale of 1 into 0.8 and a step the other way into 1.2;
        // without Ctrl a step moves the scroll from 0.5 to 0.4.
        const int32_t steps = mouse.WheelData.Delta;
        if (steps == 0)
            return;
        // Ctrl alone zooms; the wheel alone scrolls back by a tenth a step.
        if ((mouse.Shift & kModifierBits) == ssCtrl)
            ScrollScale = std::clamp(ScrollScale * (1 - 0.2 * steps), 0.01, 10.0);
        else
            ScrollPos = std::clamp(ScrollPos - 0.1 * steps, 0.0, 1.0);
        Layout();
    };
    ZoomInButton = VtNewFlatButton(this, u"+", u"ZoomIn");
    ZoomOutButton = VtNewFlatButton(this, u"-", u"ZoomOut");
    ClearButton = VtNewFlatButton(
        this, VtTimesText(u"Objects", u"ClearVideoKP", u"Clear key points"), u"ClearKeyPoints");
    for (TFrameControl* b : {ZoomInButton, ZoomOutButton, ClearButton})
        b->GetEvents()->Add(fcClick, this);
}

void TVideoTimesComponent::GraphChanged(bool final)
{
    if (FUpdating || !SpeedGraph || !Block)
        return;
    // The graph's dots become the clip's key points; without dots the speed edit rules again.
    SpeedsText = SpeedGraph->GetSpeedsText();
    // The block is written before the speed map is updated from it, and the map before
    // KeyPointsUsed is asked, which reads it.
    WriteDoc(Block, DocKey::Speeds, SpeedsText);
    WriteDoc(Block, DocKey::UseSpeeds, !SpeedGraph->Dots.empty());
    FSpeedMap->Update(Block);
    if (SpeedEdit)
        SpeedEdit->SetEnabled(!KeyPointsUsed());
    if (SpeedCaption)
        SpeedCaption->SetEnabled(!KeyPointsUsed());
    // Multiplier keeps its last value, such as the average derived in UpdateDuration, and goes on
    // as the constant speed.
    if (!KeyPointsUsed()) {
        ++FUpdating;
        if (SpeedEdit)
            SpeedEdit->SetText(VtPercentText(Multiplier));
        --FUpdating;
    }
    // StoreClip reads the shown duration from its edit, so the edit has to be brought up to date
    // first.
    UpdateDuration();
    StoreClip();
    ShowLength = std::round(MediaDuration + FSpeedMap->GetFreezeTime(MediaDuration));
    // The block follows the drag, but the preview jump and the owner's handler wait for the last
    // change.
    if (final) {
        if (Viewer && PreviewDocument)
            Viewer->SetPosition(int32_t(MediaToShow(Position)));
        if (OnChange)
            OnChange(this);
    }
}

void TVideoTimesComponent::ZoomGraph(bool in)
{
    if (!SpeedGraph)
        return;
    // The scale is the visible fraction of the graph, so zooming in makes it smaller. The factors
    // 0.8 and 1.25 cancel out: 1 goes to 0.8 and back to 1.
    ScrollScale = std::clamp(ScrollScale * (in ? 0.8 : 1.25), 0.01, 10.0);
    Layout();
}

void TVideoTimesComponent::ClearKeyPoints()
{
    if (SpeedGraph)
        SpeedGraph->Clear();  // reports the change
}

void TVideoTimesComponent::FillTimeEdits()
{
    // Callers raise FUpdating around this method, because setting an edit reports a change. The
    // duration edit is left to UpdateDuration.
    if (StartEdit)
        StartEdit->SetTime(int64_t(std::llround(ClipStart)));
    if (EndEdit)
        EndEdit->SetTime(int64_t(std::llround(ClipEnd)));
    if (PositionText)
        PositionText->SetText(ClipTimeText(int64_t(Position)));
}

void TVideoTimesComponent::UpdateDuration()
{
    // Both ends are converted and then subtracted, as with key points the shown length depends on
    // where the part lies and not only on how long it is.
    const double shown = std::round(MediaToShow(ClipEnd) - MediaToShow(ClipStart));
    if (KeyPointsUsed()) {
        // With key points the multiplier is the average speed: 6000 ms of media shown in 4000 ms
        // give 1.5, written as "150.00". A clip shown for 0 ms counts as 1.
        Multiplier = shown != 0 ? (ClipEnd - ClipStart) / shown : 1;
        if (SpeedEdit) {
            ++FUpdating;
            SpeedEdit->SetText(VtPercentText(Multiplier));
            --FUpdating;
        }
    }
    if (DurationEdit) {
        ++FUpdating;
        DurationEdit->SetTime(int64_t(std::max(0.0, shown)));
        --FUpdating;
    }
}

void TVideoTimesComponent::StoreClip()
{
    if (!Block)
        return;
    // The whole milliseconds in the edits are stored, not the fields, so the clip gets what the
    // user sees. FillTimeEdits and UpdateDuration must therefore have run after a change.
    const double start = StartEdit ? double(StartEdit->GetTime()) : ClipStart;
    const double end = EndEdit ? double(EndEdit->GetTime()) : ClipEnd;
    WriteClipNumber(Block, DocKey::StartVideoTime, start);
    WriteClipDuration(Block, std::clamp(end - start, 0.0, kMaxClipDuration));
    if (KeyPointsUsed()) {
        const double shown = DurationEdit ? double(DurationEdit->GetTime())
                                          : std::round(MediaToShow(ClipEnd) - MediaToShow(ClipStart));
        // Derived again from the edits, so the speed fits the stored start, duration and shown
        // length.
        WriteClipNumber(Block, DocKey::FpsMultiplier, shown != 0 ? (end - start) / shown : 1);
    } else {
        WriteClipNumber(Block, DocKey::FpsMultiplier, Multiplier);
    }
    WriteDoc(Block, DocKey::InterpFrames, Interpolate);
    WriteDoc(Block, DocKey::UseSpeeds, KeyPointsUsed());
    if (Project) {
        WriteDoc(Block, DocKey::Speeds, SpeedsText);
        WriteClipNumber(Block, DocKey::TimesViewScale, ScrollScale);
        WriteClipNumber(Block, DocKey::TimesViewPosition, ScrollPos);
    }
    // Updated after the writes, so the conversions work from the values just stored.
    FSpeedMap->Update(Block);
    if (FromTracks && Project)
        Project->GetTracks(true);  // reports "Tracks" as changed
}

void TVideoTimesComponent::RestoreClip()
{
    if (!Block)
        return;
    WriteClipNumber(Block, DocKey::StartVideoTime, FOpening.ClipStart);
    WriteClipDuration(Block, std::clamp(FOpening.Duration, 0.0, kMaxClipDuration));
    WriteClipNumber(Block, DocKey::FpsMultiplier, FOpening.Multiplier);
    WriteDoc(Block, DocKey::InterpFrames, FOpening.Interpolate);
    if (FOpening.HadUseSpeeds || FOpening.UseSpeeds)
        WriteDoc(Block, DocKey::UseSpeeds, FOpening.UseSpeeds);
    if (Project)
        WriteDoc(Block, DocKey::Speeds, FOpening.Speeds);
    FSpeedMap->Update(Block);
    if (FromTracks && Project)
        Project->GetTracks(true);  // reports "Tracks" as changed
}

void TVideoTimesComponent::Changed()
{
    if (FUpdating)
        return;
    // Stored first, so the owner's handler can read the new values from the block.
    StoreClip();
    if (OnChange)
        OnChange(this);
}

void TVideoTimesComponent::SetStartTime(double ms)
{
    if (!std::isfinite(ms))
        ms = ClipStart;  // no time: the start stays
    // A start behind the end is pulled back to it: 9000 with the end at 8000 gives 8000 and an
    // empty clip.
    ClipStart = std::clamp(std::round(ms), 0.0, std::min(ClipEnd, MediaDuration));
    ++FUpdating;
    if (SegmentEditor)
        SegmentEditor->SetStart(int32_t(std::lround(ClipStart)));
    if (SpeedGraph)
        SpeedGraph->SetStart(int32_t(std::lround(ClipStart)));
    --FUpdating;
    // Moves the preview to the new start and fills the time edits, which StoreClip reads when
    // Changed calls it; UpdateDuration does the same for the duration edit.
    SetPositionTime(ClipStart);
    UpdateDuration();
    Changed();
}

void TVideoTimesComponent::SetEndTime(double ms)
{
    if (!std::isfinite(ms))
        ms = ClipEnd;
    ClipEnd = std::clamp(std::round(ms), ClipStart, MediaDuration);
    ++FUpdating;
    if (SegmentEditor)
        SegmentEditor->SetEnd(int32_t(std::lround(ClipEnd)));
    if (SpeedGraph)
        SpeedGraph->SetEnd(int32_t(std::lround(ClipEnd)));
    --FUpdating;
    SetPositionTime(ClipEnd);
    UpdateDuration();
    Changed();
}

void TVideoTimesComponent::SetShowDuration(double ms)
{
    // At multiplier 2 and start 2000 a duration of 3000 ends at 1000 + 3000 = 4000 as shown, which
    // is 8000 in the media. SetEndTime then limits it to the media length.
    SetEndTime(ShowToMedia(MediaToShow(ClipStart) + std::max(0.0, ms)));
}

void TVideoTimesComponent::SetSpeedText(const UnicodeString& percent)
{
    if (KeyPointsUsed() || IsAudio)
        return;
    double v = 0;
    // The text "50" gives 0.5, "500" is held at 2, and a text that is no number counts as 1. The
    // edit's text is left as typed.
    Multiplier = VtReadPercent(percent, v) ? std::clamp(v, kMinSpeedPercent, kMaxSpeedPercent) / 100
                                         : 1;
    UpdateDuration();
    Changed();
}

void TVideoTimesComponent::SetInterpolation(bool on)
{
    Interpolate = on;
    Changed();
}

void TVideoTimesComponent::SetPositionTime(double ms)
{
    if (!std::isfinite(ms))
        ms = Position;
    // Limited to the media and not to the clip, so MarkStart and MarkEnd can also widen the part.
    Position = std::clamp(ms, 0.0, MediaDuration);
    ++FUpdating;
    if (SegmentEditor)
        SegmentEditor->SetPosition(int32_t(std::lround(Position)));
    if (SpeedGraph)
        SpeedGraph->SetPosition(int32_t(std::lround(SpeedGraph->AxisTime(Position))));
    FillTimeEdits();
    --FUpdating;
    if (Viewer)
        Viewer->SetPosition(int32_t(MediaToShow(Position)));
}

void TVideoTimesComponent::MarkStart()
{
    // A position behind the end moves the start onto the end.
    SetStartTime(std::min(Position, ClipEnd));
}

void TVideoTimesComponent::MarkEnd()
{
    SetEndTime(std::max(Position, ClipStart));
}

void TVideoTimesComponent::ResetSpeed()
{
    if (KeyPointsUsed() || IsAudio)
        return;
    Multiplier = 1;
    // The text is replaced here, unlike in SetSpeedText, and the guard keeps it from coming back
    // as typed input.
    ++FUpdating;
    if (SpeedEdit)
        SpeedEdit->SetText(VtPercentText(1));
    --FUpdating;
    UpdateDuration();
    Changed();
}

void TVideoTimesComponent::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Before LoadClip there is no block to change, and during updates the events come from code;
    // both go to the base class only.
    if (FUpdating || !Block) {
        TFormComponent::HandleEvent(sender, code, param);
        return;
    }
    if (code == fcChange) {
        if (sender == StartEdit)
            SetStartTime(double(StartEdit->GetTime()));
        else if (sender == EndEdit)
            SetEndTime(double(EndEdit->GetTime()));
        else if (sender == DurationEdit)
            SetShowDuration(double(DurationEdit->GetTime()));
        else if (sender == SpeedEdit)
            SetSpeedText(SpeedEdit->GetText());
        else if (sender == InterpBox && InterpBox->GetChecked() != Interpolate)
            SetInterpolation(InterpBox->GetChecked());
    } else if (code == fcClick) {
        if (sender == StartCaption || sender == PositionText) {
            SetStartTime(0);
            SetPositionTime(0);
        } else if (sender == EndCaption) {
            SetEndTime(MediaDuration);
        } else if (sender == DurationCaption) {
            SetStartTime(0);
            SetEndTime(MediaDuration);
        } else if (sender == SpeedCaption) {
            ResetSpeed();
        } else if (sender == MarkStartButton) {
            MarkStart();
        } else if (sender == MarkEndButton) {
            MarkEnd();
        } else if (sender == ZoomInButton || sender == ZoomOutButton) {
            ZoomGraph(sender == ZoomInButton);
        } else if (sender == ClearButton) {
            ClearKeyPoints();
        }
    } else if (code == fcFocusChanged) {
        if (sender == StartEdit || sender == EndEdit || sender == DurationEdit)
            Changed();
    }
    TFormComponent::HandleEvent(sender, code, param);
}

void TVideoTimesComponent::Resize()
{
    TFormComponent::Resize();
    Layout();
}

void TVideoTimesComponent::Layout()
{
    // A resize may come before InitControls has made the edits.
    if (!StartEdit)
        return;
    const int32_t gap = ScaleX(8), row = ScaleY(26), column = ScaleX(kTimeColumn);
    const int32_t labelW = column / 2 - gap;
    int32_t y = gap;
    // Places one row and moves y down. A hidden caption takes no row, which closes the gap of the
    // speed line for audio; a caption without an edit gets the whole column. Unscaled, labels span
    // 8 to 125 and edits 133 to 250.
    auto place = [&](TFrameControl* caption, TFrameControl* edit) {
        if (caption && !caption->GetVisible())
            return;
        if (caption)
            caption->SetBoundsRect({gap, y, gap + (edit ? labelW : column - gap), y + row});
        if (edit)
            edit->SetBoundsRect({gap + labelW + gap, y, column, y + row});
        y += row + gap;
    };
    place(MediaDurationText, nullptr);
    place(StartCaption, StartEdit);
    place(EndCaption, EndEdit);
    y += gap;
    place(DurationCaption, DurationEdit);
    place(SpeedCaption, SpeedEdit);
    if (InterpBox && InterpBox->GetVisible()) {
        InterpBox->SetBoundsRect({gap, y, column, y + row});
        y += row + gap;
    }
    const bool graph = SpeedGraph && GraphHost && GraphHost->GetVisible();
    // The key-point section: the graph above a row of its buttons.
    const int32_t graphH = graph ? ScaleY(150) : 0;
    // Lower edge of the preview: the height less the button row, the gaps and the graph, but not
    // above the end of the time rows. At height 557 without a graph this is 515.
    const int32_t bottom = std::max(y, Height() - row - 2 * gap - (graph ? graphH + gap : 0));
    const int32_t previewW = std::max(ScaleX(120), Width() - column - 2 * gap);
    const int32_t previewH = std::max(ScaleY(90), bottom - 2 * gap);
    PreviewHost->SetBoundsRect({column + gap, gap, column + gap + previewW, gap + previewH});
    if (Viewer)
        Viewer->SetBoundsRect({0, 0, previewW, previewH});
    if (graph) {
        const int32_t gy = bottom + gap, hostW = std::max(1, Width() - 2 * gap);
        GraphHost->SetBoundsRect({gap, gy, gap + hostW, gy + graphH});
        // As wide as the visible window divided by the visible fraction, shifted by the scroll.
        const int32_t graphW = std::max(hostW, int32_t(std::lround(hostW / ScrollScale)));
        // With a host 800 wide, scale 0.5 and scroll 0.5 the graph is 1600 wide and shifted by
        // 400, so it spans -400 to 1200. Scales above 1 leave it at the host's width.
        const int32_t shift = int32_t(std::lround((graphW - hostW) * ScrollPos));
        SpeedGraph->SetBoundsRect({-shift, 0, graphW - shift, graphH});
    }
    int32_t x = gap;
    const int32_t by = bottom + gap + (graph ? graphH + gap : 0);
    // The zoom buttons take part only with the graph; the null entries are skipped below and leave
    // no space.
    for (TFrameControl* b : {MarkStartButton, MarkEndButton, graph ? ZoomInButton : nullptr,
                             graph ? ZoomOutButton : nullptr}) {
        if (!b)
            continue;
        b->SetBoundsRect({x, by, x + row, by + row});
        x += row + gap / 2;
    }
    const int32_t textW = ScaleX(100);
    if (graph) {
        const int32_t clearW = ScaleX(140);
        ClearButton->SetBoundsRect({x, by, x + clearW, by + row});
    } else if (SegmentEditor) {
        SegmentEditor->SetBoundsRect({x, by, std::max(x + 1, Width() - textW - 2 * gap), by + row});
    }
    PositionText->SetBoundsRect({Width() - textW - gap, by, Width() - gap, by + row});
}

// Set only while ShowModal runs, so the pointer is null before and after and must not be kept.
TVideoTimesComponent* RunningVideoTimes() { return RunningTimes; }

bool ShowVideoTimes(TFormServices* owner, TIniList* block, TKovProject* project,
                    TVideoTimesChange change, TFrameControl* placement)
{
    KOV_ASSERT_MSG(block, "the clip times dialog needs a clip");
    TFormServices* services = CreateFormServices(3, false);
    const TFormServicesScope guard(services);
    services->IsMainForm = false;
    auto* dialog = CreateDialogForm<TFrameDialogForm>(services->RootControl);
    TFrameButton* ok = dialog->AddOkButton(GetLangText(u"Common", u"BtnOK", u"OK"));
    dialog->AddCancelButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
    auto* times = new TVideoTimesComponent(dialog->GetClientPanel(), true);
    Free(times);  // the client panel holds it
    times->Start(true, false);
    times->OnChange = std::move(change);
    int32_t w = dialog->ScaleX(kTrimDesignWidth), h = dialog->ScaleY(kTrimDesignHeight);
    const int32_t minW = w, minH = h;
    if (TKovProgram* program = GetKovProgram(); program && program->GetSettingsIni()) {
        // A smaller saved size is raised to the design size, which is also the window's minimum.
        w = std::max(minW, program->GetSettingsIni()->ReadInteger(u"VideoTrim", u"XSize", w));
        h = std::max(minH, program->GetSettingsIni()->ReadInteger(u"VideoTrim", u"YSize", h));
    }
    dialog->SetClientSize(w, h);
    services->SetCaption(GetLangText(u"Objects", u"Video_Times2", u"Clip Times"));
    times->LoadClip(block, project);
    services->SetClientSize(dialog->Width(), dialog->Height());
    services->SetMinSize(minW, minH);
    if (placement) {
        // Lays the window's lower right corner on that of the control: for a corner at 1000, 700
        // and a window of 870 by 557 the window starts at 130, 143, before FitToMonitor has its
        // say.
        const TPoint corner =
            placement->ClientToScreen(placement->Width(), placement->Height());
        const TRect r = TFormServices::GetBoundsRect(services);
        services->SetPosition(corner.X - (r.Right - r.Left), corner.Y - (r.Bottom - r.Top));
        services->FitToMonitor(false);
    } else if (owner && owner->IsVisible()) {
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    } else {
        services->CenterOnScreen();
    }
    ok->SetFocus();
    RunningTimes = times;
    const bool confirmed = services->ShowModal(owner);
    RunningTimes = nullptr;
    if (times->Viewer)
        times->Viewer->SetPaused(true);
    if (confirmed) {
        // Writes the final state once more, including a project clip's zoom and scroll, which
        // otherwise are stored only along with another change.
        times->StoreClip();
        return true;
    }
    times->RestoreClip();
    return false;
}

bool ShowVideoTimesForObject(TFormServices* owner, TIniList* object, TKovProject* project,
                             TVideoTimesChange change, TFrameControl* placement)
{
    KOV_ASSERT_MSG(object && project,
                   "KovVideoTimesFrame: ShowVideoTimesForObject needs an object and a project");
    // The handler is passed as a copy, since it is called once more below.
    const bool ok = ShowVideoTimes(owner, object, project, change, placement);
    if (ok)
        StoreObjectInClip(project, object);
    // Called with null after OK and cancel alike, once the dialog has returned, so the handler has
    // to accept null.
    if (change)
        change(nullptr);
    return ok;
}

}  // namespace kov

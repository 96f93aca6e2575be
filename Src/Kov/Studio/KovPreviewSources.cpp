// KovPreviewSources - the project and file sources of the embedded preview.
#include "KovPreviewSources.h"
#include "KovDocShowKeys.h"
#include "KovShowDocument.h"
#include "KovProject.h"
#include "qxFileExts.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <climits>
#include <string>

namespace kov {

namespace {

// Supplies the embedded preview with show documents, positions and change notices, from either the
// open project or a single media file. The project source copies the project's document, prepares
// the copy and follows the cursor through project events; a position set on it goes to the project
// first and is stored when the event returns. The file source holds one built document and hands
// out copies. The worker builds such documents off the main thread: a wish is set under the
// monitor, built without it, then compared again on the main thread before delivery.
constexpr int32_t kPreviewReady = 123;

}  // namespace

// Writes into the document it is given, so callers pass a copy and never the project's own
// document.
void PrepareShowForPreview(TIniFile* ini, int32_t slideCount)
{
    WriteDoc(ini, DocKey::Repeat, kRepeatModeStop);
    WriteDoc(ini, DocKey::SyncMode, true);
    WriteDoc(ini, DocKey::ManualShow, false);
    ClearEndActions(ini, slideCount);
    WriteDoc(ini, DocKey::DisableMusicRandom, true);
    WriteDoc(ini, DocKey::Accelerated, true);
    WriteDoc(ini, DocKey::PauseWhenInactive, false);
}

// ---- TKovPreviewSource ----

void TKovPreviewSource::SetPosition(int32_t ms, bool playing, int32_t extra)
{
    // Setting the same pair again is silent, which keeps repeated cursor events from reaching
    // OnPosition; a change of the playing flag alone still counts.
    if (ms == Position && playing == Playing)
        return;
    Position = ms;
    Playing = playing;
    if (OnPosition)
        OnPosition(this, playing, extra);
}

// ---- TProjectPreview ----

int32_t TProjectPreview::UpdateDepth = 0;

TProjectPreview::TProjectPreview(TKovProject* project)
    : Project(project ? project : GetCurrentProject())
{
    // Stored directly, so OnPosition is not called for the starting position.
    if (Project && Project->Slides)
        Position = Project->Slides->GetCurrentTime();
    Subscribe(true);
}

void TProjectPreview::Dispose()
{
    // The handler leaves the event list before Project is cleared and the base is disposed, so no
    // project event reaches a half-disposed source.
    Subscribe(false);
    Project = nullptr;
    TKovPreviewSource::Dispose();
}

void TProjectPreview::Subscribe(bool on)
{
    TEvents* events = GetProjectEvents();
    if (!events)
        return;
    if (!on) {
        events->RemoveHandler(this);
        return;
    }
    for (int32_t code : {kProjectBecameCurrent, kProjectUndoChanged, kProjectTimeCursor,
                         kProjectCurrentSlide})
        events->Add(code, this);
}

int32_t TProjectPreview::SlideAtTime(int32_t t) const
{
    if (!Project || !Project->Slides || Project->Slides->GetCount() == 0)
        return -1;
    const std::vector<int32_t>& starts = Project->Slides->GetStartTimes();
    const int32_t count = Project->Slides->GetCount();
    for (int32_t k = 0; k < count && k < int32_t(starts.size()); ++k) {
        // A span includes its start and excludes its end. With two slides and starts 0, 5000,
        // 9000, a time of 5000 gives slide 1, and so does 9500, because the last slide's limit
        // lies one past INT32_MAX. The limit is 64-bit so that this sum cannot overflow.
        const int64_t next = k + 1 < count && k + 1 < int32_t(starts.size())
                                 ? starts[size_t(k + 1)]
                                 : int64_t(INT32_MAX) + 1;
        if (starts[size_t(k)] <= t && t < next)
            return k;
    }
    return -1;
}

void TProjectPreview::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == kProjectBecameCurrent && dynamic_cast<TKovProject*>(sender)) {
        Project = GetCurrentProject();
        return;
    }
    // Events of other projects stop here, so the cases below can use slides without further
    // checks.
    if (!Project || sender != Project || !Project->Slides)
        return;
    TSlides* slides = Project->Slides;
    switch (code) {
    case kProjectUndoChanged:
        if (OnChange)
            OnChange(this, code, param);
        break;
    case kProjectCurrentSlide: {
        // The user picked a slide: the cursor goes just past its incoming transition.
        const int32_t index = slides->GetCurrentIndex();
        TSlide* slide = index >= 0 ? slides->GetItem(index) : nullptr;
        // With a start of 5000 and a transition of 800 the cursor goes to 5801, not playing. A
        // non-zero UpdateDepth means the playing cursor caused the change; moving it then would
        // make playback jump and stop.
        if (UpdateDepth == 0 && slide)
            slides->SetCurrentTime(slide->GetStartTime() + slide->GetEffectTime() + 1, false);
        break;
    }
    case kProjectTimeCursor: {
        const int32_t time = slides->GetCurrentTime();
        const bool playing = slides->GetCurrentTimeFlag();
        // Calls the base version by name: the override would set the project's cursor again
        // instead of storing the pair and notifying OnPosition.
        TKovPreviewSource::SetPosition(time, playing, 0);
        if (!playing)
            break;
        // Playing on into another slide makes it current, leaving the cursor where it is.
        ++UpdateDepth;
        const int32_t index = SlideAtTime(time);
        if (index >= 0 && index != slides->GetCurrentIndex())
            slides->SetCurrentIndex(index, true);
        --UpdateDepth;
        break;
    }
    default: break;
    }
}

void TProjectPreview::SetPosition(int32_t ms, bool playing, int32_t)
{
    if (Project && Project->Slides)
        Project->Slides->SetCurrentTime(ms, playing);
}

bool TProjectPreview::HasContent() const
{
    const std::optional<TShowTimes> times = ShowTimes();
    return times && times->Count() >= 1 && times->Length() != 0;
}

int32_t TProjectPreview::GetDuration() const
{
    return Project ? Project->GetShowDuration() : 0;
}

TRef<TIniFile> TProjectPreview::CreateShowIni() const
{
    // Having content implies that Project and its Slides exist, which the lines below rely on.
    if (!HasContent())
        return {};
    auto ini = New<TIniFile>();
    ini->Assign(Project->Document());
    PrepareShowForPreview(ini.Get(), Project->Slides->GetCount());
    return ini;
}

std::optional<TShowTimes> TProjectPreview::ShowTimes() const
{
    TSlides* slides = Project ? Project->Slides : nullptr;
    if (!slides || slides->GetCount() == 0)
        return std::nullopt;
    const std::vector<int32_t>& starts = slides->GetStartTimes();
    // The list must hold one entry more than there are slides, the extra one being the end of the
    // last slide. Any other size means no times, and so no content.
    if (starts.size() != size_t(slides->GetCount()) + 1)
        return std::nullopt;
    TShowTimes times;
    // Each slide ends where the next one starts: starts 0, 5000, 9000 become ends 5000, 9000.
    times.Ends.assign(starts.begin() + 1, starts.end());
    return times;
}

// ---- TFilePreview ----

void TFilePreview::Changed()
{
    if (OnChange)
        OnChange(this, 0, nullptr);
}

bool TFilePreview::Open(const UnicodeString& fileName, uint32_t background)
{
    if (fileName.empty()) {
        Clear();
        return false;
    }
    TMediaPreviewInfo info;
    // Splits 0x00RRGGBB into bytes, red first: 0x336699 gives 0x33, 0x66, 0x99.
    info.BackgroundColour[0] = uint8_t(background >> 16);
    info.BackgroundColour[1] = uint8_t(background >> 8);
    info.BackgroundColour[2] = uint8_t(background);
    bool built = false;
    try {
        built = CreateMediaPreviewProject(fileName, info, !IsVideoFile(fileName));
    } catch (...) {
        // An exception counts as a failed build, so the caller gets false and an emptied source.
        built = false;
    }
    if (!built || !info.Document) {
        Clear();
        return false;
    }
    return TakeResult(fileName, info);
}

bool TFilePreview::TakeResult(const UnicodeString& fileName, TMediaPreviewInfo& info)
{
    // Returns before anything is touched, so the previous file stays shown.
    if (!info.Document)
        return false;
    FileName = fileName;
    FDocument = std::move(info.Document);
    info.Document = nullptr;
    FDuration = info.Duration;
    if (FDuration <= 0)
        FDuration = info.Times.Length();  // the one slide's end as the creator wrote it
    Position = 0;
    Playing = false;
    // Comes after every field is set, because the OnChange handler may read the new show straight
    // away.
    Changed();
    return true;
}

void TFilePreview::Clear()
{
    // Taken before the fields are reset, so clearing an already empty source reports no change.
    const bool had = FDocument || !FileName.empty();
    FileName.clear();
    FDocument = nullptr;
    FDuration = 0;
    Position = 0;
    Playing = false;
    if (had)
        Changed();
}

bool TFilePreview::HasContent() const
{
    return FDocument && FDuration > 0;
}

int32_t TFilePreview::GetDuration() const
{
    return FDocument ? FDuration : 0;
}

TRef<TIniFile> TFilePreview::CreateShowIni() const
{
    if (!FDocument)
        return {};
    auto ini = New<TIniFile>();
    ini->Assign(FDocument.Get());
    return ini;
}

// ---- TAsyncPreviewCreator ----

TRef<TAsyncPreviewCreator> TAsyncPreviewCreator::Create()
{
    auto creator = New<TAsyncPreviewCreator>();
    creator->Start();
    return creator;
}

bool TAsyncPreviewCreator::Request(const UnicodeString& fileName)
{
    if (fileName.empty() || !FileExists(fileName))
        return false;
    Enter();
    // Only the latest name is kept; a build already running goes on, and its result is dropped in
    // HandleMessage if the names differ.
    WantedFile = fileName;
    Leave();  // the entry woke the worker
    return true;
}

void TAsyncPreviewCreator::Cancel()
{
    Enter();
    WantedFile.clear();
    Leave();
}

void TAsyncPreviewCreator::Execute()
{
    while (!Terminated()) {
        Enter();
        // Tests again after each wake-up, since waking alone doesn't mean there is a wish.
        // Termination also ends the wait, possibly with an empty name, hence the second check
        // after Leave.
        while (!Terminated() && WantedFile.empty())
            Wait();
        // WantedFile stays set during the build so that HandleMessage can tell whether this result
        // is still wanted. Building from the copy lets Request and Cancel take the monitor
        // meanwhile.
        CurrentFile = WantedFile;
        Leave();
        if (Terminated())
            break;
        FInfo = TMediaPreviewInfo{};
        const uint32_t background = BackgroundColor.load(std::memory_order_relaxed);
        FInfo.BackgroundColour[0] = uint8_t(background >> 16);
        FInfo.BackgroundColour[1] = uint8_t(background >> 8);
        FInfo.BackgroundColour[2] = uint8_t(background);
        bool built = false;
        try {
            built = Builder ? Builder(CurrentFile, FInfo)
                            : CreateMediaPreviewProject(CurrentFile, FInfo,
                                                        !IsVideoFile(CurrentFile));
        } catch (...) {
            built = false;
        }
        if (!built || !FInfo.Document) {
            // A file whose show cannot be built is not tried again and again: the wish goes,
            // unless a new one came meanwhile.
            Enter();
            if (WantedFile == CurrentFile)
                WantedFile.clear();
            Leave();
            FInfo = TMediaPreviewInfo{};
            continue;
        }
        if (!Terminated())
            Box()->Send(kPreviewReady, nullptr);
        FInfo = TMediaPreviewInfo{};  // a show nobody took goes here
    }
}

void TAsyncPreviewCreator::HandleMessage(int32_t code, TRefObject*&)
{
    if (code != kPreviewReady)
        return;
    Enter();
    // After Cancel the wish is empty and differs from the built name, so the result is dropped as
    // well.
    const bool wanted = CurrentFile == WantedFile;
    // Cleared before OnReady runs, so a new request made by the receiver is not wiped out, and the
    // worker doesn't build the same file twice.
    if (wanted)
        WantedFile.clear();
    Leave();
    // A wish that changed while the worker was busy: the worker takes the new one next.
    if (wanted && OnReady)
        OnReady(CurrentFile, FInfo);
}

}  // namespace kov

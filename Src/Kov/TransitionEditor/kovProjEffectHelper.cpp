// kovProjEffectHelper - the transitions page of the slide and project options.
#include "kovProjEffectHelper.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "kovEffectEditDlg.h"
#include "kovEffectFiles.h"
#include "ProgramTypes.h"
#include "qxFrameInputBox.h"
#include "qxFrameMessageBox.h"
#include "qxFrameTree2.h"
#include "winDialogs.h"
#include "qxFormServices.h"
#include "qxFrameDialogForm.h"
#include "qxFrameOptionsList.h"
#include "qxStringUtils.h"
#include "kovEffectHelper3.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "qxKovResourceManager.h"
#include "qxIniUndo.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxKovUserEffects.h"
#include "qxFrameShowViewer.h"
#include "qxKovFileAccessor2.h"
#include "qxKovSamplePictures.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxCaseFolding.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxFrameControls.h"
#include "qxIni.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxLocal.h"
#include "qxMenuServices.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include "qyStringUtils.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include <fmt/format.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <set>
#include <vector>

namespace kov {

namespace {

// Added before and after the transition in PreviewLoopWindow, so the loop shows a little of the
// still picture on both sides of it.
constexpr int32_t kPreviewMarginMs = 800;
constexpr int32_t kPreviewFirstSlideMs = 5000;
constexpr int32_t kNewestFormat = 34;
// Marks kept as text in ChangedNames under the transition's name. IsChanged accepts just this one,
// so ApplyChanges stores such entries; kLookedAt records that an entry was selected and must not
// replace a change mark.
constexpr int32_t kChangedByUser = 1;
constexpr int32_t kLookedAt = 2;
// Sizes at scale 1.0; LoadPreviewSize multiplies them by the screen scale when the settings hold
// no saved size.
constexpr int32_t kPreviewWidthDefault = 270;
constexpr int32_t kPreviewHeightDefault = 200;

uint32_t SteadyTick()
{
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the tick wraps after about 49.7 days. Compare ticks by
    // unsigned difference, as PreviewTick does: from 0xFFFFFF00 to 0x00000100 is still 512 ms.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A catalogue over a private copy of a catalogue file, every entry but "dissolve" unchecked.
void LoadCatalogue(const UnicodeString& file, TRef<TIniFile>& doc,
                   TRef<TKOVEffectManager>& catalogue)
{
    doc = New<TIniFile>();
    try {
        doc->LoadFromFile(file);  // a missing file leaves the catalogue empty
    } catch (const TCommonException&) {
        // A load that throws half way may have left sections behind; clearing makes a failed load
        // look the same as an empty catalogue.
        doc->Clear();
    }
    // The catalogue works on the document through a plain pointer, so the caller keeps both
    // references and must release the catalogue before the document, as Dispose does. The base
    // path is the folder of the file.
    catalogue = TRef<TKOVEffectManager>::Adopt(
        new TKOVUserEffectManager(new TIniEffectManagerData(doc.Get()),
                                  ExtractFilePath(file, false)));
    for (int32_t i = 0; i < catalogue->StoredCount(); ++i)
        if (TEffectProp* e = catalogue->GetEffect(i); e && e->GetName() != u"dissolve")
            e->Uncheck();
}

// The length of slide k (1-based) of a show: the difference of its end times, >= 0.
int32_t SlideLength(const TShowTimes& times, int32_t k)
{
    // Subtracts in 64 bits, so that extreme end times cannot overflow before the clamp. Slides
    // ending at 5000 and 12000 give slide 2 a length of 7000; end times that run backwards give 0.
    return int32_t(std::clamp<int64_t>(int64_t(EndOfSlide(times, k)) - EndOfSlide(times, k - 1),
                                       0, INT32_MAX));
}

}  // namespace

// Finds the stretch of the show that the preview repeats. With start 5000, a 2000 ms transition
// and a 7000 ms slide it runs from 4200 to 7800. If the slide lasts 1500 ms, the end is cut to
// 6500, so the loop does not run past the slide. A start of 0 keeps from at 0.
void PreviewLoopWindow(int32_t start, int32_t effectMs, int32_t slideMs, int32_t& from,
                       int32_t& to)
{
    // Widening the start makes the sums below 64-bit, so a late start plus a long transition
    // cannot overflow before the clamp.
    const int64_t x = start;
    to = int32_t(std::clamp<int64_t>(std::min(x + effectMs + kPreviewMarginMs, x + slideMs),
                                     INT32_MIN, INT32_MAX));
    from = int32_t(std::clamp<int64_t>(x - kPreviewMarginMs, 0, INT32_MAX));
}

TPreviewLayout PreviewLayoutFor(int32_t width, int32_t height, double scale)
{
    TPreviewLayout r;
    // The cast rounds down: scale 1.5 gives 7 pixels, not 8.
    r.BarHeight = int32_t(5 * scale);
    height -= r.BarHeight;
    r.ViewerWidth = std::max(width, 120);
    r.ViewerHeight = std::max(height, 90);
    r.BarTop = r.ViewerHeight;
    return r;
}

void TViewerProgress::Paint(TDrawSurfaceEx* surface)
{
    TFrameControl::Paint(surface);
    // The clamp belongs here because SetProgress stores its value as given, and ViewerPosition can
    // pass less than 0 or more than 1 when the viewer stands outside the loop window. A width of
    // 200 at 0.5 fills 100 pixels; a result of 0 draws no bar.
    const int32_t w = int32_t(std::lround(Width() * std::clamp(Progress, 0.0, 1.0)));
    if (w > 0)
        surface->FillRect({0, 0, w, Height()}, Color);
}

void TViewerProgress::SetProgress(double value)
{
    Progress = value;
    Invalidate();
}

TRef<TImage> PreviewEffectBufferImage(int32_t kind)
{
    return SamplePicture(kind);
}

// Builds the page in an order the later steps rely on: first the two catalogues, then the list,
// then the handlers, and last the splitter sizes, which need the list. The list is not filled
// here; Reload does that.
TKOVProjEffectHelper::TKOVProjEffectHelper(TFrameControl* host, bool forSlides,
                                           TKovProject* project, TIniFile* settings)
    : Host(host), Project(project), Settings(settings), ForSlides(forSlides)
{
    // The clock is a replaceable field, so the preview's waiting time can be driven by something
    // other than real time.
    Clock = &SteadyTick;
    ChangedNames = TRef<TIniSection>::Adopt(new TIniSection());
    LoadCatalogue(GetEffectStoreFileName(), StoreIni, StoreCatalogue);
    // Set after LoadCatalogue, which still has to uncheck the entries. From here on the store is a
    // source to copy from, and IsBuiltin uses it to tell which transitions may not be edited.
    StoreCatalogue->ReadOnly = true;
    LoadCatalogue(GetUserEffectsFileName(), UserIni, UserCatalogue);
    const TSize screen = ReadShowSize(Project->Document());
    // Its birth reference goes to the host, whose control tree frees it with the dialog (kept,
    // it held the list and everything below it alive after every run).
    List = HandToParent(
        new TKOVEffectHelper(host->CreateChildFrame(), forSlides, screen.Width, screen.Height,
                             kNewestFormat),
        u"transitions list");
    if (Settings)
        List->SetGroupStateSection(Settings->ForceSection(u"Transition"));
    // Lets the list look up a transition by name across the project, the user's catalogue and the
    // store, in the order FindStoredEntry sets.
    List->OnGetSourceEffect = [this](const UnicodeString& name) { return FindStoredEntry(name); };
    List->OnContextMenu = [this](TFrameControl* sender, int32_t x, int32_t y) {
        if (OnPopupMenu)
            OnPopupMenu(sender, x, y);
        else
            ShowContextMenu(x, y);
    };
    // Both events end in SelectionChanged through HandleEvent, which also decides by the event and
    // the mode whether the page counts as modified.
    List->GetEvents()->Add(fcChange, this);
    List->GetEvents()->Add(fcActiveControlChanged, this);
    List->SetBoundsRect({0, 0, host->Width(), host->Height()});
    // The host's resize keeps the list as large as the host, and its update event is the tick that
    // PreviewTick waits on.
    host->GetEvents()->Add(fcResize, this);
    host->GetEvents()->Add(fcUpdate, this);
    if (TControlStyles* styles = host->GetStyles())
        List->ViewerPanel->SetColor(styles->DlgFone);
    if (ForSlides) {
        // The transition time is limited by the shortest selected slide: slides of 5000 and 3000
        // ms give 3000. With no slide selected the value stays at INT32_MAX, which leaves the time
        // practically unlimited.
        int32_t least = INT32_MAX;
        for (int32_t i = 0; i < Project->Slides->GetCount(); ++i)
            if (TSlide* s = Project->Slides->GetItem(i); s->IsSelected())
                least = std::min(least, s->GetDuration());
        List->MaxTime = least;
    }
    LoadPreviewSize();
}

double TKOVProjEffectHelper::ScreenScale()
{
    // Without a host or its styles the scale is 1.0, so callers need no check of their own.
    TControlStyles* styles = Host ? Host->GetStyles() : nullptr;
    return styles ? styles->ScaleX : 1.0;
}

void TKOVProjEffectHelper::LoadPreviewSize()
{
    if (!Settings || !List)
        return;
    const double s = ScreenScale();
    // Only the default is scaled: at 1.5 the width starts at 405. A saved value is used as it
    // stands, because SavePreviewSize writes the splitter positions without dividing by the scale.
    const int32_t x = Settings->ReadInteger(u"FormOpt", u"PreviewWidth",
                                            int32_t(kPreviewWidthDefault * s));
    const int32_t y = Settings->ReadInteger(u"FormOpt", u"PreviewHeght",
                                            int32_t(kPreviewHeightDefault * s));
    List->SetSplitterPositions(x, y);
}

void TKOVProjEffectHelper::SavePreviewSize()
{
    if (!Settings || !List)
        return;
    const TPoint p = List->GetSplitterPositions();
    Settings->WriteInteger(u"FormOpt", u"PreviewWidth", p.X);
    // The key keeps the spelling earlier versions saved it under.
    Settings->WriteInteger(u"FormOpt", u"PreviewHeght", p.Y);
}

// Shows or pauses the preview, creating the viewer the first time it is shown. PlayPreview calls
// back into this method once it has opened a show; by then Viewer is set, so the nested call takes
// the first branch and the recursion ends there.
void TKOVProjEffectHelper::SetPreviewShown(bool shown)
{
    // Must be set before anything else, because PlayPreview passes this field to the nested call.
    PreviewShown = shown;
    if (Viewer) {
        // The qualified name selects the control's own move to the point (1, 0). It has nothing to
        // do with the viewer's Position, which is a time in the show.
        Viewer->TFrameControl::SetPosition(1, 0);
        LayoutViewer(List->ViewerPanel->Width(), List->ViewerPanel->Height());
    } else if (shown) {
        CreateViewer();
        if (!KeepViewerPreview)
            PlayPreview();
        // Checked again because the fcDestroy handler may have cleared the pointer in the
        // meantime. The viewer is also made visible when PlayPreview stopped early for want of a
        // selected transition.
        if (Viewer) {
            Viewer->SetVisible(true);
            Viewer->TFrameControl::SetPosition(1, 0);
            LayoutViewer(List->ViewerPanel->Width(), List->ViewerPanel->Height());
        }
    }
    // Paused should be the opposite of shown, so equal values mean the state is out of step. When
    // they already differ, the viewer is left alone and playback is not disturbed.
    if (Viewer && Viewer->Paused == shown)
        Viewer->SetPaused(!shown);
}

void TKOVProjEffectHelper::CreateViewer()
{
    TFramePanel* panel = List->ViewerPanel;
    // The bar is a separate control that can outlive a viewer, so it is made anew only when its
    // own fcDestroy has cleared the pointer.
    if (!Progress) {
        Progress =
            HandToParent(new TViewerProgress(panel->CreateChildFrame()), u"viewer progress");
        // The OR sets the alpha byte to 255, so the bar is painted opaque whatever alpha the style
        // colour carries.
        if (TControlStyles* styles = Host->GetStyles())
            Progress->Color = styles->SelFone | 0xFF000000u;
        Progress->GetEvents()->Add(fcDestroy, this);  // the tree may free it with the viewer
    }
    TRef<TFrameShowViewer> viewer = CreateShowViewer(panel);
    Viewer = viewer.Get();  // the tree holds it
    // The samples are decoded and made 32-bit here, once: the slide loader's thread then only
    // copies their bytes (it converts no pixel formats while this thread paints).
    TRef<TImage> samples[2];
    // Kinds count from 1 and the array from 0. A sample that cannot be had leaves its slot empty,
    // and EffectResource then returns an empty reference for that kind.
    for (int32_t kind = 1; kind <= 2; ++kind) {
        TRef<TImage> picture = SamplePicture(kind);
        TBitmap* b = picture ? picture->GetBitmap() : nullptr;
        if (!b)
            continue;
        TRef<TSysBitmap> copy = CreateSysBitmap(b->Width(), b->Height(), A8R8G8B8);
        copy->CopyFrom(b);
        samples[kind - 1] = CreateImageFromBitmap(copy.Get(), true, u"sample.jpg");
    }
    // The images are captured by value and this is not captured, so the callback keeps the
    // pictures alive by itself and touches no member of the helper from the loader's thread.
    Viewer->EffectResource = [a = samples[0], b = samples[1]](int32_t kind) {
        return kind == 1 ? a : kind == 2 ? b : TRef<TImage>();
    };
    // This callback does capture the helper, so Dispose must clear it before the helper goes away.
    Viewer->OnPositionChanged = [this](TRefObject*) {
        if (Viewer)
            ViewerPosition(Viewer->Position);
    };
    Viewer->GetEvents()->Add(fcDestroy, this);
    Viewer->GetEvents()->Add(fcClick, this);
    LayoutViewer(panel->Width(), panel->Height());
    // Removing first keeps the handler registered once when a second viewer is created on the same
    // panel; otherwise each resize would be handled twice.
    panel->GetEvents()->RemoveHandler(this);
    panel->GetEvents()->Add(fcResize, this);
}

void TKOVProjEffectHelper::LayoutViewer(int32_t width, int32_t height)
{
    const TPreviewLayout l = PreviewLayoutFor(width, height, ScreenScale());
    if (Viewer) {
        // Two sizes, so that the viewer always hears of a resize.
        Viewer->SetSize(l.ViewerWidth, l.ViewerHeight - 1);
        Viewer->SetSize(l.ViewerWidth, l.ViewerHeight);
    }
    if (Progress)
        Progress->SetBoundsRect({0, l.BarTop, l.ViewerWidth, l.BarTop + l.BarHeight});
}

// Turns the viewer's time into progress and closes the loop. In a window from 4200 to 7800,
// position 6000 gives 1800 / 3600 = 0.5. An empty window skips the division.
void TKOVProjEffectHelper::ViewerPosition(int32_t ms)
{
    if (PreviewEnd > PreviewStart && Progress)
        Progress->SetProgress(double(ms - PreviewStart) / double(PreviewEnd - PreviewStart));
    // Past the end the viewer jumps back to the start of the window. Passing on its present Paused
    // state keeps a paused preview paused.
    if (ms > PreviewEnd && Viewer)
        Viewer->SetPositionEx(PreviewStart, Viewer->Paused);
}

// Writes the selected transition into the preview project and opens it in the viewer at the start
// of the loop window. PreviewBuilds counts each prepared preview, even with no viewer to show it;
// PreviewOpens counts those that were opened.
void TKOVProjEffectHelper::PlayPreview()
{
    if (!PreparePreview())
        return;
    ++PreviewBuilds;
    if (!Viewer)
        return;
    // Playback stops before the document under the viewer is replaced. SetPreviewShown at the end
    // starts it again if the preview is meant to be shown.
    Viewer->SetPaused(true);
    TFileAccessorIntf* files = Accessor ? Accessor : DefaultFileAccessor();
    // The preview's times as it was made: the viewer does not walk them again.
    Viewer->OpenShowEx(files, Preview->Doc.Get(), false, true, PreviewStart, &Preview->Times);
    ++PreviewOpens;
    SetPreviewShown(PreviewShown);
}

// Takes the helper apart in dependency order. The sizes are saved while the list can still report
// them, the handlers and the position callback come off next, and the catalogues go before the
// documents they work on. The base class comes last.
void TKOVProjEffectHelper::Dispose()
{
    SavePreviewSize();
    if (Viewer) {
        Viewer->SetPaused(true);
        Viewer->OnPositionChanged = nullptr;
        // Viewer is a plain pointer into the control tree. The handler is removed before the
        // pointer is cleared, since afterwards there is no way left to reach the control and its
        // later events would still arrive here.
        Viewer->GetEvents()->RemoveHandler(this);
        Viewer = nullptr;
    }
    if (Progress) {
        Progress->GetEvents()->RemoveHandler(this);
        Progress = nullptr;
    }
    if (Host)
        Host->GetEvents()->RemoveHandler(this);
    if (List) {
        List->GetEvents()->RemoveHandler(this);
        List->ViewerPanel->GetEvents()->RemoveHandler(this);
        List->OnContextMenu = nullptr;
    }
    Preview.Reset();
    UserCatalogue.Reset();
    StoreCatalogue.Reset();
    UserIni.Reset();
    StoreIni.Reset();
    ChangedNames.Reset();
    TEventHandler::Dispose();
}

// Sorts events by their sender, and each recognised sender returns at once, so one event is
// handled in one place. Viewer and Progress belong to the control tree; their fcDestroy events
// clear the pointers here, which is why the rest of the class tests them before use.
void TKOVProjEffectHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    (void)param;
    if (auto* menu = dynamic_cast<TMenuDesc*>(sender)) {
        if (code == fcClick)
            ExecuteMenuItem(menu);
        return;
    }
    if (Progress && sender == Progress) {
        if (code == fcDestroy)
            Progress = nullptr;
        return;
    }
    if (Viewer && sender == Viewer) {
        if (code == fcDestroy)
            Viewer = nullptr;
        else if (code == fcClick)
            Viewer->SetPaused(!Viewer->Paused);
        return;
    }
    if (List && sender == List->ViewerPanel) {
        if (code == fcResize)
            LayoutViewer(List->ViewerPanel->Width(), List->ViewerPanel->Height());
        return;
    }
    if (sender == Host) {
        if (code == fcResize && List)
            List->SetBoundsRect({0, 0, Host->Width(), Host->Height()});
        else if (code == fcUpdate)
            PreviewTick();
        return;
    }
    if (sender == List && (code == fcChange || code == fcActiveControlChanged)) {
        // The list is locked while Reload fills it, and changes raised during that time are not
        // the user's.
        if (List->IsLocked())
            return;
        SelectionChanged();
        // On the slides' page moving to another transition is itself the edit, since ApplyChanges
        // gives the selected one to the slides. On the project's page moving the selection decides
        // nothing, so just fcChange counts.
        if (code == fcChange || ForSlides)
            List->Modified = true;
    }
}

TEffectProp* TKOVProjEffectHelper::FindStoredEntry(const UnicodeString& name)
{
    // The project comes first, so its own version of a transition wins over one of the same name
    // in the user's catalogue, and that one over the store's.
    if (TEffectProp* e = Project->Effects->FindStoredEffect(name))
        return e;
    if (TEffectProp* e = UserCatalogue->FindStoredEffect(name))
        return e;
    return StoreCatalogue->FindStoredEffect(name);
}

bool TKOVProjEffectHelper::GetModified() const
{
    return List && List->Modified;
}

// Fills the list from the three catalogues and selects what the slides use at present. The lock
// spans the whole fill, so that HandleEvent ignores the events it raises.
void TKOVProjEffectHelper::Reload()
{
    List->Lock();
    List->Reset();
    List->ImportCatalogue(StoreCatalogue.Get(), false, false);
    List->ImportCatalogue(UserCatalogue.Get(), false, true);
    List->ImportCatalogue(Project->Effects, true, true);
    // A slide on the project's default plays none when the project ticks no transition (a
    // style's slides come on the default): its page says so, as its tile's 0.0 does.
    List->DefaultPlaysNone = ForSlides && !Project->Effects->HasCheckedEffect();
    // The rows must exist before SelectSlidesTransition can select one of them.
    List->Rebuild();
    if (ForSlides)
        SelectSlidesTransition();
    List->Unlock();
    // Cleared as the last step, so that nothing the fill has set counts as an edit.
    List->Modified = false;
}

// Selects the transition the selected slides share. Slides without one are passed over: fade,
// none, fade selects fade, while fade and wipe count as mixed and select nothing. Names are
// compared without regard to case.
void TKOVProjEffectHelper::SelectSlidesTransition()
{
    UnicodeString name;
    TEffectProp* first = nullptr;
    bool mixed = false;
    for (int32_t i = 0; i < Project->Slides->GetCount() && !mixed; ++i) {
        if (!Project->Slides->GetItem(i)->IsSelected())
            continue;
        TEffectProp* e = Project->Effects->GetSlideEffect(0, i);
        if (!e)
            continue;
        if (!first) {
            first = e;
            name = e->GetName();
        } else if (!SameText(e->GetName(), name)) {
            mixed = true;
        }
    }
    // A slide without a time of its own keeps the catalogues' default.
    if (first && first->GetTime() > 0) {
        const UnicodeString time = IntToStr(first->GetTime());
        List->GlobalEffects->SetDefaultTime(time);
        List->ProjectEffects->SetDefaultTime(time);
    }
    // With mixed transitions the selection is cleared, and ApplyChanges then leaves the slides'
    // transitions as they are, because it assigns one only when something is selected. The default
    // time has already been taken from the first slide found.
    if (mixed) {
        List->SelectEffect(u"");
        return;
    }
    // The slide's own settings go into the catalogue before the selection, so that the selected
    // entry shows them and not the stored ones.
    if (first)
        List->ApplyToCatalogue(first);
    List->SelectEffect(name);
}

// Starts the wait for a new preview and notes the entry as looked at. The preview itself is built
// later, in PreviewTick.
void TKOVProjEffectHelper::SelectionChanged()
{
    // Each new selection restarts the wait, so running through the list with the arrow keys builds
    // one preview at the end and not one for each row.
    SelectTick = Clock();
    // While a preview is pending an update is already on its way, so the host is asked just once;
    // a further selection merely moves SelectTick.
    if (!PreviewPending) {
        if (!UpdateQueued) {
            UpdateQueued = true;
            Host->QueueUpdate();
        }
        PreviewPending = true;
    }
    if (TEffectProp* e = List->GetSelectedEffect()) {
        TIniItem* key = TIniList::ForceKey(ChangedNames.Get(), e->GetName());
        // A change mark must survive a later visit to the same entry; otherwise ApplyChanges would
        // no longer store the edit.
        if (TIniItem::GetInteger(key, 0) != kChangedByUser)
            TIniItem::SetValue(key, IntToStr(kLookedAt));
    }
    if (!Preview)
        BuildPreviewProject();
}

// Runs on the host's update event and asks for another one until the selection has rested for
// kPreviewRestMs. While Frozen is set it neither plays nor asks again.
void TKOVProjEffectHelper::PreviewTick()
{
    if (Frozen)
        return;
    // The unsigned difference stays right when the 32-bit tick wraps between the selection and
    // now.
    if (UpdateQueued && uint32_t(Clock() - SelectTick) >= kPreviewRestMs) {
        UpdateQueued = false;
        PlayPreview();
        PreviewPending = false;
    }
    if (UpdateQueued)
        Host->QueueUpdate();
}

// Makes the small project the preview plays. On the slides' page it is built around the current
// slide and its transition; on the project's page the first slide gets a fixed length, so that the
// default transition follows at a known time.
void TKOVProjEffectHelper::BuildPreviewProject()
{
    TIniFile* ini = Project->Document();
    if (ForSlides) {
        // With no slides the current index is not asked for; n stays 0, the test below fails, and
        // the preview is built with a null transition.
        const int32_t n = Project->Slides->GetCount() ? Project->Slides->GetCurrentIndex() : 0;
        TIniList* effect = nullptr;
        if (n < Project->Slides->GetCount())
            effect = Project->Slides->GetItem(n)->GetEffectObject();
        // The slides' times as the editor holds them, not walked again from the document.
        Preview = BuildSlidePreviewProject(ini, SlideTimesOf(Project), n, effect);
    } else {
        Preview = BuildDefaultPreviewProject(ini, kPreviewFirstSlideMs);
    }
}

void TKOVProjEffectHelper::DropPreviewProject()
{
    // The next SelectionChanged or PreparePreview finds no preview project and builds a new one
    // from the document as it is then.
    Preview.Reset();
}

void TKOVProjEffectHelper::SyncPreviewScreenSize()
{
    // Nothing to do without a preview project: one built later starts from the project's document
    // anyway.
    if (!Preview)
        return;
    WriteShowSize(Preview->Doc.Get(), ReadShowSize(Project->Document()));
}

// Puts the selected transition into the preview project and works out the loop window. Returns
// false, leaving the window as it was, when nothing is selected or the list cannot prepare the
// entry.
bool TKOVProjEffectHelper::PreparePreview()
{
    TEffectProp* selected = List->GetSelectedEffect();
    if (!selected)
        return false;
    if (!Preview)
        BuildPreviewProject();
    // A short-lived catalogue over the preview's document: what is set through it is written for
    // the viewer to read, while the real project stays untouched.
    auto p = New<TKOVEffectManager>(new TIniEffectManagerData(Preview->Doc.Get()));
    p->VirtualEntries = false;
    const UnicodeString name = selected->GetName();
    TEffectProp* s = List->PrepareEffect(name, true);
    if (!s)
        return false;
    const bool oneSlide = p->GetSlideCount(0) < 2;
    int32_t start = 0;
    TEffectProp* entry = p->FindStoredEffect(name);
    if (ForSlides) {
        if (entry) {
            // CopyFrom brings the check marks of the list's entry along. The preview's own marks
            // are put aside and restored, so that previewing one slide does not alter which
            // transitions the preview project has ticked.
            TRef<TIniSection> checks = TRef<TIniSection>::Adopt(new TIniSection());
            entry->SaveCheckState(checks.Get());
            entry->CopyFrom(s, true);
            entry->LoadCheckState(checks.Get());
        } else if ((entry = p->AddCustomEffect())) {
            entry->CopyFrom(s, true);
            entry->Uncheck();
        }
        // With two or more slides the transition belongs to the second one (index 1) and starts
        // where the first ends. With a single slide it belongs to index 0 and starts at time 0.
        const int32_t slide = oneSlide ? 0 : 1;
        p->SetSlideEffect(0, slide, s, true);
        p->SetSlideEffectTime(0, slide, s->GetTime());
        start = oneSlide ? 0 : EndOfSlide(Preview->Times, 1);
        for (int32_t i = 0; i < p->StoredCount(); ++i)
            if (TEffectProp* e = p->GetEffect(i); e && !List->FindEffect(e->GetName()))
                e->Uncheck();
    } else {
        // On the project's page the selected transition has to be the sole ticked one, or a slide
        // on the default could play another. All are unchecked first, then the selected one is
        // checked below.
        for (int32_t i = 0; i < p->StoredCount(); ++i)
            if (TEffectProp* e = p->GetEffect(i))
                e->Uncheck();
        if (!entry)
            entry = p->AddCustomEffect();
        if (entry) {
            entry->CopyFrom(s, true);
            if (!entry->IsChecked())
                entry->SetChecked(kEffectChecked);
        }
        if (s->Owner)
            p->SetDefaultTime(s->Owner->GetDefaultTimeText());
        start = EndOfSlide(Preview->Times, 1);
    }
    // SlideLength counts slides from 1, while the slide index above counts from 0. So 2 here is
    // the same slide as index 1, the one the transition leads into.
    const int32_t length = SlideLength(Preview->Times, oneSlide ? 1 : 2);
    PreviewLoopWindow(start, s->GetTime(), length, PreviewStart, PreviewEnd);
    return true;
}

bool TKOVProjEffectHelper::IsChanged(const UnicodeString& name)
{
    // An unlisted name reads as empty text and a merely visited one as the looked-at mark; neither
    // equals the change mark.
    return TIniList::ReadString(ChangedNames.Get(), name, u"") == IntToStr(kChangedByUser);
}

// Tells the undo store which sections an entry owns. Each variant names its section by number or
// text: a variant with the value 12 lives in section effect_12. The names come from the entry
// itself, so call this before the entry is deleted.
void TKOVProjEffectHelper::MarkEntrySections(TEffectProp* entry)
{
    if (!entry || !Project->Undo)
        return;
    for (int32_t v = 0; v < entry->GetVariantCount(); ++v)
        if (TIniItem* key = entry->GetVariantSlide(v))
            Project->Undo->MarkSectionChanged(u"effect_" + TIniItem::GetValue(key));
}

// Writes an entry into another catalogue under the same name, replacing the one there or adding a
// new one. With keepChecks the target's check marks survive the copy, and a newly added entry ends
// up unchecked; without it the marks come over from the source.
void TKOVProjEffectHelper::StoreEntry(TEffectProp* entry, TKOVEffectManager* target,
                                      bool keepChecks)
{
    if (!entry || !target)
        return;
    const UnicodeString folder = IncludeTrailingBackslash(target->GetBasePath());
    // File references are resolved against the target's folder before the copy, so that the copied
    // entry does not point into a place relative to its old catalogue.
    ResolveEffectRefs(entry, nullptr, folder);
    TEffectProp* d = target->FindStoredEffect(entry->GetName());
    const bool copyAll = d == nullptr;
    TRef<TIniSection> checks;
    if (copyAll) {
        d = target->AddCustomEffect();
        if (!d)
            return;
    } else if (keepChecks) {
        checks = TRef<TIniSection>::Adopt(new TIniSection());
        d->SaveCheckState(checks.Get());
    }
    d->CopyFrom(entry, true);
    // The copy has just brought in the source's marks. They are wiped first, and the marks saved
    // from the previous entry, if there was one, are loaded back below.
    if (keepChecks)
        d->Uncheck();
    // Files are copied along just for an entry that is new to the target.
    if (copyAll)
        CopyEffectFilesToStore(d, nullptr, u"/", target->GetBasePath());
    if (checks)
        d->LoadCheckState(checks.Get());
    d->Save();
    if (keepChecks)
        MarkEntrySections(d);
}

// Carries the list's state into the project and the user's catalogue. The order matters: entries
// are stored first, then the slides get their transition, and only then are unused entries and
// leftover sections removed, because the clean-up judges by what the slides and entries refer to.
// The user's catalogue is changed in memory here; SaveUserCatalogue writes it to disk.
void TKOVProjEffectHelper::ApplyChanges()
{
    TKOVEffectManager* project = Project->Effects;
    std::set<UnicodeString> saved;
    // Names are folded to lower case for the sets, so that Fade and fade count as one transition.
    auto folded = [](const UnicodeString& n) { return LowerCase(n); };
    // 1. The global list: changed entries into the user catalogue; chosen ones (or ones the
    // project keeps) into the project.
    TKOVEffectManager* global = List->GlobalEffects.Get();
    for (int32_t i = 0; i < global->StoredCount(); ++i) {
        TEffectProp* e = global->GetEffect(i);
        if (!e)
            continue;
        const UnicodeString name = e->GetName();
        if (IsChanged(name)) {
            // The user's catalogue is a library, not a choice: its copy is unchecked right after
            // storing, since ticks belong to a project.
            StoreEntry(e, UserCatalogue.Get(), false);
            if (TEffectProp* u = UserCatalogue->FindStoredEffect(name))
                u->Uncheck();
        }
        TEffectProp* own = project->FindStoredEffect(name);
        // An entry the project already holds is refreshed from the list even when it is not
        // ticked, so that an edit made in the global list also reaches the project's copy.
        if (e->IsChecked() || own) {
            saved.insert(folded(name));
            TRef<TIniSection> checks;
            if (own) {
                // The project's marks have to be saved before StoreEntry, which copies the list's
                // marks over them.
                checks = TRef<TIniSection>::Adopt(new TIniSection());
                own->SaveCheckState(checks.Get());
            }
            StoreEntry(e, project, false);
            // Choosing a transition for some slides must not change the project's ticked set. An
            // entry that was there gets its old marks back, and one just added is left unticked.
            // On the project's page the list's marks stand.
            if (ForSlides) {
                TEffectProp* now = project->FindStoredEffect(name);
                if (now && checks)
                    now->LoadCheckState(checks.Get());
                else if (now)
                    now->Uncheck();
            }
        }
    }
    // 2. The project's own entries the user changed.
    TKOVEffectManager* local = List->ProjectEffects.Get();
    for (int32_t i = 0; i < local->StoredCount(); ++i) {
        TEffectProp* e = local->GetEffect(i);
        if (!e || !IsChanged(e->GetName()))
            continue;
        // The set of saved names is not consulted here, so a changed entry of the project's own
        // list overwrites what step 1 may have stored under that name. It is noted for step 3.
        saved.insert(folded(e->GetName()));
        StoreEntry(e, project, ForSlides);
    }
    // 3. Transitions of slides the user changed but nothing above stored.
    for (int32_t i = 0; i < project->GetSlideCount(0); ++i) {
        TEffectProp* e = project->GetSlideEffect(0, i);
        if (!e)
            continue;
        const UnicodeString name = e->GetName();
        // Skips names that steps 1 and 2 have dealt with, and notes new ones, so ten slides with
        // the same transition store it once.
        if (!IsChanged(name) || saved.count(folded(name)))
            continue;
        if (TEffectProp* known = List->FindEffect(name)) {
            saved.insert(folded(name));
            StoreEntry(known, project, true);
        }
    }
    // 4. The choice itself.
    if (ForSlides) {
        if (TEffectProp* s = List->GetSelectedEffect()) {
            const UnicodeString name = s->GetName();
            for (int32_t i = 0; i < Project->Slides->GetCount(); ++i) {
                if (!Project->Slides->GetItem(i)->IsSelected())
                    continue;
                // The project must hold an entry of this name before a slide refers to it. The
                // first selected slide adds it from the store or the user's catalogue, and the
                // following slides find it already there.
                if (!project->FindStoredEffect(name) && !project->GetVirtualEffect(name)) {
                    TEffectProp* stored = StoreCatalogue->FindStoredEffect(name);
                    if (!stored)
                        stored = UserCatalogue->FindStoredEffect(name);
                    if (stored)
                        if (TEffectProp* made = project->AddCustomEffect())
                            made->CopyFrom(stored, true);
                }
                project->SetSlideEffect(0, i, s, true);
                // The transition is kept in the slide's own section, so that section is the one
                // undo has to know about.
                if (Project->Undo)
                    Project->Undo->MarkSectionChanged(
                        Project->Slides->GetItem(i)->GetSection()->GetName());
            }
        }
    } else {
        project->SetDefaultTime(local->GetDefaultTimeText());
    }
    // 5. User entries the list no longer holds.
    for (int32_t i = UserCatalogue->StoredCount() - 1; i >= 0; --i)
        if (TEffectProp* u = UserCatalogue->GetEffect(i); u && !global->FindStoredEffect(u->GetName()))
            UserCatalogue->DeleteEffect(u);
    // 6, 7. Project entries nobody uses that the stores hold, and entries the list lost.
    std::set<UnicodeString> used;
    // In use means named by a slide or ticked for the project. This is read after step 4, so the
    // new choice counts and the transition it replaced does not.
    for (int32_t i = 0; i < project->GetSlideCount(0); ++i)
        if (TEffectProp* e = project->GetSlideEffect(0, i))
            used.insert(folded(e->GetName()));
    for (int32_t i = 0; i < project->StoredCount(); ++i)
        if (TEffectProp* e = project->GetEffect(i); e && e->IsChecked())
            used.insert(folded(e->GetName()));
    // Collected first and deleted afterwards, because deleting inside the index loop would move
    // the entries under it.
    std::vector<TEffectProp*> drop;
    for (int32_t i = 0; i < project->StoredCount(); ++i) {
        TEffectProp* e = project->GetEffect(i);
        if (!e)
            continue;
        const UnicodeString name = e->GetName();
        // An entry missing from the list was removed by the user and goes even if a slide still
        // names it. A spare one goes because the store or the user's catalogue can supply it
        // again: an unticked copy of wipe that no slide uses is dropped when the store has wipe.
        const bool unknown = !List->FindEffect(name);
        const bool spare = !used.count(folded(name)) &&
                           (StoreCatalogue->FindStoredEffect(name) ||
                            UserCatalogue->FindStoredEffect(name));
        if (unknown || spare)
            drop.push_back(e);
    }
    for (TEffectProp* e : drop) {
        // Marked before the deletion, since the section names are read from the entry's variants.
        MarkEntrySections(e);
        project->DeleteEffect(e);
    }
    // 8. Transition slides no entry names any more.
    std::set<UnicodeString> keep;
    // Gathers the sections the remaining entries still name, after the deletions above, so that
    // the sections of deleted entries are left out and become orphans.
    for (int32_t i = 0; i < project->StoredCount(); ++i)
        if (TEffectProp* e = project->GetEffect(i))
            for (int32_t v = 0; v < e->GetVariantCount(); ++v)
                if (TIniItem* key = e->GetVariantSlide(v))
                    keep.insert(folded(u"effect_" + TIniItem::GetValue(key)));
    TIniFile* ini = Project->Document();
    std::vector<TIniSection*> orphans;
    TSectionList* sections = ini->SectionList();
    for (int32_t i = 0; i < TObjectList::GetCount(sections); ++i) {
        TIniSection* s = sections->GetSection(i);
        const UnicodeString n = s ? s->GetName() : UnicodeString();
        // The prefix effect_ is 7 characters long; a shorter name fails the first test. Both sides
        // are folded, so a difference in case does not make a used section look orphaned.
        if (n.size() >= 7 && SameText(n.substr(0, 7), u"effect_") && !keep.count(folded(n)))
            orphans.push_back(s);
    }
    for (TIniSection* s : orphans) {
        if (Project->Undo)
            Project->Undo->MarkSectionChanged(s->GetName());
        // The section is freed here just when Detach hands it over. Its name was given to undo
        // before that, while the section still existed.
        if (s->Detach())
            Free(s);
    }
    // 9. Project mode: the checks of the project's entries as the list has them.
    if (!ForSlides) {
        // Done last, because the earlier steps copy entries and their marks about. Entries the
        // project no longer holds are skipped.
        for (int32_t i = 0; i < local->StoredCount(); ++i) {
            TEffectProp* e = local->GetEffect(i);
            TEffectProp* own = e ? project->FindStoredEffect(e->GetName()) : nullptr;
            if (!own)
                continue;
            TRef<TIniSection> checks = TRef<TIniSection>::Adopt(new TIniSection());
            e->SaveCheckState(checks.Get());
            own->LoadCheckState(checks.Get());
        }
    }
}

void TKOVProjEffectHelper::SaveUserCatalogue()
{
    const UnicodeString file = GetUserEffectsFileName();
    bool saved = false;
    try {
        // The folder is created first, and the file is written only if that worked. A false result
        // and an exception from either call both end in the one error below, which names the file.
        saved = ForceDirectories(ExtractFilePath(file, false)) && UserIni->SaveToFile(file);
    } catch (const TCommonException&) {
        saved = false;
    }
    if (!saved)
        throw EFileWriteError(fmt::format("cannot write the user transitions \"{}\"",
                                          UnicodeToUTF8(file)));
}

// Stores the list's group states in the project's Effects section, one group for the global and
// one for the local side, and then drops keys that no longer matter. Without group states the
// document is not touched.
void TKOVProjEffectHelper::SaveGroupStates()
{
    if (!List->GroupStates)
        return;
    TIniSection* effects = Project->Document()->ForceSection(u"Effects");
    struct TSide { const char16_t* Name; std::vector<TKOVEffectManager*> Catalogues; };
    const TSide sides[] = {
        {u"global", {StoreCatalogue.Get(), UserCatalogue.Get()}},
        {u"local", {Project->Effects}},
    };
    for (const TSide& side : sides) {
        TIniObject* target = effects->FindObject(side.Name);
        if (!target)
            target = TIniObject::Create(effects, side.Name, u"group");
        // Emptied even when the list has no states for this side, so that states from an earlier
        // run do not linger.
        target->Clear();
        if (TIniObject* states = List->GroupStates->FindObject(side.Name))
            target->Assign(states);
        std::set<UnicodeString> groups;
        for (TKOVEffectManager* c : side.Catalogues)
            for (int32_t i = 0; i < c->StoredCount(); ++i)
                if (TEffectProp* e = c->GetEffect(i))
                    groups.insert(e->GetValue(DocKey::EffectGroup.Name));
        // Goes backwards, since items are freed on the way. A key stays if its value is 1 and one
        // of this side's catalogues still has an entry in that group; the group name must match
        // exactly, including case.
        for (int32_t i = target->Count() - 1; i >= 0; --i) {
            TIniItem* item = target->Items(i);
            if (!item->IsKey())
                continue;
            if (TIniItem::GetValue(item) != u"1" || !groups.count(item->GetName()))
                Free(item);
        }
    }
}

// ---- context menu commands ----

UnicodeString TKOVProjEffectHelper::PanelText(const UnicodeString& key, const UnicodeString& def)
{
    // Looks in the Effects section and then in Common. Getting the default back is taken to mean
    // not found, so a translation that equals the default also leads to the second lookup, which
    // can at worst return the default again.
    const UnicodeString text = GetTranslation(u"Effects", key, def);
    return text == def ? GetTranslation(u"Common", key, def) : text;
}

bool TKOVProjEffectHelper::IsBuiltin(const UnicodeString& name)
{
    // Built-in means the store has an entry of that name, whichever catalogue the entry at hand
    // lies in. An empty name, or a store already released by Dispose, gives false.
    return !name.empty() && StoreCatalogue && StoreCatalogue->FindStoredEffect(name);
}

namespace {
// The names of the stored entries of catalogue in group (ignoring case).
std::vector<UnicodeString> NamesInGroup(TKOVEffectManager* catalogue, const UnicodeString& group)
{
    // Returns copies of the names and not entries, so RemoveCategory can delete while it walks the
    // result. Virtual entries are passed over.
    std::vector<UnicodeString> names;
    if (!catalogue)
        return names;
    for (int32_t i = 0, n = catalogue->GetCount(); i < n; ++i) {
        if (catalogue->IsVirtualIndex(i))
            continue;
        TEffectProp* e = catalogue->GetEffect(i);
        if (e && SameText(e->GetValue(DocKey::EffectGroup.Name), group))
            names.push_back(e->GetName());
    }
    return names;
}
}  // namespace

bool TKOVProjEffectHelper::CategoryHoldsUserTransitions(const UnicodeString& group)
{
    for (TKOVEffectManager* c : {List->GlobalEffects.Get(), List->ProjectEffects.Get()})
        for (const UnicodeString& name : NamesInGroup(c, group))
            if (!IsBuiltin(name))
                return true;
    return false;
}

// Builds the menu for the present selection. Commands on a single transition are enabled just for
// one that is not built-in; with a category row selected, the first transition found from that row
// stands for the category.
std::vector<TMenuItemDesc> TKOVProjEffectHelper::ContextMenuItems()
{
    std::vector<TMenuItemDesc> items;
    TEffectProp* selected = List ? List->GetSelectedEffect() : nullptr;
    // With nothing selected the name is empty, so builtin is false; own therefore tests selected
    // as well.
    const UnicodeString name = selected ? selected->GetName() : UnicodeString();
    const bool builtin = IsBuiltin(name);
    const bool global = selected && List->GlobalEffects->FindStoredEffect(name);
    const int32_t row = List ? List->EffectList->List->GetSelectedIndex() : -1;
    TEffectProp* first = selected ? selected : (List ? List->FindEntryFrom(row) : nullptr);
    const bool firstUser = first && !IsBuiltin(first->GetName());
    auto add = [&](const char* id, const UnicodeString& text, bool enabled) {
        TMenuItemDesc item;
        item.Command = id;
        item.Caption = text;
        item.Disabled = enabled ? 0 : 1;
        items.push_back(std::move(item));
    };
    auto separator = [&] {
        TMenuItemDesc item;
        item.Caption = u"-";
        items.push_back(std::move(item));
    };
    const bool own = selected && !builtin;
    add("Menu_CreateTransition", PanelText(u"Menu_CreateTransition", u"Create transition"), true);
    separator();
    add("Menu_TransitionSettings", PanelText(u"Menu_TransitionSettings", u"Change transition"), own);
    add("Menu_CopyTransition", PanelText(u"Menu_CopyTransition", u"Clone transition"), own);
    separator();
    add("Menu_ImportTransition", PanelText(u"Menu_ImportTransition", u"Import transition"), true);
    add("Menu_ExportTransition", PanelText(u"Menu_ExportTransition", u"Export transition"), own);
    add("Menu_ExportGroupTransition",
        PanelText(u"Popup_CategoryExport", u"Export category"),
        selected ? own : firstUser);
    if (!selected)
        add("Menu_RenameCategoryName",
            PanelText(u"Popup_CategoryRename", u"Rename category"),
            firstUser);
    separator();
    add("Menu_MoveToLocal", PanelText(u"Menu_MoveToLocal", u"Move effect to local"),
        own && global);
    add("Menu_MoveToGlobal", PanelText(u"Menu_MoveToGlobal", u"Move effect to global"),
        own && !global);
    separator();
    add("RemoveTransition", PanelText(u"RemoveTransition", u"Remove transition"), own);
    if (!ForSlides) {
        // A category row counts only when its category holds a transition the user may remove.
        bool enabled = own;
        if (!selected) {
            const UnicodeString group =
                first ? first->GetValue(DocKey::EffectGroup.Name) : UnicodeString();
            enabled = !group.empty() && CategoryHoldsUserTransitions(group);
        }
        add("RemoveGroupTransition", PanelText(u"RemoveGroupTransition", u"Remove group transition"),
            enabled);
    }
    return items;
}

bool TKOVProjEffectHelper::RemoveTransition(const UnicodeString& name)
{
    // The tests run in this order, so the list's delete is reached only for a named transition
    // that is not built-in. The result is false when the list did not delete it, and then no
    // change mark is set.
    if (!List || name.empty() || IsBuiltin(name) || !List->DeleteEffect(name))
        return false;
    TIniItem::SetValue(TIniList::ForceKey(ChangedNames.Get(), name), IntToStr(kChangedByUser));
    return true;
}

int32_t TKOVProjEffectHelper::RemoveCategory(const UnicodeString& group)
{
    if (!List || group.empty())
        return 0;
    int32_t removed = 0;
    // NamesInGroup has collected a list's names before the loop deletes from it. Built-ins of the
    // category are left alone, so the category may still have rows afterwards.
    for (TKOVEffectManager* c : {List->ProjectEffects.Get(), List->GlobalEffects.Get()})
        for (const UnicodeString& name : NamesInGroup(c, group))
            if (!IsBuiltin(name) && RemoveTransition(name))
                ++removed;
    return removed;
}

void TKOVProjEffectHelper::MarkChanged(const UnicodeString& name)
{
    TIniItem::SetValue(TIniList::ForceKey(ChangedNames.Get(), name), IntToStr(kChangedByUser));
}

TFormServices* TKOVProjEffectHelper::DialogOwner()
{
    return OwnerForm ? OwnerForm : (Host ? FormServicesOf(Host) : nullptr);
}

TMenuDesc* TKOVProjEffectHelper::FillContextMenu()
{
    auto* menu = new TMenuDesc(u"menu_TransitionPopup");
    for (const TMenuItemDesc& item : ContextMenuItems()) {
        if (item.IsSeparator())
            menu->AddSeparator();
        else
            menu->AddItem(item.Caption, UTF8ToUnicode(item.Command), !item.Disabled);
    }
    // A click comes back to HandleEvent with the menu as sender, and from there to ExecuteCommand
    // with the chosen item's command.
    menu->AddClickHandler(this, false, fcClick);
    return menu;
}

void TKOVProjEffectHelper::ExecuteMenuItem(TMenuDesc* menu)
{
    if (menu)
        ExecuteCommand(menu->GetSelectedCommand());
}

bool TKOVProjEffectHelper::ShowContextMenu(int32_t screenX, int32_t screenY)
{
    TFormServices* form = Host ? FormServicesOf(Host) : nullptr;
    if (!form || !List)
        return false;
    return PopupMenu(form, FillContextMenu(), screenX, screenY, true);
}

// Collects the prepared entries of a category, given by one of its entries or, with null, by the
// selected row. The global list comes first, and a project entry with a name that list also holds
// is skipped, so no transition appears twice. Entries that cannot be prepared are left out.
std::vector<TEffectProp*> TKOVProjEffectHelper::GatherCategory(TEffectProp* entry)
{
    std::vector<TEffectProp*> out;
    if (!List)
        return out;
    if (!entry)
        entry = List->FindEntryFrom(List->EffectList->List->GetSelectedIndex());
    if (!entry)
        return out;
    const UnicodeString group = entry->GetValue(DocKey::EffectGroup.Name);
    for (const UnicodeString& name : NamesInGroup(List->GlobalEffects.Get(), group))
        if (TEffectProp* e = List->PrepareEffect(name, true))
            out.push_back(e);
    for (const UnicodeString& name : NamesInGroup(List->ProjectEffects.Get(), group))
        if (!List->GlobalEffects->FindStoredEffect(name))
            if (TEffectProp* e = List->PrepareEffect(name, true))
                out.push_back(e);
    return out;
}

// Replaces the translated name of the custom category by its neutral key, so the category is still
// recognised in another language. Where the translation reads Custom, a custom entry in group
// Custom is moved to GroupCustom and marked as changed.
void TKOVProjEffectHelper::NormaliseCustomGroups()
{
    if (!List)
        return;
    const UnicodeString custom = GetTranslation(u"Effects", u"GroupCustom", u"GroupCustom");
    for (TKOVEffectManager* c : {List->GlobalEffects.Get(), List->ProjectEffects.Get()})
        for (int32_t i = 0, n = c ? c->GetCount() : 0; i < n; ++i) {
            TEffectProp* e = c->IsVirtualIndex(i) ? nullptr : c->GetEffect(i);
            if (!e || !SameText(e->GetKind(), u"custom"))
                continue;
            const UnicodeString group = e->GetValue(DocKey::EffectGroup.Name);
            if (group != custom || group == u"GroupCustom" || !List->PrepareEffect(e->GetName(), false))
                continue;
            e->SetValue(DocKey::EffectGroup.Name, u"GroupCustom");
            MarkChanged(e->GetName());
        }
}

UnicodeString TKOVProjEffectHelper::CloneTransition(TEffectProp* entry, const UnicodeString& caption)
{
    if (!List || !entry || IsBuiltin(entry->GetName()))
        return {};
    TEffectProp* source = List->PrepareEffect(entry->GetName(), true);
    if (!source)
        return {};
    // The copy is made in the catalogue that owns the prepared source, so a clone of a project
    // entry stays in the project.
    TEffectProp* clone = source->Owner->DuplicateEffect(source, caption);
    if (!clone)
        return {};
    const UnicodeString name = clone->GetName();
    List->SetUserMark(name, true);
    List->SetPrepared(name);
    List->Modified = true;
    MarkChanged(name);
    return name;
}

// Lets the user pick a file, imports it into the global list and returns the names taken in. The
// result is empty when the dialog is cancelled or the import fails, and the list then stays
// unmodified.
std::vector<UnicodeString> TKOVProjEffectHelper::ImportTransitions()
{
    std::vector<UnicodeString> names;
    if (!List)
        return names;
    auto dialog = New<TOpenDialog>(DialogOwner());
    if (DialogFilter)
        dialog->Filter = DialogFilter(true);
    dialog->Options |= ofFileMustExist;
    if (!dialog->Execute() || dialog->FileName.empty())
        return names;
    auto clash = [this](const UnicodeString&, const UnicodeString&) {
        UnicodeString text = PanelText(u"DlgTransitionExists",
                                       u"?Import transition already exists. Replace it?");
        // Removes the first ## from the translated question, so that it is not shown to the user.
        // Ask then returns the index of the button: 0 replaces, 1 cancels.
        if (const size_t at = text.find(u"##"); at != UnicodeString::npos)
            text.erase(at, 2);
        const std::vector<UnicodeString> buttons{PanelText(u"BtnReplace", u"?Replace"),
                                                 PanelText(u"BtnCancel_nohotkey", u"?Cancel")};
        return Ask(text, PanelText(u"Menu_ImportTransition", u"Import transition"), buttons);
    };
    // The program's version and release ("12.04"): files of newer versions are converted
    // down to what this program reads.
    UnicodeString version = u"12.04";
    try {
        TKovProgram* program = GetKovProgram();
        version = program->Version + program->Release;
    } catch (const TCommonException&) {
        // Without the program object: the version this code base writes.
    }
    UnicodeString imported;
    try {
        imported = ImportTransitionFile(dialog->FileName, version,
                                        List->GlobalEffects.Get(),
                                        ExtractFilePath(GetUserEffectsFileName(), false), clash);
    } catch (const TCommonException& e) {
        // An unwritable transition folder: the message says which; nothing was listed.
        Ask(UTF8ToUnicode(e.what()), PanelText(u"Menu_ImportTransition", u"Import transition"),
            {PanelText(u"BtnOK", u"OK")});
        return names;
    }
    // The importer returns the names as one comma-separated text. Empty parts are skipped, so a,,b
    // gives a and b, and a last name without a comma after it is still read.
    size_t from = 0;
    while (from < imported.size()) {
        size_t to = imported.find(u',', from);
        if (to == UnicodeString::npos)
            to = imported.size();
        const UnicodeString name = imported.substr(from, to - from);
        from = to + 1;
        if (name.empty())
            continue;
        MarkChanged(name);
        List->SetUserMark(name, true);
        List->SetPrepared(name);
        names.push_back(name);
    }
    if (!names.empty())
        List->Modified = true;
    NormaliseCustomGroups();
    return names;
}

UnicodeString TKOVProjEffectHelper::PackageFileName(const UnicodeString& chosen)
{
    const UnicodeString ext = u".koveff";
    // The length is tested first, so that a short name cannot make the subtraction wrap. Wipe
    // becomes Wipe.koveff, Wipe.KOVEFF stays as it is, and Wipe.zip becomes Wipe.zip.koveff.
    if (chosen.size() >= ext.size() && SameText(chosen.substr(chosen.size() - ext.size()), ext))
        return chosen;
    return chosen + ext;
}

// Writes the user's own transitions among the entries into one package. Built-ins and null entries
// are left out; if nothing remains, no dialog opens. False also covers a cancelled dialog, a
// failed write and an export of zero transitions.
bool TKOVProjEffectHelper::ExportTransitions(const std::vector<TEffectProp*>& entries)
{
    std::vector<TEffectProp*> own;
    for (TEffectProp* e : entries)
        if (e && !IsBuiltin(e->GetName()))
            own.push_back(e);
    if (own.empty())
        return false;
    auto dialog = New<TSaveDialog>(DialogOwner());
    if (DialogFilter)
        dialog->Filter = DialogFilter(false);
    dialog->Options |= ofOverwritePrompt;
    UnicodeString proposed = own.front()->GetValue(DocKey::EffectCaption.Name);
    // Several transitions are proposed under their category's name and a single one under its
    // caption. The caption also serves when the category is empty.
    if (own.size() > 1 && !own.front()->GetValue(DocKey::EffectGroup.Name).empty())
        proposed = own.front()->GetValue(DocKey::EffectGroup.Name);
    dialog->FileName = EffectDocumentName(proposed);
    if (!dialog->Execute() || dialog->FileName.empty())
        return false;
    try {
        return ExportTransitionFile(own, kNewestFormat, PackageFileName(dialog->FileName)) > 0;
    } catch (const TCommonException& e) {
        Ask(UTF8ToUnicode(e.what()), PanelText(u"Menu_ExportTransition", u"Export transition"),
            {PanelText(u"BtnOK", u"OK")});
        return false;
    }
}

bool TKOVProjEffectHelper::RenameCategory(const UnicodeString& group)
{
    if (!List || group.empty())
        return false;
    UnicodeString text = group;
    bool ok;
    if (AskText) {
        ok = AskText(text, StyleText(u"MSG_CategoryRename", u"NoString"),
                     StyleText(u"DLG_CategoryRename_Caption", u"NoString"));
    } else {
        ok = InputQuery(DialogOwner(), text, u"", StyleText(u"MSG_CategoryRename", u"NoString"),
                        StyleText(u"DLG_CategoryRename_Caption", u"NoString"),
                        StyleText(u"Btn_Rename", u"?Rename"),
                        StyleText(u"BtnCancel_nohotkey", u"?Cancel"), false);
    }
    text = Trim(text);
    // Names are compared without regard to case, so changing just the case of a category counts as
    // no change.
    if (!ok || text.empty() || SameText(text, group))
        return false;
    // If the user types the translated name of the custom category, the neutral key is stored, the
    // same form NormaliseCustomGroups leaves behind.
    if (SameText(text, GetTranslation(u"Effects", u"GroupCustom", u"GroupCustom")))
        text = u"GroupCustom";
    bool renamed = false;
    for (TKOVEffectManager* c : {List->GlobalEffects.Get(), List->ProjectEffects.Get()})
        for (const UnicodeString& name : NamesInGroup(c, group)) {
            if (IsBuiltin(name))
                continue;  // the store is read-only: its transitions keep their category
            TEffectProp* e = c->FindStoredEffect(name);
            e->SetValue(DocKey::EffectGroup.Name, text);
            TEffectProp::TouchRevision(e);
            MarkChanged(name);
            renamed = true;
        }
    if (renamed)
        List->Modified = true;
    return renamed;
}

// Moves an entry between the two lists by copying and then deleting it. The entry passed in may be
// the one deleted, so callers must fetch it again by name. Nothing is moved, but the name is still
// returned, when the source list lacks it or the target already has it.
UnicodeString TKOVProjEffectHelper::MoveEntry(TEffectProp* entry, bool toProject)
{
    if (!List || !entry || IsBuiltin(entry->GetName()))
        return {};
    TKOVEffectManager* from = toProject ? List->GlobalEffects.Get() : List->ProjectEffects.Get();
    TKOVEffectManager* to = toProject ? List->ProjectEffects.Get() : List->GlobalEffects.Get();
    // Copied before the deletion below, because the name is needed afterwards.
    const UnicodeString name = entry->GetName();
    TEffectProp* source = from->FindStoredEffect(name);
    if (!source || to->FindStoredEffect(name))
        return name;
    TEffectProp* moved = to->AddCustomEffect();
    if (!moved)
        return {};
    moved->CopyFrom(source, true);  // takes the name
    from->DeleteEffect(source);
    List->SetPrepared(name);
    List->Modified = true;
    MarkChanged(name);
    NormaliseCustomGroups();
    return name;
}

UnicodeString TKOVProjEffectHelper::MoveToGlobal(TEffectProp* entry)
{
    return MoveEntry(entry, false);
}

UnicodeString TKOVProjEffectHelper::MoveToLocal(TEffectProp* entry)
{
    return MoveEntry(entry, true);
}

// Returns the index of the chosen button. The last button is also the answer to Escape, so callers
// put the refusing one last and test for 0 as consent; with a single button Escape gives 0.
int32_t TKOVProjEffectHelper::Ask(const UnicodeString& text, const UnicodeString& caption,
                                  const std::vector<UnicodeString>& buttons)
{
    if (AskUser)
        return AskUser(text, caption, buttons);
    TIconRef icon;
    GetMessageIcon(icon, 3);
    const int32_t escape = int32_t(buttons.size()) - 1;
    return ShowMessageBox(DialogOwner(), text, caption, buttons, icon, 0, escape);
}

UnicodeString TKOVProjEffectHelper::StyleText(const UnicodeString& key, const UnicodeString& def)
{
    // The sections are searched in this order and the first hit wins. NoString stands for not
    // found, so it is used for the lookups instead of the caller's default.
    for (const char16_t* section : {u"SlideStyles", u"SlideThemes", u"StyleCategory",
                                    u"StyleInstall", u"StyleName", u"StyleValue", u"Themes",
                                    u"Common"}) {
        const UnicodeString text = GetTranslation(section, key, u"NoString");
        if (text != u"NoString")
            return text;
    }
    return def;
}

// Runs a menu command and, if it changed something, rebuilds the list and selects a fitting row.
// Returns false when nothing has to be shown anew, as after an export or a cancelled dialog.
bool TKOVProjEffectHelper::ExecuteCommand(const std::string& id)
{
    if (!List || id.empty())
        return false;
    TEffectProp* selected = List->GetSelectedEffect();
    // Clearing the pointer makes the branches that ask for a selected entry fall through. The
    // three exceptions do not edit the selected entry: two ignore it, and the group removal needs
    // it to find the category.
    if (selected && IsBuiltin(selected->GetName()) && id != "Menu_CreateTransition" &&
        id != "Menu_ImportTransition" && id != "RemoveGroupTransition")
        selected = nullptr;  // built-ins reach no editing command
    // Taken before the command runs, while the row still matches what the user sees; the removal
    // below looks for its neighbour from here.
    const int32_t row = List->EffectList->List->GetSelectedIndex();
    UnicodeString result;
    // Kept apart from result, because removing the last transition changes the list yet leaves no
    // name to select.
    bool changed = false;
    bool category = false;
    const std::vector<UnicodeString> okCancel{PanelText(u"BtnOK", u"OK"),
                                              PanelText(u"BtnCancel", u"Cancel")};
    if (id == "Menu_CreateTransition") {
        result = CreateOrEditTransition(nullptr, true);
    } else if (id == "Menu_TransitionSettings" && selected) {
        result = CreateOrEditTransition(selected, false);
        // The name may be the same as before, so the preview is asked for explicitly to show the
        // new settings.
        if (!result.empty())
            SelectionChanged();
    } else if (id == "Menu_ImportTransition") {
        const std::vector<UnicodeString> names = ImportTransitions();
        if (!names.empty())
            result = names.front();
    } else if (id == "Menu_CopyTransition" && selected) {
        result = CloneTransition(selected, selected->GetValue(DocKey::EffectCaption.Name) + u" " +
                                               GetTranslation(u"Effects", u"EffectPrefix", u"copy"));
    } else if (id == "Menu_ExportTransition" && selected) {
        ExportTransitions({selected});
    } else if (id == "Menu_RenameCategoryName" || id == "Menu_ExportGroupTransition") {
        category = true;
        const std::vector<TEffectProp*> gathered = GatherCategory(selected);
        if (!gathered.empty()) {
            if (id == "Menu_ExportGroupTransition") {
                ExportTransitions(gathered);
            } else if (RenameCategory(gathered.front()->GetValue(DocKey::EffectGroup.Name))) {
                result = gathered.front()->GetName();
                changed = true;
            }
        }
    } else if (id == "Menu_MoveToLocal" && selected) {
        result = MoveToLocal(selected);
    } else if (id == "Menu_MoveToGlobal" && selected) {
        result = MoveToGlobal(selected);
    } else if (id == "RemoveTransition" && selected) {
        if (Ask(PanelText(u"DelEffectDlg", u"Do you want to delete the transition?"),
                PanelText(u"RemoveTransition", u"Remove transition"), okCancel) == 0) {
            // The name is copied, and the neighbour looked up, before the removal, since both the
            // entry and the rows change with it.
            const UnicodeString name = selected->GetName();
            // The transition on the row after it, else the nearest one above it.
            UnicodeString next;
            if (TEffectProp* after = List->FindEntryFrom(row + 1))
                next = after->GetName();
            for (int32_t k = row - 1; next.empty() && k >= 0; --k)
                if (TEffectProp* before = List->FindEntryFrom(k)) {
                    if (!SameText(before->GetName(), name))
                        next = before->GetName();
                    break;
                }
            changed = RemoveTransition(name);
            result = changed ? next : UnicodeString();
        }
    } else if (id == "RemoveGroupTransition" && !ForSlides) {
        TEffectProp* first = selected ? selected : List->FindEntryFrom(row);
        const UnicodeString group =
            first ? first->GetValue(DocKey::EffectGroup.Name) : UnicodeString();
        if (!group.empty() && CategoryHoldsUserTransitions(group) &&
            Ask(PanelText(u"DelGroupOfEffectDlg", u"Do you want to delete the transition?"),
                PanelText(u"RemoveGroupTransition", u"Remove transition"), okCancel) == 0) {
            changed = RemoveCategory(group) > 0;
            // After a category is gone its rows give no neighbour, so the last entry of the store
            // is selected, which this command cannot have removed.
            if (changed && StoreCatalogue->StoredCount() > 0)
                if (TEffectProp* last = StoreCatalogue->GetEffect(StoreCatalogue->StoredCount() - 1))
                    result = last->GetName();
        }
    }
    if (result.empty() && !changed)
        return false;
    List->Rebuild();
    if (category) {
        // After a category command the category's own row is made active, not a transition: from
        // the entry's node it climbs to the topmost parent. A hidden row is left alone.
        if (TTreeItem* node = List->FindEffectNode(result)) {
            while (node->Parent)
                node = node->Parent;
            if (node->Item && node->Item->GetVisible())
                List->EffectList->List->SetActiveControl(node->Item);
        }
    } else {
        List->SelectEffect(result);
    }
    return true;
}

// Lists the categories offered in the dialog as comma-separated text, the custom one first under
// its key. Categories holding just built-ins do not appear, and names differing in case count
// once: Wipes and wipes give GroupCustom,Wipes.
UnicodeString TKOVProjEffectHelper::CollectGroupNames()
{
    std::vector<UnicodeString> groups{u"GroupCustom"};
    const UnicodeString custom = GetTranslation(u"Effects", u"GroupCustom", u"GroupCustom");
    for (TKOVEffectManager* c : {List->GlobalEffects.Get(), List->ProjectEffects.Get()})
        for (int32_t i = 0, n = c ? c->GetCount() : 0; i < n; ++i) {
            TEffectProp* e = c->IsVirtualIndex(i) ? nullptr : c->GetEffect(i);
            if (!e || IsBuiltin(e->GetName()))
                continue;
            const UnicodeString g = e->GetValue(DocKey::EffectGroup.Name);
            // The translated custom name is skipped, because the list already starts with the key
            // that stands for it.
            if (g.empty() || SameText(g, custom))
                continue;
            bool seen = false;
            for (const UnicodeString& k : groups)
                seen = seen || SameText(k, g);
            if (!seen)
                groups.push_back(g);
        }
    UnicodeString out;
    for (const UnicodeString& g : groups)
        out += (out.empty() ? u"" : u",") + g;
    return out;
}

// Opens the dialog for a new transition or an existing one and returns its name, or empty text
// when cancelled. The entry already exists in a list while the dialog runs, so a cancelled
// creation has to be deleted again.
UnicodeString TKOVProjEffectHelper::CreateOrEditTransition(TEffectProp* entry, bool openEditor)
{
    if (!List || !Project)
        return {};
    TEffectProp* w = entry ? List->PrepareEffect(entry->GetName(), true) : nullptr;
    // Also true when an entry was passed but the list could not prepare it; a new entry is then
    // filled from it.
    const bool created = !w;
    if (created) {
        w = List->GlobalEffects->AddCustomEffect();
        if (!w)
            return {};
        if (entry)
            w->CopyFrom(entry, true);
        List->SetPrepared(w->GetName());
    }
    const UnicodeString name = w->GetName();
    int32_t store = List->ProjectEffects->FindStoredEffect(name) ? 1 : 0;
    const TSize screen = ReadShowSize(Project->Document());
    const int32_t width = screen.Width, height = screen.Height;
    // A default time that is not a number falls back to 2000.
    int32_t defaultTime = StrToIntDef(Project->Effects->GetDefaultTimeText(), 2000);
    bool ok = false;
    if (RunEffectDialog) {
        auto holder = New<TKOVNewEffectDlg>(Host, true, width, height);
        holder->Setup(openEditor, created);
        holder->SetGroups(CollectGroupNames());
        holder->SetStores(u"EffStore_User,EffStore_Project");
        ok = RunEffectDialog(*holder, w, store);
        // The rows were made on the host for the run: they go with it.
        TFrameControl* rows = holder->List;
        // The dialog object is released before the rows, which it still refers to through its
        // List; that is why their pointer is saved first.
        holder = nullptr;
        Free(rows);
    } else {
        TFormServices* form = CreateFormServices(4, false);
        auto* dialog = CreateDialogForm<TFrameDialogForm>(form->RootControl);
        dialog->AddOkButton(PanelText(u"BtnOk", u"OK"));
        dialog->AddCancelButton(PanelText(u"BtnCancel", u"Cancel"));
        form->SetBoundsRect({0, 0, 480, 600});
        form->SetCaption(PanelText(created ? u"DlgCaption_Create" : u"DlgCaption_Rename",
                                   created ? u"Create transition" : u"Change transition effect"));
        {
            auto dlg = New<TKOVNewEffectDlg>(dialog->GetClientPanel(), true, width, height);
            dlg->Setup(openEditor, created);
            dlg->SetGroups(CollectGroupNames());
            dlg->SetStores(u"EffStore_User,EffStore_Project");
            // These pointers are valid just while the modal dialog runs and are cleared as soon as
            // Execute returns. The inner block releases the dialog object before the form with its
            // panel is freed.
            ActiveDialog = dlg.Get();
            ActiveDialogForm = dialog;
            ok = dlg->Execute(w, defaultTime, store, [&] { return form->ShowModal(DialogOwner()); });
            ActiveDialog = nullptr;
            ActiveDialogForm = nullptr;
        }
        Free(form);
    }
    if (!ok) {
        if (created)
            List->DeleteEffect(name);
        return {};
    }
    List->SetUserMark(name, true);
    // The dialog's store choice: 0 the user's catalogue, 1 the project's.
    const bool inProject = List->ProjectEffects->FindStoredEffect(name) != nullptr;
    // Moves the entry only if the chosen store differs from the list it is in. MoveEntry deletes
    // the original, so w is fetched again by name.
    if ((store == 1) != inProject) {
        MoveEntry(w, store == 1);
        w = List->PrepareEffect(name, true);
    }
    if (w)
        TEffectProp::TouchRevision(w);
    List->Modified = true;
    MarkChanged(name);
    NormaliseCustomGroups();
    // The rebuild comes after the move and the category clean-up, so the row appears under its
    // final list and category before it is selected.
    List->Rebuild();
    List->SelectEffect(name);
    return name;
}

}  // namespace kov

/*
 * Runs the object editor on one slide of a project. A source object answers the editor's questions
 * about sections, timing and undo straight from the project, and resets itself when the project
 * announces an undo change. The frame creates the editor, builds a new source for each slide it is
 * given and hands it over, at once when ready or else through a posted call. Around a run it loads
 * the settings into the window and collects them again afterwards.
 */
#include "qxKovObjectEditorFrame.h"
#include "KovDocSlideKeys.h"
#include "KovDocMediaKeys.h"
#include "KovShowDocument.h"

#include "qxKovObjectEditor.h"
#include "qxKovObjectPropList.h"
#include "qxKovObjectPropUtils.h"
#include "qxKovSlideTimeline.h"
#include "qxKovSlideView3D.h"

#include "KovProject.h"
#include "qxApplication.h"
#include "qxStdFrameControls.h"
#include "qxFormServices.h"
#include "qxByteStringLists.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxIniUndo.h"
#include "qyTypes.h"

namespace kov {

// The undo position at construction is the floor where UndoRedo and CanUndoRedo stop; SetSlide
// overwrites it when this source replaces another of the same project. Without a project or an
// undo object the floor is 0.
TKovProjectEditorSrc::TKovProjectEditorSrc(TKovProject* project, int32_t slideIndex)
    : Project(project)
{
    SlideIndex = slideIndex;
    UndoStart = project && project->Undo ? project->Undo->GetCurrentState() : 0;
    GetProjectEvents()->Add(kProjectUndoChanged, this);
}

void TKovProjectEditorSrc::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TKovEditorSrc::HandleEvent(sender, code, param);
    if (code == kProjectUndoChanged)
        Reset();
}

int32_t TKovProjectEditorSrc::GetSlideCount()
{
    return Project ? Project->Slides->GetCount() : 0;
}

int32_t TKovProjectEditorSrc::SaveUndoState(int32_t kind)
{
    // The slide is marked before SaveState runs, so the mark is in place when the state is made.
    // The kind passed in plays no part here.
    Project->Undo->MarkSlideChanged(SlideIndex);
    return Project->Undo->SaveState();
}

TIniFile* TKovProjectEditorSrc::GetProjectIni()
{
    return Project ? Project->Document() : nullptr;
}

bool TKovProjectEditorSrc::GetObjectFileName(TKovObjectProps* props, UnicodeString& name)
{
    if (!Project)
        return false;
    return GetObjectSourceFile(Project, props, name);
}

bool TKovProjectEditorSrc::GetScreenSize(int32_t& width, int32_t& height, bool& fullScreen)
{
    const TSize screen = ReadShowSize(Project);
    width = screen.Width;
    height = screen.Height;
    fullScreen = ReadFullScreen(Project);
    return true;
}

int32_t TKovProjectEditorSrc::GetProjectSlideCount()
{
    return Project->Slides->GetCount();
}

TIniSection* TKovProjectEditorSrc::FindSection(const UnicodeString& name)
{
    // "Slide<n>" in any case, digits to the end, addresses the n-th slide wherever its
    // section lies in the document.
    size_t end = 5;
    // The 64-bit number and the bound in the loop keep the arithmetic from overflowing: the
    // largest n that still takes a digit is 999999999, which gives at most 9999999999. Leading
    // zeros do no harm, so "slide03" addresses the third slide.
    int64_t n = 0;
    while (end < name.size() && name[end] >= u'0' && name[end] <= u'9' && n < 1000000000) {
        n = n * 10 + (name[end] - u'0');
        ++end;
    }
    // Without a digit, or with other text after the digits as in "Slide2b", the name is an
    // ordinary section and goes on to ForceSection. A number outside 1 to the slide count gives
    // nil instead.
    if (end > 5 && end == name.size() && SameText(name.substr(0, 5), u"slide")) {
        if (n >= 1 && n <= GetProjectSlideCount())
            return Project->Slides->GetItem(int32_t(n - 1))->GetSection();
        return nullptr;
    }
    return Project->Document()->ForceSection(name);
}

TIniObject* TKovProjectEditorSrc::GetSlideRoot(int32_t index)
{
    if (index < 0 || index >= GetSlideCount())
        return nullptr;
    return Project->Slides->GetItem(index)->GetRootContainer();
}

// An index past the last slide gives the length of the show, which is where a following slide
// would start: with 3 slides, index 3 gives GetShowLength(). A negative index, or a project
// without slides, gives 0.
int32_t TKovProjectEditorSrc::GetSlideStartTime(int32_t index)
{
    const int32_t count = GetSlideCount();
    if (index >= 0 && index < count)
        return Project->Slides->GetStartOrEnd(index);
    if (index > 0 && count > 0)
        return Project->Slides->GetShowLength();
    return 0;
}

// The effect time of slide index + 1 is this slide's out effect, and Duration includes it: a slide
// of 5000 followed by an effect of 2000 has Duration 7000. An index outside the slides leaves the
// timing cleared.
void TKovProjectEditorSrc::GetSlideTiming(TKovSlideTimes& timing, int32_t index)
{
    timing = {};
    if (index < 0 || index >= GetSlideCount())
        return;
    TSlides* slides = Project->Slides;
    timing.OutEffect = slides->GetEffectTime(index + 1, false);
    timing.InEffect = slides->GetEffectTime(index, false);
    timing.Duration = slides->GetItem(index)->GetDuration() + timing.OutEffect;
}

// Returns true only when it wrote new times. The three numbers are the slide's own duration (the
// out effect is taken off again), the in effect and the out effect: Duration 7000, in 1000 and out
// 2000 give "5000,1000,2000". A slide whose scale mode is 0 is left alone.
bool TKovProjectEditorSrc::UpdateScaleTimes(int32_t index)
{
    if (index < 0 || index >= GetSlideCount())
        return false;
    TSlide* slide = Project->Slides->GetItem(index);
    if (ReadDoc(slide, DocKey::ScaleMode) == 0)
        return false;
    TCommaList stored;
    stored.SplitUnicode(ReadDoc(slide, DocKey::ScaleTimes), ',');
    TKovSlideTimes t;
    GetSlideTiming(t, index);
    const int32_t now[3] = {t.Duration - t.OutEffect, t.InEffect, t.OutEffect};
    bool same = true;
    // A missing number reads as 0, so an empty or short list is rewritten unless the times it
    // lacks are 0 too.
    for (int32_t i = 0; i < 3 && same; ++i)
        same = stored.GetIntDef(i, 0) == now[i];
    if (same)
        return false;
    WriteDoc(slide, DocKey::ScaleTimes, IntToStr(now[0]) + u"," + IntToStr(now[1]) + u"," +
                                             IntToStr(now[2]));
    return true;
}

bool TKovProjectEditorSrc::IsScaleMode()
{
    if (SlideIndex < 0 || SlideIndex >= GetSlideCount())
        return false;
    return ReadDoc(Project->Slides->GetItem(SlideIndex), DocKey::ScaleMode) != 0;
}

// Moves between UndoStart and the last state. With UndoStart 4, position 6 and 9 states, undo goes
// to 5, or to 4 with all, and redo goes to 7, or to 8 with all. At either limit nothing moves and
// the result is false.
bool TKovProjectEditorSrc::UndoRedo(bool redo, bool all)
{
    TAbstractKovUndo* undo = Project->Undo;
    const int32_t position = undo->GetCurrentState();
    if (redo) {
        const int32_t last = undo->GetStateCount() - 1;
        if (position >= last)
            return false;
        if (all)
            undo->GoToState(last);
        else
            undo->Redo();
        return true;
    }
    if (position <= UndoStart)
        return false;
    if (all)
        undo->GoToState(UndoStart);
    else
        undo->Undo();
    return true;
}

bool TKovProjectEditorSrc::CanUndoRedo(bool redo)
{
    TAbstractKovUndo* undo = Project->Undo;
    if (redo)
        return undo->GetCurrentState() < undo->GetStateCount() - 1;
    return undo->GetCurrentState() > UndoStart;
}

// Asks the undo object for the state it already stands on, so that the slide returns to its last
// saved content while the undo position stays the same.
void TKovProjectEditorSrc::RevertChanges()
{
    TAbstractKovUndo* undo = Project->Undo;
    undo->MarkSlideChanged(SlideIndex);
    undo->GoToState(undo->GetCurrentState());
}

TIniSection* TKovProjectEditorSrc::GetSavedSection(const UnicodeString& name)
{
    if (!Project || !Project->Undo || !Project->Undo->Stack)
        return nullptr;
    return Project->Undo->Stack->GetSavedSection(name);
}

// --- the host frame -----------------------------------------------------------------------------

TKovObjectEditorFrame* ActiveObjectEditorFrame = nullptr;
bool ObjectEditorEmbedded = true;

TKovObjectEditorFrame::TKovObjectEditorFrame(TFrameControl* owner, uint8_t mode, bool visible)
    : TFormComponent(owner, true), Mode(mode)
{
    SetName(u"ObjectEditorFrame");
    SetVisible(visible);
}

void TKovObjectEditorFrame::InitControls()
{
    Editor = new TKovObjectEditor(this, (Mode & 1) != 0, (Mode & 2) != 0);
    Free(Editor);  // the frame's tree holds it
    Editor->Start(true, false);
    Editor->SetFillOwner(true);
    Editor->PrevSlideButton->GetEvents()->Add(fcClick, this);
    Editor->NextSlideButton->GetEvents()->Add(fcClick, this);
    // The first Update is posted, not run here; until it arrives Ready is false and SetSlide holds
    // its source back.
    Ready = false;
    UpdateQueued = true;
    if (Application)
        FReadyCall = Application->PostCall(TCallMethod(this, &TKovObjectEditorFrame::Posted),
                                           nullptr, 0, nullptr);
}

void TKovObjectEditorFrame::Dispose()
{
    // Posted clears a handle when its call runs, so one that is still set belongs to a call that
    // would reach a frame already taken down.
    for (TCallHandle** call : {&FReadyCall, &FApplyCall})
        if (*call) {
            Free(*call);  // never ran: cancelled
            *call = nullptr;
        }
    if (ActiveObjectEditorFrame == this)
        ActiveObjectEditorFrame = nullptr;
    // The editor lets go of the source before the base class takes down the controls, and the
    // frame's own reference is released last.
    if (Editor)
        Editor->SetSource(nullptr);
    TFormComponent::Dispose();
    Source.Reset();
}

void TKovObjectEditorFrame::Update()
{
    UpdateQueued = false;
    Ready = true;
    TFormComponent::Update();
}

void TKovObjectEditorFrame::Posted(void*, int32_t code, TRefObject*)
{
    if (code == 0) {
        FReadyCall = nullptr;
        Update();
        return;
    }
    // The call applies whatever Source is by then, so several SetSlide calls before the frame is
    // ready end in one SetSource with the latest slide.
    FApplyCall = nullptr;
    if (ApplyPending) {
        ApplyPending = false;
        ApplySource();
    }
    if (FormServices)
        FormServices->FlushUpdates();
}

void TKovObjectEditorFrame::ApplySource()
{
    if (!Editor)
        return;
    ++SourcesApplied;
    Editor->SetSource(Source.Get());
}

bool TKovObjectEditorFrame::SetSlide(TKovProject* project, int32_t index)
{
    // The old source is held until the end of the method, because the editor may point to it until
    // SetSource replaces it.
    TRef<TKovProjectEditorSrc> old = std::move(Source);
    Source.Reset();
    // The unsigned comparison refuses negative indexes as well: -1 becomes 4294967295.
    if (project && uint32_t(index) < uint32_t(project->Slides->GetCount())) {
        Source = New<TKovProjectEditorSrc>(project, index);
        // The constructor took the present undo position; the earlier floor replaces it, so that
        // changes made on the previous slide can still be undone.
        if (old && old->Project == project)
            Source->UndoStart = old->UndoStart;
    }
    if (Editor) {
        Editor->SetProject(project);
        if (Ready) {
            // An apply call that is still posted then finds nothing pending and does not hand over
            // the source a second time.
            ApplyPending = false;
            ApplySource();
        } else {
            // Not laid out yet: the window gets the source once, after the frame is ready.
            if (Editor->Source == old.Get())
                Editor->SetSource(nullptr);
            ApplyPending = true;
            if (Application && !FApplyCall)
                FApplyCall = Application->PostCall(
                    TCallMethod(this, &TKovObjectEditorFrame::Posted), nullptr, 1, nullptr);
        }
    }
    old.Reset();
    return bool(Source);
}

void TKovObjectEditorFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick && Editor && Source &&
        (sender == Editor->NextSlideButton || sender == Editor->PrevSlideButton)) {
        const int32_t i = Source->SlideIndex;
        const int32_t count = Source->GetSlideCount();
        // The target is clamped to the slides: on the last of 5 slides i is 4 and min(5, 4) is 4
        // again, so nothing is switched.
        const int32_t target = sender == Editor->NextSlideButton ? std::min(i + 1, count - 1)
                                                                 : std::max(i - 1, 0);
        if (target != i && target >= 0)
            SetSlide(Source->Project, target);
    }
    TFormComponent::HandleEvent(sender, code, param);
}

void TKovObjectEditorFrame::ApplySettings(const TObjectEditorSettings& s)
{
    // CollectSettings starts from this copy: the grid's cells, colours and offsets, the track
    // height and the mark scale are not read back from the window and are written as they were
    // loaded.
    Kept = s;
    CloseWindowMode = s.CloseWindowMode;
    if (!Editor)
        return;
    Editor->SetZoomText(s.Scale);
    TViewGridOptions grid;
    grid.Cell = float(s.Grid.Cell);
    grid.Color = s.Grid.Color;
    grid.Color2 = s.Grid.Color2;
    grid.OffsetX = float(s.Grid.OffsetX);
    grid.OffsetY = float(s.Grid.OffsetY);
    grid.Magnetism = s.Grid.Magnetism;
    grid.SizeInPixels = s.Grid.SizeInPixels;
    grid.HorCellNumber = s.Grid.HorCellNumber;
    grid.VertCellNumber = s.Grid.VertCellNumber;
    Editor->SlideView->SetGrid(grid, s.GridEnabled);
    Editor->IgnoreNonSelected = s.IgnoreNonSelected;
    Editor->HideSelectionOnDragging = s.HideSelectionOnDragging;
    Editor->SetSafeZone(s.SafeTVZone);
    Editor->PropList->SelectTab(s.ActiveTab);
    Editor->PropList->SetUnitsText(s.PropModes);
    Editor->PropList->SetShadowDialogPlacement(s.ShadowPos);
    Editor->SlideTimeline->SetGlobalKeyFrameTime(s.GlobalKFTime);
    Editor->SlideTimeline->SetWaveformShown(s.ShowWaveforms);
    Editor->SlideTimeline->TracksHeight = s.TracksH;
    Editor->TimelineH = s.TimelineH;
    Editor->PropsW = s.PropsW;
    Editor->PropsDiv = s.PropsDiv;
    // Layout works with the sizes set just above, so it has to follow them.
    Editor->Layout();
    Editor->SlideTimeline->SetMarkScale(s.KFScale);
}

TObjectEditorSettings TKovObjectEditorFrame::CollectSettings() const
{
    TObjectEditorSettings s = Kept;
    s.CloseWindowMode = CloseWindowMode;
    if (!Editor)
        return s;
    s.Scale = Editor->GetZoomText();
    s.GridEnabled = Editor->SlideView->GridVisible;
    s.IgnoreNonSelected = Editor->IgnoreNonSelected;
    s.HideSelectionOnDragging = Editor->HideSelectionOnDragging;
    s.SafeTVZone = Editor->SafeZone;
    s.ActiveTab = Editor->PropList->GetTabIndex();
    s.PropModes = Editor->PropList->GetUnitsText();
    s.ShadowPos = Editor->PropList->GetShadowDialogPlacement();
    s.GlobalKFTime = Editor->SlideTimeline->GlobalTime;
    s.ShowWaveforms = Editor->SlideTimeline->WaveformShown;
    s.TimelineH = Editor->TimelineH;
    s.PropsW = Editor->PropsW;
    s.PropsDiv = Editor->PropsDiv;
    return s;
}

bool TKovObjectEditorFrame::Execute(TFormServices* owner, TFormServices* ownerForm, int32_t mode)
{
    // A modal run can start while another frame is active, so that frame is remembered and put
    // back at the end. An embedded run stays active until kemEmbeddedFinish.
    TKovObjectEditorFrame* previous = ActiveObjectEditorFrame;
    if (mode != kemEmbeddedFinish) {
        ActiveObjectEditorFrame = this;
        if (Editor)
            Editor->CloseRequested = false;
    } else if (Editor) {
        Editor->SetActiveControl(nullptr);
    }
    if (!ownerForm)
        ownerForm = owner;
    TFormServices* form = FormServices;
    if (Settings && mode != kemEmbeddedFinish) {
        const TObjectEditorSettings s = ReadObjectEditorSettings(Settings, mode == kemModal);
        if (mode == kemModal && form) {
            if (ownerForm) {
                const TRect ownerRect = ownerForm->GetNormalBounds();
                if (s.Pos.empty()) {
                    form->SetBoundsRect(ownerRect);
                    form->SetMaximized(ownerForm->IsMaximized());
                } else {
                    RestoreFormPlacement(form, s.Pos, ownerRect, 800, 600);
                }
            } else {
                form->SetSize(800, 600);
                form->CenterOnScreen();
            }
        }
        ApplySettings(s);
    }
    bool result = true;
    if (mode == kemModal && form)
        result = form->ShowModal(owner);
    if (Settings && mode != kemEmbeddedStart) {
        TObjectEditorSettings s = CollectSettings();
        if (mode == kemModal && form) {
            const TRect ownerRect = ownerForm ? ownerForm->GetNormalBounds() : TRect{};
            const bool keep = ShouldStoreEditorPlacement(
                form->GetNormalBounds(), form->IsMaximized(), ownerRect,
                ownerForm && ownerForm->IsMaximized());
            // An empty placement makes the next modal run take the owner's bounds again, through
            // the branch for an empty Pos above.
            s.Pos = keep ? SaveFormPlacement(form, ownerRect) : UnicodeString();
        }
        WriteObjectEditorSettings(Settings, s, mode == kemModal);
    }
    if (mode == kemModal)
        ActiveObjectEditorFrame = previous;
    else if (mode == kemEmbeddedFinish)
        ActiveObjectEditorFrame = nullptr;
    return result;
}

TKovObjectEditorFrame* CreateObjectEditorFrame(TFormServices* form, TOptionsStore* settings,
                                               bool projectMode, bool visible)
{
    auto* frame = new TKovObjectEditorFrame(form->RootControl, projectMode ? 3 : 0, visible);
    Free(frame);  // the form's tree holds it
    frame->Start(true, false);
    // Execute is what reads the settings, so setting them after Start is early enough.
    frame->Settings = settings;
    return frame;
}

TKovObjectEditorFrame* ShowObjectEditor(TOptionsStore* settings, bool projectMode)
{
    TFormServices* form = CreateFormServices(1, true);
    return CreateObjectEditorFrame(form, settings, projectMode, true);
}

}  // namespace kov

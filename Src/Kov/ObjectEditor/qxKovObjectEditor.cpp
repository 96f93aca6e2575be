#include "qxKovObjectEditor.h"

#include "qxKovObjectEditorControls.h"
#include "qxKovObjectEditorTypes.h"
#include "qxKovObjectPropList.h"
#include "qxKovObjectPropUtils.h"
#include "qxKovObjectsTree.h"
#include "qxKovSlideTimeline.h"
#include "qxKovSlideView3D.h"
#include "qxKovSlideViewDragdrop.h"
#include "KovLangTexts.h"
#include "KovProject.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include "qxControlsCommon.h"
#include "qxDrawFrameUtils.h"
#include "qxDrawFrames.h"
#include "qxFormServices.h"
#include "qxFrameEdit.h"
#include "qxStdFrameEdit.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include "qxKovObjectProps.h"
#include "qxKovSlide.h"
#include "qxStdFrameControls.h"
#include "qxStringUtils.h"
#include "qxStyledButton.h"
#include <algorithm>
#include <cmath>

namespace kov {

using qxKovObjectEditorControls::TResizePanel;

namespace {

// A colour of the style set's ramp (light or dark theme alike); def without a style set.
TColor32 ThemeColor(TFrameControl* c, double t, TColor32 def)
{
    TControlStyles* styles = c->GetStyles();
    return styles && styles->Store ? styles->Store->RampColor(t) : def;
}

TFrameButton* MakeButton(TFrameControl* parent, const UnicodeString& name,
                         const UnicodeString& caption, TEventHandler* listener)
{
    TFrameButton* b = CreateStyledButton(parent->CreateChildFrame(), name);
    b->SetAutoWidth(0);
    b->SetAutoHeight(0);
    b->GetCaption()->SetText(caption);
    b->GetEvents()->Add(fcClick, listener);
    return b;
}

UnicodeString FitZoomText()
{
    return GetLangText(u"Objects", u"M_LabelAuto", u"Fit");
}

}  // namespace

// --- values -------------------------------------------------------------------------------------

UnicodeString ObjectEditorSlideText(const UnicodeString& prefix, const UnicodeString& suffix,
                                    int32_t index, int32_t count)
{
    if (count <= 0)
        return {};
    return prefix +
           FormatLangText(GetLangText(u"Objects", u"M_Caption_Slide", u"Slide %1 of %2"),
                          {IntToStr(index + 1), IntToStr(count)}) +
           suffix;
}

UnicodeString EditorSecondsText(int32_t ms)
{
    const int32_t s = ms / 1000, rest = ms % 1000;
    UnicodeString frac = IntToStrPad(rest, 3, u'0');
    while (frac.size() > 1 && frac.back() == u'0')
        frac.pop_back();
    return IntToStr(s) + u"." + frac;
}

// --- the window ---------------------------------------------------------------------------------

TKovObjectEditor::TKovObjectEditor(TFrameControl* owner, bool projectToolbarEnabled,
                                   bool slideInCaption)
    : TFormComponent(owner, false),
      ProjectToolbarEnabled(projectToolbarEnabled),
      SlideInCaption(slideInCaption)
{
    SetName(u"ObjectEditor");
}

void TKovObjectEditor::InitControls()
{
    const TColor32 face = ThemeColor(this, 0.1, 0xFFF0F0F0);
    const TColor32 splitter = ThemeColor(this, 0.3, 0xFFD8D8D8);
    TopPanel = CreateFramePanel(CreateChildFrame(), u"TopPanel");
    TopPanel->SetColor(face);
    ZoomEdit = CreateFrameEdit(TopPanel->CreateChildFrame());
    ZoomEdit->SetName(u"ZoomEdit");
    ZoomEdit->GetEvents()->Add(fcChange, this);
    ZoomEdit->GetEvents()->Add(fcFocusChanged, this);
    CloseButton = MakeButton(TopPanel, u"CloseButton",
                             GetLangText(u"Common", u"BtnClose", u"?Close"), this);
    PrevSlideButton = MakeButton(TopPanel, u"PrevSlide", u"<", this);
    NextSlideButton = MakeButton(TopPanel, u"NextSlide", u">", this);

    SlideView = HandToParent(new TSlideView3D(this), u"SlideView");
    SlideView->OnGetSection = [this](const UnicodeString& name) -> TIniSection* {
        return Source ? Source->FindSection(name) : nullptr;
    };
    HorzScrollBar = CreateHorzScrollBar(CreateChildFrame(), u"HorzScrollBar");
    VertScrollBar = CreateVertScrollBar(CreateChildFrame(), u"VertScrollBar");
    for (TFrameScrollBar* bar : {HorzScrollBar, VertScrollBar}) {
        bar->SetParams(0.5f, 0.33f, false);
        bar->GetEvents()->Add(fcChange, this);
    }
    ScrollCorner = CreateFramePanel(CreateChildFrame(), u"ScrollCorner");
    ScrollCorner->SetColor(face);

    SlideView->GetEvents()->Add(fcMouseEvent, this);
    GestureTracker = New<TSlideViewDragDropHelper>(SlideView);
    SlideTimeline = CreateSlideTimeline(this, this, true, nullptr);
    SlideTimeline->SetSlideView(SlideView);
    SlideTimeline->OnChange = [](const UnicodeString&) {};

    RightPanel = CreateFramePanel(CreateChildFrame(), u"RightPanel");
    RightPanel->SetColor(face);
    PropList = CreateObjectPropList(RightPanel);
    PropList->OnText = [this](std::span<TKovObjectProps* const>) {
        if (Source)
            Source->CommitChange(1);
    };
    // The timeline turns each edit into an undo step or merges it into the last one.
    PropList->OnChange = [this](const TPropChangeInfo& info) {
        if (!Source || info.Kind == pckNothing || !SlideTimeline)
            return;
        SlideTimeline->PropListChanged(info.Kind, info.Name, info.Text, info.KeyFrames);
    };
    // Pixel and point measures, borders and crops convert on the slide the view shows.
    PropList->SlideRoot = [this]() -> TKovObject* {
        return SlideView ? SlideView->GetSlide() : nullptr;
    };
    PropList->FileNameProvider = [this](TKovObjectProps* o, UnicodeString& file) {
        return GetObjectSourceFile(Project, o, file);
    };
    PropsW = ScaleX(300);
    TimelineH = ScaleY(200);
    PropsDiv = 300;
    TimelineSplitter = CreateResizePanel(this);
    TimelineSplitter->SetColor(splitter);
    TimelineSplitter->Axes = 2;
    CornerHandle = CreateResizePanel(this);
    CornerHandle->SetColor(splitter);
    CornerHandle->Axes = 3;
    PropsDivSplitter = CreateResizePanel(RightPanel);
    PropsDivSplitter->SetColor(splitter);
    PropsDivSplitter->Axes = 2;
    PropsDivSplitter->HitTop = PropsDivSplitter->HitBottom = ScaleY(3);
    ObjectsTree = CreateObjectTree(RightPanel);
    if (ObjectsTree->List)
        ObjectsTree->List->GetEvents()->Add(fcChange, this);
    // The timeline follows the tree and hands the property list its selection.
    SlideTimeline->SetObjectsTree(ObjectsTree);
    TTimelinePropListLink link;
    link.ActiveTab = [this] { return PropList->GetTabIndex(); };
    link.SetObjects = [this](std::span<TKovObjectProps* const> o) { PropList->SetObjects(o); };
    link.SetKeyFrames = [this](std::span<TKovKeyFrame* const> k) { PropList->SetKeyFrames(k); };
    link.RefreshStaticValues = [this] { PropList->RefreshStaticValues(); };
    link.RefreshAnimatedValues = [this] { PropList->RefreshAnimatedValues(); };
    link.RefreshKeyFrameTime = [this] { PropList->RefreshKeyFrameTime(); };
    SlideTimeline->SetPropList(link);
    PropList->OnTabChange = [this](int32_t) { SlideTimeline->PropListTabChanged(); };
    PropsSplitter = CreateResizePanel(RightPanel);
    PropsSplitter->SetColor(splitter);
    PropsSplitter->Axes = 1;
    PropsSplitter->HitRight = ScaleY(6);
    for (TResizePanel* bar : {TimelineSplitter, CornerHandle, PropsDivSplitter, PropsSplitter})
        bar->GetEvents()->Add(fcMoved, this);

    StatusBar = CreateFramePanel(CreateChildFrame(), u"StatusBar");
    StatusBar->SetColor(face);
    TFramePanel* line = CreateFramePanel(StatusBar->CreateChildFrame(), u"StatusLine");
    line->SetColor(splitter);
    line->SetBoundsRect({0, 0, 30000, 1});
    DurationLabel = CreateFramePanel(StatusBar->CreateChildFrame(), u"DurationLabel");
    DurationLabel->SetCaptionAlignment(1);

    ZoomEdit->SetText(u"100%");
    UpdateTexts();
}

void TKovObjectEditor::Dispose()
{
    if (SlideTimeline) {
        SlideTimeline->SetPropList(TTimelinePropListLink{});
        SlideTimeline->SetSlideView(nullptr);
        SlideTimeline->EditorSource = nullptr;
        SlideTimeline->SetObjectsTree(nullptr);
    }
    if (Source && Source->Events)
        Source->Events->Remove(kEditorSrcChanged, this);
    Source = nullptr;
    TFormComponent::Dispose();
    GestureTracker.Reset();
}

void TKovObjectEditor::Resize()
{
    Layout();
    TFormComponent::Resize();
}

void TKovObjectEditor::Layout()
{
    const int32_t W = Width(), H = Height();
    if (W <= 0 || H <= 0 || !SlideView)
        return;
    SlideView->BeginUpdate();
    ++ScrollLock;
    TObjectEditorLayoutInput in;
    in.Width = W;
    in.Height = H;
    in.TopHeight = ScaleY(34);
    in.BottomHeight = ScaleY(41);
    in.PropsW = PropsW;
    in.TimelineH = TimelineH;
    in.PropsDiv = PropsDiv;
    in.MinPropsW = ScaleX(280);
    in.MinTimelineH = ScaleY(80);
    in.MinPropsDiv = ScaleY(160);
    in.PropsDivReserve = ScaleY(100);
    in.SplitterH = ScaleY(6);
    in.VertBarW = ScaleX(16);
    in.HorzBarH = ScaleY(16);
    const TObjectEditorLayout r = ComputeObjectEditorLayout(in);
    TopPanel->SetBoundsRect(r.TopPanel);
    // The top bar's right end: the close button, then the slide buttons.
    const int32_t bh = ScaleY(27) - 2;
    const int32_t by = (r.TopPanel.Height() - bh) / 2;
    int32_t x = r.TopPanel.Width() - ScaleX(6);
    CloseButton->SetBoundsRect({x - ScaleX(80), by, x, by + bh});
    x -= ScaleX(80) + ScaleX(8);
    NextSlideButton->SetBoundsRect({x - ScaleX(28), by, x, by + bh});
    x -= ScaleX(28) + 2;
    PrevSlideButton->SetBoundsRect({x - ScaleX(28), by, x, by + bh});
    ZoomEdit->SetBoundsRect({ScaleX(6), by, ScaleX(6) + ScaleX(71), by + bh});
    SlideView->SetBoundsRect(r.SlideView);
    HorzScrollBar->SetBoundsRect(r.HorzBar);
    VertScrollBar->SetBoundsRect(r.VertBar);
    ScrollCorner->SetBoundsRect(r.Corner);
    RightPanel->SetBoundsRect(r.RightPanel);
    PropList->SetBoundsRect(r.PropList);
    PropsDivSplitter->SetBoundsRect(r.PropsDivSplitter);
    ObjectsTree->SetBoundsRect(r.ObjectsTree);
    PropsSplitter->SetBoundsRect(r.PropsSplitter);
    SlideTimeline->SetBoundsRect(r.Timeline);
    TimelineSplitter->SetBoundsRect(r.TimelineSplitter);
    const int32_t ch = ScaleY(12);
    CornerHandle->SetBoundsRect(
        {r.Timeline.Right - ch, r.Timeline.Top, r.Timeline.Right, r.Timeline.Top + ch});
    StatusBar->SetBoundsRect(r.StatusBar);
    DurationLabel->SetBoundsRect({ScaleX(5), 1, std::max(ScaleX(5), r.Timeline.Right),
                                  r.StatusBar.Height()});
    if (!Shown) {
        Shown = true;
        if (Source)
            LoadSlide();
        ZoomChanged();
    }
    SlideView->Redraw(true);
    --ScrollLock;
    SlideView->EndUpdate();
}

void TKovObjectEditor::SetProject(TKovProject* project)
{
    Project = project;
}

void TKovObjectEditor::LoadSlide()
{
    if (!Source || !SlideView)
        return;
    int32_t trackPos = 0;
    if (TIniSection* section = Source->FindSection(Source->GetSlideSectionName()))
        if (TIniObject* root = section->FindObject(u"Container"))
            trackPos = StrToIntDef(TIniList::ReadString(root, u"$trackpos", u"0"), 0);
    SlideView->SetSlide(Source->SlideIndex, SlideCount,
                        TSlideTimes{TimingDuration, TimingIn, TimingOut}, SlideStart, trackPos);
    ObjectsTree->SetRoot(GetSlideProps(), Source->GetRootProps());
    SlideTimeline->Refresh();
    SlideTimeline->SetCursorTime(trackPos);
    BindPropList();
    SlideView->Redraw(true);
}

void TKovObjectEditor::SetSource(TKovEditorSrc* source)
{
    if (Source && Source->Events)
        Source->Events->Remove(kEditorSrcChanged, this);
    if (!source) {
        Source = nullptr;
        PropList->Source = nullptr;
        SlideTimeline->EditorSource = nullptr;
        ObjectsTree->SetRoot(nullptr);
        PropList->SetObjects({});
        PropList->SetKeyFrames({});
        if (Shown)
            SlideView->ClearSlide();
        UpdateCaption();
        return;
    }
    Source = source;
    PropList->Source = source;
    SlideTimeline->EditorSource = source;
    SlideTimeline->SlideIndex = source->SlideIndex;
    SlideCount = Project ? Project->Slides->GetCount() : source->GetSlideCount();
    UpdateCaption();
    UpdateScreenSize();
    TKovSlideTimes timing;
    source->GetSlideTiming(timing, source->SlideIndex);
    TimingDuration = timing.Duration;
    TimingIn = timing.InEffect;
    TimingOut = timing.OutEffect;
    PropList->SlideDuration = TimingDuration;
    UpdateStatusBar();
    SlideStart = source->GetSlideStartTime(source->SlideIndex);
    if (Shown)
        LoadSlide();
    source->Events->Add(kEditorSrcChanged, this);
}

bool TKovObjectEditor::UpdateScreenSize()
{
    int32_t w = 1920, h = 1080;
    bool full = true;
    if (!Source || !Source->GetScreenSize(w, h, full)) {
        w = 1920;
        h = 1080;
        full = true;
    }
    if (w == ScreenWidth && h == ScreenHeight && full == ScreenFull)
        return false;
    ScreenWidth = w;
    ScreenHeight = h;
    ScreenFull = full;
    SlideView->SetScreenSize(w, h);
    return true;
}

void TKovObjectEditor::SetSafeZone(bool on)
{
    if (on == SafeZone)
        return;
    SafeZone = on;
    SlideView->SetSafeTVZone(on);
}

void TKovObjectEditor::UpdateCaption()
{
    if (!SlideInCaption || !FormServices)
        return;
    // A hidden editor (the embedded one before it is shown) leaves its form's caption alone.
    for (TFrameControl* c = this; c; c = c->Parent())
        if (!c->GetVisible())
            return;
    const UnicodeString text =
        Source ? ObjectEditorSlideText(CaptionPrefix, CaptionSuffix, Source->SlideIndex,
                                       SlideCount)
               : UnicodeString();
    FormServices->SetCaption(CaptionBase + text);
}

void TKovObjectEditor::UpdateTexts()
{
    CaptionBase = GetLangText(u"Objects", u"M_Caption", u"Objects and Animation");
    CaptionPrefix = u" (";
    CaptionSuffix = u")";
    UpdateCaption();
    NormalizeZoomText();
}

void TKovObjectEditor::UpdateStatusBar()
{
    if (TimingDuration == ShownDuration)
        return;
    ShownDuration = TimingDuration;
    DurationLabel->SetCaption(
        TimingDuration < 1
            ? UnicodeString()
            : GetLangText(u"Messages", u"Statusbar_FullDuration", u"Full Duration") + u": " +
                  EditorSecondsText(TimingDuration) + u" " +
                  GetLangText(u"Common", u"Seconds1", u"s"));
}

UnicodeString TKovObjectEditor::GetZoomText() const
{
    return ZoomEdit ? ZoomEdit->GetText() : UnicodeString();
}

void TKovObjectEditor::SetZoomText(const UnicodeString& text)
{
    if (ZoomEdit && ZoomEdit->GetText() != text)
        ZoomEdit->SetText(text);
    else
        ZoomChanged();
}

void TKovObjectEditor::NormalizeZoomText()
{
    if (!ZoomEdit)
        return;
    const double v = TextToZoom(ZoomEdit->GetText());
    const UnicodeString text = v >= 1e-5 ? ZoomToText(v) + u"%" : FitZoomText();
    if (text != ZoomEdit->GetText())
        ZoomEdit->SetText(text);
}

void TKovObjectEditor::ZoomChanged()
{
    const double v = TextToZoom(ZoomEdit->GetText());
    if (v < 1e-5) {
        ++ScrollLock;
        HorzScrollBar->SetParams(0.5f, 0.33f, false);
        VertScrollBar->SetParams(0.5f, 0.33f, false);
        --ScrollLock;
    }
    SlideView->SetZoom(float(v / 100), HorzScrollBar->Position() - 0.5f,
                       VertScrollBar->Position() - 0.5f);
    if (!ZoomEdit->Focused() && !(ZoomEdit->Editor && ZoomEdit->Editor->Focused()))
        NormalizeZoomText();
}

void TKovObjectEditor::ZoomStep(int32_t direction)
{
    const double scale = SlideView->GetScale() * 100;
    const double z = std::clamp(scale * (direction < 0 ? 0.9 : 1.1111111111111112), 5.0, 10000.0);
    SetZoomText(ZoomToText(z) + u"%");
}

void TKovObjectEditor::ScrollChanged()
{
    if (ScrollLock > 0)
        return;
    SlideView->SetZoom(float(TextToZoom(ZoomEdit->GetText()) / 100),
                       HorzScrollBar->Position() - 0.5f, VertScrollBar->Position() - 0.5f);
}

double TKovObjectEditor::TimePosition() const
{
    return SlideTimeline ? SlideTimeline->CursorTime : 0;
}

TKovObjectProps* TKovObjectEditor::GetSlideProps()
{
    TKovSlide* slide = SlideView ? SlideView->GetSlide() : nullptr;
    return slide ? slide->Props : nullptr;
}

std::vector<TKovObjectProps*> TKovObjectEditor::GetSelectedProps()
{
    std::vector<TKovObjectProps*> list;
    if (ObjectsTree)
        ObjectsTree->CollectSelected(list);
    return list;
}

void TKovObjectEditor::BindPropList()
{
    const std::vector<TKovObjectProps*> selected = GetSelectedProps();
    std::vector<TKovKeyFrame*> frames;
    const double t = TimePosition();
    for (TKovObjectProps* p : selected)
        if (TKovKeyFrame* k = FindKeyFrameAt(t, p))
            frames.push_back(k);
    PropList->SetObjects(selected);
    PropList->SetKeyFrames(frames);
}

void TKovObjectEditor::RequestClose(int32_t result)
{
    CloseRequested = true;
    if (OnCloseRequest)
        OnCloseRequest(result);
    else if (FormServices)
        FormServices->Close(result != 0);
}

void TKovObjectEditor::SourceChanged()
{
    if (!Source)
        return;
    if (Source->GetSlideCount() == 0) {
        RequestClose(1);
        return;
    }
    UpdateScreenSize();
    ++UpdateLock;
    const int32_t count = Project ? Project->Slides->GetCount() : Source->GetSlideCount();
    if (!Project || count != SlideCount) {
        SlideCount = Project ? count : 0;
        if (Source->SlideIndex >= SlideCount) {
            --UpdateLock;
            RequestClose(1);
            return;
        }
        UpdateCaption();
    }
    TKovSlideTimes timing;
    Source->GetSlideTiming(timing, Source->SlideIndex);
    TimingDuration = timing.Duration;
    TimingIn = timing.InEffect;
    TimingOut = timing.OutEffect;
    UpdateStatusBar();
    const int32_t kind = Source->ChangeKind;
    bool cleared = false;
    if (kind & kckSceneUnchanged) {
        SlideView->SetTime(TimePosition());
    } else {
        SlideView->ClearSelection();
        ++SelectionClears;
        cleared = true;
        SlideView->ReloadSlide(TimePosition(), SlideCount,
                               TSlideTimes{TimingDuration, TimingIn, TimingOut});
    }
    ObjectsTree->SetRoot(GetSlideProps(), Source->GetRootProps());
    if (!(kind & kckKeepLines)) {
        ++LineRebuilds;
        SlideTimeline->Rebuild(false);
    }
    if (cleared) {
        std::vector<TKovObjectProps*> selected = GetSelectedProps();
        if (!selected.empty())
            SlideView->SetSelection(selected, 0);
    }
    BindPropList();
    --UpdateLock;
}

void TKovObjectEditor::ResizeBarMoved(TRefObject* bar)
{
    auto* panel = static_cast<TResizePanel*>(bar);
    if (!panel->LastMoveByDrag)
        return;
    const TRect t = SlideTimeline->GetBoundsRect();
    if (bar == TimelineSplitter) {
        TimelineH = t.Bottom - TimelineSplitter->GetPosition().Y;
    } else if (bar == CornerHandle) {
        const TRect c = CornerHandle->GetBoundsRect();
        PropsW = Width() - c.Right;
        TimelineH = t.Bottom - c.Top;
    } else if (bar == PropsDivSplitter) {
        PropsDiv = PropsDivSplitter->GetPosition().Y;
    } else if (bar == PropsSplitter) {
        PropsW = RightPanel->Width() - PropsSplitter->GetPosition().X;
    }
    Layout();
}

void TKovObjectEditor::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFormComponent::HandleEvent(sender, code, param);
    if (!SlideView)
        return;
    SlideView->BeginUpdate();
    if (code == kEditorSrcChanged && Source && sender == Source) {
        SourceChanged();
    } else if (code == fcChange && (sender == HorzScrollBar || sender == VertScrollBar)) {
        ScrollChanged();
    } else if (code == fcChange && sender == ZoomEdit) {
        ZoomChanged();
    } else if (code == fcFocusChanged && sender == ZoomEdit) {
        if (!ZoomEdit->Focused())
            NormalizeZoomText();
    } else if (code == fcMoved && (sender == TimelineSplitter || sender == CornerHandle ||
                                   sender == PropsDivSplitter || sender == PropsSplitter)) {
        ResizeBarMoved(sender);
    } else if (code == fcMouseEvent && sender == SlideView && param) {
        SlideMouse(*static_cast<TMouseEx*>(param));
    } else if (code == fcChange && ObjectsTree && sender == ObjectsTree->List) {
        const std::vector<TKovObjectProps*> selected = GetSelectedProps();
        SlideView->SetSelection(selected, selected.empty() ? -1 : 0);
    } else if (code == fcClick && sender == CloseButton) {
        CloseAction = 0;
        RequestClose(0);
    }
    SlideView->EndUpdate();
}

void TKovObjectEditor::SlideMouse(TMouseEx& mouse)
{
    if (!Source || !Shown || !GestureTracker)
        return;
    const float x = float(mouse.Pos.X), y = float(mouse.Pos.Y);
    if (mouse.Kind == fkDown && mouse.Button == fbLeft) {
        Dragging = false;
        DragSteps = 0;
        GestureTracker->CollectSelection();
        int32_t handle = -1;
        int32_t mode = GestureTracker->CurrentObject() ? GestureTracker->HitTest(x, y, handle)
                                                       : kdmNone;
        if (mode == kdmNone) {
            // Off the selection: the object under the point becomes the selection.
            TKovObjectProps* hit = SlideView->ObjectAt(x, y);
            std::vector<TKovObjectProps*> list;
            if (hit)
                list.push_back(hit);
            ObjectsTree->SelectProps(list);
            SlideView->SetSelection(list, hit ? 0 : -1);
            if (ObjectsTree->List)
                ObjectsTree->List->Change(nullptr);
            if (!hit)
                return;
            GestureTracker->SetCurrentObject(hit);
            mode = GestureTracker->HitTest(x, y, handle);
            if (mode == kdmNone)
                mode = kdmMove;
        }
        Dragging = GestureTracker->BeginDrag(mode, x, y);
    } else if (mouse.Kind == fkMove && Dragging) {
        const TShiftState mods = mouse.Shift & (ssShift | ssCtrl | ssAlt);
        GestureTracker->DragTo(x, y, mods == ssShift, (mods & ssAlt) != 0);
        ++DragSteps;
        SlideView->Redraw();
        PropList->RefreshAnimatedValues();
    } else if (mouse.Kind == fkUp && Dragging) {
        GestureTracker->EndDrag();
        Dragging = false;
        if (DragSteps > 0)
            Source->CommitChange(kckKeepLines);
    }
}

void TKovObjectEditor::BubbleKey(TKeyboardData& key)
{
    if (!key.Handled && ZoomEdit) {
        const TShiftState mods = key.Shift & (ssCtrl | ssAlt | ssShift);
        if (key.Kind == kdKeyDown && key.Key == u'0' && mods == ssCtrl) {
            SetZoomText(FitZoomText());
            key.Handled = true;
        } else if (key.Kind == kdChar && mods == 0 && key.Key == u'*') {
            SetZoomText(FitZoomText());
            key.Handled = true;
        } else if (key.Kind == kdChar && mods == 0 && key.Key == u'/') {
            SetZoomText(u"100%");
            key.Handled = true;
        }
    }
    TFormComponent::BubbleKey(key);
}

}  // namespace kov

/*
 * Runs the window in which one slide's objects are edited, tying together the slide view, object
 * tree, property list, timeline and bars. InitControls builds and connects these parts and has to
 * come before SetSource or Layout. SetSource takes the edited data, and LoadSlide fills the view,
 * then the tree, the timeline and the property list, once a first Layout with a real size has run.
 * Edits go into the source, and its change event comes back to SourceChanged, which brings the
 * parts up to date. Mouse gestures on the view pass through DragState, while counters such as
 * ScrollLock hold back reactions to the editor's own updates.
 */
#include "qxKovObjectEditor.h"

#include "qxKovObjectEditorControls.h"
#include "qxKovObjectEditorTypes.h"
#include "qxKovObjectPropList.h"
#include "qxKovObjectPropUtils.h"
#include "qxKovAddMaskDialog.h"
#include "qxKovSlideViewIni.h"
#include "ProgramTypes.h"
#include "qxKovObjectsTree.h"
#include "qxKovSlideTimeline.h"
#include "qxKovSlideView3D.h"
#include "qxKovSlideViewDragdrop.h"
#include "KovLangTexts.h"
#include "KovObjectEditorCommands.h"
#include "qxFrameToolBar.h"
#include "qxActions.h"
#include "qxToolBarStore.h"
#include "qxFrameMemo.h"
#include "KovEditorImages.h"
#include "DrawBackEnd.h"
#include "qxIcoFile.h"
#include "qxImage.h"
#include "qxKovObjects4.h"
#include "qxPasRes.h"
#include "qxMenuServices.h"
#include "KovProject.h"
#include "qxKovFileAccessor2.h"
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

// Automatic sizing is switched off because Layout gives these buttons their bounds itself. Clicks
// go to listener, which tells the buttons apart by the event's sender.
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

// Declared ahead because InitControls calls it, while the body stands further down beside the
// cursor tables. Both unnamed namespace blocks in one source are the same namespace, so this
// declaration and that definition match.
void LoadEditorCursors();

// NormalizeZoomText puts this word into the zoom box for a value below 1e-5, the limit under which
// the editor treats the zoom as fitted.
UnicodeString FitZoomText()
{
    return GetLangText(u"Objects", u"M_LabelAuto", u"Fit");
}

}  // namespace

// --- values -------------------------------------------------------------------------------------

UnicodeString ObjectEditorSlideText(const UnicodeString& prefix, const UnicodeString& suffix,
                                    int32_t index, int32_t count)
{
    // Without slides the result is wholly empty: prefix and suffix are left out too, so no empty
    // brackets appear in the caption.
    if (count <= 0)
        return {};
    // index counts from 0 and the shown number from 1. With the default text, index 2 of 10
    // between " (" and ")" gives " (Slide 3 of 10)".
    return prefix +
           FormatLangText(GetLangText(u"Objects", u"M_Caption_Slide", u"Slide %1 of %2"),
                          {IntToStr(index + 1), IntToStr(count)}) +
           suffix;
}

// Milliseconds as seconds with one to three decimals: 12500 gives "12.5", 3000 gives "3.0" and
// 1050 gives "1.05".
UnicodeString EditorSecondsText(int32_t ms)
{
    const int32_t s = ms / 1000, rest = ms % 1000;
    // The padding keeps the decimal place: a rest of 50 has to become "050", then "05". Without it
    // the same rest would end as "5" and 1050 ms would read as 1.5.
    UnicodeString frac = IntToStrPad(rest, 3, u'0');
    // Trailing zeros go, but one digit stays, so whole seconds keep their ".0".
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
    // The word stands in the duration's place until the duration is shown anew.
    RefusedKeyNotice = std::make_unique<TRefusedKeyNotice>([this] {
        // The notice is made in the constructor, before InitControls has built any controls, so
        // the label may not exist yet.
        if (!DurationLabel)
            return;
        DurationLabel->SetCaption(GetLangText(u"Messages", u"LetterNotTyped",
                                              u"Letter not typed: its key could not be read"));
        DurationLabel->SetSize(DurationLabel->GetPreferredWidth(), ScaleY(25));
        // Makes the next UpdateStatusBar see a difference and write the duration again, even when
        // the slide's duration itself has not changed.
        ShownDuration = -1;
        if (ProjectToolbar)
            ProjectToolbar->Realign();
    });
}

// The order matters here. The trackers and the timeline take the slide view, so it is made before
// them; the tree and the property list have to exist before the timeline is linked to them; the
// toolbars and texts come last.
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
    ZoomEdit->SetButtonKind(ebDropDown);
    ZoomEdit->GetEvents()->Add(fcClick, this);
    ZoomEdit->GetEvents()->Add(fcMouseEvent, this);
    // The wheel may be reported by the inner editor as well as by the box, so HandleEvent accepts
    // both as sender.
    if (ZoomEdit->Editor)
        ZoomEdit->Editor->GetEvents()->Add(fcMouseEvent, this);
    CloseButton = MakeButton(TopPanel, u"CloseButton",
                             GetLangText(u"Common", u"BtnClose", u"?Close"), this);
    PrevSlideButton = MakeButton(TopPanel, u"PrevSlide", u"<", this);
    NextSlideButton = MakeButton(TopPanel, u"NextSlide", u">", this);

    SlideView = HandToParent(new TSlideView3D(this), u"SlideView");
    // Looks the section up in whatever Source is at the time of the call, so SetSource need not
    // connect the view again. Without a source the answer is null.
    SlideView->OnGetSection = [this](const UnicodeString& name) -> TIniSection* {
        return Source ? Source->FindSection(name) : nullptr;
    };
    // The slides' own times, as the timeline places them.
    SlideView->OnGetSlideEnd = [this](int32_t number) -> double {
        // number counts from 1, while GetSlideStartTime takes an index from 0. Passing number on
        // unchanged therefore asks for the slide after it: for slide 3 (index 2) the start of
        // index 3 is where slide 3 ends.
        if (!Source || number < 1 || number > Source->GetSlideCount())
            return 0;
        return Source->GetSlideStartTime(number);
    };
    HorzScrollBar = CreateHorzScrollBar(CreateChildFrame(), u"HorzScrollBar");
    VertScrollBar = CreateVertScrollBar(CreateChildFrame(), u"VertScrollBar");
    for (TFrameScrollBar* bar : {HorzScrollBar, VertScrollBar}) {
        // 0.5 is the middle of the bar. ZoomChanged and ScrollChanged pass Position() - 0.5 to the
        // view, so the bars start with an offset of zero.
        bar->SetParams(0.5f, 0.33f, false);
        bar->GetEvents()->Add(fcChange, this);
    }
    ScrollCorner = CreateFramePanel(CreateChildFrame(), u"ScrollCorner");
    ScrollCorner->SetColor(face);

    SlideView->GetEvents()->Add(fcMouseEvent, this);
    // Two trackers on one view: GestureTracker carries the running drag, HoverTracker answers
    // ZoneAt's hit tests. Kept apart, a hover test does not replace the object a drag is working
    // on.
    GestureTracker = New<TSlideViewDragDropHelper>(SlideView);
    HoverTracker = New<TSlideViewDragDropHelper>(SlideView);
    // The distance the mouse has to exceed, along one axis, before a press turns into a drag.
    DragThreshold = Scale(4);
    LoadEditorCursors();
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
        // A change without a source to write to, or one that reports no change, does not reach the
        // timeline and so makes no undo step.
        if (!Source || info.Kind == pckNothing || !SlideTimeline)
            return;
        SlideTimeline->PropListChanged(info.Kind, info.Name, info.Text, info.KeyFrames);
    };
    // Pixel and point measures, borders and crops convert on the slide the view shows.
    PropList->SlideRoot = [this]() -> TKovObject* {
        return SlideView ? SlideView->GetSlide() : nullptr;
    };
    // Project is read at the call, so the callback follows a later SetProject.
    PropList->FileNameProvider = [this](TKovObjectProps* o, UnicodeString& file) {
        return GetObjectSourceFile(Project, o, file);
    };
    // A file row gives the object another file (its clip when linked, the slide's main
    // picture and the objects that share its main-object index following).
    PropList->OnSetFile = [this](TKovObjectProps* o, const UnicodeString& file) {
        // An empty name is refused here, so a cleared file row leaves the object with the file it
        // had.
        if (!Source || !o->Node || file.empty())
            return;
        SetObjectFile(o->Node, Source->FindSection(u"Tracks"), file, UnicodeString(),
                      Source->FindSection(Source->GetSlideSectionName()), true);
    };
    // Tried colours, shadows and other uncommitted edits show on the slide at once.
    PropList->OnPreview = [this](std::span<TKovObjectProps* const> objects) {
        ShowEditedObjects(objects);
    };
    PropList->OnActionButton = [this](int32_t id) { ExecuteIfEnabled(id); };
    PropList->OnAddMaskDialog = [this](UnicodeString& name, int32_t& mode) {
        return RunAddMaskDialog(AddMaskPurpose(0, name), mode, name);
    };
    // List 0 holds the slide labels; any other number gets the dialog slide IDs.
    PropList->ListProvider = [this](int32_t list) {
        return list == 0 ? GetSlideLabels(Project) : GetDialogSlideIDs(Project);
    };
    PropList->SettingsFile = []() -> TIniFile* {
        TKovProgram* program = GetKovProgram();
        return program ? program->GetSettingsIni() : nullptr;
    };
    PropList->OnFontTemplate = [this](bool setAsDefault) { return FontTemplate(setAsDefault); };
    // PropsW, TimelineH and PropsDiv are the sizes the user can drag. ResizeBarMoved changes them,
    // and Layout hands them with their minimums to ComputeObjectEditorLayout.
    PropsW = ScaleX(300);
    TimelineH = ScaleY(200);
    PropsDiv = 300;
    TimelineSplitter = CreateResizePanel(this);
    TimelineSplitter->SetColor(splitter);
    // Axes are bits: 1 for movement along X, 2 along Y, 3 for both. They have to agree with the
    // coordinates ResizeBarMoved reads from the same bar.
    TimelineSplitter->Axes = 2;
    CornerHandle = CreateResizePanel(this);
    CornerHandle->SetColor(splitter);
    CornerHandle->Axes = 3;
    PropsDivSplitter = CreateResizePanel(RightPanel);
    PropsDivSplitter->SetColor(splitter);
    PropsDivSplitter->Axes = 2;
    PropsDivSplitter->HitTop = PropsDivSplitter->HitBottom = ScaleY(3);
    ObjectsTree = CreateObjectTree(RightPanel);
    // A change of the tree's selection arrives in HandleEvent, which passes it on to the slide
    // view.
    if (ObjectsTree->List)
        ObjectsTree->List->GetEvents()->Add(fcChange, this);
    // The tree's own gestures: a right click opens the slide view's menu where it was made,
    // a drop moves the dragged objects, Alt+arrow nudges the selected ones.
    ObjectsTree->OnContextMenu = [this](const TMouseEx& mouse) {
        ShowSlideViewMenu(mouse.ScreenPos);
    };
    ObjectsTree->OnMove = [this](const TDragResult& drop) { return MoveTreeObjects(drop); };
    ObjectsTree->OnNudge = [this](int32_t dx, int32_t dy) { return NudgeTreeSelection(dx, dy); };
    // The timeline follows the tree and hands the property list its selection.
    SlideTimeline->SetObjectsTree(ObjectsTree);
    // The timeline reaches the property list through these callbacks. They hold a bare this
    // pointer, which is why Dispose puts an empty link in their place before the controls go.
    TTimelinePropListLink link;
    link.ActiveTab = [this] { return PropList->GetTabIndex(); };
    link.SetObjects = [this](std::span<TKovObjectProps* const> o) { PropList->SetObjects(o); };
    link.SetKeyFrames = [this](std::span<TKovKeyFrame* const> k) { PropList->SetKeyFrames(k); };
    link.RefreshStaticValues = [this] { PropList->RefreshStaticValues(); };
    link.RefreshAnimatedValues = [this] { PropList->RefreshAnimatedValues(); };
    link.RefreshKeyFrameTime = [this] { PropList->RefreshKeyFrameTime(); };
    SlideTimeline->SetPropList(link);
    // The way back: a change of tab in the property list tells the timeline, which reads the tab
    // through ActiveTab.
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
    // The width of 30000 lets Layout leave the line alone when the window is resized. The line
    // takes the status bar's top pixel row, and the toolbars start below it at y 1.
    line->SetBoundsRect({0, 0, 30000, 1});

    BuildToolbars();
    // The editor's keys: the shortcut list, then the context menu's own keys.
    CollectMenuShortcuts(Shortcuts, ShortcutList(false), true);
    CollectMenuShortcuts(Shortcuts, SlideViewMenu(nullptr, true), true);

    // The box needs a text before UpdateTexts, which normalises whatever stands in it.
    ZoomEdit->SetText(u"100%");
    UpdateTexts();
    UpdateToolbar();
}

void TKovObjectEditor::Dispose()
{
    // The timeline holds the view, the source, the tree and callbacks into the property list. They
    // are cut here, ahead of the base Dispose, so it cannot reach into parts that are already
    // gone.
    if (SlideTimeline) {
        SlideTimeline->SetPropList(TTimelinePropListLink{});
        SlideTimeline->SetSlideView(nullptr);
        SlideTimeline->EditorSource = nullptr;
        SlideTimeline->SetObjectsTree(nullptr);
    }
    // Without this the source would keep a listener that has been disposed, and its next change
    // would call into it.
    if (Source && Source->Events)
        Source->Events->Remove(kEditorSrcChanged, this);
    Source = nullptr;
    TFormComponent::Dispose();
    GestureTracker.Reset();
    HoverTracker.Reset();
    // After the bars, which ask the store for their texts while they go.
    ProjectToolbar = nullptr;
    ToolbarStore.Reset();
    ToolbarControls.Reset();
}

void TKovObjectEditor::Resize()
{
    Layout();
    TFormComponent::Resize();
}

// Places the parts from the current size and the three draggable sizes. The first run with a real
// size also loads the slide, so the view has its bounds before it gets content.
void TKovObjectEditor::Layout()
{
    const int32_t W = Width(), H = Height();
    // With no area yet, Shown stays false, and loading the slide waits for a later call.
    if (W <= 0 || H <= 0 || !SlideView)
        return;
    SlideView->BeginUpdate();
    // Placing the scroll bars may report changes. While ScrollLock is above zero ScrollChanged
    // ignores them, so a resize does not scroll the slide. It is a counter because ZoomChanged,
    // called below, raises it as well.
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
    // Centres the buttons vertically in the top bar: a bar 34 high and buttons 25 high leave 4
    // pixels above.
    const int32_t by = (r.TopPanel.Height() - bh) / 2;
    // x walks from right to left. Unscaled in a bar 1000 wide, Close spans 914 to 994, the next
    // button 878 to 906 and the previous one 848 to 876.
    int32_t x = r.TopPanel.Width() - ScaleX(6);
    CloseButton->SetBoundsRect({x - ScaleX(80), by, x, by + bh});
    x -= ScaleX(80) + ScaleX(8);
    NextSlideButton->SetBoundsRect({x - ScaleX(28), by, x, by + bh});
    x -= ScaleX(28) + 2;
    PrevSlideButton->SetBoundsRect({x - ScaleX(28), by, x, by + bh});
    ZoomEdit->SetSize(ScaleX(71), bh);
    if (TopToolbar)
        TopToolbar->Realign();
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
    // A square in the timeline's top right corner, where the timeline meets the property column,
    // so one drag can change both sizes.
    CornerHandle->SetBoundsRect(
        {r.Timeline.Right - ch, r.Timeline.Top, r.Timeline.Right, r.Timeline.Top + ch});
    StatusBar->SetBoundsRect(r.StatusBar);
    for (TToolBarHelper* bar : {ProjectToolbar, ToolsToolbar})
        if (bar) {
            bar->Host()->SetBoundsRect({0, 1, r.Timeline.Width(), r.StatusBar.Height()});
            bar->Realign();
        }
    // Runs once. A source set earlier was only stored by SetSource and is loaded here; from now on
    // SetSource loads at once.
    if (!Shown) {
        Shown = true;
        if (Source)
            LoadSlide();
        ZoomChanged();
    }
    // Redrawn before EndUpdate, so the moved parts and the redraw fall into one update of the
    // view.
    SlideView->Redraw(true);
    --ScrollLock;
    SlideView->EndUpdate();
}

// Call it before SetSource, which takes the slide count from the project when there is one. An
// accessor the view already has is kept.
void TKovObjectEditor::SetProject(TKovProject* project)
{
    Project = project;
    // The slide's pictures come through the program's file accessor, as the preview's do (it
    // knows the project's folder, where relative names start); without one the view showed
    // the slide's objects without their pictures.
    if (SlideView && project && !SlideView->Accessor)
        SlideView->Accessor = DefaultFileAccessor();
    // The Button tool adds buttons of the program's themes: the view draws them from there.
    if (SlideView && project)
        SlideView->ResourceFolder = GetKovProgram()->ButtonsFolder;
}

// Shows the source's current slide. SetSlide comes first because GetSlideProps reads the slide
// from the view, and the tree needs its root from there.
void TKovObjectEditor::LoadSlide()
{
    if (!Source || !SlideView)
        return;
    // The time cursor's position is stored with the slide, in "$trackpos" of its Container object.
    // A missing section, object or value, or a text that is no number, gives 0.
    int32_t trackPos = 0;
    if (TIniSection* section = Source->FindSection(Source->GetSlideSectionName()))
        if (TIniObject* root = section->FindObject(u"Container"))
            trackPos = StrToIntDef(TIniList::ReadString(root, u"$trackpos", u"0"), 0);
    SlideView->SetSlide(Source->SlideIndex, SlideCount,
                        TSlideTimes{TimingDuration, TimingIn, TimingOut}, SlideStart, trackPos);
    ObjectsTree->SetRoot(GetSlideProps(), Source->GetRootProps());
    SlideTimeline->Refresh();
    SlideTimeline->SetCursorTime(trackPos);
    // After the tree and the cursor are set, since the property list is filled from the tree's
    // selection and from the keyframes at the cursor's time.
    BindPropList();
    SlideView->Redraw(true);
    UpdateToolbar();
}

// Changes the edited data; null empties the editor. Passing the same source again is fine for the
// listener, which is removed first and added once at the end.
void TKovObjectEditor::SetSource(TKovEditorSrc* source)
{
    // The trackers point at objects of the slide shown until now, so they let go before another
    // slide replaces it.
    if (GestureTracker)
        GestureTracker->SetCurrentObject(nullptr);
    if (HoverTracker)
        HoverTracker->SetCurrentObject(nullptr);
    if (Source && Source->Events)
        Source->Events->Remove(kEditorSrcChanged, this);
    if (!source) {
        Source = nullptr;
        PropList->Source = nullptr;
        SlideTimeline->EditorSource = nullptr;
        ObjectsTree->SetRoot(nullptr);
        PropList->SetObjects({});
        PropList->SetKeyFrames({});
        // Before the first Layout no slide was loaded into the view, so there is nothing to clear.
        if (Shown)
            SlideView->ClearSlide();
        UpdateCaption();
        UpdateToolbar();
        return;
    }
    Source = source;
    PropList->Source = source;
    SlideTimeline->EditorSource = source;
    SlideTimeline->SlideIndex = source->SlideIndex;
    SlideTimeline->RefreshTracks();
    // With a project its own slide list gives the count; the source's count serves when the editor
    // runs without one.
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
    // Not shown yet: the first Layout with a real size calls LoadSlide instead.
    if (Shown)
        LoadSlide();
    // Listening starts after loading, so a change reported while the slide is being loaded does
    // not run SourceChanged on a half-filled editor.
    source->Events->Add(kEditorSrcChanged, this);
    UpdateToolbar();
}

// Returns true when the size or the full flag differs from the one held, and only then passes the
// size to the view.
bool TKovObjectEditor::UpdateScreenSize()
{
    int32_t w = 1920, h = 1080;
    bool full = true;
    // The defaults are set again because a failed GetScreenSize may already have written to its
    // reference arguments.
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
    // Without a source the caption is CaptionBase alone.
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
    // A box whose text reads as no zoom gets the fit word from the language texts now in force.
    NormalizeZoomText();
}

// Rewrites the label when the duration differs from ShownDuration, which spares a toolbar realign
// on changes that leave the timing alone. A duration below 1 ms empties the label; 12500 shows
// "Full Duration: 12.5 s" with the default texts.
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
    DurationLabel->SetSize(DurationLabel->GetPreferredWidth(), ScaleY(25));
    if (ProjectToolbar)
        ProjectToolbar->Realign();
}

UnicodeString TKovObjectEditor::GetZoomText() const
{
    return ZoomEdit ? ZoomEdit->GetText() : UnicodeString();
}

// A new text reaches ZoomChanged through the box's change event. For the text already there
// ZoomChanged is called directly, so choosing the fit zoom again still brings the scroll bars back
// to the middle.
void TKovObjectEditor::SetZoomText(const UnicodeString& text)
{
    if (ZoomEdit && ZoomEdit->GetText() != text)
        ZoomEdit->SetText(text);
    else
        ZoomChanged();
}

// Brings the box's text to one form: a percentage, or the fit word for values below 1e-5.
void TKovObjectEditor::NormalizeZoomText()
{
    if (!ZoomEdit)
        return;
    const double v = TextToZoom(ZoomEdit->GetText());
    const UnicodeString text = v >= 1e-5 ? ZoomToText(v) + u"%" : FitZoomText();
    // SetText leads back through fcChange and ZoomChanged to this method. Writing only a different
    // text ends that circle on the second pass.
    if (text != ZoomEdit->GetText())
        ZoomEdit->SetText(text);
}

// Applies the box's text to the view. The text is a percentage and the view takes a factor, so 150
// becomes 1.5.
void TKovObjectEditor::ZoomChanged()
{
    const double v = TextToZoom(ZoomEdit->GetText());
    // A fitted slide has nothing to scroll, so both bars return to the middle. The lock keeps
    // ScrollChanged from calling SetZoom for each bar, as the call below does it once for both.
    if (v < 1e-5) {
        ++ScrollLock;
        HorzScrollBar->SetParams(0.5f, 0.33f, false);
        VertScrollBar->SetParams(0.5f, 0.33f, false);
        --ScrollLock;
    }
    SlideView->SetZoom(float(v / 100), HorzScrollBar->Position() - 0.5f,
                       VertScrollBar->Position() - 0.5f);
    // While the user types, the text is left alone: otherwise the first digit of 150 would at once
    // be rewritten as a finished percentage. Losing the focus normalises it through HandleEvent.
    if (!ZoomEdit->Focused() && !(ZoomEdit->Editor && ZoomEdit->Editor->Focused()))
        NormalizeZoomText();
}

// Steps from the scale the view really has, not from the box's text, so it also works while the
// slide is fitted. A negative direction zooms out, anything else in.
void TKovObjectEditor::ZoomStep(int32_t direction)
{
    const double scale = SlideView->GetScale() * 100;
    // 1.111 is 1 / 0.9, so a step in and a step out cancel: 90 goes to 100 and back to 90. The
    // limits are 5 and 10000 percent; 5.2 stepped down would be 4.68 and stops at 5.
    const double z = std::clamp(scale * (direction < 0 ? 0.9 : 1.1111111111111112), 5.0, 10000.0);
    SetZoomText(ZoomToText(z) + u"%");
}

void TKovObjectEditor::ScrollChanged()
{
    // The editor is moving the bars itself, in Layout or ZoomChanged, which look after the view on
    // their own.
    if (ScrollLock > 0)
        return;
    SlideView->SetZoom(float(TextToZoom(ZoomEdit->GetText()) / 100),
                       HorzScrollBar->Position() - 0.5f, VertScrollBar->Position() - 0.5f);
}

double TKovObjectEditor::TimePosition() const
{
    return SlideTimeline ? SlideTimeline->CursorTime : 0;
}

// The result belongs to the slide the view holds now. Ask again after the slide was reloaded
// instead of keeping the pointer.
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

// Gives the property list the tree's selected objects and, of their keyframes, those at the
// cursor's time. An object without a keyframe there adds none, so the two lists can differ in
// length.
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

// The flag is set before the handler runs, so the handler already sees it. A handler in
// OnCloseRequest takes over entirely; without one the form is closed, with result turned into yes
// or no.
void TKovObjectEditor::RequestClose(int32_t result)
{
    CloseRequested = true;
    if (OnCloseRequest)
        OnCloseRequest(result);
    else if (FormServices)
        FormServices->Close(result != 0);
}

// Makes the view read the given objects again without committing anything to the source.
// PreviewReloads counts the calls in which the view reloaded at least one object.
void TKovObjectEditor::ShowEditedObjects(std::span<TKovObjectProps* const> objects)
{
    if (!Source || !SlideView || !Shown)
        return;
    SlideView->BeginUpdate();
    if (SlideView->ReloadObjects(objects) > 0)
        ++PreviewReloads;
    SlideView->EndUpdate();
}

// Brings the editor in line after a change in the source. A change that leaves the scene as it was
// only reloads edited objects; any other makes the slide anew, after which the tree's selection is
// put back into the view.
void TKovObjectEditor::SourceChanged()
{
    if (!Source)
        return;
    // With no slide left there is nothing to edit, so the editor asks to be closed.
    if (Source->GetSlideCount() == 0) {
        RequestClose(1);
        return;
    }
    UpdateScreenSize();
    // The slide's objects are made again: a gesture never outlives them.
    if (DragState == kdsDragging)
        GestureTracker->EndDrag();
    ResetDragState();
    HoverTracker->SetCurrentObject(nullptr);
    // UpdateLock marks the refresh as running. It is a counter, so a way out from here on has to
    // lower it again, as the early return below does.
    ++UpdateLock;
    const int32_t count = Project ? Project->Slides->GetCount() : Source->GetSlideCount();
    if (!Project || count != SlideCount) {
        SlideCount = Project ? count : 0;
        // The edited slide may have been among those removed: with index 4 and a count falling
        // from 5 to 4, the slide is gone and the editor closes.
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
    // ChangeKind is a set of flags. Whether the scene stayed and whether the timeline keeps its
    // lines are tested separately.
    const int32_t kind = Source->ChangeKind;
    bool cleared = false;
    if (kind & kckSceneUnchanged) {
        SlideView->SetTime(TimePosition());
        // The objects stay but the values the property panel wrote into its keyframes are new,
        // and a slide placed again at the same time counts as unchanged: their objects read them.
        std::vector<TKovObjectProps*> edited;
        for (TKovKeyFrame* k : PropList->KeyFrames)
            if (k && k->Owner)
                edited.push_back(k->Owner);
        SlideView->ReloadObjects(edited);
    } else {
        // Reloading replaces the slide's objects, so the selection that points at the old ones is
        // dropped first.
        SlideView->ClearSelection();
        ++SelectionClears;
        cleared = true;
        SlideView->ReloadSlide(TimePosition(), SlideCount,
                               TSlideTimes{TimingDuration, TimingIn, TimingOut});
    }
    // After the reload, since GetSlideProps now returns the root of the new slide.
    ObjectsTree->SetRoot(GetSlideProps(), Source->GetRootProps());
    // A finished drag commits with kckKeepLines, so the timeline is not rebuilt after moving an
    // object.
    if (!(kind & kckKeepLines)) {
        ++LineRebuilds;
        SlideTimeline->Rebuild(false);
    }
    // The view's selection was cleared above; the tree, with its new root, says which objects are
    // selected now.
    if (cleared) {
        std::vector<TKovObjectProps*> selected = GetSelectedProps();
        if (!selected.empty())
            SlideView->SetSelection(selected, 0);
    }
    BindPropList();
    --UpdateLock;
    UpdateToolbar();
}

// Turns a dragged bar's new position into the size it stands for, then lays out again.
void TKovObjectEditor::ResizeBarMoved(TRefObject* bar)
{
    auto* panel = static_cast<TResizePanel*>(bar);
    // Layout moves these bars too. Answering those moves as well would change the sizes from
    // inside Layout and call it again.
    if (!panel->LastMoveByDrag)
        return;
    // Sizes are measured against the timeline's bottom, which stays put during the drag: with the
    // bottom at 900 and the splitter at 650, the timeline becomes 250 high.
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
        // The splitter's position counts from the right panel's left edge. Dragged 20 pixels to
        // the left it stands at -20, and a panel 300 wide becomes 300 + 20 = 320.
        PropsW = RightPanel->Width() - PropsSplitter->GetPosition().X;
    }
    Layout();
}

// The branches share one BeginUpdate and EndUpdate pair on the view. A branch must not return
// early, or the view would stay locked.
void TKovObjectEditor::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFormComponent::HandleEvent(sender, code, param);
    // The zoom box gets its listeners in InitControls before the view exists, so events can arrive
    // too early.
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
        // An empty selection is passed with index -1, otherwise the first object is named with
        // index 0.
        SlideView->SetSelection(selected, selected.empty() ? -1 : 0);
        UpdateToolbar();
    } else if (code == fcClick && sender == ZoomEdit && ZoomEdit->PressedPart >= 1) {
        // The drop-down part: the zoom menu under the box.
        PopupMenuAt(BuildZoomMenu(), ZoomEdit->ClientToScreen(0, ZoomEdit->Height()));
    } else if (code == fcMouseEvent && param &&
               (sender == ZoomEdit || (ZoomEdit && sender == ZoomEdit->Editor))) {
        auto* m = static_cast<TMouseEx*>(param);
        const bool focused = ZoomEdit->Focused() || (ZoomEdit->Editor && ZoomEdit->Editor->Focused());
        // The wheel changes the zoom only while the box or its inner editor has the focus.
        if (m->Kind == fkWheel && m->WheelData.Delta != 0 && focused)
            ZoomStep(m->WheelData.Delta);
    } else if (code == fcClick && sender == CloseButton) {
        // Closing goes through the same command path as the other commands, so it obeys the
        // command's enabled state.
        ExecuteIfEnabled(111);
    } else if (code == 13 && dynamic_cast<TMenuDesc*>(sender)) {
        MenuClicked(static_cast<TMenuDesc*>(sender));
    }
    SlideView->EndUpdate();
}

// --- the slide view's mouse ---------------------------------------------------------------------

namespace {

// The rotation cursors (plain and 3D) by direction class, loaded once per run; 0 where a file
// could not be read (the arrow shows).
int32_t GEditorRotateCursors[8] = {};
int32_t GEditorRotate3DCursors[8] = {};
bool GEditorCursorsLoaded = false;
// The system cursors of the resize handles by direction class.
constexpr int32_t kEditorResizeCursors[8] = {2, 6, 1, 7, 2, 6, 1, 7};

int32_t EditorCursorFrom(TRef<TPasRes> res)
{
    if (!res)
        return 0;
    TPoint hotSpot{};
    TRef<TImage> image = LoadIconFileImage(TRef<TStream>(res), 0, hotSpot);
    return image ? MouseCursorFromImage(image.Get(), hotSpot) : 0;
}

void LoadEditorCursors()
{
    if (GEditorCursorsLoaded)
        return;
    // Set before loading, so cursors that could not be read are not tried again by the next editor
    // window.
    GEditorCursorsLoaded = true;
    // Both tables run by direction class, clockwise from the top as the 3D names show: 0 top, 1
    // top right, 2 right. GetHandleCursor's result indexes them, so the order has to stay.
    TRef<TPasRes> (*const rotate[8])() = {GetCursor5Image, GetCursor2Image, GetCursor6Image,
                                          GetCursor3Image, GetCursor8Image, GetCursor4Image,
                                          GetCursor7Image, GetCursor1Image};
    TRef<TPasRes> (*const rotate3D[8])() = {
        GetCursor3DTopImage,    GetCursor3DTopRightImage,   GetCursor3DRightImage,
        GetCursor3DBottomRightImage, GetCursor3DBottomImage, GetCursor3DBottomLeftImage,
        GetCursor3DLeftImage,   GetCursor3DTopLeftImage};
    for (int32_t i = 0; i < 8; ++i) {
        GEditorRotateCursors[i] = EditorCursorFrom(rotate[i]());
        GEditorRotate3DCursors[i] = EditorCursorFrom(rotate3D[i]());
    }
}

int32_t GestureModeOfZone(int32_t zone)
{
    switch (zone) {
    case TKovObjectEditor::kdzBody: return kdmMove;
    case TKovObjectEditor::kdzResize: return kdmResize;
    case TKovObjectEditor::kdzRotate: return kdmRotate;
    case TKovObjectEditor::kdzCentre: return kdmCentre;
    default: return kdmNone;
    }
}

}  // namespace

// Tells which gesture a press at this point would start on props, and with direction which handle.
// Without an object the answer is kdzNone and direction 0.
int32_t TKovObjectEditor::ZoneAt(TKovObjectProps* props, TPoint at, TShiftState mods,
                                 int32_t& direction)
{
    direction = 0;
    if (!props || !HoverTracker)
        return kdzNone;
    TKovObject* current = HoverTracker->CurrentObject();
    // The hover tracker changes its object only when another one is asked about, so repeated moves
    // over the same object keep it.
    if (!current || current->Props != props)
        HoverTracker->SetCurrentObject(props);
    int32_t handle = 0;
    int32_t zone = HoverTracker->HitTest(float(at.X), float(at.Y), handle);
    // A negative handle means none was hit; callers get 0 instead.
    direction = handle < 0 ? 0 : handle;
    return EditorGestureZone(zone, props->Type, mods);
}

// Adjusts a hit zone to the object's type and the keys held. The centre can be dragged with Shift
// alone: with Ctrl+Shift, or on an audio object, the same spot counts as the body. Audio objects
// have no rotation.
int32_t EditorGestureZone(int32_t zone, uint8_t objectType, TShiftState mods)
{
    const bool audio = objectType == kotAudio;
    if (zone == TKovObjectEditor::kdzCentre && ((mods & kModifierBits) != ssShift || audio))
        return TKovObjectEditor::kdzBody;
    if (zone == TKovObjectEditor::kdzRotate && audio)
        return TKovObjectEditor::kdzNone;
    return zone;
}

// Ends a gesture without committing it. It also clears the rubber band, so a caller that needs the
// band has to read it first.
void TKovObjectEditor::ResetDragState()
{
    if (SlideView) {
        SlideView->MarkInvisibleOnly = false;
        SlideView->SetRubberBand({});
    }
    if (GestureTracker)
        GestureTracker->SetCurrentObject(nullptr);
    DragState = kdsIdle;
    Dragging = false;
}

// Gives up a running drag and takes its changes back from the source. Returns false when no drag
// runs, so the caller knows nothing was cancelled.
bool TKovObjectEditor::CancelDrag()
{
    if (DragState != kdsDragging)
        return false;
    GestureTracker->EndDrag();
    // Before the revert: if that reports a change, SourceChanged finds the editor idle and does
    // not end the drag a second time.
    ResetDragState();
    if (Source)
        Source->RevertChanges();
    SlideView->Redraw();
    return true;
}

namespace {

// The tree's selection becomes list (add: joins the selection); the view follows.
void EditorSelectInTree(TKovObjectEditor* e, std::vector<TKovObjectProps*> list, bool add)
{
    // Objects already in list are not added twice, and the given ones stay in front, so index 0
    // below still names the object that was clicked.
    if (add)
        for (TKovObjectProps* p : e->GetSelectedProps())
            if (std::find(list.begin(), list.end(), p) == list.end())
                list.push_back(p);
    e->ObjectsTree->SelectProps(list);
    if (e->ObjectsTree->List)
        e->ObjectsTree->List->Change(nullptr);
    e->SlideView->SetSelection(list, list.empty() ? -1 : 0);
}

}  // namespace

// A press on an object goes from kdsIdle to kdsPressed, and to kdsDragging once the mouse has
// moved far enough. A left press beside the objects starts kdsBand instead. Releasing the button,
// losing it, or pressing a second one brings the state back to idle.
void TKovObjectEditor::SlideMouse(TMouseEx& mouse)
{
    if (!Source || !Shown || !GestureTracker || !HoverTracker)
        return;
    LastMouseModifiers = mouse.Shift & kModifierBits;
    const TShiftState mods = LastMouseModifiers;
    const bool shiftOnly = mods == ssShift, alt = (mods & ssAlt) != 0;
    const bool ctrl = (mods & ssCtrl) != 0;
    const float x = float(mouse.Pos.X), y = float(mouse.Pos.Y);

    // A selected object inside a mask stencil keeps presses beside it from choosing others.
    TKovObjectProps* treeObject = TreeObject();
    TKovObjectProps* inStencil = nullptr;
    if (treeObject && treeObject->Type != kotMaskStencil)
        for (TKovObjectProps* a = treeObject->Parent; a && !inStencil; a = a->Parent)
            if (a->Type == kotMaskStencil)
                inStencil = treeObject;
    TKovObjectProps* single = nullptr;
    int32_t zone = kdzNone, direction = 0;
    // While idle, a zone is worked out when one object is selected in both view and tree. During a
    // gesture the zone of the press stays in force, so a rotation does not become a move when the
    // mouse leaves the handle.
    if (DragState == kdsIdle) {
        if (SlideView->SelectedCount() == 1 && treeObject &&
            SlideView->GetSelection().front()->Props == treeObject) {
            single = treeObject;
            zone = ZoneAt(single, mouse.Pos, mods, direction);
        }
    } else {
        zone = DragZone;
        direction = DragDirection;
    }

    // Ends the gesture. The band selects what it covers, a press without a move narrows the
    // selection to the pressed object, and a drag is committed. With left false the gesture is
    // just dropped.
    auto release = [&](bool left) {
        if (DragState != kdsIdle && left) {
            if (DragState == kdsBand) {
                std::vector<TKovObjectProps*> list;
                // Read before ResetDragState below empties it.
                const TRect band = SlideView->RubberBand;
                GestureTracker->SelectInRect({float(band.Left), float(band.Top)},
                                             {float(band.Right), float(band.Bottom)}, list);
                EditorSelectInTree(this, list, false);
            } else if (DragState == kdsPressed) {
                if (!ctrl)
                    if (TKovObjectProps* p = SlideView->FindPropsByGUID(PressGUID))
                        EditorSelectInTree(this, {p}, false);
            } else if (DragState == kdsDragging) {
                GestureTracker->EndDrag();
                // Idle before the commit, whose change event runs SourceChanged and replaces or
                // reloads the objects.
                ResetDragState();
                if (DragSteps > 0)
                    Source->CommitChange(kckKeepLines);
            }
        }
        ResetDragState();
    };

    if (mouse.Kind == fkDown) {
        const TShiftState held = mouse.Shift & (ssLeft | ssRight | ssMiddle);
        const TShiftState own = mouse.Button == fbLeft    ? ssLeft
                                : mouse.Button == fbRight ? ssRight
                                                          : ssMiddle;
        // The pressed button is itself in the shift state and is masked out. With left held and
        // right pressed, ssLeft remains, so the press cancels the drag instead of starting another
        // gesture.
        if (DragState != kdsIdle || (held & ~own)) {
            CancelDrag();
            return;
        }
        // A press on the view takes the keys from the property column and the zoom box.
        bool fieldFocus = false;
        // Follows the chain of active controls downwards. The limit of 64 ends the walk even if
        // the chain should run in a circle.
        TFrameControl* focus = this;
        for (int32_t depth = 0; focus && depth < 64; ++depth, focus = focus->ActiveControl())
            fieldFocus = fieldFocus || focus == RightPanel || focus == ZoomEdit;
        if (fieldFocus && ObjectsTree->List)
            ObjectsTree->List->SetFocus();
        // Ctrl adds the object under the mouse to the selection or takes it out. No gesture
        // starts, so Ctrl and a drag do not select and move in one go.
        if (ctrl) {
            if (TKovObjectProps* hit = SlideView->ObjectAt(x, y)) {
                std::vector<TKovObjectProps*> list = GetSelectedProps();
                auto at = std::find(list.begin(), list.end(), hit);
                if (at != list.end())
                    list.erase(at);
                else
                    list.push_back(hit);
                EditorSelectInTree(this, list, false);
            }
            return;
        }
        TKovObjectProps* target = single;
        // From kdzResize on, the zone belongs to the selected object, which stays the target even
        // where another object lies over its handle. Below that the press may choose another
        // object.
        if (zone < kdzResize) {
            ResetDragState();
            PressScreenPoint = mouse.ScreenPos;
            // Here the press stays with the selected object: inside it a move can start, outside
            // it the selection is cleared, and no other object is chosen.
            if ((IgnoreNonSelected || inStencil) && single) {
                if (zone == kdzNone) {
                    EditorSelectInTree(this, {}, false);
                    target = nullptr;
                }
            } else {
                target = SlideView->ObjectAt(x, y);
            }
            zone = ZoneAt(target, mouse.Pos, mods, direction);
            if (target && zone == kdzNone)
                zone = kdzBody;  // inside the object, away from its outline's handles
        }
        PressScreenPoint = mouse.ScreenPos;
        PressViewPoint = mouse.Pos;
        if (target) {
            bool inView = false;
            for (TKovObject* o : SlideView->GetSelection())
                inView = inView || o->Props == target;
            // Pressing one of several selected objects keeps them all, so a drag moves the group;
            // if the mouse does not move, release narrows the selection to this object. Pressing
            // an unselected object replaces the selection.
            EditorSelectInTree(this, {target}, inView);
            PressGUID = target->GUID;
            DragZone = zone;
            DragDirection = direction;
            DragState = kdsPressed;
            Dragging = true;
            DragSteps = 0;
        } else {
            EditorSelectInTree(this, {}, false);
            // A right press beside the objects just clears the selection; its menu opens on
            // release.
            DragState = mouse.Button == fbLeft ? kdsBand : kdsIdle;
        }
    } else if (mouse.Kind == fkMove) {
        if (DragState != kdsIdle && !(mouse.Shift & ssLeft)) {
            // The release happened where the view could not see it: it ends the gesture.
            release(true);
        } else if (DragState == kdsBand) {
            // Screen and view points move alike: the band is spanned in the view's pixels.
            const TPoint a = PressViewPoint, b = mouse.Pos;
            // The smaller and larger coordinates make the band valid in whichever direction it is
            // drawn. Right and bottom lie one past the last pixel: from (50, 40) to (10, 90) gives
            // 10, 40, 51, 91.
            SlideView->SetRubberBand({std::min(a.X, b.X), std::min(a.Y, b.Y),
                                      std::max(a.X, b.X) + 1, std::max(a.Y, b.Y) + 1});
            SlideView->Redraw();
        } else if (DragState == kdsPressed) {
            // With a threshold of 4, a move of 4 pixels is still a click and 5 pixels start the
            // drag.
            if (std::abs(mouse.Pos.X - PressViewPoint.X) > DragThreshold ||
                std::abs(mouse.Pos.Y - PressViewPoint.Y) > DragThreshold) {
                GestureTracker->CollectSelection();
                GestureTracker->SetGridSnap(SlideView->Grid, SlideView->GridVisible);
                int32_t handle = 0;
                // The press was tested with HoverTracker. GestureTracker, which carries the drag,
                // tests the same point here before BeginDrag.
                GestureTracker->HitTest(float(PressViewPoint.X), float(PressViewPoint.Y), handle);
                if (GestureTracker->BeginDrag(GestureModeOfZone(DragZone), float(PressViewPoint.X),
                                              float(PressViewPoint.Y))) {
                    // The drag begins at the press point and goes straight to the current one, so
                    // the objects do not lag behind by the threshold.
                    GestureTracker->DragTo(x, y, shiftOnly, alt);
                    ++DragSteps;
                    DragState = kdsDragging;
                    SlideView->Redraw();
                } else {
                    ResetDragState();
                }
            }
        } else if (DragState == kdsDragging) {
            SlideView->MarkInvisibleOnly = HideSelectionOnDragging && DragZone != kdzCentre;
            GestureTracker->DragTo(x, y, shiftOnly, alt);
            ++DragSteps;
            SlideView->Redraw();
            if (PropList && PropList->GetTabIndex() == 1)
                PropList->RefreshAnimatedValues();
        } else if (DragState != kdsIdle) {
            ResetDragState();
        }
    } else if (mouse.Kind == fkUp) {
        if (DragState != kdsIdle)
            release(mouse.Button == fbLeft);
        // The menu opens only when the button is released inside the view.
        if (mouse.Button == fbRight && x >= 0 && y >= 0 && x < SlideView->Width() &&
            y < SlideView->Height())
            ShowSlideViewMenu(mouse.ScreenPos);
    } else if (mouse.Kind == fkWheel) {
        if (mods == ssCtrl && mouse.WheelData.Delta != 0)
            ZoomStep(mouse.WheelData.Delta);
    }

    // The cursor of the zone under the mouse.
    int32_t cls = -1;
    // The direction class comes from the tracker that holds the object: the gesture's during a
    // drag, the hover one otherwise.
    if (zone == kdzResize || zone == kdzRotate)
        cls = (DragState == kdsDragging ? GestureTracker : HoverTracker)
                  ->GetHandleCursor(direction, zone == kdzRotate);
    // The class is checked against the table size before use. Opposite handles share a resize
    // cursor: classes 2 and 6 both give 1. For rotation, Shift alone on a handle with an even
    // direction shows the 3D cursor.
    if (zone == kdzResize && cls >= 0 && cls < 8)
        mouse.Cursor = kEditorResizeCursors[cls];
    else if (zone == kdzRotate && cls >= 0 && cls < 8)
        mouse.Cursor = shiftOnly && direction % 2 == 0 ? GEditorRotate3DCursors[cls]
                                                       : GEditorRotateCursors[cls];
    else if (zone == kdzCentre)
        mouse.Cursor = 4;
}

// A key is offered in turn to the zoom keys, the editor's shortcuts, the main window's actions and
// the base class. Handled stops the stages after the one that took it.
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
    // Keys without Ctrl or Alt typed into a text field stay with it (a space, Delete, Home,
    // End, Insert): they would otherwise play, delete objects or move the time cursor.
    bool typing = false;
    if ((key.Shift & (ssCtrl | ssAlt)) == 0) {
        TFrameControl* focus = this;
        for (int32_t depth = 0; focus->ActiveControl() && depth < 64; ++depth)
            focus = focus->ActiveControl();
        // The innermost active control decides: both text field classes count as typing.
        typing = dynamic_cast<TFrameEditText*>(focus) || dynamic_cast<TFrameMemo*>(focus);
    }
    if (!key.Handled && !typing && key.Kind == kdKeyDown && key.Key != vkControl) {
        const int32_t at = FindShortcut(Shortcuts, key.Shift & kModifierBits, key.Key);
        if (at >= 0) {
            ExecuteIfEnabled(Shortcuts.Pairs[size_t(at)].Id);
            // The key counts as used even when the command is disabled, so it does not go on to a
            // main action with the same shortcut.
            key.Handled = true;
        }
    }
    if (!key.Handled && key.Kind == kdKeyDown && key.Key != vkControl && MainActions)
        RunMainActionKey(key);
    TFormComponent::BubbleKey(key);
}

// Runs the first action whose shortcut matches and stops there, so the order of Items decides
// between equal shortcuts.
void TKovObjectEditor::RunMainActionKey(TKeyboardData& key)
{
    for (const TActionsList::TItem& item : MainActions->Items) {
        TAction* action = item.Action;
        if (!action || !action->MatchesShortcut(key.Key, key.Shift))
            continue;
        key.Handled = true;
        RunHostCommand([action] { action->Execute(); });
        return;
    }
}

// Runs a command of the main program that may change the form's caption or close the editor.
void TKovObjectEditor::RunHostCommand(const std::function<void()>& command)
{
    // A save retitles the window: the slide text goes after the new title.
    TFormServices* form = FormServicesOf(this);
    const UnicodeString before = form ? form->GetCaption() : UnicodeString();
    // Holds a reference for the length of the call, so this object still exists afterwards if the
    // command lets go of the editor.
    auto keep = TRef<TKovObjectEditor>::Share(this);
    command();
    // The new title becomes the base and UpdateCaption adds the slide again: "Show B" becomes
    // "Show B (Slide 3 of 10)". An unchanged title is left alone, as it already carries the slide
    // text.
    if (form && form->GetCaption() != before) {
        CaptionBase = form->GetCaption();
        UpdateCaption();
    }
}

// The text object a row of props edits: a text itself, or the caption inside a button.
static TIniObject* FontTemplateTextNode(TKovObjectProps* props)
{
    if (!props)
        return nullptr;
    if (props->Type == kotText)
        return props->Node;
    // A button is represented by its first text child; one without a text gives null, as other
    // object types do.
    if (props->Type == kotButton)
        for (TKovObjectProps* child : props->Children)
            if (child && child->Type == kotText)
                return child->Node;
    return nullptr;
}

// With create the section is made when missing. Without it, null means no defaults were stored or
// there are no settings to look in.
TIniSection* DefaultTextParamsSection(bool create)
{
    TKovProgram* program = GetKovProgram();
    TIniFile* settings = program ? program->GetSettingsIni() : nullptr;
    if (!settings)
        return nullptr;
    return create ? settings->ForceSection(u"DefTextParams")
                  : TIniFile::FindSection(settings, u"DefTextParams");
}

// Works in two directions: it stores a text's look as the default, or applies the default look to
// the selected texts. The result tells the property list whether anything was done; nothing is
// committed here.
bool TKovObjectEditor::FontTemplate(bool setAsDefault)
{
    const std::vector<TKovObjectProps*>& objects = PropList->Objects;
    if (setAsDefault) {
        // The first selected object alone supplies the defaults. If it holds no text the call
        // fails, even when a later one does, and no settings section is created.
        TIniObject* text = objects.empty() ? nullptr : FontTemplateTextNode(objects.front());
        TIniSection* defaults = text ? DefaultTextParamsSection(true) : nullptr;
        if (!defaults)
            return false;
        StoreTextParams(defaults, text);
        return true;
    }
    bool changed = false;
    // Objects without a text are skipped, so a mixed selection works and one text is enough for
    // true.
    for (TKovObjectProps* props : objects)
        if (TIniObject* text = FontTemplateTextNode(props)) {
            ApplyTextParams(text, nullptr);
            changed = true;
        }
    return changed;
}

}  // namespace kov

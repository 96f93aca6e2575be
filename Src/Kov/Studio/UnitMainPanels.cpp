// UnitMainPanels - the main window's side of its panels: the two layouts (slide list and
// timeline) behind the view tabs, the maximised slide list, the lower area's height as the
// slide panel asks for it, the wheel zoom, the pop-up menus and disabling the window around
// long work.
#include "UnitMain.h"
#include "NewSlidePanelEvents.h"
#include "KovPreviewHelper.h"
#include "UnitMainToolbars.h"
#include "ProgramTypes.h"
#include "qxActions.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameControlStyles.h"
#include "qxFrameLiteTabs.h"
#include "qxFrameSplitUtils.h"
#include "qxFrameToolControls.h"
#include "qxKOVDialogTheme.h"
#include "qxLocal.h"
#include "qxMenuServices.h"
#include "qxKovTimeline.h"
#include "qxSlidePanel.h"
#include "qxStdFrameControls.h"
#include "qxToolBarStore.h"
#include <fmt/format.h>
#include <algorithm>
#include <cmath>

namespace kov {

// Runs once per window: it needs HorzPanel and returns at once when MiddlePanel is already there.
// The panels are built first, then set to the stored layout, and the strip's callbacks are
// connected last, so selecting the stored tab here cannot reach TabChanged.
void TMainFrame::BuildPanels()
{
    if (!HorzPanel || MiddlePanel)
        return;
    TKOVFormHorzPanel* p = HorzPanel;
    MiddlePanel = HandToParent(
        new TKOVFormMiddlePanel(p->UpperArea->CreateChildFrame(), p->UpperArea, &LayoutState),
        u"MiddlePanel");
    MiddlePanel->SplitterExtra = [this] { return GetSplitterExtra(); };
    MiddlePanel->OnFolderChanged = [this] { Note("FolderChanged"); };
    // HorzPanel gets the pointer too, since the middle panel sits in its upper area but is created
    // here.
    p->MiddlePanel = MiddlePanel;
    MiddlePanel->CreateTimelineStrip();
    BuildEmbeddedPreview();
    BuildFileList();
    // Loaded even when the list does not start maximised: SetSlidesMaximized(false) writes
    // SlideItemSize back into the state, so without this an early switch-off would overwrite the
    // stored size.
    SlideItemSize = LayoutState.FullScrSlideItemSize;
    // The stored layout: its tab, its strip and its buttons, without the switch's side effects.
    const int32_t mode = LayoutState.TimelineMode ? 1 : 0;
    p->ViewTabs->SetTabIndex(mode);
    State.ViewMode = mode;
    // 1 is the timeline, 2 the slide list as a table and 0 the plain slide list. The table switch
    // counts only outside the timeline layout.
    State.SlidePanelMode = mode == 1 ? 1 : LayoutState.TableViewOfSlideList ? 2 : 0;
    MiddlePanel->ShowTimelineStrip(mode == 1);
    p->ZoomInButton->SetVisible(mode == 1);
    p->ZoomOutButton->SetVisible(mode == 1);
    p->PlaceSplitter(0, true);
    p->LayoutChildren();
    MiddlePanel->LayoutChildren();
    p->UpdateCollapseButtonImage(false);
    p->OnTabChanged = [this] { TabChanged(); };
    p->OnCollapseClick = [this] { ToggleSlidesMaximized(); };
    p->OnSlidePanelTopLine = [this](bool shown) {
        if (SlidePanel)
            SlidePanel->SetTopLineShown(shown);
    };
    p->OnZoomTimeline = [this](double delta) {
        Note(fmt::format("ZoomTimeline:{:+.2f}", delta));
        if (SlidePanel && SlidePanel->Timeline)
            SlidePanel->Timeline->ZoomAtCentre(float(delta));
    };
    // The command and the collapse button share one method, so the state flips the same way from
    // either.
    Command(4, 14008) = {"ToggleSlidesMaximized", [this](TAction*) { ToggleSlidesMaximized(); }};
    Command(4, 14006) = {"ToggleSlideListTable", [this](TAction*) { ToggleSlideListTable(); }};
    // The slide panel knows nothing of the window's layout: it asks for heights, zoom and preview
    // state through these callbacks, and each one leads back to a method of this window.
    if (TSlidePanelEvents* e = SlidePanelEvents) {
        e->OnGetTimelineHeight = [this] { return GetLowerAreaHeight(); };
        e->OnGetToolbarExtraHeight = [this] { return GetSplitterExtra(); };
        e->OnSetTimelineHeight = [this](int32_t h) { SetLowerAreaHeight(h); };
        e->OnZoom = [this](TRefObject*, int32_t steps) { ZoomSlidePanel(steps); };
        e->OnIsPreviewPlaying = [this](TRefObject*) { return IsPreviewPlaying(); };
        e->OnTogglePreview = [this](TRefObject*) { TogglePreview(); };
        e->OnCanRenderThumbnails = [this](TRefObject* s) { return CanRenderThumbnails(s); };
        e->OnShowPopupMenu = [this](TRefObject*, const TRect& r, std::function<void()> onClose) {
            ShowSlidePanelMenu(r, std::move(onClose));
        };
    }
}

// Any mode other than 1 is taken as 0, the slide list. The state is written before anything is
// resized or rebuilt, because the calls further down work from it. The slide panel's own view is
// not touched here; TabChanged sets it afterwards.
void TMainFrame::SetLayoutMode(int32_t mode)
{
    if (!HorzPanel)
        return;
    TKOVFormHorzPanel* p = HorzPanel;
    mode = mode == 1 ? 1 : 0;
    LayoutState.TimelineMode = mode == 1;
    State.ViewMode = mode;
    if (MiddlePanel)
        MiddlePanel->ShowTimelineStrip(mode == 1);
    if (mode == 0)
        LayoutState.MainLayout = LayoutState.TimelineMode;
    // Each layout has its own remembered height, by default 250 for the timeline and 180 for the
    // slide list, so switching back and forth does not carry one height into the other.
    ApplyLowerAreaHeight(mode == 1 ? LayoutState.TimelineHeight : LayoutState.SlideViewHeight);
    // Reached with a different tab when the mode was set by code and not by a click.
    // LayoutSwitching makes TabChanged return at once, so moving the tab does not start a second
    // switch inside this one.
    if (p->ViewTabs->TabIndex != mode) {
        LayoutSwitching = true;
        p->ViewTabs->SetTabIndex(mode);
        LayoutSwitching = false;
    }
    // At vertical scale 1 GrabTop is -38. GrabBottom is minus the splitter's current height in the
    // timeline layout, so -6 for a splitter 6 high, and 0 in the slide list.
    p->HorzSplitter->GrabTop = -p->TruncY(38);
    p->HorzSplitter->GrabBottom = mode == 1 ? -p->HorzSplitter->Height() : 0;
    p->ZoomInButton->SetVisible(mode == 1);
    p->ZoomOutButton->SetVisible(mode == 1);
    RebuildMenuBar();
    if (MiddlePanel)
        MiddlePanel->LayoutChildren();
    FireEvent(fcResize, nullptr);
}

void TMainFrame::TabChanged()
{
    if (!HorzPanel || LayoutSwitching)
        return;
    // The maximised list is left before the layout changes, while TimelineMode still names the old
    // layout. This also stores the thumbnail size and gives the upper area back, so SetLayoutMode
    // starts from a normal window.
    if (LayoutState.SlidesMaximized) {
        LayoutState.SlidesMaximized = false;
        SetSlidesMaximized(false);
    }
    const int32_t tab = HorzPanel->ViewTabs->TabIndex;
    if (tab != 0) {
        State.SlidePanelMode = 1;
        SetLayoutMode(1);
    } else {
        State.SlidePanelMode = LayoutState.TableViewOfSlideList ? 2 : 0;
        SetLayoutMode(0);
    }
    // The timeline layout shows the slide panel's timeline view.
    if (SlidePanel)
        SlidePanel->SetMode(State.SlidePanelMode);
    HorzPanel->HorzSplitter->SetSize(HorzPanel->HorzSplitter->Width(), HorzPanel->TruncY(6));
    HorzPanel->LayoutChildren();
    Note(fmt::format("Tab:{}", tab));
}

void TMainFrame::ToggleSlidesMaximized()
{
    LayoutState.SlidesMaximized = !LayoutState.SlidesMaximized;
    SetSlidesMaximized(LayoutState.SlidesMaximized);
}

// The flag is kept twice, in LayoutState and in State, and both are set here, so change it through
// this method. Calling it with the current value is allowed and applies the whole layout again.
void TMainFrame::SetSlidesMaximized(bool on)
{
    if (!HorzPanel)
        return;
    TKOVFormHorzPanel* p = HorzPanel;
    LayoutState.SlidesMaximized = on;
    State.SlidesMaximized = on;
    TSplitHelper_* split = p->HorzSplitter->SplitHelper;
    TKovSlideView* view = SlidePanel ? SlidePanel->SlideView : nullptr;
    if (on) {
        // The minimum sizes go first: with them in force the splitter would hold room for the
        // upper area that is about to collapse. The way back restores 80 and 160, scaled.
        if (split)
            split->SetMinSizes(0, 0);
        p->SetUpperCollapsed(true);
        SlideItemSize = LayoutState.FullScrSlideItemSize;
        if (view) {
            view->SetGridMode(true);
            view->SetItemSize({SlideItemSize, SlideItemSize});
        }
        p->UpdateCollapseButtonImage(true);
    } else {
        if (split)
            split->SetMinSizes(p->TruncY(80), p->TruncY(160));
        // Keeps the size reached by wheel or slider, so the next maximising starts from it.
        LayoutState.FullScrSlideItemSize = SlideItemSize;
        if (view) {
            view->SetGridMode(false);
            view->FitItemsToHeight();
        }
        if (LayoutState.TimelineMode && MiddlePanel)
            MiddlePanel->FileBrowser->SetVisible(true);
        p->SetUpperCollapsed(false);
        // The upper area must be back before the splitter is placed, as the place depends on the
        // room both areas share.
        p->PlaceSplitter(0, true);
        p->UpdateCollapseButtonImage(false);
    }
    p->LayoutChildren();
    // One slider serves two sizes, so its hint has to follow the switch.
    UpdateZoomSliderHint();
    if (view) {
        // The new item size moves the slides about, so the focused one is brought back into view.
        // A negative index means that no slide has the focus.
        const int32_t focused = view->GetFocusedIndex();
        if (focused >= 0)
            view->ScrollRangeIntoView(focused, focused);
    }
}

// Does nothing in the timeline. The stored switch is worked out from the old mode, so it must be
// set before the mode changes: from 0 it becomes true and the mode 2, from 2 it becomes false and
// the mode 0. TabChanged relies on the two agreeing.
void TMainFrame::ToggleSlideListTable()
{
    if (State.SlidePanelMode == 1)
        return;
    LayoutState.TableViewOfSlideList = State.SlidePanelMode != 2;
    State.SlidePanelMode = State.SlidePanelMode == 2 ? 0 : 2;
}

// In the timeline layout the answer is the height of the timeline tool bar's strip, or 0 without
// one, and not that of the lower area. Code that needs the lower area itself, such as
// ZoomSlidePanel, reads it directly.
int32_t TMainFrame::GetLowerAreaHeight()
{
    if (!HorzPanel)
        return 0;
    if (LayoutState.TimelineMode)
        return MiddlePanel && MiddlePanel->TimelineStrip ? MiddlePanel->TimelineStrip->Height() : 0;
    return HorzPanel->LowerArea->Height();
}

int32_t TMainFrame::GetSplitterExtra()
{
    return HorzPanel ? HorzPanel->GetSplitterExtra() : 1;
}

void TMainFrame::SetLowerAreaHeight(int32_t h)
{
    if (HorzPanel)
        HorzPanel->SetLowerAreaHeight(h);
}

void TMainFrame::ApplyLowerAreaHeight(int32_t h)
{
    if (HorzPanel)
        HorzPanel->ApplyLowerAreaHeight(h);
}

// Only the sign of steps counts, one step per call, and 0 counts as down. The maximised list
// changes its thumbnails; otherwise the lower area changes its height.
void TMainFrame::ZoomSlidePanel(int32_t steps)
{
    if (!HorzPanel)
        return;
    const int32_t d = steps <= 0 ? -1 : 1;
    if (LayoutState.SlidesMaximized) {
        if (d > 0 && SlideItemSize > ScaleX(500))
            return;
        const double factor = d > 0 ? 1.05 : 0.95;
        // Each step is 5 percent: 184 grows to 193 or shrinks to 175. At scale 1 growing is
        // refused above 500, so a step from exactly 500 still gives 525; shrinking stops at 100.
        SlideItemSize = std::clamp(int32_t(std::round(SlideItemSize * factor)), ScaleX(100),
                                   ScaleX(1024));
        if (TKovSlideView* view = SlidePanel ? SlidePanel->SlideView : nullptr)
            view->SetItemSize({SlideItemSize, SlideItemSize});
        return;
    }
    const int32_t current = HorzPanel->LowerArea->Height();
    if (d > 0 && current > ScaleX(400))
        return;
    // At scale 1 a step is 10 pixels, and a height of exactly 400 still grows to 410 before the
    // check above refuses more. The lower limit is left to SetLowerAreaHeight.
    SetLowerAreaHeight(current + d * ScaleY(10));
}

void TMainFrame::SetUIEnabled(bool enabled)
{
    // The window takes no input and shows the busy cursor while a build or a preview runs.
    if (FormServices) {
        FormServices->SetEnabled(enabled);
        FormServices->SetCursor(enabled ? 0 : 9);
    }
    SetEnabled(enabled);
    if (HorzPanel) {
        TKOVFormHorzPanel* p = HorzPanel;
        for (TFrameControl* c : {(TFrameControl*)p->TopStrip, (TFrameControl*)p->BottomStrip,
                                 (TFrameControl*)p->ViewTabs, (TFrameControl*)p->CollapseButton,
                                 (TFrameControl*)p->ZoomInButton, (TFrameControl*)p->ZoomOutButton})
            c->SetEnabled(enabled);
    }
    if (MiddlePanel) {
        MiddlePanel->PreviewPane->SetEnabled(enabled);
        MiddlePanel->FileBrowser->SetEnabled(enabled);
        if (MiddlePanel->TimelineStrip)
            MiddlePanel->TimelineStrip->SetEnabled(enabled);
    }
    // Actions are switched off as well as the controls, since menu entries and keys do not pass
    // through the panels. The second argument keeps the menu bar in place.
    SetActionsDisabled(!enabled, false);
}

// Takes ownership of the menu on every path, so the caller must not use or free it afterwards.
// Without screenCoordinates, x and y are relative to this window and are converted first.
void TMainFrame::ShowPopupMenu(TMenuDesc* menu, int32_t x, int32_t y, bool screenCoordinates)
{
    if (!menu)
        return;
    const TPoint at = screenCoordinates ? TPoint{x, y} : ClientToScreen(x, y);
    Note(fmt::format("Popup:{},{}", at.X, at.Y));
    if (FormServices)
        PopupMenu(FormServices, menu, at.X, at.Y, true);  // takes the menu, shown or not
    else
        Free(menu);
}

void TMainFrame::ShowSlidePanelMenu(const TRect& screenRect, std::function<void()> onClose)
{
    TMenuDesc* menu = BuildPopupMenu(TimelinePopup);
    if (!menu)
        return;
    // The callback is parked in the handler and the handler added to the menu before showing,
    // because ShowPopupMenu gives the menu away.
    if (onClose && ProjectHandler) {
        ProjectHandler->PendingPopupCallback = std::move(onClose);
        menu->Add(0, ProjectHandler);
    }
    ShowPopupMenu(menu, screenRect.Left, screenRect.Bottom, true);
}

// While the list is maximised the value is a percentage of 160 pixels: 100 gives 160 and 115 gives
// 184. ZoomSliderValue does the reverse, so the two must keep the same base.
void TMainFrame::ZoomSliderChanged(int32_t v)
{
    if (LayoutState.SlidesMaximized) {
        SlideItemSize = int32_t(std::round(v * 160 * 0.01));
        if (TKovSlideView* view = SlidePanel ? SlidePanel->SlideView : nullptr)
            view->SetItemSize({SlideItemSize, SlideItemSize});
        return;
    }
    if (State.FileListTable)
        return;  // only the thumbnails have a zoom
    FileListZoom = v;
    Note(fmt::format("FileListZoom:{}", v));
}

int32_t TMainFrame::ZoomSliderValue()
{
    if (LayoutState.SlidesMaximized)
        return int32_t(std::round(SlideItemSize / 160.0 * 100));
    return FileListZoom;
}

void TMainFrame::WireZoomSlider(TFrameControl* item)
{
    auto* slider = item ? item->FindTag<TToolScrollHelper>() : nullptr;
    if (!slider)
        return;
    slider->OnSlide = [this](qxFrameSliderCombobox::TScrollHelper* h, TFrameControl*, const UnicodeString&, bool) {
        ZoomSliderChanged(int32_t(std::round(h->Value)));
    };
    // The value is fetched each time the slider opens, as the wheel or a switch to the maximised
    // list may have changed the size since.
    slider->OnPopup = [this, slider](TFrameControl*) { slider->SetValue(ZoomSliderValue()); };
    UpdateZoomSliderHint();
}

void TMainFrame::UpdateZoomSliderHint()
{
    if (!ToolEvents || !ToolEvents->Store || !ToolEvents->Store->FindItem(u"filelistsize"))
        return;
    const bool slides = LayoutState.SlidesMaximized;
    ToolEvents->Store->SetItemHint(
        u"filelistsize",
        StripAccelerators(GetTranslation(u"MainForm", slides ? u"HintSlidelistSize" : u"HintFilelistSize",
                                         slides ? u"Slide size" : u"Thumbnail size")));
}

void TMainFrame::ApplyToolbarLayout(TIniFile* layout)
{
    if (!layout || !ToolEvents)
        return;
    ToolEvents->UpdateToolbarTexts();
    Note("SlideCounters");
    if (ToolEvents->Store && ToolEvents->Store->FindItem(u"saveproject"))
        ToolEvents->Store->SetItemEnabled(u"saveproject",
                                          GetKovProgram() && GetKovProgram()->ProjectModified);
    ToolEvents->LoadToolbarLayout(layout);
}

void TMainFrame::ToolbarLayoutChanged(TIniFile* layout)
{
    ApplyToolbarLayout(layout);
    if (HorzPanel) {
        HorzPanel->LayoutChildren();
        // A new layout can change the bars while the strips keep their size, so the resize event
        // is sent by hand to make them arrange their contents again.
        for (TFrameControl* strip : {(TFrameControl*)HorzPanel->TopStrip,
                                     (TFrameControl*)HorzPanel->StatusStrip})
            strip->FireEvent(fcResize, nullptr);
    }
}

// A total of 0 or less means the amount is unknown: the text is then the general one and the
// percentage stays 0.
void TMainFrame::FileProgress(TRefObject* sender, int32_t done, int32_t total)
{
    UnicodeString text;
    int32_t percent = 0;
    if (total > 0) {
        text = GetTranslation(u"Messages", u"convertimages", u"Converting images");
        // The division is done in double, as whole numbers would give 0 until the end: 3 of 8
        // gives 38. The clamp covers a done count beyond the total.
        percent = std::clamp(int32_t(std::round(double(done) / total * 100)), 0, 100);
    } else {
        text = GetTranslation(u"Messages", u"creating", u"Creating the show");
    }
    // The hook gets the text without the count, which is added only for the tool bar caption, for
    // example "Converting images... 3 of 8".
    if (ProgressHook)
        ProgressHook(sender, text, percent);
    if (!text.empty()) {
        const auto number = [](int32_t v) {
            const std::string s = std::to_string(v);
            return UnicodeString(s.begin(), s.end());
        };
        text += u"... " + number(done) + u" " + GetTranslation(u"Messages", u"of", u"of") + u" " +
                number(total);
    }
    if (ToolEvents && ToolEvents->Store)
        ToolEvents->Store->SetItemCaption(u"mediafilename", text);
}

// Answers from a flag kept by this window, not from the preview, so code that starts or stops
// playing has to keep it up to date.
bool TMainFrame::IsPreviewPlaying()
{
    return PreviewPlaying;
}

void TMainFrame::PauseEmbeddedPreview()
{
    PreviewPlaying = false;
    if (EmbeddedPreview && EmbeddedPreview->Preview)
        EmbeddedPreview->Preview->SetPaused(true);
}

void TMainFrame::TogglePreview()
{
    TFrameKovPreview* preview = EmbeddedPreview ? EmbeddedPreview->Preview : nullptr;
    if (!preview) {
        PreviewPaused = !PreviewPaused;
        return;
    }
    // Play with nothing loaded shows the project from the play cursor.
    preview->SetPaused(!preview->IsPaused());
    // Both flags are read back after the call, because asking the preview to run does not by
    // itself prove that it is playing.
    PreviewPaused = preview->IsPaused();
    PreviewPlaying = preview->IsPlaying();
}

// Thumbnails wait while the program is busy or the objects editor is open in the window.
bool TMainFrame::CanRenderThumbnails(TRefObject*)
{
    return !ProgramBusy && !ObjectEditor;
}

}  // namespace kov

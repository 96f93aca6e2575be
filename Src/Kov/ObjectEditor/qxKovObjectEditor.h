// qxKovObjectEditor - the object editor window: the slide view with its scroll bars, the
// objects tree under the property list in the right column, the slide timeline's area under
// the view, the top bar (zoom box, slide buttons, close button) and the status bar.
//
// The window keeps its panes bound to the current editor source and routes their events; it
// stores nothing itself (its host reads and writes the "ObjectEditor" settings). The source
// is borrowed: the host keeps it alive while it is set. Main thread only.
#pragma once
#include "qxFormComponents.h"
#include "qxKovObjectEditorSettings.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kov {

class TFrameButton;
class TFrameEdit;
class TFramePanel;
class TFrameScrollBar;
class TKovEditorSrc;
class TKovObjectPropList;
class TKovObjectProps;
class TKovObjectTree;
class TKovProject;
class TSlideTimeline;
class TSlideViewDragDropHelper;
struct TMouseEx;
class TSlideView3D;
namespace qxKovObjectEditorControls {
class TResizePanel;
}

// "Slide %1 of %2" of the language with the slide number and count, between prefix and
// suffix; empty for a count of 0.
UnicodeString ObjectEditorSlideText(const UnicodeString& prefix, const UnicodeString& suffix,
                                    int32_t index, int32_t count);
// Whole seconds, a point and the milliseconds without trailing zeros beyond the first digit:
// 12000 "12.0", 12250 "12.25".
UnicodeString EditorSecondsText(int32_t ms);

class TKovObjectEditor : public TFormComponent {
public:
    TKovObjectEditor(TFrameControl* owner, bool projectToolbarEnabled, bool slideInCaption);
    void InitControls() override;
    void Dispose() override;
    void Resize() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void BubbleKey(TKeyboardData& key) override;

    void SetProject(TKovProject* project);
    // Binds the panes to source (nil: an empty editor).
    void SetSource(TKovEditorSrc* source);
    void SetSafeZone(bool on);
    void UpdateCaption();
    void UpdateTexts();
    void UpdateStatusBar();
    bool UpdateScreenSize();
    void Layout();
    void NormalizeZoomText();
    void SetZoomText(const UnicodeString& text);
    UnicodeString GetZoomText() const;
    void ZoomStep(int32_t direction);
    // The shown slide's root props; nil without a slide.
    TKovObjectProps* GetSlideProps();
    // The objects selected in the tree.
    std::vector<TKovObjectProps*> GetSelectedProps();
    // The selected objects and their keyframes at the time cursor to the property list.
    void BindPropList();
    // A mouse event of the slide view (its own pixels): a press selects the object under it or
    // starts a gesture on the selection, moves drag it, the release commits the change.
    void SlideMouse(TMouseEx& mouse);

    TKovProject* Project = nullptr;  // borrowed
    TKovEditorSrc* Source = nullptr; // borrowed
    int32_t ScreenWidth = 0, ScreenHeight = 0;
    bool ScreenFull = false;
    int32_t TimingDuration = 0, TimingIn = 0, TimingOut = 0;
    int32_t SlideCount = 0;
    int32_t SlideStart = 0;
    int32_t ShownDuration = -1;
    // The time cursor, ms inside the slide (the slide timeline's).
    double TimePosition() const;

    TSlideView3D* SlideView = nullptr;  // children
    TFrameScrollBar* HorzScrollBar = nullptr;
    TFrameScrollBar* VertScrollBar = nullptr;
    TFramePanel* ScrollCorner = nullptr;
    qxKovObjectEditorControls::TResizePanel* TimelineSplitter = nullptr;
    qxKovObjectEditorControls::TResizePanel* PropsSplitter = nullptr;
    qxKovObjectEditorControls::TResizePanel* CornerHandle = nullptr;
    qxKovObjectEditorControls::TResizePanel* PropsDivSplitter = nullptr;
    TFramePanel* TopPanel = nullptr;
    TFramePanel* StatusBar = nullptr;
    TFramePanel* DurationLabel = nullptr;
    TFrameEdit* ZoomEdit = nullptr;
    TFrameButton* PrevSlideButton = nullptr;
    TFrameButton* NextSlideButton = nullptr;
    TFrameButton* CloseButton = nullptr;
    TFramePanel* RightPanel = nullptr;
    TKovObjectTree* ObjectsTree = nullptr;
    TSlideTimeline* SlideTimeline = nullptr;
    TKovObjectPropList* PropList = nullptr;
    TRef<TSlideViewDragDropHelper> GestureTracker;  // drives the gestures on the view
    bool Dragging = false;
    int32_t DragSteps = 0;  // moves of the gesture under way

    int32_t PropsW = 300, TimelineH = 200, PropsDiv = 300;
    int32_t ScrollLock = 0;
    int32_t UpdateLock = 0;
    bool Shown = false;
    bool SafeZone = false;
    bool IgnoreNonSelected = false;
    bool HideSelectionOnDragging = true;
    bool ProjectToolbarEnabled = false;
    bool SlideInCaption = false;
    bool CloseRequested = false;
    int32_t CloseAction = 0;
    UnicodeString CaptionBase, CaptionPrefix, CaptionSuffix;
    // How often source changes rebuilt the timeline's lines and cleared the view's selection.
    int32_t LineRebuilds = 0, SelectionClears = 0;

    // The window asks to be closed (the close button, its slide gone): result 1 for a slide
    // that went. Unset: the form is closed.
    std::function<void(int32_t result)> OnCloseRequest;

private:
    void SourceChanged();
    void ZoomChanged();
    void ScrollChanged();
    void ResizeBarMoved(TRefObject* bar);
    void RequestClose(int32_t result);
    void LoadSlide();
};

}  // namespace kov

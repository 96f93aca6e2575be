// qxKovTimeline - the show timeline of the main window: a time ruler, the slide track (one item
// per slide with its duration, incoming transition bar, number label and cropped thumbnail),
// a red time cursor, blue guides while an item is pressed, zoom with playback held, edge
// auto-scroll during drags and ruler scrubbing, and keyboard navigation over the slides.
//
// The timeline only shows the project's slide list and writes user edits back into it (one
// undo state per edit); the project's change events then lay the items out again. It never
// plays anything: playback state and menus are asked of the owner through Requests. Main
// thread only; repetition (auto-scroll, the zoom pause) runs on queued updates with Clock, so
// tests drive it without sleeping. The parent owns the timeline; the timeline's control tree
// owns the tracks, items, labels and guides. The project is borrowed (SetProject).
#pragma once
#include "qxFrameTrackList.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFramePanel;
class TImage;
class TSlideEventsCaller;
class TSlidePanelEvents;
class TKovProject;
class TKovTimeline;
class TScrollBoxTimeLine;
class TSlideItem;
class TSlideTrack;
class TTimeLabel;
class TTimeLineTrack;
class TTrackGuide;
class TWaveItem;
class TWaveTrack;
class TWaveTrackList;

// Zoom limits and the default zoom, pixels per millisecond.
inline constexpr double kTimelineMinScale = 0.003;
inline constexpr double kTimelineMaxScale = 44.1;
inline constexpr double kTimelineDefaultScale = 0.02;
// How long zooming during playback holds the show after the last zoom step.
inline constexpr uint32_t kZoomPauseMs = 500;

// Event codes the timeline fires on itself.
enum : int32_t {
    tlAudioViewChanged = 100,
    tlCurrentItemChanged = 101,  // parameter: the item or nil
    tlItemTouched = 102,         // parameter: the item
};

// Cursor-follow modes while the time cursor moves.
enum : uint8_t { tsmNone = 0, tsmCentre = 1, tsmPage = 2 };

// What the timeline asks of its owner; an unassigned entry answers false or does nothing.
struct TTimelineRequests {
    std::function<bool()> IsPlaying;
    std::function<void()> PlayPause;
    std::function<void(int32_t screenX, int32_t screenY)> ShowSlideMenu;
    std::function<void(int32_t button)> SlideDoubleClick;
    // A clip opened as a double click on it would (GUID, row, clip index).
    std::function<void(const UnicodeString& clip, int32_t track, int32_t item)> OpenClip;
    // The context menu of the sound rows at a screen point: a right click on clip item of
    // row track (hasClip false: on a row's free part).
    std::function<void(int32_t screenX, int32_t screenY, bool hasClip, int32_t track,
                       int32_t item)>
        ShowClipMenu;
};

// Command codes of TKovTimeline::DoCommand.
enum : int32_t {
    tcDeleteClip = 1,
    tcDuplicateClip = 2,
    tcSplitClip = 3,  // at the time cursor
    tcDetachVideoSound = 4,  // of the current slide item
    tcTrimVideoStart = 5,    // of the current slide item, at the time cursor
    tcTrimVideoEnd = 6,      // of the current slide item, at the time cursor
    tcDeleteTrack = 7,
    tcMoveTrackUp = 8,
    tcMoveTrackDown = 9,
    tcOpenClip = 11,
    tcMuteTrack = 12,
    tcLockTrack = 13,
    tcSoloTrack = 14,
    tcUnmuteAll = 15,
    tcLinkClip = 16,
    tcUnlinkClip = 17,
    tcResetVolume = 18,  // of the selected clip: no key points, volume 100
    tcLockAllTracks = 19,
};

class TKovTimeline : public TFrameTrackList {
public:
    // On a new child frame of parent (use CreateKovTimeline).
    explicit TKovTimeline(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void ProcessUpdate() override;
    void Resize() override;
    void BubbleKey(TKeyboardData& key) override;
    void UpdateScrollBars() override;
    void UpdateLayout() override;
    bool ZoomAt(int32_t anchorX, float delta) override;
    bool MouseWheel(TMouseEx& mouse, bool vertical) override;
    // Clamped to kTimelineMinScale..kTimelineMaxScale; the ruler follows.
    void SetScale(double scale) override;
    // Fires tlItemTouched, then shows, moves or removes the guide of the pressed edge.
    void ItemNotify(TTrackItem* item, TTrackItem* other, int32_t code) override;

    // Shows project (nil: none); the project must outlive the timeline or be replaced.
    void SetProject(TKovProject* project);
    TKovProject* GetProject() const { return Project; }
    // Brings the slide items in step with the slide list. An item count that does not match
    // the slide list afterwards (the list changed under the timeline) rebuilds the track.
    void SyncSlides();
    void SetShowNumbers(bool show);
    void ZoomAtCentre(float delta);
    // Factors clamp to 0.75..4.
    void SetSlideTrackHeight(float factor);
    void SetAudioTrackHeight(float factor);
    void InvalidateSlideItem(int32_t index);
    void SetCursorTime(int32_t ms, bool scrollIntoView);
    void ScrollToCursor();
    // x in viewport pixels; mode 0 item drag, 1 ruler scrub, 2 repeat. True when the view
    // scrolled and another step is queued.
    bool AutoScroll(int32_t x, int32_t mode);
    void StopAutoScroll();
    // round((x - content left) / Scale); 0 without a scale.
    int32_t TimeAtX(int32_t x) const;
    // Makes slide index (clamped) current; with Shift held the range from AnchorIndex.
    void GoToSlide(int32_t index, bool extend);
    void SelectRange(int32_t a, int32_t b);
    // The slide under the time cursor alone, one undo state.
    void SelectSlideAtCursor();
    TSlideItem* GetSlideItem(int32_t index) const;
    int32_t GetScrollOffset() const;
    void SetScrollOffset(int32_t offset);
    // Moves the dragged number labels so the pressed one sits under the pointer.
    void MoveDraggedLabels();
    // Records an undo state of the project (when it has an undo object).
    void SaveUndoState();
    // The audio rows from the project's "Music" object: made on first use, rebuilt when forced
    // or when the slide list changed since the last load. True when they were loaded.
    bool Refresh(bool force);
    // An edit of the audio rows: the model is saved into the project as one undo state, then
    // the rows are built again from it.
    void AudioChanged();
    // The track and clip commands of the main window's menus (tcXxx); one undo state each.
    // A command that needs a focused row or a selected clip does nothing without one.
    void DoCommand(int32_t code);
    // The video of slide index falls silent and its sound becomes a clip on a new audio row,
    // at the slide's start plus the video's start within the slide (a video already muted
    // still gets its clip). One undo state; false for a slide without a video.
    bool DetachVideoSound(int32_t index);
    // Cuts the video of slide index at show time ms: fromStart drops what plays before ms
    // (the video starts later in its file), else what plays after it; the slide shortens by
    // the same amount. One undo state; false when ms is not strictly inside the slide or the
    // slide has no video.
    bool TrimVideo(int32_t index, int32_t ms, bool fromStart);
    // The focused audio row (the content's active child), nil for none or the slide track.
    TWaveTrack* FocusedRow() const;
    int32_t FocusedRowIndex() const;  // in the audio rows; -1 for none
    // The selected clip of the focused row; nil for none.
    TWaveItem* SelectedClip() const;
    // A middle press on audio row index: Ctrl locks, Shift solos (unmutes all when the row
    // is already the only one sounding), no modifier mutes.
    void MiddleClickRow(int32_t index, uint8_t mods);
    // Shows (on) or removes the guide that follows a dragged number label.
    void SetLabelGuide(TTimeLabel* label, bool on);
    // The guide that follows target's edge (at most one per control).
    void AddGuide(TTrackItem* item, TFrameControl* target);
    void RemoveGuide(TFrameControl* target);

    TKovProject* Project = nullptr;
    TScrollBoxTimeLine* Ruler = nullptr;
    TFramePanel* CursorPanel = nullptr;
    int32_t CursorTime = 0;
    int32_t StoredCursorTime = 0;
    TTimeLineTrack* CursorLine = nullptr;
    int32_t AutoScrollMode = 0;
    int32_t AutoScrollX = 0;
    bool ShowNumbers = true;
    int32_t UpdateLock = 0;
    bool ZoomPaused = false;
    uint32_t ZoomPauseTick = 0;
    TSlideTrack* SlideTrack = nullptr;
    float SlideHeightFactor = 1;
    float AudioHeightFactor = 1;
    int32_t WheelLock = 0;
    std::vector<TTimeLabel*> DraggedLabels;
    std::vector<TTrackGuide*> Guides;  // children of CursorPanel
    TTimeLabel* PressedLabel = nullptr;
    int32_t LabelPointerX = 0;  // screen x of the pointer during a label drag
    TSlideItem* DragItem = nullptr;
    TPoint DragPointer{};  // screen position of the last drag record of DragItem
    bool WasPlaying = false;
    TTrackItem* CurrentItem = nullptr;
    int32_t AnchorIndex = 0;
    // Thumbnail of a slide (nil: none yet); items draw nothing while it is unset.
    std::function<TImage*(int32_t slideIndex)> ThumbnailSource;
    uint8_t ScrollMode = tsmPage;
    bool SlideGuides = true;
    bool AudioGuides = true;
    int32_t SlideTopMargin = 16;
    int32_t AudioRowHeight = 72;
    TTimelineRequests Requests;
    // Milliseconds of a monotonic clock; tests inject their own.
    std::function<uint32_t()> Clock;
    // Held while the timeline writes into the project, so its own events do not re-lay items
    // half-way through an edit.
    int32_t OwnChange = 0;
    TWaveTrackList* WaveTracks = nullptr;  // owned; its rows are child controls
    // What the sound rows' clips report (double clicks, context clicks), passed on to
    // Requests; owned, made with the rows.
    TSlidePanelEvents* ClipEventsRecord = nullptr;
    TSlideEventsCaller* ClipEvents = nullptr;
    int32_t SlidesStamp = -1;              // the slide count at the last audio load

    bool IsPlaying() const { return Requests.IsPlaying && Requests.IsPlaying(); }

private:
    void ProjectChanged(int32_t code, void* param);
    void RulerMouse(TMouseEx& mouse);
    void ContentMouse(TMouseEx& mouse);
    void SetCurrentItem(TTrackItem* item);
    void UpdateCurrentItem();
    void Listen(bool on);
    bool FListening = false;
};

// The slide track: the first track of the timeline.
class TSlideTrack : public TFrameTrack {
public:
    explicit TSlideTrack(TKovTimeline* timeline);
    void ActiveControlChanged() override;
    void ItemDoubleClick(TTrackItem* item, TMouseEx& mouse) override;
    void ItemContextClick(TTrackItem* item, TMouseEx& mouse) override;

    TKovTimeline* Timeline;
    int32_t SelectionLock = 0;
};

// The floating hint over a transition handle.
class THintPanel : public TFrameControl {
public:
    explicit THintPanel(TDrawFrame* frame);
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTest(int32_t x, int32_t y) override;  // never a mouse target
    void SetText(const UnicodeString& text);
    UnicodeString Text;
    TRef<TTextElement> Element;
};

// Where a transition handle hit test lands: 100 + distance from the handle.
inline constexpr int32_t kTransitionHandleHit = 100;

class TSlideItem : public TTrackItem {
public:
    TSlideItem(TSlideTrack* track, TKovTimeline* timeline);
    void Dispose() override;
    void Moved() override;
    void Resize() override;
    void GetClientRect(TRect& r) override;
    int32_t HitTest(int32_t x, int32_t y) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void DrawCaption(TDrawSurfaceEx* surface, const TRect& content, const TRect& visible) override;
    void Dragging(TMouseEx& mouse) override;
    void EndDrag(bool apply) override;
    void CancelDrag() override;
    double GetStartTime() override;
    void SetStartTime(double time) override;

    void SetTransitionTime(int32_t ms);
    void SetLabelVisible(bool visible);
    void PlaceLabel();
    // The transition bar in item coordinates (as the last paint placed it).
    TRect CalcTransitionZone() const;

    TKovTimeline* Timeline;
    TTimeLabel* NumberLabel = nullptr;
    int32_t TransitionTime = 0;
    TRect TransitionZone{};
    bool TransitionDrag = false;
    int32_t TransitionDragOffset = 0;
    int32_t TransitionTimeAtPress = 0;
    int32_t PressLeft = kNoPressX;
    THintPanel* Hint = nullptr;
    bool HasTransitionZone = false;
    // The thumbnail crop last drawn: which image, and the crop made of it.
    TImage* CropSource = nullptr;

private:
    void ShowHint();
    void FreeHint();
    void ApplyTransitionDrag();
};

// The number of a slide in the ruler strip; dragging it moves the slide (or all selected ones).
class TTimeLabel : public TFrameControl {
public:
    TTimeLabel(TDrawFrame* frame, TSlideItem* item);
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void SetNumber(int32_t n);

    TSlideItem* Item;
    int32_t Number = int32_t(0x80000001u);
    TRef<TTextElement> TextElement;
    TColor32 FillColor = 0;
    TColor32 BorderColor = 0;
    int32_t DragOffset = 0;
    bool Dragging = false;
};

// The blue line that follows the edge of a pressed item.
class TTrackGuide : public TFrameControl {
public:
    TTrackGuide(TDrawFrame* frame, TKovTimeline* timeline, TTrackItem* item, TFrameControl* target);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTest(int32_t x, int32_t y) override;  // never a mouse target
    void Place();

    TFrameControl* Target;
    TKovTimeline* Timeline;
    TTrackItem* Item;
};

// The image a slide item draws for a thumbnail image at height h inside width w: the image
// itself when it fits, else a centre crop kept in the image's tag list and reused while its
// width and height stay. Nil when nothing can be drawn. The result is borrowed from image.
TImage* TimelineThumbnailCrop(TImage* image, int32_t w, int32_t h, double& k);

// The timeline on a new child frame of parent (parent owns it).
TKovTimeline* CreateKovTimeline(TFrameControl* parent);

}  // namespace kov

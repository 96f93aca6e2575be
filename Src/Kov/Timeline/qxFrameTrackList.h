// qxFrameTrackList - the track list: horizontal tracks stacked in a scroll box on one zoomable
// time axis, and the items on them with their mouse protocol (move, resize by either edge,
// chained tracks whose items stay contiguous, locked tracks).
//
// Knows nothing of what items stand for: sub-classes store times in EndDrag and hear every stage
// of a drag through ItemNotify (0 press, 1 drag live, 2 applied, 3 cancelled, 4 end of press).
// Times are doubles in the owner's unit; Scale is pixels per unit. Items are laid out in pixels
// from their stored times; a drag works in pixels and times are recomputed only when it ends.
// Main thread only. Tracks are child controls of the content (the control tree owns them), items
// child controls of their track.
#pragma once
#include "qxFrameScrollBox.h"
#include "qxFrameTrackListTheme.h"
#include "qxColors.h"
#include <cstdint>
#include <vector>

namespace kov {

class TFramePanel;
class TFrameTrack;
class TImage;
class TTextElement;
class TTrackItem;

// Codes of TFrameTrackList::ItemNotify.
enum : int32_t {
    tnPress = 0,
    tnDragStarted = 1,
    tnDragApplied = 2,
    tnDragCancelled = 3,
    tnReleased = 4,
};

// Drag modes of an item (also the hit zones of TTrackItem::HitTest).
enum : int32_t { tdmNone = 0, tdmMove = 1, tdmLeftEdge = 2, tdmRightEdge = 3 };

// Mouse cursors the protocol asks for.
enum : int32_t { tcArrow = 0, tcSizeWE = 1, tcHand = 4 };

// DragPressX while no move waits for its threshold.
constexpr int32_t kNoPressX = int32_t(0x80000001u);

class TFrameTrackList : public TFrameScrollBox {
public:
    explicit TFrameTrackList(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;

    // Sizes the content to the time axis and the tracks, places the tracks and lays out the
    // items of tracks whose scale changed.
    virtual void UpdateLayout();
    // Logarithmic zoom by delta levels keeping the time under anchorX (viewport pixels) in
    // place; false when the scale did not move.
    virtual bool ZoomAt(int32_t anchorX, float delta);
    // Wheel scrolling and Ctrl-wheel zoom; true for every wheel record.
    virtual bool MouseWheel(TMouseEx& mouse, bool vertical);
    virtual void SetScale(double scale);
    // Every stage of an item's press (codes tnXxx); empty here.
    virtual void ItemNotify(TTrackItem* item, TTrackItem* other, int32_t code);

    int32_t GetTrackCount() const { return int32_t(Tracks.size()); }
    TFrameTrack* GetTrack(int32_t index) const;  // nil out of range
    // Ignored for a negative index (an index past the end appends). track must have been made
    // for this list (assertion).
    void InsertTrack(int32_t index, TFrameTrack* track);
    // Takes the track out of the list (not freed); nil out of range.
    TFrameTrack* RemoveTrack(int32_t index);
    // The transparent panel above every track, made on first call; owned by the content.
    TFramePanel* GetOverlay();
    // The frame of a new track: below the overlay when there is one.
    TDrawFrame* CreateTrackFrame();

    double Scale = 0;
    std::vector<TFrameTrack*> Tracks;  // not owned: child controls of the content
    TFramePanel* Overlay = nullptr;
    double Duration = 0;
    int32_t WheelStepX = 64;
    int32_t WheelStepY = 32;
};

class TFrameTrack : public TFrameControl {
public:
    explicit TFrameTrack(TFrameTrackList* list);
    void Dispose() override;
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void KeyEvent(TKeyboardData& key) override;
    int32_t HitTest(int32_t x, int32_t y) override;  // 0: empty space is the content's

    virtual void ItemDoubleClick(TTrackItem* item, TMouseEx& mouse);
    virtual void ItemContextClick(TTrackItem* item, TMouseEx& mouse);  // right release
    virtual void SetLocked(bool locked);
    virtual void ItemChanged(TTrackItem* item);  // after a move or resize
    virtual bool GetLocked();

    int32_t GetItemCount() const { return int32_t(Items.size()); }
    TTrackItem* GetItem(int32_t index) const;  // nil out of range
    TRect GetItemsRect() const;
    // item must have been made for this track and not be in it yet (assertion); an index
    // outside 0..count is ignored. Layout is the caller's (LayoutItems).
    void InsertItem(int32_t index, TTrackItem* item);
    TTrackItem* RemoveItem(int32_t index);  // not freed; nil out of range
    void ClearItems();                      // frees every item
    void LayoutItems();
    void SetHeight(int32_t h);
    void SetIsLast(bool last);
    TDrawFrame* CreateItemFrame();

    TFrameTrackList* List;
    int32_t Index = -1;
    std::vector<TTrackItem*> Items;  // each holds the track's reference (child controls)
    double Scale = 0;
    TRef<TTrackTheme> Theme;
    TRef<TImage> SelectionFrame;
    TPoint SelectionFrameOffset{};
    bool IsLast = false;
    bool Locked = false;
    int32_t TopMargin = 3;
    int32_t BottomMargin = 0;
    TColor32 BackColorOdd = 0;
    TColor32 BackColorEven = 0;
    TColor32 ItemColor = 0xFF7A9FCB;
    TColor32 SelectedItemColor = 0xFF20405C;
    bool Chained = false;
    bool ScaleValid = false;  // Scale holds a layout's scale
};

class TTrackItem : public TFrameControl {
public:
    explicit TTrackItem(TFrameTrack* track);
    void Dispose() override;
    void Moved() override;
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void Resize() override;
    void KeyEvent(TKeyboardData& key) override;
    void GetFont(TFontParams& font) override;
    void FontChanged(bool& descend) override;
    int32_t HitTest(int32_t x, int32_t y) override;  // tdmXxx zones

    virtual bool IsSelected();
    virtual void SetSelected(bool selected);
    virtual TColor32 GetColor();
    virtual void DrawCaption(TDrawSurfaceEx* surface, const TRect& content, const TRect& visible);
    virtual void DragStarted(TMouseEx& mouse);
    virtual void Dragging(TMouseEx& mouse);
    // apply: lay the track out again (sub-classes store the new times first); else CancelDrag.
    virtual void EndDrag(bool apply);
    // During a move or left-edge drag the time under the current left pixel, else StartTime.
    virtual double GetStartTime();
    virtual void SetStartTime(double time);
    virtual void SetFont(const TFontParams& font);
    virtual void CancelDrag();

    void SetCaption(const UnicodeString& text);
    // The plain frame-control handling (event 11) without the item protocol.
    void DefaultMouseEvent(TMouseEx& mouse);
    double TimeFromPosition();
    double GetScale() const;
    // The part of the item inside the viewport horizontally, full height.
    TRect GetVisibleRect();
    bool CanDragLeft() const;  // unless the first item of a chained track

    TFrameTrack* Track;
    int32_t Index = -1;
    TRef<TTextElement> CaptionElement;
    UnicodeString Caption;
    int32_t DragOffset = 0;
    int32_t DragStartLeft = 0;
    int32_t DragStartWidth = 0;
    int32_t DragMode = tdmNone;
    int32_t DragPressX = kNoPressX;
    uint8_t DragShift = 0;
    bool Selected = false;
    TFontParams Font;  // copied from the style set at creation
    double StartTime = 0;
    double Duration = 0;

private:
    void DragTo(TMouseEx& mouse);
    void GoLive(TMouseEx& mouse);
};

// A new track list on parent's next child frame, owned by parent.
TFrameTrackList* CreateFrameTrackList(TFrameControl* parent, const UnicodeString& name);

}  // namespace kov

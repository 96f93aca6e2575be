// qxKovObjectsTreeUtils - dragging rows of the object editor's objects tree: the drag start
// (which rows go, where they may land), automatic scrolling near the tree's edges, the gap and
// drop marker that follow the pointer, and the end of a drag.
//
// The helper is a control on a child frame of the tree (a list box); it makes its marker and
// floating panels there and frees them when the drag ends. Rows that vanish during a drag are
// forgotten, never touched. Main thread only.
#pragma once
#include "qxFrameControls.h"
#include "qxFrameList.h"
#include <climits>
#include <cstdint>
#include <vector>

namespace kov {

class TFrameListBox;
class TFramePanel;

// While false the drag-move step does nothing. Nothing in the program changes it.
extern bool DragEnabled;

// Drop modes: before the target row, after it, into it as a child.
enum : uint8_t { dmBefore = 0, dmAfter = 1, dmInto = 2 };

// A row of the objects tree as the drag helper sees it.
class TTreeDragItem : public TFrameListItem {
public:
    using TFrameListItem::TFrameListItem;
    // Whether the dragged rows may land at target (nil: after the last row) in mode.
    virtual bool CanDropOn(TFrameListItem* target, uint8_t mode) { return true; }
    virtual bool CanDrag() { return true; }
    // Whether rows may be dropped into this one; the default answers AcceptsChildren.
    virtual bool CanHaveChildren() { return AcceptsChildren; }
    // Depth in the tree (0 for the top rows); the default answers Level.
    virtual int32_t GetDepth() { return Level; }
    // Pixels the row's content is indented by; the default answers Indent.
    virtual int32_t GetIndent() { return Indent; }

    int32_t Level = 0;
    int32_t Indent = 0;
    bool AcceptsChildren = false;
};

struct TDragPlaceItem {
    TFrameListItem* Item = nullptr;  // nil for the closing place (or a row that vanished)
    int32_t Index = 0;               // the row's index when the drag started
    int32_t Height = 0;
    int32_t Level = 0;
    int32_t Indent = 0;
    uint8_t AcceptsChildren = 0;
    uint8_t ChildrenBelow = 0;  // accepts children and the next place is deeper
    TRect Rect{};               // stacked from 0 in list order, hidden rows taking no room
};

class TDragPlaceList {
public:
    TDragPlaceList() { Items.reserve(16); }
    void Clear()
    {
        Items.clear();
        StackedHeight = 0;
    }
    int32_t Count() const { return int32_t(Items.size()); }
    TDragPlaceItem& operator[](int32_t i) { return Items[size_t(i)]; }

    std::vector<TDragPlaceItem> Items;
    int32_t StackedHeight = 0;
};

class TTreeDragHelper : public TFrameControl {
public:
    // On a new child frame of tree; GapHeight and LineWidth from its vertical scale.
    explicit TTreeDragHelper(TFrameListBox* tree);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Update() override;
    int32_t HitTest(int32_t x, int32_t y) override { return 0; }

    // The press that may begin a drag: item under it (nil: none) and the record.
    void Press(TFrameListItem* item, const TMouseEx& mouse);
    // True while a drag runs; starts one once the pointer moved far enough from the press.
    bool CheckDragStart(const TMouseEx& mouse);
    // Scrolls the tree while the pointer is above or below it; true when it scrolled.
    bool AutoScroll(const TMouseEx& mouse);
    // The place and mode for y along the content (from the top of the scrolled content).
    void FindDropPlace(int32_t y, int32_t& index, uint8_t& mode);
    int32_t PlaceLineY(int32_t index, uint8_t mode);
    // Every pointer move (and wheel record) of a drag: the gap, the marker and the floating
    // panel follow the pointer. True while a drag runs.
    bool DragMove(const TMouseEx& mouse);
    // Ends the drag (if any) and puts every row back in view; forgets the press.
    void EndDrag();
    // The drop key of a place index and mode: "4", "4+" (after) or "4!" (into).
    static UnicodeString DropKey(int32_t index, uint8_t mode);

    TFrameListBox* Tree = nullptr;  // not owned: the helper lives in its tree
    TFrameListItem* PressedItem = nullptr;
    TFrameListItem* Placeholder = nullptr;  // children: not owned
    TFramePanel* DropMarker = nullptr;
    TFramePanel* FloatPanel = nullptr;
    std::vector<TFrameListItem*> DraggedItems;
    uint8_t DropAllowed = 0;
    TDragPlaceList Places;
    TPoint PressPos{}, PressScreen{};
    TPoint GrabOffset{};
    uint8_t Dragging = 0;
    TFrameListItem* DropTarget = nullptr;
    uint8_t DropMode = dmBefore;
    int32_t ScrollDelta = 0;
    uint32_t LastScrollTime = 0;
    int32_t GapHeight = 0;
    int32_t LineWidth = 0;

private:
    TFrameList* List() const;
    void Watch(TFrameListItem* item);
    void Forget(TFrameListItem* item);
    std::vector<TFrameListItem*> FHidden;
    std::vector<TFrameListItem*> FWatched;
};

}  // namespace kov

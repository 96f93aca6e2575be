// qxDragDropFrameList - reordering the items of a frame list by dragging: a floating copy of the
// pressed item follows the mouse, the other items close up and open a gap where the dragged
// (selected) items will land, the hosting list box scrolls near its edges, and the release
// moves them there; Escape or any other end puts everything back.
//
// The helper lives in the list's tag list; callbacks restrict what may be dragged and where it
// may land. Main thread only.
#pragma once
#include "qxDrawFrames.h"
#include "qxEvents.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameControl;
class TFrameList;
class TFrameListBox;
class TFrameListItem;

class TDragDropFrameListHelper : public TEventHandler {
public:
    TDragDropFrameListHelper(TFrameList* list, TFrameListBox* listBox);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    void DoDraggingStart();
    // apply: the dragged items move to DropIndex; else order and positions come back.
    void EndDragging(const TMouseEx* mouse, bool apply);
    void ApplyMove(int32_t index);
    void UpdateDropPosition();

    TFrameList* List = nullptr;        // not owned; holds the helper in its tags
    TFrameListBox* ListBox = nullptr;  // not owned
    TMouseEx PressMouse, LastMouse;
    int32_t DropIndex = -1;
    TFrameListItem* DraggedItem = nullptr;  // not owned; forgotten when it goes
    TFrameControl* FloatingControl = nullptr;
    TPoint FloatingStart;
    std::function<bool(TFrameListItem* dragged, int32_t index)> CanDropAt;
    std::function<void(TFrameListItem* dragged, TFrameControl* floating)> OnCreateDragImage;
    std::function<bool(TFrameListItem* item, int32_t index)> CanDrag;
    std::function<void(TFrameListItem* dragged, bool cancelled)> OnDragEnd;
    int32_t State = 0;  // 0 idle, 1 pressed, 2 dragging
    bool HostInListBox = false;
    std::vector<TFrameListItem*> DraggedItems;  // the selected items, in list order

    static constexpr int32_t kDragThreshold = 3;

private:
    void WatchItems();
    void MoveFloating(const TMouseEx& m);
    void Restack(bool onlyMoved);
    void ItemMouse(TFrameListItem* item, TMouseEx& m);
};

// The list's helper, made and attached on first use (listBox hosts the list).
TDragDropFrameListHelper* DragDropFrameListHelperOf(TFrameList* list, TFrameListBox* listBox);
// Scrolls listBox while the point (screen) is near or beyond its top or bottom edge; stops
// inside. listBox must be given.
void ScrollListBox_Start(TPoint screen, TFrameListBox* listBox);
void StopListBoxScroll(TFrameListBox* listBox);
// The first visible item whose slot holds the point; slots stack from the list's top in list
// order, selected items taking no room with skipSelected.
TFrameListItem* FrameListItemAtPoint(TFrameList* list, TPoint screen, bool skipSelected);

}  // namespace kov

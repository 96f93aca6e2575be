// qxListViewMouseHelper - rubber-band selection and dragging items out of a list box: a band
// started on empty space selects the items it touches (against the selection from before with
// the modifiers), a press on an item that moves drags it through the drag-and-drop manager, and
// the list box scrolls while either is held near its top or bottom edge.
//
// The creator attaches the helper to the list box's tags and supplies the drag data through the
// callbacks. Main thread only.
#pragma once
#include "qxDrawFrames.h"
#include "qxEvents.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TDragDropData;
class TFrameControl;
class TFrameListBox;
class TVirtualSelection;

class TMouseListBoxHelper : public TEventHandler {
public:
    explicit TMouseListBoxHelper(TFrameListBox* listBox);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    void EndBand(bool apply);
    void EndDrag(bool cancelled);
    void Reset();

    TFrameListBox* ListBox = nullptr;  // not owned
    uint8_t State = 0;                 // 0 idle, 1 pressed, 2 rubber band, 3 dragging
    TMouseEx PressMouse;
    TFrameControl* PressedControl = nullptr;  // not owned; forgotten when it goes
    TPoint PressedOrigin;
    TVirtualSelection* RubberBand = nullptr;
    TPoint BandStart;  // content coordinates
    std::vector<uint8_t> SavedSelection;
    std::function<void(TDragDropData* data, const TMouseEx& mouse)> OnStartDrag;
    std::function<void(TFrameListBox* box, int32_t value)> OnDragStep;
    std::function<void(TFrameListBox* box, bool cancelled)> OnDragEnd;

    static constexpr int32_t kThreshold = 3;

private:
    void WatchItems();
    void Mouse(TFrameControl* sender, TMouseEx& m);
    void StartBand();
    void FollowBand(const TMouseEx& m);
    void SelectByBand();
    void SaveSelection();
    void StartDrag(const TMouseEx& m);
};

}  // namespace kov

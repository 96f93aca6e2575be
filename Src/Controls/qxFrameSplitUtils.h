// qxFrameSplitUtils - turns a control into a splitter the user drags between a pane before it
// and a pane after it, with minimum pane sizes and a remembered position.
//
// Orientation 0 moves horizontally (panes left and right), 1 vertically (panes above and
// below). A splitter pushed back by a shrinking parent returns to where the user left it when
// the parent grows again. Main thread only; the helper is one of the splitter's tags.
#pragma once
#include "qxDrawFrameUtils.h"
#include "qxEvents.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TFrameControl;

class TSplitHelper_ : public TEventHandler {
public:
    // splitter must have a parent (assertion); before and after may be nil.
    TSplitHelper_(TFrameControl* splitter, TFrameControl* before, TFrameControl* after,
                  int32_t orientation);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Negative values become 0; the panes are laid again.
    void SetMinSizes(int32_t before, int32_t after);
    // Remembers p and moves the splitter there.
    void SetPosition(TPoint p);
    // The panes beside the splitter where it stands.
    void AlignPanes();

    int32_t Orientation = 0;
    TFrameControl* Splitter = nullptr;  // not owned
    TPoint Position;                    // remembered, in the parent
    TPoint DragStart;                   // in the splitter
    bool Dragging = false;
    int32_t MinBefore = 0, MinAfter = 0;
    TFrameControl* Before = nullptr;  // not owned; nil once destroyed
    TFrameControl* After = nullptr;
    int32_t Updating = 0;

private:
    int32_t Clamp(int32_t v);
    int32_t Coord(TPoint p) const { return Orientation == 0 ? p.X : p.Y; }
    TPoint WithCoord(TPoint p, int32_t v) const;
    void ParentResized();
    void Mouse(struct TMouseEx& m);
    TFrameControl* FParent = nullptr;
};

// The first split helper of splitter when it has that orientation (the panes are then
// ignored), else a new one with the panes, attached to the splitter's tags.
TSplitHelper_* SplitHelperOf(TFrameControl* splitter, TFrameControl* before, TFrameControl* after);
TSplitHelper_* VertSplitHelperOf(TFrameControl* splitter, TFrameControl* before,
                                 TFrameControl* after);

}  // namespace kov

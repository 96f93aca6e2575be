// qxVirtualSelection - the selection frame of a list view item and the rubber band of mouse
// selection.
//
// The base frame draws a plain look (the selection colour, a focus outline); the list views'
// items take the themed subclass (CreateKovSelection, qxKovSelectionTheme.h). A frame asks its
// owner through two callbacks whether it is in view and whether it is the focused one. Main
// thread only; the parent control owns the frames.
#pragma once
#include "qxFrameControls.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TVirtualSelection : public TFrameControl {
public:
    // Answers of the owner; data is the owner's pointer given with them.
    using TQuery = bool (*)(void* data);

    explicit TVirtualSelection(TDrawFrame* frame);
    void Paint(TDrawSurfaceEx* surface) override;

    // Whether the frame may be selected; an unselectable frame drops its selection. Repaints.
    void SetSelectable(bool flag);
    bool GetSelectable() const { return Selectable; }
    // Repaints and fires event 1 on a change; refused while not selectable.
    void SetSelected(bool flag);
    bool GetSelected() const { return Selected; }
    // The owner has the keyboard focus: selected frames draw in the active colour.
    void SetActiveLook(bool flag);
    bool GetActiveLook() const { return ActiveLook; }
    void SetCallbacks(TQuery isVisible, TQuery isFocused, void* data);
    bool IsVisibleInOwner() const { return !IsVisibleQuery || IsVisibleQuery(QueryData); }
    bool IsFocusedInOwner() const { return IsFocusedQuery && IsFocusedQuery(QueryData); }

protected:
    bool Selectable = true;
    bool Selected = false;
    bool ActiveLook = false;
    TQuery IsVisibleQuery = nullptr;
    TQuery IsFocusedQuery = nullptr;
    void* QueryData = nullptr;
};

// The rubber band: a translucent rectangle in the selection colour that never takes the mouse.
class TMouseSelectionFrame : public TVirtualSelection {
public:
    explicit TMouseSelectionFrame(TDrawFrame* frame);
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTest(int32_t x, int32_t y) override;
};

// The rubber band at position with size (frame from the parent; the parent owns it).
TVirtualSelection* CreateMouseSelection(TDrawFrame* frame, TPoint position, TSize size);

}  // namespace kov

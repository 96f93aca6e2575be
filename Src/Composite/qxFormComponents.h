// qxFormComponents - TFormComponent, the usual building block of window contents: a frame
// control made inside an owner control that can follow the owner's size less its margins.
//
// Dialogs, pages, panels and the windows that work on a project derive from it. Main thread
// only, like every control.
#pragma once
#include "qxFrameControls.h"

namespace kov {

class TFormComponent : public TFrameControl {
public:
    // Made on the owner's new child frame, so it lies on top of the owner's earlier children.
    // owner must not be nil (assertion); the owner's tree holds the component.
    TFormComponent(TFrameControl* owner, bool fillOwner);
    // Follows the owner's resizes while it fills the owner.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // On: fits the owner at once and follows its resizes; off: stays where it is.
    void SetFillOwner(bool fill);
    bool FillsOwner() const { return FFillOwner; }

    TFrameControl* Owner;  // not owned
    int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;

private:
    void FitOwner();
    bool FFillOwner = false;
};

}  // namespace kov

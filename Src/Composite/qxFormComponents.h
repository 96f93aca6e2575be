// qxFormComponents - TFormComponent, the usual building block of window contents: a frame
// control made inside an owner control that can follow the owner's size less its margins.
//
// Dialogs, pages, panels and the windows that work on a project derive from it. Main thread
// only, like every control.
#pragma once
#include "qxFrameControls.h"

namespace kov {

class TFormServices;

class TFormComponent : public TFrameControl {
public:
    // Made on the owner's new child frame, so it lies on top of the owner's earlier children,
    // knowing the owner's form services (nil when the owner has no form yet). owner must not be
    // nil (assertion); the owner's tree holds the component.
    TFormComponent(TFrameControl* owner, bool fillOwner);
    // The second step of creation: with init, InitControls builds the children; with activate,
    // the component becomes its owner's active child.
    void Start(bool init, bool activate);
    // Derived components build their child controls here; nothing in the base.
    virtual void InitControls();
    // Follows the owner's resizes while it fills the owner.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // On: fits the owner at once and follows its resizes; off: stays where it is.
    void SetFillOwner(bool fill);
    bool FillsOwner() const { return FFillOwner; }

    TFrameControl* Owner;  // not owned
    TFormServices* FormServices = nullptr;  // not owned
    int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;

private:
    void FitOwner();
    bool FFillOwner = false;
};

// x itself, typed as a form component (nil when it is none).
inline TFormComponent* FormComponentOf(TFrameControl* x)
{
    return dynamic_cast<TFormComponent*>(x);
}

}  // namespace kov

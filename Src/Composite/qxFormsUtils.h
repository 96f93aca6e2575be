// qxFormsUtils - helpers around forms: the tracker of a form's normal (restored) bounds.
//
// TFormPosHelper listens to its form's moves, resizes and window-state changes and keeps the
// bounds the form has while it is not maximized, so that the form services can save them and a
// form leaving the maximized state gets them back. Main thread only, like the form.
#pragma once
#include "qxEvents.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TQxForm;

class TFormPosHelper : public TEventHandler {
public:
    // Subscribes to the form's events 0 (destroying), 7 (moved), 8 (resized) and 11 (window
    // state). The form must be given (assertion). The normal bounds start as the form's bounds.
    explicit TFormPosHelper(TQxForm* form);

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Nil once the form is destroyed.
    TQxForm* Form() const { return FForm; }
    // The last bounds the form had outside the maximized state.
    const TRect& NormalBounds() const { return FNormalBounds; }

private:
    TQxForm* FForm;
    TRect FNormalBounds;
    uint8_t FLastState = 0;
    bool FRestoring = false;
};

}  // namespace kov

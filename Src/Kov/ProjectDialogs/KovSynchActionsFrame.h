// KovSynchActionsFrame - the time shift of the selected slides: a direction (backward or
// forward) and a time, answered as a signed number of milliseconds.
//
// Changes nothing itself: the main window moves the slides by the answer. Main thread only; the
// dialog belongs to its form, which ShowSynchActions frees.
#pragma once
#include "qxFrameDialogForm.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFrameOptionsList;
class TOptionsProp;

class TKovSynchActions : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Build(int32_t mode);
    // The direction buttons: down is backward (first) or forward (second).
    void SetBackward(bool backward);
    bool Backward() const;

    int32_t Mode = 0;
    int32_t Result = 0;  // ms; 0 until OK
    TFrameOptionsList* List = nullptr;  // children: the tree owns them
    TOptionsProp *BackButton = nullptr, *ForwardButton = nullptr, *TimeEdit = nullptr;
    TFrameButton *OkButton = nullptr, *CancelButton = nullptr;
    static inline TKovSynchActions* Current = nullptr;  // while it runs (tests)
};

// The signed shift in ms the user asks for; 0 when cancelled or nothing is to be done.
int32_t ShowSynchActions(TFormServices* owner, int32_t mode);

}  // namespace kov

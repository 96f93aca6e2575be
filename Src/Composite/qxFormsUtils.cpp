// qxFormsUtils - the tracker of a form's normal bounds.
#include "qxFormsUtils.h"
#include "qxForms.h"
#include "qyExceptions.h"

namespace kov {

TFormPosHelper::TFormPosHelper(TQxForm* form) : FForm(form)
{
    if (!form)
        AssertFailed("TFormPosHelper: no form", __FILE__, __LINE__);
    // A form that is never moved still has normal bounds to give back: the ones it starts with.
    FLastState = form->WindowState;
    FNormalBounds = form->Bounds;
    static constexpr int32_t kCodes[] = {feDestroying, fuMoved + 1, fuResized + 1,
                                         fuWindowState + 1};
    form->Events->AddCodes(kCodes, this);
}

void TFormPosHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    (void)sender;
    (void)param;
    if (code == feDestroying) {
        FForm = nullptr;
        return;
    }
    if (!FForm)
        return;
    const uint8_t state = FForm->WindowState;
    if ((FLastState & wsMaximized) && !(state & wsMaximized) && !FRestoring) {
        // The moves and resizes this restore announces arrive here again: they must not
        // restore once more.
        FRestoring = true;
        try {
            FForm->SetBounds(FNormalBounds);
        } catch (...) {
            FRestoring = false;
            throw;
        }
        FRestoring = false;
        if (!FForm)
            return;  // a handler of the restore destroyed the form
    }
    if (code == fuWindowState + 1)
        FLastState = state;
    if (!(state & wsMaximized))
        FNormalBounds = FForm->Bounds;
}

}  // namespace kov

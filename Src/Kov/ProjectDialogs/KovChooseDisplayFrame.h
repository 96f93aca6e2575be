// KovChooseDisplayFrame - the choice of the display the full-screen preview plays on: one
// button per display, the dialog placed at a screen point inside that display's work area.
//
// Main thread only; the dialog belongs to its form, which ChooseDisplay frees.
#pragma once
#include "qxFrameDialogForm.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TFrameOptionsList;
struct TKeyboardData;

class TKovChooseDisplay : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void BubbleKey(TKeyboardData& key) override;
    void Build(int32_t displays);

    int32_t Result = -1;  // the chosen display from 1; -1 until one is clicked
    TFrameOptionsList* List = nullptr;      // the client panel holds it
    std::vector<TFrameButton*> Buttons;     // "Display 1", ...; the first is the default
    static inline TKovChooseDisplay* Current = nullptr;  // while it runs (tests)
};

// Where a dialog of the size opens at the screen point: its top-left there, moved inside the
// work area of the display holding the point (the first display when none does).
TRect ChooseDisplayBounds(TPoint at, TSize size);

// The display (from 1) the user picks among displays, the dialog shown at the screen point
// over owner (may be null); -1 when it was closed otherwise (Escape, the window's close).
int32_t ChooseDisplay(TFormServices* owner, TPoint at, int32_t displays);

}  // namespace kov

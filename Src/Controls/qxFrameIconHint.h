// qxFrameIconHint - a small information icon placed on a control; a click on the icon or the
// control shows the control's hint lines in a message box.
//
// The helper is one of the control's tags and goes with it; the icon is an image control on a
// new child frame of the control, placed by the control's own layout. There is no hover delay:
// the hint opens only on a click. Main thread only.
#pragma once
#include "qxEvents.h"
#include <cstdint>

namespace kov {

class TFrameControl;
class TFrameImage;
class TImage;
class TStringList;

class TPopupHintHelper : public TEventHandler {
public:
    explicit TPopupHintHelper(TFrameControl* owner);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Made on first use; owners fill it.
    TStringList* GetHintLines();
    // The icon of state (0 normal, 1 hovered, 2 pressed) at the owner's scale, kept for reuse.
    TImage* GetIcon(int32_t state);
    // Shows the hint lines in a message box on the owner's form (modal).
    void ShowHint();
    // The message box text: the lines joined by CR LF.
    UnicodeString HintText();

    TFrameControl* Owner = nullptr;      // the helper is one of its tags
    TFrameImage* IconControl = nullptr;  // the owner's child; nil once it went
    TRef<TStringList> HintLines;
    TRef<TImage> Icons[3][4];

private:
    void ShowIcon(int32_t state);
    bool FIconPressed = false;
};

// The scale bucket of the hint icons: 0 below 1.25, 1 below 1.5, 2 below 2, else 3; sizes 16,
// 20, 24 and 32 pixels.
int32_t HintIconBucket(double scale);

// The control's helper, made and attached on first use.
TPopupHintHelper* PopupHintHelperOf(TFrameControl* control);

}  // namespace kov

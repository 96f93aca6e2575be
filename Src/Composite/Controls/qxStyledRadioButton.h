// qxStyledRadioButton - the radio button drawn from the style item "radiobtn": a styled thumb
// for the circle (clicks on press) with the check icon over it, and a caption beside it.
//
// Made through FrameRadioButtonFactory. Main thread only.
#pragma once
#include "qxStyledCheckBox.h"

namespace kov {

class TStyledRadioButton : public TFrameRadioButton {
public:
    explicit TStyledRadioButton(TDrawFrame* frame);

    TFrameCaption* GetCaption() override;
    void LayoutCaption() override;
    void CheckedChanged() override;
    TStyledThumb* Circle() const { return FCircle; }

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void MouseEvent(TMouseEx& mouse) override;
    void EnabledChanged() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    int32_t HitTest(int32_t x, int32_t y) override;

private:
    TRadioButtonStyle* FStyle;
    TFocusHelper* FFocusHelper = nullptr;
    TFrameCaption* FCaption = nullptr;
    TStyledThumb* FCircle = nullptr;
};

TFrameRadioButton* CreateStyledRadioButton(TDrawFrame* frame, const UnicodeString& name);

}  // namespace kov

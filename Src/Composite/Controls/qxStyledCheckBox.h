// qxStyledCheckBox - the check box and radio-button styles (items "checkbox" and "radiobtn":
// box size, gap and the check icons) and the styled check box.
//
// Made through FrameCheckBoxFactory. Main thread only.
#pragma once
#include "qxStdFrameControls.h"
#include "qxStyledControls.h"

namespace kov {

class TImage;

class TCheckBoxStyle : public TCustomStyle {
public:
    TCheckBoxStyle(TStyleItem* item, float scale);
    virtual UnicodeString GetIconName(uint8_t state);

    TRect BoxRect(int32_t width, bool rightToLeft) const;
    TRect CaptionRect(int32_t width, bool rightToLeft, int32_t captionWidth) const;
    TSize DefaultSize(int32_t captionWidth) const;
    // The icon of state in the ramp's full (enabled) or half colour; cached, owned by the style.
    TImage* GetImage(uint8_t state, bool enabled);

    TRect Box;
    int32_t Gap = 6;

private:
    TRef<TImage> FIcons[2][3];
    bool FIconsMade[2][3] = {};
};

class TRadioButtonStyle : public TCheckBoxStyle {
public:
    using TCheckBoxStyle::TCheckBoxStyle;
    UnicodeString GetIconName(uint8_t state) override;
};

class TStyledCheckBox : public TFrameCheckBox {
public:
    explicit TStyledCheckBox(TDrawFrame* frame);

    TFrameCaption* GetCaption() override;
    void LayoutCaption() override;
    void StateChanged() override;
    TCheckBoxStyle* Style() const { return FStyle; }
    uint8_t HotPart() const { return FHot; }

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    int32_t HitTest(int32_t x, int32_t y) override;

private:
    TCheckBoxStyle* FStyle;
    TFocusHelper* FFocusHelper = nullptr;
    TFrameCaption* FCaption = nullptr;
    uint8_t FHot = 0;
    bool FPressed = false;
};

TFrameCheckBox* CreateStyledCheckBox(TDrawFrame* frame, const UnicodeString& name);
// A caption for a check box or radio button: filtered, centred, reporting its changes to owner.
TFrameCaption* MakeButtonCaption(TFrameControl* owner);
// Draws image centred in r.
void DrawImageCentred(TDrawSurfaceEx* surface, TImage* image, const TRect& r);

}  // namespace kov

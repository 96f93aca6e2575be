// qxFrameGroupPanel - a titled frame: a caption with a thin rule after it over an optional
// background.
//
// Main thread only; the parent owns the panel, the panel its caption.
#pragma once
#include "qxColors.h"
#include "qxFrameControls.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TFrameCaption;

class TFrameGroupPanel : public TFrameControl {
public:
    explicit TFrameGroupPanel(TDrawFrame* frame);

    void SetCaption(const UnicodeString& text);
    void SetInset(int32_t value);
    void SetColor(TColor32 color);
    TColor32 GetColor() const { return Color; }
    void SetFont(const TFontParams& font);
    TFontParams GetGroupFont();
    int32_t GetCaptionHeight();
    // Where the rule is drawn (panel coordinates); empty when the panel is too narrow.
    TRect GetRuleRect();

    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    int32_t HitTest(int32_t x, int32_t y) override;

    TFrameCaption* Caption = nullptr;  // a child, not owned
    TColor32 Color = 0;
    bool HitTestable = false;
    int32_t Inset = 13;

private:
    int32_t ScaledInset();
    void LayoutCaption();
};

TFrameGroupPanel* CreateGroupPanel(TFrameControl* owner);

}  // namespace kov

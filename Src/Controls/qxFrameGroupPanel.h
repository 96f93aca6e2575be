// qxFrameGroupPanel - a titled frame: a caption with a thin rule after it over an optional
// background; and the size at which the show appears on a monitor, for option page previews.
//
// Main thread only; the parent owns the panel, the panel its caption.
#pragma once
#include "qxColors.h"
#include "qxFrameControls.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TFrameCaption;
class TOptionsStore;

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

// The size the show takes on the monitor of rect (the primary one for an empty rect), from
// the store's show size and full-screen switch; fit keeps a show that fits at its own size
// even in full screen. A show side below 1 counts as its default; a monitor without a size
// counts as the one found before, or as the show itself.
TSize GetShowDisplaySize(const TRect& rect, TOptionsStore* store, bool fit);

}  // namespace kov

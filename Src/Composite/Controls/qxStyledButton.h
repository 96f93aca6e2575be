// qxStyledButton - the push button drawn from the style item "btn": state images for default,
// hot, down, focused and disabled, sizes from the item's default width and content margins.
//
// Made through FrameButtonFactory. Main thread only.
#pragma once
#include "qxStdFrameControls.h"
#include "qxStyledControls.h"

namespace kov {

// One per style item, shared by all scales; numbers unscaled.
class TButtonStyle : public TRefObject {
public:
    explicit TButtonStyle(TStyleItem* item);

    TRect ContentRect(TFrameControl* control, int32_t width, int32_t height);
    int32_t OuterWidth(TFrameControl* control, int32_t contentWidth);
    int32_t OuterHeight(TFrameControl* control, int32_t contentHeight);
    TSize DefaultSize(TFrameControl* control);

    TStyleItem* Item;
    int32_t DefaultWidth = 85;
    double TextHeight = 0;  // measured on first use
    double Margins[4] = {5, 5, 5, 5};
};

TButtonStyle* GetButtonStyle(TFrameControl* control);

class TStyledButton : public TFrameButton {
public:
    explicit TStyledButton(TDrawFrame* frame);
    void Dispose() override;

    void UpdateState();
    void LayoutCaption();
    TStyleState* State() const { return FState; }
    bool Hot() const { return FHot; }
    TButtonStyle* Style() const { return FStyle; }

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void RefreshStyle() override;
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    void FocusChanged(bool focused) override;
    void KeyEvent(TKeyboardData& key) override;
    void GetFont(TFontParams& font) override;
    int32_t HitTest(int32_t x, int32_t y) override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;
    void CaptionChanged() override;
    void RoleChanged() override;
    void DownChanged() override;
    void SetAutoWidth(uint8_t mode) override;
    void SetAutoHeight(uint8_t mode) override;

private:
    TButtonStyle* FStyle;
    TStyleState* FState = nullptr;
    TRef<TStageView> FView, FHitView;
    bool FHot = false, FPressedByMouse = false, FPressedByKey = false;
    TFocusHelper* FFocusHelper = nullptr;
};

TFrameButton* CreateStyledButton(TDrawFrame* frame, const UnicodeString& name);

}  // namespace kov

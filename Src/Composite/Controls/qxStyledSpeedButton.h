// qxStyledSpeedButton - the tool button drawn from the style item "spdbtn", flat by default,
// with an optional drop-down part at its right end.
//
// Made through FrameSpeedButtonFactory. Main thread only.
#pragma once
#include "qxStdFrameControls.h"
#include "qxStyledControls.h"

namespace kov {

// Pairs a style object, which holds the scaled measurements and the drop-down icons, with the
// button that draws from it. Mouse, enabled and down changes feed UpdateState, which picks a state
// image. Views made from that image are cached for the current size and rebuilt when painting or
// measuring needs them.
class TImage;

class TSpeedButtonStyle : public TCustomStyle {
public:
    TSpeedButtonStyle(TStyleItem* item, float scale);
    void Load() override;

    TRect ContentRect(int32_t width, int32_t height, bool dropDown) const;
    TSize OuterSize(int32_t contentWidth, int32_t contentHeight, bool dropDown) const;
    TSize MinSize(bool dropDown) const;
    TImage* DropDownIcon();
    TImage* DropDownSepIcon();

    // In pixels, with the scale applied once Load has run; Margins run left, top, right, bottom.
    int32_t DefaultWidth = 32, DefaultHeight = 32, DropDownWidth = 16;
    int32_t Margins[4] = {5, 5, 5, 5};

private:
    TRef<TImage> FDropDown, FDropDownSep;
    bool FIconsMade = false;
};

class TStyledSpeedButton : public TFrameSpeedButton {
public:
    explicit TStyledSpeedButton(TDrawFrame* frame);
    void Dispose() override;

    void UpdateState();
    void LayoutContent();
    TStyleState* State() const { return FState; }
    TSpeedButtonStyle* Style() const { return FStyle; }
    bool Hot() const { return FHot; }
    // Shows the down image without touching FDown.
    void SetHeldDown(bool on);

    TFrameCaption* GetCaption() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    void GetFont(TFontParams& font) override;
    int32_t HitTest(int32_t x, int32_t y) override;
    void SetFixedSize(bool flag) override;
    void SetFlat(bool flag) override;
    void DownChanged() override;
    void DropDownChanged() override;

private:
    TSpeedButtonStyle* FStyle;
    TFrameCaption* FCaption = nullptr;
    // Null means that no background is drawn.
    TStyleState* FState = nullptr;
    // Both fit the current size, so Resize replaces them; FView also goes when FState changes.
    TRef<TStageView> FView, FHitView;
    // FPressedByMouse stays set while the held pointer is off the button.
    bool FHot = false, FHeldDown = false, FPressedByMouse = false;
};

TFrameSpeedButton* CreateStyledSpeedButton(TDrawFrame* frame, const UnicodeString& name);

}  // namespace kov

// qxCommFrameControls - the panel (a rectangle with a colour or image background and an
// optional caption) and the image control (an image placed by an affine map, with opacity, a
// dimmed disabled look and an alpha hit test).
//
// Both are plain frame controls; the parent owns them. Images given as owned are released with
// the control. Main thread only.
#pragma once
#include "Dev3DMath.h"
#include "SysDevDrawer.h"
#include "qxColors.h"
#include "qxFrameControls.h"
#include <cstdint>

namespace kov {

class TDirectBitmap;
class TImage;
class TTextElement;

class TFramePanel : public TFrameControl {
public:
    explicit TFramePanel(TDrawFrame* frame);
    void Dispose() override;

    // Ignored while a background image is set.
    void SetColor(TColor32 color);
    TColor32 GetColor() const { return FColor; }
    // Drawn stretched over the panel; the panel holds a reference of its own (owned: the
    // caller's reference passes to the panel). Nil removes it.
    void SetBackgroundImage(TImage* image, bool owned);
    TImage* BackgroundImage() const { return FBackground.Get(); }
    void SetCaption(const UnicodeString& text);
    void SetCaptionAlignment(uint8_t alignment);  // 0 centred, 1 left, 2 right
    void SetFont(const TFontParams& font);
    void SetClipChildren(bool on);
    void SetHitMode(uint8_t mode) { FHitMode = mode; }  // 0 transparent, 1 normal, 2 clicks
    TPoint CaptionPos() const { return {FCaptionX, FCaptionY}; }

    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void EnabledChanged() override;
    void Resize() override;
    void GetFont(TFontParams& font) override;
    int32_t HitTest(int32_t x, int32_t y) override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

private:
    void LayoutCaption();

    TRef<TImage> FBackground;
    TColor32 FColor = 0;
    TFontParams FOwnFont;
    bool FHasOwnFont = false;
    UnicodeString FCaption;
    TRef<TTextElement> FCaptionElement;
    int32_t FCaptionX = 0, FCaptionY = 0;
    bool FClipChildren = false;
    uint8_t FCaptionAlignment = 0;
    uint8_t FHitMode = 1;
};

class TFrameImage : public TFrameControl {
public:
    explicit TFrameImage(TDrawFrame* frame);
    void Dispose() override;

    // owned: the control takes a reference of its own and releases it when the image goes;
    // otherwise the caller keeps the image alive while it is shown. sizeMode 0 resets the
    // placement and sizes the control to the image, 1 resets the placement only, 2 keeps both.
    void SetImage(TImage* image, bool owned, int32_t sizeMode);
    TImage* GetImage() const { return FImage; }
    // The image point lands on the control point; the image's unit vectors map to the axes.
    void SetImageTransform(TPointF controlPoint, TPointF imagePoint, TPointF axisX,
                           TPointF axisY);
    void SetZoom(double factor, double fx, double fy);
    void FitToScale(bool force);
    void SetOpacity(float opacity);
    virtual void SetBackgroundColor(TColor32 color);
    void SetHitThreshold(int32_t t) { FHitThreshold = t; }
    void SetDisabledLook(uint8_t look) { FDisabledLook = look; }
    TRect GetImageRect();
    TPointF ControlToImage(TPointF p);
    const TImageDrawParams& DrawRecord() const { return FDraw; }

    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void EnabledChanged() override;
    int32_t HitTest(int32_t x, int32_t y) override;

private:
    void ResetPlacement();
    TImage* Picture();

    TImage* FImage = nullptr;
    bool FOwned = false;
    TRef<TImage> FDimmed;
    TPointF FControlPoint, FImagePoint;
    TPointF FInvX{1, 0}, FInvY{0, 1};  // rows of the inverse basis
    bool FTransformed = false;  // offset or transformed
    bool FInvertible = true;
    TImageDrawParams FDraw;
    TColor32 FBackColor = 0;
    int32_t FHitThreshold = 256;
    uint8_t FDisabledLook = 0;
};

// The controls on frame (given out by a parent control), owned by the parent. The image's name
// stays empty: nothing looks image controls up by name.
TFramePanel* CreateFramePanel(TDrawFrame* frame, const UnicodeString& name);
TFrameImage* CreateFrameImage(TDrawFrame* frame, const UnicodeString& name);
// The alpha of image's level-0 pixel (x, y): 0 outside, 255 for a format without alpha.
int32_t ImageAlphaAt(TImage* image, int32_t x, int32_t y);

}  // namespace kov

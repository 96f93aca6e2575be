// qxKovButton - the button object: a face picture of a theme in three states (normal,
// hover, click) with a colour shift, sized around its caption text.
//
// Faces are generated pictures ("Button: " names) that the scene library's button generator
// renders; the theme file ("btn.ini" in the theme's folder) is read by the theme reader that
// library installs. Without them a button has no face and draws nothing. One thread at a
// time, like the tree.
#pragma once
#include "qxKovImage.h"

namespace kov {

class TKovText;
class TStream;

// What a theme tells a button.
struct TButtonTheme {
    int32_t FaceWidth = 0, FaceHeight = 0;
    uint8_t Filtering = 2;
    float CaptionMargin = 0;  // percent of the face height
    float MinWidth = 0;       // percent of the face height
    uint32_t TextColor = 0;   // 0x00RRGGBB
};
// A theme is read through the objects seam (TObjectsSeam::ReadButtonTheme).

class TKovButton : public TKovImage {
public:
    using TKovImage::TKovImage;
    void Dispose() override;

    bool FaceDirty = true;
    UnicodeString Theme;
    int32_t FaceWidth = 0, FaceHeight = 0;
    double LastTime = 0;
    TRef<TImage> NormalImage, HoverImage, ClickImage;
    uint8_t ButtonState = 0;
    float BtnOpacity = 100, TxtOpacity = 100, BtnOffsetX = 100, BtnMinWidth = 0;
    int32_t Hue = 0, Saturation = 0, Lightness = 0;
    TKovText* Caption = nullptr;  // the first child text; not owned
    TButtonTheme ThemeInfo;

    void SetTheme(const UnicodeString& theme);
    void ApplyTheme();
    void SetHue(int32_t v);
    void SetSaturation(int32_t v);
    void SetLightness(int32_t v);
    void SetBtnOpacity(float v);
    void SetTxtOpacity(float v);
    void SetBtnOffsetX(float v);
    void SetBtnMinWidth(float v);
    // Stores the margin in the caption's first keyframe (none: nothing to store).
    void SetCaptionMargin(float m);
    float GetCaptionMargin() const;
    void UpdateFaceWidth(double captionRatio);
    // The face's name for a state.
    UnicodeString FaceName(uint8_t state) const;

    void SetButtonState(uint8_t state) override;
    void CalcPlacement(bool recurse) override;
    void LoadFromNode(TKovObjectProps* props, bool reuse) override;
    void UpdateAtTime(double time, bool playing, bool recurse) override;
    void InitDefaults(bool creating) override;
    void PrepareResources(TDrawer& drawer) override;
    void LoadImage() override;
    float GetDrawOpacity() override;
};

}  // namespace kov

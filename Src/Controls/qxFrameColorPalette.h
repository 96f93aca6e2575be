// qxFrameColorPalette - the image-based parts of the colour picker: two-dimensional slices of a
// colour model with one parameter fixed (the colour box), and one-dimensional strips in which
// one parameter runs while the other two stay fixed (the colour line beside the box).
// TFrameColorPalette shows a slice and rebuilds it when its size, model, kind or fixed value
// changes.
//
// Parameters travel as fractions 0..1: a hue fraction is hue / 360, a red, green or blue
// fraction the byte / 255. Main thread only, like every control; the functions below are pure
// and may run on any thread.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qxFrameControls.h"
#include <cstdint>

namespace kov {

class TImage;

// Colour models.
constexpr int32_t cmRGB = 0, cmHSV = 1, cmHSL = 2;
// Kinds: which parameter is fixed in a palette, or changes along a line.
constexpr int32_t ckRed = 0, ckGreen = 1, ckBlue = 2, ckHue = 4, ckSaturation = 5, ckValue = 6,
                  ckLightness = 7;

// Whether a model admits a kind: RGB red, green, blue; HSV hue, saturation, value; HSL hue,
// saturation, lightness.
bool ColorKindFitsModel(int32_t model, int32_t kind);

// A new width x height A8R8G8B8 image (opaque) of the model's slice with the kind's parameter
// fixed at the fraction: u = column / width runs to the right, v = 1 - row / height upwards.
// Raises EAssertionFailed for a kind no model has, or one the model does not admit. The caller
// owns the image; width and height must be at least 1.
TRef<TImage> AllocPaletteImage(int32_t width, int32_t height, int32_t model, int32_t kind,
                               double fixed);

// The colour at palette point (u, v) and its hue, saturation and value; false, with nothing
// written, when the kind does not fit the model.
bool GetPaletteColor(double u, double v, int32_t model, int32_t kind, double fixed,
                     TFColor& color, double& h, double& s, double& value);

// The colour at fraction t of a colour line whose kind's parameter changes while param1 and
// param2 hold the other two (red, green, blue order for RGB kinds; hue, saturation, value or
// lightness for the others). Raises EAssertionFailed when the kind does not fit the model.
TFColor ColorLineColor(double t, int32_t model, int32_t kind, double param1, double param2);

// The position 0..1 of a vertical colour bar's marker for a pointer at bar y, the bar
// overhanging a parent of parentHeight pixels by offsetY above and below. 0 for a parent
// without height.
double ColorBarPosition(int32_t barY, int32_t offsetY, int32_t parentHeight);

// The colour box of a picker page: the slice of Model with Kind fixed at Fixed, over the whole
// control. Fires fcChange after each change of model, kind or fixed value.
class TFrameColorPalette : public TFrameControl {
public:
    explicit TFrameColorPalette(TDrawFrame* frame);
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    // Hits reach 5 pixels (scaled) beyond every side, so a drag can reach the edges.
    int32_t HitTest(int32_t x, int32_t y) override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    // An unfitting kind moves to blue under RGB, value under HSV, lightness under HSL.
    void SetModel(int32_t model);
    // Kinds the current model does not admit are ignored (no event).
    void SetKind(int32_t kind);
    void SetFixed(double fixed);
    // Draws the slice mapped from sRGB to the display's profile while on.
    void SetColorManaged(bool on);

    int32_t Model = cmHSV;
    int32_t Kind = ckHue;
    double Fixed = 0;
    bool ColorManaged = false;
    TRef<TImage> Image;    // the slice at the control's size, nil while it has none
    TRef<TImage> Display;  // Image mapped to the display's profile, made on first paint

private:
    void Rebuild();
};

// The colour line beside a picker page's box: Kind's parameter runs along the line (from the
// bottom up when vertical) while Param1 and Param2 hold the other two. Fires fcChange after
// each change of model, kind or parameter.
class TFrameColorLineEx : public TFrameControl {
public:
    explicit TFrameColorLineEx(TDrawFrame* frame);
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    void SetVertical(bool vertical);
    // An unfitting kind moves to red under RGB and to hue under HSV and HSL.
    void SetModel(int32_t model);
    void SetKind(int32_t kind);  // kinds the model does not admit are ignored
    void SetParam1(double p);
    void SetParam2(double p);
    void SetColorManaged(bool on);
    // The colour at a point of the control.
    TFColor GetRGB(int32_t x, int32_t y) const;

    bool Vertical = true;
    int32_t Model = cmHSV;
    int32_t Kind = ckHue;
    double Param1 = 1, Param2 = 1;
    bool ColorManaged = false;
    TRef<TImage> Image;
    TRef<TImage> Display;

private:
    void Rebuild();
};

// A draggable marker over its parent control: the bar covers the parent and overhangs it by
// OffsetX and OffsetY on each side, following the parent's size. Position runs from 0 at the
// top to 1 at the bottom (left to right for a horizontal bar). Fires fcChange when dragged or
// set.
class TFrameColorBar : public TFrameControl {
public:
    // frame: a child frame of the control the bar lies over.
    explicit TFrameColorBar(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void MouseEvent(TMouseEx& mouse) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;

    void SetOffset(int32_t x, int32_t y);  // negative offsets count as 0
    void SetVertical(bool vertical);
    void SetPosition(double position);
    // The marker for a square of side thickness: transparent with its middle row in opaque
    // black. The caller owns it.
    virtual TRef<TImage> CreateImage(int32_t thickness);

    int32_t OffsetX = 0, OffsetY = 0;
    double Position = 0;
    bool Vertical = true;
    TRef<TImage> Marker;  // made on first paint

private:
    void FollowParent();
};

}  // namespace kov

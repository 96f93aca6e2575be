// qxFrameRoundAngle - the angle dial: a needle on a round face that the user turns with the
// mouse, and its row editor for option lists.
//
// The angle is in radians from the right-hand direction turning clockwise as seen (y grows
// downwards), in 0..2 pi. Main thread only; the parent control owns the dial.
#pragma once
#include "qxFrameControls.h"
#include "SysDevDrawer.h"
#include "qxColors.h"
#include <cstdint>
#include <functional>

namespace kov {

class TImage;
class TOptionsProp;

// The dial's angle for the mouse at (x, y) around the centre (cx, cy): below the centre the
// direction in (0, pi); on and above the centre line in [pi, 2 pi], level on the right 2 pi.
double DialAngleAt(int32_t cx, int32_t cy, int32_t x, int32_t y);

class TFrameRoundAngle : public TFrameControl {
public:
    // Makes the face and needle glyphs in the style's colour and takes the face's size.
    explicit TFrameRoundAngle(TDrawFrame* frame);
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    // The face's size, whatever size a row gave the control.
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    // Stores the angle and repaints; OnAngle is not called.
    void SetAngle(double radians);
    double GetAngle() const { return FAngle; }
    bool Tracking() const { return FTracking; }
    // The needle's draw transform for the present angle (its left edge's middle on the centre).
    TImageDrawParams NeedleTransform() const;

    // After every change made with the mouse.
    std::function<void(double radians)> OnAngle;

    TRef<TImage> Face;
    TRef<TImage> Needle;

private:
    double FAngle = 0;
    bool FTracking = false;
    TColor32 FColor = 0;
    // The needle turned to FNeedleAngle, filled into a face-sized picture: every drawer shows
    // it, also those that only scale pictures along their axes.
    TRef<TImage> FTurnedNeedle;
    double FNeedleAngle = -1;
};

// A dial on a new frame; the parent owns it.
TFrameRoundAngle* CreateRoundAngle(TDrawFrame* frame);
// The options-list row holding a dial as its editor (the row shows no value of its own).
TOptionsProp* CreateAngleDialRow(TDrawFrame* frame);

}  // namespace kov

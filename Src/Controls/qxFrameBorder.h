// qxFrameBorder - a control lying over its parent that draws lines along chosen sides, in the
// style set's 3D colours or a colour of its own. It never takes the mouse.
//
// Main thread only; the parent owns the border.
#pragma once
#include "qxColors.h"
#include "qxFrameControls.h"
#include <cstdint>

namespace kov {

// Border styles: nothing, sunken (shadow left and top, light right and bottom), raised, or all
// sides in the border's colour.
enum : int32_t { bsNone = 0, bsSunken = 1, bsRaised = 2, bsColored = 3 };
// Border sides.
enum : int32_t { bdLeft = 1, bdTop = 2, bdRight = 4, bdBottom = 8, bdAll = 15 };

class TFrameBorder : public TFrameControl {
public:
    // Width 1, all sides, nothing drawn until a style is set; takes the parent's size once.
    explicit TFrameBorder(TDrawFrame* frame);

    void SetFollowParent(bool follow);
    void SetSides(int32_t sides);
    void SetStyle(int32_t style);
    void SetWidth(int32_t width);  // negative: 0
    void SetColor(TColor32 color);

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTest(int32_t x, int32_t y) override { return 0; }

    bool FollowParent = false;
    int32_t Style = bsNone;
    int32_t Sides = bdAll;
    int32_t LineWidth = 1;
    TColor32 Color = 0;

private:
    void Repaint();
    void TakeParentSize();
};

TFrameBorder* CreateFrameBorder(TDrawFrame* frame, const UnicodeString& name);

}  // namespace kov

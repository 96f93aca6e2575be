// qxKovBox - frames, boxes and splitters: filled rectangles with a solid or two-colour
// gradient fill and an alpha per colour; a splitter only sizes its children.
//
// Drawn through TDrawer::DrawBox. One thread at a time, like the tree.
#pragma once
#include "qxKovObjects4.h"

namespace kov {

enum : uint8_t {
    kbfSolid = 0, kbfHGradient = 1, kbfVGradient = 2, kbfTLBRGradient = 3, kbfTRBLGradient = 4
};

class TKovBox : public TKovObject {
public:
    using TKovObject::TKovObject;

    TSizeF BoxSize{0, 0};
    uint8_t FillMode = kbfSolid;
    uint32_t Color1 = 0xFF000000, Color2 = 0xFF000000;  // A8R8G8B8 as read
    uint32_t DisplayColor1 = 0xFF000000, DisplayColor2 = 0xFF000000;
    bool Antialiased = false;
    TBoxDrawParams LastDrawParams;

    // The drawer's corner scheme of a fill mode.
    static uint8_t DrawerFillMode(uint8_t fillMode);

    bool IsInvisible();
    void GetBoxDrawParams(TBoxDrawParams& params);

    void DrawContent(TDrawer& drawer) override;
    void LoadFromNode(TKovObjectProps* props, bool reuse) override;
    TSizeF GetNativeSize() override { return BoxSize; }
};

}  // namespace kov

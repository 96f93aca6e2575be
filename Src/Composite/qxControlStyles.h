// qxControlStyles - the style set a form hands to its controls: colours, fonts and the scale.
//
// Main thread only. Owned by the form (or a theme); controls borrow it through GetStyles.
#pragma once
#include "SysObj.h"
#include "qxColors.h"

namespace kov {

class TControlStyles : public TRefObject {
public:
    float ScaleX = 1, ScaleY = 1;  // pixels per inch / 96
    TFontParams DefFont;
};

}  // namespace kov

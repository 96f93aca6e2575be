// qxFrameControlStyles - the style set a form hands to its controls: the states, colours and
// fonts almost every control needs, resolved once at the display's scale, over a style store.
//
// Shared by every form of one theme; its fields never change after construction. Main thread.
#pragma once
#include "SysObj.h"
#include "qxColors.h"

namespace kov {

class TImage;
class TStyleItem;
class TStyleState;
class TStylesStore;

class TColorStyles : public TRefObject {
public:
    // store must outlive the style set.
    TColorStyles(TStylesStore* store, float scale);
    void Init(float scale);

    TStylesStore* Store = nullptr;  // not owned
    TStyleState *DefState = nullptr, *TxtState = nullptr, *SelState = nullptr,
                *InfoState = nullptr;
    TFontParams DefFont, TxtFont, SelFont, DlgHiliteFont, HiliteFont;
    TColor32 DefFone = 0, TxtFone = 0, SelFone = 0;
    TColor32 DefFrameColor = 0, TxtFrameColor = 0, SelFrameColor = 0;
    TColor32 Light3D = 0, HiLight3D = 0, Shadow3D = 0, DkShadow3D = 0;
    TColor32 InfoFone = 0, DlgFone = 0, ShadeColor = 0, SelShadeColor = 0;
};

class TControlStyles : public TColorStyles {
public:
    // Scales are pixels per inch / 96; every state is bound to ScaleX.
    TControlStyles(TStylesStore* store, float pixelsPerInchX, float pixelsPerInchY);
    void Dispose() override;
    TStyleItem* FindStyle(const UnicodeString& name);
    bool IsDark() const;
    // 32 x 32, the "max" colour where row and column are both even or both odd; kept.
    TImage* GetDotPattern();

    double ScaleX = 1, ScaleY = 1;
    // Unique per style set made in this process: a style set made later at the address of a
    // freed one is told apart from it (by what keeps things per style set).
    const uint64_t Serial;

private:
    TRef<TImage> FDotPattern;
};

}  // namespace kov

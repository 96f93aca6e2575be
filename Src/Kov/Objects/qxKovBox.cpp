// qxKovBox - frames, boxes and splitters.
#include "qxKovBox.h"
#include "KovDocBoxKeys.h"
#include "KovDocGeometryKeys.h"
#include "KovDocImageKeys.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qxColorProfile.h"
#include "qxColors.h"
#include "qxIni.h"
#include "qxParamText.h"
#include <cmath>

namespace kov {

// A box's fill is the position of its word in the document's list.
static_assert(int32_t(kbfSolid) == DocKey::kBoxFillSolid &&
              int32_t(kbfHGradient) == DocKey::kBoxFillHGradient &&
              int32_t(kbfVGradient) == DocKey::kBoxFillVGradient &&
              int32_t(kbfTLBRGradient) == DocKey::kBoxFillTLBRGradient &&
              int32_t(kbfTRBLGradient) == DocKey::kBoxFillTRBLGradient);

uint8_t TKovBox::DrawerFillMode(uint8_t fillMode)
{
    switch (fillMode) {
    case kbfHGradient:
        return 6;
    case kbfVGradient:
        return 5;
    case kbfTLBRGradient:
        return 0;
    case kbfTRBLGradient:
        return 1;
    default:
        return 8;
    }
}

void TKovBox::LoadFromNode(TKovObjectProps* props, bool reuse)
{
    if (!props)
        return;
    const TSize size = ReadObjectSize(props->Node);
    BoxSize = {float(size.Width), float(size.Height)};
    FillMode = uint8_t(ReadDoc(props->Node, DocKey::BoxFill));
    TFColor c1, c2;
    IniValueToColor3(c1, FindDocKey(props->Node, DocKey::BoxColor1), TFColor{});
    IniValueToColor3(c2, FindDocKey(props->Node, DocKey::BoxColor2), TFColor{});
    const uint8_t a1 = BoxAlphaOf(ReadDoc(props->Node, DocKey::BoxAlpha1));
    const uint8_t a2 = BoxAlphaOf(ReadDoc(props->Node, DocKey::BoxAlpha2));
    Color1 = Color3ToColor32(c1, a1);
    Color2 = Color3ToColor32(c2, a2);
    // A box's edges are smoothed only when its block says so.
    Antialiased = TIniItem::GetInteger(FindDocKey(props->Node, DocKey::Antialiased), 0) == 1;
    TKovSlideHost* host = GetSlideHost();
    const bool manage = !ColorManagementOff && host;
    DisplayColor1 = Color1;
    if (manage && a1 != 0)
        DisplayColor1 = (host->DisplayColor(Color1) & 0xFFFFFF) | uint32_t(a1) << 24;
    DisplayColor2 = Color2;
    if (manage && a2 != 0) {
        const bool own = FillMode != kbfSolid && (Color1 & 0xFFFFFF) != (Color2 & 0xFFFFFF);
        DisplayColor2 = ((own ? host->DisplayColor(Color2) : DisplayColor1) & 0xFFFFFF) |
                        uint32_t(a2) << 24;
    }
    // A box made at screen size follows the slide's size.
    TSizeF native = BoxSize;
    if (host && BoxSize.Width == float(host->ScreenSize.Width) &&
        BoxSize.Height == float(host->ScreenSize.Height)) {
        TKovObject* root = this;
        while (root->Owner)
            root = root->Owner;
        native = root->NativeSize;
    }
    SetNativeSize(native);
    IsSplitter = props->Type == kotSplitter;
    TKovObject::LoadFromNode(props, reuse);
}

bool TKovBox::IsInvisible()
{
    if (GetOpacity() <= 0.00196f)
        return true;
    if (FillMode == kbfSolid)
        return (Color1 >> 24) == 0;
    return (Color1 >> 24) == 0 && (Color2 >> 24) == 0;
}

void TKovBox::GetBoxDrawParams(TBoxDrawParams& p)
{
    p = TBoxDrawParams{};
    p.AALeft = p.AATop = p.AARight = p.AABottom = Antialiased ? 1 : 0;
    p.FillMode = DrawerFillMode(FillMode);
    p.Color1 = DisplayColor1;
    p.Color2 = DisplayColor2;
    p.Opacity = HasNestedOpacity() ? 100 : GetOpacity();
    if (!HasNestedColorisation())
        GetColorGrade(p.Grade);
}

void TKovBox::DrawContent(TDrawer& drawer)
{
    if (IsSplitter || IsInvisible())
        return;
    TVec3F c[4];
    GetCorners(c, 0);
    const TVec3F ax{c[1].X - c[0].X, c[1].Y - c[0].Y, c[1].Z - c[0].Z};
    const TVec3F ay{c[3].X - c[0].X, c[3].Y - c[0].Y, c[3].Z - c[0].Z};
    GetBoxDrawParams(LastDrawParams);
    if (ShadowEnable) {
        // The box casts its own alpha: flat, or the ramp of its gradient.
        TObjectShadowRequest r;
        r.Picture = NativeSize;
        r.AlphaFrom = uint8_t(Color1 >> 24);
        r.AlphaTo = uint8_t((FillMode == kbfSolid ? Color1 : Color2) >> 24);
        r.AlphaRamp = FillMode == kbfSolid ? 8 : LastDrawParams.FillMode;
        DrawShadow(drawer, r);
    }
    drawer.DrawBox(c[0], {0, 0}, ax, ay, LastDrawParams);
}

}  // namespace kov

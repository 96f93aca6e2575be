// KovThirdSlide3Grade - the logo's colour table on the scene drawer's grade pass.
#include "KovThirdSlide3Grade.h"
#include "ColorGradeGenerator.h"
#include "DrawManager3D3.h"
#include "KovRootItem.h"
#include "KovThirdSlide3.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"

namespace kov {

TRef<TSysBitmap> NewIdentityLogoLut()
{
    TRef<TSysBitmap> lut = CreateSysBitmap(kColorLutSize, kColorLutSize * kColorLutSize, R8G8B8);
    FillIdentityColorLut(lut.Get());
    return lut;
}

void PaintRootLetterbox(TDrawItem* rootItem, TDrawer& drawer)
{
    if (auto* root = dynamic_cast<TRootItem*>(rootItem))
        root->DrawHiderIfAny(drawer);
}

void GradeLogo(TThirdSlide& o, TDrawer& drawer, TBitmapDrawParams& p)
{
    auto* d3 = dynamic_cast<T3DDrawer*>(&drawer);
    if (!d3 || !d3->Screen() || !o.LogoLut)
        return;
    if (!o.LogoLutTexture) {
        auto texture = New<TCustomColorGradeTexture>(d3->Screen(), true);
        // The table stays with the texture, which remakes itself after a lost device.
        texture->SetSource(o.LogoLut.Get());
        o.LogoLutTexture = texture;
    }
    p.GradeMode = 1;
    p.GradeBlend = 0;
    p.GradeLutA = o.LogoLutTexture.Get();
    p.GradeLutB = o.LogoLutTexture.Get();
}

}  // namespace kov

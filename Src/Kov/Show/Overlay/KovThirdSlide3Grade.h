// KovThirdSlide3Grade - the overlay's use of the scene drawer's colour grade: the logo's table
// and its texture. Private to the overlay's module.
#pragma once
#include "DrawItems.h"
#include "SysObj.h"

namespace kov {

class TSysBitmap;
class TThirdSlide;

// A new 32 x 1024 identity table (R8G8B8).
TRef<TSysBitmap> NewIdentityLogoLut();
// Switches the logo's grade on in params when the drawer can grade (the texture of the logo's
// table is made on first use and kept by the overlay); otherwise leaves params as they are.
void GradeLogo(TThirdSlide& overlay, TDrawer& drawer, TBitmapDrawParams& params);

}  // namespace kov

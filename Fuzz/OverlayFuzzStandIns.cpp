// What the overlay fuzz target has in place of the scene library's grade pass (a GPU's): the
// overlay's modules are built into the target on their own. Built only into that target's own
// program, never into the regular build's replaying one, which links the scene library.
#include "KovThirdSlide3.h"
#include "KovThirdSlide3Grade.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"

namespace kov {

TRef<TSysBitmap> NewIdentityLogoLut() { return CreateSysBitmap(32, 1024, R8G8B8); }
void GradeLogo(TThirdSlide&, TDrawer&, TBitmapDrawParams&) {}
void PaintRootLetterbox(TDrawItem*, TDrawer&) {}

}  // namespace kov

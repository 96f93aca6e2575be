// qxDevDrawer - the drawer base.
#include "qxDevDrawer.h"
#include "qxDrawFrames.h"

namespace kov {

bool TDevDrawer::IsHardware()
{
    return false;
}

void TDevDrawer::SetBounds(uintptr_t window, const TRect& r)
{
    Window = window;
    Origin = {r.Left, r.Top};
    Size = {r.Width(), r.Height()};
}

void TDevDrawer::Invalidate(const TRect& r)
{
    if (r.IsEmpty())
        return;
    // A single bounding rectangle is kept: (0,0,10,10) and (90,90,100,100) become (0,0,100,100),
    // gap included.
    UpdateRect = UnionRect(UpdateRect, r);
}

void TDevDrawer::BeginPaint(const TRect&) {}

TRect TDevDrawer::EndPaint()
{
    // Taken before the reset, so later invalidations start a new rectangle for the next paint.
    const TRect r = UpdateRect;
    UpdateRect = {};
    return r;
}

bool TDevDrawer::Present(TRefreshParams*)
{
    return false;
}

}  // namespace kov

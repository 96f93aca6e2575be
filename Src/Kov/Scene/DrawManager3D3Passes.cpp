// The composition passes of the scene drawer: transitions between whole slides, motion-blur
// accumulation, screen sharpening and hider bars.
//
// First cut: every pass draws its content plainly (a transition shows its incoming slide,
// accumulation and sharpening pass the frame through unchanged, no hider bars), so the slide
// road above can be built and tested while the GPU passes are made.
#include "DrawManager3D3.h"
#include "qxKovTypes2.h"

namespace kov {

bool T3DDrawer::DrawTransition(TDrawItem* outgoing, TDrawItem* incoming, TKovFilter* state,
                               const TDrawView& view, TSizeF incomingSize) {
    if (!state) return outgoing ? DrawItem(outgoing, view) : false;
    TDrawView incomingView = view;
    incomingView.SceneSize = incomingSize;
    return incoming ? DrawItem(incoming, incomingView) : false;
}

void T3DDrawer::BeginAccumulation() {}
void T3DDrawer::Accumulate(double, double) {}
void T3DDrawer::EndAccumulation() {}
void T3DDrawer::BeginScreenSharpen() {}
void T3DDrawer::EndScreenSharpen(float) {}
TDrawView T3DDrawer::SharpenTargetView(const TDrawView& view) const { return view; }
void T3DDrawer::DrawHiderBars(uint32_t) {}

}  // namespace kov

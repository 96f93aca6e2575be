// SDLDragDrop - the drop target of an SDL window.
//
// SDL hands a drop from another program over as events: a begin, one event per file or text,
// a complete (older drivers send a lone file event). There is no drag before it, so at the
// complete the target runs OnDragOver once, at the pointer's place on the screen, then OnDrop;
// the only effect is a copy and no drag images are shown.
#pragma once
#include "qxOsDragDrop.h"
#include <cstdint>

union SDL_Event;

namespace kov {

class TSDLDragDropTarget : public TPushedDragDropTarget {
public:
    // window: the SDL window id whose drops the target takes.
    explicit TSDLDragDropTarget(uint32_t window);
    // True when the event was a drop event of the window (file and text strings are freed).
    bool HandleEvent(SDL_Event& e);

private:
    bool FOpen = false;  // between a begin and a complete
};

}  // namespace kov

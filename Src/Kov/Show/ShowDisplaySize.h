// ShowDisplaySize - the size a show takes on a monitor of the desktop, for the previews of
// the option pages.
#pragma once
#include "qyTypes.h"

namespace kov {

class TOptionsStore;

// The size the show takes on the monitor of rect (the primary one for an empty rect), from
// the store's show size and full-screen switch; fit keeps a show that fits at its own size
// even in full screen. A show side below 1 counts as its default; a monitor without a size
// counts as the one found before, or as the show itself. Main thread (the desktop's monitors).
TSize GetShowDisplaySize(const TRect& rect, TOptionsStore* store, bool fit);

}  // namespace kov

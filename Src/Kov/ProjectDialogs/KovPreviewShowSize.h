// KovPreviewShowSize - the size at which a show of the project's screen size appears on a
// monitor, for previews drawn to the show's scale.
//
// Pure arithmetic besides the monitor lookup. Main thread (the monitor list is the main
// thread's); the store is borrowed for the call.
#pragma once
#include "qyTypes.h"

namespace kov {

class TFormServices;
class TOptionsStore;

// A show of the store's show size: with "::opt_scr_full:1" the monitor's area keeping the
// show's aspect, else the show's size when it fits the monitor, otherwise scaled down to fit.
// An empty monitor gives the show's size.
TSize GetPreviewShowSize(TOptionsStore* store, TSize monitor);
// The same on the monitor that holds form (the first monitor without a form).
TSize GetPreviewShowSize(TOptionsStore* store, TFormServices* form);

}  // namespace kov

// TransitionsSeam - the slot of the transition catalogue's seam.
#include "TransitionsSeam.h"

namespace kov {

TSeamSlot<TTransitionsSeam>& TransitionsSeam()
{
    static TSeamSlot<TTransitionsSeam> slot("transitions seam (TTransitionsSeam)");
    return slot;
}

}  // namespace kov

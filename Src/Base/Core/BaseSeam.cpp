// BaseSeam - the slot of the base library's seam.
#include "BaseSeam.h"

namespace kov {

TSeamSlot<TBaseSeam>& BaseSeam()
{
    static TSeamSlot<TBaseSeam> slot("base seam (TBaseSeam)");
    return slot;
}

}  // namespace kov

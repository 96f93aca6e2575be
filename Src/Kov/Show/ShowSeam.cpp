// ShowSeam - the slot of the show library's seam.
#include "ShowSeam.h"

namespace kov {

TSeamSlot<TShowSeam>& ShowSeam()
{
    static TSeamSlot<TShowSeam> slot("show seam (TShowSeam)");
    return slot;
}

}  // namespace kov

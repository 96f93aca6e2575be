// PlatformSeam - the slot of the platform layer's seam.
#include "PlatformSeam.h"

namespace kov {

TSeamSlot<TPlatformSeam>& PlatformSeam()
{
    static TSeamSlot<TPlatformSeam> slot("platform seam (TPlatformSeam)");
    return slot;
}

}  // namespace kov

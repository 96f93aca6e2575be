// ServicesSeam - the slot of the services library's seam.
#include "ServicesSeam.h"

namespace kov {

TSeamSlot<TServicesSeam>& ServicesSeam()
{
    static TSeamSlot<TServicesSeam> slot("services seam (TServicesSeam)");
    return slot;
}

}  // namespace kov

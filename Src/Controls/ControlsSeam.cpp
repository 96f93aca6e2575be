// ControlsSeam - the slot of the control library's seam.
#include "ControlsSeam.h"

namespace kov {

TSeamSlot<TControlsSeam>& ControlsSeam()
{
    static TSeamSlot<TControlsSeam> slot("controls seam (TControlsSeam)");
    return slot;
}

}  // namespace kov

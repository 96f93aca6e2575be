// StudioSeam - the slot of the main window library's seam.
#include "StudioSeam.h"

namespace kov {

TSeamSlot<TStudioSeam>& StudioSeam()
{
    static TSeamSlot<TStudioSeam> slot("studio seam (TStudioSeam)");
    return slot;
}

}  // namespace kov

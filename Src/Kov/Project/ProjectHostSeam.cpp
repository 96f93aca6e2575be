// ProjectHostSeam - the slot of the project library's seam.
#include "ProjectHostSeam.h"

namespace kov {

TSeamSlot<TProjectHostSeam>& ProjectHostSeam()
{
    static TSeamSlot<TProjectHostSeam> slot("project host seam (TProjectHostSeam)");
    return slot;
}

}  // namespace kov

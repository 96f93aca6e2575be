// ObjectsSeam - the slot of the objects library's seam.
#include "ObjectsSeam.h"

namespace kov {

TSeamSlot<TObjectsSeam>& ObjectsSeam()
{
    static TSeamSlot<TObjectsSeam> slot("objects seam (TObjectsSeam)");
    return slot;
}

}  // namespace kov

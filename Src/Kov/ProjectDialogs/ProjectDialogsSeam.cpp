// ProjectDialogsSeam - the slot of the project dialogs' seam.
#include "ProjectDialogsSeam.h"

namespace kov {

TSeamSlot<TProjectDialogsSeam>& ProjectDialogsSeam()
{
    static TSeamSlot<TProjectDialogsSeam> slot("project dialogs seam (TProjectDialogsSeam)");
    return slot;
}

}  // namespace kov

// TransitionEditorSeam - the slot of the transition editor's seam.
#include "TransitionEditorSeam.h"

namespace kov {

TSeamSlot<TTransitionEditorSeam>& TransitionEditorSeam()
{
    static TSeamSlot<TTransitionEditorSeam> slot("transition editor seam (TTransitionEditorSeam)");
    return slot;
}

}  // namespace kov

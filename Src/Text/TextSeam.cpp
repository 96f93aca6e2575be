// TextSeam - the slot of the text library's seam.
#include "TextSeam.h"

namespace kov {

TSeamSlot<TTextSeam>& TextSeam()
{
    static TSeamSlot<TTextSeam> slot("text seam (TTextSeam)");
    return slot;
}

}  // namespace kov

// ShellSeam - the slot of the shell's seam.
#include "ShellSeam.h"

namespace kov {

TSeamSlot<TShellSeam>& ShellSeam()
{
    static TSeamSlot<TShellSeam> slot("shell seam (TShellSeam)");
    return slot;
}

}  // namespace kov

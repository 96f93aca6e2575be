// ExportSeam - the slot of the export library's seam.
#include "ExportSeam.h"

namespace kov {

TSeamSlot<TExportSeam>& ExportSeam()
{
    static TSeamSlot<TExportSeam> slot("export seam (TExportSeam)");
    return slot;
}

}  // namespace kov

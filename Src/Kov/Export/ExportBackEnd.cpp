// ExportBackEnd - the export library's back-end table.
#include "ExportBackEnd.h"

namespace kov {

TExportBackEnd& ExportBackEnd()
{
    static TExportBackEnd backEnd;
    return backEnd;
}

}  // namespace kov

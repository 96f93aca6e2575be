// StudioBackEnd - the main window library's table of its own back ends.
#include "StudioBackEnd.h"

namespace kov {

TStudioBackEnd& StudioBackEnd()
{
    static TStudioBackEnd table;
    return table;
}

}  // namespace kov

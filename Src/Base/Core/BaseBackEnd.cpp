// BaseBackEnd - the base library's back-end table.
#include "BaseBackEnd.h"

namespace kov {

TBaseBackEnd& BaseBackEnd()
{
    static TBaseBackEnd backEnd;
    return backEnd;
}

}  // namespace kov

// qxFrameHeaderHook - the column header hook.
#include "qxFrameHeaderHook.h"

namespace kov {

TFrameHeaderFactory FrameHeaderFactory = nullptr;

}  // namespace kov

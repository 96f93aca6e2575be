// qxStdTabControl - the tab control hook.
#include "qxStdTabControl.h"

namespace kov {

TTabControlFactory TabControlFactory = nullptr;

}  // namespace kov

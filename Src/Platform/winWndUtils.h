// winWndUtils - per-window method procedures (the hook store).
//
// A window's procedure can be a method: HookStoreAdd keeps the method for the window and answers
// the store's procedure, which the caller installs (SetWindowLongPtr with GWLP_WNDPROC); the
// procedure calls the method with every message of that window. Main thread only.
#pragma once
#include "winWndAPI.h"

namespace kov {

// A window procedure as a method: the result is the window procedure's.
using THookStoreMethod = TMethod<intptr_t(const THookMethodRecord& rec)>;

// Keeps handler for window (newest first) and answers the procedure to install.
TWndProc HookStoreAdd(TWndHandle window, const THookStoreMethod& handler);
// Forgets the newest entry of window; false when there is none.
bool HookStoreRemove(TWndHandle window);

// Module end: forgets every entry.
void FinishWndUtilsModule();

}  // namespace kov

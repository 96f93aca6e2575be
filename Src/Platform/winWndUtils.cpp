// winWndUtils - per-window method procedures (the hook store).
#include "winWndUtils.h"
#include "SysObj.h"

namespace kov {

namespace {

// Lets a method serve as a window procedure. One shared procedure searches a linked list for the
// message's window and passes the message to the handler stored there, or answers 0 when it finds
// none. New entries go in at the head, so a window's newest handler wins and removing it brings
// the older one back into use.
class THookStore : public TRefObject {
public:
    TWndHandle Window = 0;
    THookStoreMethod Handler;
    THookStore* Next = nullptr;
};

THookStore* GHookStores = nullptr;

intptr_t HookStoreProc(TWndHandle window, uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    for (THookStore* s = GHookStores; s; s = s->Next)
        if (s->Window == window) {
            if (!s->Handler)
                return 0;
            return s->Handler(THookMethodRecord{window, msg, wParam, lParam});
        }
    return 0;
}

}  // namespace

TWndProc HookStoreAdd(TWndHandle window, const THookStoreMethod& handler)
{
    auto* s = new THookStore;
    s->Window = window;
    s->Handler = handler;
    s->Next = GHookStores;
    GHookStores = s;
    return &HookStoreProc;
}

bool HookStoreRemove(TWndHandle window)
{
    // p points at the link itself, not at the entry, so unlinking the head and unlinking a middle
    // entry are the same assignment.
    for (THookStore** p = &GHookStores; *p; p = &(*p)->Next)
        if ((*p)->Window == window) {
            THookStore* s = *p;
            *p = s->Next;
            Free(s);
            return true;
        }
    return false;
}

void FinishWndUtilsModule()
{
    while (GHookStores) {
        THookStore* s = GHookStores;
        GHookStores = s->Next;
        Free(s);
    }
}

}  // namespace kov

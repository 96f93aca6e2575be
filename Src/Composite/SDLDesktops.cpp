// SDLDesktops - desktop-change hooks.
#include "SDLDesktops.h"
#include "qyScreen.h"
#include <vector>

namespace kov {

namespace {

TDesktopChangeHook* GFirstDesktopHook = nullptr;
bool GReadingDisplays = false;

}  // namespace

void DesktopDisplaysChanged()
{
    // A display event reads the monitors itself and runs the hooks once after.
    if (!GReadingDisplays)
        RunDesktopChangeHooks();
}

TDesktopChangeHook::TDesktopChangeHook() : Next(GFirstDesktopHook)
{
    GFirstDesktopHook = this;
}

void TDesktopChangeHook::Dispose()
{
    for (TDesktopChangeHook** p = &GFirstDesktopHook; *p; p = &(*p)->Next)
        if (*p == this) {
            *p = Next;
            break;
        }
    Next = nullptr;
    TRefObject::Dispose();
}

void RunDesktopChangeHooks()
{
    // Handlers may free hooks: each one is held while the list is walked, and one that only
    // this walk still holds was freed by its owner and is skipped.
    std::vector<TRef<TDesktopChangeHook>> hooks;
    for (TDesktopChangeHook* h = GFirstDesktopHook; h; h = h->Next)
        hooks.push_back(TRef<TDesktopChangeHook>::Share(h));
    for (const auto& h : hooks)
        if (h->Handler && h->RefCount() > 1)
            h->Handler();
}

void DesktopDisplayEvent()
{
    GReadingDisplays = true;
    try {
        GetScreen()->EnumerateMonitors();
    } catch (...) {
        GReadingDisplays = false;
        throw;
    }
    GReadingDisplays = false;
    RunDesktopChangeHooks();
}

}  // namespace kov

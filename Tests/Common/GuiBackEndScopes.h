// Tests' stand-ins in the GUI core: the drawing back end in use, whole, with another modal wait
// (BeginModalWait) or another maker of form services (BeginFormServices), and the GUI seam in
// use, whole, with another menu wait (BeginMenuWait), each put in until its End call, which
// puts back what was there. Begin and End pair up like brackets (a fixture's SetUp and
// TearDown, a scope object's life). Main thread only.
#pragma once
#include "DrawBackEnd.h"
#include "GuiSeam.h"
#include <functional>
#include <memory>
#include <vector>

namespace kov::test {

inline std::vector<std::unique_ptr<TBackEndScope<TDrawBackEnd>>>& DrawBackEndScopes()
{
    static std::vector<std::unique_ptr<TBackEndScope<TDrawBackEnd>>> scopes;
    return scopes;
}

inline std::vector<std::unique_ptr<TSeamScope<TGuiSeam>>>& MenuWaitScopes()
{
    static std::vector<std::unique_ptr<TSeamScope<TGuiSeam>>> scopes;
    return scopes;
}

// The table in use with wait as its modal wait, in until EndModalWait.
inline void BeginModalWait(void (*wait)())
{
    TDrawBackEnd table = DrawBackEnd();
    table.ModalWait = wait;
    DrawBackEndScopes().push_back(
        std::make_unique<TBackEndScope<TDrawBackEnd>>(DrawBackEnd(), table));
}

inline void EndModalWait()
{
    if (!DrawBackEndScopes().empty())
        DrawBackEndScopes().pop_back();
}

// The table in use with allocate as its maker of form services, in until EndFormServices.
inline void BeginFormServices(TFormServicesAllocator allocate)
{
    TDrawBackEnd table = DrawBackEnd();
    table.FormServices = allocate;
    DrawBackEndScopes().push_back(
        std::make_unique<TBackEndScope<TDrawBackEnd>>(DrawBackEnd(), table));
}

inline void EndFormServices()
{
    EndModalWait();
}

// The GUI seam in use (installed or not) with wait as its menu wait, in until EndMenuWait.
inline void BeginMenuWait(std::function<void()> wait)
{
    TGuiSeam seam = GuiSeam().Get();
    seam.MenuLoopWait = std::move(wait);
    MenuWaitScopes().push_back(std::make_unique<TSeamScope<TGuiSeam>>(GuiSeam(), seam));
}

inline void EndMenuWait()
{
    if (!MenuWaitScopes().empty())
        MenuWaitScopes().pop_back();
}

}  // namespace kov::test

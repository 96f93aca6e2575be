// The once programs of the control library: its start, "gl" as the first argument choosing the
// GL drawer, and the options page of two columns in a 600 x 500 dialog with an OK button.
#pragma once
#include "OnceStart.h"
#include "ControlLibStartup.h"
#include "qxControlsCommon.h"
#include "qxFrameDialogForm.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsUtils.h"
#include <cstring>

namespace kov::once {

inline void StartControlsProgram(int argc, char** argv)
{
    StartGuiModules();
    StartModules(ControlLibModuleSteps());
    CreateApplication();
    DrawFormsWith3D = argc > 1 && std::strcmp(argv[1], "gl") == 0;
}

// The page's form goes to s; its lines take format 1 (a 12 pixel and a 220 pixel column).
inline TFrameOptionsList* OptionsPageInDialog(TDrawFormServices*& s)
{
    s = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    s->SetBoundsRect({0, 0, 600, 500});
    auto* dlg = CreateDialogForm<TFrameDialogForm>(s->RootControl);
    dlg->AddOkButton(u"OK");
    TFrameOptionsList* page = CreateOptionsList(dlg->GetClientPanel());
    TOptionsLineFormat* f = page->GetFormat(1);
    f->AddColumn(12);
    f->AddColumn(220);
    return page;
}

}  // namespace kov::once

// What the start-to-first-paint programs share: the modules started as the programs start them,
// an INI document read from the text they generate, and the wait for a form's first paint.
#pragma once
#include "BaseSeam.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingSeam.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "SDLApplication.h"
#include "SDLForms.h"
#include "Startup.h"
#include "SysObj.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxDev3DImageUtils.h"
#include "qxIni.h"
#include "qxStream.h"
#include <string>
#include <unistd.h>

namespace kov::once {

// No leak report, no live-object list; the modules up to the GUI (the control library and the
// application are the caller's), with the imaging seam's members of those libraries as the
// programs install them (a caller that starts the libraries above installs the whole seam)
// and the base seam's application, SDL's, as theirs.
inline void StartGuiModules()
{
    BaseSeam().Install({.CreateApplication = &CreateSDLApplication});
    ImagingSeam().Install({.ImageTexture = &CreateImageTexForManager,
                           .IconPixelsPerInch = &ScreenPixelsPerInch});
    NoLeakReport = true;
    SetLiveObjectList(false);
    StartModules(BaseModuleSteps());
    StartModules(ImagingModuleSteps());
    StartModules(TextModuleSteps());
    StartModules(PlatformModuleSteps());
    StartModules(Dev3DModuleSteps());
    StartModules(GuiModuleSteps());
}

inline TRef<TIniFile> IniFromText(const std::string& ini)
{
    auto doc = New<TIniFile>();
    auto stream = New<TMemoryStream>();
    stream->Write(std::span(reinterpret_cast<const uint8_t*>(ini.data()), ini.size()), 0,
                  int32_t(ini.size()));
    stream->SetPosition(0);
    doc->LoadFromStream(stream.Get());
    return doc;
}

// Runs the messages until the form's first paint reached the window (or 100,000 turns went
// by); true when it did.
inline bool WaitForFirstPaint(TDrawFormServices* s)
{
    auto* controller = static_cast<TSDLFormController*>(s->ServiceForm->Controller);
    for (int turns = 0; turns < 100000 && !controller->Painted; ++turns)
        if (Application->ProcessMessages(0, 0) == 0)
            usleep(200);
    return controller->Painted;
}

}  // namespace kov::once

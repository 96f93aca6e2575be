// GuiSeam - what the GUI core asks of the program that uses it: the file dialogs (the control
// library's, which the core cannot link), how an exception a message handler raised is shown,
// and how a menu's modal loop waits.
//
// The program's wiring installs it once at start-up (GuiSeam().Install). The dialogs are
// required: asking for one (NewOpenDialog, ...) without the seam, or with the member empty,
// raises an error that names it. The other members are optional, each with its default
// written beside it. Main thread only.
#pragma once
#include "SysObj.h"
#include "qxSeam.h"
#include <exception>
#include <functional>

namespace kov {

class TFormServices;
class TFrameFormFolderDialog;
class TFrameFormOpenDialog;
class TFrameFormSaveDialog;

struct TGuiSeam {
    // A new file dialog whose FormServices are services and whose OwnerControl is their root
    // control (nil services: neither). Required by the dialogs' users.
    std::function<TRef<TFrameFormOpenDialog>(TFormServices* services)> OpenDialog = {};
    std::function<TRef<TFrameFormSaveDialog>(TFormServices* services)> SaveDialog = {};
    std::function<TRef<TFrameFormFolderDialog>(TFormServices* services)> FolderDialog = {};
    // Shows an exception that a message handler raised and the loop swallowed. Default
    // (empty): one line on the standard error.
    std::function<void(const std::exception& e)> ShowException = {};
    // A menu's modal loop waits for its next message. Default (empty): one message from the
    // window queue, posted calls held back until the menu closes (DefaultMenuLoopWait).
    std::function<void()> MenuLoopWait = {};
};

// The installed GUI seam.
TSeamSlot<TGuiSeam>& GuiSeam();

}  // namespace kov

// GuiSeam - the slot of the GUI core's seam, and the file dialogs it makes.
#include "GuiSeam.h"
#include "qxFrameDialogs.h"
#include <string>

namespace kov {

namespace {

// The member of the installed seam; raises naming the seam or the member when there is none.
template <class TMember>
const TMember& RequiredMember(TMember TGuiSeam::* member, const char* name)
{
    const TMember& f = GuiSeam().Required().*member;
    if (!f)
        throw EAssertionFailed(std::string("the GUI seam (TGuiSeam) has no ") + name +
                               ": the program's wiring installs it");
    return f;
}

}  // namespace

TSeamSlot<TGuiSeam>& GuiSeam()
{
    static TSeamSlot<TGuiSeam> slot("GUI seam (TGuiSeam)");
    return slot;
}

TRef<TFrameFormOpenDialog> NewOpenDialog(TFormServices* services)
{
    return RequiredMember(&TGuiSeam::OpenDialog, "OpenDialog")(services);
}

TRef<TFrameFormSaveDialog> NewSaveDialog(TFormServices* services)
{
    return RequiredMember(&TGuiSeam::SaveDialog, "SaveDialog")(services);
}

TRef<TFrameFormFolderDialog> NewFolderDialog(TFormServices* services)
{
    return RequiredMember(&TGuiSeam::FolderDialog, "FolderDialog")(services);
}

}  // namespace kov

// qxFrameDialogs - the open, save and folder dialog objects.
#include "qxFrameDialogs.h"
#include "qxStrings.h"

namespace kov {

TFrameFormOpenDialog::TFrameFormOpenDialog(TFormServices* services, TFrameControl* owner)
    : FormServices(services), OwnerControl(owner)
{
    Files = new TStringList();
}

void TFrameFormOpenDialog::Dispose()
{
    FreeAndNil(Files);
    TRefObject::Dispose();
}

bool TFrameFormOpenDialog::Execute()
{
    // Emptied first, so a dialog object that is run twice can't report the names of its earlier
    // run.
    Files->Clear();
    // Success with an empty list counts as a cancel: both clear FileName, so a name the caller set
    // beforehand does not survive a false result.
    if (DoExecute(OwnerControl) && Files->GetCount() > 0) {
        FileName = Files->GetString(0);
        return true;
    }
    FileName.clear();
    return false;
}

TFrameFormSaveDialog::TFrameFormSaveDialog(TFormServices* services, TFrameControl* owner)
    : FormServices(services), OwnerControl(owner)
{
}

bool TFrameFormSaveDialog::Execute()
{
    // The result passes straight through: FileName stays as DoExecute left it, also on false.
    return DoExecute(OwnerControl);
}

TFrameFormFolderDialog::TFrameFormFolderDialog(TFormServices* services, TFrameControl* owner)
    : FormServices(services), OwnerControl(owner)
{
}

bool TFrameFormFolderDialog::Execute()
{
    return DoExecute(OwnerControl);
}

}  // namespace kov

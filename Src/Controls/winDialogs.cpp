// winDialogs - the file dialog requests.
#include "winDialogs.h"
#include "ControlsSeam.h"
#include "qxFormServices.h"
#include "qxStrings.h"

namespace kov {

TCommonDialog::TCommonDialog(TFormServices* owner)
    : Owner(owner ? owner : MainFormServices())
{
}

bool TCommonDialog::Execute()
{
    // No native modal depth here: the dialog is one of our own forms, and raising it would hold
    // back the posted work the dialog itself waits for.
    return DoExecute();
}

TSaveDialog::TSaveDialog(TFormServices* owner) : TCommonDialog(owner)
{
    Files = new TStringList();
}

void TSaveDialog::Dispose()
{
    FreeAndNil(Files);
    TCommonDialog::Dispose();
}

bool TSaveDialog::DoExecute()
{
    // No runner installed: no dialog, cancelled.
    const TFileDialogRunner& run = ControlsSeam().Get().FileDialogRunner;
    return run ? run(*this) : false;
}

}  // namespace kov

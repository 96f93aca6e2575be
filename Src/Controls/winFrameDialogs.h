// winFrameDialogs - the open, save and folder dialog objects the programs' GUI seam makes: each
// runs the program's frame-control file dialog (winDialogs) over the owner's form.
//
// The owner is the dialog's form services, else the form of its owner control, else the main
// window. Both programs install the three makers in the GUI seam. Main thread only.
#pragma once
#include "qxFrameDialogs.h"

namespace kov {

class TFrameOpenDialog : public TFrameFormOpenDialog {
public:
    using TFrameFormOpenDialog::TFrameFormOpenDialog;
    bool DoExecute(TFrameControl* owner) override;
};

class TFrameSaveDialog : public TFrameFormSaveDialog {
public:
    using TFrameFormSaveDialog::TFrameFormSaveDialog;
    bool DoExecute(TFrameControl* owner) override;
};

class TFrameFolderDialog : public TFrameFormFolderDialog {
public:
    using TFrameFormFolderDialog::TFrameFormFolderDialog;
    bool DoExecute(TFrameControl* owner) override;
};

// The GUI seam's dialogs (TGuiSeam): a new dialog over services (their root control its owner).
TRef<TFrameFormOpenDialog> NewFrameOpenDialog(TFormServices* services);
TRef<TFrameFormSaveDialog> NewFrameSaveDialog(TFormServices* services);
TRef<TFrameFormFolderDialog> NewFrameFolderDialog(TFormServices* services);

// The form the dialog opens over: services, else the form of owner, else nil (the dialog
// then takes the main window).
TFormServices* DialogOwnerServices(TFormServices* services, TFrameControl* owner);

}  // namespace kov

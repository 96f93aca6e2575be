// winFrameDialogs - the dialog objects of the factory hooks.
#include "winFrameDialogs.h"
#include "winDialogs.h"
#include "winXPFileDialogs.h"
#include "qxFormServices.h"
#include "qxStrings.h"

namespace kov {

namespace {

// Turns the dialog objects of the GUI seam into winDialogs requests. Each DoExecute builds a fresh
// request, copies its own fields in, runs it and copies the results back only after acceptance, so
// a cancelled dialog keeps its fields. The makers share one template, which passes the services'
// root control as the owner, or nil without services.
template <class D>
TRef<D> MakeDialog(TFormServices* services)
{
    return New<D>(services, services ? services->RootControl : nullptr);
}

}  // namespace

TRef<TFrameFormOpenDialog> NewFrameOpenDialog(TFormServices* services)
{
    return MakeDialog<TFrameOpenDialog>(services);
}

TRef<TFrameFormSaveDialog> NewFrameSaveDialog(TFormServices* services)
{
    return MakeDialog<TFrameSaveDialog>(services);
}

TRef<TFrameFormFolderDialog> NewFrameFolderDialog(TFormServices* services)
{
    return MakeDialog<TFrameFolderDialog>(services);
}

TFormServices* DialogOwnerServices(TFormServices* services, TFrameControl* owner)
{
    if (services)
        return services;
    return owner ? FormServicesOf(owner) : nullptr;
}

bool TFrameOpenDialog::DoExecute(TFrameControl* owner)
{
    auto d = New<TOpenDialog>(DialogOwnerServices(FormServices, owner));
    // An open dialog chooses files that are there: the name typed must exist.
    d->Options = 0x40000 | ofNoChangeDir | ofFileMustExist | ofPathMustExist |
                 ((Options & 1) ? ofAllowMultiSelect : 0);
    d->FileName = FileName;
    d->InitialDir = InitialDir;
    d->Filter = Filter;
    d->FilterIndex = FilterIndex;
    d->Title = Title;
    if (!d->Execute())
        return false;
    // The result is the file list; FileName keeps the proposed name.
    Files->Assign(d->Files);
    FilterIndex = d->FilterIndex;
    return true;
}

bool TFrameSaveDialog::DoExecute(TFrameControl* owner)
{
    auto d = New<TSaveDialog>(DialogOwnerServices(FormServices, owner));
    d->Options = (Options & 1) ? ofOverwritePrompt : 0;
    d->FileName = FileName;
    d->InitialDir = InitialDir;
    d->Filter = Filter;
    d->FilterIndex = FilterIndex;
    d->DefaultExt = DefaultExt;
    d->Title = Title;
    if (!d->Execute())
        return false;
    FileName = d->FileName;
    FilterIndex = d->FilterIndex;
    return true;
}

bool TFrameFolderDialog::DoExecute(TFrameControl* owner)
{
    auto d = New<TOpenDialog>(DialogOwnerServices(FormServices, owner));
    d->Options = 0;
    d->FolderMode = true;
    d->InitialDir = Folder;
    d->Title = Title;
    if (!d->Execute())
        return false;
    // The folder goes in as InitialDir but comes back as the request's FileName.
    Folder = d->FileName;
    return true;
}

}  // namespace kov

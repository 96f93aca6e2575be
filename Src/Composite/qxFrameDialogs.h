// qxFrameDialogs - the open, save and folder dialog objects that code asking the user for files
// and folders fills in and runs, knowing nothing of how the dialogs are drawn.
//
// A caller gets a dialog from a factory hook with the form services of the form that should own
// it, sets its fields and calls Execute. The control library installs the factories at start-up
// (its dialogs are frame-control forms); until then the hooks are empty and callers get nil.
// Main thread only; a dialog is the caller's (one reference), its Files list the dialog's.
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TFormServices;
class TFrameControl;
class TStringList;

class TFrameFormOpenDialog : public TRefObject {
public:
    // services and owner are borrowed: they must outlive Execute.
    TFrameFormOpenDialog(TFormServices* services, TFrameControl* owner);
    void Dispose() override;

    // Empties Files and runs DoExecute: true only when it succeeded with at least one file, and
    // then FileName is the first; otherwise FileName is empty.
    bool Execute();
    virtual bool DoExecute(TFrameControl* owner) = 0;

    TFormServices* FormServices = nullptr;  // not owned
    TFrameControl* OwnerControl = nullptr;  // not owned
    TStringList* Files = nullptr;           // owned
    int32_t Options = 0;                    // bit 0: several files may be chosen
    UnicodeString FileName, InitialDir, Filter;
    int32_t FilterIndex = 1;                // 1-based
    UnicodeString Title;
};

class TFrameFormSaveDialog : public TRefObject {
public:
    TFrameFormSaveDialog(TFormServices* services, TFrameControl* owner);
    bool Execute();
    virtual bool DoExecute(TFrameControl* owner) = 0;

    TFormServices* FormServices = nullptr;
    TFrameControl* OwnerControl = nullptr;
    UnicodeString FileName;  // in: the proposed name; out: the chosen one
    int32_t Options = 0;     // bit 0: ask before overwriting an existing file
    UnicodeString Filter;
    int32_t FilterIndex = 1;
    UnicodeString InitialDir, DefaultExt;
    UnicodeString Title;
};

class TFrameFormFolderDialog : public TRefObject {
public:
    TFrameFormFolderDialog(TFormServices* services, TFrameControl* owner);
    bool Execute();
    virtual bool DoExecute(TFrameControl* owner) = 0;

    TFormServices* FormServices = nullptr;
    TFrameControl* OwnerControl = nullptr;
    UnicodeString Folder;  // in: the initial folder; out: the chosen one
    UnicodeString Title;
};

// A new dialog whose FormServices are services and whose OwnerControl is their root control
// (nil services: neither), made by the program's GUI seam (GuiSeam.h: the control library's
// dialogs); raises naming the seam when the program installed none.
TRef<TFrameFormOpenDialog> NewOpenDialog(TFormServices* services);
TRef<TFrameFormSaveDialog> NewSaveDialog(TFormServices* services);
TRef<TFrameFormFolderDialog> NewFolderDialog(TFormServices* services);

}  // namespace kov

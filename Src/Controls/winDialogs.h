// winDialogs - the file dialog requests: an open or save dialog (or a folder chooser) with its
// options, filter, folder and proposed name, run over an owner form.
//
// The dialogs themselves are the program's own frame-control forms (winXPFileDialogs); they run
// as ordinary modal forms, so posted work of the program (and of the dialog: icons, listings)
// goes on while they show. The controls seam's FileDialogRunner runs them (ControlsSeam.h: both
// programs install the frame dialog; tests script it); without one each is cancelled.
// Main thread only; a dialog's Files list is its own.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFormServices;
class TStringList;

// Option bits of TSaveDialog::Options that the dialogs honour; the others do nothing.
enum : int32_t {
    ofOverwritePrompt = 1 << 1,
    ofNoChangeDir = 1 << 3,  // nothing to do: the dialogs never change the current folder
    ofAllowMultiSelect = 1 << 6,
    ofPathMustExist = 1 << 8,
    ofFileMustExist = 1 << 9,
    ofCreatePrompt = 1 << 10,
    ofForceShowHidden = 1 << 20,  // names starting with "." are listed
};

// What a dialog chooses.
enum : int32_t { fdkOpen = 0, fdkSave = 1, fdkFolder = 2 };

class TCommonDialog : public TRefObject {
public:
    // owner borrowed, nil: the main window's services (when there is one).
    explicit TCommonDialog(TFormServices* owner);
    // DoExecute's answer; exceptions pass through.
    bool Execute();
    virtual bool DoExecute() = 0;

    TFormServices* Owner = nullptr;  // not owned
};

class TSaveDialog : public TCommonDialog {
public:
    explicit TSaveDialog(TFormServices* owner);
    void Dispose() override;
    bool DoExecute() override;
    virtual int32_t Kind() const { return fdkSave; }

    int32_t Options = 0x40004;
    UnicodeString InitialDir, FileName, DefaultExt;
    int32_t FilterIndex = 1;
    UnicodeString Filter, Title;
    TStringList* Files = nullptr;  // owned: every chosen path
};

class TOpenDialog : public TSaveDialog {
public:
    using TSaveDialog::TSaveDialog;
    int32_t Kind() const override { return FolderMode ? fdkFolder : fdkOpen; }

    bool ShowPreview = false;  // a picture preview beside the list
    bool FolderMode = false;   // choose a folder instead of files
};

// Runs the dialog over its Owner (the controls seam's FileDialogRunner, ControlsSeam.h).
using TFileDialogRunner = std::function<bool(TSaveDialog& dialog)>;

}  // namespace kov

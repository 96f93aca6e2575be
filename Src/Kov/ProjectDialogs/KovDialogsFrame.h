// KovDialogsFrame - the custom-dialogs page of the project options: the project's dialogs
// (slides a running show opens over the current slide) listed by name, added, renamed and
// deleted, whether the show pauses while one is open and which one is the help dialog, whether
// F1 opens help, and the object editor over a dialog's slide.
//
// While the page runs the dialogs are the slides of a scratch project; only OK copies them back
// into the project, so Cancel drops every change, also those made in the editor. Main thread
// only; the form owns the page, the caller the project.
#pragma once
#include "qxFrameDialogForm.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TComboHelper;
class TFormServices;
class TFrameOptionsList;
class TKovProject;
class TOptionsProp;

class TKovDialogsFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    void Build(TKovProject* project);
    // Copies the dialog sections into the scratch project and shows dialog 0.
    void Load();
    // Copies every dialog back, renumbered from 1, and drops what lies beyond the count.
    void Save();
    // The selector shows the names with index chosen (0 when negative); withFields loads the
    // current dialog's boxes and name.
    void Refresh(int32_t index, bool withFields);
    void ShowFields();
    // The current dialog, by its place in the list (two dialogs may share a name); -1 without
    // dialogs.
    int32_t Current() const { return FCurrent; }
    // Makes dialog index current, as choosing it in the selector does, and shows its fields.
    void Select(int32_t index);
    void AddDialog();
    void DeleteCurrent();
    void EditCurrent();

    TKovProject* Project = nullptr;  // borrowed
    TRef<TKovProject> Dialogs;       // the scratch project: slide n is dialog n
    std::vector<UnicodeString> Names;
    UnicodeString NewDialogName;
    TFrameOptionsList* Options = nullptr;  // children: not owned
    TOptionsProp *F1Row = nullptr, *NameRow = nullptr;
    TFrameButton* Selector = nullptr;
    TComboHelper* SelectorCombo = nullptr;  // one of Selector's tags
    TOptionsProp *PauseRow = nullptr, *HelpRow = nullptr;
    TFrameButton *AddButton = nullptr, *EditButton = nullptr, *DeleteButton = nullptr;
    TFrameButton *OkButton = nullptr, *CancelButton = nullptr;

private:
    void SlideChanged();
    int32_t FBusy = 0;
    int32_t FCurrent = -1;
};

// The page over owner, modal; the project changes only with OK. True for OK.
bool ShowCustomDialogsOptions(TKovProject* project, TFormServices* owner);

}  // namespace kov

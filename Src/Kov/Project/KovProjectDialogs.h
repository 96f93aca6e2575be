// KovProjectDialogs - the questions and windows that the project document's commands (slide
// clipboard, templates, archive) put to the user, answered by the program.
//
// The project library makes no windows: it asks through its seam (ProjectHostSeam.h), which the
// program's wiring installs with its message boxes, input box, save dialog, missing-files window
// and progress panel. Without it every question is answered as a cancel and every window is
// left out, so a command without a program's windows writes nothing it would have asked about.
// Tests install a seam of scripted answers. Main thread only; owners are borrowed for the call.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFormComponent;

// An input box editing text: true when the user confirmed (text holds the edit).
using TProjectInputQueryFunc =
    std::function<bool(TFormComponent* owner, const UnicodeString& caption,
                       const UnicodeString& prompt, const UnicodeString& okText,
                       const UnicodeString& cancelText, UnicodeString& text)>;
// A message box: the index of the chosen button; Esc gives escIndex. icon: 1 error,
// 2 warning, 3 question, 4 information.
using TProjectMessageBoxFunc = std::function<int32_t(
    TFormComponent* owner, const UnicodeString& text, const UnicodeString& caption,
    const std::vector<UnicodeString>& buttons, int32_t icon, int32_t defIndex, int32_t escIndex)>;
// The missing-files window listing names (nothing for an empty list).
using TShowMissingFilesFunc =
    std::function<void(TFormComponent* owner, const std::vector<UnicodeString>& names)>;

// A save dialog: Filter in "Text (*.ext)|*.ext" form, DefaultExt without its dot, the folder
// it starts in (may be empty) and the suggested name; FileName receives the choice.
struct TProjectSaveDialog {
    UnicodeString Filter;
    UnicodeString DefaultExt;
    UnicodeString InitialFolder;
    UnicodeString FileName;
    bool OverwritePrompt = true;
};
using TProjectSaveDialogFunc = std::function<bool(TFormComponent* owner, TProjectSaveDialog&)>;

// A progress panel shown while a long job runs; freed (its last reference released) when the
// job ends.
class TProjectProgress : public TRefObject {
public:
    virtual void SetProgress(const UnicodeString& text, float percent) = 0;
};
using TCreateProjectProgressFunc = std::function<TRef<TProjectProgress>(TFormComponent* parent)>;

// The forwarders to the installed project host seam, with its defaults where it has none.
bool ProjectInputQuery(TFormComponent* owner, const UnicodeString& caption,
                       const UnicodeString& prompt, const UnicodeString& okText,
                       const UnicodeString& cancelText, UnicodeString& text);
int32_t ProjectMessageBox(TFormComponent* owner, const UnicodeString& text,
                          const UnicodeString& caption, const std::vector<UnicodeString>& buttons,
                          int32_t icon, int32_t defIndex, int32_t escIndex);
void ShowMissingFiles(TFormComponent* owner, const std::vector<UnicodeString>& names);
bool ProjectSaveDialog(TFormComponent* owner, TProjectSaveDialog& dialog);
TRef<TProjectProgress> CreateProjectProgress(TFormComponent* parent);

// Whether name begins, ignoring case, with one of the program's folder macros (the macros of
// the path-macro table and the store macros "%store%", "%styles%", "%effects%"): such files
// are the program's own and are not copied with a project.
bool StartsWithFolderMacro(const UnicodeString& name);

}  // namespace kov

// KovImportSettingsFrame - the small dialog in which the user picks the settings folder of an
// earlier version to import: a label, a drop-down of the candidates' folder names (the newest,
// last, selected) and OK and Cancel.
//
// The dialog is shown without waiting; when its form goes (OK, Cancel or the window closed) the
// completion hears the chosen folder, empty unless OK was clicked. It answers
// the project host seam's ImportSettingsDialog (the studio's wiring). Main thread only.
#pragma once
#include "qxFrameDialogForm.h"
#include <functional>
#include <vector>

namespace kov {

class TComboHelper;
class TFrameButton;
class TFrameOptionsList;

class TKovImportSettingsFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    // Calls Completion with the chosen folder (once).
    void Dispose() override;
    // OK takes the candidate at the drop-down's index; Cancel chooses nothing.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Fills the dialog with candidates (full paths, newest last) and sizes it.
    void Build(const std::vector<UnicodeString>& candidates);
    // The drop-down's index; -1 when its text names no candidate.
    int32_t ChoiceIndex() const;
    // Selects the entry at index (outside the candidates: nothing changes).
    void SetChoiceIndex(int32_t index);

    std::vector<UnicodeString> Candidates;
    UnicodeString Chosen;
    std::function<void(const UnicodeString& chosen)> Completion;
    TFrameOptionsList* Options = nullptr;  // children: not owned
    TFrameButton* Choice = nullptr;
    TComboHelper* ChoiceCombo = nullptr;  // one of Choice's tags
};

// Builds the dialog on the new form services of kind 2 and shows it; returns at once with the
// dialog. The form frees itself once closed.
TKovImportSettingsFrame* ShowKovImportSettingsDialog(const std::vector<UnicodeString>& candidates,
                                 std::function<void(const UnicodeString& chosen)> completion);
// Frees a dialog still open when the program finishes; its completion is not called.
void FreeKovImportSettingsDialog();

}  // namespace kov

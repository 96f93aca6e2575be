// KovTextCommentMultiLine - the comment text of the selected slides in a memo: it shows the
// current slide's comment, and OK gives the lines to every selected slide.
//
// Main thread only; the dialog belongs to its form, which ShowCommentEditor frees; the project
// is borrowed for the run.
#pragma once
#include "qxFrameDialogForm.h"
#include "SysObj.h"
#include <cstdint>
#include <vector>

namespace kov {

class TFrameCaption;
class TFrameOptionsList;
class TKovProject;
class TKovTextMacrosMenu;
class TOptionsProp;

class TKovCommentMultiLine : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // The memo filled with the current slide's comment lines.
    void Build(TKovProject* project);
    // The memo's lines (one per paragraph).
    std::vector<UnicodeString> Lines();

    TKovProject* Project = nullptr;
    TFrameOptionsList* List = nullptr;  // children: the tree owns them
    TOptionsProp* Memo = nullptr;
    TFrameCaption* MacrosLink = nullptr;  // opens MacrosMenu below itself
    TRef<TKovTextMacrosMenu> MacrosMenu;  // made on first use
    TFrameButton *OkButton = nullptr, *CancelButton = nullptr;
    bool OkPressed = false;
    static inline TKovCommentMultiLine* Current = nullptr;  // while it runs (tests)
};

// Runs the editor over owner (may be nil); true when closed with OK, which wrote the lines into
// every selected slide's comment (no lines, or one empty line, removes the comments).
bool ShowCommentEditor(TFormServices* owner, TKovProject* project);

}  // namespace kov

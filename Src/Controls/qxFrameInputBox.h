// qxFrameInputBox - the modal box that asks for one line of text (a name for a new preset,
// folder or style) or for one choice out of a short list, under a prompt, with Ok and Cancel.
//
// The box is a dialog form whose content is an options list of a prompt row and a value row
// (an edit, or a drop-down button when items are given); callers may append check-box rows and
// set a validation callback that runs whenever the value changes. Not a multi-line editor.
// Main thread only; the form services returned through the box belong to the caller.
#pragma once
#include "qxFrameDialogForm.h"
#include <cstdint>

namespace kov {

class TFormServices;
class TFrameButton;
class TFrameOptionsList;
class TOptionsProp;

class TInputBoxFrame;
// Runs whenever the value changes (and once when Execute starts); data is what the caller set.
using TInputBoxValidation = void (*)(void* data, TInputBoxFrame* box);

// What the edit shows for every character when the password flag is set (black circle).
constexpr char16_t InputBoxPasswordChar = u'\x25CF';

class TInputBoxFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // The chosen item's text (drop-down row) or the edit's text.
    UnicodeString GetText();
    // Shows text; in an edit it is then selected whole.
    void SetText(const UnicodeString& text);
    // A check-box row captioned text below the value; the form grows by it. The row stays
    // readable (TOptionsProp::GetText: "1" checked) until the caller frees the form services.
    TOptionsProp* AddCheckBox(const UnicodeString& text);
    // 300 scaled pixels wide with a drop-down row, 350 with an edit; as high as the rows and
    // the buttons panel.
    void FitSize();
    // Runs the box modally over owner (may be nil); true for Ok, and then text receives the
    // value. With centre the box is centred on the owner when it is visible, else on the work
    // area. The box is not freed.
    bool Execute(TFormServices* owner, UnicodeString& text, bool centre);

    TFrameOptionsList* List = nullptr;  // children: not owned
    TOptionsProp* ValueRow = nullptr;
    TFrameButton* OkButton = nullptr;
    TFrameButton* CancelButton = nullptr;
    TInputBoxValidation Validation = nullptr;
    void* ValidationData = nullptr;

private:
    bool FRealigning = false;
    bool FSelecting = false;
};

// A new box on new kind-3 form services (reached through the box's FormServices; the caller
// frees them). Empty Ok and Cancel captions are looked up ("Common", "BtnOk" / "BtnCancel").
// items: choices separated by "|"; empty gives an edit, with password masked.
TInputBoxFrame* CreateInputBox(const UnicodeString& caption, const UnicodeString& prompt,
                               const UnicodeString& items, const UnicodeString& okCaption,
                               const UnicodeString& cancelCaption, bool password);

// The one-call form: true for Ok, and text receives the value; on Cancel, Escape or the close
// box text is left as it was. The box is centred and freed; it has no validation (an empty
// text may be confirmed).
bool InputQuery(TFormServices* owner, UnicodeString& text, const UnicodeString& items,
                const UnicodeString& prompt, const UnicodeString& caption,
                const UnicodeString& okCaption, const UnicodeString& cancelCaption,
                bool password);

// The usual validation (data: the box): Ok is enabled exactly when the value is not empty.
void InputBoxOkWhenNotEmpty(void* data, TInputBoxFrame* box);

}  // namespace kov

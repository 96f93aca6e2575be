// qxFrameMenuHelpers - a popup menu of choices attached to a control: TMenuHelper shows a copy
// of its template under the control and reports the chosen item; TEditMenuHelper binds one to a
// framed edit's drop-down button and writes the chosen caption into the edit (a text field with
// presets). While the menu is open a transparent TMouseHandler lies over the control, so the
// press that closes the menu does not open it again.
//
// Helpers are the control's tags; the helper owns its template, the menu services the shown
// copy. Main thread only.
#pragma once
#include "qxFrameControls.h"
#include <functional>

namespace kov {

class TFrameEdit;
class TMenuDesc;
class TMenuHelper;

class TMouseHandler : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    void Dispose() override;  // clears the helper's Blocker
    void MouseEvent(TMouseEx& mouse) override;  // any press frees the handler
    TMenuHelper* Helper = nullptr;
};

class TMenuHelper : public TEventHandler {
public:
    explicit TMenuHelper(const UnicodeString& title);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Appends one enabled item per separated part of text, each command its index as decimal
    // text (counting on after the items there are); returns helper (nothing for nil).
    static TMenuHelper* AddItems(TMenuHelper* helper, const UnicodeString& text,
                                 char16_t separator);
    // Shows a copy of the template at control's bottom-left corner; false when there are no
    // items or no form services.
    bool Popup(TFrameControl* control);

    TMenuDesc* Template = nullptr;  // owned
    TMenuDesc* OpenMenu = nullptr;  // the copy shown, not owned
    TMouseHandler* Blocker = nullptr;
    std::function<void(TMenuHelper* helper, int32_t index)> OnSelect;
};

class TEditMenuHelper : public TMenuHelper {
public:
    using TMenuHelper::TMenuHelper;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    TFrameEdit* Edit = nullptr;  // nil once the edit is gone
};

// The edit's preset menu helper, attached on first use (the edit gets a drop-down button).
TEditMenuHelper* EditMenuHelperOf(TFrameEdit* edit);

}  // namespace kov

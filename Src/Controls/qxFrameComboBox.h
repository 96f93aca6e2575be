// qxFrameComboBox - drop-down lists as helpers attached to existing controls (there is no combo
// control): an edit, a button whose caption shows the current choice, or any control with a
// caption. The helper keeps the item texts and shows them in a popup menu under or above the
// control; choosing writes the item's text into the control and reports it.
//
// TPopupHelper is the generic part (attachments, the popup, the shortcut, event routing);
// TComboHelper adds the items, keyboard and wheel stepping, type-ahead and the popup's filling.
// A helper is one of its controls' tags and goes with them; it owns its attachment records and
// the popup's form services. Timing (the reopen guard, the type-ahead pause) runs on the program
// clock. Main thread only.
#pragma once
#include "qxEvents.h"
#include "qxFrameControls.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kov {

class TFrameCaption;
class TFrameEdit;
class TFrameList;
class TFrameListItem;
class TImage;
class TPopupMenu;

// Reads the current text (editor: the control that shows it).
using TComboGetter = std::function<void(UnicodeString& text, TFrameControl* editor)>;
// Writes a text; final: the choice is made (not a preview).
using TComboSetter = std::function<void(TFrameControl* control, TFrameControl* editor,
                                        const UnicodeString& text, bool final)>;
using TComboCanPopup = std::function<bool(TFrameControl* control)>;
// The list opened (down) or closed.
using TComboStateCallback = std::function<void(TFrameControl* control, bool down)>;

// One attached control.
struct TComboData {
    TFrameControl* Control = nullptr;  // not owned; detached when it goes
    TFrameControl* Editor = nullptr;
    TComboGetter Getter;
    TComboSetter Setter;
    TComboCanPopup CanPopup;  // empty: always
    bool MoveFocus = false;
    TComboStateCallback StateCallback;
    UnicodeString PopupText;  // the text when the list opened, restored on cancel
};

// The program-wide popup shortcut (Alt+Down).
extern uint8_t PopupShortcutModifiers;
extern uint16_t PopupShortcutKey;

class TPopupHelper : public TEventHandler {
public:
    // host: the control under whose form the popup is made (nil: each control's root).
    explicit TPopupHelper(TFrameControl* host);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    virtual void SyncListToEditor(TComboData& data) {}
    virtual void PopupKey(TComboData& data, TKeyboardData& key) {}
    virtual void Step(TComboData& data, int32_t delta) {}
    virtual void ControlKeyDown(TComboData& data, TKeyboardData& key);
    virtual void TypeChar(char16_t c) {}
    virtual void DoPopup(TComboData& data) = 0;
    // Nil when control is attached already.
    virtual TComboData* Attach(TFrameControl* control, TFrameControl* editor, TComboGetter getter,
                               TComboSetter setter, TComboStateCallback state, bool moveFocus);

    TComboData* FindData(TFrameControl* control) const;
    TComboData* ActiveData() const { return FindData(ActiveControl); }
    // Closes the open popup (as if the user pressed outside it).
    void ClosePopup();
    bool IsOpen() const { return ActiveControl != nullptr; }

    TFrameControl* ActiveControl = nullptr;  // whose popup is open
    std::vector<std::unique_ptr<TComboData>> Attachments;
    TPopupMenu* Popup = nullptr;  // its form services are owned
    TFrameControl* Host = nullptr;
    bool PreferAbove = false, PreferRightAligned = false;

protected:
    void Detach(TFrameControl* control);
    virtual void PopupClosed() {}
    // Writes through OnSelect-like hooks of subclasses; the editor's changes are not heard.
    int32_t FWriting = 0;
};

class TComboHelper : public TPopupHelper {
public:
    using TPopupHelper::TPopupHelper;
    void Dispose() override;

    void SyncListToEditor(TComboData& data) override;
    void PopupKey(TComboData& data, TKeyboardData& key) override;
    void Step(TComboData& data, int32_t delta) override;
    void ControlKeyDown(TComboData& data, TKeyboardData& key) override;
    void TypeChar(char16_t c) override;
    void DoPopup(TComboData& data) override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Appends the first count texts (all for a negative count).
    void AddItems(const std::vector<UnicodeString>& texts, int32_t count = -1);
    // The index of the control's current text (ignoring case); -1 when none.
    int32_t ItemIndexOf(TFrameControl* control);
    // The popup's list, the popup made and filled when there is none yet.
    TFrameList* GetList();
    TPopupMenu* GetPopup();
    TPopupMenu* FillPopup(bool refill);
    virtual void Closed(bool cancelled, const UnicodeString& text);
    UnicodeString GetItemText(int32_t index) const;

    std::vector<UnicodeString> Items;  // "-" is a divider line
    int64_t LastCloseTime = 0;
    TFrameControl* RefocusControl = nullptr;
    int64_t LastTypeTime = 0;
    UnicodeString ChosenText;
    int32_t FirstIndex = 0;
    UnicodeString SearchText;
    bool Searching = false;
    // Makes the list item of Items[index]; empty: plain text items.
    std::function<TFrameListItem*(TFrameList* list, int32_t index, const UnicodeString& text)>
        ItemFactory;
    // Replaces the attachment's setter when set.
    std::function<void(TComboHelper* helper, TFrameControl* editor, const UnicodeString& text,
                       bool final)>
        OnSelect;
    std::function<void(TFrameControl* control)> BeforePopup;
    // The owner's word that the list closed, after the choice (if any) was written.
    std::function<void(TComboHelper* helper, bool cancelled, const UnicodeString& text)>
        OnClosed;
    bool ItemClickCloses = true, RefillOnPopup = true;
    bool LiveUpdate = false, LiveUpdateSkipsHover = false;

protected:
    void PopupClosed() override;

private:
    void Write(TComboData& data, const UnicodeString& text, bool final, bool setterFinal);
    void LiveUpdateFrom(int32_t code);
    void HearList(bool on);
    TFrameList* FHeardList = nullptr;
    bool FClosedOnce = false, FTypedOnce = false;
};

// The first item from first on whose text begins with text, ignoring case; -1 when none.
int32_t FindItemStartingWith(const std::vector<UnicodeString>& items, const UnicodeString& text,
                             int32_t first);
// The combo helper attached to control, or nil.
TComboHelper* ComboHelperOf(TFrameControl* control);
// Attaches a framed edit (with its drop-down button when withButton): the list opens by the
// shortcut or a click on the button, not by a click into the text; typing moves its focus.
TComboHelper* AttachEditCombo(TFrameControl* host, TFrameEdit* edit, bool withButton);
// Attaches a push or tool button whose caption shows the choice; with arrow, the caption gets a
// drop-down arrow. The button stays pressed while the list shows.
TComboHelper* AttachButtonCombo(TFrameControl* host, TFrameControl* button, bool withArrow);
// Any control with a caption (captions, buttons, check boxes, radio buttons); nil when it has
// none.
TComboHelper* AttachControlCombo(TFrameControl* host, TFrameControl* control, bool withArrow);
// The caption a control shows, or nil.
TFrameCaption* CaptionOfControl(TFrameControl* control);
// Adds the drop-down arrow right of the caption's text.
void AddDropDownArrow(TFrameCaption* caption);
// A downward triangle of 7 x 4 pixels at 96 dots per inch in the text-field frame colour; nil
// for nil. The caller owns it.
TRef<TImage> MakeDropDownArrowBitmap(TFrameControl* control);

}  // namespace kov

// qxMenuServices - the platform-neutral menu model: menu descriptions and the abstract menu
// services of a form.
//
// A TMenuDesc is a list of items (caption, command name, tag, enabled state, shortcut, check
// state, submenu) with a title and a default item; choosing an item fires the description's
// event 13 with the description as data, and while the handlers run GetSelectedCommand and
// GetSelectedTag name the chosen item. TMenuServices is what a form offers for menus: the
// entries of its menu bar (TMainMenuItem, each with a description as its drop-down), an update
// lock that batches rebuilds of the bar, and popups of descriptions at a screen point, posted so
// that they open once the current message has been handled. The form services make the menu
// services on first request through the drawing back end's MenuServices (DrawBackEnd.h);
// without it a form has no menus. Main thread only.
#pragma once
#include "qxEvents.h"
#include "qxInputTypes.h"
#include <cstdint>
#include <string>
#include <vector>

namespace kov {

class TControlStyles;
class TMenuDesc;
class TMenuServices;

struct TMenuItemDesc {
    UnicodeString Caption;  // "-" makes a separator
    std::string Command;    // UTF-8
    int32_t Tag = 0;
    uint8_t Disabled = 0;
    // Key code in bits 0..15, modifiers (Cmd 1, Shift 2, Alt 4, Ctrl 8) in bits 16..19, the
    // mask 15 in bits 24..27; 0 for none.
    int32_t ShortCut = 0;
    uint8_t CheckState = 0;     // bit 0 radio dot, bit 1 checked
    TMenuDesc* SubMenu = nullptr;  // owned

    bool IsSeparator() const { return Caption == u"-"; }
};

class TMenuDesc : public TEvents {
public:
    explicit TMenuDesc(const UnicodeString& title);
    // Frees the native menu, fires 0, then frees the items' submenus.
    void Dispose() override;

    // Appends an item (tag 0, no shortcut, no marks, no submenu); returns the description.
    TMenuDesc* AddItem(const UnicodeString& caption, const UnicodeString& command,
                       bool enabled = true);
    TMenuDesc* AddTagItem(const UnicodeString& caption, int32_t tag, bool enabled = true);
    TMenuDesc* AddSeparator();
    // Inserts an enabled item before index (index = Count appends); false outside 0..Count.
    bool InsertItem(int32_t index, const UnicodeString& caption, const UnicodeString& command);
    bool InsertSeparator(int32_t index);
    // Removes the item (false outside the list); the default item keeps pointing at the same
    // item (-1 when it was this one). With tidy, separators left leading, doubled or trailing
    // go too.
    bool DeleteItem(int32_t index, bool tidySeparators);
    // Frees every submenu and empties the list.
    void Clear();
    // Clears, then copies source's items; submenus are copied deeply.
    void Assign(const TMenuDesc* source);
    int32_t IndexOfCommand(const UnicodeString& name, bool ignoreCase) const;
    bool FindCommand(const UnicodeString& name, int32_t& index, bool ignoreCase) const;

    // Setters by index: an index above the last item means the last; nothing for a negative
    // index or no items.
    void SetItemTag(int32_t tag, int32_t index);
    void SetItemCheck(uint8_t state, int32_t index);
    void SetShortCut(uint16_t key, uint8_t modifiers, int32_t index);
    void ClearShortCut(int32_t index);
    // Parsed like "Ctrl+Shift+S"; an unparsable text clears the shortcut.
    void SetShortCutText(const UnicodeString& text, int32_t index);
    // The item takes submenu (the one it had is freed); submenu is freed instead when there is
    // no such item.
    void SetSubMenu(TMenuDesc* submenu, int32_t index);
    // The same at the item whose command is command (case-sensitive).
    void SetSubMenuByCommand(const UnicodeString& command, TMenuDesc* submenu);
    // Negative: none; at or above Count: the last item.
    void SetDefaultItem(int32_t index);
    // Subscribes handler to event 13, called with tag in place of the code; with allSubMenus
    // also to every submenu, recursively. Nil does nothing.
    void AddClickHandler(TEventHandler* handler, bool allSubMenus, int32_t tag);
    // The menus call it when an item was chosen: fires 13 with the description as data while
    // Selected is index.
    void Click(int32_t index);
    // Inside a click handler: the chosen item's command, else empty.
    std::string GetSelectedCommand() const;
    // Inside a click handler: the chosen item's tag, else -1.
    int32_t GetSelectedTag() const;

    int32_t Count() const { return int32_t(Items.size()); }
    // The packed shortcut of a record.
    static int32_t PackShortCut(uint16_t key, uint8_t modifiers);
    static TShortCut UnpackShortCut(int32_t packed);

    std::vector<TMenuItemDesc> Items;
    int32_t Selected = -1;
    UnicodeString Title;
    int32_t DefaultItem = -1;
    // What a menu layer built for this description; owned, freed with it.
    TRefObject* NativeMenu = nullptr;

private:
    int32_t ClampIndex(int32_t index) const;
};

// An entry of a form's menu bar. The menu layer derives the working class.
class TMainMenuItem : public TRefObject {
public:
    // Leaves its services' list when attached, then frees its menu.
    void Dispose() override;
    // The bar entry shows the changed caption, disabled or hidden state.
    virtual void EntryStateChanged() = 0;
    // The drop-down description was replaced.
    virtual void MenuChanged() = 0;

    void SetCaption(const UnicodeString& text);
    void SetDisabled(bool value);
    void SetHidden(bool value);
    // Unless takeOwnership, one reference of the caller's is shared; nil removes the menu.
    void SetMenu(TMenuDesc* menu, bool takeOwnership);

    TMenuServices* Services = nullptr;  // nil once detached
    int32_t Index = -1;
    UnicodeString Caption;
    TMenuDesc* Menu = nullptr;  // owned
    uint8_t Disabled = 0;
    uint8_t Hidden = 0;
    // Called before the drop-down opens (the application may refill Menu there).
    TMethod<void(TMainMenuItem* item)> OnPopup;
};

// A popup request on its way through the application's queue.
class TPopupData : public TRefObject {
public:
    // Forgets itself as its services' pending popup; frees a menu that was not passed on.
    void Dispose() override;
    TMenuServices* Services = nullptr;
    int32_t X = 0, Y = 0;
    TMenuDesc* Menu = nullptr;  // owned until the popup takes it
};

// The menus of one form. The menu layer derives the working class.
class TMenuServices : public TEventHandler {
public:
    // Releases the entries, unregisters from the application, detaches a pending popup.
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Makes the platform entry of a new bar item before `before` (nil: at the end).
    virtual TMainMenuItem* CreateMainItem(TMainMenuItem* before, const UnicodeString& caption,
                                          TMenuDesc* menu) = 0;
    // Shows menu at the screen point and returns once it closed (a chosen item has fired).
    virtual void ShowPopup(int32_t x, int32_t y, TMenuDesc* menu) = 0;
    virtual void SetOption(uint8_t value);
    // Rebuilds the bar after its entries changed; nothing here.
    virtual void Rebuild();
    // True from a popup request until its record is released after the popup closed.
    virtual bool IsPopupPending();

    void BeginUpdate();
    void EndUpdate();
    // Nil (and menu freed when takeOwnership) for an index outside 0..Count.
    TMainMenuItem* InsertMainItem(int32_t index, const UnicodeString& caption, TMenuDesc* menu,
                                  bool takeOwnership);
    TMainMenuItem* AddMainItem(const UnicodeString& caption, TMenuDesc* menu,
                               bool takeOwnership);
    void DeleteMainItem(int32_t index);
    void SetMainMenuHidden(bool value);
    // Shows menu as a popup at the screen point once the current message is handled. Unless
    // takeOwnership, one reference of the caller's is shared. Nothing for nil or an empty menu
    // (an owned one is released).
    void Popup(int32_t x, int32_t y, TMenuDesc* menu, bool takeOwnership);
    // Marks the bar changed and rebuilds at once unless locked.
    void MarkChanged();

    int32_t MainItemCount() const { return int32_t(MainItems.size()); }
    TMainMenuItem* GetMainItem(int32_t index) const;

    std::vector<TMainMenuItem*> MainItems;  // each holds one reference
    int32_t PopupEventId = 0;
    TPopupData* PendingPopup = nullptr;  // not owned: the queue holds it
    int32_t UpdateLock = 0;
    uint8_t Changed = 0;
    uint8_t MainMenuHidden = 0;
    uint8_t Option = 0;
    // Called when the menus changed the form's client area (a bar shown or hidden).
    TMethod<void(TMenuServices* services)> OnHeightChanged;

private:
    void PopupEvent(TRefObject* sender, int32_t eventId, TRefObject* param);
};

}  // namespace kov

// qxMenuServices - the platform-neutral menu model: menu descriptions and the abstract menu
// services of a form.
//
// A TMenuDesc is a list of items (caption, command name, tag, enabled state, shortcut, check
// state, submenu) with a title and a default item; choosing an item fires the description's
// event 13 with the description as data. TMenuServices is what a form offers for menus: the
// form services make one on first request through MenuServicesFactory, which the menu layer
// fills at start-up; without it a form has no menus. Main thread only.
#pragma once
#include "qxEvents.h"
#include "qxInputTypes.h"
#include <cstdint>
#include <string>
#include <vector>

namespace kov {

class TControlStyles;
class TMenuDesc;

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
};

class TMenuDesc : public TEvents {
public:
    explicit TMenuDesc(const UnicodeString& title);
    // Fires 0, then frees the items' submenus.
    void Dispose() override;

    // Appends an item (starting with tag 0, no shortcut, no submenu); returns the description.
    TMenuDesc* AddItem(const UnicodeString& caption, const UnicodeString& command,
                       bool enabled = true);
    TMenuDesc* AddSeparator();
    // index above the last item means the last; nothing for a negative index or no items.
    void SetShortCut(uint16_t key, uint8_t modifiers, int32_t index);
    void ClearShortCut(int32_t index);
    // Parsed like "Ctrl+Shift+S"; an unparsable text clears the shortcut.
    void SetShortCutText(const UnicodeString& text, int32_t index);
    // Frees every submenu and empties the list.
    void Clear();
    int32_t Count() const { return int32_t(Items.size()); }
    // The packed shortcut of a record.
    static int32_t PackShortCut(uint16_t key, uint8_t modifiers);

    std::vector<TMenuItemDesc> Items;
    int32_t Selected = -1;
    UnicodeString Title;
    int32_t DefaultItem = -1;

private:
    int32_t ClampIndex(int32_t index) const;
};

// The menus of one form. The menu layer derives the working class.
class TMenuServices : public TEventHandler {
public:
    // Shows menu as a popup at the screen point once the current message is handled. Unless
    // takeOwnership, one reference of the caller's is shared. Nothing for nil or an empty menu
    // (an owned one is released). The base shows nothing and releases what it was given.
    virtual void Popup(int32_t x, int32_t y, TMenuDesc* menu, bool takeOwnership);
    // True from a popup request until its menu has closed.
    virtual bool IsPopupPending();
    // Called when the menus changed the form's client area (a bar shown or hidden).
    TMethod<void(TMenuServices* services)> OnHeightChanged;
};

// Makes the menu services of a form: its window handle and its style set. Nil while no menu
// layer is installed.
using TMenuServicesFactory = TMenuServices* (*)(uintptr_t window, TControlStyles* styles);
extern TMenuServicesFactory MenuServicesFactory;

}  // namespace kov

// qxActions - the command model: numbered actions with captions from the language files,
// shortcuts and flags, grouped in action sets that form a tree, lists of actions that become
// popup menus, and the helper that keeps a form's menu bar in step with its actions.
//
// Each set has one execute and one update handler for all its actions; update handlers set the
// flags (enabled, checked, hidden, list counts) just before a menu is built, the bar is rebuilt
// or a shortcut is tried, so the flags are never stored. A set owns its actions, its child sets
// and the lists made for it. Wrong action tables trip assertions ("Duplicate Action Index" and
// the others); user input never does. Main thread only.
#pragma once
#include "qxEvents.h"
#include "qxInputTypes.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kov {

class TActionsList;
class TActionsSet;
class TMainMenuItem;
class TMenuDesc;
class TMenuServices;

// Highest id an action may have.
constexpr int32_t kMaxActionId = 0x1FFFFF;

class TAction : public TRefObject {
public:
    // (out caption, action, item index, out bold) for the items of a list action.
    using TListProvider =
        std::function<void(UnicodeString& caption, TAction* action, int32_t index, bool& bold)>;

    // Gives back the global index ("Invalid TAction GlobalIndex" when the slot does not hold
    // this action).
    void Dispose() override;

    // Replaces the shortcut list from a text such as "Ctrl+Shift+Tab" or "#179,#19" split at
    // separator; an item that does not parse is left out. "#" and decimal digits name a
    // virtual key by its number. Marks the set's shortcut index stale when the list changed.
    void SetShortcuts(const UnicodeString& text, char16_t separator);
    void SetCaptionKey(const UnicodeString& key) { CaptionKey = key; }
    void SetLiteralCaption(const UnicodeString& text) { CaptionKey = u"=" + text; }
    // The caption from the language files ("?" and the name when the key has no text); every
    // "&" removed unless keepAmpersands.
    UnicodeString GetCaption(bool keepAmpersands) const;
    // Runs the set's update handler; true when enabled.
    bool Update();
    // Update, then (when enabled) toggles an AutoCheck action or calls the execute handler;
    // true when the action ran.
    bool Execute();
    bool HasShortcut() const { return !Shortcuts.empty(); }
    // One of the shortcut records matches key and the held modifiers (no enabled test).
    bool MatchesShortcut(uint16_t key, TShiftState shift) const;
    // The action is hidden from menus: Hidden, or disabled with HideWhenDisabled.
    bool IsHiddenInMenus() const { return Hidden || (Disabled && HideWhenDisabled); }

    int32_t GlobalIndex = -1;
    TAction* NextInSet = nullptr;
    TActionsSet* Owner = nullptr;
    int32_t Id = 0;
    std::string Name;  // UTF-8
    std::vector<TShortCut> Shortcuts;
    UnicodeString CaptionKey;
    TActionsList* SubList = nullptr;  // default submenu; the set owns it
    bool Checked = false;
    bool Hidden = false;
    bool RadioItem = false;
    bool Disabled = false;
    bool HideWhenDisabled = false;
    bool AutoCheck = false;
    int32_t ListIndex = 0;
    int32_t ListCount = 0;
    TListProvider ListProvider;

private:
    friend class TActionsSet;
    TAction();
};

// Objects a set owns besides its actions.
class TActionObject : public TRefObject {
public:
    explicit TActionObject(TActionsSet* owner);
    // Leaves the owner's list ("Invalid <class> OwnerIndex" on a mismatch).
    void Dispose() override;
    TActionsSet* Owner = nullptr;
    int32_t OwnerIndex = -1;
};

class TActionsList : public TActionObject {
public:
    struct TItem {
        TAction* Action = nullptr;       // nil: a separator
        TActionsList* SubList = nullptr;  // the set owns every list
    };
    using TActionObject::TActionObject;
    // An item with a submenu list needs an action (assertion).
    void Add(TAction* action, TActionsList* subList = nullptr);
    void AddSeparator() { Add(nullptr); }
    // The item's submenu list becomes subList.
    void SetSubList(int32_t index, TActionsList* subList);
    int32_t Count() const { return int32_t(Items.size()); }

    std::vector<TItem> Items;
    UnicodeString Title;
    TAction* DefaultAction = nullptr;  // shown bold
};

class TActionsSet : public TEventHandler {
public:
    using THandler = std::function<void(TActionsSet* set, TAction* action)>;

    // Adds the set to parent's children (parent may be nil).
    TActionsSet(TActionsSet* parent, const UnicodeString& name);
    // Frees the children, the owned objects, then the actions.
    void Dispose() override;
    // A click on a menu item made from one of the set's actions executes it.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Assertions: "Action Index is Out of Range", "Duplicate Action Index", "Duplicate Action
    // ID". The set owns the action.
    TAction* AddAction(int32_t id, const std::string& name, const UnicodeString& captionKey);
    void SetHandlers(THandler onExecute, THandler onUpdate);
    // This set, then the children depth-first in creation order; nil when none.
    TAction* FindById(int32_t id) const;
    TAction* FindByName(const std::string& name) const;
    // True when an enabled action of this set or (then) of a child took the key.
    bool HandleShortcut(uint16_t key, TShiftState shift);
    // The shortcut index must be rebuilt before the next key.
    void InvalidateShortcuts() { FShortcutsValid = false; }

    // The actions, most recently added first.
    TAction* FirstAction() const { return FFirst; }
    const std::vector<TActionsSet*>& Children() const { return FChildren; }
    TActionsSet* Parent() const { return FParent; }

    UnicodeString Name;
    TAction* UnknownAction = nullptr;  // id 0, "Unknown"
    THandler OnExecute;
    THandler OnUpdate;

private:
    friend class TActionObject;
    void RebuildShortcuts();
    void Unlink(TActionObject* object);

    TActionsSet* FParent = nullptr;
    std::vector<TAction*> FById;
    std::vector<TAction*> FByName;  // names are few per set: a scan is enough
    TAction* FFirst = nullptr;
    std::vector<TActionsSet*> FChildren;   // owned
    std::vector<TActionObject*> FObjects;  // owned
    std::vector<TAction*> FBuckets[32];
    bool FShortcutsValid = false;
};

// The live actions of the process, by global index (tests).
int32_t LiveActionCount();
TAction* ActionByGlobalIndex(int32_t index);

// One item per id (FindById of set); an id that finds nothing gives a separator. Owned by set.
TActionsList* BuildActionsListByIds(TActionsSet* set, std::initializer_list<int32_t> ids);
// One item per name; "-" or "" is a separator, an unknown name UnknownAction. Owned by set.
TActionsList* BuildActionsListByNames(TActionsSet* set, std::initializer_list<const char*> names);
// The menu description of list after the update handlers ran, or nil when it would be empty.
// The caller owns it.
TMenuDesc* BuildPopupMenu(TActionsList* list);

// Keeps a menu bar's entries in step with actions.
class TMainMenuActionsHelper : public TEventHandler {
public:
    // The bar lives in menus (borrowed; must outlive the helper or be detached with Detach).
    explicit TMainMenuActionsHelper(TMenuServices* menus);
    void Dispose() override;
    // Appends an entry (nil action: a separator entry) and rebuilds.
    void AddItem(TAction* action, TActionsList* subList);
    // Updates the entries' actions and puts captions, states and drop-downs on the bar.
    void Rebuild();
    // Forgets the bar (the form went first).
    void Detach() { FMenus = nullptr; }
    // Whether Alt and key (an upper-case letter or a digit) open one of the bar's shown
    // entries: its caption underlines that letter.
    bool OpensWithLetter(uint16_t key) const;
    TMenuServices* Menus() const { return FMenus; }

    std::vector<TActionsList::TItem> Entries;  // the lists belong to their sets

private:
    void EntryPopup(TMainMenuItem* item);
    TMenuServices* FMenus;
};

}  // namespace kov

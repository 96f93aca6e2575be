// qxActions - actions, action sets and lists, popup menus and the menu bar helper.
#include "qxActions.h"
#include "qxDrawMenus.h"
#include "qxLocal.h"
#include "qxMenuServices.h"
#include "qxStringUtils.h"
#include "qyStringUtils.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <string>
#include <typeinfo>

namespace kov {

namespace {

// Every live action by its global index; menu items carry the index as their tag.
std::vector<TAction*>& ActionIndex()
{
    // Being a function-local static, the table is built on first call, so it exists however early
    // the first action is constructed.
    static std::vector<TAction*> index;
    return index;
}

void ActionCheck(bool ok, const char* what)
{
    if (!ok)
        AssertFailed(std::string("@ >> qxActions: ") + what + " << ", __FILE__, __LINE__);
}

// "#" and decimal digits: a virtual key by its number (the action table's media keys).
bool ParseVirtualKeyNumber(const UnicodeString& text, TShortCut& sc)
{
    if (text.size() < 2 || text[0] != u'#')
        return false;
    // The limit test runs after every digit, so value never gets past 655359 and cannot wrap,
    // however long the text is. "#65536" goes from 6553 to 65536 and is refused there.
    uint32_t value = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        value = value * 10 + uint32_t(text[i] - u'0');
        if (value > 0xFFFF)
            return false;
    }
    // Key 0 marks an empty record, which MatchesShortcut skips, so "#0" counts as unparsed.
    if (value == 0)
        return false;
    sc = MakeShortCut(uint16_t(value), 0, kModifierBits);
    return true;
}

}  // namespace

// ---- TAction ----

TAction::TAction()
{
    auto& index = ActionIndex();
    if (index.capacity() == 0)
        index.reserve(64);
    // The rule for the whole table is that index[a->GlobalIndex] == a for each live action;
    // Dispose checks it before giving up the slot.
    GlobalIndex = int32_t(index.size());
    index.push_back(this);
}

// Removal takes constant time but renumbers one other action. With five actions, disposing number
// 1 moves number 4 into slot 1 and changes its GlobalIndex to 1. An index therefore names an
// action only until the next disposal and must not be stored as a lasting identity.
void TAction::Dispose()
{
    auto& index = ActionIndex();
    ActionCheck(GlobalIndex >= 0 && GlobalIndex < int32_t(index.size()) &&
                    index[size_t(GlobalIndex)] == this,
                "Invalid TAction GlobalIndex");
    // The last action moves into the freed slot.
    TAction* last = index.back();
    index[size_t(GlobalIndex)] = last;
    last->GlobalIndex = GlobalIndex;
    index.pop_back();
    // This must follow the move: when this action is itself the last one, last->GlobalIndex is
    // this same field.
    GlobalIndex = -1;
    // Destroys the function and whatever it captured now, without waiting for the destructor.
    ListProvider = nullptr;
    TRefObject::Dispose();
}

void TAction::SetShortcuts(const UnicodeString& text, char16_t separator)
{
    std::vector<TShortCut> list;
    size_t start = 0;
    // The test is <= so that an empty last item is still looked at and simply fails to parse. For
    // "#179,#19" start runs 0, 5, 9, and 9 is past the length of 8, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == UnicodeString::npos)
            end = text.size();
        const UnicodeString item = Trim(text.substr(start, end - start));
        TShortCut sc;
        if (ParseVirtualKeyNumber(item, sc) || (TextToShortCut(item, sc) && sc.Key != 0))
            list.push_back(sc);
        start = end + 1;
    }
    // An unchanged list leaves the set's bucket index valid and saves a rebuild on the next key.
    if (list == Shortcuts)
        return;
    Shortcuts = std::move(list);
    if (Owner)
        Owner->InvalidateShortcuts();
}

// The caption key has four forms: "=Text" is the text itself, "Section:Key" names its own section,
// a plain key is looked up in the section named after the owning set, and an empty key falls back
// to the action's Name in that section.
UnicodeString TAction::GetCaption(bool keepAmpersands) const
{
    UnicodeString caption;
    if (!CaptionKey.empty() && CaptionKey[0] == u'=') {
        caption = CaptionKey.substr(1);
    } else {
        UnicodeString section = Owner ? Owner->Name : UnicodeString();
        UnicodeString key;
        if (CaptionKey.empty()) {
            key = UTF8ToUnicode(Name);
        } else if (const size_t colon = CaptionKey.find(u':'); colon != UnicodeString::npos) {
            section = CaptionKey.substr(0, colon);
            key = CaptionKey.substr(colon + 1);
        } else {
            key = CaptionKey;
        }
        // Handed to GetTranslation as its fallback, so getting this odd text back means that the
        // key has no entry. An empty fallback could not be told from a translation that is empty.
        static const UnicodeString kMissing = u"\\?/";
        caption = GetTranslation(section, key, kMissing);
        if (caption == kMissing)
            return u"?" + UTF8ToUnicode(Name);
    }
    if (!keepAmpersands)
        std::erase(caption, u'&');
    return caption;
}

bool TAction::Update()
{
    // The handler writes its answers into the action's own flags, so Disabled may be read only
    // after it returns. Without an owner or a handler the flags stay as they were last set.
    if (Owner && Owner->OnUpdate)
        Owner->OnUpdate(Owner, this);
    return !Disabled;
}

bool TAction::Execute()
{
    TRef<TAction> hold = TRef<TAction>::Share(this);  // a handler may rebuild the tables
    // An AutoCheck action never reaches OnExecute. Its toggle starts from the Checked value that
    // the update handler has just left.
    if (AutoCheck) {
        if (!Update())
            return false;
        Checked = !Checked;
        return true;
    }
    // Update has to come first: its handler may dispose the set, which clears Owner, and the tests
    // after it then see that.
    if (!Update() || !Owner || !Owner->OnExecute)
        return false;
    Owner->OnExecute(Owner, this);
    return true;
}

bool TAction::MatchesShortcut(uint16_t key, TShiftState shift) const
{
    // Mask selects the modifiers that matter and the others are ignored. With Ctrl and Shift in
    // the mask and Ctrl in Modifiers, Ctrl+K and Ctrl+Alt+K match, while Ctrl+Shift+K does not.
    for (const TShortCut& sc : Shortcuts)
        if (sc.Key != 0 && sc.Key == key && (KeyModifiersOf(shift) & sc.Mask) == sc.Modifiers)
            return true;
    return false;
}

int32_t LiveActionCount() { return int32_t(ActionIndex().size()); }

TAction* ActionByGlobalIndex(int32_t index)
{
    auto& all = ActionIndex();
    return index >= 0 && index < int32_t(all.size()) ? all[size_t(index)] : nullptr;
}

// ---- TActionObject, TActionsList ----

TActionObject::TActionObject(TActionsSet* owner) : Owner(owner)
{
    // An object without an owner is in no list and keeps OwnerIndex -1, so whoever made it must
    // free it.
    if (owner) {
        OwnerIndex = int32_t(owner->FObjects.size());
        owner->FObjects.push_back(this);
    }
}

void TActionObject::Dispose()
{
    // Unlinking here is what shortens FObjects and so ends the freeing loop in
    // TActionsSet::Dispose.
    if (Owner)
        Owner->Unlink(this);
    Owner = nullptr;
    TRefObject::Dispose();
}

void TActionsList::Add(TAction* action, TActionsList* subList)
{
    // An item without an action is a separator, and BuildMenuLevel would pass over its submenu
    // unseen.
    ActionCheck(!subList || action, "TActionsList.Add: SubList <> nil and Action = nil");
    if (Items.capacity() == 0)
        Items.reserve(16);
    Items.push_back({action, subList});
}

void TActionsList::SetSubList(int32_t index, TActionsList* subList)
{
    ActionCheck(index >= 0 && index < Count() && (!subList || Items[size_t(index)].Action),
                "TActionsList.SetSubList: index or action");
    // A null subList removes only the item's own submenu; BuildMenuLevel then falls back to the
    // action's default SubList.
    Items[size_t(index)].SubList = subList;
}

// ---- TActionsSet ----

TActionsSet::TActionsSet(TActionsSet* parent, const UnicodeString& name)
    : Name(name), FParent(parent)
{
    if (parent)
        parent->FChildren.push_back(this);
    // This action stays out of FFirst, FById and FByName, so no lookup returns it and its id 0
    // does not collide with a real action 0. It does take a global index, so menu items made from
    // it can be clicked.
    UnknownAction = new TAction();
    UnknownAction->Owner = this;
    UnknownAction->Name = "Unknown";
}

void TActionsSet::Dispose()
{
    for (TActionsSet* child : FChildren) {
        // Cleared first, or the child's own Dispose would erase it from FChildren while this loop
        // walks that vector.
        child->FParent = nullptr;
        Free(child);
    }
    FChildren.clear();
    while (!FObjects.empty())
        Free(FObjects.back());  // leaves the list itself
    for (TAction* a = FFirst; a;) {
        // The link lives inside the action, so it has to be read before the action is freed.
        TAction* next = a->NextInSet;
        // Execute, for one, may still hold a reference to the action. With Owner null, later calls
        // on it find no handler instead of a dead set.
        a->Owner = nullptr;
        Free(a);
        a = next;
    }
    FFirst = nullptr;
    FById.clear();
    FByName.clear();
    for (auto& b : FBuckets)
        b.clear();
    if (UnknownAction) {
        UnknownAction->Owner = nullptr;
        FreeAndNil(UnknownAction);
    }
    // Only a set disposed on its own gets here with a parent; one freed by its parent has had
    // FParent cleared already.
    if (FParent) {
        std::erase(FParent->FChildren, this);
        FParent = nullptr;
    }
    OnExecute = nullptr;
    OnUpdate = nullptr;
    TEventHandler::Dispose();
}

// Removes the object by moving the last one into its place, as TAction::Dispose does, so the order
// of FObjects means nothing. The slot is checked first because a wrong OwnerIndex would drop some
// other object from the list.
void TActionsSet::Unlink(TActionObject* object)
{
    const int32_t i = object->OwnerIndex;
    if (i < 0 || i >= int32_t(FObjects.size()) || FObjects[size_t(i)] != object)
        AssertFailed("Invalid " + ClassNameOf(typeid(*object)) + " OwnerIndex", __FILE__,
                     __LINE__);
    TActionObject* last = FObjects.back();
    FObjects[size_t(i)] = last;
    last->OwnerIndex = i;
    FObjects.pop_back();
    // Comes last because object and last may be the same.
    object->OwnerIndex = -1;
}

TAction* TActionsSet::AddAction(int32_t id, const std::string& name,
                                const UnicodeString& captionKey)
{
    ActionCheck(id >= 0 && id <= kMaxActionId, "Action Index is Out of Range");
    if (int32_t(FById.size()) <= id) {
        // The table doubles until the id fits: id 100 in an empty table goes 32, 64, 128, and a
        // later id 200 makes it 256. New slots are null, which marks an id as free.
        size_t room = FById.empty() ? 32 : FById.size();
        while (room <= size_t(id))
            room *= 2;
        FById.resize(room, nullptr);
    }
    // Ids are unique within one set only. A child set may use the same id, and FindById on the
    // parent then returns the parent's action.
    ActionCheck(FById[size_t(id)] == nullptr, "Duplicate Action Index");
    auto* a = new TAction();
    a->Owner = this;
    a->Id = id;
    a->Name = name;
    // Adding at the head makes the chain run newest first, and RebuildShortcuts carries that order
    // into the buckets.
    a->NextInSet = FFirst;
    FFirst = a;
    FById[size_t(id)] = a;
    // Unnamed actions may be many; they skip the duplicate test and FindByName cannot reach them.
    if (!name.empty()) {
        for (TAction* other : FByName)
            ActionCheck(other->Name != name, "Duplicate Action ID");
        FByName.push_back(a);
    }
    if (!captionKey.empty())
        a->CaptionKey = captionKey;
    FShortcutsValid = false;
    return a;
}

void TActionsSet::SetHandlers(THandler onExecute, THandler onUpdate)
{
    OnExecute = std::move(onExecute);
    OnUpdate = std::move(onUpdate);
}

TAction* TActionsSet::FindById(int32_t id) const
{
    // A free slot is no final answer: the search goes on in the children, as it does for an id
    // beyond this set's table.
    if (id >= 0 && id < int32_t(FById.size()) && FById[size_t(id)])
        return FById[size_t(id)];
    for (TActionsSet* child : FChildren)
        if (TAction* a = child->FindById(id))
            return a;
    return nullptr;
}

TAction* TActionsSet::FindByName(const std::string& name) const
{
    for (TAction* a : FByName)
        if (a->Name == name)
            return a;
    for (TActionsSet* child : FChildren)
        if (TAction* a = child->FindByName(name))
            return a;
    return nullptr;
}

void TActionsSet::RebuildShortcuts()
{
    for (auto& b : FBuckets)
        b.clear();
    for (TAction* a = FFirst; a; a = a->NextInSet)
        for (const TShortCut& sc : a->Shortcuts)
            FBuckets[sc.Key % 32].push_back(a);
    FShortcutsValid = true;
}

bool TActionsSet::HandleShortcut(uint16_t key, TShiftState shift)
{
    if (!FShortcutsValid)
        RebuildShortcuts();
    if (key != 0) {
        // A copy: an execute handler may change shortcuts and with them the bucket.
        const std::vector<TAction*> bucket = FBuckets[key % 32];
        for (TAction* a : bucket) {
            // A disabled action does not swallow the key, so a later action in the bucket or a
            // child set with the same shortcut can still take it.
            if (!a->MatchesShortcut(key, shift) || !a->Update())
                continue;
            // The key counts as taken whatever Execute returns.
            a->Execute();
            return true;
        }
    }
    // Handlers run inside the children, and one that adds a set to this one would otherwise
    // invalidate the loop's iterators.
    const std::vector<TActionsSet*> children = FChildren;
    for (TActionsSet* child : children)
        if (child->HandleShortcut(key, shift))
            return true;
    return false;
}

void TActionsSet::HandleEvent(TRefObject*, int32_t code, void* param)
{
    // 13 is the code that BuildPopupMenu gives to AddClickHandler, and the two must stay equal.
    // With that code param is the menu description that holds the clicked item.
    if (code != 13 || !param)
        return;
    auto* desc = static_cast<TMenuDesc*>(param);
    const int32_t sel = desc->Selected;
    if (sel < 0 || sel >= desc->Count())
        return;
    const int32_t tag = desc->Items[size_t(sel)].Tag;
    // The lookup spans all sets, so the action found may belong to a set other than this one.
    TAction* a = ActionByGlobalIndex(tag);
    if (!a)
        return;
    // A list action fills several neighbouring items with one tag. If items 1 to 3 carry it and
    // item 3 is clicked, first walks back to 1 and ListIndex becomes 2.
    if (a->ListCount > 0) {
        // The position among the consecutive items of this action.
        int32_t first = sel;
        while (first > 0 && desc->Items[size_t(first - 1)].Tag == tag &&
               !desc->Items[size_t(first - 1)].IsSeparator())
            --first;
        a->ListIndex = sel - first;
    } else {
        // Clears what an earlier click on a longer list may have left.
        a->ListIndex = 0;
    }
    // ListIndex is set before this call so that the update and execute handlers can both read it.
    a->Execute();
}

// ---- lists and menus ----

TActionsList* BuildActionsListByIds(TActionsSet* set, std::initializer_list<int32_t> ids)
{
    auto* list = new TActionsList(set);
    for (int32_t id : ids)
        list->Add(set->FindById(id));
    return list;
}

TActionsList* BuildActionsListByNames(TActionsSet* set, std::initializer_list<const char*> names)
{
    auto* list = new TActionsList(set);
    for (const char* n : names) {
        // Building the string needs a real pointer, so a separator is passed as "" or "-", not as
        // null.
        const std::string name(n);
        if (name.empty() || name == "-") {
            list->AddSeparator();
            continue;
        }
        TAction* a = set->FindByName(name);
        // A misspelt name stays visible in the menu: UnknownAction shows the set's translation of
        // "Unknown", or "?Unknown" when there is none.
        list->Add(a ? a : set->UnknownAction);
    }
    return list;
}

namespace {

void AddMenuItem(TMenuDesc* desc, TAction* a, const UnicodeString& caption, bool bold,
                 TMenuDesc* sub)
{
    desc->AddItem(caption, UTF8ToUnicode(a->Name), !a->Disabled);
    const int32_t i = desc->Count() - 1;
    // The tag is the item's only way back to its action; HandleEvent resolves it when the item is
    // clicked.
    desc->SetItemTag(a->GlobalIndex, i);
    // A radio item gets a check value in both states, 3 or 1, while a plain item is given one only
    // when checked.
    if (a->RadioItem)
        desc->SetItemCheck(uint8_t(a->Checked ? 3 : 1), i);
    else if (a->Checked)
        desc->SetItemCheck(2, i);
    if (bold)
        desc->DefaultItem = i;
    // The menu shows the first shortcut only; the others still work through HandleShortcut.
    if (!a->Shortcuts.empty())
        desc->SetShortCut(a->Shortcuts[0].Key, a->Shortcuts[0].Modifiers, i);
    if (sub)
        desc->SetSubMenu(sub, i);
}

// Calls itself for submenus, so the lists must not lead back to themselves. firstSet is shared by
// all levels and keeps the first owner found.
TMenuDesc* BuildMenuLevel(TActionsList* list, TActionsSet*& firstSet)
{
    auto* desc = new TMenuDesc(list->Title);
    bool separatorDue = false;
    for (const TActionsList::TItem& item : list->Items) {
        TAction* a = item.Action;
        if (!a) {
            // A separator is only noted here and is added once a visible item follows, so leading,
            // trailing and doubled ones vanish: "-, A, -, -, B, -" gives A, separator, B. Hidden
            // actions between separators leave no double line either.
            separatorDue = true;
            continue;
        }
        // Must run before the flags and ListCount are read, since the handler sets them for this
        // very menu.
        a->Update();
        if (a->IsHiddenInMenus())
            continue;
        // A ListCount of zero still gives one ordinary item with the action's own caption.
        const int32_t count = a->ListCount > 0 ? a->ListCount : 1;
        TActionsList* subList = item.SubList ? item.SubList : a->SubList;
        for (int32_t k = 0; k < count; ++k) {
            UnicodeString caption;
            bool bold = a == list->DefaultAction;
            if (a->ListCount > 0 && a->ListProvider) {
                bool providerBold = false;
                a->ListProvider(caption, a, k, providerBold);
                bold = bold || providerBold;
            } else {
                caption = a->GetCaption(true);
            }
            // Built anew for each item, so no two items share a submenu description.
            TMenuDesc* sub = subList ? BuildMenuLevel(subList, firstSet) : nullptr;
            if (separatorDue && desc->Count() > 0)
                desc->AddSeparator();
            // Only the first item of a list action can have a separator before it, which keeps its
            // items adjacent, as HandleEvent needs to count them.
            separatorDue = false;
            // The submenu above was built first, so one of its actions may already have supplied
            // the set. Either will do, because clicks are resolved by global index.
            if (!firstSet)
                firstSet = a->Owner;
            AddMenuItem(desc, a, caption, bold, sub);
        }
    }
    return desc;
}

}  // namespace

TMenuDesc* BuildPopupMenu(TActionsList* list)
{
    if (!list)
        return nullptr;
    TActionsSet* firstSet = nullptr;
    TMenuDesc* desc = BuildMenuLevel(list, firstSet);
    // Happens when each action is hidden or the list holds only separators.
    if (desc->Count() == 0) {
        Free(desc);
        return nullptr;
    }
    // Clicks of every level reach the set of the first item's action, which finds each item's
    // own action by its global index.
    if (firstSet)
        desc->AddClickHandler(firstSet, true, 13);
    return desc;
}

// ---- TMainMenuActionsHelper ----

TMainMenuActionsHelper::TMainMenuActionsHelper(TMenuServices* menus) : FMenus(menus) {}

void TMainMenuActionsHelper::Dispose()
{
    // The bar's items can outlive the helper, and their OnPopup is bound to it.
    if (FMenus)
        for (TMainMenuItem* item : FMenus->MainItems)
            item->OnPopup = nullptr;
    FMenus = nullptr;
    Entries.clear();
    TEventHandler::Dispose();
}

void TMainMenuActionsHelper::AddItem(TAction* action, TActionsList* subList)
{
    Entries.push_back({action, subList});
    Rebuild();
}

void TMainMenuActionsHelper::EntryPopup(TMainMenuItem* item)
{
    // The drop-down is built afresh as it opens, after the update handlers ran.
    if (!item || item->Index < 0 || item->Index >= int32_t(Entries.size()))
        return;
    // Rebuild keeps bar item i in step with Entries[i], so the item's index picks the entry.
    const TActionsList::TItem& e = Entries[size_t(item->Index)];
    if (e.SubList)
        item->SetMenu(BuildPopupMenu(e.SubList), true);
}

void TMainMenuActionsHelper::Rebuild()
{
    if (!FMenus)
        return;
    FMenus->BeginUpdate();
    for (size_t i = 0; i < Entries.size(); ++i) {
        const TActionsList::TItem& e = Entries[i];
        UnicodeString caption = u"-";
        bool hidden = false, disabled = false;
        if (e.Action) {
            e.Action->Update();
            hidden = e.Action->IsHiddenInMenus();
            disabled = e.Action->Disabled;
            caption = e.Action->GetCaption(true);
        }
        TMenuDesc* menu = e.SubList ? BuildPopupMenu(e.SubList) : nullptr;
        // Existing items are reused in place and new ones are added only past the end, which keeps
        // positions equal to those in Entries.
        TMainMenuItem* item = FMenus->GetMainItem(int32_t(i));
        if (item) {
            item->SetCaption(caption);
            item->SetMenu(menu, true);
        } else {
            item = FMenus->AddMainItem(caption, menu, true);
        }
        if (!item)
            continue;
        // Bound on each pass, so items just added get it too; Dispose takes it off again.
        item->OnPopup = TMethod<void(TMainMenuItem*)>(this, &TMainMenuActionsHelper::EntryPopup);
        item->SetDisabled(disabled);
        item->SetHidden(hidden);
    }
    // Surplus items go from the end, so the kept ones do not shift: with five items and three
    // entries, 4 and then 3 are deleted.
    while (FMenus->MainItemCount() > int32_t(Entries.size()))
        FMenus->DeleteMainItem(FMenus->MainItemCount() - 1);
    FMenus->EndUpdate();
}

bool TMainMenuActionsHelper::OpensWithLetter(uint16_t key) const
{
    if (!FMenus || key == 0)
        return false;
    for (const TActionsList::TItem& e : Entries) {
        // Reads the flags as the last Update left them; no update handler runs here.
        if (!e.Action || e.Action->IsHiddenInMenus())
            continue;
        int32_t at = -1;
        // StripAccelerator reports where the marked letter stands in the stripped text: "&File"
        // gives "File" and 0, so key 'F' matches. at stays negative when no letter is marked.
        const UnicodeString text = StripAccelerator(e.Action->GetCaption(true), &at);
        if (at >= 0 && UpperCase(text.substr(size_t(at), 1))[0] == key)
            return true;
    }
    return false;
}

}  // namespace kov

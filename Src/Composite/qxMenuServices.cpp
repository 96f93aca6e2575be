// qxMenuServices - the platform-neutral menu model.
#include "qxMenuServices.h"
#include "qxApplication.h"
#include "qxCaseFolding.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"

namespace kov {

// --- descriptions ----------------------------------------------------------------------------

TMenuDesc::TMenuDesc(const UnicodeString& title) : TEvents(this, 16), Title(title)
{
    Items.reserve(16);
}

void TMenuDesc::Dispose()
{
    // The pointer is cleared before the release, so code that runs during it no longer finds the
    // native menu here.
    if (TRefObject* native = NativeMenu) {
        NativeMenu = nullptr;
        Free(native);
    }
    // Fired while the items are still in place, so handlers can read them one last time.
    Fire(0, nullptr);
    Clear();
    TEvents::Dispose();
}

TMenuDesc* TMenuDesc::AddItem(const UnicodeString& caption, const UnicodeString& command,
                              bool enabled)
{
    TMenuItemDesc item;
    item.Caption = caption;
    item.Command = UnicodeToUTF8(command);
    item.Disabled = enabled ? 0 : 1;
    Items.push_back(std::move(item));
    // Returning the description lets calls be chained. The default item needs no change, since
    // appending moves no item.
    return this;
}

TMenuDesc* TMenuDesc::AddTagItem(const UnicodeString& caption, int32_t tag, bool enabled)
{
    AddItem(caption, u"", enabled);
    // The item just appended is the last one, so the tag goes there; its command stays empty.
    Items.back().Tag = tag;
    return this;
}

TMenuDesc* TMenuDesc::AddSeparator()
{
    return AddItem(u"-", u"", true);
}

bool TMenuDesc::InsertItem(int32_t index, const UnicodeString& caption,
                           const UnicodeString& command)
{
    if (index < 0 || index > Count())
        return false;
    TMenuItemDesc item;
    item.Caption = caption;
    item.Command = UnicodeToUTF8(command);
    Items.insert(Items.begin() + index, std::move(item));
    // Keeps the default on the same item: with default 2, an insertion at 1 makes it 3 and one at
    // 3 leaves it. The value -1 is never moved, because index is at least 0 here.
    if (DefaultItem >= index)
        ++DefaultItem;
    return true;
}

bool TMenuDesc::InsertSeparator(int32_t index)
{
    return InsertItem(index, u"-", u"");
}

bool TMenuDesc::DeleteItem(int32_t index, bool tidySeparators)
{
    if (index < 0 || index >= Count())
        return false;
    // Read before the erase destroys the record, and freed after it, so the list no longer holds
    // the submenu when it goes.
    TMenuDesc* sub = Items[size_t(index)].SubMenu;
    Items.erase(Items.begin() + index);
    if (sub)
        Free(sub);
    if (DefaultItem == index)
        DefaultItem = -1;
    else if (DefaultItem > index)
        --DefaultItem;
    if (!tidySeparators)
        return true;
    // The item is already gone, so index now names the one that followed it. Only the neighbours
    // of the gap are examined; separators elsewhere stay. Deleting B from A, -, B, -, C leaves two
    // separators together, and the second goes. Deleting B from A, -, B leaves one at the end, and
    // it goes. Each call shortens the list, so the recursion ends.
    const int32_t n = Count();
    if (index == 0 && n > 0 && Items[0].IsSeparator())
        DeleteItem(0, true);
    else if (index > 0 && index < n && Items[size_t(index - 1)].IsSeparator() &&
             Items[size_t(index)].IsSeparator())
        DeleteItem(index, true);
    else if (index == n && n > 0 && Items[size_t(n - 1)].IsSeparator())
        DeleteItem(n - 1, true);
    return true;
}

void TMenuDesc::Clear()
{
    // The list is emptied before the submenus are freed, so code reacting to their disposal sees
    // no item with a dying submenu.
    std::vector<TMenuItemDesc> items;
    items.swap(Items);
    for (TMenuItemDesc& item : items)
        if (item.SubMenu)
            Free(item.SubMenu);
}

void TMenuDesc::Assign(const TMenuDesc* source)
{
    // Without this test Clear would empty the source before it is copied.
    if (source == this)
        return;
    Clear();
    if (!source)
        return;
    Items.reserve(source->Items.size());
    for (const TMenuItemDesc& s : source->Items) {
        TMenuItemDesc item = s;
        // The record copy took the source's pointer. It is dropped at once, since two descriptions
        // owning one submenu would both free it.
        item.SubMenu = nullptr;
        if (s.SubMenu) {
            auto* copy = new TMenuDesc(s.SubMenu->Title);
            copy->Assign(s.SubMenu);
            // Assign copies items only, so a submenu's title is passed to the constructor and its
            // default item is set here.
            copy->DefaultItem = s.SubMenu->DefaultItem;
            item.SubMenu = copy;
        }
        Items.push_back(std::move(item));
    }
}

int32_t TMenuDesc::IndexOfCommand(const UnicodeString& name, bool ignoreCase) const
{
    // Gives the first match. In a case-sensitive search an empty name finds the first item without
    // a command, which may be a separator.
    for (int32_t i = 0; i < Count(); ++i) {
        const UnicodeString command = UTF8ToUnicode(Items[size_t(i)].Command);
        if (ignoreCase ? SameText(command, name) : command == name)
            return i;
    }
    return -1;
}

bool TMenuDesc::FindCommand(const UnicodeString& name, int32_t& index, bool ignoreCase) const
{
    index = IndexOfCommand(name, ignoreCase);
    return index >= 0;
}

int32_t TMenuDesc::ClampIndex(int32_t index) const
{
    if (index < 0 || Items.empty())
        return -1;
    // With three items, index 7 gives 2. A large index therefore reaches the item just added
    // without the caller counting.
    return index >= Count() ? Count() - 1 : index;
}

void TMenuDesc::SetItemTag(int32_t tag, int32_t index)
{
    const int32_t i = ClampIndex(index);
    if (i >= 0)
        Items[size_t(i)].Tag = tag;
}

void TMenuDesc::SetItemCheck(uint8_t state, int32_t index)
{
    const int32_t i = ClampIndex(index);
    if (i >= 0)
        Items[size_t(i)].CheckState = state;
}

int32_t TMenuDesc::PackShortCut(uint16_t key, uint8_t modifiers)
{
    // S (83) with Ctrl (8) packs to 0x0F080053. The mask is always 15, so even key 0 packs to a
    // value other than 0; the "none" state is written by ClearShortCut.
    return int32_t(uint32_t(key) | (uint32_t(modifiers & 15) << 16) | (15u << 24));
}

TShortCut TMenuDesc::UnpackShortCut(int32_t packed)
{
    // Shifted as unsigned, so no sign bits come in from the left. A stored 0 unpacks to key 0 with
    // mask 0, which ShortCutMatches never matches.
    const auto v = uint32_t(packed);
    return MakeShortCut(uint16_t(v & 0xFFFF), uint8_t((v >> 16) & 15), uint8_t((v >> 24) & 15));
}

void TMenuDesc::SetShortCut(uint16_t key, uint8_t modifiers, int32_t index)
{
    const int32_t i = ClampIndex(index);
    if (i >= 0)
        Items[size_t(i)].ShortCut = PackShortCut(key, modifiers);
}

void TMenuDesc::ClearShortCut(int32_t index)
{
    const int32_t i = ClampIndex(index);
    if (i >= 0)
        Items[size_t(i)].ShortCut = 0;
}

void TMenuDesc::SetShortCutText(const UnicodeString& text, int32_t index)
{
    TShortCut sc;
    // The parsed mask need not be passed on: the parser sets 15 and PackShortCut writes 15 too.
    if (TextToShortCut(text, sc))
        SetShortCut(sc.Key, sc.Modifiers, index);
    else
        ClearShortCut(index);
}

void TMenuDesc::SetSubMenu(TMenuDesc* submenu, int32_t index)
{
    // The submenu belongs to this call even when it has no place to go, so the caller must not
    // free it afterwards.
    const int32_t i = ClampIndex(index);
    if (i < 0) {
        if (submenu)
            Free(submenu);
        return;
    }
    TMenuDesc* old = Items[size_t(i)].SubMenu;
    Items[size_t(i)].SubMenu = submenu;
    // Setting the submenu that is already there must not free it.
    if (old && old != submenu)
        Free(old);
}

void TMenuDesc::SetSubMenuByCommand(const UnicodeString& command, TMenuDesc* submenu)
{
    // The first item with exactly this command gets it. Ownership passes as in SetSubMenu, also
    // when no item is found.
    const int32_t i = IndexOfCommand(command, false);
    if (i < 0) {
        if (submenu)
            Free(submenu);
        return;
    }
    SetSubMenu(submenu, i);
}

void TMenuDesc::SetDefaultItem(int32_t index)
{
    if (index < 0)
        DefaultItem = -1;
    else
        DefaultItem = index >= Count() ? Count() - 1 : index;
}

void TMenuDesc::AddClickHandler(TEventHandler* handler, bool allSubMenus, int32_t tag)
{
    if (!handler)
        return;
    // The handler reaches only the submenus present now; one attached later needs its own call.
    AddAs(13, tag, handler);
    if (!allSubMenus)
        return;
    for (TMenuItemDesc& item : Items)
        if (item.SubMenu)
            item.SubMenu->AddClickHandler(handler, true, tag);
}

void TMenuDesc::Click(int32_t index)
{
    // A handler may drop the last other reference to this description, and Selected is still
    // written after the handlers return.
    auto keep = TRef<TMenuDesc>::Share(this);
    // Saved and put back, not reset to -1, so a click made from within a handler gives the outer
    // click its index back. The catch does the same when a handler throws.
    const int32_t was = Selected;
    Selected = index;
    try {
        Fire(13, this);
    } catch (...) {
        Selected = was;
        throw;
    }
    Selected = was;
}

std::string TMenuDesc::GetSelectedCommand() const
{
    // As unsigned, -1 becomes the largest value, so one comparison rejects both "nothing selected"
    // and an index past the end.
    if (uint32_t(Selected) >= uint32_t(Count()))
        return {};
    return Items[size_t(Selected)].Command;
}

int32_t TMenuDesc::GetSelectedTag() const
{
    if (uint32_t(Selected) >= uint32_t(Count()))
        return -1;
    return Items[size_t(Selected)].Tag;
}

// --- bar entries -----------------------------------------------------------------------------

void TMainMenuItem::Dispose()
{
    if (TMenuServices* s = Services) {
        // Runs when an entry is disposed while still attached. It is removed by position, so a
        // wrong Index would take out another entry. DeleteMainItem and the services' Dispose clear
        // Services first and do the removal themselves.
        KOV_ASSERT_MSG(Index >= 0 && Index < s->MainItemCount() && s->MainItems[size_t(Index)] == this,
                       "Invalid TMainMenuItem.Index (qxMenuServices)");
        s->MainItems.erase(s->MainItems.begin() + Index);
        for (int32_t i = Index; i < s->MainItemCount(); ++i)
            s->MainItems[size_t(i)]->Index = i;
        Services = nullptr;
    }
    if (TMenuDesc* m = Menu) {
        Menu = nullptr;
        Free(m);
    }
    TRefObject::Dispose();
}

void TMainMenuItem::SetCaption(const UnicodeString& text)
{
    if (Caption == text)
        return;
    Caption = text;
    // Reached only for a real change, so setting the same caption again causes no redraw request.
    EntryStateChanged();
}

void TMainMenuItem::SetDisabled(bool value)
{
    if ((Disabled != 0) == value)
        return;
    Disabled = value ? 1 : 0;
    EntryStateChanged();
}

void TMainMenuItem::SetHidden(bool value)
{
    if ((Hidden != 0) == value)
        return;
    Hidden = value ? 1 : 0;
    EntryStateChanged();
    // Hiding changes which entries the bar shows, so the bar is rebuilt as well; a detached entry
    // has none to rebuild.
    if (Services)
        Services->MarkChanged();
}

void TMainMenuItem::SetMenu(TMenuDesc* menu, bool takeOwnership)
{
    // The new reference is taken before the old one is released, so setting the same shared menu
    // again cannot destroy it in between.
    if (menu && !takeOwnership)
        AddRef(menu);
    TMenuDesc* old = Menu;
    Menu = menu;
    if (old)
        Free(old);
    MenuChanged();
}

// --- popup records ---------------------------------------------------------------------------

void TPopupData::Dispose()
{
    // A later request may have taken the pending place by now; then it must stay.
    if (Services && Services->PendingPopup == this)
        Services->PendingPopup = nullptr;
    Services = nullptr;
    // A request dropped before it was shown (the application went away) still owns its menu.
    if (TMenuDesc* m = Menu) {
        Menu = nullptr;
        Free(m);
    }
    TRefObject::Dispose();
}

// --- services --------------------------------------------------------------------------------

void TMenuServices::Dispose()
{
    std::vector<TMainMenuItem*> items;
    // The list is taken away and each entry detached before its release, so an entry's own Dispose
    // does not search or change the list during this loop.
    items.swap(MainItems);
    for (TMainMenuItem* item : items) {
        item->Services = nullptr;
        Free(item);
    }
    if (PopupEventId != 0 && Application) {
        Application->RemoveHandler(PopupEventId, TEventMethod(this, &TMenuServices::PopupEvent));
        PopupEventId = 0;
    }
    if (PendingPopup) {
        // The queue may still hold the record after these services are gone. With Services nil,
        // its Dispose does not reach back here.
        PendingPopup->Services = nullptr;
        PendingPopup = nullptr;
    }
    TEventHandler::Dispose();
}

void TMenuServices::HandleEvent(TRefObject*, int32_t, void*) {}

void TMenuServices::SetOption(uint8_t value)
{
    Option = value;
}

void TMenuServices::Rebuild() {}

bool TMenuServices::IsPopupPending()
{
    return PendingPopup != nullptr;
}

void TMenuServices::BeginUpdate()
{
    ++UpdateLock;
}

void TMenuServices::EndUpdate()
{
    // Calls nest: after two BeginUpdate calls and several changes, the first EndUpdate only lowers
    // the count to 1 and the second rebuilds once.
    KOV_ASSERT_MSG(UpdateLock >= 1, "EndUpdate without BeginUpdate (qxMenuServices)");
    if (--UpdateLock == 0 && Changed) {
        // Cleared before Rebuild, so an update pair inside it does not start another rebuild by
        // itself.
        Changed = 0;
        Rebuild();
    }
}

void TMenuServices::MarkChanged()
{
    Changed = 1;
    if (UpdateLock == 0) {
        Changed = 0;
        Rebuild();
    }
}

TMainMenuItem* TMenuServices::GetMainItem(int32_t index) const
{
    // InsertMainItem uses the nil given for index = Count to ask CreateMainItem for an entry at
    // the end.
    return index >= 0 && index < MainItemCount() ? MainItems[size_t(index)] : nullptr;
}

TMainMenuItem* TMenuServices::InsertMainItem(int32_t index, const UnicodeString& caption,
                                             TMenuDesc* menu, bool takeOwnership)
{
    if (index < 0 || index > MainItemCount()) {
        if (menu && takeOwnership)
            Free(menu);
        return nullptr;
    }
    TMainMenuItem* item = nullptr;
    try {
        item = CreateMainItem(GetMainItem(index), caption, menu);
    } catch (...) {
        // The caller has already given up an owned menu, so it is released here before the
        // exception goes on.
        if (menu && takeOwnership)
            Free(menu);
        throw;
    }
    // The entry is listed, numbered and attached before SetMenu, because that calls MenuChanged,
    // which can then use Services and Index.
    MainItems.insert(MainItems.begin() + index, item);
    for (int32_t i = index; i < MainItemCount(); ++i)
        MainItems[size_t(i)]->Index = i;
    item->Services = this;
    if (menu)
        item->SetMenu(menu, takeOwnership);
    MarkChanged();
    return item;
}

TMainMenuItem* TMenuServices::AddMainItem(const UnicodeString& caption, TMenuDesc* menu,
                                          bool takeOwnership)
{
    return InsertMainItem(MainItemCount(), caption, menu, takeOwnership);
}

void TMenuServices::DeleteMainItem(int32_t index)
{
    TMainMenuItem* item = GetMainItem(index);
    if (!item)
        return;
    MainItems.erase(MainItems.begin() + index);
    for (int32_t i = index; i < MainItemCount(); ++i)
        MainItems[size_t(i)]->Index = i;
    // Detached before the release, so the entry's Dispose skips its own removal; other holders of
    // a reference may keep it alive.
    item->Services = nullptr;
    Free(item);
    MarkChanged();
}

void TMenuServices::SetMainMenuHidden(bool value)
{
    if ((MainMenuHidden != 0) == value)
        return;
    // Inside an outer lock the rebuild waits for the last EndUpdate; otherwise it happens once,
    // here.
    BeginUpdate();
    MainMenuHidden = value ? 1 : 0;
    Changed = 1;
    EndUpdate();
}

void TMenuServices::Popup(int32_t x, int32_t y, TMenuDesc* menu, bool takeOwnership)
{
    if (!menu)
        return;
    if (menu->Count() == 0 || !Application) {
        if (takeOwnership)
            Free(menu);
        return;
    }
    // Registered on the first popup and kept for later ones until Dispose removes it.
    if (PopupEventId == 0)
        PopupEventId = Application->Register(TEventMethod(this, &TMenuServices::PopupEvent));
    // Taken only after the early returns above, which would otherwise leave a reference nobody
    // releases.
    if (!takeOwnership)
        AddRef(menu);
    auto* data = new TPopupData;
    data->Services = this;
    data->X = x;
    data->Y = y;
    data->Menu = menu;
    // Set before posting: when the record cannot be queued it is freed, and its Dispose then
    // clears this pointer again.
    PendingPopup = data;
    // The queue owns the record from here on (and frees it when it cannot be posted).
    Application->Post(PopupEventId, data);
}

void TMenuServices::PopupEvent(TRefObject*, int32_t eventId, TRefObject* param)
{
    if (eventId != PopupEventId)
        return;
    // The menu posted at the end of this method comes back under the same event id. It is not a
    // TPopupData, so the cast gives nil and the queue just releases it.
    auto* data = dynamic_cast<TPopupData*>(param);
    if (!data || data->Services != this || !data->Menu)
        return;
    TMenuDesc* menu = data->Menu;
    // Ownership moves to this method, so the record's Dispose will not free the menu a second
    // time. The record itself stays pending while the popup is open.
    data->Menu = nullptr;
    // The popup's window may close while the popup runs, and free these services with it: what
    // follows the popup uses none of their members.
    const int32_t popupEvent = PopupEventId;
    try {
        ShowPopup(data->X, data->Y, menu);
    } catch (...) {
        Free(menu);
        throw;
    }
    // Released by the queue after a later dispatch, so a handler still running on it is safe.
    if (!Application || !Application->Post(popupEvent, menu))
        return;  // Post frees what it could not queue
}

}  // namespace kov

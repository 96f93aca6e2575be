// qxDrawMenuServices - the menu services of the program's forms, on drawn menus.
#include "qxDrawMenuServices.h"
#include "qxDrawFormServices.h"
#include "qxForms.h"

namespace kov {

namespace {

// Maps a drawn item back to its description by position: BuildNativeMenu keeps item i for
// Items[i], so the item's index in its menu is the index to click. Items that open a submenu,
// detached items and menus without a description do nothing.
void PopupItemClicked(TQxMenuItem* item)
{
    if (item->SubMenu || !item->Owner)
        return;
    TMenuDesc* desc = item->Owner->Description;
    if (!desc)
        return;
    const int32_t i = item->Owner->IndexOf(item);
    if (i >= 0)
        desc->Click(i);
}

int32_t RootHeight(TDrawFormServices* form)
{
    return form && form->RootControl ? form->RootControl->Height() : 0;
}

}  // namespace

// Recurses into submenus and compares before calling a setter, because the setters report a change
// to the menu's helper even when the value is the same. The click handlers reach the description
// through menu->Description.
void BuildNativeMenu(TDrawMenuServices* services, TQxMenu* menu, TMenuDesc* desc)
{
    menu->Description = desc;
    const int32_t count = desc ? desc->Count() : 0;
    menu->BeginUpdate();
    for (int32_t i = 0; i < count; ++i) {
        const TMenuItemDesc& d = desc->Items[size_t(i)];
        TQxMenuItem* item = nullptr;
        if (menu->Count() > i) {
            item = menu->ItemAt(i);
        } else {
            item = menu->AddItem();
            // Set once, when the item is made. The handler looks the description up at click time,
            // so a reused item serves a later description without a new handler.
            item->OnClick = [](TQxMenuItem* it, int32_t, int32_t) { PopupItemClicked(it); };
        }
        uint8_t flags = 0;
        // A separator leaves flags at 0, so a reused item loses the disabled, checked or default
        // mark it had as a command.
        if (d.IsSeparator()) {
            if (item->SubMenu)
                item->SetSubMenu(nullptr);
            if (item->Caption != u"-")
                item->SetCaption(u"-");
            if (item->ShortCut)
                item->SetShortCut(0);
        } else {
            if (d.Disabled)
                flags |= mfDisabled;
            if (item->Caption != d.Caption)
                item->SetCaption(d.Caption);
            TMenuDesc* sub = d.SubMenu;
            // A submenu description with no entries is treated as a plain command, so the row
            // shows no arrow and can be chosen.
            if (sub && sub->Count() > 0) {
                if (item->ShortCut)
                    item->SetShortCut(0);
                if (!item->SubMenu)
                    item->SetSubMenu(new TQxMenu);
                BuildNativeMenu(services, item->SubMenu, sub);
            } else {
                if (item->SubMenu)
                    item->SetSubMenu(nullptr);
                // Bit 0 is radio and bit 1 is checked: 2 draws a tick, 3 a filled dot, and 1 alone
                // draws no mark because the level painter tests mfChecked first.
                if (d.CheckState & 1)
                    flags |= mfRadio;
                if (d.CheckState & 2)
                    flags |= mfChecked;
                if (item->ShortCut != d.ShortCut)
                    item->SetShortCut(d.ShortCut);
            }
            if (i == desc->DefaultItem)
                flags |= mfDefault;
        }
        if (item->Flags != flags)
            item->SetFlags(flags);
    }
    // Going from the end keeps the indexes of the items that stay: with 5 items and a count of 3,
    // item 4 goes, then item 3.
    while (menu->Count() > count)
        menu->DeleteItem(menu->Count() - 1);
    menu->EndUpdate();
}

// --- bar entries -------------------------------------------------------------------------------

void TDrawMainMenuItem::Dispose()
{
    if (TQxMenuItem* bar = BarItem) {
        // The pointer and the click handler are cleared before the delete, since both link this
        // entry to a bar item that is about to go.
        BarItem = nullptr;
        bar->OnClick = nullptr;
        if (TQxMenu* m = bar->Owner)
            m->DeleteItem(m->IndexOf(bar));
    }
    TMainMenuItem::Dispose();
}

void TDrawMainMenuItem::EntryStateChanged()
{
    if (!BarItem)
        return;
    if (BarItem->Caption != Caption)
        BarItem->SetCaption(Caption);
    // Starts from the bar item's present flags, so bits other than these two survive.
    uint8_t flags = BarItem->Flags & ~(mfDisabled | mfHidden);
    if (Disabled)
        flags |= mfDisabled;
    if (Hidden)
        flags |= mfHidden;
    if (flags != BarItem->Flags)
        BarItem->SetFlags(flags);
}

void TDrawMainMenuItem::MenuChanged()
{
    if (!BarItem || !Owner)
        return;
    if (Menu && Menu->Count() > 0) {
        // Tested before the submenu is made: false the first time, so the new submenu is filled at
        // once below; true later, which leaves the refill to the next opening.
        RebuildOnPopup = BarItem->SubMenu != nullptr;
        if (!BarItem->SubMenu) {
            auto* sub = new TQxMenu;
            sub->OnPopup = [this](TQxMenu* m, int32_t, int32_t) {
                // The entry's handler first: it may refill or replace the description.
                if (OnPopup)
                    OnPopup(this);
                // The flag is read after OnPopup, so a description replaced by that handler is
                // built now. OpenLevel calls this before it collects the rows, so the new items
                // show in the same opening.
                if (RebuildOnPopup && Owner)
                    BuildNativeMenu(Owner, m, Menu);
                RebuildOnPopup = false;
            };
            BarItem->SetSubMenu(sub);
        }
        if (!RebuildOnPopup)
            BuildNativeMenu(Owner, BarItem->SubMenu, Menu);
    } else {
        if (BarItem->SubMenu)
            BarItem->SetSubMenu(nullptr);
        RebuildOnPopup = false;
    }
}

// --- services ----------------------------------------------------------------------------------

TDrawMenuServices::TDrawMenuServices(TDrawFormServices* form, TMenuTheme* theme)
    : Form(form), Theme(TRef<TMenuTheme>::Share(theme))
{
    MainMenu = new TQxMenu;
    MainMenu->SetOwnerDraw(true);
    // The device is looked up on each call instead of being captured; without one the measuring
    // falls back to estimates from the font size.
    MainMenu->OnMeasureItem = [this](TQxMenuItem* item, int32_t& w, int32_t& h) {
        TFrameDevice* device = Form && Form->ServiceForm ? Form->ServiceForm->Device() : nullptr;
        MeasureMenuBarItem(*Theme, item, device, w, h);
    };
    MainMenu->OnDrawItem = [this](TQxMenuItem* item, TDrawSurfaceEx* s, const TRect& r,
                                  bool selected) {
        TFrameDevice* device = Form && Form->ServiceForm ? Form->ServiceForm->Device() : nullptr;
        DrawMenuBarItem(*Theme, item, s, r, selected, device);
    };
    // The bar shows once it has entries (Rebuild).
}

void TDrawMenuServices::Dispose()
{
    TMenuServices::Dispose();
    FreeAndNil(PopupMenu);
    if (MainMenu) {
        // The bar strip holds a plain pointer to MainMenu, so it has to go before the menu does.
        // The theme goes last because the menu's draw and measure handlers dereference it.
        RemoveWindowMenu(MainMenu);
        FreeAndNil(MainMenu);
    }
    Theme.Reset();
}

TMainMenuItem* TDrawMenuServices::CreateMainItem(TMainMenuItem* before, const UnicodeString& caption,
                                                 TMenuDesc*)
{
    auto* item = new TDrawMainMenuItem;
    item->Owner = this;
    auto* b = dynamic_cast<TDrawMainMenuItem*>(before);
    // A missing or foreign neighbour gives -1, and the entry is then appended.
    const int32_t at = b && b->BarItem ? MainMenu->IndexOf(b->BarItem) : -1;
    item->BarItem = at >= 0 ? MainMenu->InsertItem(at) : MainMenu->AddItem();
    if (item->Caption != caption) {
        item->Caption = caption;
        item->EntryStateChanged();
    }
    // The bar clicks an entry only when it has no submenu; one with a submenu reaches OnPopup
    // through the submenu's own popup handler.
    item->BarItem->OnClick = [item](TQxMenuItem*, int32_t, int32_t) {
        if (item->OnPopup)
            item->OnPopup(item);
    };
    return item;
}

void TDrawMenuServices::ShowPopup(int32_t x, int32_t y, TMenuDesc* menu)
{
    // The previous popup's menu lives until the next popup or Dispose, not just until it closes.
    FreeAndNil(PopupMenu);
    PopupMenu = new TQxMenu;
    BuildNativeMenu(this, PopupMenu, menu);
    // The popup's items refer to the description: keep it until the popup closed.
    auto keep = TRef<TMenuDesc>::Share(menu);
    PopupNativeMenu(PopupMenu, x, y, false, Form, Theme.Get());
}

void TDrawMenuServices::Rebuild()
{
    // Read before the bar is taken off, so removing and restoring a bar of equal height reports
    // nothing.
    const int32_t height = RootHeight(Form);
    RemoveWindowMenu(MainMenu);
    if (!MainMenuHidden && Form)
        SetWindowMenu(Form, MainMenu, Theme.Get());
    if (OnHeightChanged && RootHeight(Form) != height)
        OnHeightChanged(this);
}

TMenuServices* CreateDrawMenuServices(uintptr_t window, TControlStyles* styles)
{
    auto* form = dynamic_cast<TServiceForm*>(FindFormByHandle(window));
    if (!form || !form->Services)
        return nullptr;
    auto theme = New<TMenuTheme>(styles);
    // The constructor takes its own reference to the theme, so the local one may end here.
    return new TDrawMenuServices(form->Services, theme.Get());
}

TMenuDesc* CreateShellMenuDesc(const UnicodeString&, const std::vector<UnicodeString>&, int32_t)
{
    return nullptr;
}

}  // namespace kov

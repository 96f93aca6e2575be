// qxMenuServices - the platform-neutral menu model.
#include "qxMenuServices.h"
#include "qxUTF8.h"

namespace kov {

TMenuServicesFactory MenuServicesFactory = nullptr;

TMenuDesc::TMenuDesc(const UnicodeString& title) : TEvents(this, 16), Title(title)
{
    Items.reserve(16);
}

void TMenuDesc::Dispose()
{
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
    return this;
}

TMenuDesc* TMenuDesc::AddSeparator()
{
    return AddItem(u"-", u"", true);
}

int32_t TMenuDesc::ClampIndex(int32_t index) const
{
    if (index < 0 || Items.empty())
        return -1;
    return index >= Count() ? Count() - 1 : index;
}

int32_t TMenuDesc::PackShortCut(uint16_t key, uint8_t modifiers)
{
    return int32_t(uint32_t(key) | (uint32_t(modifiers & 15) << 16) | (15u << 24));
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
    if (TextToShortCut(text, sc))
        SetShortCut(sc.Key, sc.Modifiers, index);
    else
        ClearShortCut(index);
}

void TMenuDesc::Clear()
{
    std::vector<TMenuItemDesc> items;
    items.swap(Items);
    for (TMenuItemDesc& item : items)
        if (item.SubMenu)
            Free(item.SubMenu);
}

void TMenuServices::Popup(int32_t, int32_t, TMenuDesc* menu, bool takeOwnership)
{
    if (menu && takeOwnership)
        Free(menu);
}

bool TMenuServices::IsPopupPending()
{
    return false;
}

}  // namespace kov

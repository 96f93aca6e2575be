/*
 * Turns fixed tables of command number, caption key and macro text into a menu, and a clicked
 * command number back into its text. Filling and lookup read the same tables, so a new row gets
 * both its menu item and its macro. The number travels through the menu as decimal text: IntToStr
 * writes it, StrToIntDef reads it back. PopupTextMacrosFor keeps the order the pieces need:
 * OnInsert is set, Build makes the menu and subscribes to it, Popup shows it, and a click reaches
 * OnInsert through HandleEvent.
 */
#include "KovTextMacrosMenu.h"

#include "qxFormServices.h"
#include "qxFrameMemo.h"
#include "qxLocal.h"
#include "qxMenuServices.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qyTypes.h"

namespace kov {

namespace {

// Command numbers must be unique across the tables, because the lookup stops at the first match.
// Where Caption is nil the number doubles as the language key: 215 is looked up as "215".
struct TMacroItem {
    int32_t Command;         // 0: a separator
    const char16_t* Caption; // key of section "Main menu" (nil: the command in "FileInfoFormEx")
    const char16_t* Macro;
};

constexpr TMacroItem kMainItems[] = {
    {2, u"Edit_ForComment_picturename", u"<%MainImg1.FileName%>"},
    {3, u"Edit_ForComment_picturename_ext", u"<%MainImg1.FileNameExt%>"},
    {4, u"Edit_ForComment_picturepath", u"<%MainImg1.PathName%>"},
    {5, u"Edit_ForComment_picturepath_ext", u"<%MainImg1.PathNameExt%>"},
    {6, u"Edit_ForComment_picturefolder", u"<%MainImg1.FolderName%>"},
    {7, u"Edit_ForComment_picturefolderpath", u"<%MainImg1.FolderPath%>"},
    {0, nullptr, nullptr},
    {8, u"Edit_ForComment_picturewidth", u"<%MainImg1.Width%>"},
    {9, u"Edit_ForComment_pictureheight", u"<%MainImg1.Height%>"},
    {0, nullptr, nullptr},
    {10, u"Edit_ForComment_picturenumber", u"<%SlideIndex%>"},
    {11, u"Edit_ForComment_SlidesCount", u"<%SlidesCount%>"},
};

constexpr TMacroItem kExifItems[] = {
    {12, u"Edit_ForComment_ExifDescription", u"<%MainImg1.Exif.Description%>"},
    {13, u"Edit_ForComment_ExifComment", u"<%MainImg1.Exif.Comment%>"},
    {14, u"Edit_ForComment_ExifTime", u"<%MainImg1.Exif.Time%>"},
    {15, u"Edit_ForComment_ExifDate", u"<%MainImg1.Exif.Date%>"},
};

constexpr TMacroItem kIptcItems[] = {
    {215, nullptr, u"<%MainImg1.IPTC.CaptionWriter%>"},
    {201, nullptr, u"<%MainImg1.IPTC.DocumentTitle%>"},
    {210, nullptr, u"<%MainImg1.IPTC.Headline%>"},
    {214, nullptr, u"<%MainImg1.IPTC.CaptionDescription%>"},
    {202, nullptr, u"<%MainImg1.IPTC.SpecialInstructions%>"},
    {0, nullptr, nullptr},
    {203, nullptr, u"<%MainImg1.IPTC.AuthorByline%>"},
    {204, nullptr, u"<%MainImg1.IPTC.AuthorTitle%>"},
    {211, nullptr, u"<%MainImg1.IPTC.Credits%>"},
    {212, nullptr, u"<%MainImg1.IPTC.Source%>"},
    {213, nullptr, u"<%MainImg1.IPTC.Copyright%>"},
    {0, nullptr, nullptr},
    {208, nullptr, u"<%MainImg1.IPTC.Country%>"},
    {205, nullptr, u"<%MainImg1.IPTC.City%>"},
    {206, nullptr, u"<%MainImg1.IPTC.Sublocation%>"},
    {207, nullptr, u"<%MainImg1.IPTC.ProvinceState%>"},
};

// No item carries it, but texts written by hand may name it.
constexpr TMacroItem kHiddenMacro = {209, nullptr, u"<%MainImg1.IPTC.OTR%>"};

void AddMacroItems(TMenuDesc* menu, std::span<const TMacroItem> items)
{
    for (const TMacroItem& item : items) {
        if (item.Command == 0) {
            menu->AddSeparator();
            continue;
        }
        const UnicodeString caption =
            item.Caption ? GetTranslation(u"Main menu", item.Caption, UnicodeString())
                         : GetTranslation(u"FileInfoFormEx", IntToStr(item.Command),
                                          UnicodeString());
        menu->AddItem(caption, IntToStr(item.Command));
    }
}

// Separator rows share command 0 and hold no macro, so 0 is never matched.
const char16_t* FindMacro(std::span<const TMacroItem> items, int32_t command)
{
    for (const TMacroItem& item : items)
        if (item.Command != 0 && item.Command == command)
            return item.Macro;
    return nullptr;
}

}  // namespace

void FillTextMacrosMenu(TMenuDesc* menu, const UnicodeString& submenuTitle)
{
    AddMacroItems(menu, kMainItems);
    menu->AddSeparator();
    auto exif = new TMenuDesc(submenuTitle);
    AddMacroItems(exif, kExifItems);
    // The "-1" stands in no table, so a click on the submenu item itself yields an empty macro.
    menu->AddItem(GetTranslation(u"FileInfoFormEx", u"99", UnicodeString()), u"-1");
    // The submenu is attached by index, so this must directly follow the AddItem whose item it
    // belongs to.
    menu->SetSubMenu(exif, menu->Count() - 1);
    auto iptc = new TMenuDesc(submenuTitle);
    AddMacroItems(iptc, kIptcItems);
    menu->AddItem(GetTranslation(u"FileInfoFormEx", u"200", UnicodeString()), u"-1");
    menu->SetSubMenu(iptc, menu->Count() - 1);
}

UnicodeString TextMacroById(int32_t command)
{
    for (std::span<const TMacroItem> items :
         {std::span<const TMacroItem>(kMainItems), std::span<const TMacroItem>(kExifItems),
          std::span<const TMacroItem>(kIptcItems), std::span<const TMacroItem>(&kHiddenMacro, 1)})
        if (const char16_t* macro = FindMacro(items, command))
            return macro;
    return UnicodeString();
}

// Text that is no integer becomes -1, which no table holds, and so ends as an empty macro.
UnicodeString TextMacroById(const UnicodeString& command)
{
    return TextMacroById(StrToIntDef(command, -1));
}

void TKovTextMacrosMenu::Dispose()
{
    // The field is cleared before the release, so nothing that runs during it can reach the menu
    // through Menu.
    if (TMenuDesc* menu = Menu) {
        Menu = nullptr;
        TRefObject::Release(menu);
    }
    TEventHandler::Dispose();
}

void TKovTextMacrosMenu::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // The command is read from the sending menu rather than from Menu, since the click may come
    // from a submenu. 13 is the code Build registered with AddClickHandler.
    auto* menu = dynamic_cast<TMenuDesc*>(sender);
    if (code != 13 || !menu || !OnInsert)
        return;
    const std::string command = menu->GetSelectedCommand();
    OnInsert(TextMacroById(UTF8ToUnicode(command)));
}

void TKovTextMacrosMenu::Build()
{
    if (TMenuDesc* old = Menu) {
        Menu = nullptr;
        TRefObject::Release(old);
    }
    Menu = new TMenuDesc(UnicodeString());
    FillTextMacrosMenu(Menu, UnicodeString());
    Menu->AddClickHandler(this, true, 13);
}

void TKovTextMacrosMenu::Popup(TFormServices* services, int32_t x, int32_t y)
{
    if (!Menu || !services)
        return;
    PopupMenu(services, Menu, x, y, false);
}

void PopupTextMacrosFor(TRef<TKovTextMacrosMenu>& owner, TFrameControl* anchor, TFrameMemo* memo)
{
    if (!anchor || !memo)
        return;
    if (!owner)
        owner = New<TKovTextMacrosMenu>();
    // Set on every call, so one owner can serve another memo later. The memo is captured as a bare
    // pointer. The test for an empty macro leaves the selected text alone when the item has none.
    owner->OnInsert = [memo](const UnicodeString& macro) {
        if (!macro.empty())
            memo->ReplaceSelection(macro);
    };
    owner->Build();
    const TPoint at = anchor->ClientToScreen(0, anchor->Height());
    owner->Popup(FormServicesOf(anchor), at.X, at.Y);
}

}  // namespace kov

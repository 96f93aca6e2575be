// qxDrawMenuServices - the menu services of the program's forms, on drawn menus.
//
// TDrawMenuServices keeps a form's bar entries as a drawn menu bar across the top of the form
// (rebuilt when entries come, go or hide, and drawn in the form's style set, light or dark)
// and turns descriptions into drawn menus just before they show: a popup is built afresh each
// time, a bar entry's drop-down when its description was replaced, and then only when it opens
// next, after the entry's popup handler. Choosing an item clicks its description. Installed as
// the menu-services factory at start-up. Main thread only.
#pragma once
#include "qxDrawMenus.h"
#include "qxMenuServices.h"
#include <vector>

namespace kov {

class TDrawFormServices;
class TDrawMenuServices;

class TDrawMainMenuItem : public TMainMenuItem {
public:
    // Frees the bar entry, then leaves the services' list.
    void Dispose() override;
    void EntryStateChanged() override;
    void MenuChanged() override;

    TDrawMenuServices* Owner = nullptr;  // not owned
    TQxMenuItem* BarItem = nullptr;      // the bar entry (the bar menu owns it)
    bool RebuildOnPopup = false;
};

class TDrawMenuServices : public TMenuServices {
public:
    // The form must live as long as the services (its services own them).
    TDrawMenuServices(TDrawFormServices* form, TMenuTheme* theme);
    void Dispose() override;
    TMainMenuItem* CreateMainItem(TMainMenuItem* before, const UnicodeString& caption,
                                  TMenuDesc* menu) override;
    void ShowPopup(int32_t x, int32_t y, TMenuDesc* menu) override;
    // Takes the bar off the form and, unless the bar is hidden, puts it back; tells
    // OnHeightChanged when the client height changed.
    void Rebuild() override;

    TDrawFormServices* Form = nullptr;  // not owned
    TRef<TMenuTheme> Theme;
    TQxMenu* MainMenu = nullptr;   // owned
    TQxMenu* PopupMenu = nullptr;  // owned; the last popup's menu
};

// Makes menu show desc, reusing menu's items: surplus items go from the end, missing ones are
// appended. Nil desc empties the menu.
void BuildNativeMenu(TDrawMenuServices* services, TQxMenu* menu, TMenuDesc* desc);
// The drawing back end's MenuServices: nil for a window that belongs to no service form.
TMenuServices* CreateDrawMenuServices(uintptr_t window, TControlStyles* styles);
// There is no shell context menu here: always nil.
TMenuDesc* CreateShellMenuDesc(const UnicodeString& folder,
                               const std::vector<UnicodeString>& names, int32_t maxCount);

}  // namespace kov

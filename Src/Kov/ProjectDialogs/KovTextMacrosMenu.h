// KovTextMacrosMenu - the menu that inserts text macros into object texts and comments.
//
// Fills a menu description with the macros by caption (file, size, slide number, and the EXIF
// and IPTC submenus), maps a chosen item's command to the macro text, and offers a small owner
// of such a menu for text editors that insert the chosen macro in place of their selection.
// Not the macros' expansion (the text objects answer them). Main thread only.
#pragma once
#include "qxEvents.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFormServices;
class TFrameControl;
class TFrameMemo;
class TMenuDesc;

// Appends the macro items to menu; the EXIF and IPTC submenus take submenuTitle, so a click
// handler that checks the menu title knows them too. Captions are looked up now (current
// language, then English, then empty).
void FillTextMacrosMenu(TMenuDesc* menu, const UnicodeString& submenuTitle);
// The macro of a command; empty for a command without one (separators, submenu items, any
// text that is not an integer).
UnicodeString TextMacroById(const UnicodeString& command);
UnicodeString TextMacroById(int32_t command);

// Owns a macros menu for a text editor. Rebuild before every popup so captions follow the
// language.
class TKovTextMacrosMenu : public TEventHandler {
public:
    // Frees the menu and drops the subscriptions.
    void Dispose() override;
    // A chosen item calls OnInsert with the macro text (empty for items without a macro).
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Frees the previous menu, makes and fills an untitled one and listens to its clicks.
    void Build();
    // Shows the built menu at the screen point; the menu stays built. Nothing before Build or
    // without a form.
    void Popup(TFormServices* services, int32_t x, int32_t y);

    TMenuDesc* Menu = nullptr;  // owned
    std::function<void(const UnicodeString& macro)> OnInsert;
};

// What the text dialogs' insert buttons and links do: owner (made on first use) is rebuilt and
// popped up below anchor; a chosen macro replaces memo's selection, with undo. Anchor and memo
// must live as long as owner.
void PopupTextMacrosFor(TRef<TKovTextMacrosMenu>& owner, TFrameControl* anchor, TFrameMemo* memo);

}  // namespace kov

// KovObjectEditorCommands - the object editor's command ids as texts, shortcuts and menus.
//
// Maps each command id to the language keys of its label, menu caption and hint and turns them
// into display texts; builds the menu descriptions that carry the editor's keyboard shortcuts
// ("shortcuts"), its slide-view context menu ("slideview" with its add-object, mask,
// blend-mode and order submenus) and the measure-units menu of the property list. Menu items
// carry the command id as tag and the language key as caption until translated. Not the
// commands themselves. Returned menus belong to the caller. Main thread only.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>

namespace kov {

class TEventHandler;
class TMenuDesc;

// Text kinds.
enum : int32_t { kcmdLabel = 0, kcmdMenu = 1, kcmdHint = 2 };

// The language key of a command ("Section:Key" outside section "Objects"); "cmd: <id>" for an
// id without one, empty for 25.
UnicodeString CommandKey(int32_t id, int32_t kind);
// The translated text; "!" and the key when the language files lack it.
UnicodeString CommandText(int32_t id, int32_t kind, bool stripAmpersands);
// The text of a language key as CommandText finds it (a key with a colon names its section).
UnicodeString CommandTextOfKey(const UnicodeString& key, bool stripAmpersands = true);

// Replaces the captions of items [start, start + count) (clipped), separators excepted, by the
// translator's text; recursive: every submenu of those items whole. Returns menu.
using TMenuTranslator = std::function<void(UnicodeString& text, const UnicodeString& caption)>;
TMenuDesc* TranslateMenu(TMenuDesc* menu, const TMenuTranslator& translator, bool recursive,
                         int32_t start = 0, int32_t count = 0x7FFFFFFF);
// The shortcut of a text: "#" and decimal digits a virtual key by number, else modifier
// words and a key name; 0 when it does not parse.
int32_t ParseCommandShortCut(const UnicodeString& text);
// A menu from "caption|command|shortcut,..." (the later parts optional).
TMenuDesc* MenuFromList(const UnicodeString& name, const UnicodeString& list);
// Appends an enabled item; the shortcut when its text parses. Returns menu.
TMenuDesc* AddCommandItem(TMenuDesc* menu, const UnicodeString& caption, int32_t tag,
                          const UnicodeString& shortcut);
TMenuDesc* AddCommand(TMenuDesc* menu, int32_t id, const UnicodeString& shortcut,
                      int32_t kind = kcmdMenu);

// The editor's keys ("shortcuts"); Backspace deletes only when asked for.
TMenuDesc* ShortcutList(bool withBackspace);
TMenuDesc* BlendModeMenu();
TMenuDesc* MaskMenu();
TMenuDesc* AddObjectMenu();
TMenuDesc* OrderMenu();
// The slide view's context menu; clicks anywhere in it fire code 13 to owner (may be nil).
TMenuDesc* SlideViewMenu(TEventHandler* owner, bool withComment);
// Percent, pixels, points (tags 0, 1, 2); the selected one (when in range) is the radio choice.
TMenuDesc* MeasureUnitsMenu(TEventHandler* owner, int32_t selected, const UnicodeString& name,
                            bool translate);

}  // namespace kov

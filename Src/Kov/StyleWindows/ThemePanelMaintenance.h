// ThemePanelMaintenance - deleting and renaming themes and theme categories of a theme list,
// keeping each theme's own style folders on disk in step.
//
// The themes page of the styles dialog runs these from its menus. Each asks the user first
// (through the Ask callbacks: message and input boxes over the owner form when unset), changes
// the theme list and moves, copies or deletes the folders "%store%\Themes\<group>\<name>\<GUID>".
// Typed names are trimmed and must be single folder names; only "{GUID}" entries ever name a
// style folder, so nothing outside the themes folder is written or deleted. Built-in themes
// (read from BuiltInFolder) are never deleted with their category. Main thread only.
#pragma once
#include "SysObj.h"
#include <functional>

namespace kov {

class TFormServices;
class TStyleThemeManager;
class TThemeItemEx;

class TThemeMaintenance {
public:
    // list is borrowed and must outlive the calls.
    explicit TThemeMaintenance(TStyleThemeManager* list) : List(list) {}

    // True when the theme was deleted (asked first).
    bool DeleteTheme(const UnicodeString& key);
    // Deletes the user themes of the category of key's theme; true when one was deleted.
    bool DeleteCategory(const UnicodeString& key);
    // The new key, or empty when the theme kept its name (cancelled, refused, case only).
    UnicodeString RenameTheme(const UnicodeString& key);
    // Moves every theme of the category of key's theme, with its folders, to a typed name.
    void RenameCategory(const UnicodeString& key);

    // The theme's style folders from sourceFolder (native or with macros, with a trailing
    // separator; empty: the user's styles) into the theme's own folder.
    void CopyThemeStyleFolders(TThemeItemEx* theme, const UnicodeString& sourceFolder);
    void DeleteThemeStyleFolders(TThemeItemEx* theme);

    // Trimmed text when it can be a single folder name; empty otherwise.
    static UnicodeString CleanTypedName(const UnicodeString& text);

    // Questions: true for the first button (Delete, Replace).
    std::function<bool(const UnicodeString& text, const UnicodeString& caption)> AskConfirm;
    // A name: text holds the proposal on entry and the answer on return; false when cancelled.
    std::function<bool(const UnicodeString& caption, const UnicodeString& prompt,
                       UnicodeString& text)>
        AskName;
    std::function<void(const UnicodeString& text, const UnicodeString& caption)> Tell;

    TStyleThemeManager* List = nullptr;
    UnicodeString BuiltInFolder;  // the program's themes folder; its themes stay
    TFormServices* Owner = nullptr;

    // The questions as asked (through the callbacks when set); the styles dialog's theme
    // commands ask theirs here too.
    bool Confirm(const UnicodeString& text, const UnicodeString& caption,
                 const UnicodeString& yes);
    bool Name(const UnicodeString& caption, const UnicodeString& prompt, UnicodeString& text);
    void Say(const UnicodeString& text, const UnicodeString& caption);
};

}  // namespace kov

// ThemePanelMaintenance - deleting and renaming themes and categories with their folders.
#include "ThemePanelMaintenance.h"
#include "ThemeEditorTexts.h"
#include "qxKOVStyleStorage.h"
#include "qxStyleThemes.h"
#include "KovLangTexts.h"
#include "qxKovPathMacros.h"
#include "qxVirtFileResSys.h"
#include "qxFrameInputBox.h"
#include "qxFrameMessageBox.h"
#include "qxFileCopyUtils.h"
#include "qxIni.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include "qxCaseFolding.h"
#include <algorithm>
#include <vector>

namespace kov {

namespace {

// Builds the path with the %store% macro unexpanded: group "Nature" and name "Sea" give
// %store%\Themes\Nature\Sea\. Native access goes through NativeThemeFolder, while the renames pass
// this form on as a copy source.
UnicodeString ThemeFolderName(const UnicodeString& group, const UnicodeString& name)
{
    return u"%store%\\Themes\\" + group + u"\\" + name + u"\\";
}

// The theme's folder on disk; empty when its names cannot be folders.
UnicodeString NativeThemeFolder(const UnicodeString& group, const UnicodeString& name)
{
    // Both names become part of a path that is later deleted from, so both must pass before it is
    // built. Callers take the empty result as nothing to do.
    if (!IsSafeFolderName(group) || !IsSafeFolderName(name))
        return {};
    const UnicodeString f = ExpandPathMacros(ThemeFolderName(group, name));
    // An empty expansion stays empty; a backslash added to it would get past the callers' empty()
    // tests.
    return f.empty() ? f : IncludeTrailingBackslash(f);
}

// Replaces the first "##" only: "New name of ##:" with "Sea" gives "New name of Sea:". A text
// without the marker comes back unchanged.
UnicodeString ReplaceHashes(const UnicodeString& text, const UnicodeString& value)
{
    const size_t at = text.find(u"##");
    return at == UnicodeString::npos ? text : text.substr(0, at) + value + text.substr(at + 2);
}

std::vector<TFileParams> FilesOf(const UnicodeString& folder)
{
    std::vector<TFileParams> files;
    if (folder.empty() || !DirectoryExists(folder))
        return files;
    try {
        EnumFolder(folder, u"*", [&](int32_t, const TFileParams& p, bool&) {
            if (!p.IsFolder)
                files.push_back(p);
            return true;
        });
    } catch (const std::exception&) {
        // A listing that broke off halfway is dropped, so CopyThemeStyleFolders skips that style
        // instead of copying part of it.
        files.clear();
    }
    return files;
}

// The suffix has 7 characters and something must stand before it, so a bare ".kovlnk" does not
// count. The comparison is case-sensitive.
bool EndsWithLink(const UnicodeString& name)
{
    return name.size() > 7 && name.compare(name.size() - 7, 7, u".kovlnk") == 0;
}

}  // namespace

// Trims spaces and tabs at both ends: " Sea" plus a tab gives a = 1, b = 4 and "Sea". Blank and
// unusable names both come back empty, so callers look at the typed text to choose whether to
// report a refusal.
UnicodeString TThemeMaintenance::CleanTypedName(const UnicodeString& text)
{
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == u' ' || text[a] == u'\t'))
        ++a;
    while (b > a && (text[b - 1] == u' ' || text[b - 1] == u'\t'))
        --b;
    const UnicodeString t = text.substr(a, b - a);
    return IsSafeFolderName(t) ? t : UnicodeString();
}

// AskConfirm, when set, replaces the message box and is not given the yes caption. In the box only
// result 0, the place of yes in the button list, counts as agreement.
bool TThemeMaintenance::Confirm(const UnicodeString& text, const UnicodeString& caption,
                                const UnicodeString& yes)
{
    if (AskConfirm)
        return AskConfirm(text, caption);
    TIconRef icon;
    GetMessageIcon(icon, 3);
    return ShowMessageBox(Owner, text, caption,
                          {yes, ThemeText(u"BtnCancel_nohotkey", u"?Cancel")}, icon, 0, 1) == 0;
}

// text goes in as the suggested name and comes back as the typed one. On false the renames stop
// before changing anything.
bool TThemeMaintenance::Name(const UnicodeString& caption, const UnicodeString& prompt,
                             UnicodeString& text)
{
    if (AskName)
        return AskName(caption, prompt, text);
    return InputQuery(Owner, text, {}, prompt, caption, ThemeText(u"Btn_Rename", u"?Rename"),
                      ThemeText(u"BtnCancel_nohotkey", u"?Cancel"), false);
}

void TThemeMaintenance::Say(const UnicodeString& text, const UnicodeString& caption)
{
    if (Tell) {
        Tell(text, caption);
        return;
    }
    TIconRef icon;
    GetMessageIcon(icon, 4);
    ShowMessageBox(Owner, text, caption, {GetLangText(u"Common", u"BtnOK", u"?Ok")}, icon, 0, 0);
}

// Works from the theme's current Group and Name, so it has to run while they still name the old
// folder. Only subfolders of listed styles are deleted.
void TThemeMaintenance::DeleteThemeStyleFolders(TThemeItemEx* theme)
{
    if (!theme)
        return;
    const UnicodeString folder = NativeThemeFolder(theme->Group, theme->Name);
    if (folder.empty())
        return;
    // The GUID test keeps an empty or odd entry name from turning the deletion on the theme folder
    // itself or on some other path.
    for (const TRef<TStyleThemeItem>& entry : theme->Styles)
        if (entry && IsStyleGUIDText(entry->Name) && DirectoryExists(folder + entry->Name))
            DeleteFolder(folder + entry->Name);
    // The theme's own folder goes when nothing else is left in it.
    RemoveDir(ExcludeTrailingBackslash(folder));
}

// The target comes from the theme's Group and Name, the styles from its list. An empty
// sourceFolder means the styles come from %styles%. Subfolders inside a style folder are not
// copied, and a style without files is skipped.
void TThemeMaintenance::CopyThemeStyleFolders(TThemeItemEx* theme,
                                              const UnicodeString& sourceFolder)
{
    if (!theme)
        return;
    const UnicodeString target = NativeThemeFolder(theme->Group, theme->Name);
    if (target.empty())
        return;
    for (const TRef<TStyleThemeItem>& entry : theme->Styles) {
        if (!entry || !IsStyleGUIDText(entry->Name))
            continue;
        const UnicodeString source =
            sourceFolder.empty() ? u"%styles%\\" + entry->Name + u"\\"
                                 : IncludeTrailingBackslash(sourceFolder) + entry->Name + u"\\";
        const UnicodeString native = ExtractFilePath(ExpandPathMacros(source + u"source.kov"), true);
        const std::vector<TFileParams> files = FilesOf(native);
        if (files.empty())
            continue;
        // Links are followed only when source.kov itself is absent. A folder holding just
        // "source.kov.kovlnk" then yields a real source.kov in the target, read from wherever the
        // link resolves; beside a real source.kov, links are left out.
        const bool links = !FileExists(native + u"source.kov");
        const UnicodeString dest = target + entry->Name + u"\\";
        ForceDirectories(ExpandPathMacros(dest));
        for (const TFileParams& f : files) {
            UnicodeString from = native + f.Name, name = f.Name;
            if (EndsWithLink(f.Name)) {
                if (!links)
                    continue;
                name = f.Name.substr(0, f.Name.size() - 7);
                from = ResolveResourcePath(source + name);
                if (from.empty())
                    continue;
            }
            CopySingleFile(from, IncludeTrailingBackslash(dest) + name, false, true, true);
        }
    }
}

bool TThemeMaintenance::DeleteTheme(const UnicodeString& key)
{
    const UnicodeString text = ThemeText(u"MSG_DeleteTheme",
                                         u"?Are you sure you want to delete this theme?");
    if (!Confirm(text, ThemeText(u"DLG_DeleteTheme", text), ThemeText(u"BtnDelete", u"?Delete")))
        return false;
    // The reference keeps the theme alive after it leaves the list, since its names and styles are
    // still needed to find the folders.
    TRef<TThemeItemEx> theme = TRef<TThemeItemEx>::Share(List ? List->FindTheme(key) : nullptr);
    if (!theme || !List->RemoveTheme(key))
        return false;
    DeleteThemeStyleFolders(theme.Get());
    return true;
}

// key may be that of any theme in the category; its Group selects the rest. One question covers
// them all, and the result is true once at least one theme was removed.
bool TThemeMaintenance::DeleteCategory(const UnicodeString& key)
{
    const UnicodeString text = ThemeText(
        u"MSG_DeleteThemeCat", u"?Are you sure you want to delete this theme category?");
    if (!Confirm(text, ThemeText(u"DLG_DeleteThemeCat", text),
                 ThemeText(u"BtnDelete", u"?Delete")))
        return false;
    TThemeItemEx* given = List ? List->FindTheme(key) : nullptr;
    if (!given)
        return false;
    const UnicodeString group = given->Group;
    bool deleted = false;
    // Runs backwards so that a removal does not shift the themes still to be visited.
    for (int32_t i = List->GetThemeCount() - 1; i >= 0; --i) {
        TRef<TThemeItemEx> theme = TRef<TThemeItemEx>::Share(List->GetTheme(i));
        if (!theme || !SameText(theme->Group, group))
            continue;
        // Themes read from the built-in folder stay, so a category made up of them alone returns
        // false. An empty BuiltInFolder switches this test off.
        if (!BuiltInFolder.empty() && SameText(theme->Folder, BuiltInFolder))
            continue;
        if (List->RemoveTheme(theme->GetKey())) {
            DeleteThemeStyleFolders(theme.Get());
            deleted = true;
        }
    }
    return deleted;
}

void TThemeMaintenance::RenameCategory(const UnicodeString& key)
{
    TThemeItemEx* given = List ? List->FindTheme(key) : nullptr;
    if (!given)
        return;
    const UnicodeString old = given->Group;
    UnicodeString typed = old;
    if (!Name(ThemeText(u"DLG_ThemeCatRename_Caption", u"Rename the theme category"),
              ReplaceHashes(ThemeText(u"MSG_ThemeRenameCar", u"New name of ##:"), old), typed))
        return;
    const UnicodeString name = CleanTypedName(typed);
    if (name.empty()) {
        // An emptied box ends quietly like a cancel; blanks alone or an unusable name are
        // reported.
        if (!typed.empty())
            Say(ThemeText(u"MSG_ThemeName_Refused", u"?This name cannot be used."), typed);
        return;
    }
    // A change of case only stops here, because old and new would name the same Windows folder,
    // which is filled and then deleted below.
    if (SameText(name, old))
        return;
    TThemeItemEx* found[1] = {nullptr};
    if (List->FindThemesInGroup(name, found, 1) > 0) {
        Say(GetLangText(u"StyleInstall", u"MSG_ThemeCatRename_Forbid",
                        u"?Theme category with this name already exists."),
            name);
        return;
    }
    // The themes are collected first, so the list is not walked by index while its entries are
    // being renamed.
    std::vector<TRef<TThemeItemEx>> themes;
    for (int32_t i = 0; i < List->GetThemeCount(); ++i)
        if (TThemeItemEx* t = List->GetTheme(i); t && SameText(t->Group, old))
            themes.push_back(TRef<TThemeItemEx>::Share(t));
    for (const TRef<TThemeItemEx>& t : themes) {
        // A scratch item made with the new group, never added to the list; it gives the copy its
        // target while t still names the old folder.
        auto moved = New<TThemeItemEx>(name, t->Name);
        moved->Assign(*t);
        CopyThemeStyleFolders(moved.Get(), ThemeFolderName(old, t->Name));
        // Must come after the copy, which reads these folders, and before List->RenameTheme, since
        // the path is built from t's old group.
        DeleteThemeStyleFolders(t.Get());
        List->RenameTheme(t.Get(), name, t->Name);
    }
    if (const UnicodeString oldFolder = ExpandPathMacros(u"%store%\\Themes\\" + old);
        !oldFolder.empty() && IsSafeFolderName(old))
        RemoveDir(ExcludeTrailingBackslash(oldFolder));
}

// Builds a new list entry and removes the old one, rather than renaming in place as RenameCategory
// does. Returns the new key, or empty when nothing was renamed.
UnicodeString TThemeMaintenance::RenameTheme(const UnicodeString& key)
{
    TRef<TThemeItemEx> theme = TRef<TThemeItemEx>::Share(List ? List->FindTheme(key) : nullptr);
    if (!theme)
        return {};
    const UnicodeString shown = theme->GetCaption();
    UnicodeString typed = GetLangText(u"ThemeName", shown, shown);
    if (!Name(ThemeText(u"DLG_ThemeRename_Caption", u"Rename the theme"),
              ReplaceHashes(ThemeText(u"MSG_ThemeRename", u"New name of ##:"), theme->Name),
              typed))
        return {};
    const UnicodeString name = CleanTypedName(typed);
    if (name.empty()) {
        if (!typed.empty())
            Say(ThemeText(u"MSG_ThemeName_Refused", u"?This name cannot be used."), typed);
        return {};
    }
    const UnicodeString group = theme->Group;
    const UnicodeString newKey = group + u"|" + name;
    // When only the case differs this can be the theme itself, so the overwrite question is asked
    // only for a different one.
    TRef<TThemeItemEx> existing = TRef<TThemeItemEx>::Share(List->FindTheme(newKey));
    if (existing && existing != theme &&
        !Confirm(GetLangText(u"StyleInstall", u"MSG_ThemeInstall_Exists",
                             u"?Theme with this name already exists. Do you want to overwrite "
                             u"this them?"),
                 name, GetLangText(u"Common", u"BtnReplace", u"?Replace")))
        return {};
    // Has to precede the removal of newKey, which would otherwise take out the very theme being
    // renamed.
    if (SameText(newKey, key))
        return {};
    if (existing && List->RemoveTheme(newKey))
        DeleteThemeStyleFolders(existing.Get());
    // The theme's settings travel to the new entry through a temporary ini object, written by
    // WriteTheme and read by AddTheme.
    auto object = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, name, u"theme"));
    WriteTheme(*theme, object.Get());
    TThemeItemEx* added = List->AddTheme(group, name, object.Get());
    if (added) {
        added->Folder = theme->Folder;
        // Copies out of the old theme folder, so it must run before that folder's styles are
        // deleted below.
        CopyThemeStyleFolders(added, ThemeFolderName(group, theme->Name));
    }
    if (List->FindTheme(key) == theme.Get() && List->RemoveTheme(key))
        DeleteThemeStyleFolders(theme.Get());
    return added ? added->GetKey() : UnicodeString();
}

}  // namespace kov

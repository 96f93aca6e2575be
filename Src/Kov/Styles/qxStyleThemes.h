// qxStyleThemes - themes: ordered lists of slide styles with repeat counts, read from and
// written to a themes document ("Themes.ini"), and theme packages (".kovtheme").
//
// A themes document has a section "Themes" whose "minorversion" gates reading; in it one object
// block per group (type "grouptheme") and in each one per theme (type "theme"). A theme's own
// copies of its styles lie under the themes folder as group / theme / style GUID. Reading never
// changes the document. Main thread.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TIniFile;
class TIniList;
class TIniObject;
class TIniSection;

// Counts beyond this in a theme object are read as this (each entry is one key of the file).
constexpr int32_t kMaxThemeEntries = 10000;

// One style entry of a theme.
class TStyleThemeItem : public TRefObject {
public:
    UnicodeString Name;  // the style key (its GUID)
    int32_t Min = 1;
    int32_t Max = 1;
    bool IsFirst = false;  // an opening style
    bool IsLast = false;   // a closing style
};

class TThemeItemEx : public TRefObject {
public:
    TThemeItemEx(const UnicodeString& group, const UnicodeString& name) : Group(group), Name(name)
    {
    }
    UnicodeString Group, Name, Author, Comment;
    UnicodeString Extra;  // the theme's picture file; copied by Assign only
    std::vector<TRef<TStyleThemeItem>> Styles;
    UnicodeString Caption;
    bool IsRandom = false;
    UnicodeString Folder;  // the themes folder it was read from

    UnicodeString GetKey() const { return Group + u"|" + Name; }
    UnicodeString GetCaption() const { return Caption.empty() ? Name : Caption; }
    void SetCaption(const UnicodeString& caption) { Caption = caption; }
    int32_t GetStyleCount() const { return int32_t(Styles.size()); }
    TStyleThemeItem* GetStyle(int32_t index) const;  // nil outside
    int32_t IndexOfStyle(const UnicodeString& key) const;
    TStyleThemeItem* AddStyle(const UnicodeString& key);
    int32_t GetMinImageTotal() const;
    // Styles by key only (no counts or flags), Extra, IsRandom, caption, author and comment;
    // Group and Name stay.
    void Assign(const TThemeItemEx& source);
};

class TStyleThemeManager : public TRefObject {
public:
    explicit TStyleThemeManager(int32_t version) : Version(version) {}
    int32_t Version;              // the newest document version read
    UnicodeString CurrentFolder;  // every theme added takes it as its Folder

    int32_t GetThemeCount() const { return int32_t(Themes.size()); }
    TThemeItemEx* GetTheme(int32_t index) const;  // in key order; nil outside
    TThemeItemEx* FindTheme(const UnicodeString& key) const;
    // The themes of group (in list order) into out, at most max; answers how many matched.
    int32_t FindThemesInGroup(const UnicodeString& group, TThemeItemEx** out, int32_t max) const;
    // Reads and adds; nil (nothing added) when the key is taken.
    TThemeItemEx* AddTheme(const UnicodeString& group, const UnicodeString& name,
                           TIniObject* object);
    bool RemoveTheme(const UnicodeString& key);
    bool RenameTheme(TThemeItemEx* theme, const UnicodeString& group, const UnicodeString& name);
    int32_t LoadThemesFromFile(const UnicodeString& fileName);
    int32_t LoadThemesFromDocument(TIniFile* document);
    int32_t LoadThemes(TIniList* section, bool replace);
    // filter 0 all, 1 key equals value, 2 group equals value, 3 folder equals value.
    bool SaveThemes(TIniFile* document, int32_t filter, const UnicodeString& value);

private:
    std::vector<TRef<TThemeItemEx>> Themes;  // sorted by key, without case
    size_t LowerBound(const UnicodeString& key) const;
    void Insert(TRef<TThemeItemEx> theme);
};

TRef<TThemeItemEx> ReadTheme(TIniList* object, const UnicodeString& name,
                             const UnicodeString& group);
void WriteTheme(const TThemeItemEx& theme, TIniList* object);

// Packages. ExportThemes reads each theme's styles below "%store%\Themes"; true when the
// package was written.
bool ExportThemes(const std::vector<TThemeItemEx*>& themes, const UnicodeString& packagePath,
                  int32_t version);
// Installs a theme package into list and below rootFolder/Themes (the caller saves the list).
// confirm is asked when a theme exists already (false: nothing installed); tooNew gets the
// version text of a newer package. Refused themes are skipped with a line in messages.
void ImportThemePackage(UnicodeString& firstKey, const UnicodeString& packagePath,
                        TStyleThemeManager& list, const UnicodeString& rootFolder,
                        const std::function<bool(const UnicodeString&)>& confirm,
                        const std::function<void(const UnicodeString&)>& tooNew,
                        std::vector<UnicodeString>* messages = nullptr);
// Copies a folder tree (links left behind).
void CopyThemeFolder(const UnicodeString& source, const UnicodeString& target);

}  // namespace kov

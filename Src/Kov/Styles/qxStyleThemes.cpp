// qxStyleThemes - themes, the themes document and theme packages.
#include "qxStyleThemes.h"
#include "qxKOVStyleStorage.h"
#include "qxXMLTemplates.h"
#include "qxVirtFileResSys.h"
#include "SysLog.h"
#include "qxCaseFolding.h"
#include "qxFileCopyUtils.h"
#include "qxFileUnzipper.h"
#include "qxFileZipper.h"
#include "qxIni.h"
#include "qxLog.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include "winShellFolders.h"
#include <algorithm>

namespace kov {

namespace {

// Keeps a sorted list of style themes and moves them between memory, INI documents and zip
// packages. ReadTheme and WriteTheme translate one theme from and to an INI object, and
// TStyleThemeManager loads and saves whole sections through them. ExportThemes gathers theme files
// and a Themes.ini in a temporary tree and zips it; ImportThemePackage unpacks such a tree, checks
// version and names, merges the themes into a list and then copies their style folders. Lookups
// are binary searches, so ordering and equality of keys both go through this comparison and the
// list must stay sorted by it.
int32_t CompareKeys(const UnicodeString& a, const UnicodeString& b)
{
    return CompareStr(a, b, true);
}

// Keeps empty pieces: "a,,b" gives three parts, and an empty text gives one empty part. ReadTheme
// relies on this when it takes parts[0] without a check.
void SplitAt(const UnicodeString& text, char16_t separator, std::vector<UnicodeString>& parts)
{
    parts.clear();
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == UnicodeString::npos ? at : at - start));
        if (at == UnicodeString::npos)
            return;
        start = at + 1;
    }
}

bool PathIsLink(const UnicodeString& path)
{
    UnicodeString target;
    bool junction = false;
    return ResolveReparsePoint(ExcludeTrailingBackslash(path), target, junction);
}

// Makes up the name only, ending in a separator so file names can be appended directly. The caller
// creates the folder and deletes it on each way out.
UnicodeString NewThemeTempFolder()
{
    TGUID g;
    CreateGUID(g);
    return GetTempFolder(true) + GUIDToString(g) + u"/";
}

// Lists a folder completely before the caller acts on it, so copying or recursion does not run
// inside the enumeration. A missing folder gives an empty list.
std::vector<TFileParams> ThemeFolderEntries(const UnicodeString& folder)
{
    std::vector<TFileParams> entries;
    if (!DirectoryExists(folder))
        return entries;
    try {
        EnumFolder(folder, u"*", [&](int32_t, const TFileParams& p, bool&) {
            entries.push_back(p);
            return true;
        });
    } catch (const std::exception&) {
        // An enumeration that breaks off yields nothing rather than a partial list.
        entries.clear();
    }
    return entries;
}

// Files of a theme's style folder as packages carry them: no sub-folders, links or the four
// kinds that never travel.
void CopyStyleFiles(const UnicodeString& source, const UnicodeString& target)
{
    for (const TFileParams& p : ThemeFolderEntries(source)) {
        const UnicodeString ext = ExtractFileExt(p.Name);
        if (p.IsFolder || (p.Attributes & 0x400) || SameText(ext, u".kovf") ||
            SameText(ext, u".kovstyle") || SameText(ext, u".kovtheme") || SameText(ext, u".effsrc"))
            continue;
        CopySingleFile(source + p.Name, target + p.Name, false, true, true);
    }
}

}  // namespace

// ---- one theme ----

TStyleThemeItem* TThemeItemEx::GetStyle(int32_t index) const
{
    return index >= 0 && index < GetStyleCount() ? Styles[size_t(index)].Get() : nullptr;
}

int32_t TThemeItemEx::IndexOfStyle(const UnicodeString& key) const
{
    for (size_t i = 0; i < Styles.size(); ++i)
        if (SameText(Styles[i]->Name, key))
            return int32_t(i);
    return -1;
}

// Appends without looking for an equal key. The list owns the entry; the returned pointer stays
// valid as long as the entry remains in the list.
TStyleThemeItem* TThemeItemEx::AddStyle(const UnicodeString& key)
{
    auto item = New<TStyleThemeItem>();
    item->Name = key;
    Styles.push_back(item);
    return item.Get();
}

int32_t TThemeItemEx::GetMinImageTotal() const
{
    // Each Min comes from a document and may be anywhere up to INT32_MAX; the sum saturates so
    // a theme asking for more pictures than can be counted still reads as "too many".
    int64_t total = 0;
    // Saturating at each step keeps the running total at INT32_MAX or below, so the next 64-bit
    // addition cannot overflow.
    for (const auto& s : Styles)
        total = std::min<int64_t>(total + s->Min, INT32_MAX);
    return int32_t(total);
}

// Group, Name and Folder are left as they are, so the theme keeps its place in a sorted list. The
// source must be a different object, because the own styles are cleared before the source's are
// read.
void TThemeItemEx::Assign(const TThemeItemEx& source)
{
    Styles.clear();
    for (const auto& s : source.Styles)
        AddStyle(s->Name);
    Extra = source.Extra;
    IsRandom = source.IsRandom;
    Caption = source.GetCaption();
    Author = source.Author;
    Comment = source.Comment;
}

// ---- reading and writing ----

TRef<TThemeItemEx> ReadTheme(TIniList* object, const UnicodeString& name,
                             const UnicodeString& group)
{
    auto theme = New<TThemeItemEx>(group, name);
    theme->Author = TIniList::ReadString(object, u"Author", UnicodeString());
    theme->Comment = TIniList::ReadString(object, u"Comment", UnicodeString());
    // The clamp bounds the loop below whatever the document claims; a missing or unreadable count
    // reads as 0.
    const int32_t count =
        std::clamp(TIniItem::GetInteger(TIniList::FindKey(object, u"Count"), 0), 0,
                   kMaxThemeEntries);
    std::vector<UnicodeString> parts, pair;
    for (int32_t k = 1; k <= count; ++k) {
        TIniItem* item = object->FindKeyNumbered(u"Item", k);
        // Gaps in the numbering are passed over, so the entries close up and may be fewer than
        // Count.
        if (!item)
            continue;
        // An item reads as key,Min|2,Max|5. The key comes first; the options may follow in either
        // order, and pieces that are not a name and a value are ignored.
        SplitAt(TIniItem::GetValue(item), u',', parts);
        TStyleThemeItem* entry = theme->AddStyle(parts[0]);
        for (size_t p = 1; p < parts.size(); ++p) {
            SplitAt(parts[p], u'|', pair);
            if (pair.size() != 2)
                continue;
            // Unreadable numbers become 0 and are then lifted, to 1 for Min and to the current Min
            // for Max.
            const int32_t value = StrToIntDef(Trim(pair[1]), 0);
            if (SameText(pair[0], u"Min"))
                entry->Min = std::max(value, 1);
            else if (SameText(pair[0], u"Max"))
                entry->Max = std::max(value, entry->Min);
        }
        // Repairs the range when Max came before a larger Min: for Max|2,Min|4 the maximum is
        // first set to 2 and is raised to 4 here.
        entry->Max = std::max(entry->Max, entry->Min);
    }
    theme->IsRandom = TIniList::ReadString(object, u"IsRandom", UnicodeString()) == u"1";
    // Counts above the entries mark them all.
    const int32_t n = theme->GetStyleCount();
    // The limit is the number of entries really read, not Count, so the marking loops stay inside
    // the list. First = 5 with two entries marks both.
    const int32_t first =
        std::clamp(TIniItem::GetInteger(TIniList::FindKey(object, u"First"), 0), 0, n);
    const int32_t last =
        std::clamp(TIniItem::GetInteger(TIniList::FindKey(object, u"Last"), 0), 0, n);
    for (int32_t i = 0; i < first; ++i)
        theme->Styles[size_t(i)]->IsFirst = true;
    // Counts backwards from the end: with four entries and Last = 1 only index 3 is marked. One
    // entry may be both first and last in a short theme.
    for (int32_t i = 0; i < last; ++i)
        theme->Styles[size_t(n - 1 - i)]->IsLast = true;
    return theme;
}

void WriteTheme(const TThemeItemEx& theme, TIniList* object)
{
    object->SetName(theme.Name);
    // Clearing first removes items of a longer earlier version that would otherwise stay behind
    // the new ones.
    object->Clear();
    TIniList::WriteString(object, u"Caption", theme.Caption);
    TIniList::WriteString(object, u"Count", IntToStr(theme.GetStyleCount()));
    if (!theme.Author.empty())
        TIniList::WriteString(object, u"Author", theme.Author);
    if (!theme.Comment.empty())
        TIniList::WriteString(object, u"Comment", theme.Comment);
    for (int32_t k = 0; k < theme.GetStyleCount(); ++k) {
        const TStyleThemeItem& s = *theme.Styles[size_t(k)];
        UnicodeString text = s.Name;
        // A minimum of 1 is left out. An entry with 2 to 5 pictures is written as key,Min|2,Max|5,
        // one with exactly 3 as key,Min|3, and ReadTheme then lifts the maximum to 3.
        if (s.Min > 1)
            text += u",Min|" + IntToStr(s.Min);
        // The maximum goes whenever it is above the minimum, so 1-4 reads back as 1-4.
        if (s.Max > s.Min)
            text += u",Max|" + IntToStr(s.Max);
        TIniList::WriteString(object, u"Item" + IntToStr(k + 1), text);
    }
    const int32_t n = theme.GetStyleCount();
    int32_t first = 0, last = 0;
    // Only the unbroken run at the start is counted, since the format stores a number and not a
    // mark for each entry; the loop below does the same from the end.
    while (first < n && theme.Styles[size_t(first)]->IsFirst)
        ++first;
    while (last < n && theme.Styles[size_t(n - 1 - last)]->IsLast)
        ++last;
    if (first > 0)
        TIniList::WriteString(object, u"First", IntToStr(first));
    if (last > 0)
        TIniList::WriteString(object, u"Last", IntToStr(last));
    TIniList::WriteString(object, u"IsRandom", theme.IsRandom ? u"1" : u"0");
}

// ---- the list ----

size_t TStyleThemeManager::LowerBound(const UnicodeString& key) const
{
    return size_t(std::lower_bound(Themes.begin(), Themes.end(), key,
                                   [](const TRef<TThemeItemEx>& t, const UnicodeString& k) {
                                       return CompareKeys(t->GetKey(), k) < 0;
                                   }) -
                  Themes.begin());
}

// Puts the theme at its sorted place without testing for an equal key; AddTheme makes that test
// first.
void TStyleThemeManager::Insert(TRef<TThemeItemEx> theme)
{
    const size_t at = LowerBound(theme->GetKey());
    Themes.insert(Themes.begin() + ptrdiff_t(at), std::move(theme));
}

TThemeItemEx* TStyleThemeManager::GetTheme(int32_t index) const
{
    return index >= 0 && index < GetThemeCount() ? Themes[size_t(index)].Get() : nullptr;
}

TThemeItemEx* TStyleThemeManager::FindTheme(const UnicodeString& key) const
{
    const size_t at = LowerBound(key);
    // The search can land on the next greater key, hence the second comparison for equality.
    return at < Themes.size() && CompareKeys(Themes[at]->GetKey(), key) == 0 ? Themes[at].Get()
                                                                             : nullptr;
}

// Returns how many themes the group has, even when that exceeds max; at most max pointers are
// written. A call with a null out just counts, so the caller can size the array first.
int32_t TStyleThemeManager::FindThemesInGroup(const UnicodeString& group, TThemeItemEx** out,
                                              int32_t max) const
{
    int32_t found = 0;
    for (const auto& t : Themes) {
        if (!SameText(t->Group, group))
            continue;
        if (out && found < max)
            out[found] = t.Get();
        ++found;
    }
    return found;
}

// Returns null and leaves the list unchanged when the key is already there. Otherwise the theme is
// stamped with CurrentFolder, by which SaveThemes can later select it.
TThemeItemEx* TStyleThemeManager::AddTheme(const UnicodeString& group, const UnicodeString& name,
                                           TIniObject* object)
{
    TRef<TThemeItemEx> theme = ReadTheme(object, name, group);
    if (FindTheme(theme->GetKey()))
        return nullptr;
    theme->Folder = CurrentFolder;
    // The pointer is taken before the reference is moved into the list, because the local one is
    // empty afterwards.
    TThemeItemEx* result = theme.Get();
    Insert(std::move(theme));
    return result;
}

bool TStyleThemeManager::RemoveTheme(const UnicodeString& key)
{
    const size_t at = LowerBound(key);
    if (at >= Themes.size() || CompareKeys(Themes[at]->GetKey(), key) != 0)
        return false;
    Themes.erase(Themes.begin() + ptrdiff_t(at));
    return true;
}

// Finds the theme by identity, not by key. It is taken out before its names change and put back
// afterwards, because changing a key in place would break the sort order that the searches need.
bool TStyleThemeManager::RenameTheme(TThemeItemEx* theme, const UnicodeString& group,
                                     const UnicodeString& name)
{
    auto it = std::find_if(Themes.begin(), Themes.end(),
                           [&](const TRef<TThemeItemEx>& t) { return t.Get() == theme; });
    if (it == Themes.end())
        return false;
    // This reference keeps the theme alive between the removal and the new insertion, so pointers
    // to it stay valid.
    TRef<TThemeItemEx> held = *it;
    Themes.erase(it);
    held->Group = group;
    held->Name = name;
    Insert(std::move(held));
    return true;
}

// The section holds group objects with theme objects inside. With replace, a theme of the same key
// gives way to the new one; without it the present one stays. The result counts themes put in,
// replacements included.
int32_t TStyleThemeManager::LoadThemes(TIniList* section, bool replace)
{
    if (!section)
        return 0;
    int32_t added = 0;
    for (TIniObject* g = section->GetFirstObject(); g; g = section->GetNextObject(g)) {
        for (TIniObject* t = g->GetFirstObject(); t; t = g->GetNextObject(t)) {
            const UnicodeString key = g->GetName() + u"|" + t->GetName();
            if (FindTheme(key)) {
                if (!replace)
                    continue;
                RemoveTheme(key);
            }
            if (TThemeItemEx* theme = AddTheme(g->GetName(), t->GetName(), t)) {
                ++added;
                const UnicodeString caption = TIniList::ReadString(t, u"Caption", UnicodeString());
                // An empty or missing caption is not set, leaving the theme with what it has by
                // default.
                if (!caption.empty())
                    theme->SetCaption(caption);
            }
        }
    }
    return added;
}

int32_t TStyleThemeManager::LoadThemesFromDocument(TIniFile* document)
{
    TIniSection* section = TIniFile::FindSection(document, u"Themes");
    if (!section)
        return 0;
    const UnicodeString version = TIniList::ReadString(section, u"minorversion", UnicodeString());
    // A document without a version is refused, and an unreadable version turns into INT32_MAX,
    // which is refused as too new.
    if (version.empty() || StrToIntDef(Trim(version), INT32_MAX) > Version)
        return 0;
    return LoadThemes(section, false);
}

int32_t TStyleThemeManager::LoadThemesFromFile(const UnicodeString& fileName)
{
    auto document = New<TIniFile>();
    // A file that cannot be loaded counts as one without themes, whether the loader reports it by
    // its result or by an exception.
    try {
        if (!document->LoadFromFile(fileName))
            return 0;
    } catch (const std::exception&) {
        return 0;
    }
    return LoadThemesFromDocument(document.Get());
}

// Fills the Themes section anew; writing the document to disk is left to the caller. The result
// tells whether a theme was chosen, and the section with its version is there either way.
bool TStyleThemeManager::SaveThemes(TIniFile* document, int32_t filter, const UnicodeString& value)
{
    TIniSection* section = document->ForceSection(u"Themes");
    section->Clear();
    TIniList::WriteString(section, u"minorversion", IntToStr(Version));
    bool any = false;
    for (const auto& t : Themes) {
        // Filter 0 takes all themes, 1 the one whose key equals value, 2 those of that group and 3
        // those loaded from that folder. Other numbers choose nothing.
        const bool chosen = filter == 0 || (filter == 1 && SameText(t->GetKey(), value)) ||
                            (filter == 2 && SameText(t->Group, value)) ||
                            (filter == 3 && SameText(t->Folder, value));
        if (!chosen)
            continue;
        // Themes of one group share a single group object, made when the first of them is met.
        TIniObject* group = section->FindObjectOfType(t->Group, u"grouptheme");
        if (!group)
            group = TIniObject::Create(section, t->Group, u"grouptheme");
        TIniObject* object = group->FindObjectOfType(t->Name, u"theme");
        if (!object)
            object = TIniObject::Create(group, t->Name, u"theme");
        WriteTheme(*t, object);
        any = true;
    }
    return any;
}

// ---- packages ----

void CopyThemeFolder(const UnicodeString& source, const UnicodeString& target)
{
    const UnicodeString src = IncludeTrailingBackslash(source);
    const UnicodeString dst = IncludeTrailingBackslash(target);
    ForceDirectories(dst);
    for (const TFileParams& p : ThemeFolderEntries(src)) {
        if (p.Attributes & 0x400)
            continue;
        if (p.IsFolder)
            CopyThemeFolder(src + p.Name, dst + p.Name);
        else
            CopySingleFile(src + p.Name, dst + p.Name, false, true, true);
    }
}

// The package holds Themes.ini at its root and the style files under group/theme/style. The result
// is false when the document, the archive or the final copy fails.
bool ExportThemes(const std::vector<TThemeItemEx*>& themes, const UnicodeString& packagePath,
                  int32_t version)
{
    const UnicodeString temp = NewThemeTempFolder();
    ForceDirectories(temp);
    auto document = New<TIniFile>();
    TIniSection* section = document->ForceSection(u"Themes");
    TIniList::WriteString(section, u"minorversion", IntToStr(version));
    for (TThemeItemEx* t : themes) {
        // Group and theme names become folders in the tree, so a theme whose names are unfit for
        // that is left out.
        if (!t || !IsSafeFolderName(t->Group) || !IsSafeFolderName(t->Name))
            continue;
        for (const auto& s : t->Styles) {
            if (!IsStyleGUIDText(s->Name))
                continue;
            const UnicodeString target = temp + t->Group + u"/" + t->Name + u"/" + s->Name + u"/";
            ForceDirectories(target);
            // The path is resolved for style.xml and then cut back to its folder, ending in a
            // separator as CopyStyleFiles needs.
            const UnicodeString source = ExtractFilePath(
                StylePathToNative(u"%store%\\Themes\\" + t->Group + u"\\" + t->Name + u"\\" +
                                  s->Name + u"\\style.xml"),
                true);
            CopyStyleFiles(source, target);
        }
        TIniObject* group = section->FindObjectOfType(t->Group, u"grouptheme");
        if (!group)
            group = TIniObject::Create(section, t->Group, u"grouptheme");
        TIniObject* object = group->FindObjectOfType(t->Name, u"theme");
        if (!object)
            object = TIniObject::Create(group, t->Name, u"theme");
        WriteTheme(*t, object);
    }
    bool ok = document->SaveToFile(temp + u"Themes.ini");
    const UnicodeString package = StylePathToNative(packagePath);
    // The archive is built in a second folder so that it is not inside the tree being packed. It
    // is copied to its destination only when complete, so a failed build does not touch a package
    // already there.
    const UnicodeString zipFolder = NewThemeTempFolder();
    ForceDirectories(zipFolder);
    const UnicodeString zipFile = zipFolder + ExtractFileName(package);
    try {
        auto zipper = New<TFileZipper>();
        ok = ok && zipper->ZipFolder(zipFile, temp, false);
        if (ok) {
            ForceDirectories(ExtractFilePath(package, false));
            ok = CopySingleFile(zipFile, package, false, true, true) == cfCopied;
        }
    } catch (const std::exception&) {
        ok = false;
    }
    // Reached after success and after a caught failure alike, so neither temporary folder is left
    // to the caller.
    DeleteFolder(temp);
    DeleteFolder(zipFolder);
    return ok;
}

// Leaves firstKey empty when the package is refused or declined. Up to the confirmation only the
// temporary folder is written; the list changes first, then the style folders on disk.
void ImportThemePackage(UnicodeString& firstKey, const UnicodeString& packagePath,
                        TStyleThemeManager& list, const UnicodeString& rootFolder,
                        const std::function<bool(const UnicodeString&)>& confirm,
                        const std::function<void(const UnicodeString&)>& tooNew,
                        std::vector<UnicodeString>* messages)
{
    // Each refusal goes to the log, and to the caller's list as well when one was given.
    auto refuse = [&](const UnicodeString& text) {
        if (messages)
            messages->push_back(text);
        GetLog()->WriteLine(u"Themes: " + text);
    };
    firstKey.clear();
    const UnicodeString temp = NewThemeTempFolder();
    ForceDirectories(temp);
    try {
        auto unzipper = New<TFileUnzipper>();
        unzipper->UnzipToFolder(StylePathToNative(packagePath), temp);
    } catch (const std::exception& e) {
        DeleteFolder(temp);
        refuse(u"the package " + packagePath + u" cannot be unpacked: " +
               UTF8ToUnicode(e.what()));
        return;
    }
    auto document = New<TIniFile>();
    if (!FileExists(temp + u"Themes.ini") || !document->LoadFromFile(temp + u"Themes.ini")) {
        DeleteFolder(temp);
        refuse(u"the package " + packagePath + u" holds no themes");
        return;
    }
    TIniSection* section = TIniFile::FindSection(document.Get(), u"Themes");
    // Here a missing version counts as 0 and is accepted, unlike in LoadThemesFromDocument, while
    // an unreadable one counts as too new.
    const int32_t version =
        StrToIntDef(Trim(TIniList::ReadString(section, u"minorversion", u"0")), INT32_MAX);
    if (version > list.Version) {
        if (tooNew)
            tooNew(IntToStr(version));
        DeleteFolder(temp);
        return;
    }
    // Group, theme and style names become folders: any that could leave the themes folder
    // drops its theme (and only it).
    for (TIniObject* g = section ? section->GetFirstObject() : nullptr; g;) {
        TIniObject* nextGroup = section->GetNextObject(g);
        for (TIniObject* t = g->GetFirstObject(); t;) {
            // The successor is fetched first because the object may be freed below, after which
            // the walk could not go on from it.
            TIniObject* next = g->GetNextObject(t);
            // The theme is parsed only to obtain its style names, which must be GUID texts because
            // they become folder names too.
            TRef<TThemeItemEx> probe = ReadTheme(t, t->GetName(), g->GetName());
            bool safe = IsSafeFolderName(g->GetName()) && IsSafeFolderName(t->GetName());
            for (const auto& s : probe->Styles)
                safe = safe && IsStyleGUIDText(s->Name);
            if (!safe) {
                refuse(u"theme \"" + probe->GetKey() + u"\" names a folder it may not; skipped");
                Free(t);
            }
            t = next;
        }
        g = nextGroup;
    }
    // A separate list of the package's themes shows which keys clash before the real list is
    // touched, and later drives the copying. Of duplicate keys in the package it keeps the first.
    auto scratch = New<TStyleThemeManager>(list.Version);
    scratch->LoadThemes(section, false);
    bool exists = false;
    for (int32_t i = 0; i < scratch->GetThemeCount(); ++i)
        exists = exists || list.FindTheme(scratch->GetTheme(i)->GetKey());
    // The question is asked once for the whole package, however many themes clash. Without a
    // confirm callback the existing themes are replaced.
    if (exists && confirm && !confirm(UnicodeString())) {
        DeleteFolder(temp);
        return;
    }
    list.LoadThemes(section, true);
    const UnicodeString root = IncludeTrailingBackslash(NormalizeSlashes(rootFolder));
    for (int32_t i = 0; i < scratch->GetThemeCount(); ++i) {
        TThemeItemEx* t = scratch->GetTheme(i);
        // The first key in the list's sort order, which need not be the first theme written in the
        // package.
        if (firstKey.empty())
            firstKey = t->GetKey();
        for (const auto& s : t->Styles) {
            const UnicodeString parts[] = {u"Themes", t->Group, t->Name, s->Name};
            UnicodeString target = root;
            bool linked = false;
            // Each level below the root is tested as the path grows, since a link at the group or
            // theme level would redirect the folders under it. The path is still completed after a
            // hit so that the message can show it whole.
            for (const UnicodeString& part : parts) {
                target += part + u"/";
                linked = linked || PathIsLink(target);
            }
            if (linked) {
                refuse(u"theme folder " + target + u" leads through a link; not copied");
                continue;
            }
            // The old folder goes first, so files the new version no longer has do not linger
            // among the copied ones.
            if (DirectoryExists(target))
                DeleteFolder(target);
            CopyThemeFolder(temp + t->Group + u"/" + t->Name + u"/" + s->Name, target);
        }
    }
    DeleteFolder(temp);
}

}  // namespace kov

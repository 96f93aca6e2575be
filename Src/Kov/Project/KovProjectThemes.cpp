// KovProjectThemes - the button themes a project uses, and their files.
#include "KovProjectThemes.h"
#include "KovDocBoxKeys.h"
#include "KovDocShowKeys.h"
#include "KovShowDocument.h"
#include "ProgramTypes.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovUtils.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include "winFileAPI.h"
#include <algorithm>

namespace kov {

namespace {

// Calls visit for the entries of folder but "." and "..", in listing order; nothing when it
// cannot be read.
template <class F>
void ListFolder(const UnicodeString& folder, F&& visit)
{
    // FindFirstFile already fills data with the first entry, hence the loop that tests at its end.
    // The handle is closed only after the last visit.
    TFindData data;
    TFindHandle h = FileAPI->FindFirstFile(IncludeTrailingBackslash(folder) + u"*", data);
    if (!h)
        return;
    do {
        if (data.Name != u"." && data.Name != u"..")
            visit(data);
    } while (FileAPI->FindNextFile(h, data));
    FileAPI->FindClose(h);
}

// The name comes from the document and is appended to the buttons folder, so it must be one plain
// path part: "aqua" passes, while "", "..", "a/b" and "C:x" do not.
bool IsThemeName(const UnicodeString& name)
{
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(u"/\\:") == UnicodeString::npos;
}

// The theme's folder when it is installed: a real folder (no link) below the buttons folder.
bool ThemeInstalled(const UnicodeString& folder)
{
    // INVALID_FILE_ATTRIBUTES has all bits set and says nothing about a folder, so it is ruled out
    // before the single bits are read.
    const uint32_t a = FileAPI->GetFileAttributes(folder);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) &&
           !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Walks the objects depth first, a parent's theme before those of its children. A null block adds
// nothing, so callers can pass the result of a section search unchecked. The depth limit bounds
// the recursion; objects nested deeper are ignored.
void CollectThemesLevel(TIniList* block, std::vector<UnicodeString>& list, int32_t depth)
{
    if (!block || depth >= kMaxObjectDepth)
        return;
    for (TIniObject* o = block->GetFirstObject(); o; o = block->GetNextObject(o)) {
        // Skips the objects inside the keyframe block as well.
        if (TIniItem::ValueEquals(o, u"KeyPoint", false))
            continue;
        // An empty value is collected too; CollectThemeFiles then counts it as a missing theme.
        if (TIniItem* key = FindDocKey(o, DocKey::ButtonTheme)) {
            const UnicodeString theme = TIniItem::GetValue(key);
            // The first spelling met is kept: "Glass" followed by "glass" leaves one entry,
            // "Glass".
            if (std::none_of(list.begin(), list.end(),
                             [&](const UnicodeString& t) { return SameText(t, theme); }))
                list.push_back(theme);
        }
        CollectThemesLevel(o, list, depth + 1);
    }
}

}  // namespace

void ListThemeNames(std::vector<UnicodeString>& list)
{
    list.clear();
    // Uses the same folder and link test as ThemeInstalled, so both agree on what a theme folder
    // is.
    ListFolder(GetKovProgram()->ButtonsFolder, [&](const TFindData& d) {
        if ((d.Attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(d.Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            list.push_back(d.Name);
    });
}

void CollectThemes(TIniList* block, std::vector<UnicodeString>& list)
{
    // The list is not cleared, which lets CollectThemeFiles gather the names of many sections in
    // one list.
    CollectThemesLevel(block, list, 0);
}

// Works in three steps: collect the theme names, turn them into installed folders, list the files
// of those folders. Entries already in files stay.
void CollectThemeFiles(std::vector<UnicodeString>& files, TIniFile* projectIni,
                       int32_t slideCount)
{
    if (!projectIni)
        return;
    TIniSection* main = TIniFile::FindSection(projectIni, u"Main");
    // Each slide and dialog is a section of its own: a count beyond the sections finds none.
    const int32_t sections = projectIni->SectionList() ? projectIni->SectionList()->Count() : 0;
    // Keeps the loop short when the number is far too large: 1000000 slides in a document of 12
    // sections gives 12 rounds. A negative count gives none.
    const int32_t count = std::min(slideCount, sections);
    const int32_t dialogs = std::min(
ReadDoc(main, DocKey::DialogCount), sections);
    std::vector<UnicodeString> themes;
    for (int32_t n = 1; n <= count; ++n)
        CollectThemes(projectIni->FindSectionNumbered(u"Slide", n), themes);
    CollectThemes(TIniFile::FindSection(projectIni, u"dialog_help"), themes);
    CollectThemes(TIniFile::FindSection(projectIni, u"dialog_startup"), themes);
    for (int32_t n = 1; n <= dialogs; ++n)
        CollectThemes(TIniFile::FindSection(projectIni, u"dialog_" + IntToStr(n) + u"_"), themes);
    // A project that names no theme gets no files at all, not even those of the default theme.
    if (themes.empty())
        return;
    // Sorting makes the order of the folders independent of which slide names a theme first.
    // Within a folder the files stay in listing order.
    std::sort(themes.begin(), themes.end(), [](const UnicodeString& a, const UnicodeString& b) {
        return FoldCaseFileName(a) < FoldCaseFileName(b);
    });
    const UnicodeString buttons = IncludeTrailingBackslash(GetKovProgram()->ButtonsFolder);
    std::vector<UnicodeString> folders;
    // With "glass" not installed, the themes "glass" and "old" give the folders "old" and then
    // "aqua", appended last. If "aqua" is itself in use and installed, hasDefault keeps it from
    // being added twice.
    bool missing = false, hasDefault = false;
    for (const UnicodeString& t : themes) {
        if (IsThemeName(t) && ThemeInstalled(buttons + t)) {
            folders.push_back(buttons + t);
            hasDefault = hasDefault || SameText(t, kDefaultButtonTheme);
        } else {
            missing = true;
        }
    }
    // Themes that are not installed are drawn with the default one.
    if (missing && !hasDefault)
        folders.push_back(buttons + kDefaultButtonTheme);
    for (const UnicodeString& folder : folders) {
        // The default folder was appended without a test, so it is checked here; if it is not
        // installed either, it adds nothing.
        if (!ThemeInstalled(folder))
            continue;
        ListFolder(folder, [&](const TFindData& d) {
            // Only files directly in the theme's folder are taken; sub-folders are not entered.
            if (!(d.Attributes & FILE_ATTRIBUTE_DIRECTORY))
                files.push_back(folder + u"/" + d.Name);
        });
    }
}

}  // namespace kov

// qxProjectIniUtils - small routines on project INI documents read outside the editor.
#include "qxProjectIniUtils.h"
#include "KovShowDocument.h"
#include "qxIni.h"
#include "qxStrings.h"
#include "qyFileUtils.h"
#include "qyTypes.h"

namespace kov {

namespace {

// Repairs absolute media paths in a project document after its folder moved, and gathers file
// names from a side INI file. Relocation runs from the document through its sections and nested
// object blocks down to single key values, and each value changes only if the file is gone from
// its old place and found in the new folder. Collecting is separate: it loads its own document and
// looks only at keys directly in the sections.
bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A path that names the same place from any folder: a drive path or a "/"-rooted one.
bool IsRootedLocalPath(const UnicodeString& p)
{
    // Something must follow the separator, so "C:\" alone does not count as a file path.
    if (p.size() > 3 && IsAsciiLetter(p[0]) && p[1] == u':' && IsPathDelimiter(p[2]))
        return true;
    return p.size() > 1 && p[0] == u'/' && p[1] != u'/';
}

// Folds only A to Z, and both texts must end together: "KeyPoint" matches "keypoint", "key" does
// not.
bool SameTextAscii(const UnicodeString& a, const char16_t* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return i == a.size() && !b[i];
}

}  // namespace

UnicodeString RelocatePath(const UnicodeString& path, const UnicodeString& folder)
{
    if (!IsRootedLocalPath(path) || FileExists(path))
        return path;
    const UnicodeString name = ExtractFileName(path);
    // A path ending in a separator has no last component to look for, so it stays as it is.
    if (name.empty())
        return path;
    const UnicodeString moved = IncludeTrailingBackslash(folder) + name;
    return FileExists(moved) ? moved : path;
}

void RelocateObjectPaths(TIniList* node, const UnicodeString& folder)
{
    if (!node)
        return;
    for (int32_t i = 0; i < node->Count(); ++i) {
        TIniItem* item = node->Items(i);
        if (!item->IsKey())
            continue;
        const UnicodeString value = TIniItem::GetValue(item);
        // Every key value passes through here, not just known path keys; ordinary text fails the
        // rooted-path test and comes back unchanged.
        const UnicodeString moved = RelocatePath(value, folder);
        if (moved != value)
            TIniItem::SetValue(item, moved);
    }
    // Skipping a key point also skips whatever is nested in it.
    for (TIniObject* obj = node->GetFirstObject(); obj; obj = node->GetNextObject(obj))
        if (!SameTextAscii(obj->GetName(), u"keypoint"))
            RelocateObjectPaths(obj, folder);
}

void RelocateProjectPaths(TIniFile* ini, const UnicodeString& projectFile)
{
    if (!ini || !FileExists(projectFile) || ReadDoc(ini, DocKey::Layout) <= 9)
        return;
    const UnicodeString folder = ExtractFilePath(projectFile, true);
    TSectionList* sections = ini->SectionList();
    for (int32_t i = 0; i < sections->Count(); ++i)
        RelocateObjectPaths(sections->GetSection(i), folder);
}

UnicodeString ValueAfterEquals(const UnicodeString& text)
{
    // Only the first "=" splits, so "x=a=b" gives "a=b".
    const size_t eq = text.find(u'=');
    return eq == UnicodeString::npos ? text : text.substr(eq + 1);
}

void CollectListedFiles(const UnicodeString& fileName, TStringList* list)
{
    if (fileName.empty() || !list || !FileExists(fileName))
        return;
    auto ini = New<TIniFile>();
    if (!ini->LoadFromFile(fileName))
        return;
    TSectionList* sections = ini->SectionList();
    for (int32_t i = 0; i < sections->Count(); ++i) {
        TIniSection* section = sections->GetSection(i);
        for (int32_t k = 0; k < section->Count(); ++k) {
            TIniItem* item = section->Items(k);
            // The name may hold the mark anywhere, in this exact case. Repeated files are passed
            // to the list each time they occur.
            if (item->IsKey() && item->GetName().find(u"flnm_") != UnicodeString::npos)
                list->Add(ValueAfterEquals(TIniItem::GetValue(item)));
        }
    }
}

}  // namespace kov

// KovDuplicateHelper - unique names for files gathered into one folder.
#include "KovDuplicateHelper.h"
#include "GetProjFiles.h"
#include "qxIni.h"
#include "qxKovPathMacros.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <unordered_set>

namespace kov {

namespace {

UnicodeString ForwardSlashes(UnicodeString s)
{
    for (char16_t& c : s)
        if (c == u'\\')
            c = u'/';
    return s;
}

// A key line cannot hold a line break: such a path is counted but gets no entry.
bool CanBeKey(const UnicodeString& name)
{
    return !name.empty() && name.find_first_of(u"\r\n") == UnicodeString::npos;
}

void AppendExactKey(TIniList* section, const UnicodeString& name, const UnicodeString& value)
{
    if (!CanBeKey(name))
        return;
    // Appended, not looked up: a key differing only in case from another is a key of its own.
    auto* item = new TIniItem();
    item->SetName(name);
    TIniItem::SetValue(item, value);
    if (!section->Insert(section->KeyInsertPos(), item))
        Free(item);
}

}  // namespace

UnicodeString SameFileKey(const UnicodeString& entry)
{
    UnicodeString name, suffix;
    SplitFileSuffix(entry, name, suffix);
    name = ForwardSlashes(name);
    const UnicodeString expanded = ExpandPathMacros(name);
    if (PathRootLength(expanded) == 1 && FileExists(expanded))
        return GetTrueCasePath(u"", expanded) + suffix;
    return name + suffix;
}

std::vector<UnicodeString> TKovDuplicateHelper::UniqueList(const std::vector<UnicodeString>& list)
{
    std::vector<UnicodeString> result;
    std::unordered_set<UnicodeString> seen;
    for (const UnicodeString& entry : list)
        if (seen.insert(SameFileKey(entry)).second)
            result.push_back(entry);
    return result;
}

TIniFile* TKovDuplicateHelper::Result()
{
    if (!FResult)
        FResult = New<TIniFile>();
    return FResult.Get();
}

int32_t TKovDuplicateHelper::ResolveDuplicateNames(const std::vector<UnicodeString>& files)
{
    FCounts.clear();
    FCounts.reserve(files.size());
    TIniSection* section = Result()->ForceSection(u"Files");
    std::vector<UnicodeString> names;
    names.reserve(files.size());
    for (const UnicodeString& path : files) {
        names.push_back(ExtractFileName(ForwardSlashes(path)));
        ++FCounts[FoldCaseFileName(names.back())];
    }
    std::unordered_set<UnicodeString> used;
    std::vector<UnicodeString> newNames(files.size());
    int32_t renamed = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // A path that names no file (empty, or a folder's "/") is never gathered: no new name.
        if (names[i].empty())
            continue;
        const UnicodeString folded = FoldCaseFileName(names[i]);
        const int32_t count = FCounts[folded];
        if (count < 2 || used.insert(folded).second) {
            used.insert(folded);
            continue;
        }
        ++renamed;
        const UnicodeString ext = ExtractFileExt(names[i]);
        const UnicodeString base = names[i].substr(0, names[i].size() - ext.size());
        // Each try is either a name among the files or one given out: the loop ends within
        // files.size() more numbers.
        int32_t k = count;
        UnicodeString candidate;
        for (;; ++k) {
            candidate = base + u"_" + IntToStr(k) + ext;
            const UnicodeString f = FoldCaseFileName(candidate);
            if (!FCounts.contains(f) && !used.contains(f))
                break;
        }
        used.insert(FoldCaseFileName(candidate));
        newNames[i] = candidate;
    }
    // Paths whose entries a case-blind lookup of another path would reach.
    std::unordered_set<UnicodeString> renamedPaths, keptPaths;
    for (size_t i = 0; i < files.size(); ++i)
        (newNames[i].empty() ? keptPaths : renamedPaths).insert(FoldCaseFileName(files[i]));
    for (size_t i = 0; i < files.size(); ++i) {
        if (!newNames[i].empty())
            AppendExactKey(section, files[i], newNames[i]);
        else if (renamedPaths.contains(FoldCaseFileName(files[i])))
            AppendExactKey(section, files[i], names[i]);
    }
    return renamed;
}

void TKovDuplicateHelper::Dispose()
{
    FCounts.clear();
    FResult.Reset();
    TRefObject::Dispose();
}

}  // namespace kov

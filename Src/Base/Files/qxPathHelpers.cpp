// qxPathHelpers - small routines on path strings shared by text macros, file access and the
// options that start external programs.
#include "qxPathHelpers.h"
#include "qxDateUtils.h"
#include "qxFileUtils.h"
#include "qxLists.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include "qyStringUtils.h"

namespace kov {

namespace {

inline bool PHIsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// The 0-based index of the last separator before the last character, or npos.
size_t PHLastInnerSeparator(const UnicodeString& path)
{
    if (path.size() < 2)
        return UnicodeString::npos;
    for (size_t i = path.size() - 1; i-- > 0;)
        if (PHIsSeparator(path[i]))
            return i;
    return UnicodeString::npos;
}

// The folder part in the form folders compare in: upper case, "/" for either separator.
UnicodeString PHFolderKey(const UnicodeString& path)
{
    UnicodeString folder = UpperCase(ExtractFilePath(path, false));
    for (char16_t& c : folder)
        if (c == u'\\')
            c = u'/';
    return folder;
}

}  // namespace

UnicodeString ExtractLastPathPart(const UnicodeString& path)
{
    if (path.empty())
        return {};
    size_t end = path.size();
    if (PHIsSeparator(path[end - 1]))
        --end;
    size_t start = end;
    while (start > 0 && !PHIsSeparator(path[start - 1]))
        --start;
    return path.substr(start, end - start);
}

UnicodeString ExtractParentPath(const UnicodeString& path, bool keepSeparator)
{
    const size_t i = PHLastInnerSeparator(path);
    if (i == UnicodeString::npos)
        return {};
    return path.substr(0, keepSeparator ? i + 1 : i);
}

bool UnquoteString(UnicodeString& s)
{
    if (s.size() < 2 || s.front() != u'"' || s.back() != u'"')
        return false;
    s = s.substr(1, s.size() - 2);
    return true;
}

UnicodeString ShortenToBaseFolder(const UnicodeString& base, const UnicodeString& path)
{
    UnicodeString p = path;
    UnquoteString(p);
    if (PHFolderKey(p) == PHFolderKey(base))
        return ExtractFileName(p);
    return p;
}

UnicodeString ResolveCommandPath(const UnicodeString& base, const UnicodeString& commandLine)
{
    size_t i = 0;
    while (i < commandLine.size() && commandLine[i] <= 32)
        ++i;
    UnicodeString token;
    if (i < commandLine.size() && commandLine[i] == u'"') {
        const size_t end = commandLine.find(u'"', i + 1);
        token = commandLine.substr(i + 1, end == UnicodeString::npos ? UnicodeString::npos
                                                                     : end - i - 1);
    } else {
        size_t end = i;
        while (end < commandLine.size() && commandLine[end] > 32)
            ++end;
        token = commandLine.substr(i, end - i);
    }
    // The platform's separator is written: these paths are handed to the system.
    return ResolveRelative(ExtractFilePath(base, false), token, PathDelim);
}

void FindNewestSubfolder(const UnicodeString& folder, const UnicodeString& fileName,
                         const TAddNameFunc& addName, int32_t& index)
{
    index = -1;
    // The list does not own its entries: they go with it however the walk ends.
    struct TEntries {
        TRef<TList> List = New<TList>();
        ~TEntries() { List->FreeAll(); }
    } entries;
    try {
        ListFolderItems(folder, *entries.List);
    } catch (const EFolderError&) {
        return;
    }
    bool found = false;
    TSystemTime newest{};
    for (int32_t i = 0; i < entries.List->Count(); ++i) {
        const auto* info = static_cast<const TFileInfo*>(entries.List->Get(i));
        if (!info || !info->Params.IsFolder)
            continue;
        if (!FileExists(ConcatPath(ConcatPath(folder, info->Params.Name), fileName)))
            continue;
        const int32_t added = addName ? addName(info->Params.Name) : -1;
        if (!found || CompareDateTime(info->Params.Created, newest) > 0) {
            found = true;
            newest = info->Params.Created;
            index = added;
        }
    }
}

}  // namespace kov

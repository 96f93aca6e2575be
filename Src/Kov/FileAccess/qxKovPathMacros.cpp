// qxKovPathMacros - the macros of file names: store macros and the project's folder macros.
#include "qxKovPathMacros.h"
#include "qxVirtFileResSys.h"
#include "SysLock.h"
#include "qxCaseFolding.h"
#include "qxFileUtils.h"
#include "qyFileUtils.h"

namespace kov {

namespace {

TSysLock gTableLock = nullptr;
TPathModifiersList gTable;  // guarded by gTableLock

TPathModifierItem NormalizedItem(const UnicodeString& env, const UnicodeString& path, bool def)
{
    TPathModifierItem item;
    item.Env = FoldCaseFileName(env);
    UnicodeString p = path;
    if (!p.empty() && IsPathDelimiter(p.back()))
        p.pop_back();
    ExpandMacros(p, true);
    p = ResolveRelative(ExcludeTrailingBackslash(AppPath), NormalizeSlashes(p));
    item.Path = NormalizeSlashes(p);
    item.Def = def;
    return item;
}

// The folder a store macro leads to below the resource tree's root; empty for other tokens.
bool StoreMacroFolder(const UnicodeString& foldedToken, UnicodeString& folder)
{
    if (foldedToken == u"%store%")
        folder.clear();
    else if (foldedToken == u"%styles%")
        folder = u"Slide Styles/";
    else if (foldedToken == u"%effects%")
        folder = u"Transitions/";
    else
        return false;
    return true;
}

UnicodeString FilePart(const UnicodeString& name)
{
    const size_t bar = name.find(u'|');
    return bar == UnicodeString::npos ? name : name.substr(0, bar);
}

}  // namespace

void EnterPathMacroLock()
{
    EnterSysLock(gTableLock);
}

void LeavePathMacroLock()
{
    LeaveSysLock(gTableLock);
}

UnicodeString ExpandPathMacros(const UnicodeString& name)
{
    UnicodeString result = name;
    size_t position = 0;
    while (true) {
        const size_t open = result.find(u'%', position);
        if (open == UnicodeString::npos)
            return result;
        const size_t close = result.find(u'%', open + 1);
        if (close == UnicodeString::npos)
            return result;
        const UnicodeString token = FoldCaseFileName(result.substr(open, close - open + 1));
        position = close + 1;
        UnicodeString folder;
        if (StoreMacroFolder(token, folder)) {
            // The rest of the name after the macro and its separator, below the tree's root.
            size_t restStart = close + 1;
            if (restStart < result.size() && IsPathDelimiter(result[restStart]))
                ++restStart;
            const UnicodeString path = folder + result.substr(restStart);
            const size_t bar = path.find(u'|');
            const UnicodeString file = bar == UnicodeString::npos ? path : path.substr(0, bar);
            const UnicodeString qualifier =
                bar == UnicodeString::npos ? UnicodeString() : path.substr(bar);
            // A store name that leaves the tree names nothing.
            UnicodeString clean;
            if (!CleanRelativeName(file, clean))
                return {};
            const UnicodeString resolved = ResolveResourcePath(clean);
            if (resolved.empty())
                return {};
            return resolved + qualifier;
        }
        // The entries of the macro, taken under the lock; the disk is asked outside it.
        std::vector<TPathModifierItem> entries;
        {
            TPathMacroLockScope lock;
            for (const TPathModifierItem& item : gTable.Items)
                if (item.Env == token)
                    entries.push_back(item);
        }
        const UnicodeString before = result.substr(0, open);
        const UnicodeString after = result.substr(close + 1);
        const TPathModifierItem* chosen = nullptr;
        for (const TPathModifierItem& item : entries) {
            if (FileExists(FilePart(before + item.Path + after))) {
                chosen = &item;
                break;
            }
            if (item.Def)
                chosen = &item;
        }
        if (chosen) {
            result = before + chosen->Path + after;
            position = open + chosen->Path.size();
        }
    }
}

bool FileExistsExpanded(const UnicodeString& name)
{
    const UnicodeString expanded = ExpandPathMacros(name);
    // Never the current folder: a name that is still relative names nothing on disk.
    return !expanded.empty() && !IsVirtualRelative(expanded) && FileExists(expanded);
}

void SetPathModifiers(const TPathModifiersList& list)
{
    TPathMacroLockScope lock;
    gTable = list;
}

void GetPathModifiers(TPathModifiersList& list)
{
    TPathMacroLockScope lock;
    ClearPathModifiers(list);
    for (const TPathModifierItem& item : gTable.Items)
        AddPathModifier(list, item.Env, item.Path, item.Def);
}

int32_t AddPathModifier(TPathModifiersList& list, const UnicodeString& env,
                        const UnicodeString& path, bool def)
{
    list.Items.push_back(NormalizedItem(env, path, def));
    return list.Count() - 1;
}

bool InsertPathModifier(TPathModifiersList& list, int32_t index, const UnicodeString& env,
                        const UnicodeString& path, bool def)
{
    if (index < 0 || index > list.Count())
        return false;
    list.Items.insert(list.Items.begin() + index, NormalizedItem(env, path, def));
    return true;
}

void ClearPathModifiers(TPathModifiersList& list)
{
    list.Items.clear();
    list.Items.shrink_to_fit();
}

void InitPathMacrosTable()
{
    InitSysLock(gTableLock);
    TPathModifiersList defaults;
    AddPathModifier(defaults, u"%styles%", u"All\\Themes", false);
    AddPathModifier(defaults, u"%styles%", u"%LOCALAPPDATA%\\Harbel\\Styles", true);
    AddPathModifier(defaults, u"%effects%", u"All\\Effects", false);
    AddPathModifier(defaults, u"%effects%", u"%LOCALAPPDATA%\\Harbel\\Effects", true);
    SetPathModifiers(defaults);
}

void FinishPathMacrosTable()
{
    TPathMacroLockScope lock;
    ClearPathModifiers(gTable);
}

}  // namespace kov

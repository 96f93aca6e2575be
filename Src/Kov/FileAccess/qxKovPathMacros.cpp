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

// The folder a store macro (with its percent signs, compared ignoring case as file names are)
// leads to below the resource tree's root; null for other tokens.
const char16_t* StoreMacroFolderOf(std::u16string_view token)
{
    static constexpr std::u16string_view kMacros[] = {u"%store%", u"%styles%", u"%effects%"};
    static constexpr const char16_t* kFolders[] = {u"", u"Slide Styles/", u"Transitions/"};
    // Letters beyond ASCII may fold onto ASCII ones: such a token is folded as a whole.
    const auto foldedMatch = [&]() -> const char16_t* {
        const UnicodeString folded = FoldCaseFileName(UnicodeString(token));
        for (size_t m = 0; m < std::size(kMacros); ++m)
            if (folded == kMacros[m])
                return kFolders[m];
        return nullptr;
    };
    // The macros differ in length (7, 8, 9): only the one of the token's length can match.
    const size_t m = token.size() - 7;
    if (token.size() < 7 || m >= std::size(kMacros)) {
        for (char16_t c : token)
            if (c >= 0x80)
                return foldedMatch();
        return nullptr;
    }
    const std::u16string_view word = kMacros[m];
    for (size_t i = 0; i < token.size(); ++i) {
        const char16_t c = token[i];
        if (c >= 0x80)
            return foldedMatch();
        if ((c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c) != word[i]) {
            for (size_t j = i + 1; j < token.size(); ++j)
                if (token[j] >= 0x80)
                    return foldedMatch();
            return nullptr;
        }
    }
    return kFolders[m];
}

// A store name: the folder of its macro and the rest of the name from restStart (the separator
// after the macro dropped), resolved through the resource chain; the qualifier after "|" kept.
// Empty when the name leaves the tree or resolves to nothing. wholeName: the name is the store
// name itself (the macro first), so its answer is remembered under the name as asked.
UnicodeString ExpandStoreName(const char16_t* folder, const UnicodeString& name, size_t restStart,
                              TResolvedFile* file, bool wholeName)
{
    if (restStart < name.size() && IsPathDelimiter(name[restStart]))
        ++restStart;
    const size_t bar = name.find(u'|', restStart);
    const size_t fileEnd = bar == UnicodeString::npos ? name.size() : bar;
    // A store name that leaves the tree names nothing. (The parts go to the lambda as one
    // reference, so the function object holding it needs no memory of its own.)
    const struct {
        const char16_t* Folder;
        const UnicodeString& Name;
        size_t Start, End;
    } part{folder, name, restStart, fileEnd};
    auto prepare = [&part](UnicodeString& clean) {
        UnicodeString path = part.Folder;
        path.append(part.Name, part.Start, part.End - part.Start);
        return CleanRelativeName(path, clean);
    };
    UnicodeString resolved;
    if (wholeName && bar == UnicodeString::npos) {
        resolved = ResolveKeyedResourcePath(name, prepare, file);
    } else {
        UnicodeString clean;
        if (!prepare(clean)) {
            if (file)
                *file = TResolvedFile();
            return {};
        }
        resolved = ResolvePreparedResourcePath(clean, file);
    }
    if (resolved.empty())
        return {};
    if (bar != UnicodeString::npos)
        resolved.append(name, bar);
    return resolved;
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
    return ExpandPathMacros(name, nullptr);
}

UnicodeString ExpandPathMacros(const UnicodeString& name, TResolvedFile* file)
{
    if (file)
        *file = TResolvedFile();
    // A store macro at the start, the usual shape of a resource name: the rest goes through
    // the chain as it is, without a copy of the whole name first.
    if (!name.empty() && name[0] == u'%') {
        const size_t close = name.find(u'%', 1);
        if (close != UnicodeString::npos) {
            const char16_t* folder = StoreMacroFolderOf(std::u16string_view(name).substr(0, close + 1));
            if (folder)
                return ExpandStoreName(folder, name, close + 1, file, true);
        }
    }
    UnicodeString result = name;
    size_t position = 0;
    while (true) {
        const size_t open = result.find(u'%', position);
        if (open == UnicodeString::npos)
            return result;
        const size_t close = result.find(u'%', open + 1);
        if (close == UnicodeString::npos)
            return result;
        position = close + 1;
        if (const char16_t* folder =
                StoreMacroFolderOf(std::u16string_view(result).substr(open, close - open + 1)))
            return ExpandStoreName(folder, result, close + 1, file, false);
        const UnicodeString token = FoldCaseFileName(result.substr(open, close - open + 1));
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

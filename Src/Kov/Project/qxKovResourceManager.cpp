// qxKovResourceManager - the resource files of a project's transitions.
#include "qxKovResourceManager.h"
#include "KovObjectUtils.h"
#include "qxCaseFolding.h"
#include "qxFileCopyUtils.h"
#include "qxIni.h"
#include "qxKovEffects.h"
#include "qxKovUtils.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace kov {

namespace {

constexpr const char16_t* kStoreMacro = u"%store%";

UnicodeString SlashPath(UnicodeString s)
{
    std::replace(s.begin(), s.end(), u'\\', u'/');
    return s;
}

// A plain relative path: no root, no empty, "." or ".." component, no control character.
bool PlainRelativePath(const UnicodeString& rest)
{
    if (rest.empty() || rest[0] == u'/')
        return false;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(u'/', start);
        if (end == UnicodeString::npos)
            end = rest.size();
        const UnicodeString part = rest.substr(start, end - start);
        if (part.empty() || part == u"." || part == u"..")
            return false;
        for (char16_t c : part)
            if (c < 32 || c == 127)
                return false;
        start = end + 1;
    }
    return true;
}

// The part of ref below folder, when ref lies below it and that part is a plain relative
// path: no root, no empty, "." or ".." component, no control character. Clipboard text comes
// from any program: only such a part may lead to a copy into the resources folder.
bool RestBelowFolder(const UnicodeString& ref, const UnicodeString& folder, UnicodeString& rest)
{
    UnicodeString f = SlashPath(folder);
    while (f.size() > 1 && f.back() == u'/')
        f.pop_back();
    if (f.empty() || PathRootLength(f) == 0)
        return false;
    const UnicodeString r = SlashPath(ref);
    if (r.size() <= f.size() + 1 || r.compare(0, f.size(), f) != 0 ||
        (r[f.size()] != u'/' && f.back() != u'/'))
        return false;
    rest = r.substr(f.back() == u'/' ? f.size() : f.size() + 1);
    if (rest.empty() || rest[0] == u'/')
        return false;
    return PlainRelativePath(rest);
}

// The part after "%store%" and a separator, any case; false for other references.
bool StoreRest(const UnicodeString& ref, UnicodeString& rest)
{
    const size_t n = 7;
    if (ref.size() <= n + 1 || LowerCase(ref.substr(0, n)) != kStoreMacro ||
        (ref[n] != u'/' && ref[n] != u'\\'))
        return false;
    rest = SlashPath(ref.substr(n + 1));
    return PlainRelativePath(rest);
}

std::string RealPathOf(const UnicodeString& path)
{
    char* r = realpath(UnicodeToUTF8(path).c_str(), nullptr);
    if (!r)
        return {};
    std::string s(r);
    std::free(r);
    return s;
}

// Whether the two files hold the same bytes.
bool SameFileBytes(const UnicodeString& a, const UnicodeString& b)
{
    std::ifstream fa(UnicodeToUTF8(a), std::ios::binary), fb(UnicodeToUTF8(b), std::ios::binary);
    if (!fa || !fb)
        return false;
    fa.seekg(0, std::ios::end);
    fb.seekg(0, std::ios::end);
    if (fa.tellg() != fb.tellg())
        return false;
    fa.seekg(0);
    fb.seekg(0);
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (fa && fb) {
        fa.read(ba.data(), std::streamsize(ba.size()));
        fb.read(bb.data(), std::streamsize(bb.size()));
        const std::streamsize n = fa.gcount();
        if (n != fb.gcount() || std::memcmp(ba.data(), bb.data(), size_t(n)) != 0)
            return false;
        if (n == 0)
            break;
    }
    return true;
}

// "dir/name_k.ext" for "dir/name.ext".
UnicodeString NumberedName(const UnicodeString& rest, int32_t k)
{
    const size_t slash = rest.rfind(u'/');
    const size_t dot = rest.rfind(u'.');
    const size_t at = dot == UnicodeString::npos || (slash != UnicodeString::npos && dot < slash)
                          ? rest.size()
                          : dot;
    return rest.substr(0, at) + u"_" + IntToStr(k) + rest.substr(at);
}

}  // namespace

UnicodeString PlaceInStore(const UnicodeString& from, const UnicodeString& store,
                           const UnicodeString& target)
{
    if (store.empty() || target.empty())
        return {};
    for (int32_t k = 1; k <= kMaxStoreNameTries; ++k) {
        const UnicodeString rest = k == 1 ? target : NumberedName(target, k);
        const UnicodeString to = ConcatPath(store, rest);
        if (FileExists(to)) {
            if (SameFileBytes(from, to))
                return rest;
            continue;
        }
        const UnicodeString folder = ExtractFilePath(to, false);
        if (!ForceDirectories(folder))
            return {};
        const std::string root = RealPathOf(store), real = RealPathOf(folder);
        if (root.empty() || real.empty() ||
            (real != root && real.compare(0, root.size() + 1, root + "/") != 0))
            return {};
        try {
            if (CopySingleFile(from, to, false, true, false) != cfCopied)
                return {};
        } catch (const TCommonException&) {
            return {};
        }
        return rest;
    }
    return {};
}

void RewriteToResourceForm(TIniList* container, TIniList* clips, const UnicodeString& resources)
{
    if (!container || resources.empty())
        return;
    auto scanner = New<TKovFileScanner>();
    scanner->OnFile = [&](TKovFileScanner*, TIniObject*, UnicodeString& name, bool& changed,
                          bool, bool) {
        UnicodeString rest;
        if (!StoreRest(name, rest))
            return;
        const UnicodeString full = ConcatPath(resources, rest);
        if (FileExists(full)) {
            name = full;
            changed = true;
        }
    };
    scanner->ScanObjects(container, clips, false);
}

void RebaseStoreReferences(TIniList* container, TIniList* clips, const UnicodeString& source,
                           const UnicodeString& resources,
                           const std::function<UnicodeString(const UnicodeString&)>& remap)
{
    if (!container)
        return;
    auto scanner = New<TKovFileScanner>();
    scanner->OnFile = [&](TKovFileScanner*, TIniObject*, UnicodeString& name, bool& changed,
                          bool, bool) {
        UnicodeString rest;
        if (!RestBelowFolder(name, source, rest))
            return;
        const UnicodeString target = remap ? remap(rest) : rest;
        if (target.empty())
            return;
        // The file is looked for under its old place and stored under its new one: a
        // target holding other bytes is never overwritten nor taken for the file, the copy
        // then goes to the next free "name_2.ext"; a failed copy keeps the old reference.
        // A file that is not there is only renamed: its reference reads as the store's.
        const UnicodeString from = ConcatPath(source, rest);
        UnicodeString stored = target;
        if (!resources.empty() && FileExists(from)) {
            stored = PlaceInStore(from, resources, target);
            if (stored.empty())
                return;
        }
        name = UnicodeString(kStoreMacro) + u"/" + stored;
        changed = true;
    };
    scanner->ScanObjects(container, clips, false);
}


void TKOVResourceManager::FilesMoved(const UnicodeString& from, const UnicodeString& to)
{
    for (UnicodeString& f : FFiles)
        if (f.size() >= from.size() && SameText(f.substr(0, from.size()), from))
            f = to + f.substr(from.size());
}

void TKOVResourceManager::RegisterEntry(TEffectProp* entry, int32_t value,
                                        const UnicodeString& folder)
{
    if (entry)
        FRegistered.push_back(entry->GetName() + u"|" + IntToStr(value) + u"|" + folder);
}

int32_t TKOVResourceManager::RewritePaths(TIniList* list, const UnicodeString& folder,
                                          const UnicodeString& macro)
{
    if (!list || folder.empty())
        return 0;
    int32_t changed = 0;
    for (int32_t i = 0; i < list->Count(); ++i) {
        TIniItem* item = list->Items(i);
        if (item->Is<TIniList>()) {
            changed += RewritePaths(static_cast<TIniList*>(item), folder, macro);
            continue;
        }
        if (!item->IsKey())
            continue;
        const UnicodeString v = TIniItem::GetValue(item);
        if (v.size() >= folder.size() && SameText(v.substr(0, folder.size()), folder)) {
            TIniItem::SetValue(item, macro + v.substr(folder.size()));
            ++changed;
        }
    }
    return changed;
}

void ResolveEffectRefs(TEffectProp* entry, TIniList* tracks, const UnicodeString& folder)
{
    if (!entry || folder.empty())
        return;
    for (int32_t v = 0; v < entry->GetVariantCount(); ++v)
        RewriteToResourceForm(entry->GetEffectObject(v, false), tracks, folder);
}

void CopyEffectFilesToStore(TEffectProp* entry, TIniList* tracks, const UnicodeString& source,
                            const UnicodeString& store)
{
    if (!entry || store.empty())
        return;
    const UnicodeString name = entry->Obj ? entry->Obj->GetName() : entry->GetName();
    if (name.empty() || name == u"." || name == u".." ||
        name.find_first_of(u"/\\:") != UnicodeString::npos)
        return;
    const UnicodeString folder = u"Transitions/" + name + u"/";
    auto remap = [&folder](const UnicodeString& rest) {
        if (rest.size() > folder.size() && rest.compare(0, folder.size(), folder) == 0)
            return rest;
        return folder + ExtractFileName(rest);
    };
    for (int32_t v = 0; v < entry->GetVariantCount(); ++v)
        RebaseStoreReferences(entry->GetEffectObject(v, false), tracks, source, store, remap);
}

}  // namespace kov

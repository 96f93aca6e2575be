// qxKovResourceManager - the resource files of a project's transitions.
#include "qxKovResourceManager.h"
#include "KovShowDocument.h"
#include "KovObjectUtils.h"
#include "KovObjectUtilsLite.h"
#include "qxCaseFolding.h"
#include "qxFileCopyUtils.h"
#include "qxIni.h"
#include "qxKovEffects.h"
#include "qxKovPathMacros.h"
#include "qxKovUtils.h"
#include "qxStringUtils.h"
#include "qxVirtFileResSys.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace kov {

namespace {

// Kept in lower case because StoreRest lower-cases the reference before comparing. Its length of 7
// is written out again as n in StoreRest and IsStoreReference, so the three must change together.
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
    // The bound is <= so that a trailing separator is noticed: for "a/" the first round ends at 1,
    // start becomes 2, which equals the size, and the empty last part is refused. For "a" start
    // becomes 2, past the size of 1, and the loop ends.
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
    // Trailing separators go, but a lone "/" stays, since it is the root itself and stands for
    // every absolute reference.
    while (f.size() > 1 && f.back() == u'/')
        f.pop_back();
    if (f.empty() || PathRootLength(f) == 0)
        return false;
    const UnicodeString r = SlashPath(ref);
    // The character after the prefix must be a separator, so that folder "/res" takes "/res/a.png"
    // (r[4] is '/', rest "a.png") but not "/resort/a.png" (r[4] is 'o'). When the folder is "/",
    // the prefix already ends with the separator and nothing more is skipped. The comparison
    // respects case.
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
    // At least one character has to follow the separator. "%STORE%\img\a.png" gives "img/a.png";
    // "%store%/" alone is refused.
    if (ref.size() <= n + 1 || LowerCase(ref.substr(0, n)) != kStoreMacro ||
        (ref[n] != u'/' && ref[n] != u'\\'))
        return false;
    rest = SlashPath(ref.substr(n + 1));
    return PlainRelativePath(rest);
}

std::string RealPathOf(const UnicodeString& path)
{
    // realpath follows symbolic links and succeeds only for a path that exists, so callers create
    // the folder first. It allocates the result, which is freed here; a failure is reported as an
    // empty string.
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
    // Sizes are compared first, so files of different length are told apart without reading their
    // contents.
    fa.seekg(0, std::ios::end);
    fb.seekg(0, std::ios::end);
    if (fa.tellg() != fb.tellg())
        return false;
    fa.seekg(0);
    fb.seekg(0);
    std::vector<char> ba(1 << 16), bb(1 << 16);
    // The last, short read sets the stream's end state, but gcount still tells how many bytes
    // came, and these are compared before the loop ends. Files of exactly 65536 bytes take a
    // second round that reads 0 bytes and breaks. Two empty files count as equal.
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
    // A dot counts as the start of the extension only when it lies in the file name. "dir/pic.jpg"
    // with k 2 gives "dir/pic_2.jpg", while "a.b/pic" has its dot at 1, before the slash at 3, and
    // gives "a.b/pic_2".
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
    // The first try is the plain name, later ones are numbered from 2. A file already there with
    // the same bytes is reused, so storing one file repeatedly leaves a single copy; other bytes
    // move on to the next number.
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
        // The comparison uses resolved paths, so a link inside the store that leads elsewhere is
        // noticed before the file is written. The "/" added to root keeps a neighbour such as
        // "/data/store2" from passing as part of "/data/store".
        if (root.empty() || real.empty() ||
            (real != root && real.compare(0, root.size() + 1, root + "/") != 0))
            return {};
        try {
            if (CopySingleFile(from, to, false, true, false) != cfCopied)
                return {};
        } catch (const TCommonException&) {
            return {};
        }
        // A private file stays private in the store.
        struct stat source {}, copy {};
        // The modes are combined with AND, which can only take permissions away: a copy of 0644
        // from a source of 0600 becomes 0600, and one of 0600 from 0644 stays 0600.
        if (stat(UnicodeToUTF8(from).c_str(), &source) != 0 ||
            stat(UnicodeToUTF8(to).c_str(), &copy) != 0 ||
            chmod(UnicodeToUTF8(to).c_str(), copy.st_mode & source.st_mode & 07777) != 0) {
            // When the permissions cannot be read or narrowed, the copy is deleted rather than
            // left readable by more users than its source.
            std::remove(UnicodeToUTF8(to).c_str());
            return {};
        }
        return rest;
    }
    return {};
}

void RewriteToResourceForm(TIniList* container, TIniList* clips, const UnicodeString& resources,
                           const UnicodeString& within)
{
    if (!container || resources.empty())
        return;
    auto scanner = New<TKovFileScanner>();
    scanner->OnFile = [&](TKovFileScanner*, TIniObject*, UnicodeString& name, bool& changed,
                          bool, bool) {
        UnicodeString rest;
        if (!StoreRest(name, rest))
            return;
        // The store reference is turned into a path first and then tested against within, so
        // within must be a full path in the same spelling as resources. A reference whose file is
        // absent keeps its macro form.
        const UnicodeString full = ConcatPath(resources, rest);
        UnicodeString below;
        if (!within.empty() && !RestBelowFolder(full, within, below))
            return;
        if (FileExists(full)) {
            name = full;
            changed = true;
        }
    };
    scanner->ScanObjects(container, clips, false);
}

void RebaseStoreReferences(TIniList* container, TIniList* clips, const UnicodeString& source,
                           const UnicodeString& resources,
                           const std::function<UnicodeString(const UnicodeString&)>& remap,
                           const TStoreFilter& accept)
{
    if (!container)
        return;
    auto scanner = New<TKovFileScanner>();
    scanner->OnFile = [&](TKovFileScanner* sender, TIniObject* obj, UnicodeString& name,
                          bool& changed, bool, bool) {
        UnicodeString rest;
        if (!RestBelowFolder(name, source, rest))
            return;
        // remap sees only the part below source, never the full path. An empty answer from it
        // leaves the reference as it was.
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
            // accept is asked only about a file that exists and is about to be copied. A refusal
            // leaves the reference on its old path, just as a failed copy does.
            if (accept && !accept(from, MediaKindOf(obj, sender->LinkedBy())))
                return;
            stored = PlaceInStore(from, resources, target);
            if (stored.empty())
                return;
        }
        name = UnicodeString(kStoreMacro) + u"/" + stored;
        changed = true;
    };
    scanner->ScanObjects(container, clips, false);
}


// ---- THashFileList ----

uint32_t THashFileList::Hash(const UnicodeString& key)
{
    // Keys that KeysEqual treats as equal must hash alike, or a look-up would search the wrong
    // bucket; hence both separators count as "/" and letters are case-folded. The top four bits
    // are folded back after each step, keeping h within 28 bits: 0x10000041 has top 0x10000000,
    // shifted to 0x10, and becomes 0x51.
    uint32_t h = 0;
    for (char16_t c : key) {
        const char16_t u = c == u'\\' ? u'/' : c;
        h = (h << 4) + (FoldCodePoint(u) & 0xFF);
        if (const uint32_t top = h & 0xF0000000u)
            h = (h ^ (top >> 24)) & 0x0FFFFFFFu;
    }
    return h;
}

bool THashFileList::KeysEqual(const UnicodeString& a, const UnicodeString& b)
{
    return SameFileName(SlashPath(a), SlashPath(b));
}

// ---- TKOVResourceManager ----

namespace {

constexpr int32_t kResourceBuckets = 251;

UnicodeString LastPathPart(const UnicodeString& path)
{
    UnicodeString p = SlashPath(path);
    while (!p.empty() && p.back() == u'/')
        p.pop_back();
    const size_t at = p.rfind(u'/');
    return at == UnicodeString::npos ? p : p.substr(at + 1);
}

// This is a plain prefix test with no check for a separator after it. Callers pass folder through
// WithSlash, so "/res/" does not match "/resort/a.png".
bool StartsWithFolder(const UnicodeString& name, const UnicodeString& folder)
{
    const UnicodeString n = SlashPath(name), f = SlashPath(folder);
    return !f.empty() && n.size() >= f.size() && SameFileName(n.substr(0, f.size()), f);
}

// An empty folder stays empty; adding a separator would turn it into the root.
UnicodeString WithSlash(const UnicodeString& folder)
{
    if (folder.empty() || folder.back() == u'/' || folder.back() == u'\\')
        return folder;
    return folder + u"/";
}

}  // namespace

void TKOVResourceManager::Dispose()
{
    // The two look-up lists are released before the records they refer to.
    FSources.Reset();
    FTargets.Reset();
    FRecords.clear();
    TRefObject::Dispose();
}

UnicodeString TKOVResourceManager::ResourcesFolder() const
{
    return FFolder ? FFolder() : Folder;
}

void TKOVResourceManager::MapFile(const UnicodeString& source, UnicodeString& target,
                                  bool& isNew, const UnicodeString& subFolder)
{
    // The lists are created on the first mapping. Until then FRecords is empty too, so the loop in
    // Rebase never touches a null FTargets.
    if (!FSources) {
        FSources = New<THashFileList>(kResourceBuckets);
        FTargets = New<THashFileList>(kResourceBuckets);
    }
    isNew = false;
    // A name counts as a copy only when it is the recorded path of one.
    TKeyItem* item = nullptr;
    if (FTargets->TryGet(source, item) && item && item->Count() > 0) {
        target = static_cast<TResourceCacheData*>(item->Get(0))->Target;
        return;
    }
    bool added = false;
    TKeyItem* own = FSources->GetOrAddEx(source, added);
    // A source seen before keeps its first target, even when this call names another subFolder.
    if (!added && own->Count() > 0) {
        target = static_cast<TResourceCacheData*>(own->Get(0))->Target;
        return;
    }
    // A subFolder changed by expansion holds a macro and is used as the whole folder, with the
    // macro left unexpanded in the recorded target. Otherwise it goes below the resources folder:
    // "/p/res" and "img" give "/p/res/img/", and an empty subFolder gives "/p/res/".
    const UnicodeString folder = ExpandPathMacros(subFolder) != subFolder
                                     ? WithSlash(subFolder)
                                     : WithSlash(WithSlash(ResourcesFolder()) + subFolder);
    const UnicodeString name = LastPathPart(source);
    UnicodeString placed = folder + name;
    // Two sources of one file name are kept apart: the later one gets "name_2.ext".
    for (int32_t k = 2; FTargets->Exists(placed) && k <= kMaxStoreNameTries; ++k)
        placed = folder + NumberedName(name, k);
    auto record = New<TResourceCacheData>();
    record->Source = source;
    record->SubFolder = subFolder;
    record->Target = placed;
    // One record is shared by both lists and FRecords, so a Target changed by Rebase is also what
    // a later look-up by source returns.
    own->Add(record.Get());
    FTargets->GetOrAdd(placed)->Add(record.Get());
    FRecords.push_back(record);
    isNew = true;
    target = placed;
}

void TKOVResourceManager::Rebase(const UnicodeString& oldFolder, const UnicodeString& newFolder)
{
    const UnicodeString from = WithSlash(SlashPath(oldFolder)), to = WithSlash(newFolder);
    if (from.empty())
        return;
    for (const TRef<TResourceCacheData>& r : FRecords) {
        if (!StartsWithFolder(r->Target, from))
            continue;
        // The entry is removed while Target still holds its old key, then added under the new one.
        // From "/old/" to "/new/", "/old/img/a.png" becomes "/new/img/a.png". Only the mapping
        // changes; no file is moved here.
        FTargets->Remove(r->Target);
        r->Target = to + SlashPath(r->Target).substr(from.size());
        FTargets->GetOrAdd(r->Target)->Add(r.Get());
    }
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
        // The match is on text, and whatever follows folder is appended to macro unchanged. Give
        // both a trailing separator or neither: folder "/p/img" and macro "%m%" turn
        // "/p/img/a.png" into "%m%/a.png".
        if (v.size() >= folder.size() && SameText(v.substr(0, folder.size()), folder)) {
            TIniItem::SetValue(item, macro + v.substr(folder.size()));
            ++changed;
        }
    }
    return changed;
}

void ResolveEffectRefs(TEffectProp* entry, TIniList* tracks, const UnicodeString& folder,
                       const UnicodeString& within)
{
    if (!entry || folder.empty())
        return;
    // A variant without an object needs no check here, since RewriteToResourceForm returns at once
    // for a null container.
    for (int32_t v = 0; v < entry->GetVariantCount(); ++v)
        RewriteToResourceForm(entry->GetEffectObject(v, false), tracks, folder, within);
}

void CopyEffectFilesToStore(TEffectProp* entry, TIniList* tracks, const UnicodeString& source,
                            const UnicodeString& store, const TStoreFilter& accept)
{
    if (!entry || store.empty())
        return;
    const UnicodeString name = entry->Obj ? entry->Obj->GetName() : entry->GetName();
    // The name becomes one folder of the store path, so a name that is empty, a dot component or
    // holds a separator or colon stops the whole copy.
    if (name.empty() || name == u"." || name == u".." ||
        name.find_first_of(u"/\\:") != UnicodeString::npos)
        return;
    const UnicodeString folder = u"Transitions/" + name + u"/";
    auto remap = [&folder](const UnicodeString& rest) {
        // A file already below the entry's own folder keeps its sub-folders; others are reduced to
        // their file name. For an entry "Wipe", "Transitions/Wipe/a/b.png" stays, while
        // "home/me/b.png" becomes "Transitions/Wipe/b.png". Clashes that this causes are numbered
        // by PlaceInStore.
        if (rest.size() > folder.size() && rest.compare(0, folder.size(), folder) == 0)
            return rest;
        return folder + ExtractFileName(rest);
    };
    for (int32_t v = 0; v < entry->GetVariantCount(); ++v)
        RebaseStoreReferences(entry->GetEffectObject(v, false), tracks, source, store, remap,
                              accept);
}

// ---- walking an entry's files ----

namespace {

using TFileCallback = std::function<void(UnicodeString& name, bool& changed)>;

// The background picture of entry ("bstyle" 2 and an existing "bfn") through callback.
void ProcessBackgroundFile(TEffectProp* entry, const TFileCallback& callback)
{
    if (!callback || StrToIntDef(entry->GetValue(DocKey::BackgroundStyle.Name), 0) != 2)
        return;
    const UnicodeString bfn = entry->GetValue(DocKey::BackgroundFile.Name);
    if (bfn.empty())
        return;
    // The callback receives the expanded path. The stored value is written back only when the
    // callback reports a change, so otherwise its macros survive.
    UnicodeString name = ExpandPathMacros(bfn);
    if (!FileExists(name))
        return;
    bool changed = false;
    callback(name, changed);
    if (changed)
        entry->SetValue(DocKey::BackgroundFile.Name, name);
}

// The entry must not be null; both callers check that first. The background comes before the
// slides, so with a manager it is the first to claim a file name.
void WalkEffectFiles(TEffectProp* entry, const TFileCallback& callback)
{
    ProcessBackgroundFile(entry, callback);
    auto scanner = New<TKovFileScanner>();
    scanner->OnFile = [&](TKovFileScanner*, TIniObject*, UnicodeString& name, bool& changed,
                          bool, bool) { callback(name, changed); };
    for (int32_t v = 0; v < entry->GetVariantCount(); ++v)
        if (TIniSection* slide = entry->GetEffectObject(v, false))
            scanner->ScanObjects(slide, nullptr, false);
}

bool IsStoreReference(const UnicodeString& name)
{
    const size_t n = 7;
    return name.size() >= n && SameFileName(name.substr(0, n), kStoreMacro);
}

// Copies source over target unless target holds the same bytes; false when that failed.
bool CopyWhenDifferent(const UnicodeString& source, const UnicodeString& target)
{
    // Identical bytes count as success, so the caller goes on to rewrite the reference.
    if (FileExists(target) && SameFileBytes(source, target))
        return true;
    if (!ForceDirectories(ExtractFilePath(target, false)))
        return false;
    try {
        return CopySingleFile(source, target, false, true, true) == cfCopied;
    } catch (const TCommonException&) {
        return false;
    }
}

}  // namespace

bool ProcessEffectFiles(TKOVResourceManager* manager, TEffectProp* entry, uint8_t flags,
                        const UnicodeString& subFolder)
{
    if (!entry)
        return false;
    WalkEffectFiles(entry, [&](UnicodeString& name, bool& changed) {
        UnicodeString target;
        if (manager) {
            bool isNew = false;
            manager->MapFile(name, target, isNew, subFolder);
        } else {
            // Without a manager the name is appended as it stands, so subFolder must bring its own
            // trailing separator: "res/" and "a.png" give "res/a.png". The reference is left alone
            // unless that file is already there.
            target = subFolder + name;
            if (!FileExists(ExpandPathMacros(target)))
                return;
        }
        const UnicodeString source = ResolveResourcePath(name);
        // A reference that already leads to its target needs neither a copy nor a rewrite; this
        // also prevents copying a file onto itself.
        if (SameFileName(SlashPath(source), SlashPath(ExpandPathMacros(target))))
            return;
        const bool present = FileExists(source);
        if ((flags & kResCopyFiles) && present &&
            !CopyWhenDifferent(source, ExpandPathMacros(target)))
            return;  // the reference keeps naming a file that is there
        // The flags are separate bits, so 6 asks for copying and rewriting together. A store
        // reference may have its file copied above, but its text stays.
        if ((flags & kResRewriteRefs) && !IsStoreReference(name)) {
            name = target;
            changed = true;
        }
    });
    return false;
}

bool CollectEffectResources(TEffectProp* entry, uint8_t flags, const UnicodeString& folder)
{
    KOV_ASSERT(!folder.empty());
    // The manager lives only for this call, so numbering starts afresh each time and files go
    // directly into folder.
    auto manager = New<TKOVResourceManager>();
    manager->Folder = folder;
    ProcessEffectFiles(manager.Get(), entry, flags, u"");
    return false;
}

void ReplaceEffectPathPrefix(TEffectProp* entry, const UnicodeString& prefix,
                             const UnicodeString& replacement)
{
    if (!entry || prefix.empty())
        return;
    const UnicodeString folder = WithSlash(SlashPath(prefix));
    // Slide references are changed by text alone, but a background reaches this callback only
    // while its file exists at the old path. The prefix should therefore be replaced before that
    // file is moved away. An empty replacement leaves just the relative rest.
    WalkEffectFiles(entry, [&](UnicodeString& name, bool& changed) {
        if (!StartsWithFolder(name, folder))
            return;
        name = WithSlash(replacement) + SlashPath(name).substr(folder.size());
        changed = true;
    });
}

}  // namespace kov

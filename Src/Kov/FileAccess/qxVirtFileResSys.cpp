// qxVirtFileResSys - several resource folders merged into one virtual tree.
#include "qxVirtFileResSys.h"
#include "qxFileLinker.h"
#include "qxKovPathMacros.h"
#include "qxNameProbe.h"
#include "qxCaseFolding.h"
#include "qxFileCopyUtils.h"
#include "qxFileUtils.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include "qxUTF8.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace kov {

namespace {

// The deepest folder tree the folder operations walk; deeper folders are left alone.
constexpr int32_t kMaxFolderDepth = 64;

TRef<TVirtFileSystem> gChain;  // guarded by the path-macro table lock
// Counts the chains installed: changed inside the same lock, read without it by a question
// that a remembered answer may serve (an answer of an older chain no longer matches).
std::atomic<uint64_t> gChainEpoch{0};

// The chain's answers to ResolveResourcePath, remembered while nothing they were worked out
// from has changed: the chain is the same one (its epoch) and no kept folder listing was
// dropped since (the probe's generation, read after the question's reading of the change
// queue). Answers that asked the disk directly are never remembered. At most kMaxRemembered;
// past it the table starts afresh.
constexpr size_t kMaxRemembered = 8192;

// One remembered answer in one block: its key, its path and the path in the system's encoding
// follow the header, so a question touches a slot and one block. Never changed once made.
struct TAnswerBlock {
    uint64_t Epoch;
    uint64_t Generation;
    uint32_t KeySize;   // characters
    uint32_t PathSize;  // characters
    uint32_t OsSize;    // bytes, without the closing zero
    bool ListedRegular;

    const char16_t* Key() const { return reinterpret_cast<const char16_t*>(this + 1); }
    const char16_t* Path() const { return Key() + KeySize; }
    const char* Os() const { return reinterpret_cast<const char*>(Path() + PathSize); }
    bool HasKey(std::u16string_view key) const
    {
        // Bytes compared at once (the character traits compare one character at a time).
        return KeySize == key.size() &&
               std::memcmp(Key(), key.data(), key.size() * sizeof(char16_t)) == 0;
    }
};
static_assert(sizeof(TAnswerBlock) % alignof(char16_t) == 0);

// Remembered answers by key: open addressing, linear probing, at most half full; the slots
// keep the keys' hashes, so a question reads the block of its own key only.
class TAnswerTable {
public:
    TAnswerTable() = default;
    TAnswerTable(const TAnswerTable&) = delete;
    TAnswerTable& operator=(const TAnswerTable&) = delete;
    ~TAnswerTable() { Clear(); }

    const TAnswerBlock* Find(std::u16string_view key) const
    {
        if (FSlots.empty())
            return nullptr;
        const uint64_t hash = Hash(key);
        const size_t mask = FSlots.size() - 1;
        for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
            const TSlot& slot = FSlots[i];
            if (!slot.Block)
                return nullptr;
            if (slot.Hash == hash && slot.Block->HasKey(key))
                return slot.Block;
        }
    }

    void Put(std::u16string_view key, const UnicodeString& path, const TResolvedFile& file,
             uint64_t epoch, uint64_t generation)
    {
        if (FCount >= kMaxRemembered)
            Clear();
        const std::string_view os =
            file.ListedRegular ? std::string_view(file.OsPath) : std::string_view();
        const size_t bytes = sizeof(TAnswerBlock) + (key.size() + path.size()) * sizeof(char16_t) +
                             os.size() + 1;
        auto* block = static_cast<TAnswerBlock*>(::operator new(bytes));
        block->Epoch = epoch;
        block->Generation = generation;
        block->KeySize = uint32_t(key.size());
        block->PathSize = uint32_t(path.size());
        block->OsSize = uint32_t(os.size());
        block->ListedRegular = file.ListedRegular;
        auto* chars = const_cast<char16_t*>(block->Key());
        std::copy(key.begin(), key.end(), chars);
        std::copy(path.begin(), path.end(), chars + key.size());
        auto* osChars = const_cast<char*>(block->Os());
        std::copy(os.begin(), os.end(), osChars);
        osChars[os.size()] = '\0';

        if ((FCount + 1) * 2 > FSlots.size())
            Grow();
        const uint64_t hash = Hash(key);
        const size_t mask = FSlots.size() - 1;
        for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
            TSlot& slot = FSlots[i];
            if (!slot.Block) {
                slot = {hash, block};
                ++FCount;
                return;
            }
            if (slot.Hash == hash && slot.Block->HasKey(key)) {
                ::operator delete(std::exchange(slot.Block, block));
                return;
            }
        }
    }

    void Clear()
    {
        for (TSlot& slot : FSlots)
            if (slot.Block)
                ::operator delete(std::exchange(slot.Block, nullptr));
        FCount = 0;
    }

private:
    struct TSlot {
        uint64_t Hash = 0;
        TAnswerBlock* Block = nullptr;  // null: free
    };

    static uint64_t Hash(std::u16string_view key) { return std::hash<std::u16string_view>()(key); }

    void Grow()
    {
        std::vector<TSlot> old(std::max<size_t>(FSlots.size() * 2, 64));
        old.swap(FSlots);
        const size_t mask = FSlots.size() - 1;
        for (const TSlot& slot : old) {
            if (!slot.Block)
                continue;
            size_t i = size_t(slot.Hash) & mask;
            while (FSlots[i].Block)
                i = (i + 1) & mask;
            FSlots[i] = slot;
        }
    }

    std::vector<TSlot> FSlots;  // a power of two in size, or empty
    size_t FCount = 0;
};

struct TResolveMemo {
    std::mutex Lock;
    TAnswerTable Prepared;  // by prepared name
    TAnswerTable Keyed;     // by the name as asked (ResolveKeyedResourcePath)
};

TResolveMemo& Memo()
{
    static TResolveMemo* memo = new TResolveMemo;  // never freed: any thread may still ask
    return *memo;
}

void ForgetResolvedPaths()
{
    TResolveMemo& memo = Memo();
    std::lock_guard lock(memo.Lock);
    memo.Prepared.Clear();
    memo.Keyed.Clear();
}

// name with "\\" turned into "/": name itself when it holds none (no copy), else a copy in
// store.
const UnicodeString& Slashed(const UnicodeString& name, UnicodeString& store)
{
    if (name.find(u'\\') == UnicodeString::npos)
        return name;
    store = NormalizeSlashes(name);
    return store;
}

bool HasDrive(const UnicodeString& n)
{
    return n.size() >= 2 && n[1] == u':' &&
           ((n[0] >= u'a' && n[0] <= u'z') || (n[0] >= u'A' && n[0] <= u'Z'));
}

// Splits at either separator, dropping empty and "." parts, and joins the rest with "/"; false
// for ".." or a control character.
bool CleanParts(const UnicodeString& n, size_t from, UnicodeString& out)
{
    out.clear();
    out.reserve(n.size() - std::min(from, n.size()));
    size_t i = from;
    while (i <= n.size()) {
        size_t j = i;
        bool control = false;
        while (j < n.size() && !IsPathDelimiter(n[j])) {
            control |= n[j] < 32;
            ++j;
        }
        const std::u16string_view part(n.data() + i, j - i);
        if (control || part == u"..")
            return false;
        if (!part.empty() && part != u".") {
            if (!out.empty())
                out += u'/';
            out += part;
        }
        i = j + 1;
    }
    return true;
}

// A name as the chain operations take it: relative (cleaned) or absolute (cleaned); refused
// names give false.
bool PrepareName(const UnicodeString& name, UnicodeString& prepared)
{
    if (IsVirtualRelative(name))
        return CleanRelativeName(name, prepared);
    return CleanAbsoluteName(name, prepared);
}

bool Covers(const TVirtFileSystem* r, const UnicodeString& p)
{
    return RootCovers(r, p);
}

UnicodeString Rel(const TVirtFileSystem* r, const UnicodeString& p)
{
    if (IsVirtualRelative(p))
        return p;
    return p.substr(r->RootPath.size());
}

UnicodeString Full(const TVirtFileSystem* r, const UnicodeString& p)
{
    return r->RootPath + Rel(r, p);
}

// The end of a link whose link file sits beside full; empty when it ends nowhere.
UnicodeString LinkTarget(const TVirtFileSystem* r, const UnicodeString& full)
{
    int32_t missing = 0;
    UnicodeString target = FollowLinks(r->RootPath, full, missing);
    return ProbeFileExists(target) ? target : UnicodeString();
}

bool ExistsIn(const TVirtFileSystem* r, const UnicodeString& p, bool searchNext)
{
    const bool relative = IsVirtualRelative(p);
    for (; r; r = r->Next.Get()) {
        if (Covers(r, p)) {
            const UnicodeString full = Full(r, p);
            const TNameProbe probe = ProbeName(full);
            if (probe.File)
                return true;
            if (probe.Link && !LinkTarget(r, full).empty())
                return true;
            if (!relative)
                return false;
        }
        if (!searchNext)
            return false;
    }
    return false;
}

UnicodeString Resolve(const TVirtFileSystem* r, const UnicodeString& p)
{
    const bool relative = IsVirtualRelative(p);
    while (true) {
        if (!Covers(r, p)) {
            if (!r->Next)
                return p;
            r = r->Next.Get();
            continue;
        }
        const UnicodeString full = Full(r, p);
        const TNameProbe probe = ProbeName(full);
        if (probe.File)
            return full;
        if (probe.Link) {
            int32_t missing = 0;
            return FollowLinks(r->RootPath, full, missing);
        }
        if (!relative)
            return p;
        if (!r->Next)
            return full;
        if (!r->ReadOnly && !ExistsIn(r->Next.Get(), p, true))
            return full;
        r = r->Next.Get();
    }
}

bool SameContent(TStream& a, TStream& b)
{
    const int64_t size = a.GetSize();
    if (size != b.GetSize())
        return false;
    a.SetPosition(0);
    b.SetPosition(0);
    std::vector<uint8_t> x(65536), y(65536);
    for (int64_t done = 0; done < size;) {
        const int32_t n = int32_t(std::min<int64_t>(size - done, 65536));
        if (a.ReadUpTo({x.data(), size_t(n)}) != size_t(n) ||
            b.ReadUpTo({y.data(), size_t(n)}) != size_t(n) ||
            std::memcmp(x.data(), y.data(), size_t(n)) != 0)
            return false;
        done += n;
    }
    a.SetPosition(0);
    b.SetPosition(0);
    return true;
}

// The first writable root from r on that covers p.
TVirtFileSystem* WritableFor(TVirtFileSystem* r, const UnicodeString& p)
{
    for (; r; r = r->Next.Get())
        if (!r->ReadOnly && Covers(r, p))
            return r;
    return nullptr;
}

TRef<TVirtualStream> OpenInRoot(TVirtFileSystem* r, const UnicodeString& p, bool create)
{
    const UnicodeString full = Full(r, p);
    const TNameProbe probe = ProbeName(full);
    if (probe.File)
        return New<TVirtualStream>(r, full, UnicodeString());
    if (probe.Link) {
        const UnicodeString target = LinkTarget(r, full);
        if (!target.empty())
            return New<TVirtualStream>(r, target, Rel(r, p));
    }
    if (create)
        return New<TVirtualStream>(r, full, UnicodeString());
    return {};
}

TRef<TVirtualStream> OpenOrCreate(TVirtFileSystem* r, const UnicodeString& p)
{
    while (r && !Covers(r, p))
        r = r->Next.Get();
    if (!r)
        return {};
    if (!IsVirtualRelative(p))
        return OpenInRoot(r, p, !r->ReadOnly);
    if (auto s = OpenInRoot(r, p, false))
        return s;
    if (r->Next)
        if (auto s = OpenOrCreate(r->Next.Get(), p))
            return s;
    if (!r->ReadOnly)
        return OpenInRoot(r, p, true);
    return {};
}

void DeleteIn(TVirtFileSystem* r, const UnicodeString& p)
{
    const bool relative = IsVirtualRelative(p);
    for (; r; r = r->Next.Get()) {
        if (r->ReadOnly || !Covers(r, p))
            continue;
        const UnicodeString rel = Rel(r, p);
        const UnicodeString full = r->RootPath + rel;
        // Only a name that is a file or has a link file has a group to leave: a linker on any
        // other name would make a list file for nothing.
        if (FileExists(full) || FileExists(full + kLinkExt)) {
            auto linker = New<TFileLinker>(r->RootPath, rel, false);
            if (linker->Count() > 0)
                linker->RemoveLink(rel);
        }
        if (FileExists(full))
            DeleteFileForced(full);
        if (!relative)
            return;
    }
}

TRef<TVirtualStream> LinkIn(TVirtFileSystem* r, const UnicodeString& source,
                            const UnicodeString& dest)
{
    TVirtFileSystem* w = WritableFor(r, dest);
    if (!w)
        return {};
    const UnicodeString d = Rel(w, dest);
    TVirtFileSystem* s = w;
    while (s && !(Covers(s, source) && ExistsIn(s, source, false)))
        s = s->Next.Get();
    if (s) {
        UnicodeString t;
        if (s != w) {
            // Brought in from another root: the writable root keeps its own copy in "Mirror".
            auto in = OpenInRoot(s, source, false);
            if (!in)
                return {};
            t = u"Mirror/" + Rel(s, source);
            auto copy = OpenInRoot(w, t, true);
            // A copy made for an earlier link serves this one too; rewriting it would hand
            // the earlier links a copy of their own.
            if (!FileExists(copy->FileName()) || !SameContent(*copy, *in))
                copy->LoadFromStream(*in);
        } else {
            t = Rel(w, source);
        }
        if (SameFileName(w->RootPath + t, w->RootPath + d))
            return OpenInRoot(w, d, false);  // a name linked to itself stays what it is
        if (ExistsIn(w, w->RootPath + d, false))
            DeleteIn(w, w->RootPath + d);
        bool added = false;
        {
            auto linker = New<TFileLinker>(w->RootPath, t, false);
            added = linker->AddLink(d);
        }
        return added ? OpenOrCreate(w, d) : TRef<TVirtualStream>();
    }
    if (!IsVirtualRelative(source) && FileExists(source)) {
        const UnicodeString target = w->RootPath + d;
        ForceDirectories(ExtractFilePath(target, false));
        if (CopySingleFile(source, target, true, true, true) == cfCopied)
            return OpenInRoot(w, d, false);
    }
    return {};
}

// The entries of a folder; empty when it cannot be listed.
std::vector<TFileParams> ListEntries(const UnicodeString& folder)
{
    std::vector<TFileParams> entries;
    try {
        EnumFolder(folder, u"*", [&](int32_t, const TFileParams& e, bool&) {
            entries.push_back(e);
            return true;
        });
    } catch (const EFileError&) {
        entries.clear();
    }
    return entries;
}

// A sub-folder worth walking into: a folder, and no symbolic link (which could lead out of the
// root or round in a circle).
bool IsWalkableFolder(const TFileParams& e)
{
    return e.IsFolder && !(e.Attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool InsideWritableRoot(TVirtFileSystem* r, const UnicodeString& folder)
{
    const UnicodeString f = IncludeTrailingBackslash(folder);
    for (; r; r = r->Next.Get())
        if (!r->ReadOnly && f.size() > r->RootPath.size() &&
            SameFileName(f.substr(0, r->RootPath.size()), r->RootPath))
            return true;
    return false;
}

void DeleteFolderIn(const UnicodeString& folder, TVirtFileSystem* root, int32_t depth)
{
    if (depth > kMaxFolderDepth)
        return;
    for (const TFileParams& e : ListEntries(folder)) {
        const UnicodeString path = folder + u"/" + e.Name;
        if (IsWalkableFolder(e)) {
            DeleteFolderIn(path, root, depth + 1);
            continue;
        }
        if (e.IsFolder)
            continue;
        UnicodeString name = path;
        if (ExtractFileExt(path) == kLinkExt) {
            name = path.substr(0, path.size() - kLinkExt.size());
            if (FileExists(name))
                continue;
        }
        if (DirectoryExists(ExtractFilePath(name, false)))
            DeleteIn(root, name);
    }
    if (InsideWritableRoot(root, folder))
        RemoveDir(folder);
}

void ListFolderInto(const UnicodeString& folder, std::vector<UnicodeString>& list,
                    int32_t depth)
{
    if (depth > kMaxFolderDepth)
        return;
    for (const TFileParams& e : ListEntries(folder)) {
        const UnicodeString path = folder + u"/" + e.Name;
        if (IsWalkableFolder(e)) {
            ListFolderInto(path, list, depth + 1);
            continue;
        }
        if (e.IsFolder)
            continue;
        UnicodeString name = path;
        if (SameText(ExtractFileExt(path), kLinkExt))
            name = path.substr(0, path.size() - kLinkExt.size());
        const UnicodeString resolved = ResolveResourcePath(name);
        if (!resolved.empty())
            list.push_back(resolved);
    }
}

void ImportFolderInto(const UnicodeString& source, const UnicodeString& dest,
                      TVirtFileSystem* destRoot, int32_t depth)
{
    if (depth > kMaxFolderDepth)
        return;
    ForceDirectories(dest);
    for (const TFileParams& e : ListEntries(source)) {
        const UnicodeString path = source + u"/" + e.Name;
        if (IsWalkableFolder(e)) {
            ImportFolderInto(path, dest + u"/" + e.Name, destRoot, depth + 1);
            continue;
        }
        if (e.IsFolder)
            continue;
        UnicodeString name = path;
        if (SameText(ExtractFileExt(path), kLinkExt)) {
            name = path.substr(0, path.size() - kLinkExt.size());
            if (FileExists(name))
                continue;
        }
        const UnicodeString resolved = ResolveResourcePath(name);
        if (resolved.empty())
            continue;
        // The entry keeps its own name in the new folder, also when it reached its file
        // through a link of another name.
        LinkResource(resolved, dest + u"/" + LastPathComponent(name), destRoot);
    }
}

bool InsideFolder(const UnicodeString& folder, const UnicodeString& path)
{
    const UnicodeString f = IncludeTrailingBackslash(folder);
    const UnicodeString p = IncludeTrailingBackslash(path);
    return p.size() >= f.size() && SameFileName(p.substr(0, f.size()), f);
}

UnicodeString AbsoluteFolder(const UnicodeString& folder)
{
    UnicodeString clean;
    const UnicodeString n = NormalizeSlashes(folder);
    if (HasDrive(n))
        return {};
    if (IsVirtualRelative(n)) {
        if (!CleanRelativeName(n, clean))
            return {};
        return ConcatPath(ExcludeTrailingBackslash(AppPath), clean);
    }
    if (!CleanAbsoluteName(n, clean))
        return {};
    return clean;
}

}  // namespace

// ---- Names ----

UnicodeString NormalizeSlashes(const UnicodeString& name)
{
    UnicodeString s = name;
    std::replace(s.begin(), s.end(), u'\\', u'/');
    return s;
}

UnicodeString LastPathComponent(const UnicodeString& name)
{
    size_t end = name.size();
    if (end > 0 && IsPathDelimiter(name[end - 1]))
        --end;
    size_t start = end;
    while (start > 0 && !IsPathDelimiter(name[start - 1]))
        --start;
    if (start == 0)
        return {};
    return name.substr(start, end - start);
}

UnicodeString StoreMacroToVirtualPath(const UnicodeString& name)
{
    if (name.empty() || name[0] != u'%')
        return name;
    const size_t close = name.find(u'%', 1);
    if (close == UnicodeString::npos)
        return name;
    const UnicodeString macro = FoldCaseFileName(name.substr(0, close + 1));
    // The rest up to the next "%", without the separator after the macro: store names are
    // relative to the tree's root.
    UnicodeString rest = name.substr(close + 1);
    const size_t nextPercent = rest.find(u'%');
    if (nextPercent != UnicodeString::npos)
        rest.resize(nextPercent);
    size_t skip = 0;
    while (skip < rest.size() && IsPathDelimiter(rest[skip]))
        ++skip;
    rest.erase(0, skip);
    if (macro == u"%store%")
        return rest;
    if (macro == u"%styles%")
        return u"Slide Styles/" + rest;
    if (macro == u"%effects%")
        return u"Transitions/" + rest;
    return name;
}

bool IsVirtualRelative(const UnicodeString& name)
{
    if (name.empty())
        return true;
    if (IsPathDelimiter(name[0]))
        return false;
    return !HasDrive(name);
}

bool CleanRelativeName(const UnicodeString& name, UnicodeString& clean)
{
    if (&name == &clean) {  // the parts are written while the name is read
        const UnicodeString copy = name;
        return CleanRelativeName(copy, clean);
    }
    if (name.empty() || IsPathDelimiter(name[0]) || HasDrive(name))
        return false;
    return CleanParts(name, 0, clean) && !clean.empty();
}

bool CleanAbsoluteName(const UnicodeString& name, UnicodeString& clean)
{
    // A share ("\\server\share") names nothing here.
    if (name.empty() || !IsPathDelimiter(name[0]) || (name.size() > 1 && IsPathDelimiter(name[1])))
        return false;
    UnicodeString parts;
    if (!CleanParts(name, 1, parts))
        return false;
    clean = u"/" + parts;
    return true;
}

bool RootCovers(const TVirtFileSystem* root, const UnicodeString& path)
{
    if (IsVirtualRelative(path))
        return true;
    const UnicodeString& r = root->RootPath;
    return path.size() > r.size() && SameFileName(path.substr(0, r.size()), r);
}

UnicodeString RelativeToRoot(const UnicodeString& rootPath, const UnicodeString& path)
{
    UnicodeString clean;
    if (!PrepareName(path, clean))
        return {};
    if (IsVirtualRelative(clean))
        return clean;
    const UnicodeString r = IncludeTrailingBackslash(NormalizeSlashes(rootPath));
    if (clean.size() > r.size() && SameFileName(clean.substr(0, r.size()), r))
        return clean.substr(r.size());
    return {};
}

// ---- Roots ----

TVirtFileSystem::TVirtFileSystem(const UnicodeString& folder)
{
    const UnicodeString absolute = AbsoluteFolder(folder);
    KOV_ASSERT_MSG(!absolute.empty(), "TVirtFileSystem: no usable folder");
    RootPath = IncludeTrailingBackslash(absolute);
}

void TVirtFileSystem::Dispose()
{
    // Released one by one, so a long chain does not recurse.
    TRef<TVirtFileSystem> next = std::move(Next);
    while (next && next->RefCount() == 1) {
        TRef<TVirtFileSystem> after = std::move(next->Next);
        next = std::move(after);
    }
    TRefObject::Dispose();
}

void SetResourceRoots(const UnicodeString& folders, int32_t primaryIndex)
{
    TRef<TVirtFileSystem> first;
    TVirtFileSystem* last = nullptr;
    int32_t index = 0;
    size_t i = 0;
    while (i <= folders.size()) {
        size_t j = folders.find(u'|', i);
        if (j == UnicodeString::npos)
            j = folders.size();
        const UnicodeString folder = folders.substr(i, j - i);
        i = j + 1;
        if (folder.empty() || AbsoluteFolder(folder).empty())
            continue;
        auto root = New<TVirtFileSystem>(folder);
        root->ReadOnly = index != primaryIndex;
        ++index;
        TVirtFileSystem* raw = root.Get();
        if (last)
            last->Next = std::move(root);
        else
            first = std::move(root);
        last = raw;
    }
    // Swapped inside the table lock that every resolution takes its chain under; the old
    // chain goes when its last user lets it go.
    TRef<TVirtFileSystem> old;
    {
        TPathMacroLockScope lock;
        old = std::move(gChain);
        gChain = std::move(first);
        gChainEpoch.fetch_add(1, std::memory_order_acq_rel);
    }
    ForgetResolvedPaths();
}

void FreeResourceRoots()
{
    {
        TRef<TVirtFileSystem> old;
        TPathMacroLockScope lock;
        old = std::move(gChain);
        gChainEpoch.fetch_add(1, std::memory_order_acq_rel);
    }
    ForgetResolvedPaths();
}

TRef<TVirtFileSystem> CurrentResourceChain()
{
    TPathMacroLockScope lock;
    return gChain;
}

TRef<TVirtFileSystem> GetResourceRoot(int32_t index)
{
    TRef<TVirtFileSystem> r = CurrentResourceChain();
    for (int32_t i = 0; r && i < index; ++i)
        r = r->Next;
    return index < 0 ? TRef<TVirtFileSystem>() : r;
}

TRef<TVirtFileSystem> FindResourceRoot(const UnicodeString& folder)
{
    const UnicodeString absolute = AbsoluteFolder(folder);
    if (absolute.empty())
        return {};
    const UnicodeString wanted = IncludeTrailingBackslash(absolute);
    for (TRef<TVirtFileSystem> r = CurrentResourceChain(); r; r = r->Next)
        if (SameFileName(r->RootPath, wanted))
            return r;
    return {};
}

namespace {

// The process chain and its epoch, taken together inside the table lock.
TRef<TVirtFileSystem> ChainWithEpoch(uint64_t& epoch)
{
    TPathMacroLockScope lock;
    epoch = gChainEpoch.load(std::memory_order_relaxed);
    return gChain;
}

// Resolve through the process chain, answered from the paths remembered in table under key
// when they still hold. prepare gives the prepared name (false: refused, nothing is found);
// it is called only when no remembered answer holds. noChain gives the answer without roots.
template <class Prepare, class NoChain>
UnicodeString ResolveRemembered(TAnswerTable TResolveMemo::*table, const UnicodeString& key,
                                Prepare&& prepare, TResolvedFile* file, NoChain&& noChain)
{
    const TNameProbeBatch batch;
    const uint64_t generation = batch.Generation();
    TResolveMemo& memo = Memo();
    {
        // A chain swapped right after the epoch is read serves the question as if it had been
        // asked just before the swap.
        const uint64_t epoch = gChainEpoch.load(std::memory_order_acquire);
        std::lock_guard lock(memo.Lock);
        const TAnswerBlock* kept = (memo.*table).Find(key);
        if (kept && kept->Epoch == epoch && kept->Generation == generation) {
            if (file) {
                file->ListedRegular = kept->ListedRegular;
                file->OsPath.assign(kept->Os(), kept->OsSize);
            }
            return UnicodeString(kept->Path(), kept->PathSize);
        }
    }
    uint64_t epoch = 0;
    const TRef<TVirtFileSystem> chain = ChainWithEpoch(epoch);
    if (!chain)
        return noChain();
    UnicodeString p;
    if (!prepare(p))
        return {};
    const TProbeAnswerWatch watch;
    const UnicodeString resolved = Resolve(chain.Get(), p);
    TResolvedFile found;
    if (ProbeListedRegularFile(resolved)) {
        found.ListedRegular = true;
        found.OsPath = UnicodeToUTF8(resolved);
    }
    if (watch.AllFromListings()) {
        std::lock_guard lock(memo.Lock);
        (memo.*table).Put(key, resolved, found, epoch, generation);
    }
    if (file)
        *file = std::move(found);
    return resolved;
}

}  // namespace

UnicodeString ResolveResourcePath(const UnicodeString& name)
{
    UnicodeString p, store;
    if (!PrepareName(StoreMacroToVirtualPath(Slashed(name, store)), p)) {
        uint64_t epoch = 0;
        return ChainWithEpoch(epoch) ? UnicodeString() : NormalizeSlashes(name);
    }
    return ResolveRemembered(
        &TResolveMemo::Prepared, p,
        [&](UnicodeString& prepared) {
            prepared = p;
            return true;
        },
        nullptr, [&] { return NormalizeSlashes(name); });
}

UnicodeString ResolvePreparedResourcePath(const UnicodeString& clean, TResolvedFile* file)
{
    if (file)
        *file = TResolvedFile();
    return ResolveRemembered(
        &TResolveMemo::Prepared, clean,
        [&](UnicodeString& prepared) {
            prepared = clean;
            return true;
        },
        file, [&] { return clean; });
}

UnicodeString ResolveKeyedResourcePath(const UnicodeString& key,
                                       const std::function<bool(UnicodeString&)>& prepare,
                                       TResolvedFile* file)
{
    if (file)
        *file = TResolvedFile();
    return ResolveRemembered(&TResolveMemo::Keyed, key, prepare, file, [&] {
        UnicodeString p;
        return prepare(p) ? p : UnicodeString();
    });
}

bool TRememberedFile::HoldsFor(uint64_t generation) const
{
    // A chain swapped right after the epoch is read serves the question as if it had been
    // asked just before the swap.
    return Generation == generation && Epoch == gChainEpoch.load(std::memory_order_acquire);
}

bool RememberedKeyedFile(const UnicodeString& key, TRememberedFile& file)
{
    TResolveMemo& memo = Memo();
    std::lock_guard lock(memo.Lock);
    const TAnswerBlock* kept = memo.Keyed.Find(key);
    if (!kept || !kept->ListedRegular)
        return false;
    file.Path = UnicodeString(kept->Path(), kept->PathSize);
    file.OsPath.assign(kept->Os(), kept->OsSize);
    file.Epoch = kept->Epoch;
    file.Generation = kept->Generation;
    return true;
}

UnicodeString ResolveResourcePathIn(const UnicodeString& name, TVirtFileSystem* root)
{
    if (!root)
        return NormalizeSlashes(name);
    UnicodeString p, store;
    if (!PrepareName(StoreMacroToVirtualPath(Slashed(name, store)), p))
        return {};
    TNameProbeBatch batch;
    return Resolve(root, p);
}

// ---- Files ----

bool ResourceExists(const UnicodeString& name)
{
    UnicodeString p;
    if (!PrepareName(StoreMacroToVirtualPath(NormalizeSlashes(name)), p))
        return false;
    TRef<TVirtFileSystem> chain = CurrentResourceChain();
    TNameProbeBatch batch;
    if (chain && ExistsIn(chain.Get(), p, true))
        return true;
    // Never the current folder: only an absolute name is asked of the disk directly.
    return !IsVirtualRelative(p) && FileExists(p);
}

TRef<TVirtualStream> OpenResourceStream(const UnicodeString& name)
{
    return OpenResourceStreamIn(name, nullptr);
}

TRef<TVirtualStream> OpenResourceStreamIn(const UnicodeString& name, TVirtFileSystem* root)
{
    TRef<TVirtFileSystem> chain = root ? TRef<TVirtFileSystem>::Share(root)
                                       : CurrentResourceChain();
    UnicodeString p;
    if (!chain || !PrepareName(StoreMacroToVirtualPath(NormalizeSlashes(name)), p))
        return {};
    TNameProbeBatch batch;
    return OpenOrCreate(chain.Get(), p);
}

bool LinkResource(const UnicodeString& source, const UnicodeString& dest, TVirtFileSystem* root)
{
    TRef<TVirtFileSystem> chain = root ? TRef<TVirtFileSystem>::Share(root)
                                       : CurrentResourceChain();
    UnicodeString s, d;
    if (!chain || !PrepareName(StoreMacroToVirtualPath(NormalizeSlashes(source)), s) ||
        !PrepareName(StoreMacroToVirtualPath(NormalizeSlashes(dest)), d))
        return false;
    TRef<TVirtualStream> stream = LinkIn(chain.Get(), s, d);
    return bool(stream);
}

void DeleteResource(const UnicodeString& name)
{
    DeleteResourceIn(name, nullptr);
}

void DeleteResourceIn(const UnicodeString& name, TVirtFileSystem* root)
{
    TRef<TVirtFileSystem> chain = root ? TRef<TVirtFileSystem>::Share(root)
                                       : CurrentResourceChain();
    UnicodeString p;
    if (!chain || !PrepareName(name, p))
        return;
    DeleteIn(chain.Get(), p);
}

// ---- Folders ----

void DeleteResourceFolder(const UnicodeString& folder, TVirtFileSystem* root)
{
    TRef<TVirtFileSystem> chain = root ? TRef<TVirtFileSystem>::Share(root)
                                       : CurrentResourceChain();
    UnicodeString f;
    if (!chain || !PrepareName(folder, f))
        return;
    if (IsVirtualRelative(f)) {
        for (TVirtFileSystem* r = chain.Get(); r; r = r->Next.Get())
            if (!r->ReadOnly)
                DeleteFolderIn(r->RootPath + f, chain.Get(), 0);
        return;
    }
    DeleteFolderIn(f, chain.Get(), 0);
}

void ListResourceFolder(const UnicodeString& folder, std::vector<UnicodeString>& list)
{
    UnicodeString f;
    if (!PrepareName(folder, f))
        return;
    if (IsVirtualRelative(f)) {
        // A virtual folder: its place in every root, merged.
        for (TRef<TVirtFileSystem> r = CurrentResourceChain(); r; r = r->Next)
            ListFolderInto(r->RootPath + f, list, 0);
    } else {
        ListFolderInto(f, list, 0);
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

void ImportResourceFolder(const UnicodeString& sourceFolder, const UnicodeString& destFolder)
{
    const UnicodeString source = AbsoluteFolder(sourceFolder);
    const UnicodeString dest = AbsoluteFolder(destFolder);
    // A folder brought into itself or below itself would grow while it is walked.
    if (source.empty() || dest.empty() || InsideFolder(source, dest))
        return;
    ForceDirectories(dest);
    auto destRoot = New<TVirtFileSystem>(dest);
    ImportFolderInto(source, dest, destRoot.Get(), 0);
}

void ExportResourceFolder(const UnicodeString& sourceFolder, const UnicodeString& destFolder)
{
    std::vector<UnicodeString> list;
    ListResourceFolder(sourceFolder, list);
    const UnicodeString dest = AbsoluteFolder(destFolder);
    if (dest.empty())
        return;
    ForceDirectories(dest);
    static const UnicodeString kSkipped[] = {u".kovf", u".kovstyle", u".kovtheme", u".effsrc"};
    for (const UnicodeString& path : list) {
        const UnicodeString ext = ExtractFileExt(path);
        if (std::find(std::begin(kSkipped), std::end(kSkipped), ext) != std::end(kSkipped))
            continue;
        if (FileExists(path))
            CopySingleFile(path, ConcatPath(dest, ExtractFileName(path)), true, true, true);
    }
}

void CopyResourceBetweenFolders(const UnicodeString& name, const UnicodeString& fromFolder,
                                const UnicodeString& toFolder)
{
    if (AbsoluteFolder(fromFolder).empty() || AbsoluteFolder(toFolder).empty())
        return;
    auto from = New<TVirtFileSystem>(fromFolder);
    from->ReadOnly = true;
    auto to = New<TVirtFileSystem>(toFolder);
    UnicodeString v;
    if (!PrepareName(StoreMacroToVirtualPath(NormalizeSlashes(name)), v) ||
        !IsVirtualRelative(v))
        return;
    TRef<TVirtualStream> source = OpenResourceStreamIn(v, from.Get());
    if (!source)
        return;
    if (OpenInRoot(to.Get(), v, false))
        return;
    TRef<TVirtualStream> target = OpenInRoot(to.Get(), v, true);
    target->LoadFromStream(*source);
}

void InitVirtFileResSysModule() {}

void FinishVirtFileResSysModule()
{
    FreeResourceRoots();
}

}  // namespace kov

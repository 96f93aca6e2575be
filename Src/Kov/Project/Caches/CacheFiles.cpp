// CacheFiles - a folder of converted copies of source files, shared by running programs.
#include "CacheFiles.h"
#include "qxTime.h"
#include "qxKovPathMacros.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxStringUtils.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include "qyTypes.h"
#include <string>
#include <vector>

namespace kov {

namespace {

// Keeps converted copies of source files in one folder and an INI index that says which copy
// belongs to which source. GetCachedFile locks the folder if it is not locked yet, returns the
// recorded copy while the source's date still matches, and otherwise has Convert make a new one.
// Unlock then prunes, syncs, saves the index and releases the folder. The name listing, the in-use
// paths and the deletion flag describe one lock period, so Lock resets them; index changes stay in
// memory until Unlock writes them.
constexpr const char16_t* kMissing = u"-error";
// The closing '?' of both suffixes is how Prune tells these side entries from the entries that
// hold paths.
constexpr const char16_t* kDateSuffix = u"_Date?";
constexpr const char16_t* kAccessSuffix = u"_LastAccess?";

UnicodeString FilePartOf(const UnicodeString& key)
{
    const size_t bar = key.find(u'|');
    return bar == UnicodeString::npos ? key : key.substr(0, bar);
}

UnicodeString Lower(const UnicodeString& s)
{
    return FoldCaseFileName(s);
}

// Takes a plain name and escapes it, but returns the value as stored, so a path still needs
// UnescapeKeyText; kMissing sets an absent entry apart from an empty one.
UnicodeString ReadRaw(TIniSection* main, const UnicodeString& name)
{
    return TIniList::ReadString(main, EscapeKeyText(name), kMissing);
}

}  // namespace

TFilesCache::TFilesCache(const UnicodeString& folder)
    : FFolder(ExcludeTrailingBackslash(folder)),
      FIndexPath(FFolder + u"/KovCache.ini"),
      FLockPath(FFolder + u"/LockedKovCache.plf")
{
}

TFilesCache::~TFilesCache() = default;

void TFilesCache::Dispose()
{
    try {
        Unlock();
    } catch (const std::exception&) {
        // Release cannot report; the next lock finds the index it can.
    }
    FLock.Release();
    FIndex = nullptr;
    TRefObject::Dispose();
}

TRef<TStream> TFilesCache::Convert(const UnicodeString&)
{
    KOV_ASSERT_MSG(false, "Convert method in TFilesCache is not overrided.");
    return {};
}

TIniSection* TFilesCache::Main()
{
    return FIndex->ForceSection(u"main");
}

void TFilesCache::Lock()
{
    KOV_ASSERT_MSG(!IsLocked(), "Attempt to lock already locked cache.");
    // The folder must exist before Acquire, which creates the lock file in it, and leftovers may
    // go only once the lock is held, or another process could lose the temporary file it is
    // writing.
    ForceDirectories(FFolder);
    FLock.Acquire(FLockPath, LockWaitMs);
    RemoveReplaceLeftovers(FFolder);
    if (!FIndex)
        FIndex = New<TIniFile>();
    const TFileIdentity now = FileIdentityOf(FIndexPath);
    if (now.Size >= 0 && now != FIndexIdentity) {
        // Another process wrote it (or it was never read): a damaged one starts empty.
        FIndex->LoadFromFile(FIndexPath);
        FIndexIdentity = now;
    }
    FInUse.clear();
    FDeletedFiles = false;
    FNames.clear();
    try {
        EnumFolder(FFolder, u"*", [&](int32_t, const TFileParams& p, bool&) {
            FNames.insert(Lower(p.Name));
            return true;
        });
    } catch (const EFileError&) {
        // An unreadable folder takes no copies either: each write fails on its own.
    }
}

// A path that fails the folder or extension test counts as no entry, so GetCachedFile tries a new
// conversion, which overwrites it.
UnicodeString TFilesCache::StoredPath(const UnicodeString& key)
{
    const UnicodeString raw = ReadRaw(Main(), key);
    if (raw == kMissing || raw.empty())
        return {};
    const UnicodeString path = UnescapeKeyText(raw);
    // Only files of this cache: the index is a file anyone could have edited, and its paths
    // are deleted when stale.
    if (!SameFileName(ExtractFilePath(path, false), FFolder) ||
        !SameFileName(ExtractFileExt(path), FExtension))
        return {};
    return path;
}

// For "x/a.png" with suffix "_kovconv_" and extension ".qxgfx" it tries "a.png_kovconv_.qxgfx",
// then "a.png_kovconv_0.qxgfx", then the same with 1, so equally named sources of different
// folders get separate copies. The name is not reserved: FNames learns it after the write.
UnicodeString TFilesCache::NewConvertedName(const UnicodeString& filePart)
{
    const UnicodeString base = ExtractFileName(filePart) + FNameSuffix;
    UnicodeString name = base + FExtension;
    for (int32_t n = 0; FNames.count(Lower(name)); ++n)
        name = base + IntToStr(n) + FExtension;
    return FFolder + u"/" + name;
}

void TFilesCache::DeleteConverted(const UnicodeString& path)
{
    DeleteFileForced(path);
    FDeletedFiles = true;
    // Erased even if the file could not be deleted: Holds then denies the copy, and its name may
    // be used again.
    FNames.erase(Lower(ExtractFileName(path)));
}

bool TFilesCache::Holds(const UnicodeString& path) const
{
    return FNames.count(Lower(ExtractFileName(path))) && FileExists(path);
}

UnicodeString TFilesCache::GetCachedFile(const UnicodeString& source)
{
    const UnicodeString key = ExpandPathMacros(source);
    KOV_ASSERT_MSG(!FExtension.empty() && !FNameSuffix.empty() && FAgeLimit > 0 &&
                       FSizeLimit > 0,
                   "the files cache has no settings");
    if (key.empty())
        return {};
    if (!IsLocked())
        Lock();
    TIniSection* main = Main();
    const UnicodeString filePart = FilePartOf(key);
    UnicodeString converted = StoredPath(key);
    TSystemTime sourceDate;
    const bool haveDate = GetFileDate(filePart, sourceDate);
    bool valid = false;
    if (!converted.empty() && Holds(converted)) {
        // Compared as text for equality, so a source replaced by an older file also counts as
        // changed.
        valid = haveDate && ReadRaw(main, filePart + kDateSuffix) == SystemTimeToString(sourceDate);
        if (!valid)
            DeleteConverted(converted);
    }
    if (!valid) {
        // Chosen after the stale copy is deleted, so a reconverted source can get its old name
        // back.
        const UnicodeString name = NewConvertedName(filePart);
        TRef<TStream> content = haveDate ? Convert(key) : TRef<TStream>();
        if (content) {
            std::vector<uint8_t> bytes(size_t(std::max<int64_t>(content->GetSize(), 0)));
            // Convert may leave its stream at the end, as WritePackedGraphics does.
            content->SetPosition(0);
            if (content->ReadUpTo(bytes) == bytes.size() &&
                ReplaceFileWith(name, bytes.data(), bytes.size(), TReplaceSync::Deferred)) {
                FUnsyncedCopies = true;
                // Recorded only once the copy is in place under its name; a failed read or write
                // leaves the index without the new path.
                TIniList::WriteString(main, EscapeKeyText(key), EscapeKeyText(name));
                TIniList::WriteString(main, EscapeKeyText(filePart + kDateSuffix),
                                      SystemTimeToString(sourceDate));
                FNames.insert(Lower(ExtractFileName(name)));
                converted = name;
                valid = true;
            }
        }
    }
    if (!valid)
        return {};
    TIniList::WriteString(main, EscapeKeyText(key + kAccessSuffix),
                          SystemTimeToString(GetLocalSystemTime()));
    // Keeps Prune from deleting a path the caller has just received.
    FInUse.insert(Lower(converted));
    return converted;
}

void TFilesCache::Prune()
{
    struct TListed {
        UnicodeString Path;
        int64_t Size;
    };
    std::vector<TListed> files;
    int64_t total = 0;
    try {
        EnumFolder(FFolder, u"*" + FExtension,
                   [&](int32_t, const TFileParams& p, bool&) {
                       if (!p.IsFolder) {
                           files.push_back({FFolder + u"/" + p.Name, p.Size});
                           total += p.Size;
                       }
                       return true;
                   });
    } catch (const EFileError&) {
        return;
    }
    TIniSection* main = Main();
    // Names are collected first because the last loop frees items, which would upset a walk by
    // position.
    std::vector<UnicodeString> keys;
    for (int32_t i = 0; i < main->Count(); ++i) {
        TIniItem* item = main->Items(i);
        if (!item->IsKey())
            continue;
        const UnicodeString name = UnescapeKeyText(item->GetName());
        if (!name.empty() && name.back() != u'?')
            keys.push_back(name);
    }
    if (total > FAgeLimit) {
        for (const UnicodeString& key : keys) {
            const UnicodeString access = ReadRaw(main, key + kAccessSuffix);
            if (access == kMissing)
                continue;
            TSystemTime t;
            // A hand-out time that does not read is as good as an old one.
            if (StringToSystemTime(access, t) && !IsMonthPassed(t))
                continue;
            const UnicodeString path = StoredPath(key);
            if (!path.empty() && !FInUse.count(Lower(path)) && Holds(path))
                DeleteConverted(path);
        }
    }
    // Runs from the end of the listing until the rest fits: 100, 60 and 50 MB under a limit of 190
    // MB lose the 50 and stop at 160. Copies in use are skipped, so the folder may stay above the
    // limit.
    for (size_t i = files.size(); i-- > 0 && total > FSizeLimit;) {
        if (FInUse.count(Lower(files[i].Path)))
            continue;
        DeleteConverted(files[i].Path);
        total -= files[i].Size;
    }
    if (FDeletedFiles)
        for (const UnicodeString& key : keys) {
            const UnicodeString raw = ReadRaw(main, key);
            if (raw == kMissing || raw.empty())
                continue;
            const UnicodeString path = StoredPath(key);
            if (!path.empty() && Holds(path))
                continue;
            for (const UnicodeString& name : {key, key + kAccessSuffix, key + kDateSuffix})
                while (TIniItem* item = TIniList::FindKey(main, EscapeKeyText(name)))
                    Free(item);
        }
}

void TFilesCache::Unlock()
{
    if (!IsLocked())
        return;
    // Lets the folder go on every way out, including the exceptions thrown below.
    struct TLetGo {
        TCacheLockFile& L;
        ~TLetGo() { L.Release(); }
    } letGo{FLock};
    Prune();
    // A flush per copy made publishing 20k pictures wait for the disk 40k times.
    if (FUnsyncedCopies) {
        if (!SyncFileSystemOf(FFolder))
            throw ECacheLockError(u"cannot put the converted copies of " + FFolder +
                                  u" on the disk");
        FUnsyncedCopies = false;
    }
    auto text = New<TMemoryStream>();
    const bool ok = FIndex->SaveToStream(text.Get(), true) &&
                    ReplaceFileWith(FIndexPath, text->Data(), size_t(text->GetSize()));
    // Remembering its own write spares the next Lock a reload; after a failed one the empty
    // identity makes Lock read the file on disk again.
    FIndexIdentity = ok ? FileIdentityOf(FIndexPath) : TFileIdentity{};
    if (!ok)
        throw ECacheLockError(u"cannot write the cache index " + FIndexPath);
}

}  // namespace kov

// CacheFiles - a folder of converted copies of source files, shared by running programs.
//
// TFilesCache maps each source (a file name, maybe with a "|variant") to a converted copy in
// its folder and keeps the map in "KovCache.ini": the copy's path, the source's file date when
// it was converted and the last time the copy was handed out. A derived class supplies the
// conversion. One process at a time owns the folder: Lock takes the exclusive flock of
// "LockedKovCache.plf" (waiting at most LockWaitMs), Unlock prunes old and surplus copies,
// writes the map and lets go. Copies and the map are written beside their names and renamed
// into place, so a process killed at any moment leaves every named file whole; the copies of a
// lock reach the disk together, in one sync, before the map that names them is written, so a
// system crash never leaves the map naming a copy the disk does not hold. Within a process a
// cache object is used by one thread at a time.
#pragma once
#include "SysObj.h"
#include "CacheLocks.h"
#include "qxDateUtils.h"
#include <cstdint>
#include <memory>
#include <set>

namespace kov {

class TIniFile;
class TIniSection;
class TStream;

class TFilesCache : public TRefObject {
public:
    // Sets the folder (without a trailing separator) and the index and lock paths.
    explicit TFilesCache(const UnicodeString& folder);
    ~TFilesCache() override;  // out of line: the index class is complete only there
    // Unlocks (errors of writing the index are swallowed here; call Unlock to see them).
    void Dispose() override;

    // The converted content of the key's source as a new stream, or nil when it cannot be
    // converted. The base class has no conversion (assertion).
    virtual TRef<TStream> Convert(const UnicodeString& key);

    // Makes this object the folder's owner (creating the folder) and reloads the index when
    // its file changed since this object last read or wrote it. Raises ECacheLockError when
    // another process keeps the folder longer than LockWaitMs; locking a locked cache is an
    // assertion.
    void Lock();
    // Prunes, writes the index and lets the folder go; nothing when not locked. Raises
    // ECacheLockError when the index cannot be written (the folder is let go all the same).
    void Unlock();
    bool IsLocked() const { return FLock.Held(); }

    // The path of a whole converted copy of source (path macros expanded), converting it
    // first when there is none or the source changed; empty when it cannot be converted.
    // Locks when not locked; the caller unlocks after its last request.
    UnicodeString GetCachedFile(const UnicodeString& source);

    const UnicodeString& Folder() const { return FFolder; }
    const UnicodeString& IndexPath() const { return FIndexPath; }
    const UnicodeString& LockPath() const { return FLockPath; }
    TIniFile* Index() const { return FIndex.Get(); }

    int32_t LockWaitMs = kCacheLockWaitMs;

protected:
    int64_t FAgeLimit = 0;   // bytes: above it, copies unused for a month go at unlock
    int64_t FSizeLimit = 0;  // bytes: above it, copies go until the folder fits
    UnicodeString FExtension;   // of the converted files, with its dot
    UnicodeString FNameSuffix;  // between a source's file name and the extension

private:
    TIniSection* Main();
    // The converted path stored for key when it names a file of this cache; else empty.
    UnicodeString StoredPath(const UnicodeString& key);
    UnicodeString NewConvertedName(const UnicodeString& filePart);
    // Whether path (a file of this folder) is there, asking the disk only about listed names.
    bool Holds(const UnicodeString& path) const;
    void Prune();
    void DeleteConverted(const UnicodeString& path);

    UnicodeString FFolder;
    UnicodeString FIndexPath;
    UnicodeString FLockPath;
    TFileIdentity FIndexIdentity;
    TCacheLockFile FLock;
    TRef<TIniFile> FIndex;
    bool FDeletedFiles = false;
    bool FUnsyncedCopies = false;  // copies written since the last sync of the folder's disk
    std::set<UnicodeString> FInUse;  // lower-case paths handed out during this lock
    // The folder's entry names (case folded), listed once at Lock: while the lock is held
    // only this object adds or removes files there, and a listing per new copy made
    // publishing many pictures cost time in the square of their number.
    std::set<UnicodeString> FNames;
};

}  // namespace kov

// CacheLocks - what the caches shared between running programs use to take turns.
//
// A cache folder is guarded by a lock file that is never deleted: holding it means holding an
// exclusive flock on it, which the kernel drops when the holder ends, however it ends. Waiting
// for another holder is bounded; then a clear error. A file's identity (device, inode, size,
// modification time) tells whether another process replaced it since it was read. Any thread;
// a lock object belongs to one thread at a time.
#pragma once
#include "SysDefs.h"
#include "qyExceptions.h"
#include <cstdint>

namespace kov {

KOV_EXCEPTION(ECacheLockError, TCommonException)

// How long a cache waits for another process to let go of its folder by default.
constexpr int32_t kCacheLockWaitMs = 20000;

class TCacheLockFile final {
public:
    TCacheLockFile() = default;
    ~TCacheLockFile() { Release(); }
    TCacheLockFile(const TCacheLockFile&) = delete;
    TCacheLockFile& operator=(const TCacheLockFile&) = delete;

    // Opens (creating) path and takes its exclusive lock, waiting at most waitMs for another
    // holder. Raises ECacheLockError naming the file when it cannot be opened or stays held.
    void Acquire(const UnicodeString& path, int32_t waitMs);
    void Release();  // nothing when not held
    bool Held() const { return FFd >= 0; }

private:
    int FFd = -1;
};

// What identifies one version of a file; all zero when there is no file.
struct TFileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = -1;
    int64_t MTimeNs = 0;
    bool operator==(const TFileIdentity&) const = default;
};
TFileIdentity FileIdentityOf(const UnicodeString& path);

// Whether ReplaceFileWith waits for the disk. Deferred leaves the flush to one
// SyncFileSystemOf for many files: a process killed at any moment still leaves the old file or
// the new one, but after a system crash the new one may be empty until that sync returned.
enum class TReplaceSync { Now, Deferred };

// Writes bytes to a new file beside path, puts it on the disk (or not, with Deferred) and
// renames it over path, so readers see the old file or the new one, never a part. False (path
// untouched, the new file removed) when any step fails.
// The new file is named path + kReplaceTempMark + six random characters; a process killed
// on the way leaves it behind, and the cache that holds the folder's lock removes such files
// (RemoveReplaceLeftovers).
bool ReplaceFileWith(const UnicodeString& path, const uint8_t* data, size_t size,
                     TReplaceSync sync = TReplaceSync::Now);
// Puts everything written to the file system holding folder on the disk (syncfs): one wait for
// many files, where a flush per file waits for the disk once each. False when it fails.
bool SyncFileSystemOf(const UnicodeString& folder);
inline constexpr const char* kReplaceTempMark = ".kovtmp";
// Deletes the files of folder whose names hold kReplaceTempMark. Only for the lock holder.
void RemoveReplaceLeftovers(const UnicodeString& folder);

}  // namespace kov
